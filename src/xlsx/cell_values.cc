/*
 * Converts the text of cells, references and number formats into positions, numbers, dates and
 * plain strings. The functions share no mutable state, and malformed input is reported through the
 * return value. References and unsigned numbers are accumulated with saturation, so overlong
 * digits become a large value and not an overflow. Serial dates pass through a count of days since
 * 1970, which the civil-date helpers convert both ways; ISO text is instead checked field by
 * field.
 */
#include "xlsx/cell_values.h"

#include <cmath>
#include <limits>

#include "core/numbers.h"
#include "core/text.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

namespace {

// Dividing by 32 leaves room for one more step from the cap: neither `value * 26 + 26` nor `value
// * 10 + 9` can overflow.
constexpr std::int64_t kSaturated = std::numeric_limits<std::int64_t>::max() / 32;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Letters then digits, each part non-empty; values saturate instead of overflowing.
bool parse_ref_parts(std::string_view ref, bool allow_dollar, std::int64_t& row, std::int64_t& col) {
  std::size_t i = 0;
  const std::size_t n = ref.size();
  if (allow_dollar && i < n && ref[i] == '$') ++i;
  col = 0;
  const std::size_t letters_start = i;
  for (; i < n; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    // Base 26 with digits 1 to 26 and no zero: "AB" is 1 * 26 + 2 = 28.
    col = std::min(col * 26 + (c - 'A' + 1), kSaturated);
  }
  if (i == letters_start) return false;
  if (allow_dollar && i < n && ref[i] == '$') ++i;
  const std::size_t digits_start = i;
  row = 0;
  for (; i < n && is_digit(ref[i]); ++i) row = std::min(row * 10 + (ref[i] - '0'), kSaturated);
  // Text left after the digits, missing digits and row 0 all fail. On failure `row` and `col` may
  // already be overwritten.
  return i > digits_start && i == n && row > 0;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the previous year and the leap
  // day falls last. 1970-01-01 becomes year 1969, era 4, day 135,080 of the era, and 4 * 146,097 +
  // 135,080 - 719,468 = 0.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years; plain integer division would
  // round toward zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections remove the leap days counted so far, so that the division by 365 gives the
  // year within the 400-year era.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // `mp` counts months from March: 0 to 9 are March to December, 10 and 11 are January and
  // February, which need the year raised by one below.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// REQUIRES: m in 1 to 12, since it indexes the table directly. parse_iso_datetime tests the month
// before calling.
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

constexpr std::int64_t kMsPerDay = 86'400'000;

// REQUIRES: ms in 0 to kMsPerDay - 1; otherwise the hour leaves its range. Dates outside years 1
// to 9999 give nullopt.
std::optional<DateTime> from_day_ms(std::int64_t day_number, std::int64_t ms) {
  std::int64_t y;
  int m, d;
  civil_from_days(day_number, y, m, d);
  if (y < 1 || y > 9999) return std::nullopt;
  DateTime out;
  out.year = static_cast<int>(y);
  out.month = m;
  out.day = d;
  out.hour = static_cast<int>(ms / 3'600'000);
  out.minute = static_cast<int>(ms / 60'000 % 60);
  out.second = static_cast<int>(ms / 1000 % 60);
  out.microsecond = static_cast<int>(ms % 1000) * 1000;
  return out;
}

// Reads exactly `count` digits at `pos`.
bool read_digits(std::string_view s, std::size_t& pos, std::size_t count, int& out) {
  // `pos` moves only on success, while `out` may hold a partial number after a failure.
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (!is_digit(s[pos + k])) return false;
    out = out * 10 + (s[pos + k] - '0');
  }
  pos += count;
  return true;
}

bool is_elapsed_time_bracket(std::string_view inside) {
  if (inside.empty()) return false;
  // Setting bit 0x20 folds ASCII letters to lower case. One repeated letter is required: "h" and
  // "MM" pass, "Red" and "hm" do not.
  const char first = static_cast<char>(inside[0] | 0x20);
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside) {
    if (static_cast<char>(c | 0x20) != first) return false;
  }
  return true;
}

}  // namespace

RefStatus parse_cell_ref(std::string_view ref, std::int64_t& row, std::int64_t& col) {
  if (!parse_ref_parts(ref, false, row, col)) return RefStatus::kMalformed;
  // Checked after the syntax, so a well-formed reference beyond the sheet limits is told apart
  // from a malformed one.
  if (row > kMaxRows || col > kMaxCols) return RefStatus::kOutOfRange;
  return RefStatus::kOk;
}

bool parse_dimension_ref(std::string_view ref, std::int64_t& max_row, std::int64_t& max_col) {
  const auto colon = ref.find(':');
  std::int64_t r1, c1, r2, c2;
  if (colon == std::string_view::npos) {
    if (!parse_ref_parts(ref, true, r1, c1)) return false;
    r2 = r1;
    c2 = c1;
  } else if (!parse_ref_parts(ref.substr(0, colon), true, r1, c1) ||
             !parse_ref_parts(ref.substr(colon + 1), true, r2, c2)) {
    return false;
  }
  // Taking the larger coordinates accepts corners in either order: "A1:C10" and "C10:A1" both give
  // row 10, column 3. Excess is clamped here, where parse_cell_ref would report it.
  max_row = std::min(std::max(r1, r2), kMaxRows);
  max_col = std::min(std::max(c1, c2), kMaxCols);
  return true;
}

std::optional<std::int64_t> parse_unsigned(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = std::min(value * 10 + (c - '0'), kSaturated);
  }
  return value;
}

bool parse_cell_number(std::string_view text, Value& out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r')) {
    text.remove_suffix(1);
  }
  // Text without a point or exponent is tried as an integer first, which keeps large whole numbers
  // exact where a double would round them.
  if (text.find_first_of(".eE") == std::string_view::npos) {
    if (auto i = parse_integer(text, false)) {
      out = Value(*i);
      return true;
    }
    // Too many digits for 64 bits: still a number, as a double.
  }
  if (auto d = parse_decimal(text, false)) {
    out = Value(*d);
    return true;
  }
  return false;
}

void decode_escapes(std::string& s, std::size_t from) {
  if (s.find("_x", from) == std::string::npos) return;
  const std::size_t n = s.size();
  auto escape_at = [&](std::size_t i) -> int {
    // An escape takes seven bytes: "_x", four hex digits and "_". The length test keeps the fixed
    // offsets inside the string.
    if (i + 7 > n || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    int value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
      const int h = hex_digit(s[k]);
      if (h < 0) return -1;
      value = value * 16 + h;
    }
    return value;
  };
  // Rewrites in place from `from`, leaving earlier text alone. Output is not scanned again:
  // "_x005F_x000A_" yields "_" from its first seven bytes, then copies "x000A_", giving the
  // literal "_x000A_".
  std::size_t r = from;
  std::size_t w = from;
  std::string utf8;
  while (r < n) {
    const int unit = s[r] == '_' ? escape_at(r) : -1;
    if (unit < 0) {
      s[w++] = s[r++];
      continue;
    }
    r += 7;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = escape_at(r);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a surrogate pair: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        r += 7;
      } else {
        // A surrogate alone has no valid UTF-8 form, so the replacement character stands in. Only
        // the first escape is consumed; whatever follows is read on its own.
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    utf8.clear();
    append_utf8(utf8, cp);
    // An escape is 7 bytes or 14 for a pair, its UTF-8 at most 4: writing never overtakes reading.
    for (char c : utf8) s[w++] = c;
  }
  s.resize(w);
}

bool is_builtin_date_format(std::int64_t id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// Looks for the first date or time letter that is not quoted, escaped or bracketed. "yyyy-mm-dd"
// is a date at once; "General" and "[Red]0.00" contain no such letter. An unclosed quote or
// bracket means no date.
bool is_date_format_code(std::string_view code) {
  const std::size_t n = code.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = code[i];
    switch (c) {
      case ';': return false;  // only the first section decides
      case '"': {
        const auto close = code.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*': ++i; break;  // the next character is shown literally
      case '[': {
        const auto close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        if (is_elapsed_time_bracket(code.substr(i + 1, close - i - 1))) return true;
        i = close;
        break;
      }
      case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default: break;
    }
  }
  return false;
}

DateTime epoch_day(bool date1904) { return date1904 ? DateTime{1904, 1, 1} : DateTime{1899, 12, 30}; }

std::optional<DateTime> serial_to_datetime(double serial, bool date1904) {
  // This bound also keeps the later conversion to integer milliseconds well within 64 bits: 1e7
  // days are 8.64e14 ms.
  if (!std::isfinite(serial) || std::fabs(serial) > 1e7) return std::nullopt;
  double day = std::floor(serial);
  const double fraction = serial - day;
  // Milliseconds, rounded half to even like the rest of the system.
  const auto ms = static_cast<std::int64_t>(std::nearbyint(fraction * 86400.0 * 1000.0));
  const DateTime epoch = epoch_day(date1904);
  const std::int64_t epoch_days = days_from_civil(epoch.year, epoch.month, epoch.day);
  // A pure time stays on the epoch day. If rounding reaches a full day, the code goes on below,
  // where the carry gives the next day, the same result as for serial 1.
  if (serial >= 0 && serial < 1 && ms < kMsPerDay) return from_day_ms(epoch_days, ms);
  // The 1900 system counts a 29 February 1900 that never existed, and the epoch of 1899-12-30
  // allows for it only from serial 61. Earlier serials need one more day: serial 1 becomes
  // 1900-01-01, and 59 becomes 1900-02-28.
  if (!date1904 && serial > 0 && serial < 60) day += 1;
  std::int64_t total = static_cast<std::int64_t>(day) * kMsPerDay + ms;
  std::int64_t days = total / kMsPerDay;
  std::int64_t rest = total % kMsPerDay;
  // Division rounds toward zero, so negative totals are moved to the day below: serial -1.25 gives
  // -1 day and -6 hours, which becomes -2 days and 18 hours.
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  return from_day_ms(epoch_days + days, rest);
}

std::optional<DateTime> parse_iso_datetime(std::string_view s, const DateTime& time_day) {
  std::size_t pos = 0;
  DateTime out = time_day;
  out.hour = out.minute = out.second = out.microsecond = 0;
  bool has_date = false;
  bool has_time = false;
  // The length test covers the reads of the separators below. Without a date, the day stays that
  // of `time_day`.
  if (s.size() >= 10 && s[4] == '-') {
    int y, m, d;
    if (!read_digits(s, pos, 4, y) || s[pos++] != '-' || !read_digits(s, pos, 2, m) || s[pos++] != '-' ||
        !read_digits(s, pos, 2, d)) {
      return std::nullopt;
    }
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
    out.year = y;
    out.month = m;
    out.day = d;
    has_date = true;
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) ++pos;
  }
  if (pos + 5 <= s.size() && s[pos + 2] == ':') {
    int h, mi, sec = 0;
    if (!read_digits(s, pos, 2, h) || s[pos++] != ':' || !read_digits(s, pos, 2, mi)) return std::nullopt;
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      if (!read_digits(s, pos, 2, sec)) return std::nullopt;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        int micro = 0;
        int digits = 0;
        for (; pos < s.size() && is_digit(s[pos]); ++pos, ++digits) {
          // Digits past the sixth are consumed but dropped, so the fraction is cut and not
          // rounded. Short ones are scaled up after the loop: ".25" reads 25, then four
          // multiplications by ten give 250,000.
          if (digits < 6) micro = micro * 10 + (s[pos] - '0');
        }
        if (digits == 0) return std::nullopt;
        for (; digits < 6; ++digits) micro *= 10;
        out.microsecond = micro;
      }
    }
    if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    out.hour = h;
    out.minute = mi;
    out.second = sec;
    has_time = true;
    // A zone is accepted and ignored: cells hold local wall-clock times.
    if (pos < s.size() && s[pos] == 'Z') {
      ++pos;
    } else if (pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') && s[pos + 3] == ':') {
      int zh, zm;
      std::size_t zpos = pos + 1;
      if (!read_digits(s, zpos, 2, zh) || !read_digits(s, ++zpos, 2, zm)) return std::nullopt;
      pos = s.size();
    }
  }
  // Leftover text rejects the whole value, including a zone after a date without a time.
  if (pos != s.size() || (!has_date && !has_time)) return std::nullopt;
  return out;
}

}  // namespace zelpan::xlsx::detail
