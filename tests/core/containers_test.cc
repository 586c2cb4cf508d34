/*
 * Checks two containers: OrderedMap, which iterates in order of first insertion, and LruMemo, a
 * bounded memo that drops the entry unused for longest. The larger cases push both past their
 * small sizes, through index growth and constant eviction.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/lru_memo.h"
#include "core/ordered_map.h"

namespace zelpan {
namespace {

TEST(OrderedMapTest, KeepsFirstInsertionOrder) {
  OrderedMap<std::string, int> m;
  m.set("b", 1);
  m.set("a", 2);
  // Setting an existing key replaces its value but leaves it in first place.
  m.set("b", 3);
  m["c"] = 4;
  std::vector<std::string> keys;
  for (const auto& [k, v] : m) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(m.at("b"), 3);
  EXPECT_TRUE(m.erase("a"));
  EXPECT_EQ(*m.find("c"), 4);
  EXPECT_EQ(m.find("a"), nullptr);
  EXPECT_THROW(m.at("a"), std::out_of_range);
}

// Small maps are scanned, larger ones indexed; both must agree through growth, erasure and copies.
TEST(OrderedMapTest, LookUpHoldsAcrossGrowthErasureAndCopies) {
  OrderedMap<std::string, int> m;
  for (int i = 0; i < 300; ++i) m.set("k" + std::to_string(i), i);
  for (int i = 0; i < 300; i += 3) m.set("k" + std::to_string(i), -i);  // replaced keys keep their place
  // Erases k1, k8, k15 and so on, the numbers with remainder 1 by 7, which the expected list
  // skips.
  for (int i = 1; i < 300; i += 7) EXPECT_TRUE(m.erase("k" + std::to_string(i)));
  EXPECT_FALSE(m.erase("k1"));
  const OrderedMap<std::string, int> copy = m;
  std::vector<int> expected;
  for (int i = 0; i < 300; ++i) {
    if (i % 7 == 1) continue;
    expected.push_back(i % 3 == 0 ? -i : i);
  }
  // The cast gives both pointers one type; the braced list could not be deduced from a mix of
  // const and non-const.
  for (const OrderedMap<std::string, int>* map : {static_cast<const OrderedMap<std::string, int>*>(&m), &copy}) {
    std::vector<int> values;
    for (const auto& [k, v] : *map) {
      values.push_back(v);
      ASSERT_NE(map->find(k), nullptr) << k;
      EXPECT_EQ(*map->find(k), v);
    }
    EXPECT_EQ(values, expected);
    EXPECT_EQ(map->find("k8"), nullptr);
    EXPECT_FALSE(map->contains("k300"));
  }
  // Shrinking back below the scan limit and growing again.
  OrderedMap<std::string, int> small;
  small.reserve(40);
  for (int i = 0; i < 12; ++i) small["s" + std::to_string(i)] = i;
  // Leaves s10 and s11, so s10 must still be in front after the map grows again.
  for (int i = 0; i < 10; ++i) small.erase("s" + std::to_string(i));
  EXPECT_EQ(small.size(), 2u);
  EXPECT_EQ(small.at("s11"), 11);
  for (int i = 20; i < 40; ++i) small.set("s" + std::to_string(i), i);
  EXPECT_EQ(small.at("s39"), 39);
  EXPECT_EQ(small.items().front().first, "s10");
  small.clear();
  EXPECT_TRUE(small.empty());
  EXPECT_EQ(small.find("s39"), nullptr);
}

TEST(LruMemoTest, DropsTheLeastRecentlyUsed) {
  LruMemo<int, int> memo(2);
  memo.put(1, 10);
  memo.put(2, 20);
  EXPECT_EQ(memo.get(1), 10);  // 2 becomes the oldest
  // The memo holds two entries, so this drops key 2; key 1 was read more recently.
  memo.put(3, 30);
  EXPECT_EQ(memo.get(2), std::nullopt);
  EXPECT_EQ(memo.get(1), 10);
  EXPECT_EQ(memo.get(3), 30);
  // A put on a key already held returns the stored 30 and not the new 99.
  EXPECT_EQ(memo.put(3, 99), 30);
}

TEST(LruMemoTest, StaysConsistentUnderTwoThreads) {
  LruMemo<int, int> memo(64);
  auto work = [&memo](int seed) {
    for (int i = 0; i < 20000; ++i) {
      // Both threads run through all 200 keys, as 7 and 200 share no factor. With room for 64,
      // entries are dropped and computed again throughout, and the memo ends exactly full.
      const int key = (i * 7 + seed) % 200;
      EXPECT_EQ(memo.get_or_compute(key, [key] { return key * 3; }), key * 3);
    }
  };
  std::thread a(work, 1);
  std::thread b(work, 2);
  a.join();
  b.join();
  EXPECT_EQ(memo.size(), 64u);
}

}  // namespace
}  // namespace zelpan
