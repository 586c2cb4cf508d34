// Number grammars and number text forms shared by every subsystem.
// Parsing never depends on the locale: grammars are checked by hand, digits converted with from_chars.
// Non-finite results ("inf", "nan", overflow) never count as numbers. All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelpan {

// Decimal floating-point grammar: optional sign, digits with at most one point (digits may be missing
// on one side, not both), optional exponent (e/E, optional sign, digits). With `allow_space`, white space
// (the shared set) is allowed at both ends. Returns none when the text does not match or is not finite.
std::optional<double> parse_decimal(std::string_view text, bool allow_space = true);

// Integer grammar: optional sign and decimal digits, white space allowed at both ends.
// None when the text does not match or does not fit in 64 bits.
std::optional<std::int64_t> parse_integer(std::string_view text, bool allow_space = true);

// A number text written the way people type one: spaces, no-break spaces and apostrophes (thousands
// separators) dropped, a decimal comma turned into a point. Give it trimmed text; the result is not checked.
std::string strip_number_separators(std::string_view text);

// Shortest round-trip form of a double with the system's layout: "12.0", "0.30000000000000004",
// "1e-05", "1e+16", "-0.0", "100000.0". Non-finite values give "inf", "-inf" and "nan".
std::string format_double(double d);

// Fixed-point text with `decimals` places, ties to even on the exact binary value ("%.*f").
std::string format_fixed(double d, int decimals);

// Rounds to `ndigits` decimal places, halves to even on the exact binary value (2.675 -> 2.67).
// Negative ndigits round to tens, hundreds and so on.
double round_half_even(double d, int ndigits = 0);

// Whole-number view: true when d is finite and has no fractional part.
bool is_integral(double d);

}  // namespace zelpan
