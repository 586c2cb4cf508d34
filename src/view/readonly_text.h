// The read-only text without the toolkit: the inspector text stays in the normal state (the program's own
// writes, selection and scrolling work as usual) and carries a read-only mark instead; a key filter on it
// swallows every key that could change the text and lets through the navigation keys, select all and
// copy (which the window's edit keys then carry out). With the mark off the filter lets everything
// through. What the mark changes in the text's look is here too.
//
// Pure functions and constants; any thread.
#pragma once

#include <array>
#include <string_view>

#include "view/edit_keys.h"

namespace zelpan {

// The sequences the filter is bound to, in binding order; only these are filtered. The middle button's
// paste of the X selection (<<PasteSelection>>) would change the text as well, so it is filtered too.
inline constexpr std::array<std::string_view, 8> kReadonlyGuardSequences = {
    "<KeyPress>", "<<Paste>>", "<<Cut>>", "<BackSpace>", "<Delete>", "<Return>", "<KP_Enter>", "<<PasteSelection>>"};

// The keysyms that pass the filter, compared exactly: arrows, line and page keys, modifiers pressed alone,
// Escape.
inline constexpr std::array<std::string_view, 17> kReadonlyNavKeys = {
    "Left",    "Right",   "Up",        "Down",      "Home",      "End",   "Prior", "Next",  "Page_Up",
    "Page_Down", "Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Alt_R", "Escape"};

// Whether the filter swallows the event ("break") on a text whose read-only mark is `readonly`: never
// without the mark; with it, every event that is neither select all nor copy (_detect_edit_action) nor a
// navigation key.
bool _readonly_guard_swallows(const KeyEventFields& event, bool readonly, const EditActionKeyCodes& codes);

// What the mark changes in the text's look: the caret's width and the mouse pointer over the text.
struct ReadonlyTextLook {
  int insertwidth;
  std::string_view cursor;
  bool operator==(const ReadonlyTextLook&) const = default;
};

// Read-only: no caret (width 0) and the arrow pointer; editable: a caret 1 pixel wide and "xterm".
ReadonlyTextLook readonly_text_look(bool readonly);

}  // namespace zelpan
