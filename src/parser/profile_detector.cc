/*
 * Guesses which BOM profile fits a sheet from its preview rows. Each row becomes one text,
 * score_profile finds the profile's header row among those texts and rates how many of its columns
 * the header words cover, and the best-ranked candidate names the rows from which detect_rows
 * builds the raw headers. Row numbers count from 1, and preview_row turns them back into indexes.
 * The token tests and norm also serve UniversalExcelParser, so a change to them alters its row
 * classification too.
 */
#include "parser/profile_detector.h"

#include <algorithm>
#include <array>
#include <utility>

#include <unicode/uchar.h>

#include "core/numbers.h"
#include "core/text.h"

namespace zelpan {

namespace {

// Units and sub-header words: a row holding one of them is a sub-header, however many numbers it has.
// Substrings, so "м2" is also found inside "м20".
constexpr std::array<std::string_view, 8> kSubMarkers = {"1 шт", "1шт", "всех", "всего", "кг", "шт", "м2", "м²"};

constexpr std::size_t kDataRowTokens = 20;

// Digits of any script, not only 0-9.
bool is_decimal_digit(char32_t cp) { return u_isdigit(static_cast<UChar32>(cp)) != 0; }

// An optional sign, digits, and optionally one "." or "," followed by digits; nothing else.
bool is_numeric_token(std::u32string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == U'+' || t[i] == U'-')) ++i;
  const std::size_t int_start = i;
  while (i < t.size() && is_decimal_digit(t[i])) ++i;
  if (i == int_start) return false;
  if (i == t.size()) return true;
  if (t[i] != U'.' && t[i] != U',') return false;
  ++i;
  const std::size_t frac_start = i;
  while (i < t.size() && is_decimal_digit(t[i])) ++i;
  // "1,5" passes; "12." has no fraction and "1.234,5" has characters left over, so both fail.
  return i > frac_start && i == t.size();
}

// Not a number, but a digit together with one of "-/()": "Б-1", "12/3", "(4)".
bool is_id_token(std::u32string_view t) {
  // "-5" would pass this test too, so callers ask is_numeric_token first and come here only when
  // it says no.
  const bool has_digit = std::any_of(t.begin(), t.end(), is_decimal_digit);
  const bool has_mark = t.find_first_of(U"-/()") != std::u32string_view::npos;
  return has_digit && has_mark;
}

}  // namespace

ProfileDetector::ProfileDetector(const ProfileMap& profiles) {
  profiles_.reserve(profiles.size());
  for (const auto& [id, profile] : profiles) profiles_.push_back(profile);
}

ProfileDetector::ProfileDetector(std::vector<ProfilePtr> profiles) : profiles_(std::move(profiles)) {}

DetectionResult ProfileDetector::detect_rows(const std::vector<PreviewRow>& rows) const {
  const std::vector<RowText> texts = row_texts(rows);

  DetectionResult result;
  for (const auto& profile : profiles_) {
    DetectionCandidate candidate = score_profile(profile, texts);
    // A score of zero drops the profile: with 10 columns, 4 matched and 2 required ones missing,
    // 0.4 - 0.4 leaves nothing.
    if (candidate.score > 0.0) result.candidates.push_back(std::move(candidate));
  }
  // Confident candidates first, then the higher score; equal keys keep the order the profiles were given.
  std::stable_sort(result.candidates.begin(), result.candidates.end(),
                   [](const DetectionCandidate& a, const DetectionCandidate& b) {
                     const bool ca = a.is_confident();
                     const bool cb = b.is_confident();
                     if (ca != cb) return ca;
                     return a.score > b.score;
                   });
  if (result.candidates.empty()) return result;

  result.best = result.candidates.front();
  result.confident = result.best->is_confident();
  if (result.best->header_row) {
    // Headers come from the cells, not the joined row texts, because the column boundaries are
    // gone there.
    result.raw_headers =
        extract_headers_from_rows(preview_row(rows, result.best->header_row), preview_row(rows, result.best->sub_row));
  }
  return result;
}

std::vector<RowText> ProfileDetector::row_texts(const std::vector<PreviewRow>& rows) {
  std::vector<RowText> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Blank rows stay in the list with empty text; leaving them out would make the row after the
    // header in find_header_row a different sheet row.
    out.push_back({static_cast<std::int64_t>(i + 1), row_text(&rows[i])});
  }
  return out;
}

DetectionCandidate ProfileDetector::score_profile(const ProfilePtr& profile, const std::vector<RowText>& row_texts) {
  DetectionCandidate c;
  c.profile = profile;
  const HeaderRows rows = find_header_row(profile->header_detect, row_texts);
  if (!rows.header_row) return c;

  // Whole rows are searched, so a column's keywords may stand in any cells of the header rows, and a
  // keyword holding a space may run across two neighbouring cells.
  auto text_of = [&](std::int64_t row) {
    const auto it = std::find_if(row_texts.begin(), row_texts.end(), [&](const RowText& r) { return r.row == row; });
    return it == row_texts.end() ? std::string() : norm(Value(it->text));
  };
  std::string header_text = text_of(*rows.header_row);
  if (rows.sub_row) header_text += " " + text_of(*rows.sub_row);

  for (const ColumnDef& column : profile->columns) {
    // A column without keywords counts as matched, since keywords_match accepts an empty list.
    if (keywords_match(column.search_keywords, header_text)) {
      c.matched_keywords.push_back(column.name);
    } else if (column.required) {
      c.missing_required.push_back(column.name);
    }
  }

  double score = 0.5;
  if (!profile->columns.empty()) {
    const double base = static_cast<double>(c.matched_keywords.size()) / static_cast<double>(profile->columns.size());
    const double penalty = 0.2 * static_cast<double>(c.missing_required.size());
    // Each missing required column costs 0.2 on top of the share it fails to add: 8 of 10 matched
    // with 1 required missing gives 0.8 - 0.2 = 0.6.
    score = std::max(0.0, std::min(1.0, base - penalty));
  }
  c.score = round_half_even(score, 3);
  c.header_row = rows.header_row;
  c.sub_row = rows.sub_row;
  return c;
}

ProfileDetector::HeaderRows ProfileDetector::find_header_row(const HeaderDetect& hd,
                                                             const std::vector<RowText>& row_texts) {
  auto occurs = [](const std::vector<std::string>& keywords, const std::string& t) {
    return std::all_of(keywords.begin(), keywords.end(), [&](const std::string& k) { return contains(t, k); });
  };
  // The topmost row that satisfies the profile wins; later rows are not compared. It needs all
  // required keywords and, when groups are given, all words of at least one group. Keywords are
  // compared as they stand against lower-cased text, so here they must be given in lower case,
  // while keywords_match lowers its own.
  for (std::size_t i = 0; i < row_texts.size(); ++i) {
    const std::string t = norm(Value(row_texts[i].text));
    if (!occurs(hd.required_keywords, t)) continue;
    if (!hd.any_of_keywords.empty() &&
        std::none_of(hd.any_of_keywords.begin(), hd.any_of_keywords.end(),
                     [&](const std::vector<std::string>& group) { return occurs(group, t); })) {
      continue;
    }
    HeaderRows found;
    found.header_row = row_texts[i].row;
    // The next row is taken as sub-header unless it reads as data, since data values would
    // otherwise enter the header text. A blank row does not read as data, so it is taken too and
    // adds nothing.
    if (hd.has_sub_row && i + 1 < row_texts.size() && !looks_like_data_row_text(row_texts[i + 1].text)) {
      found.sub_row = row_texts[i + 1].row;
    }
    return found;
  }
  return {};
}

// Composes texts as build_header_map_from_rows does but returns them without column numbers;
// columns blank in both rows are dropped, so an index is not a column. A null row has length 0 and
// is never dereferenced.
std::vector<std::string> ProfileDetector::extract_headers_from_rows(const PreviewRow* main_row,
                                                                    const PreviewRow* sub_row) {
  const std::size_t main_len = main_row ? main_row->size() : 0;
  const std::size_t sub_len = sub_row ? sub_row->size() : 0;
  std::vector<std::string> out;
  std::string last_main;
  for (std::size_t i = 0; i < std::max(main_len, sub_len); ++i) {
    std::string s1 = i < main_len ? norm((*main_row)[i]) : std::string();
    const std::string s2 = i < sub_len ? norm((*sub_row)[i]) : std::string();
    if (!s1.empty()) {
      last_main = s1;
    } else if (!s2.empty() && !last_main.empty()) {
      // A sub-header under the empty part of a merged main header.
      s1 = last_main;
    }
    std::string composed(trim(s1 + " " + s2));
    if (!composed.empty()) out.push_back(std::move(composed));
  }
  return out;
}

const PreviewRow* ProfileDetector::preview_row(const std::vector<PreviewRow>& rows,
                                               std::optional<std::int64_t> row_num) {
  if (!row_num || *row_num <= 0 || static_cast<std::uint64_t>(*row_num) > rows.size()) return nullptr;
  return &rows[static_cast<std::size_t>(*row_num - 1)];
}

// The qualified name picks the free function; unqualified, the member would find and call itself
// without end.
bool ProfileDetector::is_numeric_token(std::u32string_view token) { return zelpan::is_numeric_token(token); }
bool ProfileDetector::is_identifier_token(std::u32string_view token) { return is_id_token(token); }

bool ProfileDetector::looks_like_data_row_text(std::string_view text) {
  const std::string norm_text = to_lower(trim(text));
  if (norm_text.empty()) return false;
  for (std::string_view marker : kSubMarkers) {
    if (contains(norm_text, marker)) return false;
  }
  // Works on joined text, so a cell "1 234" makes two tokens here but one in
  // looks_like_data_row_values.
  const std::vector<std::string> tokens = split_space(norm_text);
  int numeric_like = 0;
  int id_like = 0;
  for (std::size_t i = 0; i < tokens.size() && i < kDataRowTokens; ++i) {
    const std::u32string t = to_u32(tokens[i]);
    if (is_numeric_token(t)) {
      ++numeric_like;
    } else if (is_identifier_token(t)) {
      ++id_like;
    }
  }
  return numeric_like >= 3 || (numeric_like >= 2 && id_like >= 1) || id_like >= 2;
}

std::string ProfileDetector::row_text(const PreviewRow* row) {
  std::string out;
  if (!row) return out;
  bool first = true;
  for (const Value& v : *row) {
    if (is_empty_value(v)) continue;
    if (!first) out += ' ';
    out += to_text(v);
    first = false;
  }
  return out;
}

bool ProfileDetector::keywords_match(const std::vector<std::string>& keywords, std::string_view text) {
  for (const auto& k : keywords) {
    // Only the keyword is lowered; the caller must pass text already in lower case.
    if (!contains(text, to_lower(k))) return false;
  }
  return true;
}

std::string ProfileDetector::norm(const Value& v) {
  if (v.is_none()) return {};
  std::string s = to_text(v);
  // Line breaks become spaces one for one and runs are not merged, so a "\r\n" inside a cell
  // leaves two spaces in the result.
  std::replace(s.begin(), s.end(), '\n', ' ');
  std::replace(s.begin(), s.end(), '\r', ' ');
  return to_lower(trim(s));
}

}  // namespace zelpan
