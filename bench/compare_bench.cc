// Speed of the revision comparison alone, over items made in memory (no workbook is read).
//
//   compare_bench [--rows N] [--shared N] [--repeat R]
//       1. N items (default 100000) of 21 columns against a second revision with about 1% removed, 1% added
//          and 5% changed, keyed by mark, every other column compared;
//       2. N items (default 20000) that all share one key, against a second revision with the same share
//          of removals, additions and changes.
//       For each: the indexing of both revisions, the matching, their sum against the 0.5 s target, and
//       the four counts. Each time is the best of R runs (default 3). Peak memory of the process comes last.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comparator/bom_comparator.h"

namespace {

using namespace zelpan;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A row of a read: raw cells against a header table shared by every item of the revision, attributes
// looked up by column, compared fields taken from the raw cells as the real items take them.
class BenchItem : public BomItem {
 public:
  BenchItem(RawFields raw, std::int64_t row) : raw_(std::move(raw)), row_(row) {}

  Value get_attribute(std::string_view name) const override {
    static constexpr std::pair<std::string_view, std::string_view> kColumns[] = {
        {"mark", "Марка"}, {"dp", "DP"}, {"element_name", "Наименование"}, {"axis", "Ось"}};
    for (const auto& [attr, header] : kColumns) {
      if (name == attr) {
        const Value* v = raw_.find(header);
        return v ? *v : Value();
      }
    }
    return Value();
  }
  std::int64_t row_number() const override { return row_; }
  const RawFields& raw_fields() const override { return raw_; }
  const std::vector<std::string>& raw_headers() const override { return raw_.table()->headers(); }
  FieldMap get_significant_fields(const std::vector<std::string>* selected) const override {
    FieldMap out;
    if (!selected) return out;
    out.reserve(selected->size());
    for (const std::string& name : *selected) {
      const Value* v = raw_.find(name);
      out.set(name, v ? *v : get_attribute(name));
    }
    return out;
  }

 private:
  RawFields raw_;
  std::int64_t row_;
};

const std::vector<std::string> kHeaders = {
    "№",        "Марка",     "DP",          "Кол-во",       "Ось",      "Наименование", "Лист",
    "Чертеж",   "Ревизия",   "Габарит",     "Профиль",      "Вес 1 шт", "Вес всех",     "Вес 1 шт со сваркой",
    "Вес всех со сваркой", "Тип ЛКП", "RAL", "Огнезащита", "S общая",  "S АКЗ",        "S грунт"};

std::vector<Value> make_row(std::mt19937_64& rng, std::int64_t n, const std::string& mark) {
  std::uniform_int_distribution<int> qty(1, 12);
  std::uniform_real_distribution<double> weight(1.0, 900.0);
  static const char* kNames[] = {"Балка", "Колонна", "Связь", "Ригель", "Стойка", "Прогон"};
  static const char* kProfiles[] = {"I20Б1", "I30Ш1", "Тр.100х6", "L75х6", "[20П", "PL10х200"};
  static const char* kCoatings[] = {"АКЗ-1", "АКЗ-2", "ГФ-021"};
  static const char* kRal[] = {"7035", "9005", "5015"};
  const int q = qty(rng);
  const double w = std::round(weight(rng) * 100.0) / 100.0;
  return {Value(n),
          Value(mark),
          Value("DP-" + std::to_string(n % 40)),
          Value(q),
          Value("А-" + std::to_string(n % 30) + "/" + std::to_string(n % 7)),
          Value(kNames[n % 6]),
          Value(n % 50 + 1),
          Value("КМД-" + std::to_string(n / 500)),
          Value(n % 3),
          Value(std::to_string(100 + n % 900) + "x" + std::to_string(200 + n % 300)),
          Value(kProfiles[n % 6]),
          Value(w),
          Value(w * q),
          Value(w * 1.01),
          Value(w * 1.01 * q),
          Value(kCoatings[n % 3]),
          Value(kRal[n % 3]),
          Value(n % 4 ? "R15" : ""),
          Value(w / 40.0),
          Value(w / 45.0),
          Value(w / 50.0)};
}

struct Revisions {
  ItemList rev01;
  ItemList rev02;
};

// `shared_key`: every mark is the same, so that all items fall under one key.
Revisions make_revisions(std::int64_t rows, bool shared_key) {
  std::mt19937_64 rng(20240131);
  auto table = std::make_shared<const HeaderTable>(kHeaders);
  std::vector<std::vector<Value>> base;
  base.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t n = 1; n <= rows; ++n) {
    base.push_back(make_row(rng, n, shared_key ? std::string("Б-1") : "Б-" + std::to_string(n)));
  }
  Revisions out;
  for (std::int64_t n = 0; n < rows; ++n) {
    out.rev01.push_back(std::make_shared<const BenchItem>(RawFields(table, base[static_cast<std::size_t>(n)]), n + 5));
  }
  std::uniform_int_distribution<int> percent(0, 99);
  std::int64_t next = rows + 1;
  for (std::int64_t n = 0; n < rows; ++n) {
    const int roll = percent(rng);
    if (roll == 0) continue;  // removed
    std::vector<Value> row = base[static_cast<std::size_t>(n)];
    if (roll <= 5) {  // changed: quantity and the weights that follow it, or the colour
      if (roll % 2) {
        row[3] = Value(row[3].as_int() + 1);
        row[12] = Value(row[11].as_double() * static_cast<double>(row[3].as_int()));
      } else {
        row[16] = Value("1028");
      }
    }
    out.rev02.push_back(std::make_shared<const BenchItem>(RawFields(table, std::move(row)), n + 5));
    if (roll == 99) {  // added
      const std::int64_t id = next++;
      out.rev02.push_back(std::make_shared<const BenchItem>(
          RawFields(table, make_row(rng, id, shared_key ? std::string("Б-1") : "Б-" + std::to_string(id))), id + 5));
    }
  }
  return out;
}

struct Run {
  double load = 1e9;
  double compare = 1e9;
  ComparisonStats stats;
};

void measure(const char* title, const Revisions& revs, int repeat) {
  const std::vector<std::string> keys{"Марка"};
  std::vector<std::string> selected;
  for (const std::string& h : kHeaders) {
    if (h != "Марка") selected.push_back(h);
  }
  // What the items themselves cost: one read of the compared fields of every item.
  double reads = 1e9;
  for (int r = 0; r < repeat; ++r) {
    const auto start = Clock::now();
    std::size_t n = 0;
    for (const ItemList* list : {&revs.rev01, &revs.rev02}) {
      for (const ItemPtr& it : *list) n += it->get_significant_fields(&selected).size();
    }
    reads = std::min(reads, seconds_since(start));
    if (n == 0) std::printf("no fields\n");
  }
  double copy = 1e9;
  Run best;
  for (int r = 0; r < repeat; ++r) {
    BOMComparator cmp;
    auto start = Clock::now();
    cmp.load_revision(revs.rev01, 1, keys);
    cmp.load_revision(revs.rev02, 2, keys);
    const double load = seconds_since(start);
    start = Clock::now();
    const ComparisonResult result = cmp.compare(selected);
    const double compare = seconds_since(start);
    start = Clock::now();
    const ComparisonResult again = cmp.get_results();
    copy = std::min(copy, seconds_since(start));
    if (load + compare < best.load + best.compare) best = {load, compare, result.stats};
  }
  const double total = best.load + best.compare;
  std::printf("%s: %zu x %zu items, %zu columns\n", title, revs.rev01.size(), revs.rev02.size(), kHeaders.size());
  std::printf("  index both revisions  %.3f s\n", best.load);
  std::printf("  match and compare     %.3f s\n", best.compare);
  std::printf("  (of which the items' own reads of their compared fields %.3f s; a copy of the result %.3f s)\n",
              reads, copy);
  std::printf("  comparison alone      %.3f s  (target < 0.5 s: %s)\n", total, total < 0.5 ? "met" : "MISSED");
  std::printf("  +%lld added, -%lld removed, %lld changed, %lld unchanged\n",
              static_cast<long long>(best.stats.added_count), static_cast<long long>(best.stats.removed_count),
              static_cast<long long>(best.stats.changed_count), static_cast<long long>(best.stats.unchanged_count));
}

}  // namespace

int main(int argc, char** argv) {
  std::int64_t rows = 100000;
  std::int64_t shared = 20000;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(argv[i], "--rows") && has_value) {
      rows = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--shared") && has_value) {
      shared = std::atoll(argv[++i]);
    } else if (!std::strcmp(argv[i], "--repeat") && has_value) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--rows N] [--shared N] [--repeat R]\n", argv[0]);
      return 2;
    }
  }
  try {
    measure("distinct keys", make_revisions(rows, false), repeat);
    measure("one shared key", make_revisions(shared, true), repeat);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
