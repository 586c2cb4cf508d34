// The monitor: the pair of result tables (the detailed "control" view and the condensed "full" view) in
// the left pane of the results, their filters (status check boxes, weight-only, search text), the search
// fields with their debounce, the rows each table mode shows, and the window-wide edit keys and read-only
// texts. Both table modes share one set of filter variables, so every filter applies to both tables and
// survives a mode switch. The results shell builds the controls over these variables.
//
// Not filled yet: the rows, their sorting and chunked filling, clipboard keys and the read-only guard;
// today a re-filter empties the current table. The event-loop thread only.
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
#include "tk/interp.h"
#include "tk/widget.h"
#include "ui/window_context.h"
#include "ui/window_scheduler.h"
#include "view/display_profiles.h"

namespace zelpan {

class EmptyMonitorOverlay;

// The filter variables of the monitor.
struct MonitorFilterState {
  std::shared_ptr<tk::Variable> status;                                // "all" or "custom"
  std::map<std::string, std::shared_ptr<tk::Variable>> status_checks;  // status code -> "0"/"1"
  std::shared_ptr<tk::Variable> search;
  std::shared_ptr<tk::Variable> only_weight;                           // "0"/"1"
};

// The sort of one table mode: the column id (none: unsorted) and whether it is descending.
struct MonitorSort {
  std::optional<std::string> col;
  bool desc = false;
  bool operator==(const MonitorSort&) const = default;
};

class Monitor {
 public:
  // The status codes of the check boxes, in their order.
  static const std::vector<std::string>& status_filter_codes();

  Monitor(WindowContext& ctx, EmptyMonitorOverlay& overlay);
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  // Fresh filter variables, every filter reset ("all", no check, no search, not weight-only), and the
  // "control" mode current. The tables of the last build stay until the next one replaces them.
  void reset_filters();
  const MonitorFilterState& filters() const { return filters_; }

  // Builds both tables of `dp` in the left pane, each with its scrollbars and its empty-monitor overlay:
  // the themed set in a card of `left_card` (grid), the plain one in `holder` (place). The "control" table
  // is raised.
  void _build_table_pair_themed(const tk::Widget& left_card, const DisplayProfile& dp);
  void _build_table_pair_plain(const tk::Widget& holder, const DisplayProfile& dp);

  // "control" stays "control", anything else is "full": makes it the current mode, raises its table and
  // refills it.
  void show_mode(std::string_view mode);
  const std::string& current_mode() const { return current_mode_; }

  // Refills a mode's table from the monitor rows through the filters, then tells the window that the
  // monitor's selection may have changed and runs `on_complete`. A refill already under way makes a new
  // request (without `force`) do nothing.
  void _apply_filters(const std::string& mode, std::function<void()> on_complete = nullptr, bool force = false);
  // The "all" radio button: every status check box off, then a refill of `mode` (empty: the current one).
  void _on_status_filter_all(const std::string& mode);
  // A status check box: "custom" while any is on, else "all"; then a refill.
  void _on_status_filter_toggle(const std::string& mode);

  // The status codes whose check box is on (empty while "all" is chosen).
  std::set<std::string> _selected_status_filters() const;
  // Whether the weight-only filter is on, and the search text. Throw when the variables are gone.
  bool only_weight() const;
  std::string search_text() const;

  // The search box in each widget set: (box, entry), the box to place and the entry that takes the text.
  // A change of the text refilters after the search delay (180 ms, never under 80) of quiet typing.
  std::pair<tk::Widget, tk::Widget> _create_search_entry_themed(const tk::Widget& parent,
                                                                std::optional<std::string> placeholder = std::nullopt,
                                                                int height = 36);
  std::pair<tk::Widget, tk::Widget> _create_search_entry_plain(const tk::Widget& parent,
                                                               std::optional<std::string> placeholder = std::nullopt);

  // The window-wide edit keys, and the read-only look and guard of a text widget.
  void _install_copy_support();
  static void _set_text_readonly(const tk::Widget& widget, bool readonly);
  void _install_readonly_text_guard(const tk::Widget& widget);

  // The widgets of the last build.
  tk::Widget tree(const std::string& mode) const;
  tk::Widget table_frame(const std::string& mode) const;
  // The rows a mode's table shows now.
  const MonitorRowList& visible_rows(const std::string& mode) const;
  int search_delay_ms() const { return search_filter_delay_ms_; }
  const MonitorSort& sort(const std::string& mode) const { return monitor_sort_.at(mode == "control" ? "control" : "full"); }

 private:
  WindowContext& ctx_;
  EmptyMonitorOverlay& overlay_;
  MonitorFilterState filters_;
  std::string current_mode_ = "control";
  std::map<std::string, tk::Widget> trees_;
  std::map<std::string, tk::Widget> table_frames_;
  std::map<std::string, MonitorRowList> visible_rows_;
  std::map<std::string, MonitorSort> monitor_sort_ = {{"control", MonitorSort{}}, {"full", MonitorSort{}}};
  bool filter_render_in_progress_ = false;
  int search_filter_delay_ms_ = 180;
  Job search_filter_job_;
};

}  // namespace zelpan
