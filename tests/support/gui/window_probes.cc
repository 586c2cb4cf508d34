#include "support/gui/window_probes.h"

namespace zelpan::testing {

std::shared_ptr<const ComparisonResult> some_result() {
  static const auto result = std::make_shared<const ComparisonResult>();
  return result;
}

std::shared_ptr<const MonitorRow> some_row() {
  static const auto row = std::make_shared<const MonitorRow>();
  return row;
}

std::string state_of(const tk::Widget& w) { return w.cget("-state").str(); }

std::string shown_text(const tk::Widget& w) {
  if (w.winfo_text("class") == "Canvas") {
    std::string text;
    for (const tk::Obj& id : w.call("find", {"all"}).elements()) {
      if (w.call("type", {id}).str() == "text") text += w.call("itemcget", {id, "-text"}).str();
    }
    return text;
  }
  return w.cget("-text").str();
}

}  // namespace zelpan::testing
