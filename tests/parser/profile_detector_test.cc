/*
 * Checks how the detector picks a profile for a table from the text of its first rows, working on
 * rows in memory and not on a workbook file. Small helpers build profiles and header rules, and
 * several tests walk a table of cases, naming the current one through SCOPED_TRACE so that a
 * failure shows which case broke. The static steps are tested alone: finding the header row,
 * telling a sub-header from data, matching keywords and scoring. detect_rows then joins them:
 * profiles become scored candidates, zero scores are dropped, the rest are ranked and the first
 * becomes the best. Row numbers count from 1 throughout.
 */
#include "parser/profile_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "parser/builtin_profiles.h"

namespace zelpan {
namespace {

using Rows = std::vector<PreviewRow>;
using Texts = std::vector<std::string>;

// "k01", "k02", ...: no name occurs inside another.
std::string column_name(int i) { return (i < 10 ? "k0" : "k") + std::to_string(i); }

// A profile whose header row is row 1 (no header rules) with `total` columns searching "k01", "k02", ...;
// the columns numbered in `required` (from 1) are required.
ProfilePtr numbered_profile(const std::string& id, int total, std::vector<int> required = {}) {
  BOMProfile p;
  p.profile_id = id;
  for (int i = 1; i <= total; ++i) {
    ColumnDef c;
    // Keep `total` below 100: matching looks for substrings, and "k100" would contain "k10", so
    // one header name would match two columns.
    c.name = column_name(i);
    c.search_keywords = {c.name};
    c.required = std::find(required.begin(), required.end(), i) != required.end();
    p.columns.push_back(c);
  }
  return std::make_shared<const BOMProfile>(std::move(p));
}

// One header cell naming columns first..last of a numbered profile.
Value header_cells(int first, int last) {
  // All names go into a single cell, upper-cased and separated by spaces: (1, 2) gives "K01 K02 ".
  // The capitals make the match depend on the header text being lower-cased first.
  std::string s;
  for (int i = first; i <= last; ++i) s += to_upper(column_name(i)) + " ";
  return Value(s);
}

// Builds a profile from explicit header rules and one keyword list per column. Each list must hold
// at least one keyword, because the first one also serves as the column's name in the expected
// results.
ProfilePtr header_profile(HeaderDetect hd, std::vector<std::vector<std::string>> column_keywords = {{"x"}}) {
  BOMProfile p;
  p.profile_id = "h";
  p.header_detect = std::move(hd);
  for (auto& kw : column_keywords) {
    ColumnDef c;
    // The name is copied before the list is moved from on the next line; in the other order
    // front() would read an emptied vector.
    c.name = kw.front();
    c.search_keywords = std::move(kw);
    p.columns.push_back(std::move(c));
  }
  return std::make_shared<const BOMProfile>(std::move(p));
}

// A row passes when it holds all of `required` and, if `any_of` is not empty, the whole of at
// least one of its groups. With `has_sub_row` the row below may be taken as a second header row.
HeaderDetect rules(Texts required, std::vector<Texts> any_of = {}, bool has_sub_row = false) {
  HeaderDetect hd;
  hd.required_keywords = std::move(required);
  hd.any_of_keywords = std::move(any_of);
  hd.has_sub_row = has_sub_row;
  return hd;
}

TEST(ProfileDetectorTest, DataRowTestTellsValuesFromSubHeaders) {
  struct Case {
    const char* text;
    bool data_row;
  };
  // Three numbers, two identifiers, or two numbers with one identifier make a data row; "10 20"
  // falls one short. Sub-header words overrule the count, so "Всего 1 2 3" fails although it holds
  // three numbers. In the last two cases the letters a to t fill all 20 counted tokens and hide
  // the numbers, while a to q take 17 and leave room for exactly three.
  const Case cases[] = {
      {"1 2 3", true},
      {"A-1 12 5", true},
      {"Б-1 Б-2", true},
      {"10 20", false},
      {"3,5 4.0 7", true},
      {"1/2 5", false},
      {"5. 1,000.5 +5", false},
      {"12 кг 3 4", false},
      {"М20 1 2 3", false},
      {"Масса, кг Кол-во", false},
      {"", false},
      {"   ", false},
      {"-1 +2 (3)", true},               // 2 numbers and an identifier
      {"\u0661 \u0662 \u0663", true},    // Arabic-Indic digits are digits too
      {"Всего 1 2 3", false},
      {"1\u00A02\u00A03", true},         // no-break spaces separate tokens
      // Only the first 20 tokens count.
      {"a b c d e f g h i j k l m n o p q r s t 1 2 3", false},
      {"a b c d e f g h i j k l m n o p q 1 2 3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ProfileDetector::looks_like_data_row_text(c.text), c.data_row);
  }
}

// The score is the matched share of the columns, less 0.2 for each required column not found, held
// at 0 or above and rounded to three places. With 8 of 10 and one missing it is 0.8 - 0.2 = 0.6;
// with 1 of 4 and two missing, 0.25 - 0.4 is clamped to 0. 1 of 16 is 0.0625, which goes to the
// even digit, 0.062, and not up to 0.063. A profile without columns has no share and gets 0.5.
TEST(ProfileDetectorTest, ScoreIsMatchedShareLessPenaltyRoundedHalfEven) {
  struct Case {
    const char* what;
    int total;
    std::vector<int> required;
    int found;  // header names columns 1..found
    double score;
    // Whether detect_rows keeps the candidate at all, which takes a score above zero.
    bool kept;
    // Confidence takes a score of at least 0.5 and no missing required column, so 0.6 with one
    // missing is doubtful while 0.5 with none missing is enough.
    bool confident;
    std::size_t missing;
  };
  const Case cases[] = {
      {"8 of 10, one required missing", 10, {9}, 8, 0.6, true, false, 1},
      {"10 of 10", 10, {1, 10}, 10, 1.0, true, true, 0},
      {"below zero is clamped and dropped", 4, {3, 4}, 1, 0.0, false, false, 2},
      {"1 of 16 rounds half to even", 16, {}, 1, 0.062, true, false, 0},
      {"2 of 3", 3, {}, 2, 0.667, true, true, 0},
      {"exactly half is confident", 2, {}, 1, 0.5, true, true, 0},
      {"no columns at all", 0, {}, 0, 0.5, true, true, 0},
      {"header row found, nothing matched", 5, {}, 0, 0.0, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProfileDetector detector(std::vector<ProfilePtr>{numbered_profile("p", c.total, c.required)});
    // When nothing is to be found, the header cell still has text, so the zero score comes from
    // unmatched columns and not from an empty row.
    const Rows rows = {{c.found > 0 ? header_cells(1, c.found) : Value("Заголовок")}, {Value(1), Value(2)}};
    const DetectionCandidate scored = ProfileDetector::score_profile(detector.profiles()[0],
                                                                     ProfileDetector::row_texts(rows));
    EXPECT_DOUBLE_EQ(scored.score, c.score);
    EXPECT_EQ(scored.is_confident(), c.confident);
    EXPECT_EQ(scored.missing_required.size(), c.missing);
    EXPECT_EQ(scored.matched_keywords.size(), static_cast<std::size_t>(c.found));
    EXPECT_EQ(scored.header_row, 1);

    // The same rows go through the full path, to check that the drop at zero and the confidence
    // flag follow from the score tested above.
    const DetectionResult result = detector.detect_rows(rows);
    EXPECT_EQ(result.candidates.size(), c.kept ? 1u : 0u);
    EXPECT_EQ(result.best.has_value(), c.kept);
    EXPECT_EQ(result.confident, c.kept && c.confident);
    EXPECT_EQ(result.needs_user_input(), !result.confident);
  }
}

TEST(ProfileDetectorTest, CandidateListsColumnNamesInColumnOrder) {
  const ProfilePtr p = numbered_profile("p", 6, {2, 5, 6});
  // The cells stand in the order 6, 1, 3, so a result in header order would fail the next check.
  const Rows rows = {{Value("k06"), Value("k01"), Value("k03")}};
  const DetectionCandidate c = ProfileDetector::score_profile(p, ProfileDetector::row_texts(rows));
  EXPECT_EQ(c.matched_keywords, (Texts{"k01", "k03", "k06"}));
  EXPECT_EQ(c.missing_required, (Texts{"k02", "k05"}));
  EXPECT_DOUBLE_EQ(c.score, 0.1);  // 0.5 - 0.4
  EXPECT_EQ(c.profile, p);

  // Without a header row: score 0 and nothing else.
  const DetectionCandidate none =
      ProfileDetector::score_profile(header_profile(rules({"марка"})), ProfileDetector::row_texts(rows));
  EXPECT_EQ(none.score, 0.0);
  EXPECT_FALSE(none.header_row);
  EXPECT_TRUE(none.matched_keywords.empty());
  EXPECT_TRUE(none.missing_required.empty());
}

// Confidence outranks the score: the 0.5 candidates come before the 0.7 one, which lacks a
// required column. Among equals the order of the detector's profile list decides, so sorting must
// be stable.
TEST(ProfileDetectorTest, ConfidentCandidatesRankFirstAndTiesKeepTheGivenOrder) {
  const ProfilePtr unsure = numbered_profile("unsure", 10, {10});  // 9 of 10, a required one missing: 0.7
  const ProfilePtr half_a = numbered_profile("half_a", 18);        // 9 of 18: 0.5, confident
  const ProfilePtr half_b = numbered_profile("half_b", 18);
  const ProfilePtr low = numbered_profile("low", 90);              // 9 of 90: 0.1
  const ProfileDetector detector(std::vector<ProfilePtr>{low, unsure, half_a, half_b});
  // Columns 1 to 9 are named for all four profiles at once, and only their column totals and
  // requirements set them apart.
  const DetectionResult r = detector.detect_rows({{header_cells(1, 9)}});

  ASSERT_EQ(r.candidates.size(), 4u);
  EXPECT_EQ(r.candidates[0].profile, half_a);
  EXPECT_EQ(r.candidates[1].profile, half_b);
  EXPECT_EQ(r.candidates[2].profile, unsure);
  EXPECT_DOUBLE_EQ(r.candidates[2].score, 0.7);
  EXPECT_EQ(r.candidates[3].profile, low);
  ASSERT_TRUE(r.best);
  EXPECT_EQ(r.best->profile, half_a);
  EXPECT_TRUE(r.confident);
}

// The search goes down the rows and stops at the first that meets the rules, without comparing it
// with later ones. The sub-header row can only be the row right after it, and only if it exists
// and does not look like data.
TEST(ProfileDetectorTest, HeaderRowSearch) {
  struct Case {
    const char* what;
    HeaderDetect hd;
    Rows rows;
    std::optional<std::int64_t> header_row;
    std::optional<std::int64_t> sub_row;
  };
  const Value none;
  // Header keywords are compared as written with lower-cased row text, so "Марка" never matches
  // here, unlike a column keyword. Spacing counts too: "\r\n" turns into two spaces, and "номер
  // чертежа" with one space is then not found, while an empty cell between two filled ones adds no
  // space. In the group case row 1 lacks "dp" for the first group and "вес" for the second; row 2
  // completes the second.
  const Case cases[] = {
      {"first passing row wins, even when a later one says more", rules({"марка"}),
       {{Value("Лист 1")}, {Value("Марка")}, {Value("Марка"), Value("Кол-во")}}, 2, std::nullopt},
      {"no rules: row 1, even when empty", rules({}), {{none}, {Value("Марка")}}, 1, std::nullopt},
      {"an empty group is met by every row", rules({"марка"}, {{}}), {{Value("Марка")}}, 1, std::nullopt},
      {"one whole group is needed", rules({"марка"}, {{"кол-во", "dp"}, {"кол-во", "вес"}}),
       {{Value("Марка"), Value("Кол-во"), Value("Масса")}, {Value("Марка"), Value("Вес"), Value("Кол-во")}}, 2,
       std::nullopt},
      {"header keywords are not lower-cased", rules({"Марка"}), {{Value("Марка")}, {Value("МАРКА")}}, std::nullopt,
       std::nullopt},
      {"neighbouring cells join with one space", rules({"номер чертежа"}),
       {{Value("Номер"), none, Value("Чертежа")}}, 1, std::nullopt},
      {"a line break reads as a space", rules({"номер чертежа"}), {{Value("Номер\nчертежа")}}, 1, std::nullopt},
      {"a carriage return reads as a space", rules({"номер чертежа"}), {{Value("Номер\r\nчертежа")}}, std::nullopt,
       std::nullopt},
      {"a line break and a space give two spaces", rules({"номер чертежа"}), {{Value("Номер\n чертежа")}},
       std::nullopt, std::nullopt},
      {"ё is not е", rules({"чертеж"}), {{Value("Чертёж")}}, std::nullopt, std::nullopt},
      {"sub-header row of units", rules({"вес"}, {}, true),
       {{Value("Вес нетто"), none}, {Value("1 шт"), Value("Всех")}, {Value(1), Value(2)}}, 1, 2},
      {"the next row is data", rules({"вес"}, {}, true), {{Value("Вес нетто")}, {Value(1), Value(2), Value(3)}}, 1,
       std::nullopt},
      {"an empty next row is the sub-header row", rules({"вес"}, {}, true), {{Value("Вес нетто")}, {none}}, 1, 2},
      {"the header row is the last row", rules({"вес"}, {}, true), {{none}, {Value("Вес нетто")}}, 2, std::nullopt},
      {"no sub-header row wanted", rules({"вес"}, {}, false), {{Value("Вес нетто")}, {Value("1 шт")}}, 1,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = ProfileDetector::find_header_row(c.hd, ProfileDetector::row_texts(c.rows));
    EXPECT_EQ(found.header_row, c.header_row);
    EXPECT_EQ(found.sub_row, c.sub_row);
  }
}

TEST(ProfileDetectorTest, ColumnKeywordsAreLowerCasedAndSearchBothHeaderRows) {
  struct Case {
    const char* what;
    std::vector<Texts> columns;
    Rows rows;
    // Names of the matched columns as the profile writes them, not lower-cased.
    Texts matched;
  };
  const Case cases[] = {
      {"a capital in a column keyword meets capitals in the header", {{"RAL"}, {"Тип"}},
       {{Value("RAL"), Value("ТИП")}}, {"RAL", "Тип"}},
      {"every keyword of a column must occur", {{"вес", "нетто"}, {"кол-во", "количество"}},
       {{Value("Вес нетто"), Value("Кол-во")}}, {"вес"}},
      {"keywords may stand in different cells and rows", {{"вес", "всех"}, {"марка", "шт"}},
       {{Value("Марка"), Value("Вес")}, {Value("1 шт"), Value("Всех")}}, {"вес", "марка"}},
      {"a keyword with a space across cells", {{"номер чертежа"}}, {{Value("Номер"), Value("чертежа")}},
       {"номер чертежа"}},
      {"numbers and dates use their text form", {{"2024-01-31"}, {"12.0"}},
       {{Value("Дата"), Value(DateTime{2024, 1, 31}), Value(12.0)}}, {"2024-01-31", "12.0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without header rules row 1 is the header, and the sub-row flag brings row 2 into the search
    // when there is one. That is how "вес" from row 1 and "всех" from row 2 can satisfy one
    // column.
    const ProfilePtr p = header_profile(rules({}, {}, true), c.columns);
    EXPECT_EQ(ProfileDetector::score_profile(p, ProfileDetector::row_texts(c.rows)).matched_keywords, c.matched);
  }
}

// A merged cell stores its text only in its first column, so an empty main cell takes the last
// filled one to its left, provided the sub row has text there. Column 3 becomes "вес нетто всех";
// column 4 is empty in both rows and yields no header, so positions in the result can differ from
// sheet columns.
TEST(ProfileDetectorTest, HeaderTextsCarryMergedMainHeaders) {
  const Value none;
  const PreviewRow main = {Value("Марка"), Value("Вес нетто"), none, none, none, Value("Кол-во")};
  const PreviewRow sub = {none, Value("1 шт"), Value("Всех"), none, Value("Всего")};
  EXPECT_EQ(ProfileDetector::extract_headers_from_rows(&main, &sub),
            (Texts{"марка", "вес нетто 1 шт", "вес нетто всех", "вес нетто всего", "кол-во"}));
  EXPECT_EQ(ProfileDetector::extract_headers_from_rows(&main, nullptr), (Texts{"марка", "вес нетто", "кол-во"}));

  // A sub-header with no filled main cell to its left stands alone; a longer sub row is read to its end.
  const PreviewRow main2 = {none, Value(" Масса\nкг "), Value("")};
  // This row is one cell longer than the main row, and its last cell still takes "масса кг". The
  // empty string in main column 3 does not end the carrying.
  const PreviewRow sub2 = {Value("№"), none, Value("Итого"), Value("Примечание")};
  EXPECT_EQ(ProfileDetector::extract_headers_from_rows(&main2, &sub2),
            (Texts{"№", "масса кг", "масса кг итого", "масса кг примечание"}));
  EXPECT_TRUE(ProfileDetector::extract_headers_from_rows(nullptr, nullptr).empty());
}

TEST(ProfileDetectorTest, TextForms) {
  EXPECT_EQ(ProfileDetector::row_text(nullptr), "");
  const PreviewRow row = {Value(), Value(""), Value(" "), Value(7), Value(2.5), Value(true), Value("Марка")};
  // Empty cells and empty strings are skipped, but the cell with one space is kept; with the
  // separator after it the text starts with two spaces. Letter case is left alone at this step.
  EXPECT_EQ(ProfileDetector::row_text(&row), "  7 2.5 True Марка");

  EXPECT_EQ(ProfileDetector::norm(Value()), "");
  // Both ends are trimmed but inner runs are not collapsed, and the no-break space survives.
  EXPECT_EQ(ProfileDetector::norm(Value(" Вес\r\nИТОГО\u00A0Ёмкость  ")), "вес  итого\u00A0ёмкость");
  EXPECT_EQ(ProfileDetector::norm(Value(3.0)), "3.0");

  const Rows rows = {{Value("a")}, {Value("b")}};
  EXPECT_EQ(ProfileDetector::preview_row(rows, std::nullopt), nullptr);
  EXPECT_EQ(ProfileDetector::preview_row(rows, 0), nullptr);
  EXPECT_EQ(ProfileDetector::preview_row(rows, 3), nullptr);
  // The result points into `rows` and is no copy, so it is valid only while `rows` lives
  // unchanged.
  EXPECT_EQ(ProfileDetector::preview_row(rows, 2), &rows[1]);

  // An empty keyword list matches any text, even an empty one. Keywords are lower-cased and may be
  // parts of words, as "ито" in "итого".
  EXPECT_TRUE(ProfileDetector::keywords_match({}, ""));
  EXPECT_TRUE(ProfileDetector::keywords_match({"ВЕС", "ито"}, "вес итого"));
  EXPECT_FALSE(ProfileDetector::keywords_match({"вес", "нетто"}, "вес итого"));
}

// Header rows as the built-in profiles' workbooks write them.
TEST(ProfileDetectorTest, BuiltinProfilesRecogniseTheirOwnHeaders) {
  const Value e;
  struct Case {
    const char* what;
    Rows rows;
    const char* best;
    double score;
    bool confident;
    std::optional<std::int64_t> sub_row;
  };
  // The empty cells after the two weight titles stand for merged cells: each title covers a "1 шт"
  // and a "Всех" column of the row below. Both rows must stay aligned cell by cell, or the titles
  // join the wrong units.
  const PreviewRow km_main = {Value("№ п/п"), Value("Марка"), Value("DP"), Value("Кол-во, шт"), Value("Ряд/Ось"),
                              Value("Название элемента"), Value("Номер листа"), Value("Номер\nчертежа"),
                              Value("Ревизия"), Value("Габариты, мм"), Value("Главный профиль"),
                              Value("Вес нетто, кг"), e, Value("Вес итого со сваркой, кг"), e, Value("Тип ЛКП"),
                              Value("RAL"), Value("Огнестойкость"), Value("S[м2] общая"), Value("S[м2] АКЗ"),
                              Value("S[м2] грунт")};
  const PreviewRow km_sub = {e, e, e, e, e, e, e, e, e, e, e, Value("1 шт"), Value("Всех"), Value("1 шт"),
                             Value("Всех"), e, e, e, Value("Всех"), Value("Всех"), Value("Всех")};
  const PreviewRow km_data = {Value(1), Value("Б-1"), Value("DP-01"), Value(2), Value("А/1-2"), Value("Балка"),
                              Value(3), Value("КМД-001"), Value(0), Value("6000x200"), Value("I20Б1"),
                              Value(150.5), Value(301.0)};
  PreviewRow km_main_both = km_main;
  km_main_both[3] = Value("Кол-во (количество), шт");

  const Case cases[] = {
      // Its quantity column asks for both "кол-во" and "количество"; a header with one of them lacks it.
      {"two-row KM/KMD header", {{Value("Ведомость элементов")}, km_main, km_sub, km_data}, "km_kmd", 0.752, false, 3},
      {"two-row KM/KMD header naming both quantity words", {km_main_both, km_sub, km_data}, "km_kmd", 1.0, true, 2},
      {"simple list of shipping marks",
       {{Value("Чертеж"), Value("Марка"), Value("Наименование"), Value("Кол-во"), Value("Масса марки, кг"),
         Value("Масса всех, кг"), Value("Профиль"), Value("ОГЗ"), Value("Длина"), Value("Высота"), Value("Ширина"),
         Value("S АКЗ, м2")}},
       "km_kmd_simple", 1.0, true, std::nullopt},
      {"MTO list",
       {{Value("№"), Value("Shop Drawing Name"), Value("Shop Drawing Revision Number"), Value("Mark"),
         Value("Position"), Value("Qty"), Value("Material Description Detail"), Value("Lenght(mm)"), e, e,
         Value("Weight(kg)"), Value("Coating System1 Qty (mq)"), Value("Painting Qty (mq)"),
         Value("Coating System2 Qty (mq)"), Value("SP Drawing Name"), Value("SP Drawing Revision Number")}},
       "kmd_mto_aveva", 1.0, true, std::nullopt},
      {"hardware kits",
       {{Value("№"), Value("Комплект"), Value("Наименование"), Value("Стандарт"), Value("Класс прочности"),
         Value("Чистое количество"), e, e, Value("Количество +3%"), e, Value("Толщина пакета"), Value("Покрытие"),
         Value("Примечание")},
        {e, e, e, e, e, Value("Кол-во"), Value("Вес 1000шт"), Value("Вес всех"), Value("Кол-во"), Value("Вес всех")}},
       "hardware_bom", 1.0, true, 2},
      {"equipment list",
       {{Value("Tag / тег"), Value("Наименование / название"), Value("Тип"), Value("Модель"),
         Value("Кол-во / количество"), Value("Масса / вес, кг"), Value("Мощность, кВт"), Value("Напряжение")}},
       "equipment", 0.8, true, std::nullopt},
  };
  // All built-in profiles compete for each header, so a case also proves that the expected one
  // outranks the others.
  const ProfileDetector detector(get_all_profiles());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DetectionResult r = detector.detect_rows(c.rows);
    // Stops the test before the lines below dereference an empty optional.
    ASSERT_TRUE(r.best);
    EXPECT_EQ(r.best->profile->profile_id, c.best);
    // For the first case 20 of 21 columns match and the quantity is missing: 0.952 - 0.2 = 0.752.
    // The equipment header gets 0.8 and is still confident, so its loss comes from optional
    // columns alone.
    EXPECT_DOUBLE_EQ(r.best->score, c.score);
    EXPECT_EQ(r.confident, c.confident);
    EXPECT_EQ(r.best->sub_row, c.sub_row);
  }

  const DetectionResult km = detector.detect_rows({{Value("Ведомость элементов")}, km_main, km_sub, km_data});
  EXPECT_EQ(km.best->header_row, 2);
  EXPECT_EQ(km.best->missing_required, Texts{"quantity"});
  // Each of the 21 columns has text in at least one of the two rows, so none is dropped and the
  // indexes below equal the column number less one.
  ASSERT_EQ(km.raw_headers.size(), 21u);
  EXPECT_EQ(km.raw_headers[7], "номер чертежа");
  EXPECT_EQ(km.raw_headers[11], "вес нетто, кг 1 шт");
  EXPECT_EQ(km.raw_headers[12], "вес нетто, кг всех");
  EXPECT_EQ(km.raw_headers[20], "s[м2] грунт всех");
}

TEST(ProfileDetectorTest, NothingToFindGivesAnEmptyResult) {
  const ProfileDetector detector(get_all_profiles());
  // No rows, rows without text, and text that fits no profile must all end in the same empty
  // result and not in an error.
  for (const Rows& rows : {Rows{}, Rows{{Value()}, {}}, Rows{{Value("Прочее"), Value(1)}, {Value(2)}}}) {
    const DetectionResult r = detector.detect_rows(rows);
    EXPECT_TRUE(r.candidates.empty());
    EXPECT_FALSE(r.best);
    EXPECT_FALSE(r.confident);
    EXPECT_TRUE(r.raw_headers.empty());
    EXPECT_TRUE(r.needs_user_input());
  }
}

}  // namespace
}  // namespace zelpan
