#include "tk/keys.h"

#include <string>

// Tk's headers pull in Xlib, whose macros (None, Bool, Status, ...) must come after every other header.
#include <tcl.h>
#include <tk.h>

namespace zelpan::tk {

std::optional<int> keycode_of_keysym(Interp& interp, std::string_view keysym_name) {
  // Xlib reads the name as a C string: a NUL inside would look up a shorter name.
  if (keysym_name.empty() || keysym_name.find('\0') != std::string_view::npos) return std::nullopt;
  const Tk_Window main = Tk_MainWindow(interp.raw());
  if (main == nullptr) {
    Tcl_ResetResult(interp.raw());  // Tk_MainWindow leaves its complaint as the result
    return std::nullopt;
  }
  const KeySym keysym = XStringToKeysym(std::string(keysym_name).c_str());
  if (keysym == NoSymbol) return std::nullopt;
  const KeyCode code = XKeysymToKeycode(Tk_Display(main), keysym);
  if (code == 0) return std::nullopt;
  return static_cast<int>(code);
}

EditKeyCodes edit_key_codes(Interp& interp) {
  const auto code = [&](std::string_view name) { return keycode_of_keysym(interp, name).value_or(-1); };
  return {.select_all = code("a"), .copy = code("c"), .paste = code("v"), .cut = code("x")};
}

}  // namespace zelpan::tk
