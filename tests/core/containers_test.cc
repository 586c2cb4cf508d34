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

TEST(LruMemoTest, DropsTheLeastRecentlyUsed) {
  LruMemo<int, int> memo(2);
  memo.put(1, 10);
  memo.put(2, 20);
  EXPECT_EQ(memo.get(1), 10);  // 2 becomes the oldest
  memo.put(3, 30);
  EXPECT_EQ(memo.get(2), std::nullopt);
  EXPECT_EQ(memo.get(1), 10);
  EXPECT_EQ(memo.get(3), 30);
  EXPECT_EQ(memo.put(3, 99), 30);
}

TEST(LruMemoTest, StaysConsistentUnderTwoThreads) {
  LruMemo<int, int> memo(64);
  auto work = [&memo](int seed) {
    for (int i = 0; i < 20000; ++i) {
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
