// Header rows and column resolution of the profile-driven reader.

#include <gtest/gtest.h>

#include "parser/builtin_profiles.h"
#include "parser/excel_parser_v2.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using P = UniversalExcelParser;
using Row = SheetRow;

// A default Value is an empty cell; in a row literal it holds a column open, so that later cells
// keep their column numbers.
const Value e;

// gtest builds a new fixture and runs SetUp before each test body, so the field-semantics
// directory is in place before the first column search, which also matches headers by meaning.
class UniversalColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

// Keywords must be given in lower case, because they are compared as they stand, while the search
// normalises the sub keyword itself. Without sub, per-item and total columns are both admitted;
// without fallback, a failed search leaves the column unresolved.
ColumnDef column(std::string name, std::vector<std::string> keywords, std::optional<std::string> sub = std::nullopt,
                 std::optional<std::int64_t> fallback = std::nullopt) {
  ColumnDef c;
  c.name = std::move(name);
  c.search_keywords = std::move(keywords);
  c.sub_keyword = std::move(sub);
  c.fallback_col = fallback;
  return c;
}

BOMProfile profile_with(HeaderDetect hd, std::vector<ColumnDef> columns = {}) {
  BOMProfile p;
  p.profile_id = "test";
  p.header_detect = std::move(hd);
  p.columns = std::move(columns);
  return p;
}

// Each required keyword must occur in the row text. Of the any-of groups one complete group is
// enough, and an empty group list adds no condition.
HeaderDetect detect(std::vector<std::string> required, std::vector<std::vector<std::string>> any_of = {},
                    bool has_sub_row = true) {
  HeaderDetect hd;
  hd.required_keywords = std::move(required);
  hd.any_of_keywords = std::move(any_of);
  hd.has_sub_row = has_sub_row;
  return hd;
}

TEST_F(UniversalColumnsTest, HeaderRowAndSubHeaderRowFromThePreview) {
  const Row title = {Value("Ведомость")};
  const Row header = {Value("Марка отправочная"), Value("Кол-во"), Value("Масса")};
  const Row sub = {e, e, Value("1 шт"), Value("Всех")};
  // Three numbers (1, "12,5" and 3) make this row data, so it cannot pass for a sub-header.
  const Row data = {Value(1), Value("Балка Б1"), Value("12,5"), Value(3)};
  const Row ids = {Value("Б-1"), Value("2/3")};
  using HR = HeaderRows;
  struct Case {
    const char* what;
    std::vector<Row> rows;
    HeaderDetect hd;
    HeaderRows expected;
  };
  // Row numbers count from 1, and HR{} means that no row qualified. The row text is lower-cased
  // with its cells joined by a space, so "Мар" and "ка" give "мар ка". In the any-of case the
  // group with "dp" fails, but "кол-во" and "масса" both occur, and that whole group is enough.
  const Case cases[] = {
      {"no rules take row 1, even empty", {Row{}, header}, detect({}), HR{1, 2}},
      {"sub-header row under the header", {title, header, sub, data}, detect({"марка"}), HR{2, 3}},
      {"a data row under the header is no sub-header", {title, header, data}, detect({"марка"}), HR{2, std::nullopt}},
      {"two identifiers are data", {header, ids}, detect({"марка"}), HR{1, std::nullopt}},
      {"the last preview row has no sub-header row", {title, header}, detect({"марка"}), HR{2, std::nullopt}},
      {"a profile without sub rows", {header, sub}, detect({"марка"}, {}, false), HR{1, std::nullopt}},
      {"a capital keyword never matches", {header, sub}, detect({"Марка"}), HR{}},
      {"one whole any-of group", {header, sub}, detect({"марка"}, {{"dp", "кол-во"}, {"кол-во", "масса"}}), HR{1, 2}},
      {"no whole group", {header, sub}, detect({"марка"}, {{"dp", "кол-во"}, {"вес"}}), HR{}},
      {"words across cells", {Row{Value("Мар"), Value("ка")}}, detect({"мар ка"}), HR{1, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(P::find_header_rows_from_preview(c.rows, profile_with(c.hd)), c.expected);
  }

  // Only the first 80 cells of a row make its text.
  Row wide(80, e);
  wide.push_back(Value("марка"));
  EXPECT_EQ(P::find_header_rows_from_preview({wide}, profile_with(detect({"марка"}))), HR{});
  // Index 79 is column 80, the last one inside the limit; the keyword in column 81 is still there
  // and still has no effect.
  wide[79] = Value("марка");
  EXPECT_EQ(P::find_header_rows_from_preview({wide}, profile_with(detect({"марка"}))).header_row, 1);
}

TEST_F(UniversalColumnsTest, SingleColumnSearchByKeywordsSubKeywordsAliasesAndFixedColumn) {
  // Keys are sheet columns counted from 1. The texts have the form the header map gives them:
  // lower case, main header and sub-header joined by a space.
  const HeaderMap merged = {{1, "марка"},
                            {2, "вес нетто, кг 1 шт"},
                            {3, "вес нетто, кг всех"},
                            {4, "количество"},
                            {5, "кол-во"},
                            {6, "масса overall"},
                            {7, "масса всего"}};
  struct Case {
    const char* what;
    ColumnDef def;
    std::optional<std::int64_t> expected;
  };
  // The keyword search runs first and needs each keyword in the same header. No header has both
  // "кол-во" and "количество", so that case falls to the alias search, which takes the leftmost
  // hit, 4. With "кол-во" alone the first pass finds column 5, and the alias in column 4 is not
  // considered. The fixed column 11 is returned although the map ends at column 7.
  const Case cases[] = {
      {"keywords with sub keyword 1 шт", column("weight_total_1", {"вес", "нетто"}, "1 шт"), 2},
      {"keywords with sub keyword всех", column("weight_total_all", {"вес", "нетто"}, "всех"), 3},
      {"the sub keyword is normalised", column("x", {"вес"}, " ВСЕХ "), 3},
      {"всех admits all inside a word", column("x", {"масса"}, "всех"), 6},
      {"всего admits всех", column("x", {"кг"}, "всего"), 3},
      {"an empty keyword list takes the leftmost admitted column", column("x", {}, "всех"), 3},
      {"an empty keyword list without sub keyword", column("x", {}), 1},
      {"every keyword must occur", column("quantity", {"кол-во", "количество"}), 4},  // by alias, leftmost
      {"a first-pass hit wins over a column further left", column("quantity", {"кол-во"}), 5},
      {"keywords are not lower-cased", column("x", {"Марка"}), std::nullopt},
      {"the fixed column, whatever its header", column("x", {"нечто"}, std::nullopt, 11), 11},
      {"nothing found", column("x", {"нечто"}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BOMProfile one = profile_with(detect({}), {c.def});
    const ColumnMap map = P::resolve_columns(merged, one);
    // An unresolved column still has its entry, so the size is 1 in each case and items()[0] below
    // is valid.
    ASSERT_EQ(map.size(), 1u);
    const ColumnRef& ref = map.items()[0].second;
    if (c.expected) {
      ASSERT_TRUE(std::holds_alternative<std::int64_t>(ref));
      EXPECT_EQ(std::get<std::int64_t>(ref), *c.expected);
    } else {
      // The monostate alternative marks a column that was not found, which keeps it apart from a
      // real column number.
      EXPECT_TRUE(std::holds_alternative<std::monostate>(ref));
    }
  }
}

// The multi-column search collects the total-scope columns of an area. resolve_columns then stores
// a list for two hits, a plain number for one, and goes on to the single-column search when there
// is none.
TEST_F(UniversalColumnsTest, AreaTotalsMayTakeSeveralColumns) {
  const ColumnDef akz = column("akz_area_total_all", {"s[м2]", "акз"}, "всех");
  // Column 24 has no "s[м2]", so the keywords of the definition cannot find it; it is taken for
  // its meaning, next to column 20.
  const HeaderMap two = {{1, "марка"}, {20, "s[м2] акз всех"}, {24, "площадь покрытия акз/огз всего"}};
  EXPECT_EQ(P::find_columns(two, akz), (std::vector<std::int64_t>{20, 24}));
  ColumnMap map = P::resolve_columns(two, profile_with(detect({}), {akz}));
  // std::get throws if the variant holds another alternative, so this line checks the kind of the
  // result as well as its numbers.
  EXPECT_EQ(std::get<std::vector<std::int64_t>>(map.items()[0].second), (std::vector<std::int64_t>{20, 24}));

  const HeaderMap one = {{1, "марка"}, {20, "s[м2] акз всех"}};
  map = P::resolve_columns(one, profile_with(detect({}), {akz}));
  EXPECT_EQ(std::get<std::int64_t>(map.items()[0].second), 20);

  // A per-item area is never taken by the multi-column search; the single-column search still takes it for a
  // definition without the sub keyword.
  const HeaderMap per_item = {{1, "марка"}, {5, "s[м2] акз 1 шт"}};
  EXPECT_TRUE(P::find_columns(per_item, akz).empty());
  map = P::resolve_columns(per_item, profile_with(detect({}), {column("akz_area_total_all", {"акз"})}));
  EXPECT_EQ(std::get<std::int64_t>(map.items()[0].second), 5);
  // The sub keyword "всех" refuses the "1 шт" header in the single-column search too, so the
  // column stays unresolved.
  map = P::resolve_columns(per_item, profile_with(detect({}), {akz}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(map.items()[0].second));

  // By meaning: a fire-protection area in total scope counts towards the anticorrosion area.
  const HeaderMap fire = {{3, "площадь огз всех"}, {4, "грунт. осн всех"}, {5, "неокраш. 1 шт"}};
  EXPECT_EQ(P::find_columns(fire, akz), (std::vector<std::int64_t>{3}));
  // The definitions from here on have no keywords, so the column name decides which area is meant.
  EXPECT_EQ(P::find_columns(fire, column("primer_area_total_all", {})), (std::vector<std::int64_t>{4}));
  // The header names the right area, but "1 шт" makes it a per-item one, and the total is not
  // taken from it.
  EXPECT_TRUE(P::find_columns(fire, column("unpainted_area_total_all", {})).empty());
  // "mark" is no area total. Its empty keyword list does not make this search take the leftmost
  // column, as the single-column search would.
  EXPECT_TRUE(P::find_columns(fire, column("mark", {})).empty());
}

TEST_F(UniversalColumnsTest, MeaningOfHeadersFindsColumnsTheKeywordsMiss) {
  const BOMProfile km = *get_profile("km_kmd");
  const HeaderMap header_map = {{1, "поз."}, {2, "масса всех"}, {3, "revision"}, {4, "цвет"}};
  const ColumnMap map = P::resolve_columns(header_map, km);
  // The returned pointer is dereferenced unchecked below, which relies on resolve_columns making
  // an entry for each definition of the profile, found or not.
  auto col = [&](const char* name) { return map.find(name); };
  // "масса всех" means the net weight in total: it is not a per-item weight.
  EXPECT_EQ(std::get<std::int64_t>(*col("weight_total_all")), 2);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*col("weight_total_1")));
  EXPECT_EQ(std::get<std::int64_t>(*col("revision")), 3);
  EXPECT_EQ(std::get<std::int64_t>(*col("ral_color")), 4);
  EXPECT_EQ(std::get<std::int64_t>(*col("number")), 1);  // the fixed column
  EXPECT_EQ(map.size(), km.columns.size());
}

TEST_F(UniversalColumnsTest, SemanticMatchRules) {
  // The match is given just a canonical name, so each case depends on three inputs: column name,
  // header text and canonical.
  auto sem = [](const char* canonical) {
    auto s = std::make_shared<FieldSemantics>();
    s->canonical = canonical;
    return FieldSemanticsPtr(s);
  };
  struct Case {
    const char* column;
    const char* header;
    const char* canonical;
    bool matches;
  };
  // For weights the canonical alone is not enough, as the header must also show the scope. "масса
  // марки" is the weight of one piece and fits weight_total_1; "масса, кг" shows no scope and fits
  // neither column. When a header has words of both scopes, the per-item ones decide.
  const Case cases[] = {
      {"weight_total_1", "масса марки", "weight_net", true},
      {"weight_total_all", "масса марки", "weight_net", false},
      {"weight_total_all", "масса, кг", "weight_net", false},
      {"weight_total_1", "масса, кг", "weight_net", false},
      {"total_weight_total_all", "вес итого", "weight_total", true},
      {"weight_total_1", "вес 1 шт всех", "weight_total", true},  // per-item words first
      {"revision", "изм.", "drawing_revision", true},
      {"coating_type", "система", "coating_system", true},
      {"ral_color", "цвет", "ral", true},
      {"area_total_all", "площадь окраски всего", "painting_qty", true},
      {"area_total_all", "площадь окраски на 1", "painting_qty", false},
      {"unpainted_area_total_all", "∑всех без окраски", "unpainted_area", true},
      {"primer_area_total_all", "грунт total", "primer_area", true},
      {"dp", "позиция", "dp", true},
      {"dp", "позиция", "mark", false},
      {"mark", "марка", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " / " + c.header);
    EXPECT_EQ(P::semantic_column_matches(column(c.column, {}), c.header, sem(c.canonical)), c.matches);
  }
  // Without semantics there is no match, even though the column name and the header are the same
  // text.
  EXPECT_FALSE(P::semantic_column_matches(column("dp", {}), "dp", nullptr));

  // The upper-case "ВСЕХ" is recognised, so callers need not lower-case the header first.
  EXPECT_EQ(P::weight_header_kind("Масса, кг ВСЕХ"), "total");
  EXPECT_EQ(P::weight_header_kind("weight each"), "per_item");
  // A scope word without a weight word gives no kind of weight.
  EXPECT_EQ(P::weight_header_kind("total"), "unknown");
  EXPECT_TRUE(P::is_total_scope_header("Площадь ∑ всех"));
  // The per-item mark "1pc" outweighs "всех", the same order as for weights.
  EXPECT_FALSE(P::is_total_scope_header("всех 1pc"));
  EXPECT_FALSE(P::is_total_scope_header("масса марки"));
  EXPECT_TRUE(P::sub_keyword_matches("что угодно", std::string()));
  EXPECT_TRUE(P::sub_keyword_matches("вес 1 пшт", std::string("1 шт")));
  EXPECT_FALSE(P::sub_keyword_matches("вес всех", std::string("1 шт")));
}

TEST_F(UniversalColumnsTest, SameKeywordsResolveToTheSameColumn) {
  // Both headers contain the keyword. A column is not used up by the first definition that takes
  // it, so "b" also gets the leftmost one, 3, and not 4.
  const HeaderMap header_map = {{3, "weight(kg)"}, {4, "weight(kg) x"}};
  const BOMProfile p = profile_with(detect({}), {column("a", {"weight(kg)"}), column("b", {"weight(kg)"})});
  const ColumnMap map = P::resolve_columns(header_map, p);
  EXPECT_EQ(std::get<std::int64_t>(map.items()[0].second), 3);
  EXPECT_EQ(std::get<std::int64_t>(map.items()[1].second), 3);
}

}  // namespace
}  // namespace zelpan
