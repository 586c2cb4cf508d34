#include "support/gui/window_probe.h"

namespace zelpan::testing {

void WindowProbe::load(std::string_view revision_name, ItemList items, std::string path) const {
  ParsedRevision parsed;
  parsed.items = std::move(items);
  parsed.headers = {"Марка"};
  parsed.confidence = "high";
  w_.revision_loaded(revision_name, std::move(path), std::move(parsed));
}

}  // namespace zelpan::testing
