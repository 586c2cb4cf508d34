#include "support/gui/window_font.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/text.h"
#include "support/gui/gui_support.h"
#include "tk/fonts.h"

namespace zelpan::testing {

namespace {

constexpr const char* kDesignFamily = "Segoe UI";

}  // namespace

std::string named_window_font() {
  const char* named = std::getenv("ZELPAN_TEST_WINDOW_FONT");
  return named == nullptr ? std::string() : std::string(named);
}

std::string use_named_window_font(const std::string& display) {
  const std::string family = named_window_font();
  if (family.empty()) return {};
  const std::unique_ptr<tk::Interp> interp = new_interp(display);
  // Built as a Tcl list so that a family name with spaces stays one element of the font
  // description.
  const tk::Obj probe = tk::Obj::list(std::vector<tk::Obj>{tk::Obj::text(family), tk::Obj::integer(12)});
  const std::string drawn = interp->call({"font", "actual", probe, "-family"}).str();
  // Tk replaces a family it lacks without an error, so only the family reported back reveals the
  // substitution.
  if (to_lower(drawn) != to_lower(family)) {
    return "the display draws \"" + family + "\" in \"" + drawn +
           "\": is its package installed (ZELPAN_WITH_TEST_FONTS=1 scripts/install-deps.sh, as scripts/test.sh "
           "runs it), and does FONTCONFIG_FILE leave it?";
  }
  const std::vector<tk::FamilyWidth> candidates = tk::stand_in_candidates(*interp);
  const bool candidate = std::any_of(candidates.begin(), candidates.end(),
                                     [&](const tk::FamilyWidth& c) { return to_lower(c.family) == to_lower(family); });
  if (!candidate) {
    tk::override_stand_in(kDesignFamily, family);
    return {};
  }
  const std::string chosen = tk::resolve_family(*interp, kDesignFamily);
  if (chosen != family) {
    return "the window draws in \"" + chosen + "\", not \"" + family +
           "\": the run's font configuration leaves a candidate closer to the design's widths";
  }
  return {};
}

}  // namespace zelpan::testing
