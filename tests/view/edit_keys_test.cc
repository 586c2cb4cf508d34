/*
 * Checks the way from a key press to an edit action on a widget. The event's state, key code and
 * letters first give an action or none. The target is then looked for from the event's widget
 * upwards, next from the focus and last from the pointer. A read-only target swallows paste and
 * cut; otherwise the action is dispatched, and the result says whether the event is used up. A
 * fake host supplies the widget tree and records what is dispatched, so no display is needed.
 */
#include "view/edit_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelpan {
namespace {

// Made-up key codes, as an X display might have them.
constexpr EditActionKeyCodes kCodes{38, 54, 55, 53};

// Bits of the X modifier state. Num Lock is there to show that a bit without meaning for the
// action does not get in the way.
constexpr int kShift = 1;
constexpr int kControl = 4;
constexpr int kNumLock = 16;

// The widget path ".w" is a filler that the fake host does not know; tests that route an event set
// their own path. An omitted key code is an empty text, as if the event carried none.
KeyEventFields key(int state, std::string keysym, std::string text = {}, std::string keycode = {}) {
  return KeyEventFields{".w", std::to_string(state), std::move(keysym), std::move(text), std::move(keycode)};
}

// Gives an empty result a name too, so "none" can stand in the case table and in failure messages.
std::string name_of(std::optional<EditAction> action) {
  return action ? std::string(edit_action_name(*action)) : std::string("none");
}

TEST(EditKeyRoutingTest, ActionsComeFromTheKeyCodeFirstThenFromTheLettersOfThreeLayouts) {
  struct Case {
    KeyEventFields event;
    const char* action;
  };
  const std::vector<Case> cases = {
      // Control+C under the Russian layout: the key code decides.
      {key(kControl, "Cyrillic_es", "с", "54"), "copy"},
      // Without a key code the letter does: the Cyrillic es as a character, the X keysym name, the Latin c.
      {key(kControl, "", "с"), "copy"},
      {key(kControl, "Cyrillic_es", ""), "copy"},
      {key(kControl, "c", "\x03"), "copy"},
      // Shift is ignored and upper case folds.
      {key(kControl | kShift, "V", "", "-1"), "paste"},
      {key(kControl | kShift, "Cyrillic_EM", "М"), "paste"},
      {key(kControl | kShift, "", "М"), "paste"},
      {key(kControl | kNumLock, "a"), "select_all"},
      // The key code wins over the letters.
      {key(kControl, "c", "c", "55"), "paste"},
      // Greek.
      {key(kControl, "ψ", "", "-1"), "copy"},
      {key(kControl, "χ"), "cut"},
      {key(kControl, "α"), "select_all"},
      {key(kControl, "ω"), "paste"},
      {key(kControl, "Greek_PSI", "Ψ"), "copy"},
      {key(kControl, "Cyrillic_che", "ч"), "cut"},
      {key(kControl, "Cyrillic_EF", "Ф"), "select_all"},
      {key(kControl, " x "), "cut"},
      // No edit key.
      {key(kControl, "z", "\x1a", "52"), "none"},
      {key(kControl, "s"), "none"},
      {key(kControl, "Insert"), "none"},
      // No Control: the letter is typed as usual, even on the key of C.
      {key(0, "c", "c", "54"), "none"},
      {key(kShift, "C", "C", "54"), "none"},
      {KeyEventFields{".w", "", "c", "c", "54"}, "none"},
      {KeyEventFields{".w", "??", "c", "c", "54"}, "none"},
      {KeyEventFields{".w", "4x", "c", "c", "54"}, "none"},
      {KeyEventFields{".w", "4", "c", "c", "??"}, "copy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_of(_detect_edit_action(c.event, kCodes)), c.action)
        << c.event.state << " " << c.event.keysym << " " << c.event.text << " " << c.event.keycode;
  }
}

TEST(EditKeyRoutingTest, KeysTheDisplayLacksNeverMatchAMissingKeyCode) {
  // A default set has no code for any of the four actions. If a missing code in the event could
  // equal a missing one in the set, Control+Z would run an edit action, so neither "-1" nor an
  // empty code may match. Letters still work.
  const EditActionKeyCodes none;
  EXPECT_FALSE(_detect_edit_action(key(kControl, "z", "", "-1"), none));
  EXPECT_FALSE(_detect_edit_action(key(kControl, "z"), none));
  EXPECT_EQ(_detect_edit_action(key(kControl, "a", "", "-1"), none), EditAction::kSelectAll);
  // The Windows codes of the keys A, C, V, X.
  EXPECT_EQ(_detect_edit_action(key(kControl, "c", "c", "86"), kWindowsEditKeyCodes), EditAction::kPaste);
  // No letter is given here, so the key code alone must be enough.
  EXPECT_EQ(_detect_edit_action(key(kControl, "", "", "65"), kWindowsEditKeyCodes), EditAction::kSelectAll);
}

TEST(EditKeyRoutingTest, PathParents) {
  // The parent of a top-level widget is the root ".", and the root has none; that is what ends a
  // climb.
  EXPECT_EQ(tk_path_parent(".a.b.c"), ".a.b");
  EXPECT_EQ(tk_path_parent(".a"), ".");
  EXPECT_EQ(tk_path_parent("."), std::nullopt);
  EXPECT_EQ(tk_path_parent(""), std::nullopt);
}

// A widget tree: a monitor table in a frame, a button, a themed entry (a frame with a drawing surface and
// an inner Entry), a themed text box marked read-only, and a disabled plain entry.
class FakeHost : public EditKeyHost {
 public:
  std::map<std::string, std::string> classes = {
      {".", "Zelpan-trv"},          {".left", "Frame"},           {".left.tree", "Treeview"},
      {".btn", "TButton"},          {".search", "Frame"},         {".search.canvas", "Canvas"},
      {".search.entry", "Entry"},   {".insp", "Frame"},           {".insp.text", "Text"},
      {".off", "Entry"},            {".lbl", "Label"},
  };
  // Maps a themed widget to the inner one that really holds the text. The outer one has the class
  // Frame, so its class alone would not make it selectable.
  std::map<std::string, std::string> inner = {{".search", ".search.entry"}, {".insp", ".insp.text"}};
  // Lists the inner ".insp.text", not ".insp", so a paste on the outer widget is refused only if
  // it is unwrapped before the read-only question.
  std::set<std::string> readonly = {".insp.text", ".off"};
  std::optional<std::map<std::string, std::string>> parents;  // overrides the path's parent
  std::optional<std::string> focus;
  std::optional<std::string> pointer;
  bool focus_fails = false;
  bool dispatch_fails = false;
  // Mutable because the lookups are const. Class, inner widget, focus and pointer questions are
  // counted; parent and read-only questions are not.
  mutable int lookups = 0;
  std::vector<std::pair<std::string, std::string>> dispatched;

  std::optional<std::string> widget_class(const std::string& path) const override {
    ++lookups;
    auto it = classes.find(path);
    return it == classes.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Without a map the base class answers. With one, a path missing from it throws, which plays the
  // part of a widget whose parent cannot be read.
  std::optional<std::string> widget_parent(const std::string& path) const override {
    if (!parents) return EditKeyHost::widget_parent(path);
    auto it = parents->find(path);
    if (it == parents->end()) throw std::runtime_error("no parent");
    return it->second;
  }
  std::optional<std::string> themed_inner(const std::string& path) const override {
    ++lookups;
    auto it = inner.find(path);
    return it == inner.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::optional<std::string> focus_widget() const override {
    ++lookups;
    if (focus_fails) throw std::runtime_error("focus is elsewhere");
    return focus;
  }
  std::optional<std::string> widget_under_pointer() const override {
    ++lookups;
    return pointer;
  }
  bool is_readonly(const std::string& path) const override { return readonly.count(path) > 0; }
  bool dispatch(EditAction action, const std::string& path) override {
    if (dispatch_fails) throw std::runtime_error("clipboard gone");
    // Recorded before it is known whether the widget serves the action, so an unserved action
    // shows up in the list although the result is false.
    dispatched.emplace_back(std::string(edit_action_name(action)), path);
    // The path must be in the class map, as at() throws for an unknown one.
    const std::optional<EditWidgetKind> kind = edit_widget_kind(classes.at(path));
    return kind && edit_action_served(action, *kind);
  }
};

TEST(EditKeyRoutingTest, TheActionAppliesToTheNearestSelectableWidgetUnwrapped) {
  // Focus and pointer are left unset, so the results below come from the event's widget alone.
  FakeHost host;
  struct Case {
    const char* event_widget;
    std::optional<std::string> found;
  };
  const std::vector<Case> cases = {
      {".left.tree", ".left.tree"},
      {".search", ".search.entry"},         // the themed entry stands for its inner Entry
      {".search.canvas", ".search.entry"},  // so does its drawing surface, through its parent
      {".search.entry", ".search.entry"},
      {".insp", ".insp.text"},
      {".lbl", std::nullopt},  // climbs to the root window
      {".gone.child", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(_find_copy_source_widget(host, c.event_widget), c.found) << c.event_widget;
}

TEST(EditKeyRoutingTest, TheFocusThenThePointerServeWhenTheEventWidgetHoldsNothingSelectable) {
  FakeHost host;
  // The button and the focus on it both climb to the root without a find, which leaves the
  // pointer.
  host.focus = ".btn";
  host.pointer = ".left.tree";
  EXPECT_EQ(_find_copy_source_widget(host, ".btn"), ".left.tree");
  // Focus and pointer would now both give a widget; the focus is asked first and wins.
  host.focus = ".search.canvas";
  EXPECT_EQ(_find_copy_source_widget(host, ".btn"), ".search.entry");
  // A focus lookup that throws counts as no focus, and the pointer is still asked.
  host.focus_fails = true;
  EXPECT_EQ(_find_copy_source_widget(host, ".btn"), ".left.tree");
  host.pointer = std::nullopt;
  EXPECT_EQ(_find_copy_source_widget(host, ".btn"), std::nullopt);
  EXPECT_EQ(_find_copy_source_widget(host, ""), std::nullopt);
}

TEST(EditKeyRoutingTest, TheClimbEndsOnACycleOrAnUnreadableParent) {
  FakeHost host;
  // Each of the two is the other's parent, so a climb that did not notice a repeated widget would
  // never return.
  host.parents = std::map<std::string, std::string>{{".a", ".b"}, {".b", ".a"}};
  host.classes[".a"] = "Frame";
  host.classes[".b"] = "Frame";
  EXPECT_EQ(_coerce_copy_widget(host, ".a"), std::nullopt);
  EXPECT_EQ(_coerce_copy_widget(host, ".lbl"), std::nullopt);  // its parent throws
  // This path has no entry in the parent map either, but it is selectable itself, so that does not
  // matter.
  EXPECT_EQ(_coerce_copy_widget(host, ".left.tree"), ".left.tree");
}

TEST(EditKeyRoutingTest, KeyPressHandlerActsRefusesOrLetsTheEventGoOn) {
  FakeHost host;
  // Copy comes from a key code under a Cyrillic layout, paste and select all from Latin keys; the
  // cut further down has only a Greek letter. The handler must treat them alike. The widget is
  // filled in before each use.
  KeyEventFields copy = key(kControl, "Cyrillic_es", "с", "54");
  KeyEventFields paste = key(kControl, "v", "\x16", "55");
  KeyEventFields all = key(kControl, "a", "", "38");

  // True means the event is used up and goes no further; false leaves it to whatever else handles
  // the key.
  copy.widget = ".left.tree";
  EXPECT_TRUE(_handle_global_edit_keypress(host, copy, kCodes));
  paste.widget = ".left.tree";
  // A table is not read-only, so the paste is dispatched and only then turned down by the host.
  // That is why it appears in the list below.
  EXPECT_FALSE(_handle_global_edit_keypress(host, paste, kCodes));  // a table takes no paste
  EXPECT_EQ(host.dispatched, (std::vector<std::pair<std::string, std::string>>{{"copy", ".left.tree"},
                                                                               {"paste", ".left.tree"}}));

  // The read-only text swallows paste and cut without acting; copy and select all act.
  host.dispatched.clear();
  // Refusal returns true without a dispatch. If it returned false, the event would go on and the
  // widget's own paste could still run.
  paste.widget = ".insp";
  EXPECT_TRUE(_handle_global_edit_keypress(host, paste, kCodes));
  KeyEventFields cut = key(kControl, "Greek_chi", "χ", "");
  cut.widget = ".insp.text";
  EXPECT_TRUE(_handle_global_edit_keypress(host, cut, kCodes));
  copy.widget = ".insp";
  EXPECT_TRUE(_handle_global_edit_keypress(host, copy, kCodes));
  all.widget = ".insp";
  EXPECT_TRUE(_handle_global_edit_keypress(host, all, kCodes));
  paste.widget = ".off";  // a disabled entry
  EXPECT_TRUE(_handle_global_edit_keypress(host, paste, kCodes));
  // Only copy and select all are listed, under the inner path; the refused pastes and the cut
  // never reached the host.
  EXPECT_EQ(host.dispatched, (std::vector<std::pair<std::string, std::string>>{{"copy", ".insp.text"},
                                                                               {"select_all", ".insp.text"}}));

  // Nothing selectable anywhere: the event goes on.
  host.dispatched.clear();
  copy.widget = ".lbl";
  EXPECT_FALSE(_handle_global_edit_keypress(host, copy, kCodes));
  EXPECT_TRUE(host.dispatched.empty());

  // A failing action counts as not done.
  host.dispatch_fails = true;
  copy.widget = ".left.tree";
  EXPECT_FALSE(_handle_global_edit_keypress(host, copy, kCodes));
}

TEST(EditKeyRoutingTest, KeysWithoutAnActionLookNothingUp) {
  FakeHost host;
  // Control is held but z is no edit key; the event below has the right key without Control. Both
  // must be settled before any widget is asked, because the handler sees ordinary typing too.
  KeyEventFields z = key(kControl, "z", "\x1a", "52");
  z.widget = ".left.tree";
  EXPECT_FALSE(_handle_global_edit_keypress(host, z, kCodes));
  KeyEventFields typed = key(0, "c", "c", "54");
  typed.widget = ".search.entry";
  EXPECT_FALSE(_handle_global_edit_keypress(host, typed, kCodes));
  // Shows that the order holds: the action is worked out first, and the widget search starts only
  // when there is one.
  EXPECT_EQ(host.lookups, 0);
  EXPECT_TRUE(host.dispatched.empty());
}

TEST(EditKeyRoutingTest, DirectKeysFollowTheSameRules) {
  FakeHost host;
  // The pastes below stand for this entry of the table of direct keys. Such keys bring their
  // action with them, so no key code or letter is examined.
  ASSERT_EQ(kDirectEditKeys[1].sequence, "<Shift-Insert>");
  EXPECT_TRUE(handle_direct_edit_key(host, EditAction::kPaste, ".insp"));  // refused
  EXPECT_TRUE(handle_direct_edit_key(host, EditAction::kCut, ".insp"));    // refused
  EXPECT_TRUE(handle_direct_edit_key(host, EditAction::kCopy, ".insp"));
  // The drawing surface leads to the inner Entry here as well, so the search for the target is the
  // same as for Control keys.
  EXPECT_TRUE(handle_direct_edit_key(host, EditAction::kPaste, ".search.canvas"));
  // Served by no table, so the result is false, yet the cut was dispatched and stands in the list
  // below.
  EXPECT_FALSE(handle_direct_edit_key(host, EditAction::kCut, ".left.tree"));
  EXPECT_EQ(host.dispatched, (std::vector<std::pair<std::string, std::string>>{
                                 {"copy", ".insp.text"}, {"paste", ".search.entry"}, {"cut", ".left.tree"}}));
}

}  // namespace
}  // namespace zelpan
