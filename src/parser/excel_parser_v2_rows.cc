// Row and cell services of the profile-driven reader: header map, row classification, key normalisation,
// and the text and number forms of cells.

#include <algorithm>
#include <array>
#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "parser/excel_parser_v2.h"
#include "parser/profile_detector.h"

namespace zelpan {

namespace {

// A row holding one of these is a sub-header row, whatever numbers it has.
constexpr std::array<std::string_view, 8> kSubHeaderMarkers = {"1 шт", "1шт", "всех", "всего", "кг", "шт", "м2", "м²"};

constexpr std::size_t kClassifierCells = 20;
constexpr std::size_t kEmptyTestCells = 80;
constexpr std::size_t kNumberingMinFilled = 8;
constexpr double kNumberingShare = 0.8;

// Clamped to the row's own size, so a row shorter than the limit is taken whole.
RowView prefix(RowView row, std::size_t n) { return row.first(std::min(row.size(), n)); }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Latin A-Z, a-z and Cyrillic U+0410-U+044F (so neither "Ё" nor "ё").
bool is_key_letter(char32_t cp) {
  return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') || (cp >= U'\u0410' && cp <= U'\u044F');
}

}  // namespace

// Builds one text per column from two header rows, with columns numbered from 1. Main "Вес", ""
// over sub "шт", "всего" gives {1, "вес шт"} and {2, "вес всего"}, since norm lowers the text. A
// column blank in both rows gets no entry, so an entry's place in the map is not its column
// number.
HeaderMap UniversalExcelParser::build_header_map_from_rows(RowView main_row, RowView sub_row) {
  const std::size_t width = std::max(main_row.size(), sub_row.size());
  HeaderMap out;
  std::string carried;
  for (std::size_t i = 0; i < width; ++i) {
    std::string main = i < main_row.size() ? norm(main_row[i]) : std::string();
    const std::string sub = i < sub_row.size() ? norm(sub_row[i]) : std::string();
    if (!main.empty()) {
      // Kept across blank columns until the next main text, so a sub-header further right still
      // takes the last main header seen.
      carried = main;
    } else if (!sub.empty() && !carried.empty()) {
      // The empty part of a main header merged over a group of sub-headers.
      main = carried;
    }
    std::string text(trim(main + " " + sub));
    if (!text.empty()) out.push_back({static_cast<std::int64_t>(i + 1), std::move(text)});
  }
  return out;
}

// Joins the filled cells among the first max_cols with single spaces; a skipped empty cell leaves
// no gap, so column positions cannot be recovered from the text.
std::string UniversalExcelParser::row_text_values(RowView row, std::int64_t max_cols) {
  std::string out;
  if (max_cols <= 0) return out;
  bool first = true;
  for (const Value& v : prefix(row, static_cast<std::size_t>(max_cols))) {
    if (!has_value(v)) continue;
    if (!first) out += ' ';
    out += to_text(v);
    first = false;
  }
  return out;
}

bool UniversalExcelParser::looks_like_data_row_values(RowView row) {
  std::vector<std::string> tokens;
  for (const Value& v : prefix(row, kClassifierCells)) {
    if (has_value(v)) tokens.emplace_back(trim(to_text(v)));
  }
  if (tokens.empty()) return false;
  // The markers are sought in the lower-cased joined text, so "ШТ" in one of the leading cells
  // rejects the row before its numbers are counted.
  const std::string text = to_lower(join(tokens, " "));
  for (std::string_view marker : kSubHeaderMarkers) {
    if (contains(text, marker)) return false;
  }
  int numeric = 0;
  int identifiers = 0;
  for (const std::string& token : tokens) {
    std::u32string compact = to_u32(token);
    // Spaces inside a cell go, so "1 234" counts as one number here.
    std::erase(compact, U' ');
    if (ProfileDetector::is_numeric_token(compact)) {
      ++numeric;
    } else if (ProfileDetector::is_identifier_token(compact)) {
      ++identifiers;
    }
  }
  // Three numbers suffice alone; two need an identifier beside them, as in "2", "350", "Б-1"; two
  // identifiers need no number.
  return numeric >= 3 || (numeric >= 2 && identifiers >= 1) || identifiers >= 2;
}

bool UniversalExcelParser::looks_like_numbers_row_values(RowView row) {
  std::size_t filled = 0;
  std::size_t numbers = 0;
  for (const Value& v : prefix(row, kClassifierCells)) {
    if (!has_value(v)) continue;
    ++filled;
    const std::string text = to_text(v);
    const std::string_view t = trim(text);
    if (!t.empty() && t.size() <= 3 && std::all_of(t.begin(), t.end(), is_ascii_digit)) ++numbers;
  }
  // The minimum is tested first, which also keeps an empty row from dividing by zero. Of 8 filled
  // cells 7 must be short numbers: 7/8 is 0.875, 6/8 only 0.75.
  return filled >= kNumberingMinFilled && static_cast<double>(numbers) / static_cast<double>(filled) >= kNumberingShare;
}

const Value& UniversalExcelParser::value_at(RowView row, std::int64_t c) {
  // Static because the function returns a reference: an out-of-range column must still refer to a
  // living object.
  static const Value kNone;
  if (c < 1 || static_cast<std::uint64_t>(c) > row.size()) return kNone;
  return row[static_cast<std::size_t>(c - 1)];
}

const Value& UniversalExcelParser::value_at(RowView row, const ColumnRef& c) {
  static const Value kNone;
  if (const std::int64_t* col = std::get_if<std::int64_t>(&c)) return value_at(row, *col);
  return kNone;
}

bool UniversalExcelParser::row_is_empty_values(RowView row) {
  // A value right of the 80th cell does not keep the row from counting as empty.
  const RowView head = prefix(row, kEmptyTestCells);
  return std::none_of(head.begin(), head.end(), has_value);
}

std::string UniversalExcelParser::normalize_key(const Value& val, std::string_view mode) {
  if (val.is_none()) return {};
  const std::string text = to_text(val);
  const std::string_view s = trim(text);
  if (mode == "upper") return to_upper(s);
  if (mode == "lower") return to_lower(s);
  if (mode == "alpha_num") {
    std::string kept;
    kept.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
      const std::size_t start = pos;
      const char32_t cp = decode_utf8(s, pos);
      // decode_utf8 has moved pos past the character, so start to pos are its original bytes.
      // "Б-1/2 a" keeps "Б12a" and returns "Б12A".
      if (is_key_letter(cp) || (cp >= U'0' && cp <= U'9')) kept.append(s.substr(start, pos - start));
    }
    return to_upper(kept);
  }
  return std::string(s);
}

std::string UniversalExcelParser::norm(const Value& v) { return ProfileDetector::norm(v); }

bool UniversalExcelParser::has_value(const Value& v) { return !is_empty_value(v); }

double UniversalExcelParser::to_float(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNone: return 0.0;
    // A number reads as itself (its shortest text form reads back to the same number).
    case Value::Kind::kInt: return static_cast<double>(v.as_int());
    case Value::Kind::kDouble: return std::isfinite(v.as_double()) ? v.as_double() : 0.0;
    // "True", "False" and a date's text form never read as numbers.
    case Value::Kind::kBool:
    case Value::Kind::kDateTime: return 0.0;
    case Value::Kind::kText: break;
  }
  const std::string& text = v.as_text();
  std::string s;
  s.reserve(text.size());
  for (const char c : text) {
    // Apostrophes go and commas become points, so "12'500,5" is parsed as "12500.5"; text that
    // parse_decimal rejects gives 0.0, the same as an empty cell.
    if (c == '\'') continue;
    s += c == ',' ? '.' : c;
  }
  return parse_decimal(s).value_or(0.0);
}

bool UniversalExcelParser::is_data_value(const Value& v) {
  if (!has_value(v)) return false;
  // Every other kind's text form holds a digit or a letter ("True", "2024-01-31 00:00:00", "1e-05").
  if (!v.is_text()) return true;
  // Text of punctuation alone, such as "-", is no data even though has_value accepts it.
  const std::string_view s = trim(v.as_text());
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t cp = decode_utf8(s, pos);
    if (is_key_letter(cp) || (cp >= U'0' && cp <= U'9')) return true;
  }
  return false;
}

}  // namespace zelpan
