// The column plan of the monitor-selection workbook: the header look-up, the order of the monitor's
// columns, the planned groups and pairs, and the delta rule.

#include "exporter/selection_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan::excel_selection {
namespace {

using Type = ExcelSelectionColumn::Type;

TEST(SelectionPlanTest, HeaderIndex) {
  // Entries 1, 3 and 4 are equal once case, outer blanks, repeated blanks and the no-break space
  // are levelled out, yet they differ as written. That separates an exact match from a normalised
  // one.
  const std::vector<std::string> headers = {"Марка", "  КОЛ-ВО\u00A0 шт ", "Ёмкость", "кол-во шт", "Кол-во шт"};
  struct Case {
    const char* header;
    std::optional<std::size_t> index;
  };
  // "кол-во   шт" equals no entry as written, so the first normalised match, 1, is returned.
  // "Кол-во шт" is entry 4 verbatim and skips 1 and 3. The normal form also treats "ё" as "е". A
  // blank header finds nothing.
  const std::vector<Case> cases = {
      {"Марка", 0},
      {"марка", 0},
      {"кол-во   шт", 1},  // equal after normalising; an exact match further on does not count here
      {"Кол-во шт", 4},    // the exact occurrence wins over earlier entries equal after normalising
      {"емкость", 2},
      {"Масса", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(header_index(c.header, headers), c.index);
  }
  // An empty header list must give no index instead of reading past its end.
  EXPECT_EQ(header_index("Марка", {}), std::nullopt);
}

TEST(SelectionPlanTest, SortPlacesSourceColumnsByTheRevisionsHeaders) {
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    // The three lists are the headers of Rev01, the headers of Rev02 and the key fields, in this
    // order, here and in the other tests.
    SelectionSources sources;
    std::vector<std::string> sorted;
  };
  // The source columns gather at the place of the first one: in the first case "changes" stood
  // between two of them and ends up behind both. The monitor's own columns keep their order among
  // themselves. Columns known to neither revision keep the monitor's order at the end of the
  // source columns.
  const std::vector<Case> cases = {
      {"source columns in Rev02's order, own columns around them",
       {"status", "raw::Марка", "changes", "raw::Кол-во", "mark"},
       {{}, {"Кол-во", "Марка"}, {}},
       {"status", "raw::Кол-во", "raw::Марка", "changes", "mark"}},
      {"Rev01's columns after Rev02's, unknown ones last in the monitor's order",
       {"raw::Только01", "raw::Чужая 2", "raw::Марка", "raw::Чужая 1", "raw::Тоже01"},
       {{"Тоже01", "Только01"}, {"Марка"}, {}},
       {"raw::Марка", "raw::Тоже01", "raw::Только01", "raw::Чужая 2", "raw::Чужая 1"}},
      {"headers found after normalising",
       {"raw::масса", "raw::МАРКА"},
       {{}, {"Марка", "Масса"}, {}},
       {"raw::МАРКА", "raw::масса"}},
      {"no source column: unchanged",
       {"status", "mark", "qty_old", "changes"},
       {{}, {"Марка"}, {}},
       {"status", "mark", "qty_old", "changes"}},
      {"nothing", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sort_monitor_columns(c.columns, c.sources), c.sorted);
  }
}

TEST(SelectionPlanTest, PlanOfTheKmKmdControlView) {
  // "drawing", "fire" and "changes" have no heading here and must show their id instead.
  OrderedMap<std::string, std::string> headings;
  headings.set("status", "Статус");
  headings.set("dp", "DP");
  headings.set("mark", "Марка");
  headings.set("qty_old", "Кол. было");
  headings.set("lkp", "ЛКП");
  // Eleven ids plan ten columns, because "qty_old" and "qty_new" fall into one pair.
  const std::vector<std::string> ids = {"status", "dp", "mark", "drawing", "qty_old", "qty_new", "wt_pi_cmp",
                                        "wt_tot_cmp", "lkp", "fire", "changes"};
  const std::vector<ExcelSelectionColumn> expected = {
      {Type::kSingle, "status", "Статус", false, ColumnOrigin::kNone},
      {Type::kSingle, "dp", "DP", false, ColumnOrigin::kNone},
      {Type::kSingle, "mark", "Марка", false, ColumnOrigin::kNone},
      {Type::kSingle, "drawing", "drawing", false, ColumnOrigin::kNone},
      {Type::kPair, "qty_old", "Количество", true, ColumnOrigin::kNone},
      {Type::kPair, "wt_pi_cmp", "Вес 1 шт.", true, ColumnOrigin::kNone},
      {Type::kPair, "wt_tot_cmp", "Вес всего", true, ColumnOrigin::kNone},
      {Type::kSingle, "lkp", "ЛКП", false, ColumnOrigin::kNone},
      {Type::kSingle, "fire", "fire", false, ColumnOrigin::kNone},
      {Type::kSingle, "changes", "changes", false, ColumnOrigin::kNone},
  };
  // The pair is headed "Количество" although "qty_old" has the heading "Кол. было": pairs of the
  // monitor's own groups bring a fixed label, single columns take theirs from the headings.
  EXPECT_EQ(build_columns(ids, headings, {}), expected);
}

TEST(SelectionPlanTest, GroupsPlanOneFixedPairEach) {
  const OrderedMap<std::string, std::string> none;
  const ExcelSelectionColumn qty{Type::kPair, "qty_old", "Количество", true, ColumnOrigin::kNone};
  const ExcelSelectionColumn total{Type::kPair, "wt_tot_cmp", "Вес всего", true, ColumnOrigin::kNone};
  // Four ids give two pairs. The weight pair carries the id "wt_tot_cmp" even though that id was
  // not asked for, so code that works on a planned column must not expect the id it passed in.
  EXPECT_EQ(build_columns({"qty_old", "qty_new", "wt_tot_old", "wt_tot_new"}, none, {}),
            (std::vector<ExcelSelectionColumn>{qty, total}));
  // One member is enough to plan the whole pair, and it comes out under the same id as for the
  // full group.
  EXPECT_EQ(build_columns({"qty_new"}, none, {}), std::vector<ExcelSelectionColumn>{qty});
  EXPECT_EQ(build_columns({"wt_each", "wt_pi_cmp"}, none, {}),
            (std::vector<ExcelSelectionColumn>{{Type::kPair, "wt_pi_cmp", "Вес 1 шт.", true, ColumnOrigin::kNone}}));
}

TEST(SelectionPlanTest, SourceColumnsArePairsExceptKeyFields) {
  OrderedMap<std::string, std::string> headings;
  headings.set("raw::Марка", "Марка (заголовок)");
  const SelectionSources sources{{"Марка", "Длина, мм", "Старое"}, {"Марка", "Длина, мм"}, {"Марка", "Старое"}};
  // A key field in Rev02's headers stays single, the other source columns become pairs with one
  // value per revision. A column missing from Rev02, or from both revisions, is still planned, and
  // its origin records that. The flag before the origin tells whether the pair has a difference.
  const std::vector<ExcelSelectionColumn> expected = {
      {Type::kSingle, "raw::Марка", "Марка (заголовок)", false, ColumnOrigin::kRev02},
      {Type::kPair, "raw::Длина, мм", "raw::Длина, мм", true, ColumnOrigin::kRev02},
      // A key field that only Rev01 has cannot identify the row.
      {Type::kPair, "raw::Старое", "raw::Старое", false, ColumnOrigin::kRev01Only},
      {Type::kPair, "raw::Нигде", "raw::Нигде", false, ColumnOrigin::kUnknown},
  };
  EXPECT_EQ(build_columns({"raw::Марка", "raw::Длина, мм", "raw::Старое", "raw::Нигде"}, headings, sources), expected);
  // The key comparison is exact.
  const SelectionSources lower{{}, {"Марка"}, {"марка"}};
  // The header look-up would accept "марка" for "Марка", the key test does not, so the column
  // becomes a pair.
  EXPECT_EQ(build_columns({"raw::Марка"}, {}, lower).at(0).type, Type::kPair);
}

TEST(SelectionPlanTest, DeltaRule) {
  struct Case {
    const char* header;
    bool allowed;
  };
  // A measure or a unit in the label allows a difference: "Масса" alone is not enough, "Масса, кг"
  // is. Names of marks, revisions, positions and drawings do not allow one, though "Марка /
  // кол-во" passes because it names a quantity as well.
  const std::vector<Case> cases = {
      {"Масса, кг", true},    {"Масса", false},          {"Марка", false},      {"Ревизия", false},
      {"Марка / кол-во", true}, {"Width", false},          {"Длина, мм", true},   {"Примечание", false},
      {"Comment", true},      {"Кол-во", true},          {"Номер чертежа", false}, {"Площадь, м²", true},
      {"Вес 1 шт", true},     {"Позиция", false},        {"RAL", false},        {"Weight, kg", true},
      {"Rev", false},         {"Drawing No", false},     {"Толщина", true},     {"Ширина", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The id is built the way source columns are named, with the label repeated after the prefix.
    EXPECT_EQ(delta_allowed(c.header, "raw::" + std::string(c.header)), c.allowed);
  }
  // The id takes part: a measure or an identity token in it counts as one in the label.
  EXPECT_FALSE(delta_allowed("Масса"));
  // "Масса" is refused by itself in the line above, so the id alone makes the difference here. In
  // the next line the id turns a label that passes by itself into a refusal.
  EXPECT_TRUE(delta_allowed("Масса", "weight_total"));
  EXPECT_FALSE(delta_allowed("Масса, кг", "mass_id"));
}

}  // namespace
}  // namespace zelpan::excel_selection
