/*
 * Answers key dialogs from inside their own modal wait. The watcher's observer records each opened
 * dialog and starts a timer on the dialog's interpreter; the timer repeats until the window is
 * viewable and then runs the test's action. The action presses the dialog's real widgets, so its
 * ordinary handlers run.
 */
#include "support/gui/key_dialog_watch.h"

#include <utility>

#include "support/gui/gui_support.h"
#include "support/gui/window_probes.h"

namespace zelpan::testing {

namespace {

// Acts once the dialog is shown on the screen: a click on a window that is not mapped yet can go astray.
void act_when_shown(const OpenKeyDialog& d, const std::function<void(const OpenKeyDialog&)>& act, int tries) {
  d.window.interp().after(30, [d, act, tries] {
    if (!d.window.exists()) return;
    const bool shown = d.window.winfo("viewable") == 1;
    // Checks come every 30 ms; after about 6 seconds the action runs even on an unseen dialog, so
    // the modal wait still gets its answer.
    if (!shown && tries < 200) {
      act_when_shown(d, act, tries + 1);
      return;
    }
    act(d);
  });
}

}  // namespace

KeyDialogWatcher::KeyDialogWatcher(std::function<void(const OpenKeyDialog&)> act) {
  // The observer keeps this pointer, so the watcher must stay at its address; confirming()
  // constructs it directly in the caller's object.
  set_key_dialog_observer([this, act = std::move(act)](const OpenKeyDialog& d) {
    titles.push_back(d.window.title());
    opened.push_back(d);
    act_when_shown(d, act, 0);
  });
}

KeyDialogWatcher::~KeyDialogWatcher() { set_key_dialog_observer(nullptr); }

KeyDialogWatcher KeyDialogWatcher::confirming(std::optional<std::vector<std::string>> fields) {
  return KeyDialogWatcher([fields](const OpenKeyDialog& d) {
    if (fields) tick_only(d, *fields);
    press(d.widgets.at("btn_ok"));
  });
}

tk::Widget key_dialog_box(const OpenKeyDialog& d, std::string_view text) {
  return find_by_text(d.widgets.at("mid"), text);
}

void tick_only(const OpenKeyDialog& d, const std::vector<std::string>& fields) {
  // Clearing first removes the ticks of the proposed key. A field without a box is skipped
  // silently.
  press(d.widgets.at("btn_clear"));
  for (const std::string& field : fields) {
    const tk::Widget box = key_dialog_box(d, field);
    if (!box.empty()) press(box);
  }
}

}  // namespace zelpan::testing
