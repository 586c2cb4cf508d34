// Answering the key dialogs a test makes the window open: every opening is recorded (its title) and,
// a moment later, answered by ticking exactly the given headers (or keeping the proposed key) and
// confirming, or by cancelling. One watcher at a time; it installs a process-wide hook for its lifetime.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/key_dialog_window.h"

namespace zelpan::testing {

class KeyDialogWatcher {
 public:
  // `act` runs a moment after the dialog opened, inside its modal wait; it must end the dialog somehow.
  explicit KeyDialogWatcher(std::function<void(const OpenKeyDialog&)> act);
  ~KeyDialogWatcher();
  KeyDialogWatcher(const KeyDialogWatcher&) = delete;
  KeyDialogWatcher& operator=(const KeyDialogWatcher&) = delete;

  // Confirms the dialog's key: `fields` ticked alone, or the proposed key when none are given.
  static KeyDialogWatcher confirming(std::optional<std::vector<std::string>> fields = std::nullopt);

  std::vector<std::string> titles;
  std::vector<OpenKeyDialog> opened;
};

// The check box of `text` in the dialog's list (a themed or a plain one); empty when there is none.
tk::Widget key_dialog_box(const OpenKeyDialog& d, std::string_view text);
// Ticks exactly `fields`: "Очистить", then a press on each field's box.
void tick_only(const OpenKeyDialog& d, const std::vector<std::string>& fields);

}  // namespace zelpan::testing
