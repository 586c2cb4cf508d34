/*
 * Feeds a main window prepared data through the same entry points a load, a key choice and a
 * comparison use. `show_comparison` relies on `load` for both revisions, then confirms the key,
 * hands over the result and runs the event loop until the completion callback fires.
 */
#include "support/gui/window_probe.h"

#include "support/gui/gui_support.h"

namespace zelpan::testing {

void WindowProbe::load(std::string_view revision_name, ItemList items, std::string path,
                       std::vector<std::string> headers) const {
  ParsedRevision parsed;
  parsed.items = std::move(items);
  parsed.headers = std::move(headers);
  parsed.confidence = "high";
  w_.revision_loaded(revision_name, std::move(path), std::move(parsed));
}

bool WindowProbe::show_comparison(ItemList rev01, ItemList rev02, std::shared_ptr<const ComparisonResult> result,
                                  std::vector<std::string> key, std::vector<std::string> headers) const {
  load("Rev01", std::move(rev01), "/data/КМД_rev01.xlsx", headers);
  load("Rev02", std::move(rev02), "/data/КМД_rev02.xlsx", headers);
  w_.key_confirmed(std::move(key));
  bool done = false;
  compare().show_results(std::move(result), [&done] { done = true; });
  // False means that 10000 ms passed without the callback.
  return pump_until(w_.ctx_->interp(), [&done] { return done; }, 10000);
}

}  // namespace zelpan::testing
