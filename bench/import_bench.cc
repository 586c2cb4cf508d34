// Speed of workbook import against the workbook reader's own streaming of the same file.
//
//   import_bench [--repeat N] [--rows N] [FILE...]
//       for each file (without one: a KM/KMD workbook of --rows data rows, default 100000, x 21 columns,
//       written to a temporary folder) prints the best of N runs (default 3) of
//         - streaming every row of the first worksheet with the reader (open included),
//         - the profile-driven reader with automatic profile detection (the road of a revision load),
//           best and first run, and their ratios to streaming (target: at most 2.0),
//         - the adapter over those items and their copy into plain MarkItems,
//         - the fixed-layout reader (the fallback, loads the sheet whole);
//       then the figures of support/read_figures.h: a bare single-threaded scan, the reader streaming in
//       stages and on one thread, and the import through auto-detection to plain records as the worker's
//       parse task does it, each with its ratio to the bare scan; then the peak memory of the process.
//   import_bench --generate OUT.xlsx ROWS
//       writes a KM/KMD workbook of ROWS data rows.
//   import_bench --generate-pair REV01.xlsx REV02.xlsx ROWS
//       writes two revisions (about 1% removed, 1% added and 5% changed rows) and prints the counts.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "models/mark_item.h"
#include "parser/compat.h"
#include "parser/excel_parser.h"
#include "parser/excel_parser_v2.h"
#include "semantics/field_semantics.h"
#include "support/bom_workbook_generator.h"
#include "support/read_figures.h"
#include "xlsx/reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times of `repeat` runs of `run`, which returns a count to print. A run's results are released outside the
// timed part: `run` gets a holder to keep them in. The first run works on memory the process never used
// before; later runs may reuse what the earlier ones released.
struct Timing {
  double first = 0;
  double best = std::numeric_limits<double>::max();
  long long count = 0;
};

Timing time_runs(int repeat, const std::function<long long(std::shared_ptr<void>&)>& run) {
  Timing t;
  for (int i = 0; i < repeat; ++i) {
    std::shared_ptr<void> results;
    const auto start = Clock::now();
    t.count = run(results);
    const double s = seconds_since(start);
    if (i == 0) t.first = s;
    t.best = std::min(t.best, s);
  }
  return t;
}

long long stream_rows(const std::string& path) {
  auto workbook = zelpan::xlsx::Workbook::open(path);
  auto sheet = workbook->first_worksheet();
  auto stream = sheet->stream();
  long long rows = 0;
  while (stream->next()) rows += stream->values().empty() ? 0 : 1;
  return rows;
}

double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int bench(const std::vector<std::string>& files, int repeat, const std::filesystem::path& program_dir) {
  for (const std::string& path : files) {
    std::printf("%s\n", path.c_str());
    // One read first, so that the file is in the page cache for every figure.
    stream_rows(path);

    const Timing stream = time_runs(repeat, [&](std::shared_ptr<void>&) { return stream_rows(path); });
    std::printf("  reader streaming:        rows %lld, best %.3f s\n", stream.count, stream.best);

    std::string profile_id;
    std::size_t messages = 0;
    const Timing import = time_runs(repeat, [&](std::shared_ptr<void>& results) {
      auto parser = std::make_shared<zelpan::UniversalExcelParser>();
      results = parser;
      const auto& read = parser->parse_file(path, "Rev01");
      profile_id = parser->active_profile ? parser->active_profile->profile_id : "-";
      messages = parser->errors.size();
      return static_cast<long long>(read.size());
    });
    std::printf("  import, auto-detected:   items %lld, profile %s, messages %zu, best %.3f s, first run %.3f s\n",
                import.count, profile_id.c_str(), messages, import.best, import.first);
    std::printf("  ratio import / streaming: %.2f best, %.2f first run (target: at most 2.0)\n",
                import.best / stream.best, import.first / stream.best);

    zelpan::UniversalExcelParser parser;
    const zelpan::UniversalItemList read = parser.parse_file(path, "Rev01");
    const Timing adapt = time_runs(repeat, [&](std::shared_ptr<void>& results) {
      const auto adapters = zelpan::MarkItemAdapter::adapt_list(read);
      auto plain = std::make_shared<std::vector<zelpan::MarkItem>>();
      results = plain;
      plain->reserve(adapters.size());
      for (const auto& a : adapters) {
        plain->push_back(a->to_mark_item());
      }
      return static_cast<long long>(plain->size());
    });
    std::printf("  adapt + plain MarkItems: items %lld, best %.3f s\n", adapt.count, adapt.best);

    const Timing fixed = time_runs(repeat, [&](std::shared_ptr<void>& results) {
      auto parser = std::make_shared<zelpan::ExcelParser>();
      results = parser;
      return static_cast<long long>(parser->parse_file(path, "Rev01").size());
    });
    std::printf("  fixed-layout reader:     items %lld, best %.3f s\n", fixed.count, fixed.best);
    zelpan::bench::print_read_figures(path, repeat, program_dir);
  }
  std::printf("peak memory: %.1f MB\n", peak_memory_mb());
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: import_bench [--repeat N] [--rows N] [FILE...]\n"
               "       import_bench --generate OUT.xlsx ROWS\n"
               "       import_bench --generate-pair REV01.xlsx REV02.xlsx ROWS\n");
  return 2;
}

long parse_rows(const std::string& text) {
  const long rows = std::strtol(text.c_str(), nullptr, 10);
  return rows >= 0 && rows <= 1048000 ? rows : -1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--generate") {
      if (args.size() != 3 || parse_rows(args[2]) < 0) return usage();
      zelpan::bench::write_km_kmd_workbook(args[1], zelpan::bench::generate_bom_rows(parse_rows(args[2])));
      std::printf("wrote %s\n", args[1].c_str());
      return 0;
    }
    if (!args.empty() && args[0] == "--generate-pair") {
      if (args.size() != 4 || parse_rows(args[3]) < 0) return usage();
      const auto changes = zelpan::bench::write_km_kmd_revision_pair(args[1], args[2], parse_rows(args[3]));
      std::printf("wrote %s and %s: %lld removed, %lld added, %lld changed\n", args[1].c_str(), args[2].c_str(),
                  static_cast<long long>(changes.removed), static_cast<long long>(changes.added),
                  static_cast<long long>(changes.changed));
      return 0;
    }
    int repeat = 3;
    long rows = 100000;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--repeat" && i + 1 < args.size()) {
        repeat = std::max(1, std::atoi(args[++i].c_str()));
      } else if (args[i] == "--rows" && i + 1 < args.size()) {
        rows = parse_rows(args[++i]);
        if (rows < 0) return usage();
      } else if (args[i].starts_with("--")) {
        return usage();
      } else {
        files.push_back(args[i]);
      }
    }

    // The field-semantics tables live beside the program; a benchmark keeps its own in a temporary folder.
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("import_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(temp);
    zelpan::set_field_semantics_dir(temp);
    if (files.empty()) {
      const std::filesystem::path generated = temp / "km_kmd.xlsx";
      zelpan::bench::write_km_kmd_workbook(generated, zelpan::bench::generate_bom_rows(rows));
      std::printf("generated %s: %ld data rows x %d columns\n", generated.c_str(), rows, zelpan::bench::kKmKmdColumns);
      files.push_back(generated.string());
    }
    const int code = bench(files, repeat, temp);
    std::filesystem::remove_all(temp);
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
