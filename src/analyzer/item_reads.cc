#include "analyzer/item_reads.h"

#include <exception>

#include "analyzer/impact_values.h"

namespace zelpan::impact {

Value item_attribute(const BomItem* item, std::string_view name) {
  if (!item) return {};
  try {
    return item->get_attribute(name);
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<double> item_number(const BomItem* item, std::string_view name) {
  return _to_float(item_attribute(item, name));
}

const RawFields& item_raw_fields(const BomItem* item) {
  static const RawFields empty;
  if (!item) return empty;
  try {
    return item->raw_fields();
  } catch (const std::exception&) {
    return empty;
  }
}

}  // namespace zelpan::impact
