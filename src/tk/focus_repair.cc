#include "tk/focus_repair.h"

#include <tcl.h>

#include <unordered_set>

// Tk's private header: the only way to reach the display's focus record. Xlib's macros come with it.
#include <tkInt.h>

namespace zelpan::tk {
namespace {

// Every window of every live application on this thread.
std::unordered_set<const TkWindow*> live_windows() {
  std::unordered_set<const TkWindow*> live;
  for (TkMainInfo* main = TkGetMainInfoList(); main != nullptr; main = main->nextPtr) {
    Tcl_HashSearch search;
    for (Tcl_HashEntry* e = Tcl_FirstHashEntry(&main->nameTable, &search); e != nullptr; e = Tcl_NextHashEntry(&search)) {
      live.insert(static_cast<const TkWindow*>(Tcl_GetHashValue(e)));
    }
  }
  return live;
}

}  // namespace

void forget_dead_focus_windows() {
  std::unordered_set<const TkWindow*> live;
  bool listed = false;
  const auto dead = [&](const TkWindow* w) {
    if (w == nullptr) return false;
    if (!listed) {
      live = live_windows();
      listed = true;
    }
    return !live.contains(w);
  };
  for (TkDisplay* display = TkGetDisplayList(); display != nullptr; display = display->nextPtr) {
    if (dead(display->focusPtr)) display->focusPtr = nullptr;
    if (dead(display->implicitWinPtr)) display->implicitWinPtr = nullptr;
  }
}

}  // namespace zelpan::tk
