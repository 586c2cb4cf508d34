/*
 * Checks the figures shown before two revisions are compared by a chosen key, and the verdict and
 * texts made from them. The plain count builds a key for each row through the comparator, groups
 * equal keys per side and then counts the overlap. That count is the reference for the cache,
 * which must give equal figures on random rows, on texts chosen to collide and while prefetching
 * runs. The verdict tests need no rows: they feed hand-made figures with a profile and key fields,
 * and the last test turns figures and verdicts into dialog text.
 */
#include "view/key_statistics.h"
#include "view/key_statistics_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "models/mark_item.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using testing::FakeBomItem;

// The attributes are left empty, so a row with an empty mark has nothing to fall back on and gets
// an empty key.
ItemPtr row(const std::string& mark, const std::string& dp = "") {
  return testing::fake_item({}, {{"Марка", mark}, {"DP", dp}});
}

ItemList rows(const std::vector<std::string>& marks) {
  ItemList out;
  for (const std::string& mark : marks) out.push_back(row(mark));
  return out;
}

class KeyStatisticsTest : public ::testing::Test {
 protected:
  // Verdicts depend on field semantics, so these are read from a temporary folder and not from
  // whatever the machine holds.
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
  BOMComparator comparator_;
};

// Each row falls in one figure: Rev01 has five rows, of which two open a group (A, B), two repeat
// A and one has no key, so 2 + 2 + 1 = 5. B is the group found on both sides; A and C are left
// over on one side each.
TEST_F(KeyStatisticsTest, CountsGroupsDuplicatesEmptyKeysAndOverlap) {
  // An empty mark with no fallback attributes gives an empty key.
  const ItemList rev01 = rows({"A", "A", "B", "A", ""});
  const ItemList rev02 = rows({"B", "C", "C"});
  KeyPreviewStats expected;
  expected.unique_rev01 = 2;
  expected.dup_rev01 = 2;
  expected.empty_rev01 = 1;
  expected.unique_rev02 = 2;
  expected.dup_rev02 = 1;
  expected.matched = 1;
  expected.only_rev01 = 1;
  expected.only_rev02 = 1;
  EXPECT_EQ(_calc_key_preview_stats(comparator_, rev01, rev02, {"Марка"}), expected);

  EXPECT_EQ(_calc_key_preview_stats(comparator_, {}, {}, {"Марка"}), KeyPreviewStats{});
}

TEST_F(KeyStatisticsTest, KeysAreTheComparatorsOwn) {
  // Marks keep their case, other key texts do not; whole doubles read as integers.
  const ItemList rev01{testing::fake_item({}, {{"Марка", "a-1"}, {"DP", "Х"}}),
                       testing::fake_item({}, {{"Марка", "A-1"}, {"DP", 2.0}})};
  const ItemList rev02{testing::fake_item({}, {{"Марка", "a-1"}, {"DP", "х"}}),
                       testing::fake_item({}, {{"Марка", "A-1"}, {"DP", 2}})};
  const KeyPreviewStats stats = _calc_key_preview_stats(comparator_, rev01, rev02, {"Марка", "DP"});
  // Row by row, "Х" meets "х" and 2.0 meets 2, so both groups match.
  EXPECT_EQ(stats.matched, 2);
  EXPECT_EQ(stats.unique_rev01, 2);

  // The groups are those the comparison indexes: rows with an empty key are left out of both.
  const ItemList mixed = rows({"A", "a", "", "A", "b"});
  // "A" and "a" are separate marks, so the groups are A, a and b, with one duplicate and one empty
  // key.
  const KeyPreviewStats s = _calc_key_preview_stats(comparator_, mixed, {}, {"Марка"});
  BOMComparator indexing;
  indexing.load_revision(mixed, 1, {"Марка"});
  EXPECT_EQ(static_cast<std::int64_t>(indexing.rev01_items().size()), s.unique_rev01);
  EXPECT_EQ(s.empty_rev01, 1);
}

TEST_F(KeyStatisticsTest, ARowWhoseKeyCannotBeBuiltCountsAsEmpty) {
  // No "Марка" cell: the attribute is read, and it throws.
  const auto broken = std::make_shared<const FakeBomItem>(FieldMap{}, testing::RawCells{{"DP", "1"}},
                                                          std::set<std::string>{"Марка"});
  EXPECT_EQ(_make_preview_row_key(comparator_, *broken, {"Марка"}), "");
  EXPECT_EQ(_make_preview_row_key(comparator_, *row("M"), {"Марка"}), "M");
  const KeyPreviewStats stats = _calc_key_preview_stats(comparator_, {broken, nullptr, row("M")}, {row("M")}, {"Марка"});
  // The row that throws and the null row both count as empty, and neither stops the count.
  EXPECT_EQ(stats.empty_rev01, 2);
  EXPECT_EQ(stats.matched, 1);
}

// ---- The cache: the same figures as the uncached count, whatever the rows hold -------------------------

// Rows of two layouts (shared header tables, as a read gives them) with values chosen to collide in key
// texts: parts holding "|", empty parts, a fallback key that reads like two parts, case and "ё" variants,
// numbers that normalise alike; some rows null, some whose reading fails.
class RandomRows {
 public:
  // The seed fixes the rows, so a failing seed can be run again with the same standard library.
  explicit RandomRows(unsigned seed) : rng_(seed) {}

  ItemList make(std::size_t n) {
    ItemList items;
    for (std::size_t i = 0; i < n; ++i) {
      // Of 40 equally likely kinds, 0 gives a null row and 1 and 2 give failing rows. The other 37
      // give ordinary rows, odd kinds with the first layout and even ones with the second.
      const std::size_t kind = pick_index(40);
      if (kind == 0) {
        items.push_back(nullptr);
        continue;
      }
      const FieldMap attrs{{"dp", pick(kAttrs)}, {"mark", pick(kAttrs)}, {"element_name", pick(kAttrs)},
                           {"axis", pick(kAttrs)}};
      if (kind == 1 || kind == 2) {
        // Reading the fallback ("mark") or the missing key field "Нет" throws.
        const std::set<std::string> failing{kind == 1 ? "mark" : "Нет"};
        items.push_back(std::make_shared<const FakeBomItem>(attrs, testing::RawCells{{"K1", pick(kCells)}}, failing));
        continue;
      }
      const auto& table = kind % 2 ? table_a_ : table_b_;
      std::vector<Value> cells;
      for (std::size_t c = 0; c < table->headers().size(); ++c) cells.push_back(pick(kCells));
      items.push_back(std::make_shared<const MarkItem>(attrs, static_cast<std::int64_t>(i + 1),
                                                       RawFields::from_columns(table, cells)));
    }
    return items;
  }

 private:
  // No test states which of these values share a key text; the uncached count decides, and the
  // cache has to agree.
  inline static const std::vector<Value> kCells = {
      "A", "a", " A ", "x|y", "x", "y", "", Value(), "|", "a||b", "Ёж", "ёж", "ЕЖ", 1, 1.0, 2.5, "2,5",
      "1 000", "1000", 0.1 + 0.2, -0.0, true, "x|", "|y"};
  // Three of the seven values are blank, so the fallback often finds nothing either and empty keys
  // do occur.
  inline static const std::vector<Value> kAttrs = {"", "", "x", "y", "x|y", "A", Value()};

  // The bounds are inclusive, and n must be at least 1, or n - 1 would wrap around.
  std::size_t pick_index(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  const Value& pick(const std::vector<Value>& values) { return values[pick_index(values.size())]; }

  std::mt19937 rng_;
  std::shared_ptr<const HeaderTable> table_a_ =
      std::make_shared<const HeaderTable>(std::vector<std::string>{"K1", "K2", "Марка"});
  // "Марка" and "K2" stand at other positions than in the first table and "k1 " is spelled
  // differently, so a column position found for one layout is wrong for the other.
  std::shared_ptr<const HeaderTable> table_b_ =
      std::make_shared<const HeaderTable>(std::vector<std::string>{"k1 ", "Марка", "K3", "K2"});
};

// Covers no field at all, a repeated field, another order, a header in neither table ("Нет") and
// an attribute name used as a field ("mark"). The large-list test picks entries 2, 7 and 10 by
// index, so add new sets at the end.
const std::vector<std::vector<std::string>> kKeySets = {
    {}, {"K1"}, {"K1", "K2"}, {"K2", "K1", "K2"}, {"k1"}, {"Марка"}, {"Марка", "K3"},
    {"Нет"}, {"mark"}, {"K3", "Нет", "K1"}, {"K1", "K2", "Марка", "K3"},
};

TEST_F(KeyStatisticsTest, CacheGivesTheUncachedFigures) {
  // One cache serves all seeds and key sets, so figures left from an earlier key or earlier lists
  // would show up as a mismatch.
  KeyStatisticsCache cache;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    RandomRows random(seed);
    // Sizes stay below 60 and differ between the sides: seed 9 gives 63 % 60 = 3 rows against 99 %
    // 60 = 39.
    const ItemList rev01 = random.make(seed * 7 % 60);
    const ItemList rev02 = random.make(seed * 11 % 60);
    for (const auto& key : kKeySets) {
      EXPECT_EQ(cache.stats(rev01, rev02, key), _calc_key_preview_stats(comparator_, rev01, rev02, key))
          << "seed " << seed << ", " << key.size() << " fields";
    }
  }
}

TEST_F(KeyStatisticsTest, CacheKeepsKeyTextsApartExactly) {
  // Equal key texts from different parts: "x|y" as one part, as two, and as the fallback key.
  const auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"K1", "K2"});
  // The mark is the fallback, used when both cells are empty; by default it is empty too.
  const auto item = [&](Value k1, Value k2, Value mark = Value()) -> ItemPtr {
    return std::make_shared<const MarkItem>(FieldMap{{"mark", std::move(mark)}}, 1,
                                            RawFields::from_columns(table, {std::move(k1), std::move(k2)}));
  };
  // Empty parts are left out and the rest joined with "|", so the first four rows all read "x|y"
  // and the last one "x||y".
  const ItemList rev01{item("x|y", ""), item("x", "y"), item("", "", "x|y"), item("", "x|y"), item("x|", "y")};
  // "x" and "|y" join to "x||y", the one group shared with Rev01, although the parts there are
  // "x|" and "y".
  const ItemList rev02{item("x", "|y"), item("x", ""), item("", "x"), item("|", "")};
  KeyStatisticsCache cache;
  const KeyPreviewStats stats = cache.stats(rev01, rev02, {"K1", "K2"});
  EXPECT_EQ(stats, _calc_key_preview_stats(comparator_, rev01, rev02, {"K1", "K2"}));
  EXPECT_EQ(stats.unique_rev01, 2);  // "x|y" four times, "x||y" once
  EXPECT_EQ(stats.dup_rev01, 3);
  EXPECT_EQ(stats.matched, 1);
}

TEST_F(KeyStatisticsTest, CacheOverLargeListsWithPrefetchingAndNewLists) {
  RandomRows random(99);
  const ItemList rev01 = random.make(40000);  // several slices per side, read on several threads
  const ItemList rev02 = random.make(35000);
  KeyStatisticsCache cache;
  // The counts below start without waiting, so they have to be right however far the prefetching
  // has got.
  cache.prefetch(rev01, rev02, {"K3", "K2", "Марка", "K1", "Нет"});
  for (const auto& key : {kKeySets[2], kKeySets[7], kKeySets[10]}) {
    EXPECT_EQ(cache.stats(rev01, rev02, key), _calc_key_preview_stats(comparator_, rev01, rev02, key)) << key.size();
  }
  // Other lists start afresh (the prefetching of the old ones stops).
  const ItemList small = random.make(30);
  EXPECT_EQ(cache.stats(small, rev02, {"K1"}), _calc_key_preview_stats(comparator_, small, rev02, {"K1"}));
  EXPECT_EQ(cache.stats(small, {}, {"K1"}), _calc_key_preview_stats(comparator_, small, {}, {"K1"}));

  // A cache going while it prefetches stops its thread.
  KeyStatisticsCache short_lived;
  short_lived.prefetch(rev01, rev02, {"K1", "K2", "K3", "Марка"});
}

// Figures without duplicates or empty keys; matched must not exceed either count, or a leftover
// would turn negative.
KeyPreviewStats groups(std::int64_t u1, std::int64_t u2, std::int64_t matched) {
  KeyPreviewStats s;
  s.unique_rev01 = u1;
  s.unique_rev02 = u2;
  s.matched = matched;
  s.only_rev01 = u1 - matched;
  s.only_rev02 = u2 - matched;
  return s;
}

TEST_F(KeyStatisticsTest, VerdictTable) {
  const std::string no_key = "Ключ не выбран.";
  const std::string unfit = "Ключ не подходит для сравнения.";
  const std::string attention = "Ключ рабочий, но требует внимания.";
  const std::string reliable = "Ключ надёжный. Можно сравнивать ревизии.";
  const std::string warned_detail = "В ключ попало служебное или изменяемое поле.";
  const std::string overlap_detail = "По выбранному ключу почти нет совпадений между ревизиями.";
  // Full overlap in both of these, so the single duplicate or empty key alone has to bring the
  // verdict down to yellow.
  KeyPreviewStats dup = groups(10, 10, 10);
  dup.dup_rev02 = 1;
  KeyPreviewStats empty = groups(10, 10, 10);
  empty.empty_rev01 = 1;

  struct Case {
    const char* what;
    std::vector<std::string> key;
    std::string profile;
    std::optional<KeyPreviewStats> stats;
    std::string level;
    std::string title;
    std::string detail_start;
  };
  // A missing key or a warned field gives red even with perfect figures. Otherwise the overlap is
  // matched groups over the smaller side: 3 of 10 is red, 4 of 10 and 7 of 20 (0.35) are yellow, 7
  // of 10 is green. With 9 groups a side the ratio does not decide: one match (about 0.11) is
  // already green, and only none is red. Absent statistics, or a side without groups, leave the
  // verdict green.
  const Case cases[] = {
      {"no key", {}, "km_kmd", groups(10, 10, 10), "red", no_key, "Нажмите «Рекомендованный»"},
      {"warned field", {"Марка", "Вес"}, "km_kmd", groups(10, 10, 10), "red", unfit, warned_detail},
      {"identity field", {"DP"}, "km_kmd", groups(10, 10, 10), "green", reliable, "Система выбрала"},
      {"bare length", {"Комплект", "Длина"}, "hardware_bom", groups(10, 10, 10), "red", unfit, warned_detail},
      {"name with diameter and length", {"Комплект", "Наименование (диаметр x длина)"}, "hardware_bom",
       groups(10, 10, 10), "green", reliable, "Система выбрала"},
      {"9 vs 9, none matched", {"Марка"}, "km_kmd", groups(9, 9, 0), "red", unfit, overlap_detail},
      {"9 vs 9, one matched", {"Марка"}, "km_kmd", groups(9, 9, 1), "green", reliable, ""},
      {"10/20, 3 matched", {"Марка"}, "km_kmd", groups(10, 20, 3), "red", unfit, overlap_detail},
      {"10/20, 4 matched", {"Марка"}, "km_kmd", groups(10, 20, 4), "yellow", attention, "Есть дубли"},
      {"10/20, 7 matched (0.7)", {"Марка"}, "km_kmd", groups(10, 20, 7), "green", reliable, ""},
      {"20/20, 7 matched (0.35)", {"Марка"}, "km_kmd", groups(20, 20, 7), "yellow", attention, ""},
      {"duplicates", {"Марка"}, "km_kmd", dup, "yellow", attention, ""},
      {"empty keys", {"Марка"}, "km_kmd", empty, "yellow", attention, ""},
      {"no statistics", {"Марка"}, "km_kmd", std::nullopt, "green", reliable, ""},
      {"all zero", {"Марка"}, "generic", KeyPreviewStats{}, "green", reliable, ""},
      {"Rev02 without rows", {"Марка"}, "km_kmd", groups(5, 0, 0), "green", reliable, ""},
  };
  for (const Case& c : cases) {
    // A null pointer stands for "not counted yet", which differs from figures that are all zero.
    const KeyVerdict v = _key_quality_status(c.profile, c.key, c.stats ? &*c.stats : nullptr);
    EXPECT_EQ(v.level, c.level) << c.what;
    EXPECT_EQ(v.title, c.title) << c.what;
    // An empty expected start accepts any detail, so such rows check level, title and colour only.
    EXPECT_TRUE(v.detail.starts_with(c.detail_start)) << c.what << ": " << v.detail;
    const std::string_view color = c.level == "red"      ? kKeyVerdictRed
                                   : c.level == "yellow" ? kKeyVerdictYellow
                                                         : kKeyVerdictGreen;
    EXPECT_EQ(v.color, color) << c.what;
  }
}

TEST(KeyPreviewTextTest, WhatTheDialogShows) {
  KeyPreviewStats s = groups(3, 4, 2);
  s.dup_rev01 = 1;
  s.empty_rev02 = 5;
  // The row counts are passed in separately; here they add up with the figures: 4 = 3 + 1 + 0 and
  // 9 = 4 + 0 + 5.
  EXPECT_EQ(key_preview_text(4, 9, s),
            "Rev01: строк 4, ключей 3, дублей 1, пустых 0\n"
            "Rev02: строк 9, ключей 4, дублей 0, пустых 5\n"
            "Совпадут групп: 2 | Только Rev01: 1 | Только Rev02: 2");
  EXPECT_EQ(key_fields_text({"A", "B", "C"}), "A + B + C");
  EXPECT_EQ(key_fields_text({}), "—");

  const KeyVerdict none = _key_quality_status("km_kmd", {}, nullptr);
  EXPECT_EQ(key_verdict_text(none), "Ключ не выбран.\nНажмите «Рекомендованный» или выберите стабильные поля.");
  EXPECT_EQ(key_verdict_color(none), "#ff5a5f");
  // With an empty title the line break goes too, and the detail is trimmed.
  EXPECT_EQ(key_verdict_text(KeyVerdict{"green", "", "", " detail "}), "detail");
  // A verdict with nothing set still gets a colour, the green one.
  EXPECT_EQ(key_verdict_color(KeyVerdict{}), "#33d17a");
}

}  // namespace
}  // namespace zelpan
