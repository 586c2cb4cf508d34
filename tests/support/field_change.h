// A field change record as the comparison would make it, for tests of what reads change records.
#pragma once

#include <string>
#include <utility>

#include "comparator/bom_comparator.h"

namespace zelpan::testing {

inline FieldChange field_change(std::string field, Value old_value, Value new_value,
                                FieldSemanticsPtr semantic = nullptr) {
  FieldChange c;
  c.field = std::move(field);
  c.old_value = std::move(old_value);
  c.new_value = std::move(new_value);
  c.semantic = std::move(semantic);
  return c;
}

}  // namespace zelpan::testing
