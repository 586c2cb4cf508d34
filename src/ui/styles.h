// The ttk styles of the window: the theme "clam" in the window's palette and the named styles its widgets
// use (buttons, the compare button with a visibly disabled look, tables and their headings, scrollbars,
// the split pane). The event-loop thread only.
#pragma once

#include "tk/widget.h"
#include "ui/window_context.h"

namespace zelpan {

// Applies the styles to `ctx`'s interpreter and the root window's background. A step Tk refuses is
// skipped only where it is cosmetic; a style the window relies on throws TclError.
void setup_styles(const WindowContext& ctx);

}  // namespace zelpan
