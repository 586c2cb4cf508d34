/*
 * Rates a candidate key by grouping the rows of both revisions and turns the result into dialog
 * texts. Row keys from the comparator are tallied per revision, the tallies become counts of
 * unique, repeated, empty and shared keys, and the rating combines those counts with the warnings
 * about the key's fields. The rating takes the counts by pointer and does not compute them, so the
 * caller must pass those of the same key. Nothing is kept between calls.
 */
#include "view/key_statistics.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "core/text.h"
#include "view/key_rules.h"

namespace zelpan {

namespace {

// Both counts start at zero, so a key met in one revision keeps 0 for the other; the
// classification into matched and one-sided keys relies on this.
struct KeyCounts {
  std::int32_t rev01 = 0;
  std::int32_t rev02 = 0;
};

KeyVerdict verdict(std::string_view level, std::string_view color, std::string_view title, std::string_view detail) {
  return {std::string(level), std::string(color), std::string(title), std::string(detail)};
}

constexpr std::string_view kUnfitTitle = "Ключ не подходит для сравнения.";

KeyVerdict no_key() {
  return verdict("red", kKeyVerdictRed, "Ключ не выбран.", "Нажмите «Рекомендованный» или выберите стабильные поля.");
}

KeyVerdict warned_field() {
  return verdict("red", kKeyVerdictRed, kUnfitTitle,
                 "В ключ попало служебное или изменяемое поле. Нажмите «Рекомендованный» или выберите другой ключ.");
}

// Serves two rules: no common key at all, and too small an overlap among many groups.
KeyVerdict no_overlap() {
  return verdict("red", kKeyVerdictRed, kUnfitTitle,
                 "По выбранному ключу почти нет совпадений между ревизиями. Система может принять изменения за "
                 "удаления и добавления.");
}

KeyVerdict needs_attention() {
  return verdict("yellow", kKeyVerdictYellow, "Ключ рабочий, но требует внимания.",
                 "Есть дубли, пустые ключи или неполное совпадение групп. Система сопоставит строки внутри групп "
                 "автоматически.");
}

KeyVerdict reliable() {
  return verdict("green", kKeyVerdictGreen, "Ключ надёжный. Можно сравнивать ревизии.",
                 "Система выбрала стабильные поля. Остальные колонки будут сравнены автоматически.");
}

}  // namespace

std::string _make_preview_row_key(const BOMComparator& comparator, const BomItem& item,
                                  const std::vector<std::string>& key_fields) {
  try {
    return comparator._make_row_key(item, key_fields);
  } catch (const std::exception&) {
    return {};
  }
}

KeyPreviewStats _calc_key_preview_stats(const BOMComparator& comparator, const ItemList& rev01_items,
                                        const ItemList& rev02_items, const std::vector<std::string>& key_fields) {
  const std::vector<std::string> keys01 = comparator.row_keys(rev01_items, key_fields);
  const std::vector<std::string> keys02 = comparator.row_keys(rev02_items, key_fields);
  KeyPreviewStats stats;
  // The keys live in the two lists for the whole count, so the map holds views of them.
  std::unordered_map<std::string_view, KeyCounts> counts;
  // Sized for the worst case, in which every row has a key of its own, so the map does not rehash
  // while counting.
  counts.reserve(keys01.size() + keys02.size());
  for (const std::string& key : keys01) {
    if (key.empty()) {
      ++stats.empty_rev01;
    } else {
      ++counts[key].rev01;
    }
  }
  for (const std::string& key : keys02) {
    if (key.empty()) {
      ++stats.empty_rev02;
    } else {
      ++counts[key].rev02;
    }
  }
  // Rev01 keys A, A, B and an empty one against Rev02 keys A, C give unique 2 and 2, dup 1 and 0,
  // empty 1 and 0, matched 1, only_rev01 1 and only_rev02 1.
  for (const auto& [key, n] : counts) {
    if (n.rev01 > 0) {
      ++stats.unique_rev01;
      stats.dup_rev01 += n.rev01 - 1;
    }
    if (n.rev02 > 0) {
      ++stats.unique_rev02;
      stats.dup_rev02 += n.rev02 - 1;
    }
    if (n.rev01 > 0 && n.rev02 > 0) {
      ++stats.matched;
    } else if (n.rev01 > 0) {
      // An entry exists only because some row had its key, so a key without Rev01 rows must come
      // from Rev02 and the last branch needs no test.
      ++stats.only_rev01;
    } else {
      ++stats.only_rev02;
    }
  }
  return stats;
}

KeyVerdict _key_quality_status(std::string_view profile_id, const std::vector<std::string>& key_fields,
                               const KeyPreviewStats* stats) {
  if (key_fields.empty()) return no_key();
  bool soft = false;
  for (const std::string& field : key_fields) {
    const std::string warning = _profile_key_field_warning(profile_id, field);
    if (warning.empty()) continue;
    // Both texts documented for _key_field_warning contain one of these words and end in red
    // whatever the counts say; `soft` is left for a warning worded otherwise.
    if (contains(warning, "Служебный") || contains(warning, "изменяемый")) return warned_field();
    soft = true;
  }
  // With all zeros none of the count rules below applies, so a null `stats` and fields without
  // warnings give green.
  const KeyPreviewStats s = stats ? *stats : KeyPreviewStats{};
  const std::int64_t u1 = s.unique_rev01;
  const std::int64_t u2 = s.unique_rev02;
  const std::int64_t dup = s.dup_rev01 + s.dup_rev02;
  const std::int64_t empty = s.empty_rev01 + s.empty_rev02;
  // At least 1, so that a side without keys does not make the smaller side zero.
  const std::int64_t min_groups = std::max<std::int64_t>(1, std::min(u1, u2));
  // The overlap is matched / min_groups; compared in whole numbers so that exactly 0.35 and 0.7 are exact.
  const bool overlap_under_035 = s.matched * 20 < min_groups * 7;
  // With 20 groups on the smaller side, 7 matches give 140 < 140 for the 0.35 test, so not red,
  // but 70 < 140 here, so yellow; 14 matches give 140 < 140 and pass both.
  const bool overlap_under_07 = s.matched * 10 < min_groups * 7;
  // Applies at any size, even one group against one, but needs keys on both sides: an empty
  // revision alone is not a mismatch.
  if (u1 > 0 && u2 > 0 && s.matched == 0) return no_overlap();
  // Below 10 groups a low share is not judged: 1 match out of 9 passes here and is not yellow for
  // its overlap either.
  if (min_groups >= 10 && overlap_under_035) return no_overlap();
  if (dup > 0 || empty > 0 || soft || (min_groups >= 10 && overlap_under_07)) return needs_attention();
  return reliable();
}

std::string key_fields_text(const std::vector<std::string>& key_fields) {
  return key_fields.empty() ? std::string("—") : join(key_fields, " + ");
}

std::string key_verdict_color(const KeyVerdict& verdict) {
  return verdict.color.empty() ? std::string(kKeyVerdictGreen) : verdict.color;
}

std::string key_verdict_text(const KeyVerdict& verdict) {
  // Trimming also removes the joining line break when the title or the detail is empty.
  return std::string(trim(verdict.title + "\n" + verdict.detail));
}

std::string _fmt_num(std::int64_t v) { return std::to_string(v); }

// The row totals come from the caller because the statistics do not hold them. When both describe
// the same lists, each side's rows equal its unique, repeated and empty counts together, as in 4 =
// 2 + 1 + 1.
std::string key_preview_text(std::size_t rev01_rows, std::size_t rev02_rows, const KeyPreviewStats& stats) {
  const auto rows = [](std::size_t n) { return _fmt_num(static_cast<std::int64_t>(n)); };
  return "Rev01: строк " + rows(rev01_rows) + ", ключей " + _fmt_num(stats.unique_rev01) + ", дублей " +
         _fmt_num(stats.dup_rev01) + ", пустых " + _fmt_num(stats.empty_rev01) + "\nRev02: строк " +
         rows(rev02_rows) + ", ключей " + _fmt_num(stats.unique_rev02) + ", дублей " + _fmt_num(stats.dup_rev02) +
         ", пустых " + _fmt_num(stats.empty_rev02) + "\nСовпадут групп: " + _fmt_num(stats.matched) +
         " | Только Rev01: " + _fmt_num(stats.only_rev01) + " | Только Rev02: " + _fmt_num(stats.only_rev02);
}

}  // namespace zelpan
