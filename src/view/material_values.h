// The material and the coating of one BOM item as the monitor and the inspector show them, whatever the
// layout the item came from. The material comes from the item's attributes, then from source columns
// found by header words; the coating from source columns only: first by header words (a colour), then by
// the field semantics of each column (colour, coating system, corrosion-protection area, painted area).
// A colour always carries the prefix "RAL ", by which callers tell it from the other coating texts.
//
// Pure functions over the item; never fail on missing data (a null item gives ""). The event-loop thread.
#pragma once

#include <string>
#include <string_view>

#include "models/bom_item.h"

namespace zelpan {

// The RAL designation of a text: unchanged when its upper-case form begins with "RAL " (Latin letters and
// a blank), else "RAL " and the text.
std::string ral_designation(std::string_view text);

// The material: the `material` attribute, else `steel_grade` (the first that holds a value; none, "" and
// zero hold none), trimmed when not blank; else the first non-empty of the columns found by the words
// "материал", "марка"+"стали", "сталь"; else "".
std::string _material_value(const BomItem* item);

// The coating: the RAL designation of the first non-empty column found by the words "ral", "рал",
// "рал"+"финишного"+"покрытия", "цвет"+"ral", "цвет"+"покрытия"+"ral"; else, over the non-blank source
// columns in order, the first whose semantics are a colour ("coating_color", "ral": its RAL designation),
// a coating system (its short form, even when empty), "akz_area" ("АКЗ 12.5 м²") or "painting_qty"
// ("S 12.5 м²"); else "".
std::string _lkp_value(const BomItem* item);

}  // namespace zelpan
