// Font descriptions with the program's family fallbacks: a family the display lacks is replaced by its
// stand-in ("Segoe UI" by "DejaVu Sans", "Arial" by "Liberation Sans"), so that sizes and metrics do not
// depend on what fontconfig happens to pick. The event-loop thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.h"

namespace zelpan::tk {

// The family itself when the display has it (or when it has no stand-in), else its stand-in.
std::string resolve_family(Interp& interp, std::string_view family);

// A font description list {family size ?style ...?} with the family resolved; size in points.
Obj font(Interp& interp, std::string_view family, int size, std::initializer_list<std::string_view> styles = {});
Obj font(Interp& interp, std::string_view family, int size, const std::vector<std::string_view>& styles);

}  // namespace zelpan::tk
