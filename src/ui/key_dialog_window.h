// The modal key dialog: the one window in which the user confirms the key fields that identify an item in
// both revisions. It lists the candidate headers as check boxes, shows the chosen key with its statistics
// and its red, yellow or green verdict (recomputed on every click), offers the recommended, the remembered
// and no key, and returns the confirmed key in the order of the headers.
//
// Its second mode chooses the monitor's columns: every column the monitor can show is a check box, the
// status and key columns stay ticked, a column whose field changed shows in how many rows. Confirming (or
// resetting to the default columns) applies the set at once through `apply_monitor_columns` and ends the
// dialog with the monitor-columns answer instead of a key.
//
// One opening keeps all of its state in one record that its commands share; the commands go with their
// widgets, so nothing of an opening survives it. run_key_dialog waits on the event loop until the window
// is destroyed; the caller must then check that the main window is still open. The event-loop thread only.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "parser/generic_bom_reader.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "ui/window_context.h"
#include "view/key_dialog_model.h"
#include "view/monitor_columns.h"

namespace zelpan {

// What one opening of the dialog shows and offers.
struct KeyDialogSetup {
  // The headers, the ticked, remembered and recommended keys, the title and the opening mode.
  KeyDialogRequest request;
  // The statistics and verdict of the ticked key, from the model of the opening (called after every
  // change of the ticks).
  std::function<KeyPreview(KeyDialogModel& model)> preview;

  // The monitor-columns mode: available while the window shows a comparison with monitor rows and a key.
  bool monitor_available = false;
  std::vector<MonitorColumnEntry> monitor_entries;
  std::set<std::string> initial_monitor_ids;
  // Applies a column set (reset_default: back to the display profile's own columns) to the monitor.
  std::function<void(const std::vector<std::string>& ids, bool reset_default)> apply_monitor_columns;
};

// What a test sees of an open key dialog: called once the dialog is built, in its first mode and modal,
// before it waits. Widgets by name: "title_label", "subtitle_label", "monitor_mode_button", "left_title",
// "selected_value", "key_canvas", "right_title", "preview_value", "warn_card", "warn_title",
// "warning_value", "tools" (the row of buttons), "btn_recommended", "btn_saved", "btn_clear", "btn_changed",
// "btn_cancel", "btn_ok", "list_title", "mid" (the container of the check boxes), and in the themed layout
// "chips" (the row of the profile chips and the mode button).
struct OpenKeyDialog {
  tk::Window window;
  tk::WidgetSet widget_set = tk::WidgetSet::kPlain;
  std::map<std::string, tk::Widget> widgets;
};

// Installs (or, with an empty function, removes) the observer of every key dialog that opens. For tests.
void set_key_dialog_observer(std::function<void(const OpenKeyDialog&)> observer);

// Shows the dialog and returns its answer: the confirmed key (headers in list order), the monitor-columns
// answer, or no fields (cancelled, closed, or no non-empty header given: then no window opens).
KeyFieldsAnswer run_key_dialog(WindowContext& ctx, KeyDialogSetup setup);

}  // namespace zelpan
