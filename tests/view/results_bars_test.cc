/*
 * Checks the texts and colours of the two result bars, one for weights and one for counts. Item
 * lists are summed to one weight for each revision, the weights and their difference are formatted
 * with a unit, and the sign of the difference picks the colour. The tests go from the single
 * formatter through the sum to the finished bars.
 */
#include "view/results_bars.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::FakeBomItem;
using testing::RawCells;

// Fills only the total weight, so the sums in these tests do not depend on the fallback field.
ItemList weighing(std::vector<double> totals) {
  ItemList items;
  for (double w : totals) items.push_back(fake_item({{"total_weight_total", Value(w)}}));
  return items;
}

TEST(ResultsBarsTest, WeightTexts) {
  struct Case {
    double kg;
    bool delta;
    std::string text;
  };
  // The unit changes at a magnitude of 1000 kg, so -2000 is shown in tonnes too. The delta flag
  // adds a plus to values that are not negative, while a minus appears with or without it.
  // Thousands are not grouped, and NaN reads as zero.
  const std::vector<Case> cases = {
      {523.4, false, "523,400 кг."},
      {1500.0, false, "1,500 т."},
      {976.6, true, "+976,600 кг."},
      {0.0, true, "+0,000 кг."},
      {-2000.0, true, "-2,000 т."},
      {999.9996, false, "1000,000 кг."},  // the unit follows the exact value
      {1000.0, false, "1,000 т."},
      {-0.0000001, true, "+0,000 кг."},  // noise never shows as a negative zero
      {-0.0000001, false, "0,000 кг."},
      {-12.5, false, "-12,500 кг."},
      {1234567.0, false, "1234,567 т."},
      {std::numeric_limits<double>::quiet_NaN(), false, "0,000 кг."},
  };
  for (const Case& c : cases) EXPECT_EQ(_fmt_weight_for_bar(c.kg, c.delta), c.text) << c.kg;
}

TEST(ResultsBarsTest, ItemWeightsFallBackToTheTotal) {
  ItemList items = {fake_item({{"total_weight_total", Value(0)}, {"weight_total", Value(15)}}),
                    fake_item({{"total_weight_total", Value()}, {"weight_total", Value("2,5")}}),
                    fake_item({{"total_weight_total", Value("10")}, {"weight_total", Value(99)}}),
                    fake_item({}),
                    fake_item({{"total_weight_total", Value("inf")}}),
                    std::make_shared<const FakeBomItem>(FieldMap{}, RawCells{},
                                                        std::set<std::string>{"total_weight_total"}),
                    nullptr};
  // The sum is 15 + 2.5 + 10. A zero or blank total gives way to the second field, a usable total
  // of 10 hides the 99 beside it, and the last four entries add nothing, the null pointer
  // included.
  EXPECT_EQ(sum_weld_total(items), 27.5);
  EXPECT_EQ(sum_weld_total({}), 0.0);
}

// A long list's weights are read on several threads and added in item order: the sum is the one-pass sum
// to the last bit, with weights whose additions round differently in another order.
TEST(ResultsBarsTest, ALongListSumsInItemOrder) {
  std::vector<double> totals;
  for (int i = 0; i < 40000; ++i) totals.push_back(i % 3 == 0 ? 1e12 + i * 0.001 : (i % 3 == 1 ? 0.1 * i : -1e12));
  ItemList items = weighing(totals);
  // One large weight and one small one are taken out, at indices far apart. The expected sum skips
  // the same two indices and keeps the order of the rest, so an entry without a weight must
  // neither stop the sum nor shift its neighbours.
  items[777] = nullptr;
  items[30001] = std::make_shared<const FakeBomItem>(FieldMap{}, RawCells{}, std::set<std::string>{"total_weight_total"});
  double expected = 0.0;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (i != 777 && i != 30001) expected += totals[i];
  }
  EXPECT_EQ(sum_weld_total(items), expected);
}

TEST(ResultsBarsTest, BarTextsAndColours) {
  ComparisonStats stats;
  stats.total_rev01 = 10;
  stats.total_rev02 = 12;
  stats.added_count = 3;
  stats.removed_count = 1;
  stats.changed_count = 2;
  stats.unchanged_count = 7;
  // The counts come from stats and the weights from the lists, so 10 and 12 rows stand beside
  // lists of two items and one. The difference is 1500 - 523.4 = 976.6, a gain.
  const ResultsBarTexts gain = results_bar_texts(stats, weighing({500.0, 23.4}), weighing({1500.0}),
                                                 "Вес со сваркой (Всех)");
  EXPECT_EQ(gain.totals,
            "Итого: Вес со сваркой (Всех): Rev 01 = 523,400 кг.  \\ Rev 02 = 1,500 т.  Δ = +976,600 кг.");
  EXPECT_EQ(gain.totals_colour, "#4fd186");
  EXPECT_EQ(gain.counts, "Rev01: 10 | Rev02: 12 | ➕ 3 | ➖ 1 | ✏️ 2 | ✅ 7");

  const ResultsBarTexts loss = results_bar_texts(stats, weighing({3000.0}), weighing({1000.0}), "Вес (Всех +3%)");
  EXPECT_EQ(loss.totals, "Итого: Вес (Всех +3%): Rev 01 = 3,000 т.  \\ Rev 02 = 1,000 т.  Δ = -2,000 т.");
  EXPECT_EQ(loss.totals_colour, "#ff6b6b");

  // 0.1 + 0.2 against 0.3: float noise leaves the bar neutral and unsigned.
  const ResultsBarTexts equal = results_bar_texts(stats, weighing({0.1, 0.2}), weighing({0.3}), "K", "#abcdef");
  EXPECT_EQ(equal.totals, "Итого: K: Rev 01 = 0,300 кг.  \\ Rev 02 = 0,300 кг.  Δ = +0,000 кг.");
  EXPECT_EQ(equal.totals_colour, "#abcdef");
  // The colour does not wait for a visible amount of weight: half a gram is already a gain and is
  // rounded up to 0,001 in the text.
  const ResultsBarTexts tiny_gain = results_bar_texts(stats, weighing({}), weighing({0.0005}), "K");
  EXPECT_EQ(tiny_gain.totals_colour, "#4fd186");
  EXPECT_NE(tiny_gain.totals.find("Δ = +0,001 кг."), std::string::npos);
}

}  // namespace
}  // namespace zelpan
