// Impact-analysis benchmark: BlockImpactAnalyzer::analyze over every changed row of a large revision pair,
// as the revision summary runs it after a comparison, then the whole revision summary over a real workbook
// pair. Prints rows per second and the time for all changed rows (target: under 1 s for the changed rows of
// a 100k-row pair) and the time of summarize_revision (target: under 1.5 s for a 100k-row pair).
//
// The changed rows of the first part come from a synthetic KM/KMD-like pair made here (default 100 000
// rows, 5 % changed, one to four changed fields per row). To measure real comparison results instead, fill
// `AnalysisInput`s from the changed entries of a ComparisonResult (its two items and its FieldChange list)
// and hand them to run_analysis(); nothing else changes.
//
// The second part writes a KM/KMD workbook pair of --pair-rows rows (the benchmark workbook generator: about
// 1 % removed, 1 % added, 5 % changed), reads both as the worker does (profile-driven reader, plain
// MarkItems), compares them by mark with every other common header compared, builds the monitor rows and
// times summarize_revision over them and both item lists. --pair-rows 0 skips it.
//
// Usage: analysis_bench [--rows N] [--changed-percent P] [--repeat R] [--seed S] [--pair-rows N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "core/files.h"
#include "core/text.h"
#include "models/bom_item.h"
#include "models/mark_item.h"
#include "parser/builtin_profiles.h"
#include "parser/compat.h"
#include "parser/excel_parser_v2.h"
#include "semantics/field_semantics.h"
#include "semantics/semantic_events.h"
#include "support/bom_workbook_generator.h"
#include "support/shipped_catalogue.h"

namespace {

using namespace zelpan;

// One changed row as the comparison hands it over.
struct AnalysisInput {
  ItemPtr old_item;
  ItemPtr new_item;
  std::vector<FieldChange> changes;
};

// An item of the synthetic pair: attributes by name and the raw cells of the shared header list.
class SyntheticItem : public BomItem {
 public:
  SyntheticItem(FieldMap attributes, RawFields raw, std::int64_t row, const std::vector<std::string>* headers)
      : attributes_(std::move(attributes)), raw_(std::move(raw)), row_(row), headers_(headers) {}
  Value get_attribute(std::string_view name) const override {
    const Value* v = attributes_.find(std::string(name));
    return v ? *v : Value();
  }
  std::int64_t row_number() const override { return row_; }
  const RawFields& raw_fields() const override { return raw_; }
  const std::vector<std::string>& raw_headers() const override { return *headers_; }
  FieldMap get_significant_fields(const std::vector<std::string>* = nullptr) const override { return attributes_; }

 private:
  FieldMap attributes_;
  RawFields raw_;
  std::int64_t row_;
  const std::vector<std::string>* headers_;
};

const std::vector<std::string>& km_kmd_headers() {
  static const std::vector<std::string> h = {
      "DP",          "Марка",           "Наименование",         "Главный профиль",        "Длина, мм",
      "Кол-во",      "Вес 1 шт, кг",    "Вес всех, кг",         "Вес итого всех, кг",     "Тип покрытия",
      "RAL",         "S[м2] под АКЗ всего", "Предел огнестойкости", "S[м2] под ОГЗ (R45) всего",
      "Номер чертежа", "Ревизия чертежа"};
  return h;
}

const char* const kProfiles[] = {"Двутавр 20Б1", "I25Б1", "Швеллер 20П", "L100х100х10", "Труба 57×3,5",
                                 "PL10x200",     "RHS100x50x4", "Круг 20", "Лист 10х1500х6000", "Профиль 2"};

struct Row {
  std::vector<Value> cells;  // aligned with km_kmd_headers()
};

Row make_row(std::mt19937& rng, int i) {
  std::uniform_int_distribution<int> qty(1, 40);
  std::uniform_real_distribution<double> wt(5.0, 900.0);
  const int q = qty(rng);
  const double w = std::round(wt(rng) * 100) / 100;
  const char* profile = kProfiles[rng() % std::size(kProfiles)];
  const double area = std::round(w / 30.0 * 100) / 100;
  return Row{{Value("DP-" + std::to_string(i % 900)), Value("М" + std::to_string(i)), Value("Балка"),
              Value(profile), Value(static_cast<std::int64_t>(3000 + (i % 9) * 500)), Value(q), Value(w),
              Value(w * q), Value(std::round(w * q * 1.01 * 100) / 100), Value("Coating system 1"),
              Value("RAL 7035"), Value(area * q), Value(i % 3 == 0 ? "R45" : "-"),
              Value(i % 3 == 0 ? area * q : 0.0), Value("КМД-" + std::to_string(i / 200)), Value("01")}};
}

ItemPtr make_item(const Row& row, std::int64_t number, const std::shared_ptr<const HeaderTable>& table) {
  const auto& h = km_kmd_headers();
  auto cell = [&](std::string_view header) {
    for (std::size_t c = 0; c < h.size(); ++c) {
      if (h[c] == header) return row.cells[c];
    }
    return Value();
  };
  FieldMap attributes{{"profile_id", "km_kmd"},
                      {"mark", cell("Марка")},
                      {"main_profile", cell("Главный профиль")},
                      {"quantity", cell("Кол-во")},
                      {"weight_per_item", cell("Вес 1 шт, кг")},
                      {"weight_total", cell("Вес всех, кг")},
                      {"total_weight_total", cell("Вес итого всех, кг")},
                      {"coating_type", cell("Тип покрытия")},
                      {"ral_color", cell("RAL")},
                      {"akz_area_total", cell("S[м2] под АКЗ всего")},
                      {"fire_resistance", cell("Предел огнестойкости")},
                      {"length", cell("Длина, мм")}};
  return std::make_shared<SyntheticItem>(std::move(attributes), RawFields::from_columns(table, row.cells), number,
                                         &h);
}

// Changes one row the way revisions do: quantity, mass, a new section with its mass, colour, areas, fire
// protection, drawing revision, mark.
void mutate(std::mt19937& rng, Row& row) {
  const int kinds = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < kinds; ++k) {
    switch (rng() % 8) {
      case 0:
        row.cells[5] = Value(row.cells[5].as_int() + 1 + static_cast<int>(rng() % 3));
        break;
      case 1:
        row.cells[8] = Value(row.cells[8].as_double() + 12.5);
        break;
      case 2:
        row.cells[3] = Value(kProfiles[rng() % std::size(kProfiles)]);
        row.cells[6] = Value(row.cells[6].as_double() * 1.1);
        break;
      case 3:
        row.cells[10] = Value("RAL 9003");
        break;
      case 4:
        row.cells[11] = Value(row.cells[11].as_double() + 0.3 + static_cast<double>(rng() % 5));
        break;
      case 5:
        row.cells[12] = Value("R90");
        break;
      case 6:
        row.cells[15] = Value("02");
        break;
      default:
        row.cells[1] = Value(row.cells[1].as_text() + "А");
        break;
    }
  }
}

std::vector<FieldChange> diff(const Row& a, const Row& b) {
  std::vector<FieldChange> out;
  const auto& h = km_kmd_headers();
  for (std::size_t c = 0; c < h.size(); ++c) {
    if (values_equal(a.cells[c], b.cells[c])) continue;
    FieldChange ch;
    ch.field = h[c];
    ch.old_value = a.cells[c];
    ch.new_value = b.cells[c];
    if (a.cells[c].is_number() && b.cells[c].is_number()) ch.diff = b.cells[c].number() - a.cells[c].number();
    out.push_back(std::move(ch));
  }
  return out;
}

// The changed rows of a synthetic pair of `rows` rows, `changed_percent` of them changed.
std::vector<AnalysisInput> synthetic_inputs(int rows, double changed_percent, unsigned seed) {
  std::mt19937 rng(seed);
  const auto table = std::make_shared<const HeaderTable>(km_kmd_headers());
  std::vector<AnalysisInput> inputs;
  const int every = std::max(1, static_cast<int>(100.0 / changed_percent));
  for (int i = 0; i < rows; ++i) {
    Row old_row = make_row(rng, i);
    if (i % every != 0) continue;
    Row new_row = old_row;
    mutate(rng, new_row);
    std::vector<FieldChange> changes = diff(old_row, new_row);
    if (changes.empty()) continue;
    inputs.push_back({make_item(old_row, i + 2, table), make_item(new_row, i + 2, table), std::move(changes)});
  }
  return inputs;
}

struct Timing {
  double seconds = 0.0;
  std::size_t affected_blocks = 0;  // keeps the optimiser honest
};

Timing run_analysis(const BlockImpactAnalyzer& analyzer, const std::vector<AnalysisInput>& inputs,
                    std::string_view profile_id) {
  Timing t;
  const auto start = std::chrono::steady_clock::now();
  for (const AnalysisInput& in : inputs) {
    const AnalysisReport r = analyzer.analyze(in.old_item.get(), in.new_item.get(), in.changes, "changed", profile_id);
    t.affected_blocks += r.affected_blocks().size();
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return t;
}

// The catalogue beside the executable, or beside the build folder the benchmark runs from.
void report_shipped_catalogue() {
  if (const std::optional<std::filesystem::path> file = bench::use_shipped_catalogue()) {
    std::printf("catalogue: %s\n", file->string().c_str());
  } else {
    std::printf("catalogue: not found (the diagnostics note it for every recognised section)\n");
  }
}

// ---- Revision summary over a workbook pair -------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct ReadRevision {
  ItemList items;
  std::vector<std::string> headers;
  std::string profile_id;
};

// As the worker's parse task reads a revision: detection first, then the two fallback profiles; the items
// go back as plain MarkItems.
ReadRevision read_revision(const std::string& path, const std::string& name) {
  UniversalExcelParser parser;
  parser.parse_file(path, name);
  for (const char* fallback : {"kmd_mto_aveva", "km_kmd"}) {
    if (!parser.items.empty()) break;
    if (ProfilePtr profile = get_profile(fallback)) parser.parse_file(path, name, profile);
  }
  ReadRevision rev;
  rev.headers = parser.headers;
  rev.profile_id = parser.active_profile ? parser.active_profile->profile_id : std::string();
  rev.items.reserve(parser.items.size());
  for (const UniversalItemPtr& item : parser.items) {
    const MarkItemAdapter adapter(item);
    rev.items.push_back(std::make_shared<const MarkItem>(adapter.attributes().items(), adapter.row_number(),
                                                         adapter.raw_fields()));
  }
  return rev;
}

// The first header of the revision that names the mark (the reader gives its headers normalised).
std::string mark_header(const std::vector<std::string>& headers) {
  for (const std::string& h : headers) {
    if (contains(to_lower(h), "марка")) return h;
  }
  return headers.empty() ? std::string() : headers.front();
}

int run_summary_pair(std::int64_t rows, int repeat) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zelpan_analysis_bench_pair_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path rev01_path = dir / "rev01.xlsx";
  const std::filesystem::path rev02_path = dir / "rev02.xlsx";
  auto start = Clock::now();
  const bench::RevisionChanges made = bench::write_km_kmd_revision_pair(rev01_path, rev02_path, rows);
  std::printf("workbook pair: %lld rows, %lld removed, %lld added, %lld changed; written in %.3f s\n",
              static_cast<long long>(rows), static_cast<long long>(made.removed), static_cast<long long>(made.added),
              static_cast<long long>(made.changed), seconds_since(start));

  start = Clock::now();
  const ReadRevision rev01 = read_revision(rev01_path.string(), "Rev01");
  const ReadRevision rev02 = read_revision(rev02_path.string(), "Rev02");
  std::printf("read: %zu + %zu items (profile %s), %.3f s\n", rev01.items.size(), rev02.items.size(),
              rev01.profile_id.c_str(), seconds_since(start));

  const std::vector<std::string> keys = {mark_header(rev01.headers)};
  const std::set<std::string> in_rev02(rev02.headers.begin(), rev02.headers.end());
  std::set<std::string> seen(keys.begin(), keys.end());
  std::vector<std::string> compared;
  for (const std::string& h : rev01.headers) {
    if (!h.empty() && in_rev02.count(h) && seen.insert(h).second) compared.push_back(h);
  }
  start = Clock::now();
  BOMComparator comparator;
  comparator.load_revision(rev01.items, 1, keys);
  comparator.load_revision(rev02.items, 2, keys);
  const ComparisonResult result = comparator.compare(compared);
  const MonitorRowList ui_rows = _build_ui_rows(result);
  std::printf("compare by \"%s\" and monitor rows: %zu rows (%lld changed), %.3f s\n", keys[0].c_str(),
              ui_rows.size(), static_cast<long long>(result.stats.changed_count), seconds_since(start));

  const BlockImpactAnalyzer analyzer;
  const std::string profile_id = !rev01.profile_id.empty() ? rev01.profile_id : rev02.profile_id;
  for (int r = 0; r < repeat; ++r) {
    start = Clock::now();
    const RevisionSummaryReport report =
        analyzer.summarize_revision(ui_rows, result.stats, rev01.items, rev02.items, profile_id);
    const double s = seconds_since(start);
    std::printf("summarize_revision, run %d: %.3f s (target: under 1.5 s) — %s, weight %+.1f kg, АКЗ %+.2f m², "
                "%d physical of %d changed\n",
                r + 1, s, report.overall_risk.c_str(), report.delta_weight_kg, report.akz_delta_m2,
                report.physical_changed_count, report.changed_count);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = 100000;
  double changed_percent = 5.0;
  int repeat = 3;
  unsigned seed = 20240601;
  long long pair_rows = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--rows") rows = std::atoi(argv[i + 1]);
    else if (arg == "--changed-percent") changed_percent = std::atof(argv[i + 1]);
    else if (arg == "--repeat") repeat = std::atoi(argv[i + 1]);
    else if (arg == "--seed") seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    else if (arg == "--pair-rows") pair_rows = std::atoll(argv[i + 1]);
  }
  if (rows <= 0 || changed_percent <= 0 || repeat <= 0 || pair_rows < 0) {
    std::fprintf(stderr,
                 "usage: analysis_bench [--rows N] [--changed-percent P] [--repeat R] [--seed S] [--pair-rows N]\n");
    return 2;
  }

  // Field semantics read and write their alias file in a scratch folder, not beside the benchmark.
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "zelpan_analysis_bench";
  std::filesystem::create_directories(scratch);
  set_field_semantics_dir(scratch);
  report_shipped_catalogue();

  std::vector<AnalysisInput> inputs = synthetic_inputs(rows, changed_percent, seed);
  std::size_t change_count = 0;
  for (const AnalysisInput& in : inputs) change_count += in.changes.size();
  std::printf("pair: %d rows, %zu changed rows, %zu field changes\n", rows, inputs.size(), change_count);

  const BlockImpactAnalyzer analyzer;
  // Changes without semantics: the analysis looks every header up itself.
  for (int r = 0; r < repeat; ++r) {
    const Timing t = run_analysis(analyzer, inputs, "km_kmd");
    std::printf("changes without semantics, run %d: %.3f s, %.0f rows/s (%zu affected blocks)\n", r + 1, t.seconds,
                static_cast<double>(inputs.size()) / t.seconds, t.affected_blocks);
  }
  // Changes as the comparison hands them over: semantics and events attached.
  for (AnalysisInput& in : inputs) enrich_changes(in.changes, "km_kmd");
  for (int r = 0; r < repeat; ++r) {
    const Timing t = run_analysis(analyzer, inputs, "km_kmd");
    std::printf("changes with semantics, run %d: %.3f s, %.0f rows/s (%zu affected blocks)\n", r + 1, t.seconds,
                static_cast<double>(inputs.size()) / t.seconds, t.affected_blocks);
  }
  if (pair_rows > 0) return run_summary_pair(pair_rows, repeat);
  return 0;
}
