// The lenient number syntax of the monitor and the inspector: what a cell text or a typed number may look
// like to count as a number. Pure functions; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace zelpan {

// A number in the syntax people and spreadsheets write: white space at both ends; an optional sign; decimal
// digits with at most one point and at least one digit, a single "_" allowed between two digits; an
// optional exponent (e or E, optional sign, digits). "inf", "infinity" and "nan" in any letter case, with an
// optional sign, read as infinity and not-a-number; a value beyond the range of a double reads as an
// infinity (or as zero when it is too small). Nothing else reads: no thousands separators, apostrophes,
// units or other minus signs.
std::optional<double> read_lenient_number(std::string_view text);

}  // namespace zelpan
