// The compare command and the display of its result: "СРАВНИТЬ РЕВИЗИИ" confirms the key, runs the
// comparison in the worker and takes its result in (the monitor rows, the display profile, the totals and
// counts bars, the monitor's headings); the display profile in force gives the monitor its columns.
//
// Not filled yet: the command compares nothing, and the display profile in force is one profile with the
// status and change columns that every view begins and ends with. The event-loop thread only.
#pragma once

#include <optional>
#include <string_view>

#include "ui/window_context.h"
#include "view/display_profiles.h"

namespace zelpan {

class CompareCommand {
 public:
  explicit CompareCommand(WindowContext& ctx);
  CompareCommand(const CompareCommand&) = delete;
  CompareCommand& operator=(const CompareCommand&) = delete;

  // The compare button's command in compare mode.
  void compare_revisions();
  // The display profile of `display_id` (none: the one in force).
  const DisplayProfile& _get_display_profile(std::optional<std::string_view> display_id = std::nullopt) const;

 private:
  WindowContext& ctx_;
};

}  // namespace zelpan
