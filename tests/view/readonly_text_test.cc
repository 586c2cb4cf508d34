/*
 * Checks the key guard of a read-only text and the look that goes with it. Each key event is
 * passed to the guard with its flag on and off, and the answer says whether the key is swallowed
 * before it can change the text.
 */
#include "view/readonly_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan {
namespace {

// The first three codes are the ones the events below carry for a, the Cyrillic es and v.
constexpr EditActionKeyCodes kCodes{38, 54, 55, 53};

TEST(ReadonlyTextTest, GuardSwallowsEveryChangeAndLetsNavigationSelectAllAndCopyThrough) {
  struct Case {
    KeyEventFields event;
    bool swallowed;
  };
  // The keycode is text and may be left empty. The Greek events have none, yet psi passes and chi
  // is swallowed, so the key name must be enough to tell copy from paste.
  auto ev = [](const char* state, const char* keysym, const char* text = "", const char* keycode = "") {
    return KeyEventFields{".insp.text", state, keysym, text, keycode};
  };
  const std::vector<Case> cases = {
      {ev("0", "a", "a", "38"), true},
      {ev("0", "7", "7"), true},
      {ev("0", "space", " "), true},
      {ev("0", "Tab", "\t"), true},
      {ev("0", "BackSpace", "\b"), true},
      {ev("0", "Delete"), true},
      {ev("0", "Return", "\r"), true},
      {ev("0", "KP_Enter", "\r"), true},
      {ev("0", "Cyrillic_ef", "ф"), true},
      // Paste and cut in every layout, and the virtual events (no state, no key name).
      {ev("4", "v", "\x16", "55"), true},
      {ev("4", "Cyrillic_em", "м"), true},
      {ev("4", "Greek_chi", "χ"), true},
      {ev("??", "??"), true},
      // Select all and copy pass to the window's edit keys.
      {ev("4", "a", "\x01", "38"), false},
      {ev("4", "Cyrillic_es", "с", "54"), false},
      {ev("4", "Greek_psi", "ψ"), false},
      // Navigation, alone or with modifiers.
      {ev("0", "Left"), false},
      {ev("4", "Right"), false},
      {ev("1", "Down"), false},
      {ev("0", "Prior"), false},
      {ev("0", "Page_Down"), false},
      {ev("0", "End"), false},
      {ev("0", "Shift_L"), false},
      {ev("0", "Control_R"), false},
      {ev("0", "Escape"), false},
      {ev("0", "left"), true},  // key names are compared exactly
  };
  // With the flag off nothing may be swallowed, so the same table serves twice: typing "a" is
  // stopped with true and passes with false.
  for (const Case& c : cases) {
    EXPECT_EQ(_readonly_guard_swallows(c.event, true, kCodes), c.swallowed)
        << c.event.state << " " << c.event.keysym;
    EXPECT_FALSE(_readonly_guard_swallows(c.event, false, kCodes)) << c.event.keysym;
  }
}

TEST(ReadonlyTextTest, TheMarkHidesTheCaretAndShowsAnArrow) {
  EXPECT_EQ(readonly_text_look(true), (ReadonlyTextLook{0, "arrow"}));
  EXPECT_EQ(readonly_text_look(false), (ReadonlyTextLook{1, "xterm"}));
}

}  // namespace
}  // namespace zelpan
