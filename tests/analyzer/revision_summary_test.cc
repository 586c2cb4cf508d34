/*
 * Exercises the summary of a whole revision, which turns monitor rows, comparison statistics and
 * the item lists of both revisions into five block lines, an overall risk and a paragraph. Changed
 * rows feed the line counts, the statistics feed the revision sizes and the added and removed
 * figures, and the items feed weights and areas. Helpers build these inputs by hand, so a test
 * must keep its rows and statistics in step itself. Most tests go through one shared analyzer with
 * stub services; others call the static helpers directly to pin totals, thresholds and wording.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "comparator/monitor_rows.h"
#include "core/text.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::RawCells;

// Headers of the scenarios and the block each lands in.
constexpr const char* kDrawing = "Номер чертежа";               // 1, documentation
// Changes land in block 1 together with the drawing number, so a row with a quantity change alone
// has no physical effect of its own.
constexpr const char* kQty = "Кол-во";                          // 1, quantity
// Lands in the mass block but never raises the mass line by itself: that line needs a changed
// total column, such as the next header.
constexpr const char* kPieceMass = "Вес 1 шт, кг";              // 2, per piece
constexpr const char* kTotalMass = "Вес итого всех, кг";        // 2, total with welding
constexpr const char* kSection = "Главный профиль";             // 3
constexpr const char* kRal = "RAL";                             // 4, coating meta
// The word "всего" marks this as a total. The per-piece header below it reaches the same block,
// yet a change in it alone leaves the coating line at 0.
constexpr const char* kAkzTotal = "S[м2] под АКЗ всего";        // 4, total area
constexpr const char* kAkzPiece = "S[м2] под АКЗ 1 шт";         // 4, per-piece area
constexpr const char* kFireLimit = "Предел огнестойкости";      // 5, fire meta
constexpr const char* kOgzTotal = "S[м2] под ОГЗ (R45) всего";  // 5, total area

// One immutable record that the stub service hands out by shared pointer for each matching header,
// so no call has to build its own.
const auto kAkzSemantics =
    std::make_shared<const FieldSemantics>(FieldSemantics{"akz_area", 4, "S[м2] под АКЗ", "м²", "coating"});

// Only corrosion-protection area columns have a meaning; every other header is sorted by the pattern tables.
BlockImpactAnalyzer::Services test_services() {
  BlockImpactAnalyzer::Services s;
  // The lambda captures nothing, because the record it returns is a namespace-scope constant. The
  // needle is lower case while the headers write "АКЗ", so the match relies on the normalised form
  // of the header.
  s.semantics = [](std::string_view field, std::string_view, const Value&, const Value&) {
    return contains(impact::_norm(field), "акз") ? kAkzSemantics : FieldSemanticsPtr();
  };
  // The path is meant not to exist. Profile recognition then ends in diagnostics notes, and the
  // summaries under test don't depend on catalogue data.
  s.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
  return s;
}

const BlockImpactAnalyzer& analyzer() {
  // Built on the first call and then shared by the tests that use it. They get a const reference,
  // so one test can't set up state for the next.
  static const BlockImpactAnalyzer a(test_services());
  return a;
}

// A plain aggregate, so a scenario row can be written as brace lists of header, old value and new
// value.
struct Change {
  const char* field;
  Value old_value;
  Value new_value;
};
using Changes = std::vector<Change>;

MonitorRowPtr changed_row(const Changes& changes, ItemPtr old_item = nullptr, ItemPtr new_item = nullptr) {
  auto row = std::make_shared<MonitorRow>();
  row->status = "changed";
  row->raw_status = "changed";
  // A side that isn't given becomes a blank item, not a null one, so the row looks like a position
  // present in both revisions.
  row->item_old = old_item ? old_item : fake_item();
  row->item_new = new_item ? new_item : fake_item();
  for (const Change& c : changes) {
    auto fc = std::make_shared<FieldChange>();
    fc->field = c.field;
    fc->old_value = c.old_value;
    fc->new_value = c.new_value;
    row->changes.push_back(std::move(fc));
  }
  return row;
}

MonitorRowPtr plain_row(const char* status) {
  auto row = std::make_shared<MonitorRow>();
  row->status = status;
  // Both sides share one item. The row carries no changes, as it only serves to show that its
  // status keeps it out of the analysis.
  row->item_old = row->item_new = fake_item();
  return row;
}

// Makes one changed row per entry. An empty entry still gives a row, one that is marked as changed
// but lists no field.
MonitorRowList rows_of(const std::vector<Changes>& changed) {
  MonitorRowList rows;
  for (const Changes& c : changed) rows.push_back(changed_row(c));
  return rows;
}

// `n` changed rows with the same changes.
MonitorRowList repeated(int n, const Changes& changes) {
  MonitorRowList rows;
  // Each pass builds a new row with its own items and changes, so the list holds n separate
  // positions and not one pointer n times.
  for (int i = 0; i < n; ++i) rows.push_back(changed_row(changes));
  return rows;
}

// The figures are typed in by the caller and not derived from rows. In stats(100, 130, 0, 40, 10),
// for instance, the caller has to see to it that 100 + 40 - 10 gives 130.
ComparisonStats stats(std::int64_t rev01, std::int64_t rev02, std::int64_t changed, std::int64_t added = 0,
                      std::int64_t removed = 0) {
  ComparisonStats s;
  s.total_rev01 = rev01;
  s.total_rev02 = rev02;
  s.changed_count = changed;
  s.added_count = added;
  s.removed_count = removed;
  return s;
}

ItemList items_weighing(std::initializer_list<double> kg) {
  ItemList out;
  // Uses the attribute that takes precedence over the other weight attributes, so the number given
  // is exactly what the item adds to the revision weight.
  for (double w : kg) out.push_back(fake_item({{"total_weight_total", w}}));
  return out;
}

// Gives a revision of one item. Attributes are the already mapped fields, while raw cells keep the
// header of the source table; the area totals read both.
ItemList items_with(FieldMap attributes, const RawCells& raw = {}) { return {fake_item(std::move(attributes), raw)}; }

std::array<int, 5> counts_of(const RevisionSummaryReport& r) {
  std::array<int, 5> out{};
  // Index i holds block i + 1. The checked access makes a report with fewer than five lines throw
  // instead of reading past the end.
  for (int i = 0; i < 5; ++i) out[i] = r.blocks.at(i).count;
  return out;
}

// Steel and hardware revisions share this sentence for the case where nothing was found.
const std::string kNothingFound = "Существенных изменений по ревизии не выявлено.";

// ---- The report and its lines ------------------------------------------------------------------------------

TEST(RevisionSummaryTest, NothingToSummarise) {
  // Statistics, item lists and profile are left at their defaults. The zero sizes and weights must
  // still give shares of 0 and not a division by zero.
  const RevisionSummaryReport r = analyzer().summarize_revision({});
  EXPECT_EQ(r.rev01_count, 0);
  EXPECT_EQ(r.rev02_count, 0);
  EXPECT_EQ(r.rev01_weight_kg, 0.0);
  EXPECT_EQ(r.delta_weight_kg, 0.0);
  EXPECT_EQ(r.production_scope_count, 0);
  EXPECT_EQ(r.production_scope_percent, 0.0);
  EXPECT_EQ(r.mass_delta_percent, 0.0);
  ASSERT_EQ(r.blocks.size(), 5u);
  const char* titles[] = {"Документация", "Масса", "Переработка", "Покрытие АКЗ", "Покрытие ОГЗ"};
  for (int i = 0; i < 5; ++i) {
    // Must be a reference: the last check of the loop compares its address with the one the lookup
    // by id returns.
    const RevisionBlockSummary& line = r.blocks[i];
    EXPECT_EQ(line.block_id, i + 1);
    EXPECT_EQ(line.title, titles[i]);
    EXPECT_FALSE(line.visible);
    EXPECT_EQ(line.text, "");
    EXPECT_EQ(line.value_text, "");
    // The lookup takes the 1-based block id and points into the report's own list. An id with no
    // line, such as 6, gives null.
    EXPECT_EQ(r.block(i + 1), &line);
  }
  EXPECT_EQ(r.block(6), nullptr);
  EXPECT_EQ(r.overall_risk, "Без существенных изменений");
  EXPECT_EQ(r.overall_risk_weight, 1);
  EXPECT_EQ(r.summary, kNothingFound);
}

TEST(RevisionSummaryTest, ChangedRowsAreCountedInTheLinesOfTheirBlocks) {
  struct Case {
    const char* name;
    std::vector<Changes> rows;
    std::array<int, 5> counts;
    // Rows where the analysis touched block 1 and nothing else. A quantity change belongs here too
    // when the mass merely follows it.
    int doc_only;
    int physical;
  };
  const Case cases[] = {
      {"documentation only", {{{kDrawing, "КМД-1", "КМД-2"}}}, {1, 0, 0, 0, 0}, 1, 0},
      {"no block touched", {{}}, {0, 0, 0, 0, 0}, 0, 0},
      {"documentation and rework",
       {{{kDrawing, "КМД-1", "КМД-2"}, {kSection, "I20Б1", "I30Ш1"}}},
       {1, 0, 1, 0, 0},
       0,
       1},
      {"lines 2, 3 and 4 count the row once",
       {{{kTotalMass, 100.0, 110.0}, {kSection, "I20Б1", "I30Ш1"}, {kAkzTotal, 10.0, 12.0}}},
       {0, 1, 1, 1, 0},
       0,
       1},
      // The item analysis itself drops a mass block that only follows the quantity.
      {"mass follows the quantity", {{{kQty, 2, 3}, {kTotalMass, 200.0, 300.0}}}, {1, 0, 0, 0, 0}, 1, 0},
      // The analysis keeps a welded weight without a scope word; the summary still reads it as a total.
      {"welded mass follows the quantity",
       {{{kQty, 2, 3}, {"Вес итого со сваркой, кг", 200.0, 300.0}}},
       {1, 0, 0, 0, 0},
       0,
       0},
      {"a per-piece mass change of its own",
       {{{kQty, 2, 3}, {kTotalMass, 200.0, 330.0}, {kPieceMass, 100.0, 110.0}}},
       {1, 1, 0, 0, 0},
       0,
       1},
      {"mass without a total column", {{{kPieceMass, 100.0, 110.0}}}, {0, 0, 0, 0, 0}, 0, 0},
      {"colour alone", {{{kRal, "7035", "9003"}}}, {0, 0, 0, 1, 0}, 0, 1},
      {"per-piece coating area alone", {{{kAkzPiece, 1.0, 2.0}}}, {0, 0, 0, 0, 0}, 0, 0},
      {"fire-resistance limit", {{{kFireLimit, "R45", "R90"}}}, {0, 0, 0, 0, 1}, 0, 1},
      {"fire-protection total area", {{{kOgzTotal, 10.0, 12.0}}}, {0, 0, 0, 0, 1}, 0, 1},
      {"several rows",
       {{{kDrawing, "1", "2"}},
        {{kDrawing, "1", "2"}},
        {{kSection, "A", "B"}},
        {{kRal, "1", "2"}, {kSection, "A", "B"}}},
       {2, 0, 2, 1, 0},
       2,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonitorRowList rows = rows_of(c.rows);
    // Rows of other statuses are never analysed.
    rows.insert(rows.begin(), plain_row("added"));
    // Rows of other statuses stand at both ends of the list, so a loop that looked at just the
    // first or last row would show up in the counts.
    rows.push_back(plain_row("unchanged"));
    const RevisionSummaryReport r =
        analyzer().summarize_revision(rows, stats(100, 100, static_cast<std::int64_t>(c.rows.size())));
    EXPECT_EQ(counts_of(r), c.counts);
    EXPECT_EQ(r.doc_only_count, c.doc_only);
    EXPECT_EQ(r.physical_changed_count, c.physical);
    // The list holds an "added" row, yet the scope equals the physical count. Added positions
    // enter through the statistics, which give 0 here.
    EXPECT_EQ(r.production_scope_count, c.physical);
    // These scenarios carry no item areas or weights, so a line can become visible through its
    // count alone.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.blocks[i].visible, c.counts[i] > 0) << "line " << i + 1;
  }
}

TEST(RevisionSummaryTest, FiguresOfTheWholeRevision) {
  // Added and removed items count through the statistics only.
  const RevisionSummaryReport r = analyzer().summarize_revision({}, stats(100, 130, 0, 40, 10));
  EXPECT_EQ(r.delta_qty, 30);
  EXPECT_EQ(r.added_count, 40);
  EXPECT_EQ(r.removed_count, 10);
  EXPECT_EQ(r.production_scope_count, 50);
  // The share is taken of the larger revision: 40 added and 10 removed make 50 of 130, about 38.5
  // %. That is above the 20 % bound, hence the highest risk word below.
  EXPECT_DOUBLE_EQ(r.production_scope_percent, 50.0 / 130.0 * 100.0);
  EXPECT_EQ(r.overall_risk, "Критично!");

  // The mass share has a base of at least 1 kg.
  const RevisionSummaryReport from_zero =
      analyzer().summarize_revision({}, stats(1, 1, 0), items_weighing({0.0}), items_weighing({500.0}));
  // The old weight of 0 kg is raised to 1 kg before dividing, so 500 / 1 * 100 gives 50000 %
  // instead of infinity.
  EXPECT_DOUBLE_EQ(from_zero.mass_delta_percent, 50000.0);
  EXPECT_EQ(from_zero.delta_qty, 0);

  // Weights come from each item's total: the weight attributes first, then pieces times the piece weight.
  const ItemList rev01 = {fake_item({{"total_weight_total", 100.0}, {"weight_total", 90.0}}),
                          fake_item({{"weight_per_item", 12.5}, {"quantity", 4}}),
                          fake_item({{"weight_total", "abc"}})};
  // The first item counts 100 because its first attribute beats the 90, the second counts 12.5 x 4
  // = 50, and the unreadable "abc" counts nothing: 150 in all. Against an empty second revision
  // the delta is -150.
  const RevisionSummaryReport weights = analyzer().summarize_revision({}, {}, rev01, {});
  EXPECT_DOUBLE_EQ(weights.rev01_weight_kg, 150.0);
  EXPECT_DOUBLE_EQ(weights.delta_weight_kg, -150.0);
}

TEST(RevisionSummaryTest, LineTextsAndFigures) {
  struct Case {
    const char* name;
    // Picks the vocabulary. The hardware names used here are "hardware_bom" and
    // "grating_fasteners"; an empty profile reads as steel.
    const char* profile;
    std::vector<Changes> rows;
    ItemList rev01;
    ItemList rev02;
    // The 1-based block id, used directly for the lookup below.
    int line;
    int count;
    // An empty text also states that the line has to be hidden.
    const char* text;
    // The figures after the text. They stay empty when the items hold no area or weight, even if
    // the line itself is shown.
    const char* value_text;
  };
  // The areas come from items, while the text comes from the rows. Reusing the old list for both
  // revisions, as "coating area only" does, gives a delta of 0 although a row changed.
  const ItemList akz_old = items_with({{"akz_area_total", 120.5}});
  const ItemList akz_new = items_with({{"akz_area_total", 130.0}});
  // This area sits in a raw cell under its source header and not in an attribute, so the lines are
  // also tested with that way of reading it.
  const ItemList ogz_120 = items_with({}, {{"S[м2] под ОГЗ всего", 120}});
  // The mass text depends on whether the rows explain the revision. A row going from 100 to 87.5
  // matches the revision's own -12.5 kg and reads as recalculated. A row with +10 kg in a revision
  // with a delta of 0 reads as a changed package mass, as does a delta with no counted row. The
  // coating line needs a counted row, while the fire-protection line appears as soon as either
  // revision has such an area. A minus is written as U+2212 and decimals take a comma.
  const Case cases[] = {
      {"documentation, steel",
       "km_kmd",
       {{{kDrawing, "1", "2"}}},
       {},
       {},
       1,
       1,
       "Обновлены ссылки на чертежи и документацию. Убедиться, что на производстве работают по актуальной версии "
       "документации.",
       ""},
      {"documentation, hardware",
       "hardware_bom",
       {{{kDrawing, "1", "2"}}},
       {},
       {},
       1,
       1,
       "Обновлена спецификация и сопроводительная документация. Убедиться, что в работе используют актуальную "
       "версию ведомости.",
       ""},
      {"revision weight changed without a counted row",
       "",
       {},
       items_weighing({1000.0}),
       items_weighing({1000.5}),
       2,
       0,
       "Изменена суммарная масса пакета ревизии.",
       "Δ веса: +0,5 кг."},
      {"weight change equal to the counted rows, steel",
       "",
       {{{kTotalMass, 100.0, 87.5}}},
       items_weighing({100.0}),
       items_weighing({87.5}),
       2,
       1,
       "Масса пересчитана вследствие изменения параметров конструкций.",
       "Δ веса: \u221212,5 кг."},
      {"weight change equal to the counted rows, hardware",
       "grating_fasteners",
       {{{kTotalMass, 100.0, 87.5}}},
       items_weighing({100.0}),
       items_weighing({87.5}),
       2,
       1,
       "Масса пересчитана вследствие изменения параметров позиций.",
       "Δ веса: \u221212,5 кг."},
      {"counted row, revision weight unchanged",
       "",
       {{{kTotalMass, 100.0, 110.0}}},
       items_weighing({5.0}),
       items_weighing({5.0}),
       2,
       1,
       "Изменена суммарная масса пакета ревизии.",
       "Δ веса: 0 кг."},
      {"rework, steel", "", {{{kSection, "A", "B"}}}, {}, {}, 3, 1, "Изменены основные параметры конструкций.", ""},
      {"rework, hardware",
       "hardware_bom",
       {{{kSection, "A", "B"}}},
       {},
       {},
       3,
       1,
       "Изменены параметры позиций. Требуется проверить применимость комплекта.",
       ""},
      {"colour change, steel",
       "",
       {{{kRal, "7035", "9003"}}},
       akz_old,
       akz_new,
       4,
       1,
       "Изменены параметры защитного покрытия, площади пересчитаны.",
       "АКЗ: 120,5 → 130 (+9,5 м²)."},
      {"coating system change, steel",
       "",
       {{{"Тип покрытия", "А", "Б"}}},
       {},
       {},
       4,
       1,
       "Изменены параметры защитного покрытия, площади пересчитаны.",
       ""},
      {"coating area only, steel",
       "",
       {{{kAkzTotal, 10.0, 12.0}}},
       akz_old,
       akz_old,
       4,
       1,
       "Площади пересчитаны из-за изменения параметров конструкций.",
       "АКЗ: 120,5 → 120,5 (0 м²)."},
      {"colour change, hardware",
       "hardware_bom",
       {{{kRal, "7035", "9003"}}},
       {},
       {},
       4,
       1,
       "Изменены параметры защитного покрытия и пересчитаны площади нанесения.",
       ""},
      {"coating areas alone never show the line", "", {}, akz_old, akz_new, 4, 0, "", ""},
      {"fire-protection areas always show the line",
       "",
       {},
       ogz_120,
       ogz_120,
       5,
       0,
       "Площади пересчитаны из-за изменения параметров конструкций.",
       "ОГЗ: 120 → 120 (0 м²)."},
      {"fire-protection area in one revision only",
       "",
       {},
       {},
       ogz_120,
       5,
       0,
       "Площади пересчитаны из-за изменения параметров конструкций.",
       "ОГЗ: 0 → 120 (+120 м²)."},
      {"fire-resistance limit, steel",
       "",
       {{{kFireLimit, "R45", "R90"}}},
       {},
       {},
       5,
       1,
       "Изменены требования по огнезащите, площади пересчитаны.",
       ""},
      {"fire-resistance limit, hardware",
       "hardware_bom",
       {{{kFireLimit, "R45", "R90"}}},
       {},
       {},
       5,
       1,
       "Изменены требования по защитному покрытию и пересчитаны площади нанесения.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RevisionSummaryReport r = analyzer().summarize_revision(
        rows_of(c.rows), stats(10, 10, static_cast<std::int64_t>(c.rows.size())), c.rev01, c.rev02, c.profile);
    // The ids in the table run from 1 to 5, each of which has a line in a summary, so the pointer
    // can be dereferenced.
    const RevisionBlockSummary& line = *r.block(c.line);
    EXPECT_EQ(line.count, c.count);
    // The expected text is a character pointer. Wrapping it in std::string compares the contents,
    // where a bare comparison with "" would compare addresses.
    EXPECT_EQ(line.visible, std::string(c.text) != "");
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.value_text, c.value_text);
  }
}

TEST(RevisionSummaryTest, AreaAndMassDeltasAreSignedInTheReport) {
  // Each delta is the new revision minus the old one: the coating goes from 130 to 120.5, so -9.5.
  // The fire-protection area is given as text with a decimal comma and has no old value, so it
  // counts from 0.
  const RevisionSummaryReport r = analyzer().summarize_revision(
      {}, stats(2, 2, 0), {fake_item({{"akz_area_total", 130.0}, {"total_weight_total", 1000.0}})},
      {fake_item({{"akz_area_total", 120.5}, {"ogz_area_total", "12,5"}, {"total_weight_total", 1000.5}})});
  EXPECT_DOUBLE_EQ(r.akz_delta_m2, -9.5);
  EXPECT_DOUBLE_EQ(r.ogz_delta_m2, 12.5);
  EXPECT_DOUBLE_EQ(r.delta_weight_kg, 0.5);
  // 0.5 kg of 1000 kg is 0.05 %. The tolerance absorbs the rounding of the floating-point
  // division.
  EXPECT_NEAR(r.mass_delta_percent, 0.05, 1e-12);
  // A delta of -9.5 m² is in the report, yet the coating line stays hidden because no changed row
  // was counted for it. The fire-protection line needs no such row.
  EXPECT_FALSE(r.block(4)->visible);
  EXPECT_EQ(r.block(5)->value_text, "ОГЗ: 0 → 12,5 (+12,5 м²).");
}

TEST(RevisionSummaryTest, FailingAnalysisGivesNoReport) {
  BlockImpactAnalyzer::Services s = test_services();
  // The return type has to be spelled out. A body that only throws would be deduced as void, and
  // the lambda would not fit the service's signature.
  s.semantics = [](std::string_view, std::string_view, const Value&, const Value&) -> FieldSemanticsPtr {
    throw std::runtime_error("semantics unavailable");
  };
  const BlockImpactAnalyzer failing(s);
  MonitorRowList rows = {changed_row({{kDrawing, "1", "2"}})};
  // The exception leaves the call as it is. The summary does not swallow it or hand back a partly
  // filled report.
  EXPECT_THROW(failing.summarize_revision(rows, stats(1, 1, 1)), std::runtime_error);
  // No changed row, no corrosion-protection column: nothing asks the service.
  EXPECT_NO_THROW(failing.summarize_revision({plain_row("added")}, stats(1, 2, 0, 1)));
}

// ---- Item totals and field tests ---------------------------------------------------------------------------

TEST(RevisionTotalsTest, ItemAreaTotals) {
  struct Case {
    const char* name;
    const char* profile;
    FieldMap attributes;
    // Cells keyed by the header of the source table. Their total columns take precedence over the
    // mapped attributes when they hold a readable number.
    RawCells raw;
    double akz;
    double ogz;
  };
  // Every case runs both extractors, so a column must also stay out of the other sum. In the
  // two-column case 10 + 2.5 = 12.5: the per-piece column is skipped and the attribute 99 is
  // ignored because raw totals exist. A raw total of 0 still overrides the attribute 8, whereas
  // "n/a" is no number and lets the 8 through. The general area of 55 counts only under an АКЗ
  // coating. The Painting and Fire Proof headers count for the kmd_mto_aveva profile alone.
  const Case cases[] = {
      {"fire-protection total without its primer column",
       "",
       {},
       {{"S[м2] под ОГЗ всех, м2", "12,5"}, {"S[м2] под ОГЗ грунт всех", 3}},
       0.0,
       12.5},
      {"fire-protection per-piece column skipped", "", {}, {{"S[м2] под ОГЗ 1 шт всех", 4}}, 0.0, 0.0},
      {"fire-protection columns need a total word", "", {{"ogz_area_total", 7.0}}, {{"S[м2] под ОГЗ", 4}}, 0.0, 7.0},
      {"fire-protection attribute with a decimal comma", "", {{"ogz_area_total", "12,5"}}, {}, 0.0, 12.5},
      {"fire-protection attribute that is no number", "", {{"ogz_area_total", "много"}}, {}, 0.0, 0.0},
      {"two corrosion-protection totals add up",
       "",
       {{"akz_area_total", 99.0}},
       {{"S[м2] под АКЗ всего", 10.0}, {"S АКЗ total", "2,5"}, {"S[м2] под АКЗ 1 шт всего", 1.0}},
       12.5,
       0.0},
      {"a total column of another meaning", "", {{"akz_area_total", 8.0}}, {{"S[м2] общая всего", 40.0}}, 8.0, 0.0},
      {"a corrosion-protection total of zero still decides",
       "",
       {{"akz_area_total", 8.0}},
       {{"S[м2] под АКЗ всего", 0}},
       0.0,
       0.0},
      {"unreadable total column", "", {{"akz_area_total", 8.0}}, {{"S[м2] под АКЗ всего", "n/a"}}, 8.0, 0.0},
      {"area total of an АКЗ coating",
       "",
       {{"akz_area_total", 0.0}, {"coating_type", "АКЗ по ГОСТ"}, {"area_total", 55}},
       {},
       55.0,
       0.0},
      {"area total of another coating", "", {{"coating_type", "ПФ-115"}, {"area_total", 55}}, {}, 0.0, 0.0},
      {"painting qty under kmd_mto_aveva", "kmd_mto_aveva", {}, {{"Painting Qty", 40}}, 40.0, 0.0},
      {"painting qty per piece is skipped", "kmd_mto_aveva", {}, {{"Painting Qty per item", 4}}, 0.0, 0.0},
      {"painting qty under another profile", "km_kmd", {}, {{"Painting Qty", 40}}, 0.0, 0.0},
      {"fire proof qty under kmd_mto_aveva", "kmd_mto_aveva", {}, {{"Fire Proof Qty (mq)", 6}}, 0.0, 6.0},
      {"fire proof primer under kmd_mto_aveva", "kmd_mto_aveva", {}, {{"PFP primer qty", 6}}, 0.0, 0.0},
      {"fire proof qty under another profile", "", {}, {{"Fire Proof Qty (mq)", 6}}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = fake_item(c.attributes, c.raw);
    // This extractor needs an analyzer instance, because it asks the semantics service what a
    // column means. The fire-protection one is static and works without that service.
    EXPECT_DOUBLE_EQ(analyzer()._extract_item_akz_total(item.get(), c.profile), c.akz);
    EXPECT_DOUBLE_EQ(BlockImpactAnalyzer::_extract_item_ogz_total(item.get(), c.profile), c.ogz);
  }
  // Sums over a revision; a missing item reads as having nothing.
  const ItemList items = {fake_item({{"akz_area_total", 1.5}, {"ogz_area_total", 2}}), nullptr,
                          fake_item({{"akz_area_total", 2.0}}, {{"S[м2] под ОГЗ всего", 3}})};
  // Coating adds 1.5 + 2.0. Fire protection adds 2 from an attribute and 3 from a raw column, so
  // the source is chosen separately for each item.
  EXPECT_DOUBLE_EQ(analyzer()._sum_revision_akz_values(items, ""), 3.5);
  EXPECT_DOUBLE_EQ(BlockImpactAnalyzer::_sum_revision_ogz_values(items, ""), 5.0);
  EXPECT_DOUBLE_EQ(BlockImpactAnalyzer::_sum_revision_weight({nullptr}), 0.0);
}

TEST(RevisionTotalsTest, CorrosionProtectionColumnsAreKnownByTheirMeaning) {
  // The process-wide field semantics, as the window uses them: "S[м2] АКЗ" of a two-row header is an area.
  testing::use_temp_field_semantics_dir();
  const BlockImpactAnalyzer real;
  const auto item = fake_item({{"akz_area_total", 1.0}},
                              {{"S[м2] АКЗ Всех", 14.5}, {"S[м2] общая Всех", 20.0}, {"S[м2] АКЗ 1 шт", 7.25}});
  // Of the three raw columns one counts: the general area is no coating column and the "1 шт"
  // column is per piece. The attribute 1.0 gives way to the raw total.
  EXPECT_DOUBLE_EQ(real._extract_item_akz_total(item.get(), "km_kmd"), 14.5);
}

FieldDelta delta(std::string field, std::string label, std::optional<double> old_num, std::optional<double> new_num) {
  FieldDelta fd;
  fd.field = std::move(field);
  fd.label = std::move(label);
  fd.old_num = old_num;
  fd.new_num = new_num;
  // The difference exists only when both sides are numbers. A value on one side leaves it unset,
  // and the finders have to cope with that.
  if (old_num && new_num) fd.delta_num = *new_num - *old_num;
  return fd;
}

TEST(RevisionTotalsTest, TotalMassFields) {
  struct Case {
    const char* field;
    const char* label;
    bool total;
  };
  // The header decides the scope and the label the kind of mass. A per-piece word beats a total
  // word, so "Итого масса на 1 шт" is no total. The 1 must stand as a piece count: "1000 шт" and
  // "1%" don't make a field per piece. Without any scope word only the welded label counts as a
  // total, while plain "Масса" and "Вес нетто" do not.
  const Case cases[] = {
      {"Вес ИТОГО со сваркой 1 шт", "Вес ИТОГО со сваркой", false},
      {"Вес ИТОГО со сваркой всех", "Вес ИТОГО со сваркой", true},
      {"Вес итого со сваркой", "Вес ИТОГО со сваркой", true},  // no per-piece word
      {"Вес всех", "Вес", true},
      {"Вес 1000 шт", "Вес", true},
      {"Вес 1 шт", "Вес", false},
      {"Вес нетто всех", "Вес нетто", true},
      {"Вес нетто", "Вес нетто", false},
      {"Вес сварки 1% всего", "Вес сварки 1%", true},
      {"Gross weight", "Масса", true},
      {"Итого масса на 1 шт", "Масса", false},
      {"Масса", "Масса", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockImpactAnalyzer::_is_total_mass_field(delta(c.field, c.label, 1, 2)), c.total) << c.field;
  }

  // The welded total of all pieces (5 + 3 + 2) beats a plain total weight (3); an unchanged total never counts.
  BlockResult mass{.block_id = 2, .affected = true};
  // The plain total wins at first: the welded total did not change and the welded per-piece field
  // is no total. Results are compared by address, as the finder points into this list.
  mass.fields = {delta("Вес всех", "Вес", 10, 12), delta("Вес ИТОГО со сваркой всех", "Вес ИТОГО со сваркой", 10, 10),
                 delta("Вес ИТОГО со сваркой 1 шт", "Вес ИТОГО со сваркой", 5, 6)};
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_mass_fd(&mass), &mass.fields[0]);
  // Appending may move the elements, so pointers from an earlier search must not be kept; the
  // search is run again. The changed welded total now outranks the plain one at index 0.
  mass.fields.push_back(delta("Вес ИТОГО со сваркой всех", "Вес ИТОГО со сваркой", 10, 11));
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_mass_fd(&mass), &mass.fields[3]);
  // Equal scores: the earlier field.
  mass.fields = {delta("Вес всех A", "Вес", 1, 2), delta("Вес всех B", "Вес", 1, 3)};
  // The second field has the larger delta, 2 against 1, but the size of a change plays no part in
  // the score.
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_mass_fd(&mass), &mass.fields[0]);
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_mass_fd(nullptr), nullptr);
}

// The effect is quantity-only when four things hold together: the quantity changed, a total mass
// changed, no per-piece mass changed, and the rework block is untouched. Each case that expects
// false breaks one of them.
TEST(RevisionTotalsTest, QuantityOnlyMassEffect) {
  struct Case {
    const char* name;
    std::vector<FieldDelta> qty;
    std::vector<FieldDelta> mass;
    bool rework;
    bool expected;
  };
  const FieldDelta qty = delta("Кол-во", "Кол-во", 2, 3);
  // With the quantity going from 2 to 3 this is 10 kg per piece on both sides, the plain picture
  // of a mass that just follows the count.
  const FieldDelta total = delta("Вес всех", "Вес", 20, 30);
  const FieldDelta piece = delta("Вес 1 шт", "Вес", 10, 11);
  // The column is present but its value stays the same. The rule looks for a change, so the mere
  // presence of a per-piece field must not cancel the result.
  const FieldDelta piece_unchanged = delta("Вес 1 шт", "Вес", 10, 10);
  const Case cases[] = {
      {"total mass after a quantity change", {qty}, {total}, false, true},
      {"with a per-piece change", {qty}, {total, piece}, false, false},
      {"an unchanged per-piece column does not count", {qty}, {total, piece_unchanged}, false, true},
      {"rework touched", {qty}, {total}, true, false},
      {"no quantity change", {delta("Кол-во", "Кол-во", 2, 2)}, {total}, false, false},
      {"no quantity field", {}, {total}, false, false},
      {"no mass change", {qty}, {}, false, false},
  };
  for (const Case& c : cases) {
    // The new report already holds its block entries, which is why the lookups below can be
    // dereferenced at once.
    AnalysisReport report = BlockImpactAnalyzer::_new_report();
    report.block(1)->fields = c.qty;
    // The flag follows the field list, so the case with the quantity 2 → 2 is marked as affected.
    // It still expects false, which shows that the flag is not enough without a real difference.
    report.block(1)->affected = !c.qty.empty();
    report.block(2)->fields = c.mass;
    report.block(2)->affected = !c.mass.empty();
    report.block(3)->affected = c.rework;
    EXPECT_EQ(BlockImpactAnalyzer::_revision_has_qty_only_mass_effect(report), c.expected) << c.name;
  }
}

TEST(RevisionTotalsTest, AreaFindersAndTheAvevaColumns) {
  BlockResult coating{.block_id = 4, .affected = true};
  // Neither header nor label has a total word or names a corrosion-protection area. The profile
  // alone makes this column a coating total, so the same block gives null under km_kmd.
  coating.fields = {delta("Painting Qty (mq)", "S[м2] общая конструкции", 5, 6)};
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_akz_fd(&coating, "kmd_mto_aveva"), &coating.fields[0]);
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_akz_fd(&coating, "km_kmd"), nullptr);
  // A total-scope area counts whatever its profile, once it has a number on either side.
  coating.fields = {delta("S[м2] под АКЗ всего", "S[м2] под АКЗ", std::nullopt, std::nullopt),
                    delta("S[м2] под АКЗ всего", "S[м2] под АКЗ", std::nullopt, 4)};
  // The first field has the right header but no number on either side and is passed over. The
  // second has just a new value, 4, and that is enough.
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_akz_fd(&coating, ""), &coating.fields[1]);

  BlockResult fire{.block_id = 5, .affected = true};
  fire.fields = {delta("Fire Protection Qty", "S[м2] под ОГЗ", 5, 6)};
  // The fire-protection finder has the same profile rule: this header has no total word, so
  // without the profile the search below finds nothing.
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_ogz_fd(&fire, "kmd_mto_aveva"), &fire.fields[0]);
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_ogz_fd(&fire, ""), nullptr);
  // Only the fire-protection area labels count.
  fire.fields = {delta("S[м2] грунт ОГЗ всего", "S[м2] грунт ОГЗ (R45)", 5, 6),
                 delta("S[м2] под ОГЗ R45 всего", "S[м2] под ОГЗ (R45)", 5, 6)};
  // Both headers carry a total word and the R45 class. The first is passed over because its label
  // names the primer area.
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_ogz_fd(&fire, ""), &fire.fields[1]);
  EXPECT_EQ(BlockImpactAnalyzer::_find_revision_total_ogz_fd(nullptr, ""), nullptr);
}

TEST(RevisionTotalsTest, AvevaSpecialsThroughTheSummary) {
  // A "Painting Qty" change is a coating total only for its own profile; its items' areas count the same way.
  const MonitorRowList rows = {changed_row({{"Painting Qty", 40.0, 52.0}})};
  const ItemList rev01 = items_with({}, {{"Painting Qty", 40.0}});
  const ItemList rev02 = items_with({}, {{"Painting Qty", 52.0}});
  const RevisionSummaryReport aveva =
      analyzer().summarize_revision(rows, stats(1, 1, 1), rev01, rev02, "kmd_mto_aveva");
  EXPECT_EQ(aveva.block(4)->count, 1);
  EXPECT_EQ(aveva.block(4)->value_text, "АКЗ: 40 → 52 (+12 м²).");
  EXPECT_DOUBLE_EQ(aveva.akz_delta_m2, 12.0);
  // Same rows, items and statistics, another profile: the row no longer counts and the items add
  // no area, so both the count and the delta drop to 0.
  const RevisionSummaryReport other = analyzer().summarize_revision(rows, stats(1, 1, 1), rev01, rev02, "km_kmd");
  EXPECT_EQ(other.block(4)->count, 0);
  EXPECT_DOUBLE_EQ(other.akz_delta_m2, 0.0);
}

TEST(RevisionTotalsTest, SignedDeltaValues) {
  // The minus is the typographic U+2212 character, not a hyphen, and thousands are not grouped.
  EXPECT_EQ(BlockImpactAnalyzer::_fmt_delta_value(-1250.0, "кг"), "\u22121250 кг");
  EXPECT_EQ(BlockImpactAnalyzer::_fmt_delta_value(0.0, "кг"), "0 кг");
  // The sign is taken from the value before rounding, so a tiny increase shows as "+0", while an
  // exact 0 has no sign.
  EXPECT_EQ(BlockImpactAnalyzer::_fmt_delta_value(0.0001, "кг"), "+0 кг");
  EXPECT_EQ(BlockImpactAnalyzer::_fmt_delta_value(9.5, "м²"), "+9,5 м²");
  // An empty unit leaves no trailing space after the number.
  EXPECT_EQ(BlockImpactAnalyzer::_fmt_delta_value(2.25, ""), "+2,25");
}

// ---- Risk and paragraph ------------------------------------------------------------------------------------

TEST(RevisionRiskTest, ThresholdsAtAndJustBelowTheirBounds) {
  using Figures = BlockImpactAnalyzer::RevisionRiskFigures;
  // One changed row with a physical change in a revision of 100: nothing reaches any bound.
  const Figures base{
      .changed_count = 1, .total_count = 100, .production_scope_count = 1, .production_scope_percent = 1.0};
  struct Case {
    const char* name;
    Figures f;
    const char* word;
    int weight;
  };
  // Edits a copy of the base figures, so a case spells out only what differs from it and can't
  // affect the cases after it.
  auto with = [&base](auto edit) {
    Figures f = base;
    edit(f);
    return f;
  };
  // The highest level with any satisfied condition wins. Bounds are inclusive, so the cases come
  // in pairs, at the bound and just under it. The production share gives 5 from 20 %, 4 from 10 %
  // and 3 from 3 %. With no production scope the result is 2 if anything changed and 1 if nothing
  // did.
  const Case cases[] = {
      {"nothing changed", with([](Figures& f) {
         f.changed_count = 0;
         f.production_scope_count = 0;
       }),
       "Без существенных изменений", 1},
      {"documentation only", with([](Figures& f) {
         f.changed_count = 3;
         f.production_scope_count = 0;
       }),
       "Внимание", 2},
      {"below every bound", base, "Внимание", 2},
      {"production 20", with([](Figures& f) { f.production_scope_percent = 20.0; }), "Критично!", 5},
      {"production 19.99", with([](Figures& f) { f.production_scope_percent = 19.99; }), "Высокий", 4},
      {"production 10", with([](Figures& f) { f.production_scope_percent = 10.0; }), "Высокий", 4},
      {"production 9.99", with([](Figures& f) { f.production_scope_percent = 9.99; }), "Средний", 3},
      {"production 3", with([](Figures& f) { f.production_scope_percent = 3.0; }), "Средний", 3},
      {"production 2.99", with([](Figures& f) { f.production_scope_percent = 2.99; }), "Внимание", 2},
      {"structural 12 of 100", with([](Figures& f) { f.block3_count = 12; }), "Критично!", 5},
      {"structural 11.9", with([](Figures& f) {
         // Counts are whole numbers, so a share of 11.9 % needs a revision of 1000: 119 / 1000. It
         // must not be rounded up to 12. The production share stays at 1 % because it is a
         // separate figure.
         f.block3_count = 119;
         f.total_count = 1000;
       }),
       "Высокий", 4},
      {"structural 5 of 100", with([](Figures& f) { f.block3_count = 5; }), "Высокий", 4},
      {"structural 4.9", with([](Figures& f) {
         f.block3_count = 49;
         f.total_count = 1000;
       }),
       "Внимание", 2},
      {"added and removed 12 of 100", with([](Figures& f) {
         // Added and removed positions are summed before the comparison: 7 + 5 = 12 of 100 reaches
         // the bound that neither reaches alone.
         f.added_count = 7;
         f.removed_count = 5;
       }),
       "Критично!", 5},
      {"added and removed 11.9", with([](Figures& f) {
         f.added_count = 119;
         f.total_count = 1000;
       }),
       "Высокий", 4},
      {"added and removed 5 of 100", with([](Figures& f) { f.removed_count = 5; }), "Высокий", 4},
      {"added and removed 4.9", with([](Figures& f) {
         f.removed_count = 49;
         f.total_count = 1000;
       }),
       "Внимание", 2},
      {"mass 5 % and 1000 kg", with([](Figures& f) {
         // Percent and kilograms must both reach their bounds. The cases below lower one at a time
         // to show that either one is enough to miss the level.
         f.mass_delta_percent = 5.0;
         f.mass_delta_kg = 1000.0;
       }),
       "Критично!", 5},
      {"mass 4.99 % and 1000 kg", with([](Figures& f) {
         f.mass_delta_percent = 4.99;
         f.mass_delta_kg = 1000.0;
       }),
       "Высокий", 4},
      {"mass 6 % and 999.9 kg", with([](Figures& f) {
         // The percentage would do, but 0.1 kg is lacking for the top level. The figures then meet
         // the next pair, 3 % and 500 kg, so the risk drops by one step only.
         f.mass_delta_percent = 6.0;
         f.mass_delta_kg = 999.9;
       }),
       "Высокий", 4},
      {"mass 3 % and 500 kg", with([](Figures& f) {
         f.mass_delta_percent = 3.0;
         f.mass_delta_kg = 500.0;
       }),
       "Высокий", 4},
      {"mass 2.99 % and 500 kg", with([](Figures& f) {
         f.mass_delta_percent = 2.99;
         f.mass_delta_kg = 500.0;
       }),
       "Средний", 3},
      {"mass 3 % and 499.9 kg", with([](Figures& f) {
         f.mass_delta_percent = 3.0;
         f.mass_delta_kg = 499.9;
       }),
       "Средний", 3},
      {"mass 1 % and 150 kg", with([](Figures& f) {
         f.mass_delta_percent = 1.0;
         f.mass_delta_kg = 150.0;
       }),
       "Средний", 3},
      {"mass 0.99 % and 150 kg", with([](Figures& f) {
         // Misses the lowest mass pair by 0.01 %. No other figure of the base reaches a bound, so
         // the result falls back to the level for any physical change.
         f.mass_delta_percent = 0.99;
         f.mass_delta_kg = 150.0;
       }),
       "Внимание", 2},
      {"mass 1 % and 149.9 kg", with([](Figures& f) {
         f.mass_delta_percent = 1.0;
         f.mass_delta_kg = 149.9;
       }),
       "Внимание", 2},
      {"coating and fire 15 of 100 with 250 m² АКЗ", with([](Figures& f) {
         // The two blocks are added, 10 + 5 = 15 of 100, and one of the two areas has to reach 250
         // m² as well.
         f.block4_count = 10;
         f.block5_count = 5;
         f.akz_delta_m2 = 250.0;
       }),
       "Критично!", 5},
      {"coating and fire 15 of 100 with 250 m² ОГЗ", with([](Figures& f) {
         f.block5_count = 15;
         f.ogz_delta_m2 = 250.0;
       }),
       "Критично!", 5},
      {"coating and fire 14 of 100 with 250 m²", with([](Figures& f) {
         // The 14 rows miss the combined bound of 15 %. The area alone then decides, as 250 m² is
         // above the 150 m² that level 4 asks for.
         f.block4_count = 14;
         f.akz_delta_m2 = 250.0;
       }),
       "Высокий", 4},
      {"coating and fire 15 of 100 with 249.9 m²", with([](Figures& f) {
         f.block4_count = 15;
         f.akz_delta_m2 = 249.9;
       }),
       "Высокий", 4},
      {"coating and fire 20 with 100 m² each", with([](Figures& f) {
         // The two areas are not added. Their sum of 200 m² would pass the 150 m² bound, but each
         // is compared by itself, and 100 m² reaches only the 50 m² bound.
         f.block4_count = 20;
         f.akz_delta_m2 = 100.0;
         f.ogz_delta_m2 = 100.0;
       }),
       "Средний", 3},
      {"АКЗ 150 m²", with([](Figures& f) { f.akz_delta_m2 = 150.0; }), "Высокий", 4},
      {"АКЗ 149.9 m²", with([](Figures& f) { f.akz_delta_m2 = 149.9; }), "Средний", 3},
      {"ОГЗ 150 m²", with([](Figures& f) { f.ogz_delta_m2 = 150.0; }), "Высокий", 4},
      {"ОГЗ 50 m²", with([](Figures& f) { f.ogz_delta_m2 = 50.0; }), "Средний", 3},
      {"АКЗ 50 m²", with([](Figures& f) { f.akz_delta_m2 = 50.0; }), "Средний", 3},
      {"АКЗ 49.9 m² with 4 rows", with([](Figures& f) {
         // Two figures just under their bounds at once, 49.9 of 50 m² and 4 of 5 rows. Near misses
         // don't add up to a higher level.
         f.akz_delta_m2 = 49.9;
         f.production_scope_count = 4;
       }),
       "Внимание", 2},
      {"5 rows in production", with([](Figures& f) { f.production_scope_count = 5; }), "Средний", 3},
      {"revision size 0 reads as 1", with([](Figures& f) {
         // The size is raised to 1 before dividing, so one reworked row counts as 100 % of the
         // revision and no division by zero takes place.
         f.total_count = 0;
         f.block3_count = 1;
       }),
       "Критично!", 5},
  };
  for (const Case& c : cases) {
    const BlockImpactAnalyzer::Risk risk = BlockImpactAnalyzer::_revision_overall_risk(c.f);
    EXPECT_EQ(risk.word, c.word) << c.name;
    EXPECT_EQ(risk.weight, c.weight) << c.name;
  }
}

// The thresholds are pinned above on plain figures. Here whole revisions run through the summary,
// to show that rows, statistics and items arrive at the rule as the right figures.
TEST(RevisionRiskTest, RevisionFiguresReachTheRule) {
  struct Case {
    const char* name;
    MonitorRowList rows;
    ComparisonStats stats;
    ItemList rev01;
    ItemList rev02;
    const char* word;
  };
  // The total column is what gets the row counted in the mass line; a per-piece change alone would
  // leave the count at 0.
  const Changes mass_change = {{kPieceMass, 10.0, 11.0}, {kTotalMass, 10.0, 11.0}};
  const Changes rework = {{kSection, "I20Б1", "I30Ш1"}};
  // Twenty mass rows reach the 20 % production bound. Twelve rework rows are a production share of
  // just 12 %, so there it is the structural bound that gives the top level. The mass and area
  // cases use a revision of 1000, where one row is 0.1 %, to keep shares out of the way: 1000 of
  // 20000 kg is exactly 5 %, 999 kg is 4.995 %. The area falls from 1000 to 850 and still counts
  // as 150 m², so its size matters and not its sign.
  const Case cases[] = {
      {"production 20 of 100", repeated(20, mass_change), stats(100, 100, 20), {}, {}, "Критично!"},
      {"production 19 of 100", repeated(19, mass_change), stats(100, 100, 19), {}, {}, "Высокий"},
      {"rework 12 of 100", repeated(12, rework), stats(100, 100, 12), {}, {}, "Критично!"},
      {"rework 11 of 100", repeated(11, rework), stats(100, 100, 11), {}, {}, "Высокий"},
      {"mass 5 % and 1000 kg", repeated(1, mass_change), stats(1000, 1000, 1), items_weighing({20000.0}),
       items_weighing({21000.0}), "Критично!"},
      {"mass 4.995 % and 999 kg", repeated(1, mass_change), stats(1000, 1000, 1), items_weighing({20000.0}),
       items_weighing({20999.0}), "Высокий"},
      {"АКЗ 150 m²", repeated(1, mass_change), stats(1000, 1000, 1), items_with({{"akz_area_total", 1000.0}}),
       items_with({{"akz_area_total", 850.0}}), "Высокий"},
      {"АКЗ 149.5 m²", repeated(1, mass_change), stats(1000, 1000, 1), items_with({{"akz_area_total", 1000.0}}),
       items_with({{"akz_area_total", 850.5}}), "Средний"},
      {"documentation only", repeated(3, {{kDrawing, "1", "2"}}), stats(100, 100, 3), {}, {}, "Внимание"},
  };
  for (const Case& c : cases) {
    const RevisionSummaryReport r = analyzer().summarize_revision(c.rows, c.stats, c.rev01, c.rev02, "km_kmd");
    EXPECT_EQ(r.overall_risk, c.word) << c.name;
  }
}

// Fills a report by hand with just the figures the paragraph uses. Nothing checks them against
// each other, so the share must be given to fit scope and total.
RevisionSummaryReport paragraph_report(int weight, int scope, int total, double share, std::array<int, 5> counts,
                                       int added = 0, int removed = 0, int physical = 0, int changed = 1) {
  RevisionSummaryReport r;
  // Only the weight is set and the risk word stays empty, because the weight selects the
  // paragraph.
  r.overall_risk_weight = weight;
  r.production_scope_count = scope;
  r.rev01_count = total;
  // One less than the first revision, so the two sizes differ and the paragraph has to print the
  // larger one as its total.
  r.rev02_count = total - 1;
  r.production_scope_percent = share;
  r.added_count = added;
  r.removed_count = removed;
  r.physical_changed_count = physical;
  r.changed_count = changed;
  for (int i = 0; i < 5; ++i) r.blocks.push_back(RevisionBlockSummary{.block_id = i + 1, .count = counts[i]});
  return r;
}

TEST(RevisionRiskTest, SummaryParagraphs) {
  struct Case {
    const char* name;
    bool hardware;
    RevisionSummaryReport report;
    std::string text;
  };
  // Steel texts name the zones in a fixed order and leave out those at 0, with added and removed
  // merged: 2 + 1 = 3. Documentation and mass are no zones, so counts of {5, 3, 0, 0, 0} fall back
  // to the 5 physical changes. Hardware texts name no zones. A share of 100 / 300 is printed as
  // 0,333 and whole numbers get no decimals. With a scope of 0, weight 2 gives the documentation
  // text and weight 1 the "nothing found" sentence.
  const Case cases[] = {
      {"steel, weight 4", false, paragraph_report(4, 12, 120, 10.0, {0, 0, 7, 0, 0}, 5),
       "Ревизия содержит заметные производственные изменения: затронуто 12 из 120 позиций (10%). Основные зоны: "
       "конструктив/геометрия — 7; добавлено/удалено — 5. Требуется проверить затронутые марки, пересчитать "
       "материалы, покрытие, трудоёмкость и влияние на производственный график."},
      {"steel, weight 5, every zone", false, paragraph_report(5, 30, 100, 30.0, {1, 2, 2, 4, 1}, 2, 1),
       "Ревизия существенно переработана: производственно затронуто 30 из 100 позиций (30%). Основные зоны: "
       "конструктив/геометрия — 2; добавлено/удалено — 3; АКЗ/ЛКП — 4; ОГЗ — 1. Требуется перепланировать "
       "производство: карты раскроя, потребность металлопроката, трудозатраты, АКЗ/ОГЗ, график "
       "изготовления/отгрузки и уведомления смежных служб/заказчика."},
      {"steel, weight 3, quantities only", false, paragraph_report(3, 5, 200, 2.5, {5, 3, 0, 0, 0}, 0, 0, 5),
       "Ревизия содержит ограниченный производственный передел: затронуто 5 из 200 позиций (2,5%). Основные зоны: "
       "физические изменения — 5. Проверить затронутые марки, ведомость материалов, покрытие и необходимость "
       "корректировки сменного задания."},
      {"steel, weight 2", false, paragraph_report(2, 1, 300, 100.0 / 300.0, {0, 1, 0, 0, 0}, 0, 0, 1),
       "Выявлены локальные производственные изменения: затронуто 1 из 300 позиций (0,333%). Отдельные марки могут "
       "быть критичными по строковому анализу, но ревизия в целом не является массово переработанной. Проверить "
       "только затронутые позиции."},
      {"steel, documentation only", false, paragraph_report(2, 0, 10, 0.0, {3, 0, 0, 0, 0}, 0, 0, 0, 3),
       "Ревизия содержит обновление документации или служебных данных. Производственная переработка конструкций не "
       "выявлена; требуется работать по актуальной документации."},
      {"steel, nothing", false, paragraph_report(1, 0, 10, 0.0, {}, 0, 0, 0, 0), kNothingFound},
      {"hardware, weight 5", true, paragraph_report(5, 25, 100, 25.0, {0, 0, 25, 0, 0}),
       "Ревизия существенно переработана: затронуто 25 из 100 позиций (25%). Требуется перепроверить спецификацию, "
       "заявки на закупку, складские остатки, сроки поставки и замену позиций в комплекте."},
      {"hardware, weight 4", true, paragraph_report(4, 10, 100, 10.0, {}),
       "Ревизия содержит заметные изменения метизов: затронуто 10 из 100 позиций (10%). Проверить изменённые "
       "позиции, количество, вес, толщину пакета и покрытие до выпуска заявки/поставки."},
      {"hardware, weight 3", true, paragraph_report(3, 3, 100, 3.0, {}),
       "Ревизия содержит ограниченные изменения метизов: затронуто 3 из 100 позиций (3%). Обновить ведомость и "
       "проверить только затронутую номенклатуру."},
      {"hardware, weight 2", true, paragraph_report(2, 1, 100, 1.0, {}),
       "Выявлены локальные изменения метизов: затронуто 1 из 100 позиций (1%). Массовой корректировки комплекта не "
       "выявлено."},
      {"hardware, documentation only", true, paragraph_report(2, 0, 100, 0.0, {}, 0, 1, 0, 0),
       "Ревизия содержит документационные или служебные уточнения. Закупочная номенклатура и объёмы поставки "
       "существенно не затронуты."},
      {"hardware, nothing", true, paragraph_report(1, 0, 100, 0.0, {}, 0, 0, 0, 0), kNothingFound},
  };
  for (const Case& c : cases) {
    // The vocabulary is passed in directly here, so the choice of vocabulary by profile name plays
    // no part in this test.
    EXPECT_EQ(BlockImpactAnalyzer::_build_revision_summary(c.report,
                                                           c.hardware ? impact::_VOCAB_HARDWARE : impact::_VOCAB_STEEL),
              c.text)
        << c.name;
  }
  // A report without block lines reads their counts as 0.
  RevisionSummaryReport bare = paragraph_report(3, 4, 50, 8.0, {}, 4);
  // The report still has 4 added positions, so a zone remains to be named although no line is left
  // to read.
  bare.blocks.clear();
  EXPECT_EQ(BlockImpactAnalyzer::_build_revision_summary(bare, impact::_VOCAB_STEEL),
            "Ревизия содержит ограниченный производственный передел: затронуто 4 из 50 позиций (8%). Основные зоны: "
            "добавлено/удалено — 4. Проверить затронутые марки, ведомость материалов, покрытие и необходимость "
            "корректировки сменного задания.");
}

TEST(RevisionRiskTest, ParagraphOfAWholeSteelAndHardwareRevision) {
  // 12 of 120 positions: 7 with a new section, 5 added. Production share 10 % makes it "Высокий".
  MonitorRowList rows = repeated(7, {{kSection, "I20Б1", "I30Ш1"}});
  // The eighth changed row touches documentation only. It counts among the 8 changed rows of the
  // statistics but not among the 12 positions, which are 7 reworked plus 5 added.
  rows.push_back(changed_row({{kDrawing, "1", "2"}}));
  const RevisionSummaryReport steel = analyzer().summarize_revision(rows, stats(115, 120, 8, 5), {}, {}, "km_kmd");
  EXPECT_EQ(steel.overall_risk, "Высокий");
  EXPECT_EQ(steel.overall_risk_weight, 4);
  EXPECT_EQ(steel.doc_only_count, 1);
  EXPECT_EQ(steel.summary,
            "Ревизия содержит заметные производственные изменения: затронуто 12 из 120 позиций (10%). Основные зоны: "
            "конструктив/геометрия — 7; добавлено/удалено — 5. Требуется проверить затронутые марки, пересчитать "
            "материалы, покрытие, трудоёмкость и влияние на производственный график.");
  // Same rows and statistics under a hardware profile. The figures stay at 12 of 120 and 10 %, and
  // only the wording changes.
  const RevisionSummaryReport hardware =
      analyzer().summarize_revision(rows, stats(115, 120, 8, 5), {}, {}, "hardware_bom");
  EXPECT_EQ(hardware.summary,
            "Ревизия содержит заметные изменения метизов: затронуто 12 из 120 позиций (10%). Проверить изменённые "
            "позиции, количество, вес, толщину пакета и покрытие до выпуска заявки/поставки.");
}

}  // namespace
}  // namespace zelpan
