/*
 * Collects what the modal key dialog needs from the window's run state, opens it and carries its
 * answer back. The rules for proposing and remembering a key sit in free functions of the
 * namespace with the same names as members here; the members add the schema path, the logger and
 * the dialog as a callback. A comparison asks for its key through _get_key_fields_for_compare(),
 * while the monitor-column command opens the same dialog restricted to columns. Chosen columns
 * arrive while the dialog is still open, and the choice is stored on the main window before the
 * tables are rebuilt.
 */
#include "ui/key_dialog.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "core/errors.h"
#include "tk/dialogs.h"
#include "ui/key_dialog_window.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "view/display_profiles.h"
#include "view/key_choice.h"
#include "view/key_rules.h"
#include "view/key_schemas.h"
#include "view/monitor_columns.h"

namespace zelpan {

namespace {

constexpr std::string_view kMonitorColumnsTitle = "Колонки монитора";

// The entries of `list` that are among `headers`, in the list's own order.
std::vector<std::string> among(const std::vector<std::string>& list, const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  for (const std::string& field : list) {
    if (std::find(headers.begin(), headers.end(), field) != headers.end()) out.push_back(field);
  }
  return out;
}

}  // namespace

KeyDialog::KeyDialog(WindowContext& ctx, Monitor& monitor)
    : ctx_(ctx), monitor_(monitor), matching_schema_path_(ctx.base_dir() / kMatchingSchemasFile) {}

std::vector<std::string> KeyDialog::_recommended_key_fields(std::string_view profile_id,
                                                            const std::vector<std::string>& headers) const {
  // The qualification is needed: inside the class the plain name finds this member, which would
  // call itself without end.
  return ::zelpan::_recommended_key_fields(profile_id, headers);
}

void KeyDialog::_persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                                    const std::vector<std::string>& key_fields) {
  ::zelpan::_persist_key_schema(matching_schema_path_, profile_id, headers, key_fields, WindowContext::logger());
}

KeyFieldsAnswer KeyDialog::_get_key_fields_for_compare(const std::vector<std::string>& common_headers,
                                                       std::string_view profile_id) {
  return ::zelpan::_get_key_fields_for_compare(
      common_headers, profile_id, matching_schema_path_, kBaseWindowTitle,
      [this](const KeyDialogRequest& r) {
        return _ask_key_fields_selection(r.headers, r.default_fields, r.revision_name, r.profile_id, r.saved_fields,
                                         r.initial_mode, r.monitor_only);
      },
      WindowContext::logger());
}

KeyFieldsAnswer KeyDialog::_ask_key_fields_selection(const std::vector<std::string>& headers,
                                                     const std::vector<std::string>& default_fields,
                                                     std::string_view revision_name, std::string_view profile_id,
                                                     const std::vector<std::string>& saved_fields,
                                                     std::string_view initial_mode, bool monitor_only) {
  const RunState& state = ctx_.state();
  KeyDialogSetup setup;
  // Filled by position, so the order must follow the struct's fields; swapping two lists of the
  // same type would still compile.
  setup.request = {headers,
                   default_fields,
                   std::string(revision_name),
                   std::string(profile_id),
                   saved_fields,
                   std::string(initial_mode),
                   monitor_only};
  // The statistics read the items loaded now; the model keeps what it read for the opening.
  const ItemList rev01 = state.rev01.items;
  const ItemList rev02 = state.rev02.items;
  // The lists are captured by value, so the preview depends neither on the run state nor on this
  // call's locals.
  setup.preview = [rev01, rev02](KeyDialogModel& model) {
    return model.preview(rev01, rev02);
  };

  // The monitor-columns mode needs a shown comparison with its rows and its key.
  setup.monitor_available = state.last_results && !state.ui_rows.empty() && state.selected_key_fields &&
                            !state.selected_key_fields->empty();
  std::vector<std::string> monitor_key_fields;
  // The key of the shown comparison wins, then the proposed fields, then the recommended key; the
  // winner decides which monitor columns are locked as key columns.
  if (state.selected_key_fields && !state.selected_key_fields->empty()) {
    monitor_key_fields = *state.selected_key_fields;
  } else if (!default_fields.empty()) {
    monitor_key_fields = default_fields;
  } else {
    monitor_key_fields = among(_recommended_key_fields(profile_id, headers), headers);
  }
  std::vector<std::string> monitor_headers = _all_loaded_headers(state);
  if (monitor_headers.empty()) monitor_headers = headers;
  setup.monitor_entries = _monitor_column_entries(monitor_headers, monitor_key_fields,
                                                  _monitor_changed_field_stats(state.ui_rows, monitor_headers));
  // An empty stored choice counts as no choice and gives the default columns.
  const std::vector<std::string> initial =
      state.monitor_selected_columns && !state.monitor_selected_columns->empty()
          ? *state.monitor_selected_columns
          : _default_monitor_column_ids(monitor_headers, monitor_key_fields);
  setup.initial_monitor_ids = std::set<std::string>(initial.begin(), initial.end());
  // A stored choice may lack a column that the present key locks: with {status, name} stored and
  // "code" locked, the dialog starts with all three ticked.
  for (const MonitorColumnEntry& e : setup.monitor_entries) {
    if (e.locked) setup.initial_monitor_ids.insert(e.id);
  }
  setup.apply_monitor_columns = [this](const std::vector<std::string>& ids, bool reset_default) {
    _apply_monitor_columns(ids, reset_default);
  };
  return run_key_dialog(ctx_, std::move(setup));
}

void KeyDialog::_apply_monitor_columns(const std::vector<std::string>& column_ids, bool reset_default) {
  // The entries are read afresh; a failure there reaches the caller with the column set unchanged.
  const std::vector<MonitorColumnEntry> entries =
      reset_default ? std::vector<MonitorColumnEntry>{} : _monitor_column_entries(ctx_.state());
  // The choice is stored before the rebuild, outside the try block, so a failing rebuild leaves it
  // in place.
  ctx_.window().monitor_columns_chosen(::zelpan::_apply_monitor_columns(column_ids, reset_default, entries));
  try {
    monitor_._rebuild_display_tables();
    monitor_.show_mode(monitor_.current_mode());
  } catch (const std::exception&) {
    WindowContext::logger()->error("Ошибка при применении колонок монитора\n{}",
                                   exception_trace(std::current_exception()));
    show_error(&ctx_.root(), kMonitorColumnsTitle, "Не удалось применить выбранные колонки монитора.");
  }
}

void KeyDialog::_open_monitor_columns_from_main() {
  const RunState& state = ctx_.state();
  if (!state.last_results || state.ui_rows.empty()) {
    show_warning(&ctx_.root(), kMonitorColumnsTitle, "Сначала выполните сравнение ревизий.");
    return;
  }
  const std::vector<std::string> common = compare_common_headers(state.rev01.headers, state.rev02.headers);
  if (common.empty()) {
    show_warning(&ctx_.root(), kMonitorColumnsTitle, "Не найдено общих столбцов ведомостей.");
    return;
  }
  const std::string profile_id = comparison_profile_id(state.rev01.profile_id, state.rev02.profile_id);
  // Only key fields present in both revisions are kept: a key {A, B} with common headers {A, C}
  // becomes {A}. If none is left, the recommended key takes over.
  std::vector<std::string> key_fields = among(state.selected_key_fields.value_or(std::vector<std::string>{}), common);
  if (key_fields.empty()) key_fields = _recommended_key_fields(profile_id, common);
  // The same fields serve as the proposed and the saved key; the last two arguments open the
  // column mode and lock the switch to the key mode.
  const KeyFieldsAnswer answer =
      _ask_key_fields_selection(common, key_fields, kBaseWindowTitle, profile_id, key_fields, "monitor", true);
  // The dialog ran its own event loop, so the window is checked again before its status line is
  // touched. A cancelled dialog leaves the status alone.
  if (answer.monitor_columns && ctx_.open()) ctx_._set_status("Колонки монитора применены");
}

}  // namespace zelpan
