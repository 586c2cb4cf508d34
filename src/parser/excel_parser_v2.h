// UniversalExcelParser reads the first worksheet of a BOM workbook through a BOM profile into
// UniversalBOMItems. It settles the profile (given to the call, given at construction, or detected), finds
// the header row and an optional sub-header row among the first 80 rows, resolves each profile column to a
// sheet column (or several, for area totals) by keywords, aliases and field semantics, then streams the data
// rows once and turns every row whose key cell holds a letter or digit into an item: the profile's fields,
// the raw cells by header text, the normalised key and the computed fields.
//
// It never fails on a bad workbook or bad rows once it has a profile: problems become Russian messages in
// `errors`, each beginning with the revision name and ": ", and the items read before a failure stay. Only
// automatic detection, which opens the file first, lets the workbook reader's error reach the caller.
//
// A parser serves one read at a time on one thread; separate parsers may read in parallel. The results of
// the last read stay in its public fields until the next read replaces them. The static operations (the
// header search, column resolution, field extraction and the row and cell services) keep no state and are
// shared with the fixed-layout reader where the rules are the same.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ordered_map.h"
#include "core/value.h"
#include "models/bom_item.h"
#include "parser/bom_profile.h"
#include "parser/universal_bom_item.h"
#include "semantics/field_semantics.h"

namespace zelpan {

namespace xlsx {
class Worksheet;
}

// One sheet row as values, column 1 first, none for an empty cell; it may end before the sheet's width.
using SheetRow = std::vector<Value>;
// A row as the services read it; an absent row is an empty span.
using RowView = std::span<const Value>;

// One column of a header map: its sheet column (from 1) and its header text.
struct HeaderColumn {
  std::int64_t column = 0;
  std::string text;

  bool operator==(const HeaderColumn&) const = default;
};
// Header texts by column, ascending, non-empty texts only.
using HeaderMap = std::vector<HeaderColumn>;

// Where a profile column was found: nowhere, in one sheet column, or in several (area totals only).
using ColumnRef = std::variant<std::monostate, std::int64_t, std::vector<std::int64_t>>;
// Profile field name -> its place, one entry per distinct column name in profile order.
using ColumnMap = OrderedMap<std::string, ColumnRef>;

// Header row and sub-header row (sheet rows from 1); both absent when no row qualifies.
struct HeaderRows {
  std::optional<std::int64_t> header_row;
  std::optional<std::int64_t> sub_row;

  bool operator==(const HeaderRows&) const = default;
};

class UniversalExcelParser {
 public:
  static constexpr std::int64_t HEADER_SCAN_ROWS = 80;  // height of the header preview
  static constexpr std::int64_t HEADER_SCAN_COLS = 80;  // cells of a row in its header-search text
  static constexpr std::int64_t EMPTY_TAIL_LIMIT = 20;  // empty rows in a row that end the data

  explicit UniversalExcelParser(ProfilePtr profile = nullptr);
  UniversalExcelParser(const UniversalExcelParser&) = delete;
  UniversalExcelParser& operator=(const UniversalExcelParser&) = delete;

  // Reads the workbook at `file_path` through `profile`, else the parser's own profile, else the one that
  // automatic detection over the built-in profiles chooses. Resets and fills the results below and returns
  // `items`. Messages begin with `revision_name`. Throws only what automatic detection throws
  // (xlsx::XlsxError for a file that cannot be opened or read) when no profile is given. The list returned
  // is replaced by the next read: copy it to keep it.
  const UniversalItemList& parse_file(const std::filesystem::path& file_path, std::string_view revision_name = "Rev",
                                      ProfilePtr profile = nullptr);

  // ---- Results ----
  ProfilePtr profile;                             // given at construction; reading never changes it
  ProfilePtr active_profile;                      // the profile of the last read that settled on one
  UniversalItemList items;                        // the rows read, in sheet order
  std::vector<std::string> errors;                // messages of the last read, in the order they arose
  OrderedMap<std::string, std::string> detected;  // field -> column letters, fields found in one column
  std::optional<std::string> sheet_name;          // title of the worksheet read
  std::vector<std::string> headers;               // header texts in ascending column order

  // ---- Profile choice and preview ----

  // The detector's confident choice; a doubtful best candidate with a message in `errors`; with no
  // candidate at all, "km_kmd_simple" (or "km_kmd") when the sheet looks like a simple steel-structure
  // list, else null. Throws what the detector throws.
  ProfilePtr auto_detect_profile(const std::filesystem::path& file_path, std::string_view revision_name);
  // True when one of rows 1 to 12 holds "марка", "кол-во" or "количество", "масса" or "вес", and
  // "чертеж", "профиль" or "огз". Every failure gives false.
  static bool looks_like_simple_km_kmd(const std::filesystem::path& file_path);
  // Forgets a stored extent that claims at most one row and one column. Never fails.
  static void prepare_sheet_dimensions(xlsx::Worksheet& sheet);
  // Rows 1 to the stored last row (at most HEADER_SCAN_ROWS), each over columns 1 to the stored last
  // column (not capped); an absent or zero extent counts as 80. Throws xlsx::XlsxError.
  static std::vector<SheetRow> read_preview_rows(xlsx::Worksheet& sheet);
  // Preview row `row_num` (from 1), or null when absent, 0, negative or past the preview.
  static const SheetRow* preview_row(const std::vector<SheetRow>& rows, std::optional<std::int64_t> row_num);

  // ---- Header rows and column resolution ----

  // The first preview row whose text holds every required keyword and one whole any-of group (keywords as
  // the profile writes them); the next row is its sub-header row when the profile has one, the row is in
  // the preview and it does not look like a data row.
  static HeaderRows find_header_rows_from_preview(const std::vector<SheetRow>& preview_rows, const BOMProfile& profile);
  // Every profile column resolved to its sheet column(s) or its fixed column, in profile order.
  static ColumnMap resolve_columns(const HeaderMap& header_map, const BOMProfile& profile);
  // The total-scope columns of an area total, by area alias or by meaning, ascending.
  static std::vector<std::int64_t> find_columns(const HeaderMap& header_map, const ColumnDef& col_def,
                                                const BOMProfile* profile = nullptr);
  // The leftmost column by keywords, else by the built-in alias table, else by meaning; none when no pass
  // finds one.
  static std::optional<std::int64_t> find_column(const HeaderMap& header_map, const ColumnDef& col_def,
                                                 const BOMProfile* profile = nullptr);
  static bool sub_keyword_matches(std::string_view header_text, const std::optional<std::string>& sub_keyword);
  // "per_item", "total" or "unknown".
  static std::string_view weight_header_kind(std::string_view header_text);
  static bool is_total_scope_header(std::string_view header_text);
  static bool semantic_column_matches(const ColumnDef& col_def, std::string_view header_text,
                                      const FieldSemanticsPtr& sem);

  // ---- Row fields ----

  // One entry per distinct profile column name, in profile order: none when not found, the sum of the filled
  // cells for several columns, the normalised key for the key column, the cell as read otherwise.
  static FieldMap extract_fields_from_values(RowView row, const ColumnMap& col_map, const BOMProfile& profile);
  // Stores each computed field of the profile into `fields` (a number; 0.0 when it gives none).
  static void compute_fields(FieldMap& fields, const BOMProfile& profile);
  // "name", "a / b" or "a * b" over the fields; none when an operand is missing or the divisor is 0.
  static std::optional<double> eval_expression(std::string_view expr, const FieldMap& fields);
  // The field read as a number when it has a value; none otherwise (also when it is missing).
  static std::optional<double> field_float(std::string_view name, const FieldMap& fields);

  // ---- Row and cell services ----

  // Column -> "main sub" header text of a header row and its sub-header row; a sub-header under an empty main
  // cell takes the last non-empty main text to its left.
  static HeaderMap build_header_map_from_rows(RowView main_row, RowView sub_row);
  // The text forms of the non-empty cells among the first `max_cols`, joined by single spaces.
  static std::string row_text_values(RowView row, std::int64_t max_cols = HEADER_SCAN_COLS);
  // Tells a data row from a sub-header row by its first 20 cells.
  static bool looks_like_data_row_values(RowView row);
  // A column-numbering row: at least 8 filled cells among the first 20, at least 0.8 of them 1 to 3 digits.
  static bool looks_like_numbers_row_values(RowView row);
  // The value in column `c` (from 1); none for an absent row, a column of 0, several columns or beyond the
  // row.
  static const Value& value_at(RowView row, const ColumnRef& c);
  static const Value& value_at(RowView row, std::int64_t c);
  // True when none of the first 80 cells is filled.
  static bool row_is_empty_values(RowView row);
  // The key text: trimmed, then "upper", "lower" or "alpha_num" (A-Z, a-z, U+0410-U+044F, 0-9 kept, upper
  // case); any other mode keeps the trimmed text. None gives "".
  static std::string normalize_key(const Value& val, std::string_view mode);
  // The readers' header text: line feeds and carriage returns as spaces, trimmed, lower case; none gives "".
  static std::string norm(const Value& v);
  // False only for none and "".
  static bool has_value(const Value& v);
  // The text form, commas as points, apostrophes removed, as one decimal number; 0.0 when empty or when it
  // does not read.
  static double to_float(const Value& v);
  // True when the trimmed text form holds a Latin or Cyrillic (U+0410-U+044F) letter or a digit 0-9.
  static bool is_data_value(const Value& v);

 private:
  // The data rows of the open sheet from `first_row` into `items`.
  void read_data_rows(xlsx::Worksheet& sheet, std::int64_t first_row, const HeaderMap& header_map,
                      const ColumnMap& col_map, const BOMProfile& profile);
};

}  // namespace zelpan
