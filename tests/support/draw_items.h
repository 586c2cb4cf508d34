// Reading a draw list in tests: an item's option and the text item that shows a given text.
#pragma once

#include <string>
#include <string_view>

#include "view/draw_list.h"

namespace zelpan::testing {

// The value of an option of the item, or "<absent>" when it does not carry it.
std::string opt(const DrawItem& item, const char* name);

// The first text item showing exactly `text`, or null.
const DrawItem* find_text(const DrawList& items, std::string_view text);

}  // namespace zelpan::testing
