// The sheet model of the workbooks the program writes. libxlsxwriter can only write, and a cell it has
// written can no longer be changed, while the report builders write a value first and then restyle the
// same cell attribute by attribute (a row fill over a body style, a risk fill over the row fill). So the
// builders work on this model: cell values and styles that stay editable, column widths, row heights,
// merged ranges, frozen panes, tab colours, tables, autofilter ranges, formula-based conditional fonts,
// internal hyperlinks and formulas (a cell may hold both a formula and a link). Workbook::save emits every sheet once, in order, through a format cache keyed by the whole
// style (one libxlsxwriter format per distinct style), checks every libxlsxwriter return code and writes
// to a temporary file in the target folder that is renamed into place only when everything succeeded.
//
// Cells are addressed from 1 (row 1, column 1 is "A1"), as the report's rules count them.
// What the model guarantees of the written file, beyond the library's own checks:
//  - a text is always a string cell, never a formula, even when it begins with "="; a text longer than
//    32,767 characters (code points) is cut to that length; malformed UTF-8 bytes become U+FFFD;
//  - a double that is not finite is written as its text ("nan", "inf"), never as a number;
//  - a link's tooltip is cut to 255 characters, the most spreadsheet applications accept;
//  - a merged range of one cell is no merge (the library refuses it): the cell is written as it is;
//  - a table never covers its header row alone (it takes one empty data row as well, since the library
//    refuses such a table and spreadsheet applications drop it); its header cells are written as text and
//    are its column names: line breaks and tabs become blanks, at most 255 characters, an empty one is
//    "Столбец N", and repeats (compared case-insensitively) get " (2)", " (3)" ...
//
// A Workbook and its sheets belong to one thread at a time; different workbooks are independent.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.h"

namespace zelpan::sheet_model {

// A failure of the model or of libxlsxwriter, with a readable Russian text (the library's own message,
// from lxw_strerror, is part of it).
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t kMaxRows = 1048576;
inline constexpr std::int64_t kMaxCols = 16384;
inline constexpr std::size_t kMaxTextLength = 32767;       // characters of one cell text
inline constexpr std::size_t kMaxTableColumnName = 255;    // characters of one table column name

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

// "2F5AA6" (six hexadecimal digits, an optional "#" before them) as a colour.
// Throws std::invalid_argument for any other text.
Rgb rgb(std::string_view hex);
// The six upper-case hexadecimal digits of a colour.
std::string rgb_hex(Rgb color);

struct Font {
  std::string name = "Calibri";
  double size = 11.0;
  bool bold = false;
  bool italic = false;
  std::optional<Rgb> color{};  // none: the application's automatic colour

  bool operator==(const Font&) const = default;
};

enum class HAlign : std::uint8_t { kNone, kLeft, kCenter, kRight };
enum class VAlign : std::uint8_t { kNone, kTop, kCenter, kBottom };

struct Alignment {
  HAlign horizontal = HAlign::kNone;
  VAlign vertical = VAlign::kNone;
  bool wrap = false;

  bool operator==(const Alignment&) const = default;
};

// Which edges of a cell a border draws.
enum class BorderEdges : std::uint8_t { kAll, kBottom };

// The whole style of a cell. Every part is optional: an unset part is the application's default.
struct Style {
  std::optional<Font> font{};
  std::optional<Rgb> fill{};    // a solid pattern fill in this colour
  std::optional<Rgb> border{};  // thin lines of this colour on the edges below
  BorderEdges border_edges = BorderEdges::kAll;
  Alignment alignment{};
  std::string number_format{};  // "" for General

  bool operator==(const Style&) const = default;
};

// A cell range, both corners included, counted from 1.
struct Range {
  std::int64_t first_row = 1;
  std::int64_t first_col = 1;
  std::int64_t last_row = 1;
  std::int64_t last_col = 1;

  bool operator==(const Range&) const = default;
};

// "A1" -> (1, 1), "E2" -> (2, 5). Throws std::invalid_argument for anything else.
std::pair<std::int64_t, std::int64_t> parse_cell_ref(std::string_view ref);
// (2, 5) -> "E2".
std::string cell_ref(std::int64_t row, std::int64_t col);
// "A1:F27".
std::string range_ref(const Range& range);

class Workbook;
class SheetEmitter;

// Interned styles, shared by the sheets of one workbook: equal styles get one id, so that a style is
// compared and emitted once, however many cells use it. Id 0 is the default (empty) style.
class StylePool {
 public:
  using Id = std::uint32_t;

  StylePool();
  StylePool(const StylePool&) = delete;
  StylePool& operator=(const StylePool&) = delete;

  Id intern(const Style& style);
  const Style& get(Id id) const { return styles_[id]; }
  std::size_t size() const { return styles_.size(); }

 private:
  struct Hash {
    std::size_t operator()(const Style& s) const;
  };
  std::deque<Style> styles_;  // stable addresses: the index below refers into it
  std::unordered_map<Style, Id, Hash> index_;
};

// One worksheet of the model.
class Sheet {
 public:
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  const std::string& title() const { return title_; }

  // ---- Cells (rows and columns from 1). Every call below marks the cell used. Throws WriteError for a
  // cell outside the 1,048,576 x 16,384 grid of a worksheet.

  void set_value(std::int64_t row, std::int64_t col, Value value);
  // None for a cell never written.
  const Value& value(std::int64_t row, std::int64_t col) const;

  const Style& style(std::int64_t row, std::int64_t col) const;
  void set_style(std::int64_t row, std::int64_t col, const Style& style);
  // One part of the style, the others kept.
  void set_font(std::int64_t row, std::int64_t col, const Font& font);
  void set_fill(std::int64_t row, std::int64_t col, Rgb color);
  // Thin lines on all four edges.
  void set_border(std::int64_t row, std::int64_t col, Rgb color);
  // A thin line under the cell and no other edge, in place of any border it had.
  void set_bottom_border(std::int64_t row, std::int64_t col, Rgb color);
  void set_alignment(std::int64_t row, std::int64_t col, const Alignment& alignment);
  void set_number_format(std::int64_t row, std::int64_t col, std::string_view format);

  // A formula ("=SUM(A1:A3)" or without "=") with the value shown until the application recalculates.
  void set_formula(std::int64_t row, std::int64_t col, std::string formula, Value cached = {});
  // A link to a place in this workbook ("'Лист 2'!A1"); the cell's value is the text shown, or the
  // formula's result when the cell has a formula as well.
  void set_internal_link(std::int64_t row, std::int64_t col, std::string location, std::string tooltip = {});

  // The last used row and column (0 and 0 for a sheet with no used cell).
  std::int64_t max_row() const { return max_row_; }
  std::int64_t max_column() const { return max_col_; }

  // ---- Sheet settings.

  void set_tab_color(Rgb color) { tab_color_ = color; }
  std::optional<Rgb> tab_color() const { return tab_color_; }
  // Width in characters, as spreadsheet applications count them.
  void set_column_width(std::int64_t col, double width);
  std::optional<double> column_width(std::int64_t col) const;
  void set_row_height(std::int64_t row, double points);
  std::optional<double> row_height(std::int64_t row) const;
  // Merges the range; the value and style of its first cell stand for the whole range.
  void merge(const Range& range);
  // Freezes the rows above and the columns left of the cell ("A2": the first row; "E2": also A to D).
  void freeze_panes(std::string_view cell);
  std::optional<std::string> frozen_cell() const;
  // A table over the range, whose first row is the header row, with the built-in style `style_name`
  // ("TableStyleMedium2") and row stripes only. `name` must be a valid, unique table name.
  void add_table(std::string name, const Range& range, std::string style_name = "TableStyleMedium2");
  // A font that the application applies to the cells of `range` where `formula` holds. Rules take their
  // priority from the order in which they are added.
  void add_conditional_font(const Range& range, std::string formula, const Font& font);
  // The autofilter over the range, whose first row holds the filter buttons (one per sheet; a later call
  // replaces it).
  void set_autofilter(const Range& range);
  std::optional<Range> autofilter() const { return autofilter_; }

 private:
  friend class Workbook;
  friend class SheetEmitter;
  struct Cell {
    Value value;
    StylePool::Id style = 0;
  };
  struct Table {
    std::string name;
    Range range;
    std::string style_name;
  };
  struct ConditionalFont {
    Range range;
    std::string formula;
    Font font;
  };
  struct Formula {
    std::string text;
    Value cached;
  };
  struct Link {
    std::string location;
    std::string tooltip;
  };

  Sheet(std::string title, StylePool* styles);
  Cell& touch(std::int64_t row, std::int64_t col);
  const Cell* find(std::int64_t row, std::int64_t col) const;
  void restyle(std::int64_t row, std::int64_t col, const Style& style);
  static std::uint64_t key(std::int64_t row, std::int64_t col) {
    return (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(col);
  }

  std::string title_;
  StylePool* styles_;
  std::vector<std::vector<Cell>> rows_;  // rows_[row - 1][col - 1], ragged
  std::int64_t max_row_ = 0;
  std::int64_t max_col_ = 0;
  std::optional<Rgb> tab_color_;
  std::unordered_map<std::int64_t, double> widths_;
  std::unordered_map<std::int64_t, double> heights_;
  std::vector<Range> merges_;
  std::optional<std::pair<std::int64_t, std::int64_t>> freeze_;
  std::optional<Range> autofilter_;
  std::vector<Table> tables_;
  std::vector<ConditionalFont> conditional_fonts_;
  std::unordered_map<std::uint64_t, Formula> formulas_;
  std::unordered_map<std::uint64_t, Link> links_;
};

// The column names a table gets from the texts of its header cells (see the file comment).
std::vector<std::string> table_column_names(const std::vector<std::string>& header_texts);

// The checkpoint of a save before the library packs the workbook into its file: the temporary file exists.
inline constexpr std::string_view kPackStopPoint = "xlsx: pack";

class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // A new sheet after the others. The title is checked by save() (the library's rules: at most 31
  // characters, none of []:*?/\, unique ignoring case).
  Sheet& add_sheet(std::string title);
  std::size_t sheet_count() const { return sheets_.size(); }
  Sheet& sheet(std::size_t i) { return *sheets_[i]; }
  const Sheet& sheet(std::size_t i) const { return *sheets_[i]; }
  StylePool& styles() { return styles_; }

  // Whether a spreadsheet application recomputes every formula when it opens the file (calculation mode
  // automatic, full calculation on load, forced full calculation). Without it the library's default holds
  // (full calculation on load only). Setting these properties is a finishing touch of save(): when it fails
  // the workbook is saved without them.
  void set_recalculate_on_open(bool on) { recalculate_on_open_ = on; }

  // Writes the workbook to `path`: the whole file to a temporary file in the same folder, renamed into
  // place at the end. Throws WriteError on any failure; then no temporary file remains and an existing
  // file at `path` is untouched. A stop asked for on `stop` ends the save with Cancelled and leaves nothing
  // (during the library's packing, kPackStopPoint onwards, the temporary file is removed at once and the
  // save ends when the packing has). REQUIRES: at least one sheet.
  void save(const std::filesystem::path& path, const std::stop_token& stop = {}) const;

 private:
  StylePool styles_;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  bool recalculate_on_open_ = false;
};

// Rewrites the calculation properties of a saved workbook in place (temporary file in the same folder,
// renamed): calculation mode "auto", full calculation on load and forced full calculation, the other
// attributes kept. Returns false, leaving the file as it was, when the file is no workbook the function can
// rewrite.
bool set_full_calculation_on_load(const std::filesystem::path& path);

}  // namespace zelpan::sheet_model
