// Key codes of the edit shortcuts on the interpreter's display. A shortcut such as Control+C is recognised
// by its physical key, not by its keysym: under a Russian or Greek layout the key that gives "c" in the
// Latin layout gives Cyrillic_es or Greek_psi, while its key code stays the same in every layout. The codes
// come from the display's keyboard map as it is at the call.
//
// Threading: the event-loop thread only.
#pragma once

#include <optional>
#include <string_view>

#include "tk/interp.h"
#include "view/edit_keys.h"

namespace zelpan::tk {

// The keys of the edit shortcuts, as X key codes; -1 for a key the display's keyboard does not have.
using EditKeyCodes = EditActionKeyCodes;

// The key code that produces the keysym named `keysym_name` ("c", "Return", as X names them) on the
// interpreter's display; nullopt when the name is no keysym, no key produces it or the root window is gone.
std::optional<int> keycode_of_keysym(Interp& interp, std::string_view keysym_name);

// The key codes of "a", "c", "v" and "x" on the interpreter's display.
EditKeyCodes edit_key_codes(Interp& interp);

}  // namespace zelpan::tk
