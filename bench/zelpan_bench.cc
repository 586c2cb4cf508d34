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
//       With --export-selection, then writes the monitor-selection workbook of every monitor row (as with
//       all four status checks on), in the monitor's order: to OUT with the "km_kmd" control view, and
//       beside it (OUT with "-raw" before the extension) with a column set of every source header of both
//       revisions; prints the seconds of each (target: under 5 s for a 100k-row selection).
//
//   zelpan_bench REV01.xlsx REV02.xlsx --key FIELD [...] --worker [--rounds N] [--poll MS] [--json OUT.json]
//       The window's road: the tasks "parse_fastpath" (Rev01, then Rev02) and "compare_revisions" with the
//       items of the answers, run once in this process (as the thread fallback runs them)
//       and once through a real worker process (this program started with the worker marker) and its
//       messages, polled every MS ms (default 60, the window's period); N rounds of both (default 2). Prints
//       each road's phases, the extra time of the worker road over the in-process one (what the messages,
//       the pipe and the polling cost) as a share of the worker road's end-to-end time, the size and the
//       encoding and decoding times of every message (measured in this process), whether both roads gave
//       the same comparison, and the peak memory of both processes; also the same extra time over the best
//       of each phase, which a busy machine disturbs less. --json writes the worker road's result.
//
//   zelpan_bench REV01.xlsx REV02.xlsx --memory [--poll MS]
//       The window's memory: this process, with the heap the window has, loads both revisions through a real
//       worker process (the task "parse_fastpath", Rev01 then Rev02) and keeps what the window keeps of the
//       answers (the items and the headers). Prints the resident memory of this process before and after,
//       what one item costs it, and the worker's resident and peak memory (target: this process at most 250 MB
//       with both 100k-row revisions loaded).
//
// Two generated 100k-row KM/KMD revisions for it: import_bench --generate-pair REV01.xlsx REV02.xlsx 100000
//
// Both roads run with the heap setting the program's worker starts with (GLIBC_TUNABLES=
// glibc.malloc.hugetlb=1, see worker_process.h): the benchmark starts itself anew with it. --default-heap
// (or a GLIBC_TUNABLES of the caller's own) measures with the heap as it is; where first touches of fresh
// memory are costly (virtual machines) that is markedly slower.

#include <expat.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "comparator/bom_comparator.h"
#include "core/app_logging.h"
#include "core/files.h"
#include "comparator/monitor_rows.h"
#include "exporter/excel_exporter.h"
#include "exporter/selection_workbook.h"
#include "models/mark_item.h"
#include "parser/builtin_profiles.h"
#include "parser/compat.h"
#include "parser/excel_parser.h"
#include "parser/excel_parser_v2.h"
#include "platform/process_entry.h"
#include "platform/worker_process.h"
#include "semantics/field_semantics.h"
#include "support/shipped_catalogue.h"
#include "support/worker_road.h"
#include "view/display_profiles.h"
#include "view/monitor_sort.h"
#include "view/prepared_rows.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"
#include "xlsx/reader.h"

namespace {

using namespace zelpan;
using bench::LoopScheduler;
using bench::process_status_mb;
using bench::through_worker;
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
    out.push_back(std::make_shared<const MarkItem>(MarkItemAdapter(item).to_mark_item()));
  }
  return out;
}

Revision read_revision(const std::string& path, const std::string& name) {
  Revision rev;
  const auto start = Clock::now();
  // As the worker's parse task: detection, the read and any retries share what they read of the workbook.
  const xlsx::ReadSession session;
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

// The processor time of this process so far (all threads, user and system), in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void print_read(const char* name, const Revision& rev) {
  std::printf("read %s: %zu items (%s), %.3f s (reader %.3f s, plain items %.3f s)\n", name, rev.items.size(),
              rev.reader.c_str(), rev.seconds, rev.reader_seconds, rev.seconds - rev.reader_seconds);
}

int usage() {
  std::fprintf(stderr,
               "usage: zelpan_bench REV01.xlsx REV02.xlsx --key FIELD [--key FIELD ...] [--json OUT.json] "
               "[--export-xlsx OUT.xlsx] [--export-selection OUT.xlsx] [--default-heap]\n"
               "       zelpan_bench REV01.xlsx REV02.xlsx --key FIELD [...] --worker [--rounds N] [--poll MS] "
               "[--json OUT.json] [--default-heap]\n"
               "       zelpan_bench REV01.xlsx REV02.xlsx --memory [--poll MS]\n");
  return 2;
}

// The comparison workbook as the window's export command writes it, with the window's one analyzer.
void export_workbook(const std::string& path, const ComparisonResult& result, const Revision& rev01,
                     const Revision& rev02, const std::string& rev01_path, const std::string& rev02_path,
                     const std::vector<std::string>& keys, const std::vector<std::string>& selected) {
  bench::use_shipped_catalogue();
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

// The selection workbook of every monitor row of the result in one column set, and its seconds.
void export_selection_with(const std::filesystem::path& path, const PreparedRows& rows, SelectionReportMeta meta,
                           const char* what) {
  meta.exported_at = excel_selection::local_time_now();
  const double cpu_start = cpu_seconds();
  const auto start = Clock::now();
  export_monitor_selection_to_excel(rows, meta, path);
  // The processor time tells a busy machine's waiting apart from the work (the rows are read on several
  // threads, so it may exceed the elapsed time).
  std::printf("export selection workbook, %s (%zu rows): %.3f s (target: under 5 s; processor time %.3f s), "
              "%.1f MB\n",
              what, rows.size(), seconds_since(start), cpu_seconds() - cpu_start,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6);
}

void export_selection(const std::string& path, const ComparisonResult& result, const Revision& rev01,
                      const Revision& rev02, const std::string& rev01_path, const std::string& rev02_path,
                      const std::vector<std::string>& keys) {
  const auto start = Clock::now();
  const MonitorRowList ui_rows = _build_ui_rows(result);
  SelectionReportMeta meta;
  meta.mode = "control";
  meta.profile = _get_display_profile("km_kmd", nullptr);
  meta.app_version = "bench";
  meta.rev01_path = rev01_path;
  meta.rev02_path = rev02_path;
  meta.rev01_profile_id = "km_kmd";
  meta.rev02_profile_id = "km_kmd";
  meta.sources = {rev01.headers, rev02.headers, keys};
  meta.filters.status_filters = std::set<std::string>{"changed", "added", "removed", "unchanged"};
  // The table's own rows, with their cell texts, as the monitor prepares them for the control view.
  PreparedRows rows;
  rows.reserve(ui_rows.size());
  for (std::size_t i = 0; i < ui_rows.size(); ++i) {
    rows.push_back({ui_rows[i], monitor_row_cells(*ui_rows[i], meta.profile.control.columns, std::nullopt),
                    ui_rows[i]->status, i % 2 == 0 ? "evenrow" : "oddrow"});
  }
  std::printf("monitor rows and their cells (%zu rows): %.3f s\n", rows.size(), seconds_since(start));
  export_selection_with(path, rows, meta, "km_kmd control view");

  std::vector<std::string> raw_columns = {"status"};
  std::set<std::string> seen;
  for (const std::vector<std::string>* headers : {&rev02.headers, &rev01.headers}) {
    for (const std::string& h : *headers) {
      if (!h.empty() && seen.insert(h).second) raw_columns.push_back(_raw_monitor_col_id(h));
    }
  }
  raw_columns.push_back("changes");
  meta.profile = _build_custom_monitor_profile(&raw_columns, "km_kmd");
  std::filesystem::path raw_path(path);
  raw_path.replace_filename(raw_path.stem().string() + "-raw" + raw_path.extension().string());
  export_selection_with(raw_path, rows, meta, "every source column");
}

void write_json(const std::string& json_path, const ComparisonResult& result, const ordered_json& seconds) {
  ordered_json j;
  j["added"] = sorted_marks(result.added);
  j["removed"] = sorted_marks(result.removed);
  j["changed"] = sorted_marks(result.changed);
  j["unchanged_count"] = result.stats.unchanged_count;
  j["seconds"] = seconds;
  if (!write_file_atomic(json_path, dump_json(j))) throw std::runtime_error("cannot write " + json_path);
}

int run(const std::string& rev01_path, const std::string& rev02_path, const std::vector<std::string>& keys,
        const std::string& json_path, const std::string& xlsx_path, const std::string& selection_path) {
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
    write_json(json_path, result,
               {{"read_rev01", rev01.seconds},
                {"read_rev02", rev02.seconds},
                {"compare", compare_s},
                {"total", total},
                {"bare_scan", scan}});
  }
  if (!xlsx_path.empty()) export_workbook(xlsx_path, result, rev01, rev02, rev01_path, rev02_path, keys, selected);
  if (!selection_path.empty()) export_selection(selection_path, result, rev01, rev02, rev01_path, rev02_path, keys);
  return 0;
}

// ---- The window's road, in process and through the worker process ----------------------------------------

using TaskRunner = std::function<TaskValue(std::string_view name, TaskArgs args)>;

TaskArgs parse_args(const std::string& path, const char* revision_name) {
  return {{"fn", Value(path)}, {"revision_name", Value(revision_name)}};
}

// What the window keeps of a parse answer: its items (shared with the answer) and the headers.
Revision window_revision(const TaskValue& payload) {
  const FastParseResult& answer = std::get<TaskRecord>(payload).get<FastParseResult>();
  if (!answer.parsed) throw std::runtime_error("the parse task read no rows (mode \"generic\")");
  Revision rev;
  rev.items = answer.parsed->items;
  rev.headers = answer.parsed->headers;
  return rev;
}

struct RoadRun {
  double parse01 = 0.0;
  double parse02 = 0.0;
  double compare = 0.0;  // the task and the window's resolution of its answer
  double total = 0.0;
  ComparisonResult result;
  // Kept for measuring the messages (in-process runs only).
  std::vector<std::pair<std::string, TaskValue>> parse_answers;
  TaskArgs compare_args;
  TaskValue compare_answer;
};

RoadRun run_road(const TaskRunner& run, const std::string& rev01_path, const std::string& rev02_path,
                 const std::vector<std::string>& keys, bool keep_messages) {
  RoadRun r;
  const auto start = Clock::now();
  TaskValue answer01 = run("parse_fastpath", parse_args(rev01_path, "Rev01"));
  r.parse01 = seconds_since(start);
  const auto parse02_start = Clock::now();
  TaskValue answer02 = run("parse_fastpath", parse_args(rev02_path, "Rev02"));
  r.parse02 = seconds_since(parse02_start);

  const Revision rev01 = window_revision(answer01);
  const Revision rev02 = window_revision(answer02);
  if (keep_messages) {
    r.parse_answers = {{"Rev01", std::move(answer01)}, {"Rev02", std::move(answer02)}};
  } else {
    answer01 = TaskValue();
    answer02 = TaskValue();
  }

  const auto compare_start = Clock::now();
  TaskArgs args = compare_revisions_args(rev01.items, rev02.items, keys, compared_fields(rev01, rev02, keys));
  if (keep_messages) r.compare_args = args;
  TaskValue payload = run("compare_revisions", std::move(args));
  r.result = comparison_from_payload(payload, rev01.items, rev02.items);
  r.compare = seconds_since(compare_start);
  r.total = seconds_since(start);
  if (keep_messages) r.compare_answer = std::move(payload);
  return r;
}

void print_road(int round, const char* road, const RoadRun& r) {
  std::printf("round %d %-14s parse Rev01 %.3f s, parse Rev02 %.3f s, compare %.3f s; "
              "total %.3f s\n",
              round, road, r.parse01, r.parse02, r.compare, r.total);
}

// Encodes the message `message` the way a queue does and decodes it again; prints its size and both times.
double measure_message(const char* what, const char* encoder, const char* decoder, const WorkerMessage& message) {
  const auto encode_start = Clock::now();
  const std::string bytes = encode_worker_message(message);
  const double encode_s = seconds_since(encode_start);
  const auto decode_start = Clock::now();
  const WorkerMessage back = decode_worker_message(bytes);
  const double decode_s = seconds_since(decode_start);
  std::printf("  %-22s %8.1f MB; %s encodes %.3f s, %s decodes %.3f s\n", what,
              static_cast<double>(bytes.size()) / 1e6, encoder, encode_s, decoder, decode_s);
  return encode_s + decode_s;
}

bool same_comparison(const ComparisonResult& a, const ComparisonResult& b) {
  return a.stats == b.stats && sorted_marks(a.added) == sorted_marks(b.added) &&
         sorted_marks(a.removed) == sorted_marks(b.removed) && sorted_marks(a.changed) == sorted_marks(b.changed);
}

double worker_peak_memory_mb(std::int64_t pid) { return process_status_mb(std::to_string(pid), "VmHWM"); }

int run_worker_road(const std::string& rev01_path, const std::string& rev02_path, const std::vector<std::string>& keys,
                    const std::string& json_path, int rounds, int poll_ms) {
  const TaskRunner in_process = [](std::string_view name, TaskArgs args) {
    return worker_task_table().run_task(name, args);
  };
  LoopScheduler loop;
  TaskClient client(loop, get_logger("bench.zelpan_bench"));
  // Started and preloaded before the clock runs, as the window's warm-up does it.
  client.ensure_task_worker(/*preload=*/true);
  const TaskRunner worker = [&](std::string_view name, TaskArgs args) {
    return through_worker(client, loop, name, std::move(args), poll_ms);
  };

  std::printf("the window's road in this process and through the worker process (polled every %d ms), %d round%s\n",
              poll_ms, rounds, rounds == 1 ? "" : "s");
  std::optional<RoadRun> measured;  // the first in-process run, kept for measuring the messages
  double best_in_process = 1e9;
  double best_worker = 1e9;
  // Each phase's best over the rounds, which shields the figure from a busy machine.
  RoadRun best_local_phases;
  best_local_phases.parse01 = best_local_phases.parse02 = best_local_phases.compare = 1e9;
  RoadRun best_remote_phases = best_local_phases;
  const auto keep_best_phases = [](RoadRun& best, const RoadRun& run) {
    best.parse01 = std::min(best.parse01, run.parse01);
    best.parse02 = std::min(best.parse02, run.parse02);
    best.compare = std::min(best.compare, run.compare);
  };
  bool agree = true;
  ComparisonResult worker_result;
  ordered_json worker_seconds;
  for (int round = 1; round <= rounds; ++round) {
    RoadRun local = run_road(in_process, rev01_path, rev02_path, keys, !measured);
    print_road(round, "in process:", local);
    best_in_process = std::min(best_in_process, local.total);
    keep_best_phases(best_local_phases, local);
    RoadRun remote = run_road(worker, rev01_path, rev02_path, keys, false);
    print_road(round, "worker:", remote);
    keep_best_phases(best_remote_phases, remote);
    agree = agree && same_comparison(local.result, remote.result);
    if (remote.total < best_worker) {
      best_worker = remote.total;
      worker_seconds = {{"parse_rev01", remote.parse01},
                        {"parse_rev02", remote.parse02},
                        {"compare", remote.compare},
                        {"total", remote.total}};
    }
    if (round == rounds) worker_result = std::move(remote.result);
    if (!measured) measured = std::move(local);
  }

  const double extra = best_worker - best_in_process;
  std::printf("best: in process %.3f s, through the worker %.3f s; the worker road costs %.3f s more, %.1f%% of its "
              "end-to-end time (target: under 25%%)\n",
              best_in_process, best_worker, extra, 100.0 * extra / best_worker);
  const auto phases = [](const RoadRun& r) { return r.parse01 + r.parse02 + r.compare; };
  const double local_phases = phases(best_local_phases);
  const double remote_phases = phases(best_remote_phases);
  std::printf("best of each phase (parse Rev01, parse Rev02, compare): in "
              "process %.3f s (%.3f + %.3f + %.3f), through the worker %.3f s (%.3f + %.3f + %.3f); %.3f s more, "
              "%.1f%% of the worker road's time\n",
              local_phases, best_local_phases.parse01, best_local_phases.parse02, best_local_phases.compare,
              remote_phases, best_remote_phases.parse01, best_remote_phases.parse02, best_remote_phases.compare,
              remote_phases - local_phases, 100.0 * (remote_phases - local_phases) / remote_phases);
  std::printf("the messages, each encoded and decoded whole in this process (on the road the worker writes its "
              "answers while it sends them and both sides decode while the bytes arrive, so part of this overlaps):\n");
  double coding = 0.0;
  for (const auto& [name, answer] : measured->parse_answers) {
    coding += measure_message(("parse answer " + name).c_str(), "worker", "window", WorkerMessage::ok(2, answer));
  }
  coding += measure_message("compare task", "window", "worker",
                            WorkerMessage::task(4, "compare_revisions", measured->compare_args));
  coding += measure_message("compare answer", "worker", "window", WorkerMessage::ok(4, measured->compare_answer));
  std::printf("  encoding and decoding together %.3f s; the extra time less that: %.3f s (the pipe, the worker's own "
              "process and the polling, less what overlaps)\n",
              coding, extra - coding);
  const ComparisonStats& s = worker_result.stats;
  std::printf("both roads give the same comparison: %s (+%lld added, -%lld removed, %lld changed, %lld unchanged)\n",
              agree ? "yes" : "NO", static_cast<long long>(s.added_count), static_cast<long long>(s.removed_count),
              static_cast<long long>(s.changed_count), static_cast<long long>(s.unchanged_count));
  std::printf("peak memory: this process %.1f MB, the worker process %.1f MB\n", peak_memory_mb(),
              client.worker_pid() ? worker_peak_memory_mb(*client.worker_pid()) : 0.0);
  if (!json_path.empty()) write_json(json_path, worker_result, worker_seconds);
  client.shutdown_task_worker();
  return agree ? 0 : 1;
}

int run_memory(const std::string& rev01_path, const std::string& rev02_path, int poll_ms) {
  LoopScheduler loop;
  TaskClient client(loop, get_logger("bench.zelpan_bench"));
  client.ensure_task_worker(/*preload=*/true);
  const double before = process_status_mb("self", "VmRSS");
  std::vector<Revision> revisions;
  for (const auto& [path, name] : {std::pair{rev01_path, "Rev01"}, std::pair{rev02_path, "Rev02"}}) {
    const auto start = Clock::now();
    const TaskValue answer = through_worker(client, loop, "parse_fastpath", parse_args(path, name), poll_ms);
    revisions.push_back(window_revision(answer));
    std::printf("loaded %s through the worker: %zu items, %.3f s\n", name, revisions.back().items.size(),
                seconds_since(start));
  }
  const double after = process_status_mb("self", "VmRSS");
  const std::size_t items = revisions[0].items.size() + revisions[1].items.size();
  const struct mallinfo2 heap = mallinfo2();
  std::printf("this process (the window's side): resident %.1f MB before, %.1f MB with both revisions loaded "
              "(target: at most 250 MB); %.0f bytes per item; peak %.1f MB; heap in use %.1f MB, free in the heap "
              "%.1f MB\n",
              before, after, (after - before) * 1048576.0 / static_cast<double>(std::max<std::size_t>(items, 1)),
              process_status_mb("self", "VmHWM"), static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0,
              static_cast<double>(heap.fordblks) / 1048576.0);
  if (const auto pid = client.worker_pid()) {
    const std::string id = std::to_string(*pid);
    std::printf("the worker process: resident %.1f MB, peak %.1f MB\n", process_status_mb(id, "VmRSS"),
                process_status_mb(id, "VmHWM"));
  }
  client.shutdown_task_worker();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Started with the worker marker, the benchmark is the worker of its own --worker road.
  if (platform::is_worker_command_line(argc, argv)) return bench::serve_as_worker(argc, argv);
  // The program reads and compares in its worker, whose heap starts with kWorkerHeapTunables: the
  // benchmark measures both roads with that heap too, unless told --default-heap or the caller has set
  // GLIBC_TUNABLES. The setting only takes effect at start-up, hence the new start of this program.
  const bool default_heap = std::find(argv + 1, argv + argc, std::string_view("--default-heap")) != argv + argc;
  // The window's memory is measured with the window's heap; its worker gets the worker's heap as usual.
  const bool memory = std::find(argv + 1, argv + argc, std::string_view("--memory")) != argv + argc;
  if (!default_heap && !memory && std::getenv("GLIBC_TUNABLES") == nullptr) {
    ::setenv("GLIBC_TUNABLES", std::string(platform::kWorkerHeapTunables).c_str(), 1);
    ::execv("/proc/self/exe", argv);
    ::unsetenv("GLIBC_TUNABLES");  // could not start anew: measure with the heap as it is
  }
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  std::printf("heap: GLIBC_TUNABLES=%s\n", tunables != nullptr ? tunables : "(none)");
  std::vector<std::string> files;
  std::vector<std::string> keys;
  std::string json_path;
  std::string xlsx_path;
  std::string selection_path;
  bool worker = false;
  int rounds = 2;
  int poll_ms = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--key" && i + 1 < argc) {
      keys.push_back(argv[++i]);
    } else if (arg == "--json" && i + 1 < argc) {
      json_path = argv[++i];
    } else if (arg == "--export-xlsx" && i + 1 < argc) {
      xlsx_path = argv[++i];
    } else if (arg == "--export-selection" && i + 1 < argc) {
      selection_path = argv[++i];
    } else if (arg == "--worker") {
      worker = true;
    } else if (arg == "--memory") {
      // read before the arguments
    } else if (arg == "--default-heap") {
      // read before the arguments: measure with the heap as it is
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--poll" && i + 1 < argc) {
      poll_ms = std::atoi(argv[++i]);
    } else if (arg.starts_with("--")) {
      return usage();
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2 || (keys.empty() && !memory) || rounds < 1 || poll_ms < 1) return usage();
  try {
    // The field-semantics tables live beside the program; the benchmark keeps its own in a temporary folder.
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("zelpan_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(temp);
    bench::use_program_dir(temp);
    const int code = memory ? run_memory(files[0], files[1], poll_ms)
                     : worker ? run_worker_road(files[0], files[1], keys, json_path, rounds, poll_ms)
                              : run(files[0], files[1], keys, json_path, xlsx_path, selection_path);
    std::filesystem::remove_all(temp);
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
