/*
 * Picks one profile id from a run's two revisions, treating a present but empty id as missing.
 */
#include "view/inspector_state.h"

namespace zelpan {

std::optional<std::string> inspector_profile_id(const RunState& state) {
  if (state.rev01.profile_id && !state.rev01.profile_id->empty()) return state.rev01.profile_id;
  if (state.rev02.profile_id && !state.rev02.profile_id->empty()) return state.rev02.profile_id;
  return std::nullopt;
}

}  // namespace zelpan
