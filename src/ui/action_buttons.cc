// The compare and export buttons of the file panel. The compare button compares the two revisions; once a
// comparison is shown in the monitor it opens the monitor-column chooser, until a revision is loaded again.
// The export button always exports; while a filter or a search narrows the monitor its caption announces
// the export of the monitor's selection. Captions keep their inner runs of spaces.
#include <exception>
#include <string>

#include "ui/main_window.h"

namespace zelpan {

namespace {

constexpr std::string_view kCompareThemed = "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄";
constexpr std::string_view kComparePlain = "СРАВНИТЬ РЕВИЗИИ";
constexpr std::string_view kMonitorColumns = "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣";
constexpr std::string_view kExportThemed = "↓   ЭКСПОРТ В EXCEL  ↓";
constexpr std::string_view kExportPlain = "ЭКСПОРТ В EXCEL";
constexpr std::string_view kSelectionThemed = "↓   ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL   ↓";
constexpr std::string_view kSelectionPlain = "ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL";

bool is_on(const std::shared_ptr<tk::Variable>& variable) {
  if (!variable) return false;
  const std::string value = variable->get();
  return !value.empty() && value != "0";
}

}  // namespace

bool MainWindow::_compare_button_is_monitor_mode() const { return last_results != nullptr && !_ui_rows.empty(); }

void MainWindow::_set_compare_button_mode() {
  if (compare_btn.empty()) return;
  // Caption and command change together: a button whose caption cannot be set stays as it was.
  if (_compare_button_is_monitor_mode()) {
    if (_set_button_caption(compare_btn, kMonitorColumns)) {
      _compare_button_command = &MainWindow::_open_monitor_columns_from_main;
    }
  } else if (_set_button_caption(compare_btn, _has_themed() ? kCompareThemed : kComparePlain)) {
    _compare_button_command = &MainWindow::compare_revisions;
  }
}

bool MainWindow::_monitor_row_selection_active() {
  if (last_results == nullptr) return false;
  // Each test on its own: a variable that cannot be read counts as no narrowing, and the next test runs.
  try {
    if (!_selected_status_filters().empty()) return true;
  } catch (const std::exception&) {
  }
  try {
    if (is_on(_flt_only_weight)) return true;
  } catch (const std::exception&) {
  }
  try {
    if (_flt_search && !_search_terms(_flt_search->get()).empty()) return true;
  } catch (const std::exception&) {
  }
  return false;
}

void MainWindow::_set_export_button_mode() {
  if (export_btn.empty()) return;
  const bool selection = _monitor_row_selection_active();
  if (_has_themed()) {
    _set_button_caption(export_btn, selection ? kSelectionThemed : kExportThemed);
  } else {
    _set_button_caption(export_btn, selection ? kSelectionPlain : kExportPlain);
  }
}

void MainWindow::update_compare_button() {
  const bool ok = !rev01_items.empty() && !rev02_items.empty() && !_ui_busy;
  _apply_widget_state(compare_btn, ok ? "normal" : "disabled");
  _apply_widget_state(export_btn, "disabled");
  last_results.reset();
  selected_fields.reset();
  selected_key_fields.reset();
  monitor_selected_columns.reset();
  _set_compare_button_mode();
  _set_export_button_mode();
  try {
    _show_precompare_guide(std::nullopt, /*animated=*/false);
  } catch (const std::exception& e) {
    logger()->debug("Не удалось обновить подсказку перед сравнением: {}", e.what());
  }
  try {
    _sync_empty_monitor_overlay();
  } catch (const std::exception& e) {
    logger()->debug("Не удалось обновить заставку пустого монитора: {}", e.what());
  }
  _refresh_items_count_label();
}

void MainWindow::_refresh_items_count_label() {
  if (items_count_label.empty()) return;
  const bool ok = !rev01_items.empty() && !rev02_items.empty() && !_ui_busy;
  const std::string text = ok ? "Rev01: " + std::to_string(rev01_items.size()) +
                                    " | Rev02: " + std::to_string(rev02_items.size())
                              : std::string();
  _set_label_text(items_count_label, text);
}

bool MainWindow::_set_button_caption(const tk::Widget& button, std::string_view caption) {
  if (button.empty()) return false;
  if (const auto it = _themed_buttons.find(button.path()); it != _themed_buttons.end()) {
    try {
      it->second.configure({{"-text", caption}});
      return true;
    } catch (const std::exception&) {
      return false;  // a button that is gone has nothing to redraw
    }
  }
  if (button.interp().try_call({button.path(), "configure", "-text", caption})) return true;
  return button.interp().try_call({button.path(), "config", "-text", caption}).has_value();
}

}  // namespace zelpan
