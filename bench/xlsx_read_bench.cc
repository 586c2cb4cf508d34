// Speed of the workbook reader against a bare libzip + expat scan of the same sheet part.
//
//   xlsx_read_bench [--repeat N] FILE...
//       streams every row of the first worksheet of each file and prints rows, cells with a value,
//       seconds and MB of sheet XML per second; then inflates and tokenises the same part with no
//       handlers (the floor any reader over these libraries can reach) and prints the ratio.
//       Each figure is the best of N runs (default 3). Then the figures of support/read_figures.h: the
//       bare scan, the reader streaming in stages and on one thread, and the import through
//       auto-detection to plain records, each with its ratio to the bare scan. Peak memory comes last.
//   xlsx_read_bench --generate OUT.xlsx ROWS COLS
//       writes a bill-of-materials-like workbook (Russian headers, marks, profiles, numbers) to measure.

#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "semantics/field_semantics.h"
#include "support/read_figures.h"
#include "xlsx/reader.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ReaderRun {
  std::int64_t rows = 0;
  std::int64_t cells = 0;
  double seconds = 0;
};

ReaderRun run_reader(const std::string& path) {
  ReaderRun run;
  const auto start = Clock::now();
  auto workbook = zelpan::xlsx::Workbook::open(path);
  auto sheet = workbook->first_worksheet();
  auto stream = sheet->stream();
  while (stream->next()) {
    ++run.rows;
    for (const zelpan::Value& v : stream->values()) run.cells += v.is_none() ? 0 : 1;
  }
  run.seconds = seconds_since(start);
  return run;
}

double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes on Linux
}

int bench(const std::vector<std::string>& files, int repeat, const std::filesystem::path& program_dir) {
  for (const std::string& path : files) {
    std::string part;
    {
      auto workbook = zelpan::xlsx::Workbook::open(path);
      for (const auto& sheet : workbook->sheets()) {
        if (!sheet.is_chartsheet) {
          part = sheet.part;
          break;
        }
      }
    }
    ReaderRun best_reader;
    best_reader.seconds = std::numeric_limits<double>::max();
    double best_bare = std::numeric_limits<double>::max();
    std::uint64_t xml_bytes = 0;
    // Alternate the two, so that both see the same cache and machine load.
    for (int i = 0; i < repeat; ++i) {
      best_bare = std::min(best_bare, zelpan::bench::bare_scan(path, part, xml_bytes));
      const ReaderRun run = run_reader(path);
      if (run.seconds < best_reader.seconds) best_reader = run;
    }
    const double mb = static_cast<double>(xml_bytes) / 1e6;
    std::printf("%s\n", path.c_str());
    std::printf("  sheet part %s: %.1f MB of XML\n", part.c_str(), mb);
    std::printf("  reader:    rows %lld, cells %lld, %.3f s, %.1f MB/s\n", static_cast<long long>(best_reader.rows),
                static_cast<long long>(best_reader.cells), best_reader.seconds, mb / best_reader.seconds);
    std::printf("  bare scan: libzip + expat, %.3f s, %.1f MB/s\n", best_bare, mb / best_bare);
    std::printf("  ratio reader / bare scan: %.2f (target: at most 1.5)\n", best_reader.seconds / best_bare);
    zelpan::bench::print_read_figures(path, repeat, program_dir);
  }
  std::printf("peak memory: %.1f MB\n", peak_memory_mb());
  return 0;
}

void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

int generate(const std::string& out, long rows, long cols) {
  static const char* const kHeaders[] = {
      "Марка",          "Наименование",    "Профиль",        "Сталь",          "Кол-во, шт.",
      "Масса ед., кг",  "Масса общ., кг",  "Длина, мм",      "Ширина, мм",     "Толщина, мм",
      "Площадь, м2",    "Отправочная марка", "Чертёж",       "Лист",           "Позиция",
      "Узел",           "Покрытие",        "Примечание",     "Масса покр., кг", "Сварка, м",
      "Ревизия",
  };
  static const char* const kNames[] = {"Балка", "Колонна", "Связь", "Прогон", "Ригель", "Стойка", "Фасонка"};
  static const char* const kProfiles[] = {"I20Б1", "I30Ш1", "Швеллер 16П", "L75x6", "Труба 159x6", "-10x200",
                                          "Гн.160x6"};
  static const char* const kSteels[] = {"С255", "С345", "С245", "09Г2С"};
  static const char* const kNotes[] = {"", "по месту", "см. узел 3", "с отверстиями", "грунт ГФ-021"};
  constexpr int kHeaderCount = sizeof(kHeaders) / sizeof(kHeaders[0]);

  lxw_workbook* workbook = workbook_new(out.c_str());
  if (!workbook) throw std::runtime_error("cannot create " + out);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Спецификация");
  for (long c = 0; c < cols; ++c) {
    std::string header = kHeaders[c % kHeaderCount];
    if (c >= kHeaderCount) header += " " + std::to_string(c / kHeaderCount + 1);
    check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header.c_str(), nullptr), "header");
  }
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>(seed >> 33);
  };
  char text[64];
  for (long r = 1; r <= rows; ++r) {
    const auto row = static_cast<lxw_row_t>(r);
    for (long c = 0; c < cols; ++c) {
      const auto col = static_cast<lxw_col_t>(c);
      switch (c % kHeaderCount) {
        case 0:
          std::snprintf(text, sizeof(text), "%s-%ld", (r % 3) ? "Б" : "К", r);
          check(worksheet_write_string(sheet, row, col, text, nullptr), "mark");
          break;
        case 1: check(worksheet_write_string(sheet, row, col, kNames[next() % 7], nullptr), "name"); break;
        case 2: check(worksheet_write_string(sheet, row, col, kProfiles[next() % 7], nullptr), "profile"); break;
        case 3: check(worksheet_write_string(sheet, row, col, kSteels[next() % 4], nullptr), "steel"); break;
        case 4: check(worksheet_write_number(sheet, row, col, 1 + next() % 12, nullptr), "count"); break;
        case 12:
          std::snprintf(text, sizeof(text), "КМД-%u", 100 + next() % 50);
          check(worksheet_write_string(sheet, row, col, text, nullptr), "drawing");
          break;
        case 17: {
          const char* note = kNotes[next() % 5];
          if (*note) check(worksheet_write_string(sheet, row, col, note, nullptr), "note");
          break;
        }
        default:
          check(worksheet_write_number(sheet, row, col, (next() % 1000000) / 100.0, nullptr), "number");
          break;
      }
    }
  }
  check(workbook_close(workbook), "workbook_close");
  std::printf("wrote %s: %ld data rows x %ld columns\n", out.c_str(), rows, cols);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: xlsx_read_bench [--repeat N] FILE...\n"
               "       xlsx_read_bench --generate OUT.xlsx ROWS COLS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--generate") {
      if (args.size() != 4) return usage();
      const long rows = std::strtol(args[2].c_str(), nullptr, 10);
      const long cols = std::strtol(args[3].c_str(), nullptr, 10);
      if (rows < 0 || cols < 1 || cols > 16384 || rows > 1048575) return usage();
      return generate(args[1], rows, cols);
    }
    int repeat = 3;
    if (args.size() >= 2 && args[0] == "--repeat") {
      repeat = std::max(1, std::atoi(args[1].c_str()));
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();
    // The field-semantics tables live beside the program; a benchmark keeps its own in a temporary folder.
    const std::filesystem::path temp =
        std::filesystem::temp_directory_path() / ("xlsx_read_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(temp);
    zelpan::set_field_semantics_dir(temp);
    const int code = bench(args, repeat, temp);
    std::filesystem::remove_all(temp);
    return code;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
