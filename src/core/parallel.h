// Running independent tasks on several threads, and a stable sort made of them: tasks 0 .. count-1, each thread (the caller's among them)
// taking the next free task, until all are done. The first exception any task throws stops the tasks not
// yet started and reaches the caller once every thread has stopped. Where no more threads can be started,
// those running (at least the caller's) share the tasks.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/cores.h"

namespace zelpan {

// The most threads one step of the program runs on.
inline constexpr std::size_t kMaxStepThreads = 8;

// The threads for a step over `n` items: one below `parallel_from` items, where starting threads would
// cost more than they save; else kMaxStepThreads.
constexpr std::size_t threads_for(std::size_t n, std::size_t parallel_from) {
  return n < parallel_from ? 1 : kMaxStepThreads;
}

// Runs work(task) for every task below `count` on at most `max_threads` threads (and never more than the
// process may use at once, nor more than there are tasks).
template <class Work>
void run_parallel(std::size_t count, std::size_t max_threads, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr error;
  std::mutex error_mu;
  const auto run = [&] {
    for (std::size_t task = next.fetch_add(1); task < count; task = next.fetch_add(1)) {
      try {
        work(task);
      } catch (...) {  // nothing may escape a thread; the caller rethrows it
        std::lock_guard<std::mutex> lock(error_mu);
        if (!error) error = std::current_exception();
        next.store(count);
      }
    }
  };
  const std::size_t threads = std::min({std::max<std::size_t>(max_threads, 1), usable_cores(), count});
  std::vector<std::thread> helpers;
  try {
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // No more threads: those started and this one share the tasks.
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (error) std::rethrow_exception(error);
}

// Runs work(begin, end) over the items 0 .. n-1 in slices of `slice` items, as run_parallel does.
template <class Work>
void run_parallel_slices(std::size_t n, std::size_t slice, std::size_t max_threads, Work&& work) {
  const std::size_t slices = (n + slice - 1) / slice;
  run_parallel(slices, max_threads, [&](std::size_t s) { work(s * slice, std::min(n, (s + 1) * slice)); });
}

// std::stable_sort of [first, last) by `less`, on at most `max_threads` threads: eight parts sorted side by
// side, then merged pairwise, each merge keeping the left part's elements ahead of equal ones from the
// right, so the order is exactly std::stable_sort's. A range under `parallel_from` elements is sorted on
// the caller's thread.
template <class It, class Less>
void parallel_stable_sort(It first, It last, Less less, std::size_t max_threads, std::size_t parallel_from = 8192) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n < parallel_from || max_threads <= 1) {
    std::stable_sort(first, last, less);
    return;
  }
  constexpr std::size_t kParts = 8;
  std::vector<It> bounds;
  for (std::size_t i = 0; i <= kParts; ++i) bounds.push_back(first + static_cast<std::ptrdiff_t>(n * i / kParts));
  run_parallel(kParts, max_threads, [&](std::size_t i) { std::stable_sort(bounds[i], bounds[i + 1], less); });
  for (std::size_t width = 1; width < kParts; width *= 2) {
    run_parallel(kParts / (2 * width), max_threads, [&](std::size_t pair) {
      const std::size_t left = pair * 2 * width;
      std::inplace_merge(bounds[left], bounds[left + width], bounds[left + 2 * width], less);
    });
  }
}

}  // namespace zelpan
