// Pull-style parsing of one worksheet part: row by row, each row's cells typed and placed into a
// caller's vector that is reused between rows; and the row sequence of a bounded streaming read over it.
// A parser and its cursor are owned by one thread at a time (made on one, they may be handed to another).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"
#include "xlsx/book_parts.h"
#include "xlsx/xml_stream.h"

namespace zelpan::xlsx::detail {

// What typing a cell needs from the rest of the workbook.
struct CellContext {
  std::shared_ptr<const SharedStrings> strings;
  std::shared_ptr<const std::vector<bool>> date_styles;
  bool date1904 = false;
};

struct StoredExtent {
  std::int64_t max_row = 0;
  std::int64_t max_col = 0;
};

// The extent that the sheet's <dimension ref> claims; none when it is missing or malformed.
// Parses only the start of the part; the rest is read unparsed, so that the part is checked whole before any
// read of its rows. Throws XlsxError when the part is missing, malformed or damaged.
std::optional<StoredExtent> read_stored_extent(const std::shared_ptr<Archive>& archive, const std::string& part,
                                               const ReaderLimits& limits);

class SheetParser {
 public:
  enum class CellType : std::uint8_t { kNumber, kShared, kFormulaText, kInline, kBool, kError, kDate, kOther };

  // A cell as the file gives it, before it is typed: its column, style, type and the text its value reads
  // from (the inline text of an inline string that has one, else the <v> text), kept in its row's `text`.
  struct RawCell {
    std::int64_t col = 0;
    std::int64_t style = 0;
    std::size_t text_begin = 0;
    std::size_t text_size = 0;
    CellType type = CellType::kNumber;
    bool has_value = false;
    bool has_inline = false;
  };
  // The cells of one row read without typing them, so that another thread can type them (type_row).
  // A row cut short by an error in the file holds the cells before the error and is not complete.
  struct RawRow {
    std::int64_t number = 0;
    std::int64_t last_col = 0;
    std::int64_t max_col = 0;
    bool complete = false;
    std::vector<RawCell> cells;
    std::string text;
  };

  // Throws XlsxError when the part is missing.
  SheetParser(std::shared_ptr<Archive> archive, const std::string& part, const ReaderLimits& limits,
              CellContext context);
  // Parses the bytes of `source` (the part's bytes, capped by whoever inflates them).
  SheetParser(std::unique_ptr<ByteSource> source, CellContext context);
  SheetParser(const SheetParser&) = delete;
  SheetParser& operator=(const SheetParser&) = delete;

  // For a run of rows cut out of a part and parsed on its own: the number of the row before is not known,
  // so a first row that gives no number fails instead of being numbered.
  void start_without_row_number() { number_unknown_ = true; }
  // Where in the parsed bytes the sheet data ended (its end tag); -1 while it has not.
  std::int64_t data_end() const { return data_end_; }
  // Parses on to the end of the bytes after the sheet data has ended, checking only that they are well-formed
  // XML. Throws XlsxError when they are not.
  void parse_to_end();

  // Moves to the next <row> of the sheet data (skipping the cells of a row that was not read);
  // false at the end. Rows come in file order, with the number the file gives them (or the previous
  // number + 1 when it gives none). Throws XlsxError on malformed content.
  bool next_row();
  // REQUIRES: next_row() returned true.
  std::int64_t row_number() const { return row_number_; }

  // Reads the cells of the current row: values[c - 1] holds the value of column c, none for columns
  // without a cell. Cells beyond `max_col` (when positive) are dropped and the row is padded to it;
  // otherwise the row ends at its last cell. Returns the column of the row's last cell record, values
  // or not (0 for a row without cells). REQUIRES: next_row() returned true and the row was not read.
  std::int64_t read_row(std::vector<Value>& values, std::int64_t max_col);
  // The same without typing the cells: they are recorded into `row` (the cells of a row cut short by an
  // error in the file too, before the error is thrown). type_row() then gives what read_row() would have.
  std::int64_t read_raw_row(RawRow& row, std::int64_t max_col);
  // Types the cells of a row read by read_raw_row() into `values`, as read_row() does, and throws the
  // error read_row() would have thrown for the first cell that does not read. Any thread; `context` and
  // `part` are those of the parser that read the row.
  static void type_row(const CellContext& context, const std::string& part, RawRow& row,
                       std::vector<Value>& values);

 private:
  enum class Phase { kBetweenRows, kRowStarted, kDone };
  enum class Capture { kNone, kValue, kInline };

  static void on_start(void* ud, const XML_Char* name, const XML_Char** attrs);
  static void on_end(void* ud, const XML_Char* name);
  static void on_text(void* ud, const XML_Char* text, int len);

  void start_row(const XML_Char** attrs);
  void start_cell(const XML_Char** attrs);
  void finish_cell();
  void end_row();
  // Types one cell into `slot` from `text` (which it may change); throws the cell's error.
  static void type_cell(const CellContext& context, const std::string& part, std::int64_t row, const RawCell& cell,
                        std::string& text, Value& slot);

  XmlStream stream_;
  CellContext context_;
  Phase phase_ = Phase::kBetweenRows;
  bool number_unknown_ = false;
  std::int64_t data_end_ = -1;

  // Position in the document.
  bool in_sheet_data_ = false;
  bool in_row_ = false;
  bool in_cell_ = false;
  bool in_inline_ = false;
  int phonetic_depth_ = 0;
  Capture capture_ = Capture::kNone;

  // The current row.
  std::int64_t row_number_ = 0;
  std::int64_t col_counter_ = 0;
  std::int64_t last_col_ = 0;
  std::int64_t filled_ = 0;  // values [0, filled_) have been set for this row
  std::int64_t max_col_ = 0;
  bool skipping_ = true;
  std::vector<Value>* out_ = nullptr;
  RawRow* raw_out_ = nullptr;

  // The current cell.
  std::int64_t cell_col_ = 0;
  CellType cell_type_ = CellType::kNumber;
  std::int64_t cell_style_ = 0;
  bool has_value_ = false;
  bool has_inline_ = false;
  std::string value_text_;
  std::string inline_text_;
};

// The rows of a streaming read in the order a RowStream gives them: ascending from bounds.min_row, a gap
// in row numbers as empty rows, a row whose number does not go up passed over without typing its cells,
// the end after the last row or after bounds.max_row. Rows are read with the column bound applied.
class RowCursor {
 public:
  enum class Step { kRow, kGap, kEnd };

  // REQUIRES: `parser` outlives the cursor and is read only through it.
  RowCursor(SheetParser& parser, const RowBounds& bounds);

  // kRow: the next row was read into `values`; kGap: the next row is missing from the file (`values` is
  // left as it is: the row is max_col() nones); kEnd: no further row (and every later call says so).
  // Throws XlsxError on malformed content.
  Step next(std::vector<Value>& values);
  // The same, a row being read by SheetParser::read_raw_row() into `row`.
  Step next_raw(SheetParser::RawRow& row);
  // The number of the row the last step gave.
  std::int64_t row_number() const { return row_number_; }
  // The column bound; 0 for none.
  std::int64_t max_col() const { return max_col_; }

 private:
  template <class ReadRow>
  Step advance(ReadRow&& read_row);

  SheetParser& parser_;
  std::int64_t counter_;  // the number of the next row to give out
  std::int64_t last_wanted_ = kMaxRows;
  std::int64_t max_col_ = 0;
  std::int64_t row_number_ = 0;
  bool have_row_ = false;
  bool done_ = false;
};

}  // namespace zelpan::xlsx::detail
