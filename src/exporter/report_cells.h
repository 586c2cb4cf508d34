// The look of the comparison workbook and the cell writers every sheet builder uses: the palette, the
// risk fills and font colours, the block colours, the named cell styles, and the operations that write a
// value with the header or body style, restyle a row, fill a row by status, size a column from its header
// and turn a sheet's used range into a styled table. Constant tables; the writers change only the sheet
// they are given.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"
#include "exporter/sheet_model.h"

namespace zelpan::excel_report {

using sheet_model::Alignment;
using sheet_model::Font;
using sheet_model::HAlign;
using sheet_model::Rgb;
using sheet_model::Sheet;
using sheet_model::VAlign;

// The palette, RRGGBB.
struct Palette {
  Rgb bg_dark = 0x1B1F26;
  Rgb bg_header = 0x2F5AA6;
  Rgb bg_row_odd = 0xF7F8FA;
  Rgb bg_row_even = 0xFFFFFF;
  Rgb bg_added = 0xE8F5E9;
  Rgb bg_removed = 0xFFEBEE;
  Rgb bg_changed = 0xFFF8E1;
  Rgb bg_summary = 0xEBF0F7;
  Rgb fg_dark = 0x1B1F26;
  Rgb fg_white = 0xFFFFFF;
  Rgb fg_muted = 0x6B7A8D;
  Rgb fg_red = 0xE05252;
  Rgb fg_orange = 0xD98C3B;
  Rgb fg_yellow = 0xC9B44C;
  Rgb fg_blue = 0x5B9BD5;
  Rgb fg_green = 0x4CAF50;
  Rgb fg_gray = 0x8B9BB4;
  Rgb border = 0xD0D5DD;
};
inline constexpr Palette _C{};

// The fill of changed values on the detail registers and the action sheet.
inline constexpr Rgb kChangedValueFill = 0xFFF2CC;
// The fill of every line of the information sheet.
inline constexpr Rgb kInfoRowFill = 0xF5F5F5;

struct RiskLook {
  std::string_view word;
  Rgb fill;
  Rgb font_color;
};
// Both risk tables in one: a risk cell is marked only for these six words, written as the analysis
// writes them.
inline constexpr std::array<RiskLook, 6> kRiskLooks = {{
    {"КРИТИЧНО", 0xF8D7DA, _C.fg_red},
    {"ВЫСОКИЙ", 0xFFE0B2, _C.fg_orange},
    {"СРЕДНИЙ", 0xFFF9C4, _C.fg_yellow},
    {"ВНИМАНИЕ", 0xBBDEFB, _C.fg_blue},
    {"ИНФО", 0xF5F5F5, _C.fg_gray},
    {"СЛЕДСТВИЕ", 0xECEFF1, _C.fg_gray},
}};
// `_RISK_FILL` and `_RISK_FONT_COLOR` of a risk word; none for any other word.
std::optional<Rgb> _RISK_FILL(std::string_view risk);
std::optional<Rgb> _RISK_FONT_COLOR(std::string_view risk);

// The colours of the impact blocks 1 to 5 (their names are in report_rules.h).
inline constexpr std::array<Rgb, 5> kBlockColors = {_C.fg_gray, _C.fg_blue, _C.fg_red, _C.fg_orange, _C.fg_yellow};

// Named styles.
const Font& _hdr_font();
const Font& _body_font();
const Font& _title_font();
const Font& _subtitle_font();
const Font& _kpi_font();
inline constexpr Rgb _hdr_fill = _C.bg_header;
inline constexpr Rgb _border = _C.border;  // thin lines on all four sides
inline constexpr Alignment _hdr_align{HAlign::kCenter, VAlign::kCenter, true};
inline constexpr Alignment _body_align{HAlign::kNone, VAlign::kTop, true};
inline constexpr Alignment _body_center{HAlign::kCenter, VAlign::kTop, true};

// An Arial font of the report.
Font arial(double size, bool bold, std::optional<Rgb> color = std::nullopt, bool italic = false);

// Writes one value. Body mode: the value coerced (`_coerce_excel_value`), the border, the body font, the
// body or centred alignment (the fill kept), and the number format of its type ("DD.MM.YYYY HH:MM",
// "0" for integers and booleans, "0.###" for doubles; other kinds keep the cell's format). Header mode:
// the value as text, never coerced (a header row is a table's column names), with the border and the
// header font, fill and alignment.
void _write_cell(Sheet& ws, std::int64_t row, std::int64_t col, const Value& value, bool header = false,
                 bool center = false);

struct RowStyle {
  std::optional<Font> font{};
  std::optional<Rgb> fill{};
  std::optional<Alignment> align{};
  std::optional<Rgb> border{};
};
// Sets the given parts of the style of columns 1 to `ncols` of the row; the others stay.
void _style_row(Sheet& ws, std::int64_t row_num, std::int64_t ncols, const RowStyle& style);

// The fill of an added, removed or changed row; none for any other status (compared exactly).
std::optional<Rgb> _row_fill_by_status(std::string_view status);

// max(min_w, min(max_w, floor(0.95 * n) + 4)) for a header of n characters.
int _guess_col_width(std::string_view header, int min_w = 12, int max_w = 28);

// Latin letters, digits and "_" kept, every other character "_"; "T_" before an empty name or a leading
// digit; at most 255 characters; "Table" for an empty name.
std::string _sanitize_table_name(std::string_view name);

// A "TableStyleMedium2" table with row stripes over A1 to the last used cell; nothing for an empty sheet.
void _add_excel_table(Sheet& ws, std::string_view name);

}  // namespace zelpan::excel_report
