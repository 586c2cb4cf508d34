/*
 * Feeds hand-made field changes to the analyzer's classification step and checks where each delta
 * lands and what label, texts, numbers and unit it gets. The fixture's classify fills a new
 * report, and only_delta takes the single delta out of it. The fixture's lookup service finds
 * nothing, so header rules decide unless a change brings its own semantics. One test puts in a
 * recording lookup instead, and another runs the geometry repair, which needs a report that is
 * already classified. The last two tests call static helpers directly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "core/text.h"
#include "support/field_change.h"

namespace zelpan {
namespace {

using testing::field_change;

// An empty optional is not the same as 0.0, so a row can tell a missing number from a counted
// zero.
const std::optional<double> kNone;

// The lookup answers every field with a null pointer, which makes classification fall back on the
// header. The other services stay as their defaults leave them.
BlockImpactAnalyzer::Services without_semantics() {
  BlockImpactAnalyzer::Services s;
  s.semantics = [](std::string_view, std::string_view, const Value&, const Value&) { return FieldSemanticsPtr(); };
  return s;
}

// The first member is a fixed "x", as no expectation here depends on it. With unit and group left
// empty, a test can see what the analyzer fills in by itself.
FieldSemanticsPtr semantics(int block_id, std::string label, std::string unit = "", std::string group = "") {
  return std::make_shared<const FieldSemantics>(FieldSemantics{"x", block_id, std::move(label), std::move(unit),
                                                               std::move(group)});
}

class ClassificationTest : public ::testing::Test {
 protected:
  // Runs the classification step alone. The report is filled in place and returned by value, so
  // deltas of an earlier call cannot mix with those of the next. The profile reaches the step only
  // through the context.
  AnalysisReport classify(const std::vector<FieldChange>& changes, std::string_view profile_id = {}) const {
    AnalysisReport report = BlockImpactAnalyzer::_new_report();
    const auto ctx = BlockImpactAnalyzer::_call_context(nullptr, nullptr, profile_id);
    analyzer_._classify_changes(report, changes, nullptr, nullptr, ctx);
    return report;
  }

  // The only delta of a report, with the id of its block.
  static std::pair<int, FieldDelta> only_delta(const AnalysisReport& report) {
    // Deltas are copied, not pointed to: callers pass a temporary report that is gone when their
    // statement ends.
    std::vector<std::pair<int, FieldDelta>> found;
    for (const BlockResult& b : report.blocks) {
      for (const FieldDelta& fd : b.fields) found.emplace_back(b.block_id, fd);
      // Checked for every block, so a flag set on a block without deltas fails too, not just a
      // missing flag on the right one.
      EXPECT_EQ(b.affected, !b.fields.empty()) << "block " << b.block_id;
    }
    // EXPECT, because ASSERT needs a function returning void. The next line therefore has to
    // handle an empty list itself: block 0 with a blank delta makes the caller's checks fail,
    // where front() would be undefined.
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? std::pair<int, FieldDelta>{0, {}} : found.front();
  }

  BlockImpactAnalyzer analyzer_{without_semantics()};
};

// Each row is classified alone, so a row's result cannot depend on the rows before it.
TEST_F(ClassificationTest, HeadersLandInOneBlockWithLabelTextsNumbersAndUnit) {
  struct Case {
    const char* header;
    Value old_value;
    Value new_value;
    int block;
    const char* label;
    const char* old_text;
    const char* new_text;
    std::optional<double> old_num;
    std::optional<double> new_num;
    std::optional<double> delta;
    const char* unit;
  };
  // Texts come out normalised where a rule fits: "10.25" becomes "10,25", "01" becomes "1", and
  // "RAL 7035" loses its prefix. In the size row "0,2x0,15" becomes "200 x 150", each part times
  // 1000, while "200x100" keeps its values. Where no rule fits, as for "Вес, т", even readable
  // numbers such as "1,2" give no number and no delta.
  const Case cases[] = {
      // Compound headers: the keyword that comes last wins; area headers go to the coating block.
      {"Кол-во / вес", "2", "3", 2, "Вес", "2", "3", 2.0, 3.0, 1.0, "кг"},
      {"Вес / кол-во", "2", "3", 1, "Кол-во", "2", "3", 2.0, 3.0, 1.0, "шт"},
      {"Количество, вес", "2", "3", 2, "Вес", "2", "3", 2.0, 3.0, 1.0, "кг"},
      {"Кол-во, м2", "1,5", "2", 4, "Площадь покрытия", "1,5", "2", 1.5, 2.0, 0.5, "м²"},
      {"Painting qty (mq)", "10.25", "10.5", 4, "S[м2] общая конструкции", "10,25", "10,5", 10.25, 10.5, 0.25, "м²"},
      // The first table that fits wins, then the first row of it.
      {"Fire protection qty", "3", "4", 1, "Кол-во", "3", "4", 3.0, 4.0, 1.0, "шт"},
      {"S[м2] под ОГЗ (R15ЦГ)", "1", "2", 5, "S[м2] под ОГЗ (R15)", "1", "2", 1.0, 2.0, 1.0, "м²"},
      {"Material description", "PL10", "PL12", 3, "Главный профиль", "PL10", "PL12", kNone, kNone, kNone, ""},
      // No row fits: a weight word sends it to the mass block as "Вес", anything else stays under its header,
      // both with the texts as they are and no numbers.
      {"Вес, т", "1,2", "1,5", 2, "Вес", "1,2", "1,5", kNone, kNone, kNone, ""},
      {"  Примечание ", "a", "b", 1, "Примечание", "a", "b", kNone, kNone, kNone, ""},
      // A zero cell reads as empty: 0.0 in a counted column, no number under an empty unit.
      {"Кол-во", Value(0), Value(5), 1, "Кол-во", "0", "5", 0.0, 5.0, 5.0, "шт"},
      {"DP", Value(0), Value(5), 1, "DP", "-", "5", kNone, 5.0, kNone, ""},
      {"S[м2] под АКЗ", "—", "2", 4, "S[м2] под АКЗ", "0", "2", 0.0, 2.0, 2.0, "м²"},
      {"DP", "-", "5", 1, "DP", "-", "5", kNone, 5.0, kNone, ""},
      // Colour and coating-type fields never carry numbers; revision fields carry numbers but no delta.
      {"RAL", "RAL 7035", "9016", 4, "RAL", "7035", "9016", kNone, kNone, kNone, ""},
      {"Тип покрытия", "1", "2", 4, "Тип покрытия", "1", "2", kNone, kNone, kNone, ""},
      {"Ревизия чертежа", "01", "02", 1, "Ревизия чертежа", "1", "2", 1.0, 2.0, kNone, ""},
      {"Габарит", "200x100", "0,2x0,15", 3, "Габарит BxHxL", "200 x 100", "200 x 150", kNone, kNone, kNone, ""},
      {"Длина, мм", Value(6000), Value(6500.5), 3, "Длина главного элемента", "6000", "6500,5", 6000.0, 6500.5, 500.5,
       "мм"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const auto [block, fd] = only_delta(classify({field_change(c.header, c.old_value, c.new_value)}));
    EXPECT_EQ(block, c.block);
    // The field keeps the trimmed header as written, while the label may be a canonical name:
    // "Кол-во / вес" stays the field and "Вес" is the label.
    EXPECT_EQ(fd.field, std::string(trim(c.header)));
    EXPECT_EQ(fd.label, c.label);
    EXPECT_EQ(fd.old_value, c.old_text);
    EXPECT_EQ(fd.new_value, c.new_text);
    EXPECT_EQ(fd.old_num, c.old_num);
    EXPECT_EQ(fd.new_num, c.new_num);
    // Compared exactly, without a tolerance. That works because the numbers in the table are whole
    // or end in halves and quarters, which doubles hold exactly: 10.5 - 10.25 is 0.25. A row built
    // on tenths could fail by rounding alone.
    EXPECT_EQ(fd.delta_num, c.delta);
    EXPECT_EQ(fd.unit, c.unit);
  }
}

// Semantics carried by the change come before the header's own keywords: "Масса" goes to block 5
// because its semantics say so.
TEST_F(ClassificationTest, SemanticsDecideWhateverTheirBlock) {
  struct Case {
    const char* header;
    FieldSemanticsPtr semantic;
    int block;
    const char* label;
    const char* unit;
  };
  // Block ids 0 and 7 both end in block 1; the row with id 7 keeps its semantic label, the
  // reference row shows its header instead. The unit is not simply copied either: "Length, mm"
  // gives "мм" although its semantics say "м".
  const Case cases[] = {
      {"Кол-во шт", semantics(1, "Кол-во", "шт", "quantity"), 1, "Кол-во", "шт"},
      {"Структура", semantics(0, "Справочные данные", "", "Reference"), 1, "Структура", ""},
      {"Поле", semantics(7, "Поле X"), 1, "Поле X", ""},
      {"Вес изделия", semantics(2, ""), 2, "Вес изделия", "кг"},  // empty label: the header; unit guessed
      {"Length, mm", semantics(3, "Длина", "м"), 3, "Длина", "мм"},
      {"Масса", semantics(5, "Площадь ОГЗ", "м²"), 5, "Площадь ОГЗ", "м²"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    const auto [block, fd] = only_delta(classify({field_change(c.header, "1", "2", c.semantic)}));
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(fd.label, c.label);
    EXPECT_EQ(fd.unit, c.unit);
  }
}

// Only changes that bring no usable semantics reach the lookup service, which gets the trimmed
// header and the untouched cell values.
TEST_F(ClassificationTest, UnknownSemanticsAreLookedUpWithTheCallsProfileAndRawValues) {
  struct Call {
    std::string field, profile;
    Value old_value, new_value;
  };
  // Declared before the services and the analyzer, so it outlives the lambda that holds a
  // reference to it. The string views are copied into strings, since they need not stay valid
  // after the call.
  std::vector<Call> calls;
  BlockImpactAnalyzer::Services services;
  services.semantics = [&](std::string_view field, std::string_view profile, const Value& o, const Value& n) {
    calls.push_back({std::string(field), std::string(profile), o, n});
    // One field is found and the other is not, so a single run covers both outcomes: "Покраска"
    // goes to block 4 by its semantics, "Марка" falls back to block 1.
    return field == "Покраска" ? semantics(4, "Тип покрытия") : FieldSemanticsPtr();
  };
  const BlockImpactAnalyzer analyzer(services);
  AnalysisReport report = BlockImpactAnalyzer::_new_report();
  const auto ctx = BlockImpactAnalyzer::_call_context(nullptr, nullptr, "km_kmd");
  analyzer._classify_changes(report,
                             {field_change(" Покраска ", Value(0), "Система 2"),
                              field_change("Марка", "A", "B", std::make_shared<const FieldSemantics>())},
                             nullptr, nullptr, ctx);
  // ASSERT stops the test here, as the lines below index both calls.
  ASSERT_EQ(calls.size(), 2u);  // an empty record counts as no semantics
  EXPECT_EQ(calls[0].field, "Покраска");
  EXPECT_EQ(calls[0].profile, "km_kmd");
  EXPECT_EQ(calls[0].old_value, Value(0));  // the cell as it stands, not its text
  EXPECT_EQ(calls[0].new_value, Value("Система 2"));
  ASSERT_EQ(report.block(4)->fields.size(), 1u);
  EXPECT_EQ(report.block(4)->fields[0].new_value, "Система 2");
  EXPECT_EQ(report.block(1)->fields.size(), 1u);
}

// Three changes go in and two deltas come out: the blank header is dropped, while "3" to "3" is
// kept, because this step does not filter by equality.
TEST_F(ClassificationTest, EveryChangeWithAHeaderGivesItsOwnDelta) {
  const AnalysisReport report =
      classify({field_change("  ", "1", "2"), field_change("Кол-во", "1", "2"), field_change("Кол-во", "3", "3")});
  EXPECT_EQ(report.block(1)->fields.size(), 2u);  // equal texts and repeated headers are kept
  EXPECT_EQ(report.affected_blocks().size(), 1u);
  EXPECT_TRUE(classify({field_change("", "1", "2")}).affected_blocks().empty());
  EXPECT_TRUE(classify({}).affected_blocks().empty());
}

TEST_F(ClassificationTest, GeometryColumnsOfTheSimpleProfileMoveToRework) {
  // Repair comes second because it moves deltas that classification has already placed. Both steps
  // must get the same profile.
  auto run = [&](const std::vector<FieldChange>& changes, std::string_view profile) {
    AnalysisReport report = classify(changes, profile);
    BlockImpactAnalyzer::_repair_geometry_classification(report,
                                                         BlockImpactAnalyzer::_call_context(nullptr, nullptr, profile));
    return report;
  };

  AnalysisReport moved = run({field_change("Высота", "200", "250")}, "km_kmd_simple");
  const BlockResult& b1 = *moved.block(1);
  // Moving the last delta out has to reset the whole block: flag, risk tag and weight. A leftover
  // value would report a risk with nothing behind it.
  EXPECT_FALSE(b1.affected);
  EXPECT_TRUE(b1.fields.empty());
  EXPECT_EQ(b1.risk_tag, "");
  EXPECT_EQ(b1.risk_weight, 0);
  const BlockResult& b3 = *moved.block(3);
  EXPECT_TRUE(b3.affected);
  ASSERT_EQ(b3.fields.size(), 1u);
  EXPECT_EQ(b3.fields[0].label, "Высота");
  EXPECT_EQ(b3.fields[0].unit, "мм");
  EXPECT_EQ(b3.fields[0].new_value, "250");
  // 200 to 250 would give 50, but the header matched no row when it was classified, so no numbers
  // were read, and the move does not read them afterwards.
  EXPECT_EQ(b3.fields[0].delta_num, kNone);  // only label and unit change

  // With a mixed block only the geometry delta leaves; DP remains and keeps block 1 affected.
  AnalysisReport kept = run({field_change("DP", "1", "2"), field_change("Ширина", "200", "250")}, "km_kmd_simple");
  EXPECT_TRUE(kept.block(1)->affected);
  ASSERT_EQ(kept.block(1)->fields.size(), 1u);
  EXPECT_EQ(kept.block(1)->fields[0].label, "DP");
  EXPECT_EQ(kept.block(3)->fields.at(0).label, "Ширина");

  // A label that normalises to the token moves as well.
  AnalysisReport by_label = run({field_change("B", "1", "2", semantics(1, "ШИРИНА"))}, "km_kmd_simple");
  EXPECT_EQ(by_label.block(3)->fields.at(0).label, "Ширина");

  // The match is on the whole name, so "Высота, мм" stays in block 1. The plain header stays there
  // too under a profile other than the simple one.
  EXPECT_TRUE(run({field_change("Высота, мм", "200", "250")}, "km_kmd_simple").block(1)->affected);
  EXPECT_TRUE(run({field_change("Высота", "200", "250")}, "km_kmd").block(1)->affected);
  EXPECT_FALSE(run({field_change("Высота", "200", "250")}, "km_kmd").block(3)->affected);
}

// The input is already in lower case. A lone keyword such as "qty" gives no block, which leaves
// the choice to other rules; in "масса кол-во масса" the last word decides, giving 2.
TEST(CompoundHeaderTest, LastKeywordWinsAndFireAreasAreNotCoating) {
  struct Case {
    const char* nf;
    std::optional<int> block;
  };
  const Case cases[] = {
      {"кол-во / вес", 2},     {"вес / кол-во", 1},   {"кол-во, м2", 4},         {"painting qty (mq)", 4},
      {"s[м2] под огз", std::nullopt},                {"fire qty, масса", 2},    {"qty", std::nullopt},
      {"вес", std::nullopt},   {"масса кол-во масса", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockImpactAnalyzer::_disambiguate_compound(c.nf), c.block) << c.nf;
}

// The label is tried before the block: "Площадь" gives "м²" even in block 1, while "Что-то" gets
// "кг" from block 2 alone. "Вес" needs both, having a unit in block 3 and none in block 1.
TEST(GuessUnitTest, FirstRuleThatHoldsGivesTheUnit) {
  struct Case {
    const char* label;
    int block;
    const char* unit;
  };
  const Case cases[] = {
      {"S[м2] под АКЗ", 4, "м²"}, {"Площадь", 1, "м²"},  {"Толщина, мм", 3, "мм"}, {"Вес, кг", 1, "кг"},
      {"Вес", 3, "кг"},           {"Вес", 1, ""},        {"Кол-во", 1, "шт"},      {"Длина", 1, "мм"},
      {"Что-то", 2, "кг"},        {"Что-то", 4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(BlockImpactAnalyzer::_guess_unit(c.label, c.block), c.unit) << c.label;
}

}  // namespace
}  // namespace zelpan
