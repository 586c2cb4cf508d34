#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace zelpan {
namespace {

// Every task runs exactly once, whatever the threads; the slices cover the items without gaps or overlap.
TEST(ParallelTest, EveryTaskRunsOnceAndSlicesCoverTheItems) {
  for (const std::size_t threads : {1u, 3u, 8u}) {
    std::vector<std::atomic<int>> runs(1000);
    run_parallel(runs.size(), threads, [&](std::size_t task) { ++runs[task]; });
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << threads << " threads, task " << i;

    std::vector<std::atomic<int>> covered(10007);
    run_parallel_slices(covered.size(), 256, threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) ++covered[i];
    });
    for (std::size_t i = 0; i < covered.size(); ++i) ASSERT_EQ(covered[i].load(), 1) << threads << " threads, item " << i;
  }
  run_parallel(0, 8, [](std::size_t) { FAIL() << "no task to run"; });
}

// A task's exception reaches the caller once every thread has stopped; tasks not yet started stay so.
// The tasks after the failing one wait until it has failed and then take 20 ms each (a busy machine could
// otherwise run them all while the failing task's thread sleeps), so only the few taken before its error
// stops the rest run after it.
TEST(ParallelTest, AFailingTaskStopsTheRestAndItsErrorReachesTheCaller) {
  std::atomic<int> ran{0};
  std::atomic<bool> failed{false};
  EXPECT_THROW(run_parallel(100000, 4,
                            [&](std::size_t task) {
                              ++ran;
                              if (task == 10) {
                                failed = true;
                                throw std::runtime_error("task 10");
                              }
                              if (task < 10) return;
                              const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                              while (!failed && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            }),
               std::runtime_error);
  EXPECT_LT(ran.load(), 100);
}

// The parallel stable sort gives std::stable_sort's order exactly: equal keys keep their places' order.
TEST(ParallelTest, StableSortGivesTheOrderOfTheStandardOne) {
  std::mt19937 rng(17);
  for (const std::size_t n : {0u, 1u, 8191u, 8192u, 8199u, 50003u}) {
    std::vector<std::pair<int, std::size_t>> values;
    std::uniform_int_distribution<int> key(0, 300);  // many equal keys
    for (std::size_t i = 0; i < n; ++i) values.emplace_back(key(rng), i);
    const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::vector<std::pair<int, std::size_t>> expected = values;
    std::stable_sort(expected.begin(), expected.end(), by_key);
    parallel_stable_sort(values.begin(), values.end(), by_key, 8);
    ASSERT_EQ(values, expected) << n;
  }
}

}  // namespace
}  // namespace zelpan
