// The key statistics and the key verdict: how a candidate key groups the rows of the two loaded revisions,
// counted with the comparator's own row keys (so the preview shows exactly how the comparison will group
// them), and the red, yellow or green rating of the key from its fields' warnings and those counts. Also
// the texts the key dialog shows for them.
//
// Pure functions; the comparator is the window's and belongs to the event-loop thread, like these calls.
// The key dialog counts through KeyStatisticsCache (key_statistics_cache.h), which gives the same figures
// and keeps what it read between the dialog's clicks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/bom_comparator.h"
#include "models/bom_item.h"

namespace zelpan {

// How a key groups the rows. Keys are compared as exact texts; a row with an empty key is counted only in
// its revision's empty count. unique_revNN = matched + only_revNN.
struct KeyPreviewStats {
  std::int64_t unique_rev01 = 0;  // distinct non-empty keys of Rev01
  std::int64_t unique_rev02 = 0;
  std::int64_t dup_rev01 = 0;  // rows beyond the first of every key that several Rev01 rows share
  std::int64_t dup_rev02 = 0;
  std::int64_t empty_rev01 = 0;  // Rev01 rows whose key is empty
  std::int64_t empty_rev02 = 0;
  std::int64_t matched = 0;  // distinct keys found in both revisions
  std::int64_t only_rev01 = 0;
  std::int64_t only_rev02 = 0;

  bool operator==(const KeyPreviewStats&) const = default;
};

// The verdict's level ("red", "yellow", "green"), its colour ("#rrggbb"), a title and a one-line detail.
struct KeyVerdict {
  std::string level;
  std::string color;
  std::string title;
  std::string detail;

  bool operator==(const KeyVerdict&) const = default;
};

inline constexpr std::string_view kKeyVerdictRed = "#ff5a5f";
inline constexpr std::string_view kKeyVerdictYellow = "#f5c542";
inline constexpr std::string_view kKeyVerdictGreen = "#33d17a";

// The row key of one item as the comparator builds it for these key fields; "" when that fails.
std::string _make_preview_row_key(const BOMComparator& comparator, const BomItem& item,
                                  const std::vector<std::string>& key_fields);

// The statistics of a key over the items of both revisions (an empty list counts as no rows).
KeyPreviewStats _calc_key_preview_stats(const BOMComparator& comparator, const ItemList& rev01_items,
                                        const ItemList& rev02_items, const std::vector<std::string>& key_fields);

// The verdict of a key for a profile; `stats` null reads as all zeros. The first rule that applies: no key
// fields; a key field warned about for the profile; rows on both sides but no common key; at least 10
// groups on the smaller side with an overlap (matched / smaller side) under 0.35 (all red); duplicates,
// empty keys, a soft warning or an overlap under 0.7 at 10 groups or more (yellow); else green.
KeyVerdict _key_quality_status(std::string_view profile_id, const std::vector<std::string>& key_fields,
                               const KeyPreviewStats* stats);

// ---- What the key dialog shows ---------------------------------------------------------------------------

// The current key: the fields joined by " + ", or "—" when there are none.
std::string key_fields_text(const std::vector<std::string>& key_fields);

// The verdict's colour, "#33d17a" when it has none.
std::string key_verdict_color(const KeyVerdict& verdict);

// The verdict's title, a line break and its detail, trimmed at both ends.
std::string key_verdict_text(const KeyVerdict& verdict);

// A count in plain decimal digits.
std::string _fmt_num(std::int64_t v);

// The three lines of the statistics:
//   "Rev01: строк N, ключей N, дублей N, пустых N"
//   "Rev02: строк N, ключей N, дублей N, пустых N"
//   "Совпадут групп: N | Только Rev01: N | Только Rev02: N"
// with the numbers of items of the loaded revisions as "строк".
std::string key_preview_text(std::size_t rev01_rows, std::size_t rev02_rows, const KeyPreviewStats& stats);

}  // namespace zelpan
