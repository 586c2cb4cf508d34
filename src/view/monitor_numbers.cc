/*
 * Two readings of a number meet here. strict_number takes a value as it stands and decides how
 * _fmt_scalar prints it, while _safe_float retries a text with commas and blanks repaired and
 * decides whether two values are equal. _format_delta_pair combines them: it asks
 * _same_display_number first and joins two texts only when the numbers differ. Header names take a
 * separate path, folded by norm_h_text before _is_area_qty_field looks for its tokens. Nothing is
 * kept between calls.
 */
#include "view/monitor_numbers.h"

#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "view/number_text.h"

namespace zelpan {

namespace {

constexpr double kIntegralTolerance = 0.000000001;
constexpr int kFreeDecimals = 6;
// Tokens are compared with the output of _norm_h, so they must be lower case with single blanks.
// The blank in " mq" keeps it from matching inside a longer word.
constexpr std::string_view kAreaTokens[] = {"painting qty", "coating system1 qty", "coating system2 qty",
                                            "coating qty",  "(mq)",                " mq",
                                            "м2",           "м²"};

// The value read as a number without any leniency beyond the syntax itself; none when it does not read.
std::optional<double> strict_number(const Value& v) {
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_double()) return v.as_double();
  // The view of to_text's temporary is valid only until this full expression ends, so it must not
  // be stored in a variable first.
  return read_lenient_number(v.is_text() ? std::string_view(v.as_text()) : std::string_view(to_text(v)));
}

// Digits of a whole-valued double, without a minus sign on zero.
std::string whole_digits(double d) {
  std::string text = format_fixed(std::nearbyint(d), 0);
  if (text == "-0") text = "0";
  return text;
}

std::string strip_fraction_zeros(std::string text) {
  // Without this return a whole number would lose its own zeros: "100" would become "1".
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string non_finite_text(double d) {
  if (std::isnan(d)) return "nan";
  return d < 0 ? "-inf" : "inf";
}

}  // namespace

std::string norm_h_text(std::string_view s) {
  std::string text = to_lower(trim(s));
  text = replace_all(text, "ё", "е");
  // Runs before collapse_space, so that blanks made from no-break spaces are joined with their
  // neighbours.
  text = replace_all(text, "\u00a0", " ");
  return collapse_space(text);
}

std::string _norm_h(const Value& s) {
  if (is_blank(s)) return {};
  return norm_h_text(s.is_text() ? std::string_view(s.as_text()) : std::string_view(to_text(s)));
}

double _safe_float(const Value& v) {
  if (v.is_none()) return 0.0;
  if (const std::optional<double> d = strict_number(v)) return *d;
  std::string text = v.is_text() ? v.as_text() : to_text(v);
  // "1 234,5" ends up as "1234.5" after these three replacements.
  text = replace_all(text, ",", ".");
  text = replace_all(text, "\u00a0", "");
  text = replace_all(text, " ", "");
  return read_lenient_number(text).value_or(0.0);
}

bool _same_display_number(const Value& old_v, const Value& new_v, std::optional<int> decimals, double tol) {
  if (old_v.is_none() && new_v.is_none()) return true;
  if (old_v.is_none() || new_v.is_none()) return false;
  const double a = _safe_float(old_v);
  const double b = _safe_float(new_v);
  if (decimals) return round_half_even(a, *decimals) == round_half_even(b, *decimals);
  return std::fabs(a - b) <= tol;
}

std::string _fmt_scalar(const Value& v, std::optional<int> decimals) {
  if (v.is_none()) return "-";
  // Integers skip the conversion to double, which could not hold every digit beyond 2^53.
  if (v.is_int()) return std::to_string(v.as_int());
  const std::optional<double> number = strict_number(v);
  if (!number) {
    const std::string whole = v.is_text() ? v.as_text() : to_text(v);
    const std::string_view text = trim(whole);
    return text.empty() ? std::string("-") : std::string(text);
  }
  const double d = *number;
  if (!std::isfinite(d)) return non_finite_text(d);
  if (!decimals && std::fabs(d - std::nearbyint(d)) < kIntegralTolerance) return whole_digits(d);
  return strip_fraction_zeros(format_fixed(d, decimals.value_or(kFreeDecimals)));
}

std::string _format_delta_pair(const Value& old_v, const Value& new_v, std::optional<int> decimals,
                               std::string_view placeholder) {
  if (old_v.is_none() && new_v.is_none()) return std::string(placeholder);
  if (old_v.is_none()) return _fmt_scalar(new_v, decimals);
  if (new_v.is_none()) return _fmt_scalar(old_v, decimals);
  if (_same_display_number(old_v, new_v, decimals)) return _fmt_scalar(old_v, decimals);
  // For 1.5 and 2.25 without decimals this gives "1.5→2.25"; with one absent value no arrow is
  // written.
  return _fmt_scalar(old_v, decimals) + "→" + _fmt_scalar(new_v, decimals);
}

bool _is_area_qty_field(const Value& field_name) {
  const std::string name = _norm_h(field_name);
  for (std::string_view token : kAreaTokens) {
    if (contains(name, token)) return true;
  }
  return false;
}

}  // namespace zelpan
