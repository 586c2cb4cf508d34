// Colours derived from the window's palette instead of stored shade by shade: the busy strip and the
// empty-monitor overlay blend palette colours. Pure functions; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zelpan {

// "#rrggbb" (the "#" optional, blanks around ignored) as its three channels; a text that is not six
// characters long reads as the border colour "7fa2cb". Throws std::invalid_argument for six characters
// that are not hexadecimal.
std::array<int, 3> _hex_to_rgb(std::string_view value);

// The colour the fraction t (clamped to 0..1; NaN counts as 1) of the way from `base` to `target`, each
// channel truncated toward zero, in lower-case "#rrggbb".
std::string _mix_hex(std::string_view base, std::string_view target, double t);

}  // namespace zelpan
