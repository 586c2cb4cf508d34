// ExcelParser reads a steel-structure BOM workbook of the fixed layout without a BOM profile: the fallback
// of a revision parse when the profile-driven reader read no rows. It finds the header row by the words
// "марка", "dp" and "кол-во" (or "количество"), joins it with the sub-header row beneath, binds the columns
// it knows by keywords of their header texts (so columns may move), skips the column-numbering rows under
// the header, and turns every row whose mark holds a letter into a MarkItem, deriving the per-item or total
// weight where the sheet gives only one of them.
//
// The workbook is loaded whole, once per parse, and released before parse_file returns. The reader never
// fails on a bad workbook or bad cells: a problem becomes one message in `errors` beginning with the
// revision name and ": ", and the items read before it stay. A reader serves one parse at a time on one
// thread; the results of the last parse stay in its public fields until the next one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.h"
#include "models/mark_item.h"
#include "parser/excel_parser_v2.h"

namespace zelpan {

namespace xlsx {
class LoadedSheet;
}

class ExcelParser {
 public:
  // Rows and columns of the header search, cells of the numbering-row test and of the empty-row test, and
  // the empty rows in a row that end the data.
  static constexpr std::int64_t HEADER_SCAN_ROWS = 80;
  static constexpr std::int64_t HEADER_SCAN_COLS = 80;
  static constexpr std::int64_t NUMBERING_TEST_COLS = 20;
  static constexpr std::int64_t EMPTY_TAIL_LIMIT = 20;

  // The fields bound to columns: field key -> column (none when not found), in binding order, and the
  // primer-area columns, all of them.
  struct ColumnBinding {
    OrderedMap<std::string, std::optional<std::int64_t>> columns;
    std::vector<std::int64_t> primer_area_total_all__many;

    // The column bound to `key`, or none.
    std::optional<std::int64_t> column(const std::string& key) const;
  };

  ExcelParser() = default;
  ExcelParser(const ExcelParser&) = delete;
  ExcelParser& operator=(const ExcelParser&) = delete;

  // Reads the first worksheet of the workbook at `file_path`; returns `items`. Messages begin with
  // `revision_name`. Never throws for a bad file or bad cells.
  const MarkItemList& parse_file(const std::filesystem::path& file_path, std::string_view revision_name = "Rev");

  // ---- Results ----
  MarkItemList items;                             // one item per accepted data row, in sheet order
  std::vector<std::string> errors;                // at most one message per parse
  OrderedMap<std::string, std::string> detected;  // field key -> column letters, fields bound to a column
  std::optional<std::string> sheet_name;          // title of the worksheet read
  std::vector<std::string> headers;               // header texts in ascending column order

  // ---- Steps of a parse (rows and columns from 1; "last used" is the loaded sheet's extent) ----

  // The first of rows 1 to 80 whose text (first 80 cells) holds "марка", "dp" and "кол-во" or
  // "количество"; the next row is its sub-header row when there is one and it is not a data row.
  static HeaderRows find_header_rows(const xlsx::LoadedSheet& sheet);
  // Column -> "main sub" header text over every column up to the last used one.
  static HeaderMap build_header_map(const xlsx::LoadedSheet& sheet, std::int64_t main_row,
                                    std::optional<std::int64_t> sub_row);
  static ColumnBinding resolve_columns(const HeaderMap& header_map);
  // The first row from `start_row` that is no column-numbering row; `start_row` when all of them are.
  static std::int64_t find_data_start(const xlsx::LoadedSheet& sheet, std::int64_t start_row);
  static bool looks_like_numbers_row(const xlsx::LoadedSheet& sheet, std::int64_t row);
  // The field map of one row without its raw cells: cells as read, the normalised mark, derived weights,
  // the area totals and the summed primer area.
  static FieldMap extract_fields(const xlsx::LoadedSheet& sheet, std::int64_t row, const ColumnBinding& binding);

  // ---- Cell services ----
  static const Value& cell(const xlsx::LoadedSheet& sheet, std::int64_t row, std::optional<std::int64_t> col);
  static bool row_is_empty(const xlsx::LoadedSheet& sheet, std::int64_t row);
  static std::string row_text(const xlsx::LoadedSheet& sheet, std::int64_t row, std::int64_t max_cols = 80);
  // The text form with commas as points, as one decimal number; 0.0 for none, "" and what does not read
  // (apostrophes are not removed here: "1'000" gives 0.0).
  static double to_float(const Value& v);
  // True when the trimmed text form holds a letter A-Z, a-z or U+0410-U+044F.
  static bool is_data_mark(const Value& v);
};

}  // namespace zelpan
