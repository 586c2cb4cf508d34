// The stretching lower region of the window: a horizontal split pane with the monitor's two tables on the
// left and, on the right, the mode buttons, the filters, the search field and the change inspector. The
// controls work on the monitor's filter variables; the inspector's widgets go to the inspector. The sash
// keeps the right pane at its preferred width, or at the width its rows of buttons ask for in the font in
// use, while the tables keep their minimum (35 ms after a resize, and 120 ms and 360 ms after the themed
// shell is built, 120 ms after the plain one).
// The event-loop thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk/widget.h"
#include "ui/window_context.h"
#include "ui/window_scheduler.h"
#include "view/pane_layout.h"

namespace zelpan {

class Inspector;
class Monitor;

class ResultsShell {
 public:
  ResultsShell(WindowContext& ctx, Monitor& monitor, Inspector& inspector);
  ResultsShell(const ResultsShell&) = delete;
  ResultsShell& operator=(const ResultsShell&) = delete;

  // Builds the shell in `result_frame` with fresh filters and the "control" mode current, builds the
  // monitor's tables for the display profile in force, refills them, and shows the pre-compare guide at
  // the next turn of the event loop.
  void _init_results_shell(const tk::Widget& result_frame);
  // Builds the shell again in its frame when its control table or its inspector is gone.
  void ensure_alive();
  // "control" stays "control", anything else is "full": makes it the current mode, raises its table,
  // refills it and, before any comparison, rewrites the pre-compare guide at once.
  void _switch_mode(std::string_view mode);

  void _schedule_results_pane_layout();
  void _apply_results_pane_layout();

  // The controls of the right pane in their order: the two mode buttons, "all" and the four status check
  // boxes, the weight-only check box and the search entry.
  const std::vector<tk::Widget>& control_widgets() const { return results_control_widgets_; }
  const tk::Widget& mode_button(std::string_view mode) const;
  const tk::Widget& paned() const { return results_paned_; }

 private:
  void _init_results_shell_themed(const tk::Widget& result_frame);
  void _init_results_shell_plain(const tk::Widget& result_frame);

  WindowContext& ctx_;
  Monitor& monitor_;
  Inspector& inspector_;
  tk::Widget result_frame_;
  ResultsPaneWidths pane_widths_{};
  tk::Widget results_paned_;
  tk::Widget left_card_;
  // The right pane and its rows of a caption and buttons side by side: the pane is kept as wide as they ask.
  tk::Widget right_pane_;
  std::vector<tk::Widget> right_rows_;
  tk::Widget btn_mode_control_;
  tk::Widget btn_mode_full_;
  std::vector<tk::Widget> results_control_widgets_;
  Job results_sash_job_;
};

}  // namespace zelpan
