// The eight built-in BOM profiles and their table.
//
// The factories build a new profile from constant data on every call. The table is filled once per process,
// on first use, in a fixed order that other parts rely on (the registry lists the profiles in it, the
// detector keeps it for candidates of equal rank): km_kmd, km_kmd_simple, kmd_mto_aveva, hardware_bom,
// grating_fasteners, piping, equipment, zhbk. The table's profiles are shared, read-only, by every caller
// on any thread; the look-ups take no lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.h"
#include "parser/bom_profile.h"

namespace zelpan {

// Profiles by id, in insertion order.
using ProfileMap = OrderedMap<std::string, ProfilePtr>;

// Steel structures: the detailed two-row КМ/КМД list, the simple one-row list of shipping marks, and the
// positional English-language MTO list whose columns also have fixed column numbers.
BOMProfile profile_km_kmd();
BOMProfile profile_km_kmd_simple();
BOMProfile profile_kmd_mto_aveva();

// Other BOM kinds: hardware kits, grating fasteners, piping, equipment, reinforced concrete ("zhbk").
BOMProfile profile_hardware_bom();
BOMProfile profile_grating_fasteners();
BOMProfile profile_piping();
BOMProfile profile_equipment();
BOMProfile profile_reinforced_concrete();

// A new map of every built-in profile, in table order; changing it leaves the table alone.
ProfileMap get_all_profiles();
// The built-in profile of exactly that id (no trimming, case kept), or null.
ProfilePtr get_profile(std::string_view profile_id);
// A new list of the built-in profiles, in table order.
std::vector<ProfilePtr> get_builtin_profiles();

}  // namespace zelpan
