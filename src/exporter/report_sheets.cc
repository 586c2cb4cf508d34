/*
 * Fills the worksheets of the comparison workbook from report rows that are already prepared: a
 * summary, the detail registers, the action list, the informational list, the field-by-field
 * changes and the source data of added or removed positions. The builders share no state; each
 * writes only to the Sheet it is given and tracks its position with a local row counter. The
 * register builders follow one path: assemble headings, write them to row 1, write and style data
 * from row 2 down, then register the Excel table. Within a row the order matters: values first,
 * then the row fill, then the fills of single cells, which the row fill would otherwise cover.
 * Which rows, fields and weights count is decided by the rules in report_rules.h, while colours
 * and cell looks come from report_cells.h.
 */
#include "exporter/report_sheets.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "exporter/report_cells.h"
#include "exporter/report_rules.h"

namespace zelpan::excel_report {

namespace {

using sheet_model::Style;

// A column of a register sheet: its heading, width and where its values come from.
struct Column {
  // Tells the switch in `_build_detail_sheet` where a cell's value comes from. A new kind needs a
  // case there, otherwise its column stays empty.
  enum class Kind {
    kStatusRu,
    kRisk,
    kKey,
    kKeyField,
    kChangedShort,
    kBlocks,
    kConclusion,
    kCompareOld,
    kCompareNew,
  };
  std::string heading;
  int width;
  Kind kind;
  std::string field{};  // for the key-field and compare columns
};

// Columns are numbered from 1, so entry i goes to column i + 1. The headings take row 1, which is
// why the register builders start their data at row 2.
void write_headers(Sheet& ws, const std::vector<std::pair<std::string, int>>& columns) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto col = static_cast<std::int64_t>(i + 1);
    _write_cell(ws, 1, col, Value(columns[i].first), true);
    ws.set_column_width(col, columns[i].second);
  }
}

// Risk fill, bold risk font and centred alignment on a risk cell whose word has a look; nothing otherwise.
void mark_risk_cell(Sheet& ws, std::int64_t row, std::int64_t col, std::string_view risk) {
  // The fill decides whether the word has a look at all; without one the cell keeps the style of
  // its row.
  const std::optional<Rgb> fill = _RISK_FILL(risk);
  if (!fill) return;
  // Starts from the cell's present style, so properties other than fill, font and alignment
  // survive. Call this after the row has been styled, or the row fill replaces the risk fill.
  Style s = ws.style(row, col);
  s.fill = *fill;
  s.font = arial(10, true, _RISK_FONT_COLOR(risk).value_or(_C.fg_dark));
  s.alignment = _body_center;
  ws.set_style(row, col, s);
}

// Data starts at row 2, so the first data row gets the even colour.
Rgb alternating_fill(std::int64_t row) { return row % 2 == 0 ? _C.bg_row_even : _C.bg_row_odd; }

// Prefers the prepared short list of fields. The last return covers "removed" and also any status
// not tested above it.
std::string changed_short_or_fallback(const ReportRow& row) {
  if (!row.changed_fields_short.empty()) return row.changed_fields_short;
  if (row.status == "added") return "Новая позиция";
  if (row.status == "changed") return "Изменение параметров";
  return "Позиция удалена";
}

// A zero `clock.now` means the current time; any other value is used as it is, which makes the
// printed date reproducible. The result is in the local time zone of the process.
std::string local_time_text(ReportClock clock) {
  const std::time_t now = clock.now != 0 ? clock.now : std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof(buf), "%d.%m.%Y  %H:%M", &tm);
  return buf;
}

// Counts that remember the order in which each name was first counted.
class Tally {
 public:
  void add(const std::string& name) {
    // `counts_.size()` is the position a new name is about to take; for a known name try_emplace
    // changes nothing and returns the stored position. Adding A, B, A gives counts_ {A 2, B 1} and
    // index_ {A 0, B 1}.
    const auto [it, fresh] = index_.try_emplace(name, counts_.size());
    if (fresh) counts_.emplace_back(name, 0);
    ++counts_[it->second].second;
  }
  // A name that was never counted gives 0 and is not inserted by asking.
  int get(const std::string& name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? 0 : counts_[it->second].second;
  }
  bool empty() const { return counts_.empty(); }
  // Largest count first; equal counts in the order first counted.
  std::vector<std::pair<std::string, int>> by_count() const {
    // Sorts a copy: reordering `counts_` itself would invalidate the positions held in `index_`.
    // The sort must be stable to keep equal counts in first-counted order.
    std::vector<std::pair<std::string, int>> out = counts_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
  }

 private:
  // Entries are only appended, never moved or removed, so the positions in `index_` stay valid.
  std::vector<std::pair<std::string, int>> counts_;
  std::map<std::string, std::size_t> index_;
};

// The summary sheet's writer of labels and values: a cell with a value and a font, nothing else.
class SummaryWriter {
 public:
  explicit SummaryWriter(Sheet& ws) : ws_(ws) {}

  // Builds the style from scratch, so a fill or alignment set on the cell earlier is not carried
  // over. An empty number format is the default.
  void put(std::int64_t row, std::int64_t col, Value value, const Font& font, std::string_view number_format = {}) {
    ws_.set_value(row, col, std::move(value));
    Style s;
    s.font = font;
    s.number_format = std::string(number_format);
    ws_.set_style(row, col, s);
  }
  void heading(std::int64_t row, std::string_view text) { put(row, 1, Value(text), _subtitle_font()); }

 private:
  // Borrowed, not owned: the sheet must outlive the writer.
  Sheet& ws_;
};

}  // namespace

// Accepts both slash kinds, so a Windows path is cut correctly on any platform: "C:\in\a.xlsx"
// gives "a.xlsx". A text without a separator is returned whole, and one that ends in a separator
// gives "".
std::string path_file_name(std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// ---- Summary --------------------------------------------------------------------------------------------

void _build_summary_sheet(Sheet& ws, const ComparisonResult& results, const ReportRows& rows_data,
                          const ComparisonReportMeta& meta, const ItemList& rev01_items, const ItemList& rev02_items,
                          const std::vector<std::string>& key_fields,
                          const std::vector<std::string>& compare_fields_all,
                          const std::vector<std::string>& report_compare_fields,
                          const std::vector<std::string>& detail_compare_fields, const ReportRows& detail_rows,
                          ReportClock clock) {
  SummaryWriter w(ws);
  const Font label_font = arial(10, true);
  const Font muted_value_font = arial(10, true, _C.fg_muted);
  const Font info_font = arial(10, true, _C.fg_gray);

  ws.set_tab_color(_C.bg_header);
  ws.merge({1, 1, 1, 8});
  ws.set_value(1, 1, Value("ZELPAN-TRV — Отчёт сверки ревизий"));
  Style title;
  title.font = _title_font();
  title.alignment.vertical = VAlign::kCenter;
  ws.set_style(1, 1, title);

  // Splits the rows once for all sections below. A changed row that needs no action becomes
  // informational; an added or removed row that needs no action lands in no list. The three status
  // lists are subsets of `action_rows`.
  ReportRows action_rows, added, removed, changed, info_rows;
  for (const ReportRow* row : rows_data) {
    if (_is_action_row_for_management(*row)) {
      action_rows.push_back(row);
      if (row->status == "added") added.push_back(row);
      if (row->status == "removed") removed.push_back(row);
      if (row->status == "changed") changed.push_back(row);
    } else if (row->status == "changed") {
      info_rows.push_back(row);
    }
  }

  // What was compared.
  const auto file_name = [](const std::optional<std::string>& path) {
    // Only an absent path becomes "-", whereas the profile lambda below also treats an empty id
    // that way.
    return path ? path_file_name(*path) : std::string("-");
  };
  const auto profile = [](const std::optional<std::string>& id) {
    return id && !id->empty() ? *id : std::string("-");
  };
  const std::string p1 = profile(meta.rev01_profile_id);
  const std::string p2 = profile(meta.rev02_profile_id);
  // The label and value pairs are printed in this order. Equal profiles are named once, different
  // ones as "A / B".
  const std::vector<std::pair<std::string, Value>> data = {
      {"Дата отчёта:", Value(local_time_text(clock))},
      {"Ревизия 01:", Value(file_name(meta.rev01_path))},
      {"Ревизия 02:", Value(file_name(meta.rev02_path))},
      {"Профиль:", Value(p1 == p2 ? p1 : p1 + " / " + p2)},
      {"Ключ сопоставления:", Value(key_fields.empty() ? std::string("-") : join(key_fields, " + "))},
      {"Полей в сравнении:", Value(static_cast<std::int64_t>(compare_fields_all.size()))},
      {"Полей в отчёте:", Value(static_cast<std::int64_t>(report_compare_fields.size()))},
      {"Полей с изменениями:", Value(static_cast<std::int64_t>(detail_compare_fields.size()))},
      {"Строк в рабочем реестре:", Value(static_cast<std::int64_t>(detail_rows.size()))},
  };
  // `r` is the next free row from here to the end of the sheet; row 2 stays blank under the title.
  // Each section first advances it by one for a blank line, then `heading(r++, ...)` writes the
  // heading and steps past it.
  std::int64_t r = 3;
  for (const auto& [label, value] : data) {
    w.put(r, 1, Value(label), label_font);
    w.put(r, 2, value, _body_font());
    ++r;
  }

  // How to read the report.
  ++r;
  w.heading(r++, "Как читать отчёт");
  for (std::string_view line : {"Сводка — быстрый показ для руководства.",
                                "К действиям — только то, что требует решения: добавлено, удалено, значимо изменено.",
                                "Детально — парное сравнение только по значимым полям.",
                                "Изменившиеся_поля — одна строка = одно изменение поля."}) {
    w.put(r++, 1, Value(line), _body_font());
  }

  // Weights.
  ++r;
  w.heading(r++, "Итого по ревизиям");
  const double w1 = _sum_weight(rev01_items);
  const double w2 = _sum_weight(rev02_items);
  // The difference is taken in kilograms, before units are chosen, because each line picks its own
  // unit. With 999.5 and 1200 kg the lines read 999.5 кг, 1.2 т and a difference of 200.5 кг.
  const double dw = w2 - w1;
  struct WeightLine {
    std::string prefix;
    double kg;
    bool delta;
  };
  for (const WeightLine& line : {WeightLine{"Вес Rev01, ", w1, false}, WeightLine{"Вес Rev02, ", w2, false},
                                 WeightLine{"Δ вес, ", dw, true}}) {
    const WeightDisplay shown = _weight_display_spec(Value(line.kg), line.delta);
    w.put(r, 1, Value(line.prefix + shown.unit + ":"), label_font);
    // Only the difference is coloured by sign; an unchanged total counts as non-negative and is
    // green.
    const Font value_font = line.delta ? arial(12, true, dw >= 0 ? _C.fg_green : _C.fg_red) : _kpi_font();
    w.put(r, 2, Value(shown.value), value_font, shown.number_format);
    ++r;
  }

  // Management summary.
  ++r;
  w.heading(r++, "Управленческий итог");
  const std::vector<std::pair<std::string_view, std::size_t>> management = {
      {"К действиям всего:", action_rows.size()},       {"Добавлено позиций:", added.size()},
      {"Удалено позиций:", removed.size()},             {"Значимо изменено позиций:", changed.size()},
      {"Информационных изменений:", info_rows.size()},
  };
  for (const auto& [label, count] : management) {
    w.put(r, 1, Value(label), _body_font());
    // The prefix test singles out the first line, the total of action rows, for the larger font.
    // Rewording that label means changing this test too.
    const Font value_font = starts_with(label, "К действиям") ? arial(12, true, _C.bg_header) : arial(10, true, _C.fg_dark);
    w.put(r, 2, Value(static_cast<std::int64_t>(count)), value_font);
    ++r;
  }

  // Technical statistics.
  ++r;
  w.heading(r++, "Техническая статистика");
  // These are the comparator's raw counts, before the management rule is applied, so they can
  // differ from the figures in the section above.
  const ComparisonStats& s = results.stats;
  for (const auto& [label, count] :
       std::vector<std::pair<std::string_view, std::int64_t>>{{"Строк в Rev01:", s.total_rev01},
                                                              {"Строк в Rev02:", s.total_rev02},
                                                              {"Сырых добавлений:", s.added_count},
                                                              {"Сырых удалений:", s.removed_count},
                                                              {"Сырых изменений:", s.changed_count},
                                                              {"Без изменений:", s.unchanged_count}}) {
    w.put(r, 1, Value(label), _body_font());
    w.put(r, 2, Value(count), muted_value_font);
    ++r;
  }

  // Tallies over the action rows.
  Tally risks, fields;
  std::array<int, 5> block_counts{};
  std::unordered_set<std::string> management_fields;
  // The rule gets the action rows as well as the field names. The result goes into a set because
  // it is looked up for every changed field below.
  for (const std::string& f : _management_compare_fields(detail_compare_fields, &action_rows)) {
    management_fields.insert(f);
  }
  for (const ReportRow* row : action_rows) {
    if (!row->risk.empty()) risks.add(row->risk);
    for (int b = 1; b <= 5; ++b) {
      // A block counts once per row, however often its "n·" marker occurs in the text. A row
      // marked for blocks 1 and 3 raises both counters, so the block counts can add up to more
      // than the number of action rows.
      if (contains(row->blocks, std::to_string(b) + "·")) ++block_counts[static_cast<std::size_t>(b - 1)];
    }
    // The actionable names take precedence; all changed names are used only when the row has no
    // actionable ones.
    const std::vector<std::string>& names =
        !row->actionable_changed_fields.empty() ? row->actionable_changed_fields : row->changed_fields;
    for (const std::string& name : names) {
      // An empty `management_fields` means no restriction, not that every field is rejected.
      if (management_fields.empty() || management_fields.count(name)) fields.add(name);
    }
  }

  // Blocks.
  ++r;
  w.heading(r++, "Разбивка значимых изменений по блокам");
  for (int b = 1; b <= 5; ++b) {
    // Blocks are numbered from 1, while the name, colour and counter arrays are indexed from 0.
    const auto i = static_cast<std::size_t>(b - 1);
    w.put(r, 1, Value("Блок " + std::to_string(b) + " · " + std::string(_BLOCK_NAMES[i]) + ":"),
          arial(10, true, kBlockColors[i]));
    w.put(r, 2, Value(static_cast<std::int64_t>(block_counts[i])), label_font);
    ++r;
  }

  // Risks.
  ++r;
  w.heading(r++, "Распределение значимых рисков");
  // Walks the fixed word order instead of the tally so the gravest risk comes first; words with no
  // rows are left out.
  for (std::string_view word : kRiskOrder) {
    const int n = risks.get(std::string(word));
    if (n <= 0) continue;
    w.put(r, 1, Value(std::string(word) + ":"), arial(10, true, _RISK_FONT_COLOR(word).value_or(_C.fg_dark)));
    w.put(r, 2, Value(static_cast<std::int64_t>(n)), label_font);
    ++r;
  }

  // Fields changed most often.
  if (!fields.empty()) {
    ++r;
    w.heading(r++, "Чаще всего менялись значимые поля");
    std::vector<std::pair<std::string, int>> top = fields.by_count();
    // The list is already sorted by count, so cutting it keeps the ten highest. On a tie at the
    // cut, the field counted first stays.
    if (top.size() > 10) top.resize(10);
    for (const auto& [name, n] : top) {
      // Names are cleaned only for display, after counting, so the tally still keeps apart fields
      // whose cleaned names coincide.
      w.put(r, 1, Value(_clean_field_name_for_summary(name)), _body_font());
      w.put(r, 2, Value(static_cast<std::int64_t>(n)), label_font);
      ++r;
    }
  }

  // Informational changes.
  if (!info_rows.empty()) {
    ++r;
    w.heading(r++, "Информационные изменения");
    w.put(r, 1, Value("Без влияния на производство / закупку / монтаж:"), _body_font());
    w.put(r, 2, Value(static_cast<std::int64_t>(info_rows.size())), info_font);
    ++r;
    std::vector<std::pair<std::string, int>> reasons = _information_reason_counts(info_rows);
    // Keeps the first five reasons in the order `_information_reason_counts` returns them.
    if (reasons.size() > 5) reasons.resize(5);
    for (const auto& [reason, n] : reasons) {
      w.put(r, 1, Value(reason), _body_font());
      w.put(r, 2, Value(static_cast<std::int64_t>(n)), info_font);
      ++r;
    }
  }

  // The change list.
  ReportRows ordered = action_rows;
  // The smallest rank comes first. The weight part of the rank is negated, so within one risk a
  // change of 120 kg (-120) precedes one of 30 kg (-30). Rows of equal rank keep their incoming
  // order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ReportRow* a, const ReportRow* b) { return _priority_rank(*a) < _priority_rank(*b); });
  // Cuts the list after sorting, so the 20 item limit keeps the rows that rank highest; `hidden`
  // is the number left out and feeds the closing note.
  const auto [items, hidden] = _summary_items_for_display(ordered, 20);
  if (!items.empty()) {
    ++r;
    w.heading(r++, "Изменения ревизии");
    const char* headings[] = {"Статус", "Риск", "Марка / ключ", "Что изменилось"};
    for (int c = 0; c < 4; ++c) _write_cell(ws, r, c + 1, Value(headings[c]), true);
    ++r;
    for (const SummaryChangeItem& item : items) {
      _write_cell(ws, r, 1, Value(item.status_ru), false, true);
      _write_cell(ws, r, 2, Value(item.risk), false, true);
      _write_cell(ws, r, 3, Value(item.display_key));
      _write_cell(ws, r, 4, Value(item.summary));
      // The row fill goes on before the risk look, which replaces it in column 2. A status without
      // a fill of its own gets the even-row colour.
      _style_row(ws, r, 4, {.fill = _row_fill_by_status(item.status).value_or(_C.bg_row_even)});
      mark_risk_cell(ws, r, 2, item.risk);
      ++r;
    }
    if (hidden > 0) {
      w.put(r, 1, Value("Ещё " + std::to_string(hidden) + " строк — см. листы «К действиям» и «Детально»."),
            arial(10, false, _C.fg_muted, true));
    }
  }

  for (const auto& [col, width] : std::vector<std::pair<int, double>>{{1, 38}, {2, 28}, {3, 22}, {4, 46}}) {
    ws.set_column_width(col, width);
  }
  // Freezing at A2 keeps row 1 in view and leaves the columns free to scroll.
  ws.freeze_panes("A2");
}

// ---- Detail registers -----------------------------------------------------------------------------------

void _build_detail_sheet(Sheet& ws, const ReportRows& rows_data, const std::vector<std::string>& key_fields,
                         const std::vector<std::string>& compare_fields, bool only_changed) {
  using K = Column::Kind;
  // `only_changed` selects just the tab colour and the table name. It filters nothing, so the
  // caller must pass the rows that belong on the sheet.
  ws.set_tab_color(only_changed ? _C.fg_orange : _C.fg_red);
  // Risk has to stay second, because `mark_risk_cell` is called below with the fixed column 2.
  std::vector<Column> columns = {{"Статус", 12, K::kStatusRu}, {"Риск", 14, K::kRisk}, {"Ключ", 28, K::kKey}};
  for (const std::string& k : key_fields) columns.push_back({k, _guess_col_width(k, 12, 24), K::kKeyField, k});
  columns.push_back({"Что изменилось", 30, K::kChangedShort});
  columns.push_back({"Блоки", 24, K::kBlocks});
  columns.push_back({"Заключение инспектора", 60, K::kConclusion});
  for (const std::string& f : compare_fields) {
    const int width = _guess_col_width(f);
    // Each compared field gives two neighbouring columns, old then new, of equal width. Both keep
    // the bare field name for lookups, since the heading carries a revision suffix.
    columns.push_back({f + " — Rev01", width, K::kCompareOld, f});
    columns.push_back({f + " — Rev02", width, K::kCompareNew, f});
  }

  std::vector<std::pair<std::string, int>> headings;
  for (const Column& c : columns) headings.emplace_back(c.heading, c.width);
  write_headers(ws, headings);
  ws.freeze_panes("A2");

  const auto ncols = static_cast<std::int64_t>(columns.size());
  std::int64_t r = 2;
  for (const ReportRow* row : rows_data) {
    // Holds exact field names, so a column is highlighted only if its field is spelled as in
    // `changed_fields`.
    const std::unordered_set<std::string> changed(row->changed_fields.begin(), row->changed_fields.end());
    for (std::int64_t i = 0; i < ncols; ++i) {
      const Column& c = columns[static_cast<std::size_t>(i)];
      // Starts as none and stays so when the row has no comparison for the column's field, which
      // leaves the cell without a value.
      Value v;
      std::optional<CompareValue> cv;
      switch (c.kind) {
        case K::kStatusRu: v = Value(row->status_ru); break;
        case K::kRisk: v = Value(row->risk); break;
        case K::kKey: v = Value(row->key); break;
        case K::kKeyField: v = row->key_value(c.field); break;
        case K::kChangedShort: v = Value(changed_short_or_fallback(*row)); break;
        case K::kBlocks: v = Value(row->blocks); break;
        case K::kConclusion: v = Value(row->conclusion); break;
        case K::kCompareOld:
          cv = row->compare_value(c.field);
          if (cv) v = cv->old_value;
          break;
        case K::kCompareNew:
          cv = row->compare_value(c.field);
          if (cv) v = cv->new_value;
          break;
      }
      _write_cell(ws, r, i + 1, v, false, c.kind == K::kStatusRu || c.kind == K::kRisk);
    }
    _style_row(ws, r, ncols, {.fill = _row_fill_by_status(row->status).value_or(alternating_fill(r))});
    if (row->status == "changed") {
      for (std::int64_t i = 0; i < ncols; ++i) {
        const Column& c = columns[static_cast<std::size_t>(i)];
        // Marks the old and the new cell of a changed field alike. This follows the row fill so
        // that the highlight stays visible.
        if ((c.kind == K::kCompareOld || c.kind == K::kCompareNew) && changed.count(c.field)) {
          ws.set_fill(r, i + 1, kChangedValueFill);
        }
      }
    }
    mark_risk_cell(ws, r, 2, row->risk);
    ws.set_row_height(r, 34);
    ++r;
  }
  // No range is passed, so this comes after all headings and rows are written. Excel requires
  // table names to be unique in a workbook, hence a separate name for each register.
  _add_excel_table(ws, only_changed ? "TblChangedRegistry" : "TblDetailRegistry");
}

// ---- Action sheet ---------------------------------------------------------------------------------------

void _build_production_sheet(Sheet& ws, const ReportRows& rows_data, const std::vector<std::string>& source_headers,
                             const std::vector<std::string>& key_fields,
                             const std::vector<std::string>& compare_fields) {
  ws.set_tab_color(_C.fg_blue);
  // The columns are chosen in up to three steps, each tried only if the one before gave nothing:
  // the selection rule, then all named source headers that are not hidden, then the headers found
  // in the items themselves.
  std::vector<std::string> chosen = _select_production_headers(source_headers, key_fields, compare_fields);
  if (chosen.empty()) {
    for (const std::string& h : source_headers) {
      if (!h.empty() && !_is_production_hidden_field(h)) chosen.push_back(h);
    }
  }
  if (chosen.empty()) {
    ItemList items;
    for (const ReportRow* row : rows_data) {
      // Only Rev02 items supply headers here; a row without a new item adds none.
      if (row->new_item) items.push_back(row->new_item);
    }
    chosen = _collect_headers(items);
  }

  // These four fixed columns put source column i at 5 + i. Adding or removing one means changing
  // that offset, the fixed columns 1 to 4 below and the freeze cell.
  std::vector<std::pair<std::string, int>> headings = {
      {"Статус", 12}, {"Риск", 14}, {"Что изменилось", 30}, {"Блоки", 22}};
  for (const std::string& h : chosen) headings.emplace_back(h, _guess_col_width(h, 12, 22));
  write_headers(ws, headings);
  // Freezing at E2 keeps the four fixed columns and the heading row in view while the source
  // columns scroll.
  ws.freeze_panes("E2");

  const auto ncols = static_cast<std::int64_t>(headings.size());
  std::int64_t r = 2;
  for (const ReportRow* row : rows_data) {
    // Shows the Rev02 data and falls back to Rev01 for a position that no longer has a new item.
    // The pointer is borrowed from the row, and if both are missing it is null, which
    // `_get_raw_field` answers with none.
    const BomItem* item = row->new_item ? row->new_item.get() : row->old_item.get();
    std::string change_text;
    if (row->status == "added") {
      change_text = "Новая позиция";
    } else if (row->status == "removed") {
      change_text = "Позиция удалена";
    } else if (!row->actionable_changed_fields_short.empty()) {
      // For a changed row the actionable fields come first, then all changed fields, then a
      // general phrase, so the cell is not left blank.
      change_text = row->actionable_changed_fields_short;
    } else if (!row->changed_fields_short.empty()) {
      change_text = row->changed_fields_short;
    } else {
      change_text = "Изменение параметров";
    }
    _write_cell(ws, r, 1, Value(row->status_ru), false, true);
    _write_cell(ws, r, 2, Value(row->risk), false, true);
    _write_cell(ws, r, 3, Value(change_text));
    _write_cell(ws, r, 4, Value(row->blocks));
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      _write_cell(ws, r, static_cast<std::int64_t>(5 + i), _get_raw_field(item, chosen[i]));
    }
    // Only added and removed rows are coloured whole; a changed row keeps the alternating fill so
    // that its highlighted cells stand out.
    Rgb base = alternating_fill(r);
    if (row->status == "added") base = _C.bg_added;
    if (row->status == "removed") base = _C.bg_removed;
    _style_row(ws, r, ncols, {.fill = base});
    if (row->status == "changed") {
      for (const std::string& name : row->changed_fields) {
        const auto it = std::find(chosen.begin(), chosen.end(), name);
        // Turns the position in `chosen` into a sheet column: the third chosen header has offset 2
        // and sits in column 7. A changed field that has no column here is skipped.
        if (it != chosen.end()) ws.set_fill(r, 5 + (it - chosen.begin()), kChangedValueFill);
      }
      ws.set_fill(r, 3, kChangedValueFill);
    }
    mark_risk_cell(ws, r, 2, row->risk);
    // Gives the status cell its own colour, which for a changed row is the only status colour in
    // the row. It must follow `_style_row`.
    if (const std::optional<Rgb> status_fill = _row_fill_by_status(row->status)) ws.set_fill(r, 1, *status_fill);
    ws.set_row_height(r, 28);
    ++r;
  }
  _add_excel_table(ws, "TblActions");
}

// ---- Information sheet ----------------------------------------------------------------------------------

void _build_info_sheet(Sheet& ws, const ReportRows& info_rows, const std::vector<std::string>& key_fields) {
  std::vector<std::pair<std::string, int>> headings = {{"Риск", 12}, {"Ключ", 34}};
  for (const std::string& k : key_fields) headings.emplace_back(k, _guess_col_width(k, 12, 24));
  headings.emplace_back("Информационные поля", 42);
  headings.emplace_back("Комментарий", 70);
  write_headers(ws, headings);
  ws.freeze_panes("A2");

  const auto ncols = static_cast<std::int64_t>(headings.size());
  std::int64_t r = 2;
  for (const ReportRow* row : info_rows) {
    // `c` moves right with each write, so the writes below must keep the order and number of
    // `headings`. Each increment is in its own statement, which keeps the sequence defined.
    std::int64_t c = 1;
    _write_cell(ws, r, c++, Value(row->risk.empty() ? std::string("ИНФО") : row->risk), false, true);
    // A row without a key shows its mark, so the position can still be identified.
    _write_cell(ws, r, c++, row->key.empty() ? row->mark : Value(row->key));
    for (const std::string& k : key_fields) _write_cell(ws, r, c++, row->key_value(k));
    _write_cell(ws, r, c++,
                Value(!row->changed_fields_short.empty() ? row->changed_fields_short : join(row->changed_fields, ", ")));
    _write_cell(ws, r, c++,
                Value(!row->conclusion.empty()
                          ? row->conclusion
                          : std::string("Информационное изменение без влияния на производство / закупку / монтаж.")));
    // One fill covers the whole row; unlike on the other registers, the risk cell gets no colour
    // of its own.
    _style_row(ws, r, ncols, {.fill = kInfoRowFill});
    ws.set_row_height(r, 28);
    ++r;
  }
  _add_excel_table(ws, "TblInfoChanges");
}

// ---- Field changes --------------------------------------------------------------------------------------

void _build_field_changes_sheet(Sheet& ws, const ReportRows& changed_rows, const std::vector<std::string>& key_fields) {
  std::vector<std::pair<std::string, int>> headings = {{"Риск", 14}, {"Ключ", 28}};
  for (const std::string& k : key_fields) headings.emplace_back(k, _guess_col_width(k, 12, 24));
  for (const auto& h : std::vector<std::pair<std::string, int>>{{"Поле", 28},
                                                                {"Блок инспектора", 18},
                                                                {"Rev01", 20},
                                                                {"Rev02", 20},
                                                                {"Δ", 14},
                                                                {"Заключение инспектора", 54}}) {
    headings.push_back(h);
  }
  write_headers(ws, headings);
  ws.freeze_panes("A2");

  const auto ncols = static_cast<std::int64_t>(headings.size());
  std::int64_t line = 2;
  for (const ReportRow* row : changed_rows) {
    for (const ReportFieldChange& fc : row->field_changes) {
      Value delta = fc.delta;
      // A difference that came with the change is kept; only none or an empty text is calculated
      // here.
      if (delta.is_none() || (delta.is_text() && delta.as_text().empty())) {
        // Values are coerced first so that numbers stored as text can be subtracted: "12,5" and
        // "14" become 12.5 and 14 and give 1.5. If either side is not a number, the difference
        // stays none.
        const std::optional<double> d = _calc_delta(_coerce_excel_value(fc.old_value), _coerce_excel_value(fc.new_value));
        delta = d ? Value(*d) : Value();
      }
      std::int64_t c = 1;
      _write_cell(ws, line, c++, Value(row->risk), false, true);
      _write_cell(ws, line, c++, Value(row->key));
      for (const std::string& k : key_fields) _write_cell(ws, line, c++, row->key_value(k));
      _write_cell(ws, line, c++, Value(fc.field));
      _write_cell(ws, line, c++, Value(fc.block_name));
      _write_cell(ws, line, c++, fc.old_value);
      _write_cell(ws, line, c++, fc.new_value);
      _write_cell(ws, line, c++, delta);
      // The conclusion on the field itself is more specific; the row's conclusion is used only
      // when that one is empty.
      _write_cell(ws, line, c++, Value(!fc.conclusion.empty() ? fc.conclusion : row->conclusion));
      _style_row(ws, line, ncols, {.fill = _C.bg_changed});
      mark_risk_cell(ws, line, 1, row->risk);
      ++line;
    }
  }
  _add_excel_table(ws, "TblFieldChanges");
}

// ---- Source sheets of added and removed positions -------------------------------------------------------

void _build_full_source_sheet(Sheet& ws, const ReportRows& rows_data, const std::vector<std::string>& source_headers,
                              std::string_view sheet_kind) {
  // Any kind other than "added" is handled as removed, which sets the item side, the row colour
  // and the table name together.
  const bool added = sheet_kind == "added";
  const Rgb line_fill = added ? _C.bg_added : _C.bg_removed;
  // Picks the revision in which the position exists: Rev02 for added, Rev01 for removed. The item
  // pointer is returned by value.
  const auto source_item = [added](const ReportRow& row) { return added ? row.new_item : row.old_item; };

  std::vector<std::string> headers;
  // Drops only empty names. The source order is kept and the hidden-column rule of the action
  // sheet is not applied, so these sheets show the full source data.
  for (const std::string& h : source_headers) {
    if (!h.empty()) headers.push_back(h);
  }
  if (headers.empty()) {
    ItemList items;
    for (const ReportRow* row : rows_data) {
      // Rows without an item on the chosen side are passed over, so the list holds no null items.
      if (ItemPtr item = source_item(*row)) items.push_back(std::move(item));
    }
    headers = _collect_headers(items);
  }

  std::vector<std::pair<std::string, int>> headings = {
      {"Риск", 14}, {"Ключ", 28}, {"Блоки", 24}, {"Заключение инспектора", 54}};
  for (const std::string& h : headers) headings.emplace_back(h, _guess_col_width(h));
  write_headers(ws, headings);
  ws.freeze_panes("A2");

  const auto ncols = static_cast<std::int64_t>(headings.size());
  std::int64_t r = 2;
  for (const ReportRow* row : rows_data) {
    // The item may be null; the four report columns are still written, and the source columns then
    // get none.
    const ItemPtr item = source_item(*row);
    _write_cell(ws, r, 1, Value(row->risk), false, true);
    _write_cell(ws, r, 2, Value(row->key));
    _write_cell(ws, r, 3, Value(row->blocks));
    _write_cell(ws, r, 4, Value(row->conclusion));
    for (std::size_t i = 0; i < headers.size(); ++i) {
      // Source columns start at 5, right after the four fixed headings, in the same order as
      // `headers`.
      _write_cell(ws, r, static_cast<std::int64_t>(5 + i), _get_raw_field(item.get(), headers[i]));
    }
    _style_row(ws, r, ncols, {.fill = line_fill});
    mark_risk_cell(ws, r, 1, row->risk);
    ++r;
  }
  _add_excel_table(ws, added ? "TblAddedRows" : "TblRemovedRows");
}

}  // namespace zelpan::excel_report
