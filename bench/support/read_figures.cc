#include "support/read_figures.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/cores.h"
#include "worker/worker_tasks.h"
#include "xlsx/reader.h"

namespace zelpan::bench {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }


double stream_rows(const std::string& path, xlsx::ReadThreads mode, long long& rows) {
  xlsx::ReadThreading threading = xlsx::read_threading();
  const xlsx::ReadThreading saved = threading;
  threading.mode = mode;
  xlsx::set_read_threading(threading);
  const auto start = Clock::now();
  auto workbook = xlsx::Workbook::open(path);
  auto stream = workbook->first_worksheet()->stream();
  rows = 0;
  while (stream->next()) ++rows;
  stream.reset();
  const double seconds = seconds_since(start);
  xlsx::set_read_threading(saved);
  return seconds;
}

struct Series {
  std::vector<double> runs;
  double best() const { return *std::min_element(runs.begin(), runs.end()); }
  double median() const {
    std::vector<double> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

void print_line(const char* what, const Series& s, const Series& bare, const char* note) {
  std::printf("  %-52s best %.3f s (%.2fx the bare scan), median %.3f s (%.2fx)%s\n", what, s.best(),
              s.best() / bare.best(), s.median(), s.median() / bare.median(), note);
}

}  // namespace

double bare_scan(const std::string& path, const std::string& part, std::uint64_t& xml_bytes) {
  const auto start = Clock::now();
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) throw std::runtime_error("cannot open " + path);
  zip_file_t* file = zip_fopen(zip, part.c_str(), 0);
  if (!file) {
    zip_discard(zip);
    throw std::runtime_error("no part " + part);
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  constexpr int kChunk = 1 << 20;
  xml_bytes = 0;
  for (;;) {
    void* buf = XML_GetBuffer(parser, kChunk);
    const zip_int64_t n = zip_fread(file, buf, kChunk);
    if (n < 0) throw std::runtime_error("read error in " + part);
    xml_bytes += static_cast<std::uint64_t>(n);
    if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
      throw std::runtime_error(std::string("XML error: ") + XML_ErrorString(XML_GetErrorCode(parser)));
    }
    if (n == 0) break;
  }
  XML_ParserFree(parser);
  zip_fclose(file);
  zip_discard(zip);
  return seconds_since(start);
}

void print_read_figures(const std::string& path, int repeat, const std::filesystem::path& program_dir) {
  std::string part;
  {
    auto workbook = xlsx::Workbook::open(path);
    for (const auto& sheet : workbook->sheets()) {
      if (!sheet.is_chartsheet) {
        part = sheet.part;
        break;
      }
    }
  }
  Series bare, staged, one, import;
  std::uint64_t xml_bytes = 0;
  long long rows = 0;
  std::size_t items = 0;
  for (int i = 0; i < std::max(1, repeat); ++i) {
    bare.runs.push_back(bare_scan(path, part, xml_bytes));
    staged.runs.push_back(stream_rows(path, xlsx::ReadThreads::kAuto, rows));
    one.runs.push_back(stream_rows(path, xlsx::ReadThreads::kOne, rows));
    const auto start = Clock::now();
    FastParseResult answer = parse_bom_file_fastpath_task(path, "Rev01", std::nullopt, program_dir);
    import.runs.push_back(seconds_since(start));
    items = answer.parsed ? answer.parsed->items.size() : 0;
  }
  const bool several = usable_cores() > 1;
  std::printf("%s: sheet part %s, %.1f MB of XML; %zu usable cores; %d runs of each\n", path.c_str(), part.c_str(),
              static_cast<double>(xml_bytes) / 1e6, usable_cores(), std::max(1, repeat));
  print_line("bare scan (libzip + expat, one thread):", bare, bare, "");
  char what[128];
  std::snprintf(what, sizeof(what), "reader streaming all %lld rows%s:", rows, several ? " (in stages)" : "");
  print_line(what, staged, bare, "");
  print_line("reader streaming all rows, forced onto one thread:", one, bare, "");
  std::snprintf(what, sizeof(what), "import through auto-detection to %zu plain records:", items);
  print_line(what, import, bare,
             several ? " (target: at most 0.8x on 4 or more cores)" : " (target: no slower than before on one core)");
}

}  // namespace zelpan::bench
