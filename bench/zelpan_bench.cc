// The road of a comparison without the interface: two revision workbooks read the way the worker's parse
// task reads them, then compared.
//
//   zelpan_bench REV01.xlsx REV02.xlsx --key FIELD [--key FIELD ...] [--json OUT.json]
//       Reads each file with the profile-driven reader and automatic detection; when that reads no rows,
//       again with the profiles "kmd_mto_aveva" and then "km_kmd"; when those read none either, with the
//       fixed-layout reader. Profile-read items are turned into plain MarkItems, as the worker hands them
//       back. Then compares with the given key fields, every other non-empty header of both revisions being
//       a compared field. Prints one line per phase, the total, a bare libzip + expat scan of the two files
//       (inflating and tokenising every XML part, the floor of any reader over those libraries) with the
//       ratio of the total to it, and the peak memory. With --json, writes
//         {"added": [marks], "removed": [marks], "changed": [marks], "unchanged_count": N, "seconds": {...}}
//       with the marks sorted.
//       With --export-xlsx, then writes the comparison workbook of that result, every row analysed with the
//       block impact analyzer, and prints its seconds (target: under 5 s for a 100k-row pair).
//
// Two generated 100k-row KM/KMD revisions for it: import_bench --generate-pair REV01.xlsx REV02.xlsx 100000
// Where first touches of fresh memory are costly (virtual machines), most of that cost goes away with
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1 in the environment; the figures then show the code itself.

#include <expat.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "comparator/bom_comparator.h"
#include "core/files.h"
#include "exporter/excel_exporter.h"
#include "models/mark_item.h"
#include "parser/builtin_profiles.h"
#include "parser/compat.h"
#include "parser/excel_parser.h"
#include "parser/excel_parser_v2.h"
#include "utils/field_semantics.h"
#include "utils/steel_profiles.h"

namespace {

using namespace zelpan;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Revision {
  ItemList items;
  std::vector<std::string> headers;
  std::string reader;  // which reader gave the items, and with which profile
  std::vector<std::string> messages;
  double seconds = 0.0;
  double reader_seconds = 0.0;  // the reader alone, before its items become plain MarkItems
};

// Profile-read items as the worker hands them back: plain MarkItems built from the adapter's view.
ItemList plain_items(const UniversalItemList& read) {
  ItemList out;
  out.reserve(read.size());
  for (const UniversalItemPtr& item : read) {
    const MarkItemAdapter adapter(item);
    out.push_back(std::make_shared<const MarkItem>(adapter.attributes().items(), adapter.row_number(),
                                                   adapter.raw_fields()));
  }
  return out;
}

Revision read_revision(const std::string& path, const std::string& name) {
  Revision rev;
  const auto start = Clock::now();
  UniversalExcelParser parser;
  parser.parse_file(path, name);
  // Detection may settle on a profile whose header search finds nothing in a KM/KMD-like sheet.
  for (const char* fallback : {"kmd_mto_aveva", "km_kmd"}) {
    if (!parser.items.empty()) break;
    if (ProfilePtr profile = get_profile(fallback)) parser.parse_file(path, name, profile);
  }
  if (!parser.items.empty()) {
    rev.reader_seconds = seconds_since(start);
    rev.items = plain_items(parser.items);
    rev.headers = parser.headers;
    rev.reader = "profile " + (parser.active_profile ? parser.active_profile->profile_id : std::string("?"));
    rev.messages = parser.errors;
  } else {
    ExcelParser fixed;
    fixed.parse_file(path, name);
    rev.items.assign(fixed.items.begin(), fixed.items.end());
    rev.headers = fixed.headers;
    rev.reader = "fixed layout";
    rev.reader_seconds = seconds_since(start);
    rev.messages = parser.errors;
    rev.messages.insert(rev.messages.end(), fixed.errors.begin(), fixed.errors.end());
  }
  rev.seconds = seconds_since(start);
  return rev;
}

// Every header of Rev01 that Rev02 has too, non-empty and not a key field, once, in Rev01's order.
std::vector<std::string> compared_fields(const Revision& a, const Revision& b, const std::vector<std::string>& keys) {
  const std::set<std::string> in_b(b.headers.begin(), b.headers.end());
  std::set<std::string> seen(keys.begin(), keys.end());
  std::vector<std::string> out;
  for (const std::string& h : a.headers) {
    if (h.empty() || !in_b.count(h) || !seen.insert(h).second) continue;
    out.push_back(h);
  }
  return out;
}

// Inflates and tokenises every XML part of the file, with no handlers.
double bare_scan(const std::string& path, std::uint64_t& xml_bytes) {
  const auto start = Clock::now();
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) throw std::runtime_error("cannot open " + path);
  const zip_int64_t entries = zip_get_num_entries(zip, 0);
  std::vector<char> buffer(1 << 20);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (!file) continue;
    XML_Parser parser = XML_ParserCreate(nullptr);
    for (;;) {
      const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
      if (n < 0) break;
      xml_bytes += static_cast<std::uint64_t>(n);
      if (XML_Parse(parser, buffer.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK || n == 0) break;
    }
    XML_ParserFree(parser);
    zip_fclose(file);
  }
  zip_discard(zip);
  return seconds_since(start);
}

std::vector<std::string> sorted_marks(const EntryList& entries) {
  std::vector<std::string> marks;
  marks.reserve(entries.size());
  for (const ComparisonEntry& e : entries) marks.push_back(e.mark);
  std::sort(marks.begin(), marks.end());
  return marks;
}

double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void print_read(const char* name, const Revision& rev) {
  std::printf("read %s: %zu items (%s), %.3f s (reader %.3f s, plain items %.3f s)\n", name, rev.items.size(),
              rev.reader.c_str(), rev.seconds, rev.reader_seconds, rev.seconds - rev.reader_seconds);
}

int usage() {
  std::fprintf(stderr,
               "usage: zelpan_bench REV01.xlsx REV02.xlsx --key FIELD [--key FIELD ...] [--json OUT.json] "
               "[--export-xlsx OUT.xlsx]\n");
  return 2;
}

// The catalogue beside the executable, or beside the build folder the benchmark runs from, as the program
// has its own: without one, the analysis of every section notes the missing catalogue.
void use_shipped_catalogue() {
  const std::filesystem::path exe_dir = get_runtime_dir();
  for (const std::filesystem::path& dir : {exe_dir, exe_dir.parent_path()}) {
    if (std::filesystem::exists(steel::SteelCatalog::file_in(dir))) {
      steel::set_default_steel_catalog_dir(dir);
      return;
    }
  }
}

// The comparison workbook as the window's export command writes it, with the window's one analyzer.
void export_workbook(const std::string& path, const ComparisonResult& result, const Revision& rev01,
                     const Revision& rev02, const std::string& rev01_path, const std::string& rev02_path,
                     const std::vector<std::string>& keys, const std::vector<std::string>& selected) {
  use_shipped_catalogue();
  const BlockImpactAnalyzer analyzer;
  CompareExportOptions options;
  options.meta.rev01_path = rev01_path;
  options.meta.rev02_path = rev02_path;
  options.meta.rev01_headers = rev01.headers;
  options.meta.rev02_headers = rev02.headers;
  options.meta.key_fields = keys;
  options.meta.selected_fields = selected;
  options.block_analyzer = &analyzer;
  options.rev01_items = &rev01.items;
  options.rev02_items = &rev02.items;
  const auto start = Clock::now();
  export_compare_results(result, path, options);
  std::printf("export workbook (%zu rows): %.3f s (target: under 5 s)\n",
              result.added.size() + result.removed.size() + result.changed.size() + result.unchanged.size(),
              seconds_since(start));
}

int run(const std::string& rev01_path, const std::string& rev02_path, const std::vector<std::string>& keys,
        const std::string& json_path, const std::string& xlsx_path) {
  std::uint64_t xml_bytes = 0;
  const double scan = bare_scan(rev01_path, xml_bytes) + bare_scan(rev02_path, xml_bytes);

  const Revision rev01 = read_revision(rev01_path, "Rev01");
  print_read("Rev01", rev01);
  for (const std::string& m : rev01.messages) std::printf("  %s\n", m.c_str());
  const Revision rev02 = read_revision(rev02_path, "Rev02");
  print_read("Rev02", rev02);
  for (const std::string& m : rev02.messages) std::printf("  %s\n", m.c_str());

  const std::vector<std::string> selected = compared_fields(rev01, rev02, keys);
  const auto start = Clock::now();
  BOMComparator comparator;
  comparator.load_revision(rev01.items, 1, keys);
  comparator.load_revision(rev02.items, 2, keys);
  const ComparisonResult result = comparator.compare(selected);
  const double compare_s = seconds_since(start);
  const ComparisonStats& s = result.stats;
  std::printf("compare (%zu key fields, %zu compared): +%lld added, -%lld removed, %lld changed, %lld unchanged, "
              "%.3f s (target: under 0.5 s)\n",
              keys.size(), selected.size(), static_cast<long long>(s.added_count),
              static_cast<long long>(s.removed_count), static_cast<long long>(s.changed_count),
              static_cast<long long>(s.unchanged_count), compare_s);

  // What the items themselves cost inside the comparison: one read of the compared fields of every item.
  double reads = 1e9;
  std::size_t values = 0;
  for (int r = 0; r < 3; ++r) {
    const auto reads_start = Clock::now();
    values = 0;
    for (const ItemList* items : {&rev01.items, &rev02.items}) {
      for (const ItemPtr& it : *items) values += it->get_significant_fields(&selected).size();
    }
    reads = std::min(reads, seconds_since(reads_start));
  }
  std::printf("  (for scale, not part of the total: the items' own reads of their compared fields, %zu values, "
              "best of 3 %.3f s)\n",
              values, reads);

  const double total = rev01.seconds + rev02.seconds + compare_s;
  std::printf("total: %.3f s\n", total);
  std::printf("bare libzip + expat scan of both files: %.1f MB of XML, %.3f s; ratio total / scan %.2f "
              "(target: at most 2.5)\n",
              static_cast<double>(xml_bytes) / 1e6, scan, total / scan);
  std::printf("peak memory: %.1f MB\n", peak_memory_mb());

  if (!json_path.empty()) {
    ordered_json j;
    j["added"] = sorted_marks(result.added);
    j["removed"] = sorted_marks(result.removed);
    j["changed"] = sorted_marks(result.changed);
    j["unchanged_count"] = s.unchanged_count;
    j["seconds"] = {{"read_rev01", rev01.seconds}, {"read_rev02", rev02.seconds}, {"compare", compare_s},
                    {"total", total},          {"bare_scan", scan}};
    if (!write_file_atomic(json_path, dump_json(j))) throw std::runtime_error("cannot write " + json_path);
  }
  if (!xlsx_path.empty()) export_workbook(xlsx_path, result, rev01, rev02, rev01_path, rev02_path, keys, selected);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  std::vector<std::string> keys;
  std::string json_path;
  std::string xlsx_path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--key" && i + 1 < argc) {
      keys.push_back(argv[++i]);
    } else if (arg == "--json" && i + 1 < argc) {
      json_path = argv[++i];
    } else if (arg == "--export-xlsx" && i + 1 < argc) {
      xlsx_path = argv[++i];
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2 || keys.empty()) return usage();
  try {
    // The field-semantics tables live beside the program; the benchmark keeps its own in a temporary folder.
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("zelpan_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(temp);
    set_field_semantics_dir(temp);
    const int code = run(files[0], files[1], keys, json_path, xlsx_path);
    std::filesystem::remove_all(temp);
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
