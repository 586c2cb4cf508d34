/*
 * Turns the prepared monitor rows into a one-sheet workbook. The planned columns are first
 * expanded into sheet columns, and that layout is shared state which the later steps look up by
 * sheet column number. Cell values are computed block by block, on several threads when there are
 * many rows, then written by the calling thread, which also gathers the count and sum of each
 * difference column. The cards need those totals and the closing borders need the number of cards,
 * so the steps must run in their written order. The text helpers for filters, sort, units and time
 * feed the meta block and the cards.
 */
#include "exporter/selection_workbook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "core/parallel.h"
#include "core/stop_point.h"
#include "core/text.h"
#include "exporter/selection_values.h"
#include "exporter/sheet_model.h"
#include "view/monitor_filter.h"
#include "view/monitor_numbers.h"
#include "view/monitor_search.h"
#include "xlsx/reader.h"

namespace zelpan {

namespace excel_selection {

namespace {

// The status codes of the monitor's check boxes, in their order, with their words in the meta block.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kStatusWords = {{
    {"changed", "Изменено"},
    {"added", "Добавлено"},
    {"removed", "Удалено"},
    {"unchanged", "Без изменений"},
}};

// A rule holds when the normalized title contains one of the non-empty tokens or ends with
// `ends_with`. The suffix catches what a token with a leading space cannot: a normalized title
// that is just "kg" does not contain " kg" but does end with "kg".
struct UnitRule {
  std::array<std::string_view, 3> contains;  // "" pads
  std::string_view ends_with;                // "" for none
  std::string_view unit;
};
// The first rule that holds gives the unit, so a title holding both a mass and a piece token is in kg.
constexpr std::array<UnitRule, 5> kUnitRules = {{
    {{"кг", " kg", ""}, "kg", " кг"},
    {{"м²", "м2", " m2"}, "m2", " м²"},
    {{"мм", " mm", ""}, "mm", " мм"},
    {{"шт", "pcs", ""}, "", " шт."},
    {{"тонн", " ton", ""}, "", " т"},
}};

}  // namespace

// Without a held result the filters are not looked at. Otherwise the decision is left to the
// monitor's own test, so the export and the table agree on what counts as an active filter.
bool selection_active(bool has_results, const MonitorFilters& filters) {
  if (!has_results) return false;
  // A filter that could not be read narrows nothing.
  return monitor_filters_active({filters.status_filters.value_or(std::set<std::string>{}),
                                 filters.search_text.value_or(std::string()), filters.only_weight.value_or(false)});
}

std::string active_filters_text(const MonitorFilters& filters) {
  std::vector<std::string> parts;
  if (filters.status_filters) {
    std::vector<std::string> words;
    // Walking the fixed table rather than the set gives the check boxes' order: the set {"added",
    // "changed"} is sorted alphabetically, yet the text reads "Изменено, Добавлено". A code that
    // is not in the table is left out, and if no word remains the whole part is dropped.
    for (const auto& [code, word] : kStatusWords) {
      if (filters.status_filters->count(std::string(code))) words.emplace_back(word);
    }
    if (!words.empty()) parts.push_back("Статусы: " + join(words, ", "));
  }
  // The text must yield a search term, the same condition that makes a search active, so input
  // that narrows nothing is not reported as a filter.
  if (filters.search_text && !_search_terms(Value(*filters.search_text)).empty()) {
    parts.push_back("Поиск: " + std::string(trim(*filters.search_text)));
  }
  if (filters.only_weight.value_or(false)) parts.emplace_back("Только изменение по весу");
  return parts.empty() ? std::string("Все строки") : join(parts, "; ");
}

std::string sort_text(const std::optional<MonitorSortState>& sort, const DisplayProfile& profile,
                      std::string_view mode) {
  // No state, no column and an empty column id all count as unsorted.
  if (!sort || !sort->col || sort->col->empty()) return "Без сортировки";
  const std::string* heading = profile.view(mode).headings.find(*sort->col);
  const std::string& label = heading ? *heading : *sort->col;
  return label + " — " + (sort->desc ? "по убыванию" : "по возрастанию");
}

std::string delta_card_unit(std::string_view base_title) {
  const std::string norm = norm_h_text(base_title);
  if (norm.empty()) return {};
  // The order of the rules decides: a title with both "кг" and "шт" gets " кг", because the mass
  // rule is tried first. The units carry their own leading space, so they can be appended to a
  // number as they are.
  for (const UnitRule& rule : kUnitRules) {
    // Empty padding tokens must be skipped, since an empty text is contained in every title and
    // would make the first padded rule match everything.
    const bool hit = std::any_of(rule.contains.begin(), rule.contains.end(),
                                 [&](std::string_view t) { return !t.empty() && contains(norm, t); }) ||
                     (!rule.ends_with.empty() && ends_with(norm, rule.ends_with));
    if (hit) return std::string(rule.unit);
  }
  return {};
}

// The three sections serve positive, negative and zero values in that order. The minus is spelled
// out because a format with its own negative section shows the value without its sign: with " кг",
// -12.5 appears as "▼ -12.5 кг" where the point is the decimal separator. An empty unit adds no
// quotes at all.
std::string delta_card_number_format(std::string_view unit) {
  const std::string part = unit.empty() ? std::string() : "\"" + std::string(unit) + "\"";
  return "▲ +#,##0.###" + part + ";▼ -#,##0.###" + part + ";● 0" + part;
}

std::string export_time_text(const DateTime& time) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%02d.%02d.%04d %02d:%02d", time.day, time.month, time.year, time.hour,
                time.minute);
  return buf;
}

DateTime local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's own structure, so no static buffer is shared with other
  // threads. Its years count from 1900 and its months from 0, hence the two corrections below.
  localtime_r(&now, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

}  // namespace excel_selection

namespace {

using excel_selection::ColumnOrigin;
using excel_selection::ExcelSelectionColumn;
using sheet_model::Alignment;
using sheet_model::Font;
using sheet_model::HAlign;
using sheet_model::Rgb;
using sheet_model::Style;
using sheet_model::VAlign;

constexpr Rgb kFillTitle = 0x1B1F26;
constexpr Rgb kFillMeta = 0x23477F;
constexpr Rgb kFillHeader = 0x2F5AA6;
constexpr Rgb kFillDeltaHeader = 0x173B6C;
constexpr Rgb kFillRev01OnlyHeader = 0xB45309;
constexpr Rgb kFillAdded = 0xE8F5E9;
constexpr Rgb kFillRemoved = 0xFFEBEE;
constexpr Rgb kFillChanged = 0xFFF8E1;
constexpr Rgb kFillUnchanged = 0xF7F8FA;
constexpr Rgb kFontWhite = 0xFFFFFF;
constexpr Rgb kFontMuted = 0xD9E6FF;
constexpr Rgb kBorder = 0xB7C3D0;
constexpr Rgb kCardAmber = 0xFBBF24;
constexpr Rgb kCardGreen = 0x4FD186;
constexpr Rgb kCardRed = 0xFF6B6B;

// The meta block ends at row 10, which leaves row 11 empty above the header. The data start, the
// card ranges, the link targets, the filter and the frozen pane are all derived from this row.
constexpr std::int64_t kHeaderRow = 12;
constexpr std::int64_t kDataStart = kHeaderRow + 1;
// Cards begin in column D because the meta block keeps its labels and values in columns A and B.
// They share rows 2 to 5 with that block, so a smaller start column would cover its texts.
constexpr std::int64_t kCardStartCol = 4;
constexpr std::int64_t kCardWidthCols = 2;
constexpr std::int64_t kCardTitleRow = 2;
constexpr std::int64_t kCardValueRow1 = 3;
constexpr std::int64_t kCardValueRow2 = 4;
constexpr std::int64_t kCardHintRow = 5;

constexpr std::string_view kOldSuffix = " · было";
constexpr std::string_view kNewSuffix = " · стало";
constexpr std::string_view kDeltaSuffix = " · Δ";
// Without the leading space of the suffix, so that it is compared with a trimmed heading. It is
// three code points long, a length that cards() relies on when it cuts the ending off.
constexpr std::string_view kDeltaEnding = "· Δ";
constexpr std::string_view kSortMarker = "┃ ";

Font font(double size, bool bold, Rgb color) { return Font{"Calibri", size, bold, false, color}; }

// An unknown or empty status, including that of a null row, gets the fill of unchanged rows.
Rgb status_fill(std::string_view status) {
  if (status == "added") return kFillAdded;
  if (status == "removed") return kFillRemoved;
  if (status == "changed") return kFillChanged;
  return kFillUnchanged;
}

// The last component of a path text ("" for an empty text or one that ends with a separator).
std::string base_name(std::string_view path) { return std::filesystem::path(std::string(path)).filename().string(); }

// In a sheet reference an apostrophe inside a quoted title is written twice.
std::string quoted_sheet(std::string_view title) { return "'" + replace_all(title, "'", "''") + "'"; }

// From this many rows on, the rows' values are read on several threads, in blocks
// of kBlockRows rows that are written before the next is read, and slices of kSlice rows per thread.
constexpr std::size_t kParallelRows = 2048;
// Bounds the buffer of computed values to 16384 rows times the number of columns, whatever the
// size of the selection. It is also the distance between two stop checks while the data rows are
// written.
constexpr std::size_t kBlockRows = 16384;
constexpr std::size_t kSlice = 256;

// What a table column holds in the data rows.
enum class CellKind { kSingle, kSide, kDifference };

// One difference column and what its card shows.
struct DeltaColumn {
  std::string header;
  // Stays 0 for a single column whose heading merely looks like a difference, which is how such a
  // column ends up without a card.
  std::int64_t count = 0;  // data rows with a difference written
  double sum = 0.0;        // their sum: the card's value while no row is filtered out
};

// The sheet under construction and the layout every step shares.
class SelectionSheetWriter {
 public:
  SelectionSheetWriter(const PreparedRows& rows, const SelectionReportMeta& meta, sheet_model::Sheet& sheet,
                       const std::stop_token& stop)
      : rows_(rows), meta_(meta), ws_(sheet), stop_(stop) {}

  // Meant to run once per object, since the layout, the totals and the card number accumulate in
  // the fields. data_rows() must precede cards(), which shows its sums, and cards() must precede
  // finish(), which draws lines around the cards actually placed.
  void write() {
    const DisplayView& view = meta_.profile.view(meta_.mode);
    const std::vector<std::string> columns = excel_selection::sort_monitor_columns(view.columns, meta_.sources);
    plan_ = excel_selection::build_columns(columns, view.headings, meta_.sources);
    lay_out_columns();
    title_band();
    meta_block();
    header_row();
    data_rows();
    cards();
    finish();
  }

 private:
  // The last data row: 100 rows end at row 112. With no rows this gives the header row, 12, so
  // callers test for an empty selection first.
  std::int64_t data_end() const { return kDataStart + static_cast<std::int64_t>(rows_.size()) - 1; }

  // Expands each planned column into one, two or three sheet columns. `headers_` and `kinds_` grow
  // in step and share their index, which is the sheet column minus 1. row_cells() emits its values
  // in this same order, so a change to the expansion must be made in both places.
  void lay_out_columns() {
    std::set<std::int64_t> rev01_only;
    for (const ExcelSelectionColumn& c : plan_) {
      const std::int64_t first = static_cast<std::int64_t>(headers_.size()) + 1;
      if (c.type == ExcelSelectionColumn::Type::kPair) {
        headers_.push_back(c.label + std::string(kOldSuffix));
        headers_.push_back(c.label + std::string(kNewSuffix));
        kinds_.insert(kinds_.end(), 2, CellKind::kSide);
        if (c.delta) {
          headers_.push_back(c.label + std::string(kDeltaSuffix));
          kinds_.push_back(CellKind::kDifference);
        }
      } else {
        headers_.push_back(c.label);
        kinds_.push_back(CellKind::kSingle);
      }
      if (c.origin == ColumnOrigin::kRev01Only) {
        // Covers each sheet column the planned column has just produced: a pair with a difference
        // that starts at column 5 marks columns 5, 6 and 7.
        for (std::int64_t ci = first; ci <= static_cast<std::int64_t>(headers_.size()); ++ci) rev01_only.insert(ci);
      }
    }
    rev01_only_cols_ = std::move(rev01_only);
    total_cols_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(headers_.size()));
    // A column whose heading ends with "· Δ" counts for the band's width even when it is a single column
    // (it then gets no card).
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      if (ends_with(trim(headers_[i]), kDeltaEnding)) {
        deltas_.emplace(static_cast<std::int64_t>(i + 1), DeltaColumn{headers_[i]});
      }
    }
    const auto n = static_cast<std::int64_t>(deltas_.size());
    // With three difference headings the cards could reach column 4 + 2 * 3 - 1 = 9, so the bands
    // above the table extend to column 9 even if the table itself is narrower.
    const std::int64_t card_end = n > 0 ? kCardStartCol + kCardWidthCols * n - 1 : total_cols_;
    top_total_cols_ = std::max(total_cols_, card_end);
  }

  void title_band() {
    ws_.merge({1, 1, 1, top_total_cols_});
    ws_.set_value(1, 1, "ZELPAN-TRV · Выборка монитора");
    Style title;
    title.fill = kFillTitle;
    title.font = font(16, true, kFontWhite);
    title.alignment = Alignment{HAlign::kLeft, VAlign::kCenter, false};
    ws_.set_style(1, 1, title);
    // The remaining cells of the merged band are filled one by one, each cell having its own
    // style.
    for (std::int64_t c = 2; c <= top_total_cols_; ++c) ws_.set_fill(1, c, kFillTitle);
    ws_.set_row_height(1, 28);
  }

  void meta_block() {
    std::string profile = meta_.rev02_profile_id.value_or("");
    // The second revision's profile is preferred; the first one's is used when the second is
    // absent or empty.
    if (profile.empty()) profile = meta_.rev01_profile_id.value_or("");
    const DateTime when = meta_.exported_at.value_or(excel_selection::local_time_now());
    const std::vector<std::pair<std::string_view, Value>> lines = {
        {"Версия программы", Value(meta_.app_version)},
        {"Дата и время выгрузки", Value(excel_selection::export_time_text(when))},
        {"Rev01", Value(base_name(meta_.rev01_path))},
        {"Rev02", Value(base_name(meta_.rev02_path))},
        {"Профиль ведомости", Value(profile)},
        {"Ключ", Value(join(meta_.sources.key_fields, " + "))},
        {"Активные фильтры", Value(excel_selection::active_filters_text(meta_.filters))},
        {"Сортировка", Value(excel_selection::sort_text(meta_.sort, meta_.profile, meta_.mode))},
        {"Строк в выборке", Value(static_cast<std::int64_t>(rows_.size()))},
    };
    // Nine lines from row 2 end at row 10. A further line would fill the empty row 11, and one
    // after that would collide with the header row. The background runs across the whole band, and
    // cards() later restyles the part it occupies.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto r = static_cast<std::int64_t>(i + 2);
      ws_.set_value(r, 1, Value(lines[i].first));
      ws_.set_value(r, 2, lines[i].second);
      for (std::int64_t c = 1; c <= top_total_cols_; ++c) {
        Style s;
        s.fill = kFillMeta;
        s.font = c == 1 ? font(10, true, kFontMuted) : font(10, false, kFontWhite);
        s.alignment = Alignment{c <= 2 ? HAlign::kLeft : HAlign::kCenter, VAlign::kCenter, false};
        ws_.set_style(r, c, s);
      }
    }
  }

  void header_row() {
    for (std::size_t i = 0; i < headers_.size(); ++i) {
      const auto ci = static_cast<std::int64_t>(i + 1);
      Style s;
      // The fill for columns found only in the first revision takes precedence, so a difference
      // column of that origin has the amber header rather than the dark blue one.
      s.fill = rev01_only_cols_.count(ci) ? kFillRev01OnlyHeader : deltas_.count(ci) ? kFillDeltaHeader : kFillHeader;
      s.font = font(11, true, kFontWhite);
      s.alignment = Alignment{HAlign::kCenter, VAlign::kCenter, true};
      s.border = kBorder;
      ws_.set_value(kHeaderRow, ci, Value(headers_[i]));
      ws_.set_style(kHeaderRow, ci, s);
    }
  }

  // The style of a data cell: the row's fill, the border, and the alignment of its kind.
  static Style data_style(Rgb fill, HAlign align, bool wrap) {
    Style s;
    s.fill = fill;
    s.border = kBorder;
    s.alignment = Alignment{align, VAlign::kCenter, wrap};
    return s;
  }

  // The cells of one data row, one per table column: safe texts in single columns, numbers or texts on
  // both sides of a pair, the difference (none when it is not finite) in a difference column.
  void row_cells(const MonitorRow& row, Value* out) const {
    std::size_t ci = 0;
    for (const ExcelSelectionColumn& column : plan_) {
      const excel_selection::ExcelSelectionValue v = excel_selection::pair_for_column(column, row);
      if (column.type == ExcelSelectionColumn::Type::kPair) {
        // In a pair with a difference a blank side becomes 0. For an added row with no old item
        // and a new value of "12,5" the cells are 0, 12.5 and 12.5; without the difference column
        // the old side would be an empty text.
        const bool hint = column.delta;
        out[ci] = excel_selection::scalar(v.old_value, hint, hint);
        out[ci + 1] = excel_selection::scalar(v.new_value, hint, hint);
        if (column.delta) {
          // A text on either side (a comment, a code) counts as 0 here and nowhere else.
          const double diff = excel_selection::parse_number(out[ci + 1]).value_or(0.0) -
                              excel_selection::parse_number(out[ci]).value_or(0.0);
          // Two finite numbers of opposite sign can still overflow to infinity when subtracted.
          // The cell is then left empty and counts neither in the sum nor in the card.
          out[ci + 2] = std::isfinite(diff) ? Value(diff) : Value();
          ci += 3;
        } else {
          ci += 2;
        }
      } else {
        std::string text = v.old_value.is_text() ? v.old_value.as_text() : std::string();
        // The marker is removed before safe_text() runs, so a text with "=" right behind the
        // marker is still recognised and gets its apostrophe.
        if (contains(text, kSortMarker)) text = std::string(trim(replace_all(text, kSortMarker, "")));
        out[ci++] = Value(excel_selection::safe_text(Value(std::move(text))));
      }
    }
  }

  // Rows are independent of one another, and reading their values (item look-ups, change markers) is the
  // larger part of the work: each block of rows is read on several threads, then written in order.
  void data_rows() {
    const std::size_t n = rows_.size();
    const auto cols = static_cast<std::size_t>(headers_.size());
    // Without columns the buffer would be empty and taking the address of its first element below
    // would be invalid.
    if (n == 0 || cols == 0) return;
    const std::size_t threads = threads_for(n, kParallelRows);
    std::vector<Value> block;
    for (std::size_t first = 0; first < n; first += kBlockRows) {
      stop_point(stop_);
      const std::size_t count = std::min(kBlockRows, n - first);
      // Refills the buffer with empty values, because write_block() has moved the previous ones
      // out. The last block may be shorter: 20000 rows make blocks of 16384 and 3616.
      block.assign(count * cols, Value());
      // Slices cover separate row ranges and each row writes to its own stretch of the buffer, so
      // no lock is needed. The sheet and the totals are left to write_block(), after the slices.
      run_parallel_slices(count, kSlice, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const MonitorRowPtr& row = rows_[first + i].row;
          // A null row pointer still takes up a sheet row, filled from an empty row, so that row
          // numbers keep matching positions in `rows_`.
          row_cells(row ? *row : no_row(), &block[i * cols]);
        }
      });
      write_block(first, count, block);
    }
  }

  // Runs on the calling thread, block after block, so the sums are added in row order and do not
  // depend on the number of threads. It consumes the values of `block`.
  void write_block(std::size_t first, std::size_t count, std::vector<Value>& block) {
    const auto cols = static_cast<std::int64_t>(headers_.size());
    for (std::size_t i = 0; i < count; ++i) {
      const MonitorRowPtr& row = rows_[first + i].row;
      const Rgb fill = status_fill(row ? std::string_view(row->status) : std::string_view());
      const auto ri = kDataStart + static_cast<std::int64_t>(first + i);
      for (std::int64_t ci = 1; ci <= cols; ++ci) {
        Value& v = block[i * static_cast<std::size_t>(cols) + static_cast<std::size_t>(ci - 1)];
        switch (kinds_[static_cast<std::size_t>(ci - 1)]) {
          case CellKind::kSingle:
            ws_.set_style(ri, ci, data_style(fill, HAlign::kLeft, true));
            break;
          case CellKind::kSide:
            // A side of a pair may hold a comment instead of a number, so the alignment follows
            // the value itself and not the column.
            ws_.set_style(ri, ci, data_style(fill, v.is_number() ? HAlign::kRight : HAlign::kLeft, true));
            break;
          case CellKind::kDifference:
            ws_.set_style(ri, ci, data_style(fill, HAlign::kRight, false));
            if (v.is_number()) {
              // The entry exists for each column of this kind: its heading was built with the
              // difference suffix, which lay_out_columns() recognises by its ending.
              DeltaColumn& d = deltas_.at(ci);
              ++d.count;
              d.sum += v.as_double();
            }
            break;
        }
        // Must stay the last use of `v`, since the alignment and the sum above read the value
        // before it is moved away.
        ws_.set_value(ri, ci, std::move(v));
      }
    }
  }

  static const MonitorRow& no_row() {
    // The initialisation of a function-local static is thread-safe, which matters because the
    // slices may ask for this row at the same time.
    static const MonitorRow kNoRow;
    return kNoRow;
  }

  void cards() {
    if (rows_.empty()) return;
    const std::string range_end = std::to_string(data_end());
    for (const auto& [col, delta] : deltas_) {
      // A column without any written difference gets no card and uses up no card number, so the
      // remaining cards stand side by side without a gap.
      if (delta.count == 0) continue;
      const std::string header(trim(delta.header));
      std::string base = header;
      // Cuts the three code points of "· Δ" and then the space before them: "Масса, кг · Δ"
      // becomes "Масса, кг", and the title is "Δ Масса, кг". Counting bytes instead would split
      // the non-ASCII characters.
      if (ends_with(header, kDeltaEnding)) base = std::string(trim(cp_substr(header, 0, cp_length(header) - 3)));
      const std::string title = starts_with(base, "Δ") ? base : "Δ " + base;
      const std::string letter = xlsx::column_letter(col);
      const std::string range = "$" + letter + "$" + std::to_string(kDataStart) + ":$" + letter + "$" + range_end;
      // Function 109 sums the range without hidden rows, whether filtered out or hidden by hand.
      // For column F and 100 rows the text is SUBTOTAL(109,$F$13:$F$112).
      const std::string sum = "SUBTOTAL(109," + range + ")";
      const std::string target = quoted_sheet(ws_.title()) + "!" + letter + std::to_string(kHeaderRow);
      const std::string tooltip = "Перейти к столбцу: " + header;
      const std::int64_t first = kCardStartCol + card_no_ * kCardWidthCols;
      const std::int64_t last = first + kCardWidthCols - 1;

      ws_.merge({kCardTitleRow, first, kCardTitleRow, last});
      // The value spans two rows, so its text, formula, format and link go into the upper left
      // cell of the merged range.
      ws_.merge({kCardValueRow1, first, kCardValueRow2, last});
      ws_.merge({kCardHintRow, first, kCardHintRow, last});
      for (std::int64_t r = kCardTitleRow; r <= kCardHintRow; ++r) {
        for (std::int64_t c = first; c <= last; ++c) {
          ws_.set_fill(r, c, kFillMeta);
          ws_.set_border(r, c, kBorder);
          ws_.set_alignment(r, c, Alignment{HAlign::kCenter, VAlign::kCenter, true});
        }
      }

      ws_.set_value(kCardTitleRow, first, Value(title));
      ws_.set_internal_link(kCardTitleRow, first, target, tooltip);
      ws_.set_font(kCardTitleRow, first, font(9, true, kFontMuted));

      // The stored value is the sum over all data rows, which equals the formula's result while
      // nothing is hidden.
      ws_.set_formula(kCardValueRow1, first, "=" + sum, Value(delta.sum));
      ws_.set_internal_link(kCardValueRow1, first, target, tooltip);
      ws_.set_font(kCardValueRow1, first, font(14, true, kCardAmber));
      ws_.set_number_format(kCardValueRow1, first,
                            excel_selection::delta_card_number_format(excel_selection::delta_card_unit(base)));

      const std::string hint = "=IF(" + sum + ">0,\"↘ увеличение · к столбцу\",IF(" + sum +
                               "<0,\"↘ уменьшение · к столбцу\",\"↘ без изменений · к столбцу\"))";
      // Must choose the same text as the formula above it, because it is the formula's stored
      // result.
      const char* shown = delta.sum > 0   ? "↘ увеличение · к столбцу"
                          : delta.sum < 0 ? "↘ уменьшение · к столбцу"
                                          : "↘ без изменений · к столбцу";
      ws_.set_formula(kCardHintRow, first, hint, Value(shown));
      ws_.set_internal_link(kCardHintRow, first, target, tooltip);
      ws_.set_font(kCardHintRow, first, font(8, false, kCardAmber));

      const sheet_model::Range value_cell{kCardValueRow1, first, kCardValueRow1, first};
      const sheet_model::Range hint_cell{kCardHintRow, first, kCardHintRow, first};
      // The conditions repeat the sum and not the shown text, so the colour follows the filter
      // along with the value. At exactly 0 neither condition holds and the amber base font
      // remains.
      ws_.add_conditional_font(value_cell, sum + ">0", font(11, true, kCardGreen));
      ws_.add_conditional_font(value_cell, sum + "<0", font(11, true, kCardRed));
      ws_.add_conditional_font(hint_cell, sum + ">0", font(11, false, kCardGreen));
      ws_.add_conditional_font(hint_cell, sum + "<0", font(11, false, kCardRed));
      ++card_no_;
    }
    // The heights change only if a card was placed; otherwise these meta rows keep the default
    // height.
    if (card_no_ > 0) {
      ws_.set_row_height(kCardTitleRow, 18);
      ws_.set_row_height(kCardValueRow1, 20);
      ws_.set_row_height(kCardValueRow2, 20);
      ws_.set_row_height(kCardHintRow, 18);
    }
  }

  void finish() {
    // With an empty selection the filter covers the header row alone, and number_formats() has no
    // rows to visit because its loops start one row further down.
    const std::int64_t last_row = rows_.empty() ? kHeaderRow : data_end();
    ws_.set_autofilter({kHeaderRow, 1, last_row, total_cols_});
    // Freezing at column A of the first data row keeps rows 1 to 12 in view and fixes no column.
    ws_.freeze_panes("A" + std::to_string(kDataStart));
    for (std::int64_t c = 1; c <= top_total_cols_; ++c) ws_.set_column_width(c, 23);
    number_formats(last_row);
    bottom_lines();
  }

  // A column with a number among its data cells gets a thousands-grouped format on every data cell, with
  // decimals only when one of its numbers is not whole.
  void number_formats(std::int64_t last_row) {
    for (std::int64_t c = 1; c <= top_total_cols_; ++c) {
      bool numeric = false;
      bool whole = true;
      for (std::int64_t r = kDataStart; r <= last_row; ++r) {
        const Value& v = ws_.value(r, c);
        if (!v.is_number()) continue;
        numeric = true;
        const double x = v.number();
        // The tolerance absorbs rounding noise from subtraction: 2.9999999999 is within 1e-9 of 3
        // and counts as whole, while 2.5 brings decimals to the entire column.
        if (!(std::fabs(x - std::nearbyint(x)) < 1e-9)) whole = false;
      }
      if (!numeric) continue;
      const char* format = whole ? "#,##0" : "#,##0.###";
      for (std::int64_t r = kDataStart; r <= last_row; ++r) ws_.set_number_format(r, c, format);
    }
  }

  // A line under every cell above the header row, the cards keeping their own four edges.
  void bottom_lines() {
    // Uses the number of cards placed, not the number of difference headings: two cards occupy
    // columns 4 to 7. Cells reserved for a card that was skipped therefore get the ordinary line.
    const std::int64_t card_last_col = kCardStartCol + card_no_ * kCardWidthCols - 1;
    for (std::int64_t r = 1; r < kHeaderRow; ++r) {
      for (std::int64_t c = 1; c <= top_total_cols_; ++c) {
        const bool in_card =
            card_no_ > 0 && r >= kCardTitleRow && r <= kCardHintRow && c >= kCardStartCol && c <= card_last_col;
        if (!in_card) ws_.set_bottom_border(r, c, kBorder);
      }
    }
  }

  const PreparedRows& rows_;
  const SelectionReportMeta& meta_;
  sheet_model::Sheet& ws_;
  const std::stop_token& stop_;
  std::vector<ExcelSelectionColumn> plan_;
  std::vector<std::string> headers_;
  std::vector<CellKind> kinds_;  // of each table column
  std::set<std::int64_t> rev01_only_cols_;
  // The key is the 1-based sheet column, the same number that the header fill, the totals and the
  // column letter use.
  std::map<std::int64_t, DeltaColumn> deltas_;  // by sheet column, so cards follow the table's order
  std::int64_t total_cols_ = 1;
  std::int64_t top_total_cols_ = 1;
  std::int64_t card_no_ = 0;
};

}  // namespace

void export_monitor_selection_to_excel(const PreparedRows& rows, const SelectionReportMeta& meta,
                                       const std::filesystem::path& out_path, const std::stop_token& stop) {
  sheet_model::Workbook book;
  book.set_recalculate_on_open(true);
  sheet_model::Sheet& sheet = book.add_sheet(std::string(kSelectionSheetTitle));
  // Nothing touches `out_path` until the sheet is complete, so an error or a stop while the rows
  // are read leaves an earlier file as it was. The same stop token is handed on to the saving
  // step.
  SelectionSheetWriter(rows, meta, sheet, stop).write();
  book.save(out_path, stop);
}

}  // namespace zelpan
