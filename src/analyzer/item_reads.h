// Reading BOM items inside the analyzer: a missing item, a missing attribute and a failing read all give
// none, so that no item can stop an analysis.
#pragma once

#include <optional>
#include <string_view>

#include "core/value.h"
#include "models/bom_item.h"

namespace zelpan::impact {

// The attribute `name` of the item; none for a null item or a read that throws.
Value item_attribute(const BomItem* item, std::string_view name);

// The attribute read as a number (_to_float).
std::optional<double> item_number(const BomItem* item, std::string_view name);

// The item's raw fields; an empty table for a null item or a read that throws.
const RawFields& item_raw_fields(const BomItem* item);

}  // namespace zelpan::impact
