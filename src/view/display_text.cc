/*
 * Turns a value into one short text by seeking a finite number in it: one that has it is printed
 * from that number, and any other keeps its trimmed text. Both ways out add the suffix, while the
 * "-" for nothing to show goes out without it.
 */
#include "view/display_text.h"

#include <cmath>
#include <optional>

#include "core/numbers.h"
#include "core/text.h"
#include "view/number_text.h"

namespace zelpan {

std::string _disp(const Value& v, std::string_view suffix) {
  if (v.is_none()) return "-";
  const std::string whole = v.is_text() ? v.as_text() : to_text(v);
  // A view into `whole`, which therefore has to live until the last return.
  const std::string_view text = trim(whole);
  if (text.empty()) return "-";
  std::optional<double> number;
  if (v.is_bool()) {
    number = v.as_bool() ? 1.0 : 0.0;
  } else if (v.is_int()) {
    number = static_cast<double>(v.as_int());
  } else if (v.is_double()) {
    number = v.as_double();
  } else {
    number = read_lenient_number(replace_all(text, ",", "."));
  }
  // A text that is no number, infinity and not-a-number show as typed.
  if (!number || !std::isfinite(*number)) return std::string(text) + std::string(suffix);
  const double d = *number;
  std::string out;
  if (std::fabs(d - std::nearbyint(d)) < 1e-9) {
    out = format_fixed(std::nearbyint(d), 0);
    // Rounding keeps the sign of a tiny negative such as -1e-10, which can print as "-0".
    if (out == "-0") out = "0";
  } else {
    out = format_fixed(d, 3);
    while (out.back() == '0') out.pop_back();
    // The point ends the loop above, so zeros of the whole part survive: 10.0004 gives "10.000",
    // then "10.", then "10".
    if (out.back() == '.') out.pop_back();
  }
  return out + std::string(suffix);
}

}  // namespace zelpan
