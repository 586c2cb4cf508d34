// The monitor's coating cell (column "lkp") and fire-protection cell (column "fire"). On a changed row
// they show how the coating colour, the coating system, the coated areas or the fire resistance changed
// ("RAL 9006→7035", "Грунт/Эмаль А→Грунт/Эмаль Б", "АКЗ 10.5→12 м²", "R15→R45"); on any other row the
// item's own coating or fire resistance. Also the old/new pair of a changed value and the short form of a
// coating system.
//
// Pure functions over the row and the items they are given. The event-loop thread.
#pragma once

#include <string>

#include "comparator/monitor_rows.h"
#include "core/value.h"
#include "models/bom_item.h"

namespace zelpan {

// "old→new" of the display texts (_disp) of two values, each first trimmed and stripped of one leading
// apostrophe (none stays none and shows "-"). Never collapses to one side: equal values give "12→12".
std::string _monitor_pair_text(const Value& old_val, const Value& new_val);

// Whether the two sides of the pair text differ under _norm_q (case, "ё", dashes and white space do not
// count).
bool _monitor_pair_changed(const Value& old_val, const Value& new_val);

// The short form of a coating-system value: parts split at "/" (with the blanks around it), trimmed, the
// empty ones and the dashes "-" and "—" dropped, joined by "/"; "" when what is left holds only digits,
// points and commas. None, false, zero and "" give "".
std::string _compact_coating_system_value(const Value& raw);

// The coating cell of a row. Not a changed row: _lkp_value of `base` ("" without one). A changed row: the
// last differing colour change ("RAL " + pair) and the last coating-system change; on a row read with the
// profile "kmd_mto_aveva" both ("RAL …; system"), the system falling back to the Rev02 item's coating when
// no system changed; else the colour, else the system, else the first area change ("АКЗ …" or "S …" with
// " м²"), else "".
std::string _lkp_change_value(const MonitorRow& row, const BomItem* old, const BomItem* new_item,
                              const BomItem* base);

// The fire-protection cell of a row. Not a changed row: _fire_resistance of `base` ("" without one). A
// changed row: the pair text of its first fire-resistance change whose sides differ, an absent or empty
// side shown as "нет"; "" when there is none.
std::string _fire_change_value(const MonitorRow& row, const BomItem* old, const BomItem* new_item,
                               const BomItem* base);

}  // namespace zelpan
