// Text rules of the inspector PDF report: the cleaning every text gets before it reaches a page, the
// standard labels of area lines, the risk words that give a line or a card its colour tag, and the block
// number of a card title. Pure functions over constant tables; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"

namespace zelpan::pdf_report {

// A report body line: its text and its colour tag (empty for none).
using TextTag = std::pair<std::string, std::string>;

struct RiskWord {
  std::string_view word;  // upper case
  std::string_view tag;
};

// Searched in this order: the gravest word first, so the first word a text contains decides.
inline constexpr std::array<RiskWord, 7> RISK_WORDS = {{
    {"КРИТИЧНО", "risk_critical"},
    {"КРИТИЧНО!", "risk_critical"},
    {"ВЫСОКИЙ", "risk_high"},
    {"СРЕДНИЙ", "risk_medium"},
    {"ВНИМАНИЕ", "risk_info"},
    {"ИНФО", "risk_info"},
    {"СЛЕДСТВИЕ", "risk_info"},
}};

// The text as it may appear on a page: line ends unified to LF, the minus sign as "-", the summation sign
// and the pane's pictograms removed, "None" as "-", raw bracketed field names and the "S[м2]" unit prefix
// removed, " | " around every bar, runs of blanks, tabs and no-break spaces as one blank, trimmed.
// Malformed UTF-8 bytes become U+FFFD.
std::string clean_text(std::string_view value);
inline std::string clean_text(const std::string& value) { return clean_text(std::string_view(value)); }
inline std::string clean_text(const char* value) { return clean_text(std::string_view(value)); }
// Same for any value: none gives the empty text, others their text form.
std::string clean_text(const Value& value);

// The line with the standard label ("Площадь АКЗ всего:", "Площадь АКЗ 1 шт.:", "Грунт всего:",
// "Площадь ОГЗ всего:") in place of its own label, when one of the area rules applies.
std::string field_label_normalize(std::string_view line);

// True when the trimmed line is empty or an empty meta line such as "DP: | Чертёж: -".
bool line_is_empty_meta(std::string_view line);

// The tag of the first word of RISK_WORDS that the upper-cased text contains (substring search),
// else `fallback` (empty for none).
std::string detect_risk_tag(std::string_view text, std::string_view fallback = {});

// Drops the per-item ("1 шт") coating-area lines when the same lines hold a total ("всего"/"всех") one.
std::vector<TextTag> collapse_area_pairs(const std::vector<TextTag>& lines);

// "block_doc" ... "block_fire" for the first "блок N" (N 1 to 5) in the title, else empty.
std::string block_color_tag_from_title(std::string_view title);

}  // namespace zelpan::pdf_report
