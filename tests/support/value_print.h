// How GoogleTest prints a Value in failure messages: its kind and text form, e.g. int(12), text("Б-1").
#pragma once

#include <ostream>

#include "core/value.h"

namespace zelpan {

void PrintTo(const Value& value, std::ostream* os);

}  // namespace zelpan
