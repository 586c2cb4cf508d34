// The small conversions of cell content: cell references, number texts, `_xHHHH_` escapes, date
// formats and date serials. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/value.h"

namespace zelpan::xlsx::detail {

enum class RefStatus { kOk, kMalformed, kOutOfRange };

// "B12" -> row 12, column 2. Letters in either case; kOutOfRange beyond 1,048,576 x 16,384.
RefStatus parse_cell_ref(std::string_view ref, std::int64_t& row, std::int64_t& col);

// The last row and column of a <dimension ref> ("A1:K250", "A1", "$A$1:$K$250"), clamped to the sheet's
// limits; false when the text is not such a range.
bool parse_dimension_ref(std::string_view ref, std::int64_t& max_row, std::int64_t& max_col);

// A positive decimal number without sign or spaces ("12"); none for anything else. Saturates at int64 max.
std::optional<std::int64_t> parse_unsigned(std::string_view text);

// The stored text of a numeric cell into `out`: an integer when it has no ".", "e" or "E" and fits in
// 64 bits, otherwise a double. False (and `out` unchanged) when it is not a finite number.
bool parse_cell_number(std::string_view text, Value& out);

// Decodes `_xHHHH_` escapes in s[from, end) in place (UTF-16 surrogate pairs joined, a lone surrogate
// becomes U+FFFD). `_x005F_` protects a literal "_xHHHH_" that follows it.
void decode_escapes(std::string& s, std::size_t from = 0);

// True for the built-in number formats that show dates or times (ids 14-22 and 45-47).
bool is_builtin_date_format(std::int64_t id);

// True when a format code shows a date or time: its first section has one of d, m, y, h, s outside
// quoted text, bracketed parts (colours, conditions, locales) and escaped or padding characters.
// The elapsed-time brackets [h], [mm], [ss] count as time.
bool is_date_format_code(std::string_view code);

// The date-time of a day serial in the 1900 or 1904 date system, to the millisecond. In the 1900
// system serials below 60 are shifted by a day, because that system counts a 29 February 1900 that
// never was. A serial below 1 (a time of day) gives that time on the system's day zero.
// None when the result lies outside the years 1 to 9999.
std::optional<DateTime> serial_to_datetime(double serial, bool date1904);

// An ISO 8601 date, date-time or time as stored in cells of type "d" ("2024-01-31T08:05:00Z"); a time
// alone is placed on `time_day`. None when malformed.
std::optional<DateTime> parse_iso_datetime(std::string_view text, const DateTime& time_day);

// Day zero of the date system: 1899-12-30 or 1904-01-01.
DateTime epoch_day(bool date1904);

}  // namespace zelpan::xlsx::detail
