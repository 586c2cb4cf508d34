/*
 * Cleans report text and classifies it with fixed substring and regex rules. The entry points keep
 * no state between calls; what they share is the constant tables and the patterns, each compiled
 * at its first use. Cleaning comes first in the intended flow, because the empty meta lines are
 * compared as exact text in the spacing that clean_text produces. The label, risk and coating
 * rules fold the case of a copy and search that, so their table words must be stored in the
 * matching case.
 */
#include "exporter/report_text.h"

#include "core/text.h"
#include "core/regex.h"

namespace zelpan::pdf_report {

namespace {

const std::string kWs(kSpaceClass);

// Bracketed raw field names such as "[raw_length_mm]"; short groups like "[мм]" are units and stay.
const Regex& raw_field_re() {
  // At least eight characters must stand between the brackets, so "[мм]" stays while
  // "[raw_length_mm]" goes, together with the white space before it. The function-local static is
  // compiled once, and the language makes that first call thread-safe.
  static const Regex re(kWs + "*\\[[^\\]]{8,}\\]");
  return re;
}
const Regex& space_re() {
  // Line feeds are left out of this class on purpose of the result: collapsing blanks must not
  // join the lines of a text.
  static const Regex re("[ \\t\\x{A0}]+");
  return re;
}
const Regex& area_unit_re() {
  // The unit has two characters in its brackets, too few for raw_field_re, so it is still there
  // when this pattern runs.
  static const Regex re("\\bS\\[м2\\]" + kWs + "+", Regex::kCaseless);
  return re;
}
const Regex& pipe_re() {
  static const Regex re(kWs + "*\\|" + kWs + "*");
  return re;
}
const Regex& block_number_re() {
  static const Regex re("блок" + kWs + "*([0-9]+)", Regex::kCaseless);
  return re;
}

// Pictograms the pane uses as bullets; they carry no meaning on paper.
constexpr std::array<std::string_view, 7> kPictograms = {"✎", "◉", "●", "□", "■", "▢", "▪"};

// Whole lines, compared exactly. "DP:|Чертёж:" matches after clean_text has put blanks around the
// bar, and "Чертёж: None" after it has turned "None" into "-".
constexpr std::array<std::string_view, 5> kEmptyMetaLines = {"DP:", "Чертёж:", "DP: | Чертёж:", "Чертёж: -",
                                                             "DP: | Чертёж: -"};

// Lower-case stems, searched in lower-cased text: "покрыт" finds "покрытие" as well as "покрытия".
constexpr std::array<std::string_view, 5> kCoatingAreaTokens = {"акз", "огз", "грунт", "окраска", "покрыт"};

struct BlockTag {
  std::string_view digits;
  std::string_view tag;
};
constexpr std::array<BlockTag, 5> kBlockTags = {{
    {"1", "block_doc"},
    {"2", "block_mass"},
    {"3", "block_rework"},
    {"4", "block_coating"},
    {"5", "block_fire"},
}};

bool has_total_word(std::string_view low) { return contains(low, "всего") || contains(low, "всех"); }

bool has_coating_token(std::string_view low) {
  for (std::string_view t : kCoatingAreaTokens) {
    if (contains(low, t)) return true;
  }
  return false;
}

// Replaces the label (everything up to and including the first colon, on the first line) by `label`.
std::string replace_label(std::string_view line, std::string_view label) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::string(line);
  // A colon on a later line belongs to that line's text, so a first line without one leaves the
  // whole text as it was.
  const std::size_t lf = line.find('\n');
  if (lf != std::string_view::npos && lf < colon) return std::string(line);
  std::string out(label);
  // The old colon is dropped with the old label, so `label` must bring its own. The rest keeps its
  // leading blank: " 12" after "Грунт всего:" gives "Грунт всего: 12".
  out.append(line.substr(colon + 1));
  return out;
}

}  // namespace

std::string clean_text(std::string_view value) {
  // Re-encoding turns malformed bytes into U+FFFD, so the patterns below always see valid UTF-8.
  std::string s = from_u32(to_u32(value));
  // Pairs go before single carriage returns; in the other order each CRLF would become two line
  // feeds.
  s = replace_all(s, "\r\n", "\n");
  s = replace_all(s, "\r", "\n");
  s = replace_all(s, "−", "-");
  s = replace_all(s, "∑", "");
  for (std::string_view p : kPictograms) s = replace_all(s, p, "");
  s = replace_all(s, "None", "-");
  s = raw_field_re().replace(s, "");
  s = area_unit_re().replace(s, "");
  s = pipe_re().replace(s, " | ");
  // Runs after the removals and the bar rule, so the blanks they leave side by side shrink to one.
  s = space_re().replace(s, " ");
  return std::string(trim(s));
}

std::string clean_text(const Value& value) {
  if (value.is_none()) return {};
  return clean_text(to_text(value));
}

std::string field_label_normalize(std::string_view line) {
  const std::string low = to_lower(line);
  // The total rule stands before the per-item rule, so an АКЗ line holding both "всего" and "1 шт"
  // gets the total label.
  if (contains(low, "площадь акз") && has_total_word(low)) return replace_label(line, "Площадь АКЗ всего:");
  if (contains(low, "площадь акз") && contains(low, "1 шт")) return replace_label(line, "Площадь АКЗ 1 шт.:");
  if (contains(low, "грунт") && has_total_word(low)) return replace_label(line, "Грунт всего:");
  if (contains(low, "под огз") && has_total_word(low)) return replace_label(line, "Площадь ОГЗ всего:");
  return std::string(line);
}

bool line_is_empty_meta(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty()) return true;
  for (std::string_view m : kEmptyMetaLines) {
    if (t == m) return true;
  }
  return false;
}

std::string detect_risk_tag(std::string_view text, std::string_view fallback) {
  const std::string up = to_upper(text);
  // The loop runs over the table, not over the text: with "внимание" first and "критично" later in
  // the text, the result is still "risk_critical".
  for (const RiskWord& rw : RISK_WORDS) {
    if (contains(up, rw.word)) return std::string(rw.tag);
  }
  return std::string(fallback);
}

std::vector<TextTag> collapse_area_pairs(const std::vector<TextTag>& lines) {
  // A separate pass looks for the total first, since it may stand after the per-item lines it
  // replaces.
  bool has_total = false;
  for (const auto& [text, tag] : lines) {
    const std::string low = to_lower(text);
    if (has_coating_token(low) && has_total_word(low)) {
      has_total = true;
      break;
    }
  }
  if (!has_total) return lines;
  std::vector<TextTag> out;
  for (const auto& line : lines) {
    const std::string low = to_lower(line.first);
    // The total need not name the same coating: "Грунт всего: 5" also drops "АКЗ 1 шт.: 2". Lines
    // without a coating token stay.
    if (has_coating_token(low) && contains(low, "1 шт")) continue;
    out.push_back(line);
  }
  return out;
}

std::string block_color_tag_from_title(std::string_view title) {
  const std::string s = from_u32(to_u32(title));
  const auto m = block_number_re().search(s);
  if (!m || !m->matched(1)) return {};
  for (const BlockTag& bt : kBlockTags) {
    // The whole digit run is compared as text, so "Блок 3" gives "block_rework", while "Блок 12"
    // yields "12" and matches no entry.
    if (m->group(1) == bt.digits) return std::string(bt.tag);
  }
  return {};
}

}  // namespace zelpan::pdf_report
