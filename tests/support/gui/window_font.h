// The window's font in a run of the GUI tests that names one. The test command runs the TextsFit tests once
// per interface font the window may be drawn in: each run sets ZELPAN_TEST_WINDOW_FONT to the family and
// FONTCONFIG_FILE to a font configuration that leaves that family the closest stand-in for the window's
// design font (tests/support/gui/window_font.conf.in). A run that names no family draws in whatever the
// machine offers.
#pragma once

#include <string>

namespace zelpan::testing {

// The family the run names; empty when it names none.
std::string named_window_font();

// Makes the family the run names the window's font for the rest of the process, checked on `display`, and
// says what is wrong when it cannot be: the display draws the family in another one (its package is not
// installed, or the run's font configuration hides it), or the window's own choice takes another family
// although the named one is among its candidates (the configuration leaves a closer one). A family the
// choice passes over by rule (not among its candidates, or lacking a sign the window writes) is drawn as
// the stand-in all the same, so that the layout is still seen in it. Empty when all is well, or when the
// run names no family.
// REQUIRES: no window of the process has measured a text yet.
std::string use_named_window_font(const std::string& display);

}  // namespace zelpan::testing
