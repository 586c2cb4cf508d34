/*
 * Turns typed or cell text into a double in two stages: a hand-written scan checks the syntax and
 * collects the digits, then std::from_chars converts a normalised copy. The scan moves one
 * position through sign, whole part, fraction and exponent, and text left over at the end rejects
 * the input. Results beyond a double's range are settled afterwards from the collected digits.
 */
#include "view/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/text.h"

namespace zelpan {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds only `text`, and only A to Z, so `word` must be given in lower case.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Digits with single underscores between two digits, starting at `pos`; appends the digits to `out` and
// returns how many digits were read (0 when none). A misplaced underscore fails the whole number.
bool read_digits(std::string_view text, std::size_t& pos, std::string& out, std::size_t& count) {
  count = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (is_digit(c)) {
      out.push_back(c);
      ++count;
      // Stopping at a doubled, leading or trailing underscore is enough to reject it: "1__0" stops
      // after "1", and the caller then finds unread text.
      ++pos;
    } else if (c == '_' && count > 0 && pos + 1 < text.size() && is_digit(text[pos + 1])) {
      ++pos;
    } else {
      break;
    }
  }
  return true;
}

}  // namespace

std::optional<double> read_lenient_number(std::string_view raw) {
  const std::string_view text = trim(raw);
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  const std::string_view rest = text.substr(pos);
  if (equals_ignoring_ascii_case(rest, "inf") || equals_ignoring_ascii_case(rest, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // The sign is dropped here: "-nan" reads as the same not-a-number as "nan".
  if (equals_ignoring_ascii_case(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::string int_part;
  std::string frac_part;
  std::string exp_part;
  std::size_t count = 0;
  read_digits(text, pos, int_part, count);
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    read_digits(text, pos, frac_part, count);
  }
  // One side of the point may be empty, as in "5." or ".5", but "." alone is no number.
  if (int_part.empty() && frac_part.empty()) return std::nullopt;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exp_part.push_back(text[pos++]);
    read_digits(text, pos, exp_part, count);
    // Tests `count`, not `exp_part`, which already holds the sign in "1e+".
    if (count == 0) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // A leading "+" is left out because from_chars accepts only a minus there; ".5" becomes "0.5"
  // and "1_000" becomes "1000".
  std::string clean = negative ? "-" : "";
  clean += int_part.empty() ? "0" : int_part;
  if (!frac_part.empty()) clean += "." + frac_part;
  if (!exp_part.empty()) clean += "e" + exp_part;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  // from_chars reports the same error for too large and too small and leaves `value` untouched, so
  // the result is chosen here.
  if (ec == std::errc::result_out_of_range) {
    // Too large reads as an infinity, too small as zero, as a binary64 reading rounds them: the decimal
    // magnitude of the first significant digit decides.
    const std::string digits = int_part + frac_part;
    const std::size_t first = digits.find_first_not_of('0');
    // The power of ten of the first significant digit: "0.001" gives digits "0001", so 1 - 3 - 1 =
    // -3.
    long long magnitude = static_cast<long long>(int_part.size()) - static_cast<long long>(first) - 1;
    long long exponent = 0;
    const std::string_view exp_digits = exp_part;
    const bool exp_negative = !exp_digits.empty() && exp_digits.front() == '-';
    const std::string_view unsigned_exp =
        !exp_digits.empty() && (exp_digits.front() == '-' || exp_digits.front() == '+') ? exp_digits.substr(1)
                                                                                        : exp_digits;
    // An exponent too long for 64 bits is far beyond either limit.
    if (unsigned_exp.size() > 15) {
      exponent = exp_negative ? -1000000000000000LL : 1000000000000000LL;
    } else if (!unsigned_exp.empty()) {
      std::from_chars(unsigned_exp.data(), unsigned_exp.data() + unsigned_exp.size(), exponent);
      if (exp_negative) exponent = -exponent;
    }
    // "1e400" gives 0 + 400, an infinity; "0.001e-400" gives -3 - 400, a zero. The sign is kept,
    // so "-1e-400" reads as negative zero.
    value = first != std::string::npos && magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
  }
  if (ec != std::errc() || end != clean.data() + clean.size()) return std::nullopt;
  return value;
}

}  // namespace zelpan
