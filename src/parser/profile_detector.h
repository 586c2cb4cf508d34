// The profile detector decides which BOM profile fits a workbook. From the top-left corner of the first
// worksheet (at most 80 rows by 80 columns, read once) it finds, for every profile it was given, the header
// row that the profile's HeaderDetect accepts (and the sub-header row below it), scores how many of the
// profile's columns that header names, and returns every profile that scored above 0, ranked, with the best
// one and whether that one is confident.
//
// A detector only holds its list of profiles, fixed when it is built; the profiles are shared with whoever
// gave them and only read. Separate detections may run on separate threads. The detector writes no message
// and no log line: what a doubtful result means is its caller's business.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"
#include "parser/bom_profile.h"
#include "parser/builtin_profiles.h"

namespace zelpan {

namespace xlsx {
class Worksheet;
}

// One sheet row of the preview: the cell values of columns 1 to C, none for an empty cell.
using PreviewRow = std::vector<Value>;

// The row text of one preview row with its sheet row number (from 1).
struct RowText {
  std::int64_t row = 0;
  std::string text;
};

// The score of one profile on one workbook.
struct DetectionCandidate {
  ProfilePtr profile;                        // the object the detector was given
  double score = 0.0;                        // 0.0 to 1.0, rounded half-even to three decimals
  std::optional<std::int64_t> header_row;    // sheet row of the header row
  std::optional<std::int64_t> sub_row;       // header_row + 1 when there is a sub-header row
  std::vector<std::string> matched_keywords;  // names of the columns found, in column order
  std::vector<std::string> missing_required;  // names of the required columns not found

  // A score of at least 0.5 with no required column missing.
  bool is_confident() const { return score >= 0.5 && missing_required.empty(); }
};

struct DetectionResult {
  std::vector<DetectionCandidate> candidates;  // every profile that scored above 0, ranked
  std::optional<DetectionCandidate> best;      // the first candidate
  bool confident = false;                      // best->is_confident(); false without a best candidate
  std::vector<std::string> raw_headers;        // composed header texts of the best candidate's header rows

  bool needs_user_input() const { return !confident; }
};

class ProfileDetector {
 public:
  // Bounds of the preview of a worksheet.
  static constexpr std::int64_t MAX_SCAN_ROWS = 80;
  static constexpr std::int64_t MAX_SCAN_COLS = 80;

  // REQUIRES: no null profile. The map's values are scored in the map's order.
  explicit ProfileDetector(const ProfileMap& profiles);
  explicit ProfileDetector(std::vector<ProfilePtr> profiles);

  const std::vector<ProfilePtr>& profiles() const { return profiles_; }

  // Detection over the first worksheet of an .xlsx or .xlsm workbook, opened once, streaming, cached values.
  // The preview is rows 1 to R over columns 1 to C, where R and C are the sheet's stored extent capped at
  // MAX_SCAN_ROWS and MAX_SCAN_COLS; an extent of at most one row and one column (or none) is discarded
  // first, so such a sheet is previewed over the full 80 by 80. The workbook is closed before returning.
  // Throws xlsx::XlsxError when the workbook cannot be opened or read, or has no worksheet.
  DetectionResult detect(const std::filesystem::path& file_path) const;
  // detect(), and the best candidate's profile when the result is confident (null otherwise). Asks nobody.
  std::pair<ProfilePtr, DetectionResult> detect_or_ask(const std::filesystem::path& file_path) const;

  // Detection over preview rows already read: entry k is sheet row k + 1, empty rows included. Scores every
  // profile in order, keeps those above 0, ranks them (confident first, then by score, stable) and builds
  // the header texts of the best candidate from the same rows. Never fails.
  DetectionResult detect_rows(const std::vector<PreviewRow>& rows) const;

  // The steps of detection. They read nothing but their arguments; the profile-driven reader follows the
  // same header-row rule (find_header_row) and the same text forms.

  // (row number from 1, row text) for every preview row in order.
  static std::vector<RowText> row_texts(const std::vector<PreviewRow>& rows);
  // Scores one profile: score 0.0 and nothing else when no header row is found.
  static DetectionCandidate score_profile(const ProfilePtr& profile, const std::vector<RowText>& row_texts);

  struct HeaderRows {
    std::optional<std::int64_t> header_row;
    std::optional<std::int64_t> sub_row;
  };
  // The first row whose normalised text holds every required keyword and, when there are groups, one whole
  // group (keywords as the profile writes them, not lower-cased); the next row is the sub-header row when
  // `has_sub_row` is set, there is a next row and it does not look like a data row.
  static HeaderRows find_header_row(const HeaderDetect& hd, const std::vector<RowText>& row_texts);

  // Header texts of a header row and its sub-header row (either may be null): per column "main sub",
  // normalised and trimmed; a sub-header under an empty main cell takes the nearest filled main cell to its
  // left (merged headers); empty compositions are left out.
  static std::vector<std::string> extract_headers_from_rows(const PreviewRow* main_row, const PreviewRow* sub_row);

  // Forgets a worksheet's stored extent when it claims at most one row and one column (some writers record
  // "A1" whatever the sheet holds); an extent that cannot be read counts as that. Never fails.
  static void prepare_sheet_dimensions(xlsx::Worksheet& sheet);

  // The preview row with that number (from 1), or null when absent, 0 or out of range.
  static const PreviewRow* preview_row(const std::vector<PreviewRow>& rows, std::optional<std::int64_t> row_num);

  // Tells a row of values from a sub-header row: markers such as "шт", "кг", "всех" make it a sub-header;
  // otherwise it is data when its first 20 tokens hold 3 numbers, 2 numbers and an identifier such as "A-1",
  // or 2 identifiers.
  static bool looks_like_data_row_text(std::string_view text);
  // The two token kinds of that test (digits of any script count): a number is an optional sign, digits
  // and optionally "." or "," with digits; an identifier is no number but holds a digit and one of "-/()".
  static bool is_numeric_token(std::u32string_view token);
  static bool is_identifier_token(std::u32string_view token);

  // The text forms of the cells that are neither none nor empty, joined with one space; "" for null.
  static std::string row_text(const PreviewRow* row);

  // True when every keyword, lower-cased, occurs in `text`; an empty list matches.
  static bool keywords_match(const std::vector<std::string>& keywords, std::string_view text);

  // The detector's normalised text: the text form (none gives ""), line feeds and carriage returns turned
  // into spaces, trimmed, lower case. Inner runs of spaces, no-break spaces and "ё" stay.
  static std::string norm(const Value& v);

 private:
  std::vector<ProfilePtr> profiles_;
};

}  // namespace zelpan
