/*
 * Checks the helpers that read finished blocks: they choose which areas count, grade the area
 * change as a risk, find the leading quantity, mass, coating or colour delta, and word a
 * transition as text. Blocks are put together by hand from fd and block, so no classification runs
 * first, yet the deltas come from the analyzer's own factory. Many cases place the expected winner
 * after a weaker candidate, so that position alone cannot explain the result. Null blocks are
 * passed too, and the answer to them differs between helpers.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"

namespace zelpan {
namespace {

using A = BlockImpactAnalyzer;

// A delta as the classification makes it: numbers read from the texts, unit from the label.
FieldDelta fd(const std::string& field, const std::string& label, const std::string& old_value,
              const std::string& new_value, int block_id = 4) {
  // Field and label are separate because helpers use both: a per-piece and a total column can
  // share one label and differ only in the field.
  return A::_make_field_delta(field, label, old_value, new_value, block_id);
}

// Marks the block affected whatever its fields hold. A test that needs an unaffected block has to
// clear the flag afterwards.
BlockResult block(int id, std::vector<FieldDelta> fields) {
  BlockResult b;
  b.block_id = id;
  b.affected = true;
  b.fields = std::move(fields);
  return b;
}

TEST(AreaRiskTest, BandsUseTheLargestAbsoluteAndRelativeChange) {
  struct Case {
    const char* old_area;
    const char* new_area;
    bool consequence_if_medium;
    A::Risk expected;
  };
  // The absolute and the relative change are graded apart and the higher band wins: 10 to 11.6 is
  // only 1.6 m², but 16 % makes it high. Rows on a limit, such as 50 to 50.5 and 1000 to 1020,
  // have differences that doubles hold exactly, so rounding cannot push them under it. The flag is
  // tried on a medium change, where it swaps the tag and lowers the weight from 3 to 2.
  const Case cases[] = {
      {"10", "10.49", false, {"ИНФО", 1}},      // 0.49 m² at 4.9 %
      {"50", "50.5", false, {"СРЕДНИЙ", 3}},    // exactly 0.5 m² leaves the info band
      {"50", "50.5", true, {"СЛЕДСТВИЕ", 2}},
      {"0.4", "0.2", false, {"КРИТИЧНО", 5}},   // 0.2 m² on 0.4 is 50 %
      {"100", "119.9", false, {"ВЫСОКИЙ", 4}},  // 19.9 m² at 19.9 %
      {"1000", "1020", false, {"КРИТИЧНО", 5}}, // 20.0 m² at 2 %
      {"100", "104.9", false, {"СРЕДНИЙ", 3}},
      {"10", "11.6", false, {"ВЫСОКИЙ", 4}},    // 16 %: the percentage alone lifts the band
      {"0", "3", false, {"СРЕДНИЙ", 3}},        // no old area: no percentage
  };
  for (const Case& c : cases) {
    const BlockResult b = block(4, {fd("S[м2] под АКЗ всего", "S[м2] под АКЗ", c.old_area, c.new_area)});
    EXPECT_EQ(A::_risk_for_area_delta(&b, c.consequence_if_medium), c.expected) << c.old_area << " → " << c.new_area;
  }
  // With no block, or no area in it, the result is the lowest band and not an error.
  EXPECT_EQ(A::_risk_for_area_delta(nullptr), (A::Risk{"ИНФО", 1}));
  const BlockResult text_only = block(4, {fd("RAL", "RAL", "7035", "9016")});
  EXPECT_EQ(A::_risk_for_area_delta(&text_only), (A::Risk{"ИНФО", 1}));
}

TEST(AreaScopeTest, EachAreaCountsOnceTotalsFirst) {
  const FieldDelta per_piece = fd("S[м2] под АКЗ 1 шт.", "S[м2] под АКЗ", "1", "2");
  const FieldDelta total = fd("S[м2] под АКЗ всего", "S[м2] под АКЗ", "10", "20");
  const FieldDelta plain = fd("S[м2] под АКЗ", "S[м2] под АКЗ", "5", "6");
  const FieldDelta unpainted = fd("Неокраш. на 1 шт", "S[м2] неокраш. пов.", "1", "1.5");
  // Words for "per piece" and "total" are cut from the key, so both columns fall into one scope
  // and their areas are not added twice.
  EXPECT_EQ(A::_area_scope_key(per_piece), A::_area_scope_key(total));
  EXPECT_EQ(A::_area_scope_key(total).second, "s[м2] под акз");
  EXPECT_EQ(A::_area_scope_key(fd("Subtotal area", "X", "1", "2")).second, "sub area");  // inside words too

  const BlockResult both = block(4, {per_piece, total, unpainted});
  const auto effective = A::_effective_area_fields(&both);
  // Three deltas give two areas: the total replaces the per-piece column listed before it, and the
  // unpainted area has a scope of its own.
  ASSERT_EQ(effective.size(), 2u);
  EXPECT_EQ(effective[0]->field, total.field);
  EXPECT_EQ(effective[1]->field, unpainted.field);  // the only column of its area, per piece or not

  // Without a total, the plain column still beats the per-piece one, although it comes later.
  const BlockResult per_piece_and_plain = block(4, {per_piece, plain});
  ASSERT_EQ(A::_effective_area_fields(&per_piece_and_plain).size(), 1u);
  EXPECT_EQ(A::_effective_area_fields(&per_piece_and_plain)[0]->field, plain.field);

  // A total column that did not change leaves the per-piece one to count.
  const BlockResult unchanged_total = block(4, {per_piece, fd("S[м2] под АКЗ всего", "S[м2] под АКЗ", "10", "10")});
  ASSERT_EQ(A::_effective_area_fields(&unchanged_total).size(), 1u);
  EXPECT_EQ(A::_effective_area_fields(&unchanged_total)[0]->field, per_piece.field);

  // Both deltas carry changed numbers but one counts, so a changed number alone does not make an
  // effective area.
  const BlockResult fire = block(5, {fd("Предел", "Предел огнестойкости", "1", "2", 5), total});
  EXPECT_EQ(A::_effective_area_fields(&fire).size(), 1u);
  EXPECT_TRUE(A::_effective_area_fields(nullptr).empty());
}

TEST(AreaScopeTest, StatisticsOfTheEffectiveAreas) {
  const BlockResult from_zero = block(4, {fd("S[м2] под АКЗ", "S[м2] под АКЗ", "0", "3")});
  const A::AreaDeltaStats s = A::_area_delta_stats(&from_zero);
  EXPECT_EQ(s.max_abs, 3.0);
  EXPECT_EQ(s.total_abs, 3.0);
  // An old area of 0 leaves nothing to divide by, so the percentage stays 0.0 while the 3 m² still
  // count.
  EXPECT_EQ(s.max_pct, 0.0);

  // The maxima may come from different deltas: 10 to 8 is 2 m² at 20 %, 4 to 5 is 1 m² at 25 %.
  // The total adds absolute values, 2 + 1 = 3, so a decrease does not cancel an increase.
  const BlockResult two = block(4, {fd("S под АКЗ", "S[м2] под АКЗ", "10", "8"), fd("Неокраш", "S[м2] неокраш. пов.", "4", "5")});
  const A::AreaDeltaStats t = A::_area_delta_stats(&two);
  EXPECT_EQ(t.max_abs, 2.0);
  EXPECT_EQ(t.total_abs, 3.0);
  EXPECT_EQ(t.max_pct, 25.0);
  EXPECT_TRUE(A::_area_delta_stats(nullptr).fields.empty());
}

// Labels and values are the same in all four columns, so only the field can rank them. Between
// equals the first in the block is taken.
TEST(FinderTest, QuantityPrefersThePlusThreePercentThenTheCleanColumn) {
  const FieldDelta clean = fd("Кол-во чист.", "Кол-во", "1", "2", 1);
  const FieldDelta plus3 = fd("Кол-во +3%", "Кол-во", "1", "2", 1);
  const FieldDelta other = fd("Кол-во", "Кол-во", "1", "2", 1);
  const FieldDelta other2 = fd("Кол-во всего", "Кол-во", "1", "2", 1);
  const BlockResult a = block(1, {clean, plus3});
  EXPECT_EQ(A::_find_qty_fd(&a)->field, plus3.field);
  const BlockResult b = block(1, {other, clean});
  EXPECT_EQ(A::_find_qty_fd(&b)->field, clean.field);
  const BlockResult c = block(1, {other, other2});
  EXPECT_EQ(A::_find_qty_fd(&c)->field, other.field);
  EXPECT_EQ(A::_find_qty_fd(nullptr), nullptr);
  const BlockResult none = block(1, {fd("DP", "DP", "1", "2", 1)});
  EXPECT_EQ(A::_find_qty_fd(&none), nullptr);
}

TEST(FinderTest, MassAndCoatingDeltasByScore) {
  // Its label is that of the total column, yet without a number it can't be chosen, even when it
  // is the only delta.
  const FieldDelta weight_text = fd("Вес итого", "Вес ИТОГО со сваркой", "a", "b", 2);  // no number
  const FieldDelta net = fd("Вес нетто", "Вес нетто", "10", "11", 2);
  const FieldDelta net2 = fd("Вес нетто 2", "Вес нетто", "10", "12", 2);
  const FieldDelta total = fd("Вес итого всех", "Вес ИТОГО со сваркой", "100", "100", 2);  // zero delta counts
  const BlockResult mass = block(2, {weight_text, net, net2, total});
  EXPECT_EQ(A::_find_mass_fd(&mass)->field, total.field);
  const BlockResult tie = block(2, {weight_text, net, net2});
  EXPECT_EQ(A::_find_mass_fd(&tie)->field, net.field);  // equal scores: the earlier one
  const BlockResult text_only = block(2, {weight_text});
  EXPECT_EQ(A::_find_mass_fd(&text_only), nullptr);

  const FieldDelta per_piece = fd("S[м2] под АКЗ 1 шт", "S[м2] под АКЗ", "1", "2");
  const FieldDelta all = fd("S[м2] под АКЗ всего", "S[м2] под АКЗ", "10", "20");
  const FieldDelta painting = fd("Painting qty (mq)", "S[м2] общая конструкции", "5", "6");
  const FieldDelta still = fd("S[м2] неокраш", "S[м2] неокраш. пов.", "5", "5");
  // The unchanged area stands first in both coating blocks and is not picked in either, unlike the
  // zero mass delta above. The per-piece column wins only when no better one is there, so the
  // search must not start from a best score of 0.
  const BlockResult coating = block(4, {still, per_piece, painting, all});
  EXPECT_EQ(A::_find_primary_coating_fd(&coating)->field, all.field);
  const BlockResult only_per_piece = block(4, {still, per_piece});
  EXPECT_EQ(A::_find_primary_coating_fd(&only_per_piece)->field, per_piece.field);  // negative score, still first

  // Colours carry no numbers, so whether one changed has to be seen from its texts.
  const FieldDelta same_colour = fd("Цвет покрытия", "Цвет покрытия", "серый", "серый");
  const FieldDelta ral = fd("RAL", "RAL", "7035", "9016");
  const BlockResult colours = block(4, {same_colour, ral});
  EXPECT_EQ(A::_find_coating_color_fd(&colours)->label, "RAL");
  const BlockResult unchanged = block(4, {same_colour});
  EXPECT_EQ(A::_find_coating_color_fd(&unchanged), nullptr);
}

TEST(FinderTest, MinorChangesAndEffectiveMass) {
  // 0.3 m² at 3 % is minor, but only while the block is flagged as affected; the fields alone are
  // not enough.
  BlockResult fire = block(5, {fd("S[м2] под ОГЗ (R45)", "S[м2] под ОГЗ (R45)", "10", "10.3", 5)});
  EXPECT_TRUE(A::_is_minor_fire_area_change(&fire));
  fire.affected = false;
  EXPECT_FALSE(A::_is_minor_fire_area_change(&fire));
  const BlockResult limit = block(5, {fd("Предел", "Предел огнестойкости", "R15", "R15", 5)});
  EXPECT_FALSE(A::_is_minor_fire_area_change(&limit));
  // Null is answered in opposite ways: a missing fire block is not a minor change, a missing
  // coating block is. Code that treats the two helpers alike would go wrong here.
  EXPECT_FALSE(A::_is_minor_fire_area_change(nullptr));
  EXPECT_TRUE(A::_is_minor_coating_change(nullptr));

  AnalysisReport report = A::_new_report();
  EXPECT_FALSE(A::_has_effective_mass_change(report));
  // A reference into the report, so the edits below are seen by the next call.
  BlockResult& mass = *report.block(2);
  mass.affected = true;
  // The block is flagged in both cases, so the size of the delta decides: about 0.000001 is
  // treated as noise, 0.0000021 as a change.
  mass.fields = {fd("Вес", "Вес", "1", "1.000001", 2)};
  EXPECT_FALSE(A::_has_effective_mass_change(report));
  mass.fields = {fd("Вес", "Вес", "1", "1.0000021", 2)};
  EXPECT_TRUE(A::_has_effective_mass_change(report));
}

TEST(FinderTest, TransitionTexts) {
  const FieldDelta area = fd("S[м2] под АКЗ", "S[м2] под АКЗ", "10", "8");
  // The escape takes exactly four hex digits, so the text is the minus sign U+2212 followed by the
  // digit 2, not an ASCII hyphen.
  EXPECT_EQ(A::_fmt_transition(&area), "10 → 8 м² (\u22122 м²)");
  EXPECT_EQ(A::_fmt_transition(&area, "Площадь"), "Площадь: 10 → 8 м² (\u22122 м²)");
  // Turning the unit off removes it after the new value only; the bracketed delta keeps its own.
  EXPECT_EQ(A::_fmt_transition(&area, "", false), "10 → 8 (\u22122 м²)");
  const FieldDelta ral = fd("RAL", "RAL", "7035", "9016");
  EXPECT_EQ(A::_fmt_transition(&ral, std::nullopt, false), "7035 → 9016");
  EXPECT_EQ(A::_fmt_transition(nullptr), "");

  const FieldDelta qty = fd("Кол-во", "Кол-во", "10", "12.4", 1);
  // Quantities are shown as whole pieces: 12.4 becomes 12 and the difference of 2.4 becomes +2.
  EXPECT_EQ(A::_fmt_qty_transition(&qty), "10 → 12 шт. (+2 шт)");
  const FieldDelta untyped = fd("Штук", "Штук", "abc", "3", 3);
  // An old text that is no number shows as "-", and without two numbers there is no bracketed
  // difference.
  EXPECT_EQ(A::_fmt_qty_transition(&untyped), "- → 3 шт.");
  EXPECT_EQ(A::_fmt_qty_transition(nullptr), "");
}

}  // namespace
}  // namespace zelpan
