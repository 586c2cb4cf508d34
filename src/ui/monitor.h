// The monitor: the pair of result tables (the detailed "control" view and the condensed "full" view) in
// the left pane of the results, one above the other, with the columns of the display profile in force;
// their filters (status check boxes, weight-only, search text), which both modes share; the search fields
// with their debounce; the refill of a mode's table (view/table_fill.h) and the rows each mode shows;
// the sort of each mode by a heading click; and the window-wide edit keys and read-only texts.
//
// A table records the layout it was built with; the tables are rebuilt whenever the layout in force (the
// display profile or the user's column set) differs, so cells are never written under another layout's
// headings. The results shell builds the controls over the filter variables and registers them here, so
// that a refill can disable them. The event-loop thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comparator/monitor_rows.h"
#include "exporter/selection_workbook.h"
#include "tk/interp.h"
#include "tk/widget.h"
#include "ui/window_context.h"
#include "ui/window_scheduler.h"
#include "view/display_profiles.h"
#include "view/monitor_filter.h"
#include "view/monitor_sort.h"
#include "view/prepared_rows.h"
#include "view/search_field.h"
#include "view/table_fill.h"

namespace zelpan {

class EmptyMonitorOverlay;
class Inspector;

// The filter variables of the monitor.
struct MonitorFilterState {
  std::shared_ptr<tk::Variable> status;                                // "all" or "custom"
  std::map<std::string, std::shared_ptr<tk::Variable>> status_checks;  // status code -> "0"/"1"
  std::shared_ptr<tk::Variable> search;
  std::shared_ptr<tk::Variable> only_weight;                           // "0"/"1"
};

class Monitor : private MonitorTableSink {
 public:
  // The status codes of the check boxes, in their order.
  static const std::vector<std::string>& status_filter_codes();

  Monitor(WindowContext& ctx, EmptyMonitorOverlay& overlay, Inspector& inspector);
  ~Monitor() override;
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Fresh filter variables, every filter reset ("all", no check, no search, not weight-only), and the
  // "control" mode current. The tables of the last build stay until the next one replaces them.
  void reset_filters();
  const MonitorFilterState& filters() const { return filters_; }
  // The controls a refill disables: the mode buttons, the status controls, weight-only and the search.
  void register_controls(std::vector<tk::Widget> controls) { controls_ = std::move(controls); }

  // Builds both tables in `container` (the themed set in a card each, grid; the plain set placed over the
  // whole container) for the layout in force, each with its scrollbars, headings, row tags, overlay and
  // handlers. The "control" table is raised.
  void build_tables(const tk::Widget& container);
  void _build_table_pair_themed(const tk::Widget& left_card, const DisplayProfile& dp);
  void _build_table_pair_plain(const tk::Widget& holder, const DisplayProfile& dp);
  // Destroys both tables and builds them again for the layout in force; they come out empty.
  void _rebuild_display_tables();
  // Rebuilds the tables when the layout in force differs from the one they were built with; true when it
  // did.
  bool rebuild_if_layout_changed();

  // "control" stays "control", anything else is "full": makes it the current mode, raises its table and
  // refills it.
  void show_mode(std::string_view mode);
  const std::string& current_mode() const { return current_mode_; }

  // Refills a mode's table (view/table_fill.h); `on_complete` runs exactly once.
  void _apply_filters(const std::string& mode, std::function<void()> on_complete = nullptr, bool force = false);
  // Cancels the pending slices of a mode's fill (none: both).
  void _cancel_tree_fill(const std::optional<std::string>& mode = std::nullopt);
  // Empties a mode's table and forgets its rows (view/table_fill.h: the rows are deleted later).
  void clear_table(const std::string& mode);
  // The "all" radio button: every status check box off, then a refill of `mode` (empty: the current one).
  void _on_status_filter_all(const std::string& mode);
  // A status check box: "custom" while any is on, else "all"; then a refill.
  void _on_status_filter_toggle(const std::string& mode);
  // Every status check box off.
  void _clear_status_filter_checks();
  // Enables or disables the registered results controls.
  void _set_results_controls_enabled(bool enabled);

  // The status codes whose check box is on (empty while "all" is chosen).
  std::set<std::string> _selected_status_filters() const;
  // Whether the weight-only filter is on, and the search text.
  bool only_weight() const;
  std::string search_text() const;
  // The prepared rows of a mode under the current filters and sort (what the table shows and the
  // selection export writes).
  PreparedRows _prepare_filtered_rows(const std::string& mode);
  // The same rows before their cells are made (the table fill makes them a slice at a time).
  FilteredRowOrder filtered_row_order(const std::string& mode);
  // The filters as their variables hold them now.
  MonitorFilterValues filter_values() const;
  // The same, each filter read on its own: one that cannot be read is none.
  excel_selection::MonitorFilters filters_as_read() const;

  // The search field in each widget set: (box, entry), the box to place and the entry that takes the
  // text; a magnifier, the entry and the clear control "✕", shown while the text holds more than blanks.
  // Every key release and every change of the text restarts one timer (the search delay, 180 ms, never
  // under 80); the current mode is refiltered once it expires. Escape or "✕" empties the field and
  // refilters at once. `height`: the themed box keeps this height whatever its children ask.
  std::pair<tk::Widget, tk::Widget> _create_search_entry_themed(const tk::Widget& parent, int height = 40);
  std::pair<tk::Widget, tk::Widget> _create_search_entry_plain(const tk::Widget& parent);
  // One run of `callback` after the search delay (on the next turn of the event loop when `immediate`),
  // replacing the request still pending.
  void _schedule_search_callback(std::function<void()> callback, bool immediate = false);
  // Empties the search text, refilters at once and focuses the field.
  void _clear_search_text();
  // The search entry gets the keyboard focus with the caret at its end; failures are ignored.
  void _focus_search_field();
  const tk::Widget& search_clear_control() const { return search_clear_; }

  // Sorting: a click on a heading, and the headings of a mode rewritten with their sort marks.
  void _on_monitor_heading_click(const std::string& mode, const std::string& col_id);
  void _refresh_monitor_sort_headings(const std::string& mode);
  const MonitorSortState& sort(const std::string& mode) const;

  // The widgets of the last build.
  tk::Widget tree(const std::string& mode) const;
  tk::Widget table_frame(const std::string& mode) const;
  // The column ids a mode's table was built with.
  std::vector<std::string> built_columns(const std::string& mode) const;
  // The rows a mode's table shows now; index i is the row of the item "<mode>:i".
  const MonitorRowList& visible_rows(const std::string& mode) const { return fill_.visible_rows(mode); }
  bool fill_in_progress() const { return fill_.in_progress(); }
  int search_delay_ms() const { return search_filter_delay_ms(kSearchFilterDelayMs, false); }
  bool search_pending() const { return search_debounce_.pending(); }

 private:
  // The tables as the refill sees them.
  bool has_table(const std::string& mode) const override;
  void clear(const std::string& mode) override;
  void delete_rows(const std::string& mode, const std::vector<std::string>& item_ids) override;
  void insert(const std::string& mode, const std::string& item_id, const PreparedMonitorRow& row) override;
  void set_controls_enabled(bool enabled) override { _set_results_controls_enabled(enabled); }
  void refill_completed(const std::string& mode) override;

  // The columns, headings, widths, tags and handlers of a new table.
  void configure_table(const tk::Widget& tree, const std::string& mode, const DisplayView& view);
  void refilter_current_mode();
  // The field's key bindings, its text's traces and the clear control's visibility.
  void wire_search_field(const tk::Widget& entry, const std::function<void(bool shown)>& show_clear);
  void _configure_monitor_tree_headings(const tk::Widget& tree, const std::string& mode, const DisplayView& view);

  WindowContext& ctx_;
  EmptyMonitorOverlay& overlay_;
  Inspector& inspector_;
  MonitorFilterState filters_;
  std::vector<tk::Widget> controls_;
  std::string current_mode_ = "control";
  tk::Widget container_;
  std::optional<DisplayProfile> built_profile_;
  std::map<std::string, tk::Widget> trees_;
  std::map<std::string, tk::Widget> table_frames_;
  std::map<std::string, MonitorSortState> monitor_sort_ = {{"control", {}}, {"full", {}}};
  SearchDebounce search_debounce_;
  tk::Widget search_entry_;
  tk::Widget search_clear_;
  std::vector<std::shared_ptr<tk::Variable>> retired_variables_;
  TableFill fill_;
};

}  // namespace zelpan
