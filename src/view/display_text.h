// The display text of a value as the inspector and the monitor's change tests show it. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/value.h"

namespace zelpan {

// "-" for none or a value whose text is empty after trimming; a number (a truth value as 1 or 0, a text
// read with a decimal comma as a point) within 1e-9 of a whole number as that whole number, else with
// three decimals and the trailing zeros and point cut; `suffix` follows. A value that does not read as a
// finite number gives its trimmed text and the suffix. Never fails.
std::string _disp(const Value& v, std::string_view suffix = {});

}  // namespace zelpan
