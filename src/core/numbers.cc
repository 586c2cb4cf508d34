/*
 * Parses and formats numbers without regard to the locale where text is parsed. The parsers check
 * the grammar by hand first and leave only the conversion to from_chars, so forms it would accept
 * by itself, such as "inf", never get through. Formatting takes the shortest digits from to_chars
 * and lays them out by its own rule. Rounding to decimal places goes through text: format_fixed
 * rounds and parse_decimal reads the result back.
 */
#include "core/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/text.h"

namespace zelpan {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view strip_if(std::string_view text, bool allow_space) {
  return allow_space ? trim(text) : text;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text, bool allow_space) {
  std::string_view s = strip_if(text, allow_space);
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t int_digits = 0;
  while (i < n && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i, ++frac_digits;
  }
  // "5." and ".5" pass, while "." and "+" have no digit at all and fail.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Anything left over, such as a second point or a unit, rejects the whole text.
  if (i != n) return std::nullopt;

  // from_chars rejects a leading '+' and a bare leading '.'; feed it a canonical copy when needed.
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars reports both cases with the same code and leaves `value` unchanged, so the text has
  // to be examined again.
  if (ec == std::errc::result_out_of_range) {
    // Out of range is either overflow (not a number) or underflow to zero: tell them apart by the
    // decimal exponent of the first significant digit.
    long exp10 = 0;
    std::size_t j = 0;
    long lead = 0;  // digits before the point, counted from the first non-zero one
    bool seen_nonzero = false;
    long zeros_after_point = 0;
    bool after_point = false;
    for (; j < body.size() && body[j] != 'e' && body[j] != 'E'; ++j) {
      const char c = body[j];
      if (c == '.') { after_point = true; continue; }
      if (!seen_nonzero) {
        if (c == '0') { if (after_point) ++zeros_after_point; continue; }
        seen_nonzero = true;
      }
      if (!after_point) ++lead;
    }
    if (j < body.size()) {
      std::string_view exp_text = body.substr(j + 1);
      bool exp_negative = !exp_text.empty() && exp_text[0] == '-';
      if (!exp_text.empty() && (exp_text[0] == '+' || exp_text[0] == '-')) exp_text.remove_prefix(1);
      for (char c : exp_text) {
        // Capped so that a very long exponent cannot overflow; the cap is still far beyond the
        // range of a double.
        exp10 = std::min<long>(exp10 * 10 + (c - '0'), 1000000);
      }
      if (exp_negative) exp10 = -exp10;
    }
    // The power of ten of the first non-zero digit. "12.5e400" has lead 2, giving 1 + 400 = 401,
    // an overflow and so none. "0.001e-400" has lead 0 and two zeros after the point, giving -3 -
    // 400 = -403, which becomes zero.
    const long magnitude = (lead > 0 ? lead - 1 : -zeros_after_point - 1) + exp10;
    if (!seen_nonzero || magnitude < 0) {
      value = 0.0;
    } else {
      return std::nullopt;
    }
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  // The sign was taken off before conversion; putting it back here also keeps "-0" as negative
  // zero.
  return negative ? -value : value;
}

std::optional<std::int64_t> parse_integer(std::string_view text, bool allow_space) {
  std::string_view s = strip_if(text, allow_space);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  // The grammar is already checked, so this fails only when the digits exceed 64 unsigned bits.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  // The negative side reaches one further: 9223372036854775808 is allowed with a minus sign and
  // refused without.
  const std::uint64_t limit = negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                       : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (magnitude > limit) return std::nullopt;
  // Negated while unsigned, since the magnitude of the smallest value has no positive int64_t
  // counterpart.
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

std::string format_double(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Zero is handled apart, with the sign bit checked because -0.0 == 0.0.
  if (d == 0.0) return std::signbit(d) ? "-0.0" : "0.0";

  // Shortest round-trip digits and the decimal exponent, then the layout rule.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  bool negative = sci[0] == '-';
  if (negative) sci.erase(0, 1);
  const std::size_t e_pos = sci.find('e');
  std::string mantissa = sci.substr(0, e_pos);
  const int exponent = std::atoi(sci.c_str() + e_pos + 1);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }

  std::string out;
  if (negative) out.push_back('-');
  // Exponents from -4 to 15 are written out in full, others in scientific form: 1e16 gives digits
  // "1" and exponent 16, hence "1e+16".
  if (exponent < -4 || exponent >= 16) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    char exp_buf[16];
    std::snprintf(exp_buf, sizeof(exp_buf), "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp_buf;
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    // For 0.00012 the digits are "12" and the exponent -4, so three zeros follow "0.".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
  // Too few digits to reach the point: 100000 has digits "1" and int_len 6, so five zeros are
  // added, then ".0" to keep it looking like a floating-point number.
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, int_len);
    out.push_back('.');
    out.append(digits, int_len, std::string::npos);
  }
  return out;
}

std::string format_fixed(double d, int decimals) {
  if (!std::isfinite(d)) return format_double(d);
  if (decimals < 0) decimals = 0;
  char small[64];
  const int needed = std::snprintf(small, sizeof(small), "%.*f", decimals, d);
  // snprintf returns the full length even when it cuts the text, so a result that does not fit,
  // such as 1e300, gives the exact size for the second call.
  if (needed >= 0 && static_cast<std::size_t>(needed) < sizeof(small)) return std::string(small, needed);
  std::vector<char> big(static_cast<std::size_t>(needed) + 1);
  std::snprintf(big.data(), big.size(), "%.*f", decimals, d);
  return std::string(big.data(), static_cast<std::size_t>(needed));
}

double round_half_even(double d, int ndigits) {
  if (!std::isfinite(d)) return d;
  if (ndigits >= 0) {
    if (ndigits > 320) return d;
    // The decimal text is rounded from the exact binary value; multiplying by a power of ten first
    // would add an error of its own and could turn a near-tie into a tie.
    const std::string text = format_fixed(d, ndigits);
    return parse_decimal(text, false).value_or(d);
  }
  // Rounding to tens, hundreds...: scale down exactly enough, round half even, scale back.
  const double scale = std::pow(10.0, -ndigits);
  // The scale exceeds every double, so the result is zero with the sign of `d`.
  if (!std::isfinite(scale)) return 0.0 * d;
  const double scaled = d / scale;
  // nearbyint() follows the current rounding mode, by default ties to even: 250 with ndigits -2
  // gives 2.5, then 2, then 200.
  return std::nearbyint(scaled) * scale;
}

bool is_integral(double d) { return std::isfinite(d) && std::trunc(d) == d; }

std::string strip_number_separators(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(text, pos);
    if (cp == U' ' || cp == U'\u00A0' || cp == U'\'') continue;
    if (cp == U',') {
      s += '.';
    } else {
      // Copies the original bytes of the character, so other text passes through for the parser to
      // reject. "1 234,5" becomes "1234.5"; "1,234,5" becomes "1.234.5", which parse_decimal
      // refuses.
      s.append(text.substr(start, pos - start));
    }
  }
  return s;
}

}  // namespace zelpan
