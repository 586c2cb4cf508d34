/*
 * Builds pairs of old and new items, wraps each pair in a monitor row, turns the rows into
 * prepared rows and fills the export metadata around them. The changed pair differs in value
 * types, decimal notation, column order and column set, so one row covers several cases of
 * comparing source columns. The prepared rows and the profile come from helpers that a test can
 * also call with its own rows or columns.
 */
#include "support/selection_scenario.h"

#include <memory>
#include <utility>

#include "core/text.h"
#include "support/fake_bom_item.h"
#include "view/display_profiles.h"

namespace zelpan::testing {

namespace {

// A null item stands for the revision that lacks the mark: no old item for an added row, no new
// one for a removed row.
MonitorRowPtr row(std::string status, std::string status_text, std::string mark, ItemPtr old, ItemPtr new_item) {
  auto r = std::make_shared<MonitorRow>();
  r->status = std::move(status);
  r->status_text = std::move(status_text);
  r->mark = std::move(mark);
  r->item_old = std::move(old);
  r->item_new = std::move(new_item);
  // Other statuses leave raw_status at its default.
  if (r->status == "changed") r->raw_status = "changed";
  return r;
}

}  // namespace

PreparedRows prepared(const MonitorRowList& rows) {
  PreparedRows out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Index 0 gets "evenrow", index 1 "oddrow", so the stripes follow the position in the list,
    // not the status.
    out.push_back({rows[i], {}, rows[i]->status, i % 2 == 0 ? "evenrow" : "oddrow"});
  }
  return out;
}

DisplayProfile profile_with(const std::vector<std::string>& columns,
                            const std::vector<std::pair<std::string, std::string>>& headings) {
  DisplayView view;
  view.columns = columns;
  // Default headings go in first, so that those given by the caller can replace them below.
  for (const std::string& id : columns) {
    view.headings.set(id, starts_with(id, _RAW_MONITOR_PREFIX) ? _raw_monitor_header(id) : id);
  }
  for (const auto& [id, text] : headings) view.headings.set(id, text);
  DisplayProfile profile;
  profile.label = "Тест";
  profile.control = view;
  profile.full = view;
  return profile;
}

SelectionScenario selection_scenario() {
  const ItemPtr changed_old = fake_item({{"quantity", Value(2)}},
                                        RawCells{{"Марка", Value("Б-1")},
                                                 {"Масса, кг", Value(100.5)},
                                                 {"Ревизия", Value(1)},
                                                 {"Старая колонка, мм", Value(10)},
                                                 {"Комментарий", Value("старый")}});
  // The new mass is text with a decimal comma, "120,25", against the number 100.5 before. "Старая
  // колонка, мм" is gone, and the comment is text that begins like a formula.
  const ItemPtr changed_new = fake_item({{"quantity", Value(3)}},
                                        RawCells{{"Марка", Value("Б-1")},
                                                 {"Ревизия", Value(2)},
                                                 {"Масса, кг", Value("120,25")},
                                                 {"Комментарий", Value("=SUM(A1)")}});
  // The revision is a letter here instead of a number, and the comment is present but empty, which
  // differs from a missing cell.
  const ItemPtr added = fake_item({{"quantity", Value(1)}}, RawCells{{"Марка", Value("Б-2")},
                                                                     {"Ревизия", Value("A")},
                                                                     {"Масса, кг", Value(50)},
                                                                     {"Комментарий", Value("")}});
  // The mass is a dash, so this column holds text that cannot be read as a number.
  const ItemPtr removed = fake_item({{"quantity", Value(4)}}, RawCells{{"Марка", Value("Б-3")},
                                                                       {"Масса, кг", Value("—")},
                                                                       {"Старая колонка, мм", Value(5)}});
  // This one item serves as both old and new in its row, so the two sides cannot differ.
  const ItemPtr same = fake_item({{"quantity", Value(1)}}, RawCells{{"Марка", Value("Б-4")}, {"Масса, кг", Value(10)}});
  const MonitorRowList rows = {
      row("changed", "✎  Изменен", "Б-1", changed_old, changed_new),
      row("added", "+  Добавлен", "Б-2", nullptr, added),
      row("removed", "−  Удален", "Б-3", removed, nullptr),
      // The sort marker of the monitor's table never belongs in the workbook.
      row("unchanged", "=  Без изменений", "┃ Б-4", same, same),
  };

  SelectionScenario s;
  s.rows = prepared(rows);
  SelectionReportMeta& m = s.meta;
  m.mode = "control";
  // "raw::Марка" and "mark" both show the mark; the separate heading "Марка (монитор)" keeps the
  // two columns apart.
  m.profile = profile_with({"status", "raw::Марка", "qty_old", "qty_new", "raw::Масса, кг", "raw::Старая колонка, мм",
                            "raw::Ревизия", "raw::Комментарий", "mark", "changes"},
                           {{"status", "Статус"}, {"mark", "Марка (монитор)"}, {"changes", "Изменения"}});
  m.app_version = "1.8.0";
  m.exported_at = DateTime{2026, 3, 7, 14, 5, 59, 0};
  m.rev01_path = "/data/rev01.xlsx";
  m.rev02_path = "/data/rev02.xlsx";
  m.rev01_profile_id = "km_kmd";
  m.rev02_profile_id = "";
  m.sources.rev01_headers = {"Марка", "Масса, кг", "Ревизия", "Старая колонка, мм", "Комментарий"};
  m.sources.rev02_headers = {"Марка", "Ревизия", "Масса, кг", "Комментарий"};
  // "Позиция" is in neither header list above, so the key has a field without a source column.
  m.sources.key_fields = {"Марка", "Позиция"};
  // The filters and the sort are only recorded: s.rows still holds the removed and unchanged rows,
  // in the order they were built.
  m.filters.status_filters = std::set<std::string>{"added", "changed"};
  m.filters.search_text = " Б ";
  m.filters.only_weight = true;
  m.sort = MonitorSortState{"raw::Масса, кг", true};
  return s;
}

}  // namespace zelpan::testing
