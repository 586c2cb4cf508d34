/*
 * Hooks into the program's dialogs so that tests run without a user. Constructors install a
 * process-wide callback and destructors remove it.
 */
#include "support/gui/dialog_watch.h"

#include <utility>

#include "support/gui/gui_support.h"
#include "support/gui/window_probes.h"

namespace zelpan::testing {

std::ostream& operator<<(std::ostream& os, const SeenDialog& d) { return os << "{" << d.title << " | " << d.message << "}"; }

DialogWatcher::DialogWatcher(std::function<void(const OpenDialog&)> act) {
  // The callback captures this, so the watcher must stay in place until its destructor clears the
  // observer.
  set_dialog_observer([this, act = std::move(act)](const OpenDialog& d) {
    seen.push_back({shown_text(d.title), shown_text(d.message)});
    if (act) {
      act(d);
      return;
    }
    const tk::TkRoundedButton ok = d.buttons.front().widget;
    // The button is captured by value because the timer runs after this callback has returned.
    d.interp->after(30, [ok] { press(ok); });
  });
}

DialogWatcher::~DialogWatcher() { set_dialog_observer(nullptr); }

FileDialogStub::FileDialogStub() {
  tk::set_file_dialog_stub([this](const tk::FileRequest& request) {
    requests_.push_back(request);
    if (answers_.empty()) return std::string();
    std::string path = std::move(answers_.front());
    answers_.pop_front();
    return path;
  });
}

FileDialogStub::~FileDialogStub() { tk::set_file_dialog_stub(nullptr); }

}  // namespace zelpan::testing
