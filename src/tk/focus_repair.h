// Tk keeps, per display, pointers to the window that has the keyboard focus ("focusPtr") and to the
// top-level that took it implicitly. When a whole application of this process dies (a root window
// with its interpreter, such as a dialog's own root or a finished test's window), Tk does not always
// clear them: whether it does depends on the order in which the X server's focus events arrived, so
// other programs on the same display decide it. A later "focus -force" in a live application then
// reads the freed window and crashes. forget_dead_focus_windows() clears every such pointer that no
// live window of any application on this thread owns; a live pointer is never touched.
//
// Threading: the Tk thread only.
#pragma once

namespace zelpan::tk {

void forget_dead_focus_windows();

}  // namespace zelpan::tk
