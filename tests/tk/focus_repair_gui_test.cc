#include "tk/focus_repair.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/gui/gui_support.h"
#include "tk/interp.h"
#include "tk/widget.h"

// Tk's private header: the display's focus record the repair works on.
#include <tkInt.h>

namespace zelpan::tk {
namespace {

using testing::new_interp;
using testing::pump;

TkDisplay* display_of(const Interp& interp) {
  return reinterpret_cast<TkWindow*>(Tk_MainWindow(interp.raw()))->dispPtr;
}

TkWindow* window_of(const Interp& interp, const Widget& w) {
  return reinterpret_cast<TkWindow*>(Tk_NameToWindow(interp.raw(), w.path().c_str(), Tk_MainWindow(interp.raw())));
}

// A remembered window that no live application owns is forgotten; a live one, of this application or
// of another one in the process, stays.
TEST(FocusRepairTest, OnlyWindowsOfNoLiveApplicationAreForgotten) {
  auto mine = new_interp();
  auto other = new_interp();
  const Widget entry = mine->root().create("entry");
  const Widget other_entry = other->root().create("entry");
  TkDisplay* display = display_of(*mine);
  ASSERT_EQ(display, display_of(*other));
  TkWindow* const saved_focus = display->focusPtr;
  TkWindow* const saved_implicit = display->implicitWinPtr;

  // Never dereferenced: only its address is compared with the live windows.
  const auto dead = std::make_unique<TkWindow>();
  const struct Case {
    TkWindow* focus;
    TkWindow* implicit;
    TkWindow* focus_after;
    TkWindow* implicit_after;
  } cases[] = {
      {dead.get(), dead.get(), nullptr, nullptr},
      {window_of(*mine, entry), dead.get(), window_of(*mine, entry), nullptr},
      {window_of(*other, other_entry), window_of(*other, other->root()), window_of(*other, other_entry),
       window_of(*other, other->root())},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    display->focusPtr = c.focus;
    display->implicitWinPtr = c.implicit;
    forget_dead_focus_windows();
    EXPECT_EQ(display->focusPtr, c.focus_after);
    EXPECT_EQ(display->implicitWinPtr, c.implicit_after);
  }
  display->focusPtr = saved_focus;
  display->implicitWinPtr = saved_implicit;
}

// The crash it prevents: the display still points at a window of an application that has gone, and
// another application forces the focus. Deleting an interpreter forgets the window, and so does a forced
// focus when the window went some other way.
TEST(FocusRepairTest, ForcedFocusAfterAnApplicationHasGoneDoesNotReadItsWindows) {
  auto mine = new_interp();
  const Window root(*mine, ".");
  const Widget entry = root.create("entry");
  entry.pack();
  mine->update();
  TkDisplay* display = display_of(*mine);

  auto gone = new_interp();
  const Widget gone_entry = gone->root().create("entry");
  display->focusPtr = window_of(*gone, gone_entry);
  gone.reset();
  EXPECT_EQ(display->focusPtr, nullptr);

  const auto dead = std::make_unique<TkWindow>();
  display->focusPtr = dead.get();
  // Where the focus ends up is for the other programs on the display to dispute; it is never the dead one.
  Window(*mine, entry.path()).focus_force();
  pump(*mine, 20);
  EXPECT_NE(display->focusPtr, dead.get());
}

}  // namespace
}  // namespace zelpan::tk
