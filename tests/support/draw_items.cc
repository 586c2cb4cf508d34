#include "support/draw_items.h"

namespace zelpan::testing {

std::string opt(const DrawItem& item, const char* name) {
  const std::string* v = item.option(name);
  return v ? *v : "<absent>";
}

const DrawItem* find_text(const DrawList& items, std::string_view text) {
  for (const DrawItem& item : items) {
    if (item.kind == DrawKind::kText && opt(item, "text") == text) return &item;
  }
  return nullptr;
}

}  // namespace zelpan::testing
