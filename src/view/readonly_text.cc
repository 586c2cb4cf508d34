/*
 * Decides which key events a read-only text drops, by edit action first and keysym second, and
 * gives the matching look.
 */
#include "view/readonly_text.h"

#include <algorithm>
#include <optional>

namespace zelpan {

bool _readonly_guard_swallows(const KeyEventFields& event, bool readonly, const EditActionKeyCodes& codes) {
  if (!readonly) return false;
  const std::optional<EditAction> action = _detect_edit_action(event, codes);
  // Select all and copy pass before the keysym test, since their letter keys are not in
  // kReadonlyNavKeys.
  if (action == EditAction::kSelectAll || action == EditAction::kCopy) return false;
  return std::find(kReadonlyNavKeys.begin(), kReadonlyNavKeys.end(), event.keysym) == kReadonlyNavKeys.end();
}

ReadonlyTextLook readonly_text_look(bool readonly) {
  return readonly ? ReadonlyTextLook{0, "arrow"} : ReadonlyTextLook{1, "xterm"};
}

}  // namespace zelpan
