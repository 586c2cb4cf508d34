/*
 * Keeps one process-wide choice in a file-local optional, which an explicit selection can fill
 * before the first probe does.
 */
#include "tk/widget_set.h"

#include "tk/themed.h"

namespace zelpan::tk {

namespace {

std::optional<WidgetSet> g_choice;

}  // namespace

WidgetSet choose_widget_set(Interp& interp) {
  if (!g_choice) {
    try {
      themed::setup(interp);
      g_choice = WidgetSet::kThemed;
    } catch (...) {
      g_choice = WidgetSet::kPlain;
    }
    return *g_choice;
  }
  // This call is outside the try, so a failure reaches the caller and leaves the choice themed.
  if (*g_choice == WidgetSet::kThemed) themed::setup(interp);
  return *g_choice;
}

void select_widget_set(WidgetSet set) { g_choice = set; }

std::optional<WidgetSet> chosen_widget_set() { return g_choice; }

std::string_view widget_set_name(WidgetSet set) { return set == WidgetSet::kThemed ? "themed" : "plain"; }

}  // namespace zelpan::tk
