// The short texts of the monitor's cells: the normalised form of a header, the lenient reading of a value
// as a number, display equality of two values, the text of one value and of an old/new pair, and the test
// for painted or coated area columns. Texts use a point as the decimal separator, no grouping, no unit, no
// plus sign and no trailing zeros; "-" stands for no value and "→" joins an old and a new text.
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace zelpan {

// The header form in which cells, look-ups and statistics match headers: none, "", 0 and false give "";
// otherwise the text trimmed, lowered (full mapping), "ё" as "е", no-break spaces as spaces and runs of
// white space as one space.
std::string _norm_h(const Value& s);
// The same for a text, without making a value of it.
std::string norm_h_text(std::string_view s);

// The value as a number, never failing: none 0.0; a truth value 1.0 or 0.0; a number itself; a text in
// the lenient syntax, else with "," read as "." and plain and no-break spaces removed; else 0.0.
double _safe_float(const Value& v);

// Whether two values look equal once displayed: both absent true, one absent false; otherwise both read by
// _safe_float and compared at `decimals` places (half to even on the exact value) or, without decimals,
// within `tol`.
bool _same_display_number(const Value& old_v, const Value& new_v, std::optional<int> decimals = std::nullopt,
                          double tol = 0.000000001);

// The text of one value: none "-"; a value that does not read as a number (no comma handling) its trimmed
// text ("-" when empty); without decimals a number within 1e-9 of a whole number that whole number;
// otherwise fixed-point with `decimals` (6 without) places, trailing zeros and point removed ("-0" for a
// negative that comes out as zero). Non-finite numbers give "inf", "-inf" and "nan".
std::string _fmt_scalar(const Value& v, std::optional<int> decimals = std::nullopt);

// An old and a new value in one cell: `placeholder` for two absent values, the present one's text for one,
// the old text when both look equal at `decimals`, else "old→new".
std::string _format_delta_pair(const Value& old_v, const Value& new_v, std::optional<int> decimals = std::nullopt,
                               std::string_view placeholder = "-");

// True when the header names a painted or coated area quantity ("painting qty", "coating qty", "м²" ...).
bool _is_area_qty_field(const Value& field_name);

}  // namespace zelpan
