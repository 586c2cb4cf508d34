// Watching the dialogs a test makes the program open: every message dialog is recorded (title and text)
// and answered, and the file dialogs are answered from a list without showing any. Both install
// process-wide hooks for their lifetime; one of each at a time.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/opener.h"
#include "tk/dialogs.h"
#include "tk/file_dialogs.h"

namespace zelpan::testing {

struct SeenDialog {
  std::string title;
  std::string message;
  bool operator==(const SeenDialog&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SeenDialog& d);

// Records every message dialog that opens and, unless `act` is given, closes it with its first button a
// moment later. `act` runs instead of that answer (it must end the dialog somehow).
class DialogWatcher {
 public:
  explicit DialogWatcher(std::function<void(const OpenDialog&)> act = nullptr);
  ~DialogWatcher();
  DialogWatcher(const DialogWatcher&) = delete;
  DialogWatcher& operator=(const DialogWatcher&) = delete;

  std::vector<SeenDialog> seen;
};

// Answers the file dialogs with the queued paths in order ("" once the queue is empty: a cancelled
// dialog) and records what each dialog was asked.
class FileDialogStub {
 public:
  FileDialogStub();
  ~FileDialogStub();
  FileDialogStub(const FileDialogStub&) = delete;
  FileDialogStub& operator=(const FileDialogStub&) = delete;

  void choose(std::string path) { answers_.push_back(std::move(path)); }
  const std::vector<tk::FileRequest>& requests() const { return requests_; }

 private:
  std::deque<std::string> answers_;
  std::vector<tk::FileRequest> requests_;
};

// An opener that records what it is asked to open instead of starting anything; with `fail` it throws as
// an opener that cannot start does. Put in place with platform::ScopedOpener.
class FakeOpener : public platform::Opener {
 public:
  void open(const std::string& target) override {
    targets.push_back(target);
    if (fail) throw platform::OpenError("no handler");
  }
  std::vector<std::string> targets;
  bool fail = false;
};

}  // namespace zelpan::testing
