// The two widget sets: the themed set (our dark layer, themed.h) and the plain set (classic Tk and ttk).
// One choice per process, made at start-up: themed unless the themed layer cannot be set up; tests
// choose explicitly. Every builder asks the choice and builds its variant; both variants drive the same
// state and callbacks. The event-loop thread only.
#pragma once

#include <optional>
#include <string_view>

#include "tk/interp.h"

namespace zelpan::tk {

enum class WidgetSet { kThemed, kPlain };

// The process's widget set. The first call decides it: themed when the themed layer sets up on `interp`,
// plain after any failure (nothing is shown or logged). Later calls return the same set, setting the
// themed layer up on `interp` when it is a new interpreter (a failure there is thrown).
WidgetSet choose_widget_set(Interp& interp);

// Fixes the process's widget set (tests, before the first window).
void select_widget_set(WidgetSet set);

// The choice, once made.
std::optional<WidgetSet> chosen_widget_set();

std::string_view widget_set_name(WidgetSet set);

}  // namespace zelpan::tk
