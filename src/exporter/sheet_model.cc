/*
 * Spreadsheet contents are held in memory as sheets of rows and cells, then turned into an .xlsx
 * file through libxlsxwriter. A cell carries a value and a style id from the one StylePool that
 * the workbook's sheets share, while formulas, links, tables and merges are kept beside the cells.
 * Builders fill sheets in the order they like, because nothing reaches the library before
 * Workbook::save. It runs a SheetEmitter over each sheet in a fixed order of steps, closes the
 * library's workbook into a temporary file, rewrites that file's calculation settings with libzip
 * when asked to, and commits it. Rows and columns count from 1 in the model and become zero-based
 * only in the calls to the library.
 */
#include "exporter/sheet_model.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "core/files.h"
#include "core/numbers.h"
#include "core/stop_point.h"
#include "core/text.h"
#include "xlsx/reader.h"

namespace zelpan::sheet_model {

namespace {

// Sheet::value returns a reference, so a cell that does not exist needs a lasting empty value to
// refer to.
const Value kNone;

// How many rows a sheet's emission writes between two looks at its stop token.
constexpr std::size_t kRowsPerStopPoint = 1024;

// The result depends on the order of the calls, so two fields that swap their hashes give
// different seeds. A zero hash still changes the seed because of the added constant.
void combine(std::size_t& seed, std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// Limits are inclusive and count from 1. Callers run this before they store or allocate, so a
// refused position leaves the sheet as it was.
void check_cell(const std::string& title, std::int64_t row, std::int64_t col) {
  if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols) {
    throw WriteError("Лист «" + title + "»: ячейка (строка " + std::to_string(row) + ", столбец " +
                     std::to_string(col) + ") вне пределов листа Excel (1 048 576 строк × 16 384 столбца)");
  }
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Spreadsheet applications read "_xHHHH_" in a stored text as the character HHHH; a text that holds such
// a sequence literally keeps it through the escaped underscore "_x005F_".
std::string escape_x_sequences(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    // The sequence spans seven characters, hence the look at i + 6. For "_x0041_" the underscore
    // is already copied, "x005F_" follows, and the loop goes on with "x0041_", giving
    // "_x005F_x0041_". The closing underscore is tested in its turn, so "_x0041_x0042_" gets both
    // of its sequences escaped.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && is_hex(s[i + 2]) && is_hex(s[i + 3]) &&
        is_hex(s[i + 4]) && is_hex(s[i + 5]) && s[i + 6] == '_') {
      out += "x005F_";
    }
  }
  return out;
}

// The longest link tooltip spreadsheet applications accept, in UTF-16 units as they count them.
constexpr std::size_t kMaxTooltipUnits = 255;

// Valid UTF-8 with every malformed byte as U+FFFD, cut to `max_chars` code points.
std::string clean_text(std::string_view s, std::size_t max_chars) {
  // The limit counts code points, not bytes; std::string::npos means no cut at all.
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < s.size() && count < max_chars) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos;
    } else {
      // decode_utf8 moves pos past what it read, which is what carries the loop forward in this
      // branch.
      append_utf8(out, decode_utf8(s, pos));
    }
    ++count;
  }
  return out;
}

// Valid UTF-8 cut to at most `max_units` UTF-16 units, never inside a character.
std::string cut_utf16(std::string_view s, std::size_t max_units) {
  std::string out;
  std::size_t pos = 0;
  std::size_t units = 0;
  while (pos < s.size()) {
    const char32_t cp = decode_utf8(s, pos);
    // Characters above U+FFFF take a surrogate pair. With 254 units used and a limit of 255, such
    // a character brings the sum to 256 and is left out whole, so the result ends at 254.
    units += cp > 0xFFFF ? 2 : 1;
    if (units > max_units) break;
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace

// Takes six hex digits in either case, with or without a leading '#'; other input throws
// std::invalid_argument. "FF8000" becomes 0xFF8000, red in the highest byte.
Rgb rgb(std::string_view hex) {
  if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
  if (hex.size() != 6) throw std::invalid_argument("not a colour: " + std::string(hex));
  Rgb value = 0;
  for (char c : hex) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      throw std::invalid_argument("not a colour: " + std::string(hex));
    }
    value = value * 16 + static_cast<Rgb>(digit);
  }
  return value;
}

std::string rgb_hex(Rgb color) {
  // Six digits and the terminating zero fit, because the mask below drops whatever lies above 24
  // bits.
  char buf[8];
  std::snprintf(buf, sizeof(buf), "%06X", static_cast<unsigned>(color & 0xFFFFFF));
  return buf;
}

// Reads letters as a base-26 number without a zero digit, then decimal digits: "AB12" gives column
// 1 * 26 + 2 = 28 and row 12, returned as {12, 28}, row first. Lower-case letters and '$' signs
// are refused.
std::pair<std::int64_t, std::int64_t> parse_cell_ref(std::string_view ref) {
  std::size_t i = 0;
  std::int64_t col = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= kMaxCols) col = col * 26 + (ref[i++] - 'A' + 1);
  std::int64_t row = 0;
  // Index where the letters end; 0 means there were none, and i still standing here after the next
  // loop means there were no digits.
  const std::size_t digits = i;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= kMaxRows) row = row * 10 + (ref[i++] - '0');
  // Both loops stop once their number passes its limit, so long input cannot overflow; the excess
  // is then caught here by the range tests or by the characters left over.
  if (digits == 0 || i == digits || i != ref.size() || row < 1 || row > kMaxRows || col < 1 || col > kMaxCols) {
    throw std::invalid_argument("not a cell reference: " + std::string(ref));
  }
  return {row, col};
}

std::string cell_ref(std::int64_t row, std::int64_t col) { return xlsx::column_letter(col) + std::to_string(row); }

// A single cell is written with both corners too, as in "B2:B2".
std::string range_ref(const Range& range) {
  return cell_ref(range.first_row, range.first_col) + ":" + cell_ref(range.last_row, range.last_col);
}

// ---- StylePool ------------------------------------------------------------------------------------------

StylePool::StylePool() { intern(Style{}); }

// Styles that compare equal must give equal hashes, or intern would store the same style twice. A
// field added to Style belongs here as well, to keep styles that differ in it apart.
std::size_t StylePool::Hash::operator()(const Style& s) const {
  std::size_t h = 0;
  if (s.font) {
    combine(h, std::hash<std::string>{}(s.font->name));
    combine(h, std::hash<double>{}(s.font->size));
    combine(h, (s.font->bold ? 1u : 0u) | (s.font->italic ? 2u : 0u));
    // Adding 1 keeps black, which is 0, distinct from no colour; fill and border below do the
    // same.
    combine(h, s.font->color ? *s.font->color + 1 : 0);
  } else {
    combine(h, 0x51);
  }
  combine(h, s.fill ? *s.fill + 1 : 0);
  combine(h, s.border ? *s.border + 1 : 0);
  combine(h, static_cast<std::size_t>(s.border_edges));
  // Horizontal alignment sits in the low four bits, vertical in the next four and wrap in bit 8.
  combine(h, static_cast<std::size_t>(s.alignment.horizontal) | (static_cast<std::size_t>(s.alignment.vertical) << 4) |
                 (s.alignment.wrap ? 0x100u : 0u));
  combine(h, std::hash<std::string>{}(s.number_format));
  return h;
}

// An id is the style's position in styles_, and equal styles share one id. The constructor interns
// the default style first, so id 0 means "no formatting"; Sheet::style and FormatCache::get depend
// on that.
StylePool::Id StylePool::intern(const Style& style) {
  const auto it = index_.find(style);
  if (it != index_.end()) return it->second;
  const Id id = static_cast<Id>(styles_.size());
  styles_.push_back(style);
  index_.emplace(style, id);
  return id;
}

// ---- Sheet ----------------------------------------------------------------------------------------------

Sheet::Sheet(std::string title, StylePool* styles) : title_(std::move(title)), styles_(styles) {}

// Creates the cell when needed. Rows grow down to `row`, but only this row grows to `col`, so rows
// differ in length, and touching C1 also creates empty A1 and B1. The returned reference holds
// only until the next call, since a resize may move the cells.
Sheet::Cell& Sheet::touch(std::int64_t row, std::int64_t col) {
  check_cell(title_, row, col);
  if (static_cast<std::int64_t>(rows_.size()) < row) rows_.resize(static_cast<std::size_t>(row));
  std::vector<Cell>& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (static_cast<std::int64_t>(cells.size()) < col) cells.resize(static_cast<std::size_t>(col));
  // The used extent only grows, and cells that carry nothing but a style, a formula or a link
  // count towards it.
  if (row > max_row_) max_row_ = row;
  if (col > max_col_) max_col_ = col;
  return cells[static_cast<std::size_t>(col - 1)];
}

// Looks without creating: null means the position lies outside what touch has built. A cell that
// is found may still be empty, if it was only filled in on the way to a later column.
const Sheet::Cell* Sheet::find(std::int64_t row, std::int64_t col) const {
  if (row < 1 || col < 1 || row > static_cast<std::int64_t>(rows_.size())) return nullptr;
  const std::vector<Cell>& cells = rows_[static_cast<std::size_t>(row - 1)];
  if (col > static_cast<std::int64_t>(cells.size())) return nullptr;
  return &cells[static_cast<std::size_t>(col - 1)];
}

// Replaces the value and keeps the style. A formula at the same position is kept too, and wins
// over the value when the sheet is emitted.
void Sheet::set_value(std::int64_t row, std::int64_t col, Value value) { touch(row, col).value = std::move(value); }

const Value& Sheet::value(std::int64_t row, std::int64_t col) const {
  const Cell* c = find(row, col);
  return c ? c->value : kNone;
}

const Style& Sheet::style(std::int64_t row, std::int64_t col) const {
  const Cell* c = find(row, col);
  // A cell that does not exist has the default style, id 0.
  return styles_->get(c ? c->style : 0);
}

// Replaces the whole style; the setters below change one part and keep the others.
void Sheet::set_style(std::int64_t row, std::int64_t col, const Style& style) {
  touch(row, col).style = styles_->intern(style);
}

void Sheet::restyle(std::int64_t row, std::int64_t col, const Style& style) { set_style(row, col, style); }

void Sheet::set_font(std::int64_t row, std::int64_t col, const Font& font) {
  // Works on a copy, because the pooled style may belong to many other cells. The changed copy is
  // interned as a style of its own, and the old one stays in the pool.
  Style s = style(row, col);
  s.font = font;
  restyle(row, col, s);
}

void Sheet::set_fill(std::int64_t row, std::int64_t col, Rgb color) {
  Style s = style(row, col);
  s.fill = color;
  restyle(row, col, s);
}

void Sheet::set_border(std::int64_t row, std::int64_t col, Rgb color) {
  Style s = style(row, col);
  s.border = color;
  // A style has one border colour and one set of edges, so the later of set_border and
  // set_bottom_border decides both.
  s.border_edges = BorderEdges::kAll;
  restyle(row, col, s);
}

void Sheet::set_bottom_border(std::int64_t row, std::int64_t col, Rgb color) {
  Style s = style(row, col);
  s.border = color;
  s.border_edges = BorderEdges::kBottom;
  restyle(row, col, s);
}

void Sheet::set_alignment(std::int64_t row, std::int64_t col, const Alignment& alignment) {
  Style s = style(row, col);
  s.alignment = alignment;
  restyle(row, col, s);
}

void Sheet::set_number_format(std::int64_t row, std::int64_t col, std::string_view format) {
  Style s = style(row, col);
  s.number_format = std::string(format);
  restyle(row, col, s);
}

void Sheet::set_formula(std::int64_t row, std::int64_t col, std::string formula, Value cached) {
  // The emitter visits existing cells only, so the cell must be created or the formula would never
  // be written. This also checks the position before the formula is stored.
  touch(row, col);
  formulas_[key(row, col)] = Formula{std::move(formula), std::move(cached)};
}

// The cell's own value serves as the link's visible text. `location` goes without the "internal:"
// prefix, which the emitter adds.
void Sheet::set_internal_link(std::int64_t row, std::int64_t col, std::string location, std::string tooltip) {
  touch(row, col);
  links_[key(row, col)] = Link{std::move(location), std::move(tooltip)};
}

void Sheet::set_column_width(std::int64_t col, double width) {
  // Row 1 is always within limits, so only the column is really tested. A width creates no cell.
  check_cell(title_, 1, col);
  widths_[col] = width;
}

// Empty when no width was set, in which case the emitter leaves the column alone.
std::optional<double> Sheet::column_width(std::int64_t col) const {
  const auto it = widths_.find(col);
  return it == widths_.end() ? std::nullopt : std::optional<double>(it->second);
}

void Sheet::set_row_height(std::int64_t row, double points) {
  check_cell(title_, row, 1);
  heights_[row] = points;
}

std::optional<double> Sheet::row_height(std::int64_t row) const {
  const auto it = heights_.find(row);
  return it == heights_.end() ? std::nullopt : std::optional<double>(it->second);
}

// Keeps the range for later. A range of one cell is accepted here and passed over on emission.
void Sheet::merge(const Range& range) {
  check_cell(title_, range.first_row, range.first_col);
  check_cell(title_, range.last_row, range.last_col);
  merges_.push_back(range);
}

void Sheet::freeze_panes(std::string_view cell) {
  const auto rc = parse_cell_ref(cell);
  // Parsed before it is stored, so a bad reference throws and leaves the earlier freeze in place.
  freeze_ = rc;
}

std::optional<std::string> Sheet::frozen_cell() const {
  if (!freeze_) return std::nullopt;
  return cell_ref(freeze_->first, freeze_->second);
}

// The column names are not taken here but read from the header row at save time, so header cells
// may be filled later. An unknown style name is likewise reported only by the save.
void Sheet::add_table(std::string name, const Range& range, std::string style_name) {
  check_cell(title_, range.first_row, range.first_col);
  check_cell(title_, range.last_row, range.last_col);
  tables_.push_back(Table{std::move(name), range, std::move(style_name)});
}

void Sheet::add_conditional_font(const Range& range, std::string formula, const Font& font) {
  check_cell(title_, range.first_row, range.first_col);
  check_cell(title_, range.last_row, range.last_col);
  conditional_fonts_.push_back(ConditionalFont{range, std::move(formula), font});
}

// A sheet has one autofilter; a later call replaces the earlier one.
void Sheet::set_autofilter(const Range& range) {
  check_cell(title_, range.first_row, range.first_col);
  check_cell(title_, range.last_row, range.last_col);
  autofilter_ = range;
}

// ---- Table column names ---------------------------------------------------------------------------------

std::vector<std::string> table_column_names(const std::vector<std::string>& header_texts) {
  // One name comes out for each header, in the same order, never blank and never equal to an
  // earlier one when case is ignored.
  std::vector<std::string> names;
  names.reserve(header_texts.size());
  std::set<std::string> taken;  // lower-case forms: spreadsheet applications ignore case here
  for (std::size_t i = 0; i < header_texts.size(); ++i) {
    std::string base;
    bool in_break = false;
    for (char c : clean_text(header_texts[i], std::string::npos)) {
      // A run of control characters becomes a single space: "Цена\r\nруб" turns into "Цена руб".
      if (static_cast<unsigned char>(c) < 0x20) {
        if (!in_break) base.push_back(' ');
        in_break = true;
      } else {
        base.push_back(c);
        in_break = false;
      }
    }
    // A blank header is named by its position counted from 1, so the third becomes "Столбец 3".
    // Trimming serves the test only; spaces around a real name stay.
    if (trim(base).empty()) base = "Столбец " + std::to_string(i + 1);
    base = cp_substr(base, 0, kMaxTableColumnName);
    std::string name = base;
    // Counts up until the name is free. "A", "a", "A (2)" come out as "A", "a (2)", "A (2) (2)",
    // because the third name is already taken by the one made for the second.
    for (int n = 2; taken.count(to_lower(name)); ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      // The base is shortened to make room for the suffix, which is plain ASCII, so its byte size
      // is also its length in characters.
      name = cp_substr(base, 0, kMaxTableColumnName - suffix.size()) + suffix;
    }
    taken.insert(to_lower(name));
    names.push_back(std::move(name));
  }
  return names;
}

// ---- Workbook -------------------------------------------------------------------------------------------

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

Sheet& Workbook::add_sheet(std::string title) {
  // Sheets live behind pointers, so the returned reference survives later additions. Each sheet
  // also points at this workbook's styles_, which must outlive it.
  sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(std::move(title), &styles_)));
  return *sheets_.back();
}

namespace {

// The library takes a plain 0 for "no colour", so black has to be passed as its own constant.
lxw_color_t lxw_color(Rgb c) { return c == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : static_cast<lxw_color_t>(c); }

[[noreturn]] void fail(const std::string& what, lxw_error err) {
  // When the library has no text for the error, its number is shown instead.
  const char* text = lxw_strerror(err);
  throw WriteError("Не удалось записать книгу Excel: " + what + ": " +
                   (text ? std::string(text) : "код " + std::to_string(static_cast<int>(err))));
}

// The library's table style from its name: "TableStyleMedium2" -> (medium, 2).
std::pair<std::uint8_t, std::uint8_t> table_style(const std::string& name) {
  struct Kind {
    std::string_view prefix;
    std::uint8_t type;
  };
  constexpr Kind kinds[] = {{"TableStyleLight", LXW_TABLE_STYLE_TYPE_LIGHT},
                            {"TableStyleMedium", LXW_TABLE_STYLE_TYPE_MEDIUM},
                            {"TableStyleDark", LXW_TABLE_STYLE_TYPE_DARK}};
  for (const Kind& k : kinds) {
    if (!starts_with(name, k.prefix)) continue;
    const std::optional<std::int64_t> n = parse_integer(std::string_view(name).substr(k.prefix.size()), false);
    // A missing, unreadable or too large number leads on to the throw below, as no other prefix
    // can match the same name.
    if (n && *n >= 0 && *n <= 28) return {k.type, static_cast<std::uint8_t>(*n)};
  }
  throw WriteError("Не удалось записать книгу Excel: неизвестный стиль таблицы «" + name + "»");
}

std::string text_of(const Value& v) { return v.is_none() ? std::string() : to_text(v); }

// The formats of one emission, one per style id, made at first use.
class FormatCache {
 public:
  // The format objects belong to the library's workbook and are freed with it, so a cache must not
  // be used with another workbook or after this one is closed.
  FormatCache(lxw_workbook* wb, const StylePool& styles) : wb_(wb), styles_(styles), formats_(styles.size(), nullptr) {}

  lxw_format* get(StylePool::Id id) {
    // A null format is the library's default, which is what style 0 stands for. It also tells
    // value() that an empty cell needs no writing.
    if (id == 0) return nullptr;
    if (id >= formats_.size()) formats_.resize(id + 1, nullptr);
    if (!formats_[id]) formats_[id] = make(styles_.get(id));
    return formats_[id];
  }

  // Builds a new format at each call and does not remember it. get() adds the caching;
  // conditional_fonts() calls this directly.
  lxw_format* make(const Style& s) {
    lxw_format* f = workbook_add_format(wb_);
    if (!f) throw WriteError("Не удалось записать книгу Excel: недостаточно памяти");
    if (s.font) {
      format_set_font_name(f, s.font->name.c_str());
      format_set_font_size(f, s.font->size);
      if (s.font->bold) format_set_bold(f);
      if (s.font->italic) format_set_italic(f);
      if (s.font->color) format_set_font_color(f, lxw_color(*s.font->color));
    }
    if (s.fill) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, lxw_color(*s.fill));
    }
    if (s.border && s.border_edges == BorderEdges::kAll) {
      format_set_border(f, LXW_BORDER_THIN);
      // Edges other than kAll fall to the next branch, which draws the bottom line alone.
      format_set_border_color(f, lxw_color(*s.border));
    } else if (s.border) {
      format_set_bottom(f, LXW_BORDER_THIN);
      format_set_bottom_color(f, lxw_color(*s.border));
    }
    switch (s.alignment.horizontal) {
      case HAlign::kLeft: format_set_align(f, LXW_ALIGN_LEFT); break;
      case HAlign::kCenter: format_set_align(f, LXW_ALIGN_CENTER); break;
      case HAlign::kRight: format_set_align(f, LXW_ALIGN_RIGHT); break;
      case HAlign::kNone: break;
    }
    // The library tells horizontal from vertical by the constant passed, so this call does not
    // undo the one above.
    switch (s.alignment.vertical) {
      case VAlign::kTop: format_set_align(f, LXW_ALIGN_VERTICAL_TOP); break;
      case VAlign::kCenter: format_set_align(f, LXW_ALIGN_VERTICAL_CENTER); break;
      case VAlign::kBottom: format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM); break;
      case VAlign::kNone: break;
    }
    if (s.alignment.wrap) format_set_text_wrap(f);
    if (!s.number_format.empty()) format_set_num_format(f, s.number_format.c_str());
    return f;
  }

 private:
  lxw_workbook* wb_;
  const StylePool& styles_;
  std::vector<lxw_format*> formats_;
};

}  // namespace

// Emits one sheet of the model into one libxlsxwriter worksheet: settings, tables (before the cells, since
// the library writes default header cells of its own that ours then replace), merges, cells, conditional
// fonts. Every return code is checked.
class SheetEmitter {
 public:
  SheetEmitter(lxw_workbook* wb, FormatCache& formats, const Sheet& sheet, const std::stop_token& stop)
      : formats_(formats), sheet_(sheet), title_(sheet.title_), stop_(stop) {
    // Asked beforehand because adding a worksheet reports failure only as null, while this gives
    // the reason.
    const lxw_error valid = workbook_validate_sheet_name(wb, title_.c_str());
    if (valid != LXW_NO_ERROR) fail("имя листа «" + title_ + "»", valid);
    ws_ = workbook_add_worksheet(wb, title_.c_str());
    if (!ws_) throw WriteError("Не удалось записать книгу Excel: не удалось создать лист «" + title_ + "»");
  }

  // The order matters. tables() collects the header names that cells() writes, and merges() puts
  // empty text into the first cell of a merge, so it would wipe the content if it ran after
  // cells().
  void emit() {
    settings();
    tables();
    merges();
    cells();
    conditional_fonts();
  }

 private:
  static lxw_row_t r0(std::int64_t row) { return static_cast<lxw_row_t>(row - 1); }
  static lxw_col_t c0(std::int64_t col) { return static_cast<lxw_col_t>(col - 1); }

  void check(lxw_error err, const std::string& what) const {
    if (err != LXW_NO_ERROR) fail("лист «" + title_ + "», " + what, err);
  }
  // The reference text is built only after a failure, as this runs for every cell written.
  void check_cell(lxw_error err, std::int64_t row, std::int64_t col) const {
    if (err != LXW_NO_ERROR) check(err, "ячейка " + cell_ref(row, col));
  }

  void settings() {
    if (sheet_.tab_color_) worksheet_set_tab_color(ws_, lxw_color(*sheet_.tab_color_));
    // Sorted so that the calls to the library follow column order, whatever order the container
    // keeps.
    std::vector<std::pair<std::int64_t, double>> widths(sheet_.widths_.begin(), sheet_.widths_.end());
    std::sort(widths.begin(), widths.end());
    for (const auto& [col, width] : widths) {
      check(worksheet_set_column(ws_, c0(col), c0(col), width, nullptr), "ширина столбца");
    }
    std::vector<std::pair<std::int64_t, double>> heights(sheet_.heights_.begin(), sheet_.heights_.end());
    std::sort(heights.begin(), heights.end());
    for (const auto& [row, height] : heights) check(worksheet_set_row(ws_, r0(row), height, nullptr), "высота строки");
    // The cell given is the first one that scrolls: "B3" passes 2 and 1, which freezes two rows
    // and one column.
    if (sheet_.freeze_) worksheet_freeze_panes(ws_, r0(sheet_.freeze_->first), c0(sheet_.freeze_->second));
    if (const std::optional<Range>& f = sheet_.autofilter_) {
      check(worksheet_autofilter(ws_, r0(f->first_row), c0(f->first_col), r0(f->last_row), c0(f->last_col)),
            "автофильтр " + range_ref(*f));
    }
  }

  void tables() {
    for (const Sheet::Table& t : sheet_.tables_) {
      Range range = t.range;
      // A1:D1 becomes A1:D2, for instance.
      if (range.last_row == range.first_row) ++range.last_row;  // never a table of its header row alone
      std::vector<std::string> texts;
      for (std::int64_t c = range.first_col; c <= range.last_col; ++c) texts.push_back(text_of(sheet_.value(range.first_row, c)));
      const std::vector<std::string> names = table_column_names(texts);
      std::vector<std::string> stored;  // as the file stores them
      for (const std::string& n : names) stored.push_back(escape_x_sequences(n));
      // Sized once, since pointers to its elements and into `stored` are handed to the library.
      // Neither may grow or go away before worksheet_add_table returns.
      std::vector<lxw_table_column> columns(names.size());
      std::vector<lxw_table_column*> column_ptrs;
      for (std::size_t i = 0; i < names.size(); ++i) {
        columns[i].header = const_cast<char*>(stored[i].c_str());
        column_ptrs.push_back(&columns[i]);
        // Kept unescaped and written again by cells(), because a header cell must show exactly its
        // table column's name or spreadsheet applications report a damaged file.
        header_names_[Sheet::key(range.first_row, range.first_col + static_cast<std::int64_t>(i))] = names[i];
      }
      // The library finds the end of the list by this null pointer.
      column_ptrs.push_back(nullptr);
      const auto [type, number] = table_style(t.style_name);
      lxw_table_options opts{};
      opts.name = const_cast<char*>(t.name.c_str());
      opts.style_type = type;
      opts.style_type_number = number;
      opts.columns = column_ptrs.data();
      check(worksheet_add_table(ws_, r0(range.first_row), c0(range.first_col), r0(range.last_row), c0(range.last_col),
                                &opts),
            "таблица " + t.name + " (" + range_ref(range) + ")");
    }
  }

  void merges() {
    for (const Range& m : sheet_.merges_) {
      if (m.first_row == m.last_row && m.first_col == m.last_col) continue;  // the library refuses one cell
      // The merged area takes its format from its top-left cell, or the default one if that cell
      // was never created.
      const Sheet::Cell* first = sheet_.find(m.first_row, m.first_col);
      check(worksheet_merge_range(ws_, r0(m.first_row), c0(m.first_col), r0(m.last_row), c0(m.last_col), "",
                                  formats_.get(first ? first->style : 0)),
            "объединение " + range_ref(m));
    }
  }

  void cells() {
    std::size_t headers_written = 0;
    for (std::size_t ri = 0; ri < sheet_.rows_.size(); ++ri) {
      // Row indexes 0, 1024, 2048 and so on look at the token, so a stop is noticed at the start
      // of a sheet too.
      if (ri % kRowsPerStopPoint == 0) stop_point(stop_);
      const std::vector<Sheet::Cell>& row_cells = sheet_.rows_[ri];
      const auto row = static_cast<std::int64_t>(ri + 1);
      for (std::size_t ci = 0; ci < row_cells.size(); ++ci) {
        const auto col = static_cast<std::int64_t>(ci + 1);
        const Sheet::Cell& cell = row_cells[ci];
        lxw_format* fmt = formats_.get(cell.style);
        const std::uint64_t k = Sheet::key(row, col);
        // A position is written by the first rule that fits: table header, formula, link, plain
        // value. The header comes first so that a builder's raw text cannot replace the cleaned
        // and unique column name.
        if (const auto h = header_names_.find(k); h != header_names_.end()) {
          check_cell(worksheet_write_string(ws_, r0(row), c0(col), escape_x_sequences(h->second).c_str(), fmt), row,
                     col);
          ++headers_written;
        } else if (const auto f = sheet_.formulas_.find(k); f != sheet_.formulas_.end()) {
          // A link written first keeps its place when the formula then replaces the cell's content.
          if (const auto l = sheet_.links_.find(k); l != sheet_.links_.end()) link(row, col, Value(), l->second, fmt);
          formula(row, col, f->second, fmt);
        } else if (const auto l = sheet_.links_.find(k); l != sheet_.links_.end()) {
          link(row, col, cell.value, l->second, fmt);
        } else {
          value(row, col, cell.value, fmt);
        }
      }
    }
    // Header cells the builders never touched still carry their column names.
    if (headers_written == header_names_.size()) return;
    for (const auto& [k, name] : header_names_) {
      // Undoes the key, which holds the column in its low 16 bits: 327683 is 5 * 65536 + 3, so row
      // 5, column 3. The 16384 columns of a sheet fit there.
      const auto row = static_cast<std::int64_t>(k >> 16);
      const auto col = static_cast<std::int64_t>(k & 0xFFFF);
      // An existing cell got its name in the loop above, together with its format.
      if (sheet_.find(row, col)) continue;
      check_cell(worksheet_write_string(ws_, r0(row), c0(col), escape_x_sequences(name).c_str(), nullptr), row, col);
    }
  }

  void value(std::int64_t row, std::int64_t col, const Value& v, lxw_format* fmt) {
    lxw_error err = LXW_NO_ERROR;
    switch (v.kind()) {
      case Value::Kind::kNone:
        // An empty cell is written only when it has a format, so that fills and borders show;
        // without one it takes no place in the file.
        if (fmt) err = worksheet_write_blank(ws_, r0(row), c0(col), fmt);
        break;
      case Value::Kind::kBool:
        err = worksheet_write_boolean(ws_, r0(row), c0(col), v.as_bool() ? 1 : 0, fmt);
        break;
      case Value::Kind::kInt:
        // Excel keeps numbers as doubles, which are exact for whole numbers up to 2^53.
        err = worksheet_write_number(ws_, r0(row), c0(col), static_cast<double>(v.as_int()), fmt);
        break;
      case Value::Kind::kDouble:
        // The file format has no number for infinity or NaN, so these are written as text.
        if (std::isfinite(v.as_double())) {
          err = worksheet_write_number(ws_, r0(row), c0(col), v.as_double(), fmt);
        } else {
          err = worksheet_write_string(ws_, r0(row), c0(col), to_text(v).c_str(), fmt);
        }
        break;
      case Value::Kind::kText: {
        // Cut before escaping, so that the cut can never fall inside an escape sequence. Text that
        // turns out empty is treated like an empty cell.
        const std::string text = escape_x_sequences(clean_text(v.as_text(), kMaxTextLength));
        if (!text.empty()) {
          err = worksheet_write_string(ws_, r0(row), c0(col), text.c_str(), fmt);
        } else if (fmt) {
          err = worksheet_write_blank(ws_, r0(row), c0(col), fmt);
        }
        break;
      }
      case Value::Kind::kDateTime: {
        const DateTime& d = v.as_datetime();
        // Microseconds become the fraction of the second: 12 s and 500000 µs give 12.5.
        lxw_datetime dt{d.year, d.month, d.day, d.hour, d.minute, d.second + d.microsecond / 1e6};
        err = worksheet_write_datetime(ws_, r0(row), c0(col), &dt, fmt);
        break;
      }
    }
    // Covers the branches above; err keeps its initial value when nothing was written.
    check_cell(err, row, col);
  }

  void formula(std::int64_t row, std::int64_t col, const Sheet::Formula& f, lxw_format* fmt) {
    lxw_error err;
    // The cached result is what a reader shows before it recalculates. A cached value that is
    // neither a finite number nor text is dropped, and the library stores its own default result.
    if (f.cached.is_number() && std::isfinite(f.cached.number())) {
      err = worksheet_write_formula_num(ws_, r0(row), c0(col), f.text.c_str(), fmt, f.cached.number());
    } else if (f.cached.is_text()) {
      const std::string shown = escape_x_sequences(clean_text(f.cached.as_text(), kMaxTextLength));
      err = worksheet_write_formula_str(ws_, r0(row), c0(col), f.text.c_str(), fmt, shown.c_str());
    } else {
      err = worksheet_write_formula(ws_, r0(row), c0(col), f.text.c_str(), fmt);
    }
    check_cell(err, row, col);
  }

  void link(std::int64_t row, std::int64_t col, const Value& shown_value, const Sheet::Link& l, lxw_format* fmt) {
    // The prefix tells the library that the target is a place in this workbook.
    const std::string url = "internal:" + l.location;
    const std::string shown = escape_x_sequences(clean_text(text_of(shown_value), kMaxTextLength));
    const std::string tooltip = cut_utf16(l.tooltip, kMaxTooltipUnits);
    // With a null text the library shows the target itself, so a link on an empty cell stays
    // visible. A null tooltip means none.
    check_cell(worksheet_write_url_opt(ws_, r0(row), c0(col), url.c_str(), fmt, shown.empty() ? nullptr : shown.c_str(),
                                       tooltip.empty() ? nullptr : tooltip.c_str()),
               row, col);
  }

  void conditional_fonts() {
    for (const Sheet::ConditionalFont& cf : sheet_.conditional_fonts_) {
      Style s;
      s.font = cf.font;
      lxw_conditional_format options{};
      options.type = LXW_CONDITIONAL_TYPE_FORMULA;
      options.value_string = const_cast<char*>(cf.formula.c_str());
      // This style is in no pool and has no id to cache under, so its format is made directly.
      // Only the font is set, which leaves the cell's fill, borders and number format as they are.
      options.format = formats_.make(s);
      check(worksheet_conditional_format_range(ws_, r0(cf.range.first_row), c0(cf.range.first_col),
                                               r0(cf.range.last_row), c0(cf.range.last_col), &options),
            "условное форматирование " + range_ref(cf.range));
    }
  }

  FormatCache& formats_;
  const Sheet& sheet_;
  const std::string& title_;
  lxw_worksheet* ws_ = nullptr;
  // Column names of this sheet's tables by cell key, filled by tables() and read by cells().
  std::unordered_map<std::uint64_t, std::string> header_names_;
  const std::stop_token& stop_;
};

void Workbook::save(const std::filesystem::path& path, const std::stop_token& stop) const {
  if (sheets_.empty()) throw WriteError("Не удалось записать книгу Excel: в книге нет ни одного листа");

  // The temporary file is made here, exclusively, so that its name is ours; the library writes it through
  // a path that reaches it even once a stop has removed its name.
  std::optional<PendingFile> file;
  try {
    // Constructed inside the try to turn its error into a WriteError, while the optional keeps the
    // file alive for the rest of the save.
    file.emplace(path, stop);
  } catch (const FileError& e) {
    throw WriteError(std::string("Не удалось записать книгу Excel: ") + e.what());
  }

  lxw_workbook_options options{};
  options.constant_memory = LXW_FALSE;  // tables need the full mode
  lxw_workbook* wb = workbook_new_opt(file->writer_path().c_str(), &options);
  if (!wb) throw WriteError("Не удалось записать книгу Excel: недостаточно памяти");
  try {
    // The library compares titles ignoring case for Latin letters only; spreadsheet applications refuse a
    // workbook whose titles differ only in the case of any letter ("Лист" and "лист").
    std::set<std::string> titles;
    for (const auto& sheet : sheets_) {
      // insert reports false when the lower-case title is already there. The check runs before any
      // sheet is emitted, so a clash costs no work.
      if (!titles.insert(to_lower(sheet->title())).second) {
        throw WriteError("Не удалось записать книгу Excel: имя листа «" + sheet->title() + "» уже есть в книге");
      }
    }
    // One cache serves all sheets, so a style used on several of them becomes a single format in
    // the file.
    FormatCache formats(wb, styles_);
    for (const auto& sheet : sheets_) SheetEmitter(wb, formats, *sheet, stop).emit();
    // Packing is the library's and cannot stop half-way: a stop from here on takes effect after it.
    stop_point(stop, kPackStopPoint);
  } catch (...) {
    // Until workbook_close is reached the workbook is ours to free, whether an error or a stop
    // ends the work.
    lxw_workbook_free(wb);
    throw;
  }

  // Closing packs the file and frees the workbook even when it fails, so it must not be freed
  // again after this.
  const lxw_error closed = workbook_close(wb);
  if (closed != LXW_NO_ERROR) fail("файл " + path.string(), closed);
  try {
    // The library writes its own calculation properties; ours replace them in the finished temporary file.
    // A workbook without them is still a good workbook, so a failure here is not one of the save.
    file->commit([this](const std::string& temp) {
      if (recalculate_on_open_) (void)set_full_calculation_on_load(temp);
    });
  } catch (const FileError& e) {
    throw WriteError(std::string("Не удалось записать книгу Excel: ") + e.what());
  }
}

}  // namespace zelpan::sheet_model

namespace zelpan::sheet_model {

namespace {

constexpr const char* kWorkbookPart = "xl/workbook.xml";
// The part is read whole into memory, so its declared size is held to 64 MiB before the buffer is
// made.
constexpr zip_uint64_t kMaxWorkbookPart = 64ull << 20;  // the part lists sheets and names, nothing more

// The workbook part with its <calcPr> start tag rewritten, or none when it has none.
std::optional<std::string> with_full_calculation(const std::string& xml) {
  // Works on the text directly, without an XML parser, and returns nothing when the tag does not
  // have the expected form.
  const std::size_t start = xml.find("<calcPr");
  if (start == std::string::npos) return std::nullopt;
  const std::size_t end = xml.find('>', start);
  if (end == std::string::npos) return std::nullopt;
  const bool empty_element = xml[end - 1] == '/';
  // The 7 is the length of "<calcPr". For <calcPr calcId="5" fullCalcOnLoad="0"/> this view holds
  // the two attributes without the slash; the result is <calcPr calcId="5" calcMode="auto"
  // fullCalcOnLoad="1" forceFullCalc="1"/>.
  const std::string_view attrs(xml.data() + start + 7, (empty_element ? end - 1 : end) - (start + 7));
  // Every attribute but the three set here is kept as it stands.
  std::string kept;
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (attrs[i] == ' ' || attrs[i] == '\t' || attrs[i] == '\n' || attrs[i] == '\r')) ++i;
    if (i >= attrs.size()) break;
    const std::size_t name_start = i;
    const std::size_t eq = attrs.find('=', i);
    // The second test makes sure there is a character after '=' to read as the quote.
    if (eq == std::string_view::npos || eq + 1 >= attrs.size()) return std::nullopt;
    const char quote = attrs[eq + 1];
    if (quote != '"' && quote != '\'') return std::nullopt;
    const std::size_t close = attrs.find(quote, eq + 2);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view name = trim(attrs.substr(name_start, eq - name_start));
    // The three are left out here because they are appended below, and an attribute given twice
    // would make the XML ill-formed.
    if (name != "calcMode" && name != "fullCalcOnLoad" && name != "forceFullCalc") {
      kept += ' ';
      // Copied with its name and quotes, so the value needs no decoding or new escaping.
      kept += attrs.substr(name_start, close + 1 - name_start);
    }
    i = close + 1;
  }
  std::string tag = "<calcPr" + kept + " calcMode=\"auto\" fullCalcOnLoad=\"1\" forceFullCalc=\"1\"";
  // The tag keeps its kind: an element with content stays open, and its closing tag further on
  // still matches.
  tag += empty_element ? "/>" : ">";
  return xml.substr(0, start) + tag + xml.substr(end + 1);
}

}  // namespace

// Returns true only once the archive has been rewritten. The other exits before closing go through
// give_up, which drops pending changes and leaves the file as it was.
bool set_full_calculation_on_load(const std::filesystem::path& path) {
  int open_error = 0;
  zip_t* za = zip_open(path.c_str(), 0, &open_error);
  if (za == nullptr) return false;
  const auto give_up = [za] {
    // Releases the archive without writing, unlike zip_close.
    zip_discard(za);
    return false;
  };
  const zip_int64_t index = zip_name_locate(za, kWorkbookPart, 0);
  zip_stat_t st;
  // The size may be used only if libzip marks it as known; the buffer and the read below rely on
  // it.
  if (index < 0 || zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > kMaxWorkbookPart) {
    return give_up();
  }
  std::string xml(static_cast<std::size_t>(st.size), '\0');
  zip_file_t* file = zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return give_up();
  const zip_int64_t read = zip_fread(file, xml.data(), st.size);
  zip_fclose(file);
  // A short read counts as a failure, since rewriting a truncated part would damage the workbook.
  if (read < 0 || static_cast<zip_uint64_t>(read) != st.size) return give_up();
  const std::optional<std::string> rewritten = with_full_calculation(xml);
  if (!rewritten) return give_up();
  // The buffer goes to libzip, which frees it with the source.
  void* buffer = std::malloc(rewritten->size());
  if (buffer == nullptr) return give_up();
  std::memcpy(buffer, rewritten->data(), rewritten->size());
  // The last argument hands the buffer to the source. It takes effect only on success, so the
  // failure branch still has to free the buffer itself.
  zip_source_t* source = zip_source_buffer(za, buffer, rewritten->size(), 1);
  if (source == nullptr) {
    std::free(buffer);
    return give_up();
  }
  if (zip_file_replace(za, static_cast<zip_uint64_t>(index), source, 0) != 0) {
    // After a failed replace the source is still ours. Freeing it also frees the buffer, so there
    // is no separate free here.
    zip_source_free(source);
    return give_up();
  }
  // libzip writes the archive to a temporary file beside it and renames that into place.
  if (zip_close(za) != 0) return give_up();
  return true;
}

}  // namespace zelpan::sheet_model
