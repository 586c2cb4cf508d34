// The F1 help window: one modal window over the main window that explains the program, as cards in a
// scrollable area (themed set) or as one read-only text (plain set). A second request brings the open
// window to the front. Escape or the window manager's close request closes it. The event-loop thread only.
#pragma once

#include "tk/interp.h"
#include "tk/widget.h"
#include "ui/window_context.h"

namespace zelpan {

class SupportWindow;

class HelpWindow {
 public:
  HelpWindow(WindowContext& ctx, SupportWindow& support);
  HelpWindow(const HelpWindow&) = delete;
  HelpWindow& operator=(const HelpWindow&) = delete;

  // Opens the help window, or brings the open one to the front. Returns kBreak (the F1 handler's result).
  tk::Flow open_help_window();
  // The open help window; empty when none is open.
  const tk::Window& dialog() const { return help_dialog_; }

 private:
  void _build_help_dialog_themed(const tk::Window& dialog);
  void _build_help_dialog_plain(const tk::Window& dialog);

  WindowContext& ctx_;
  SupportWindow& support_;
  tk::Window help_dialog_;
};

}  // namespace zelpan
