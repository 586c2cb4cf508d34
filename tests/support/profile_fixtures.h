// Small pieces of test profiles.
#pragma once

#include <string>
#include <utility>

#include "parser/bom_profile.h"

namespace zelpan::testing {

// A required key column found by one header keyword.
inline ColumnDef key_column(std::string name, std::string keyword) {
  ColumnDef c;
  c.name = std::move(name);
  c.search_keywords = {std::move(keyword)};
  c.role = "key";
  c.required = true;
  return c;
}

}  // namespace zelpan::testing
