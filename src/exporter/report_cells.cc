/*
 * Supplies the fonts, fills and cell operations with which the sheets of the comparison workbook
 * are built. Colours come from constant tables, and a lookup that finds no match returns nothing,
 * leaving the choice to the caller. The writers read a cell's current style, change parts of it
 * and store it back, so a later call overrides only what it sets. The table is added after the
 * rows are written, because its range is read from the sheet at that moment.
 */
#include "exporter/report_cells.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"
#include "exporter/report_rules.h"

namespace zelpan::excel_report {

namespace {

// Matches the whole word exactly, including case. The pointer refers to a constant table and stays
// valid; it is null for an unknown word.
const RiskLook* risk_look(std::string_view risk) {
  for (const RiskLook& r : kRiskLooks) {
    if (r.word == risk) return &r;
  }
  return nullptr;
}

}  // namespace

std::optional<Rgb> _RISK_FILL(std::string_view risk) {
  const RiskLook* r = risk_look(risk);
  return r ? std::optional<Rgb>(r->fill) : std::nullopt;
}

std::optional<Rgb> _RISK_FONT_COLOR(std::string_view risk) {
  const RiskLook* r = risk_look(risk);
  return r ? std::optional<Rgb>(r->font_color) : std::nullopt;
}

Font arial(double size, bool bold, std::optional<Rgb> color, bool italic) {
  Font f;
  f.name = "Arial";
  f.size = size;
  f.bold = bold;
  f.italic = italic;
  f.color = color;
  return f;
}

// Like the four fonts below, built once on first use; the returned reference stays valid until the
// program ends.
const Font& _hdr_font() {
  static const Font f = arial(10, true, _C.fg_white);
  return f;
}
const Font& _body_font() {
  static const Font f = arial(10, false, _C.fg_dark);
  return f;
}
const Font& _title_font() {
  static const Font f = arial(14, true, _C.fg_dark);
  return f;
}
const Font& _subtitle_font() {
  static const Font f = arial(11, true, _C.fg_dark);
  return f;
}
const Font& _kpi_font() {
  static const Font f = arial(12, true, _C.bg_header);
  return f;
}

void _write_cell(Sheet& ws, std::int64_t row, std::int64_t col, const Value& value, bool header, bool center) {
  sheet_model::Style style = ws.style(row, col);
  style.border = _border;
  if (header) {
    // An empty header stays empty and text passes unchanged; a number such as 2024 becomes the
    // text "2024".
    ws.set_value(row, col, value.is_none() || value.is_text() ? value : Value(to_text(value)));
    style.font = _hdr_font();
    style.fill = _hdr_fill;
    style.alignment = _hdr_align;
    ws.set_style(row, col, style);
    return;
  }
  // Coercion comes first because the number format is chosen from the kind of the resulting value,
  // not of the one passed in.
  Value v = _coerce_excel_value(value);
  style.font = _body_font();
  style.alignment = center ? _body_center : _body_align;
  switch (v.kind()) {
    case Value::Kind::kDateTime: style.number_format = "DD.MM.YYYY HH:MM"; break;
    case Value::Kind::kInt:
    case Value::Kind::kBool: style.number_format = "0"; break;
    case Value::Kind::kDouble: style.number_format = "0.###"; break;
    default: break;
  }
  ws.set_value(row, col, std::move(v));
  ws.set_style(row, col, style);
}

void _style_row(Sheet& ws, std::int64_t row_num, std::int64_t ncols, const RowStyle& rs) {
  // Columns count from 1, so an `ncols` of zero changes nothing.
  for (std::int64_t col = 1; col <= ncols; ++col) {
    sheet_model::Style style = ws.style(row_num, col);
    if (rs.font) style.font = *rs.font;
    if (rs.fill) style.fill = *rs.fill;
    if (rs.align) style.alignment = *rs.align;
    if (rs.border) style.border = *rs.border;
    ws.set_style(row_num, col, style);
  }
}

std::optional<Rgb> _row_fill_by_status(std::string_view status) {
  if (status == "added") return _C.bg_added;
  if (status == "removed") return _C.bg_removed;
  if (status == "changed") return _C.bg_changed;
  return std::nullopt;
}

int _guess_col_width(std::string_view header, int min_w, int max_w) {
  const auto n = static_cast<long long>(cp_length(header));
  // With the default limits, 10 characters give 9 + 4 = 13, 5 give 8, raised to 12, and 40 give
  // 42, cut to 28.
  const int width = static_cast<int>(std::floor(0.95 * static_cast<double>(n))) + 4;
  return std::max(min_w, std::min(max_w, width));
}

std::string _sanitize_table_name(std::string_view name) {
  if (name.empty()) return "Table";
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t cp = decode_utf8(name, pos);
    const bool keep = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '_';
    // One underscore replaces a whole character, not each of its bytes: "Лист 1" becomes "_____1",
    // while "2024" later becomes "T_2024".
    out.push_back(keep ? static_cast<char>(cp) : '_');
  }
  if (out.empty() || (out.front() >= '0' && out.front() <= '9')) out = "T_" + out;
  // Only ASCII is left by now, so cutting by bytes cannot split a character.
  if (out.size() > 255) out.resize(255);
  return out;
}

void _add_excel_table(Sheet& ws, std::string_view name) {
  if (ws.max_row() < 1 || ws.max_column() < 1) return;
  // The range starts at A1, so the column names have to be in row 1.
  ws.add_table(_sanitize_table_name(name), sheet_model::Range{1, 1, ws.max_row(), ws.max_column()},
               "TableStyleMedium2");
}

}  // namespace zelpan::excel_report
