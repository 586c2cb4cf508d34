// Theoretical steel mass by section shape. The products are written left to right in the order of the
// formulas, so that results are reproducible to the last bit; nothing is rounded.

#include <cmath>
#include <numbers>

#include "core/numbers.h"
#include "core/text.h"
#include "steel/steel_profiles.h"

namespace zelpan::steel {

namespace internal {

namespace {

// Compared by hand rather than with std::isdigit, whose result is undefined for negative char
// values such as UTF-8 bytes.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Underscores may group digits ("12_500"), but only between two digits.
std::optional<std::string> without_digit_separators(std::string_view s) {
  // Copies everything except valid underscores. "12_500" becomes "12500", while "_5", "5_", "1__2"
  // and "1_.5" all give nullopt, because an underscore there lacks a digit on one side.
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '_') {
      out.push_back(s[i]);
      continue;
    }
    // The two end tests come first so that s[i - 1] and s[i + 1] are read only inside the text.
    if (i == 0 || i + 1 == s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1])) return std::nullopt;
  }
  return out;
}

}  // namespace

// The common gate for sizes, quantities and densities. Numeric kinds are taken directly and other
// kinds go through their text form; nullopt stands for both "not given" and "not readable".
// Callers decide what that means: a missing size cancels the mass, a missing quantity becomes one
// piece and a missing density becomes the default.
std::optional<double> _clean_number(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNone: return std::nullopt;
    case Value::Kind::kBool:
    case Value::Kind::kInt:
    case Value::Kind::kDouble: {
      const double d = value.number();
      if (!std::isfinite(d)) return std::nullopt;
      return d;
    }
    default: break;
  }
  std::string text(trim(to_text(value)));
  // Grouping marks are dropped anywhere in the text, and a comma becomes the decimal point: "1
  // 234,5" turns into "1234.5". A comma therefore never groups thousands here; "1,234" is read as
  // 1.234.
  text = replace_all(text, "\u00A0", "");
  text = replace_all(text, " ", "");
  text = replace_all(text, "'", "");
  text = replace_all(text, ",", ".");
  if (text.empty()) return std::nullopt;
  // Runs after the blanks and apostrophes are gone, so "12_ 500" has already become "12_500" and
  // passes the digit check.
  const std::optional<std::string> plain = without_digit_separators(text);
  if (!plain) return std::nullopt;
  // White space left at the ends once apostrophes are gone is ignored, as at the start; parse_decimal
  // refuses "inf", "nan" and overflow: a non-finite size is never a usable dimension.
  return parse_decimal(*plain, /*allow_space=*/true);
}

}  // namespace internal

namespace {

using internal::_clean_number;

constexpr double kPi = std::numbers::pi;

// None or zero count as one piece; a negative quantity is kept (it shows up as a negative mass).
double quantity_of(const Value& quantity) {
  const std::optional<double> q = _clean_number(quantity);
  // Unreadable text takes the same branch as None, so a quantity that cannot be parsed also counts
  // as one piece.
  return (!q || *q == 0.0) ? 1.0 : *q;
}

}  // namespace

// Missing, unreadable, zero and negative densities all fall back to the default, so the mass
// functions never have to give up because of the density. This differs from quantity_of, which
// lets a negative value through.
double steel_density_kg_m3(const Value& custom_density) {
  const std::optional<double> d = _clean_number(custom_density);
  return (d && *d > 0.0) ? *d : DEFAULT_STEEL_DENSITY_KG_M3;
}

// Two sizes in mm give mm², and dividing by 1000000 gives m²: 1000 by 2000 is 2000000 mm², or 2
// m². Only presence is checked, not sign or range.
std::optional<double> sheet_area_m2(const Value& width_mm, const Value& length_mm) {
  const std::optional<double> w = _clean_number(width_mm);
  const std::optional<double> l = _clean_number(length_mm);
  if (!w || !l) return std::nullopt;
  return *w * *l / 1000000.0;
}

// Needs a thickness plus either an area or both width and length. With 2 m², 10 mm, a density of
// 7850 and one piece the result is 2 * 10 * 7850 / 1000 = 157 kg.
std::optional<double> sheet_mass_kg(const SheetMassArgs& args) {
  const std::optional<double> t = _clean_number(args.thickness_mm);
  if (!t) return std::nullopt;
  std::optional<double> area = _clean_number(args.area_m2);
  // A readable area wins, even a zero one, and width and length are then not looked at.
  if (!area) area = sheet_area_m2(args.width_mm, args.length_mm);
  if (!area) return std::nullopt;
  const double rho = steel_density_kg_m3(args.density_kg_m3);
  const double q = quantity_of(args.quantity);
  // The area is already in m², so only the thickness needs converting from mm to m; hence 1000
  // here, where the functions that multiply three lengths in mm divide by 1000000000.
  return *area * *t * rho * q / 1000.0;
}

// Volume in mm³ times density, divided by 1000000000 to turn mm³ into m³. A strip 100 wide, 10
// thick and 1000 long at 7850 weighs 7.85 kg.
std::optional<double> strip_mass_kg(const StripMassArgs& args) {
  const std::optional<double> w = _clean_number(args.width_mm);
  const std::optional<double> t = _clean_number(args.thickness_mm);
  const std::optional<double> l = _clean_number(args.length_mm);
  if (!w || !t || !l) return std::nullopt;
  const double rho = steel_density_kg_m3(args.density_kg_m3);
  const double q = quantity_of(args.quantity);
  return *w * *t * *l * rho * q / 1000000000.0;
}

// Circle area times length. For a diameter of 20 and a length of 1000 at 7850, the section is
// about 314.16 mm² and the mass about 2.466 kg.
std::optional<double> round_bar_mass_kg(const RoundBarMassArgs& args) {
  const std::optional<double> d = _clean_number(args.diameter_mm);
  const std::optional<double> l = _clean_number(args.length_mm);
  if (!d || !l) return std::nullopt;
  const double rho = steel_density_kg_m3(args.density_kg_m3);
  const double q = quantity_of(args.quantity);
  // The brackets make d² a rounded value of its own before it is multiplied in. Regrouping the
  // factors can change the last bit of the result.
  return kPi / 4.0 * (*d * *d) * *l * rho * q / 1000000000.0;
}

// Outer circle minus bore. For diameter 100 and wall 5 the bore is 90, the section is pi / 4 *
// (10000 - 8100), about 1492.26 mm², and 1000 mm at 7850 weighs about 11.71 kg.
std::optional<double> round_pipe_theoretical_mass_kg(const RoundPipeMassArgs& args) {
  const std::optional<double> d = _clean_number(args.diameter_mm);
  const std::optional<double> t = _clean_number(args.thickness_mm);
  const std::optional<double> l = _clean_number(args.length_mm);
  if (!d || !t || !l) return std::nullopt;
  // The only range checks: a wall must exist and leave a bore.
  if (*t <= 0.0 || *d <= 2.0 * *t) return std::nullopt;
  const double rho = steel_density_kg_m3(args.density_kg_m3);
  const double q = quantity_of(args.quantity);
  // Greater than zero because of the check above, so squaring it cannot hide a negative bore.
  const double inner = *d - 2.0 * *t;
  const double section_mm2 = kPi / 4.0 * (*d * *d - inner * inner);
  return section_mm2 * *l * rho * q / 1000000000.0;
}

// For 100 by 50 with a wall of 4 the section is 5000 - 92 * 42 = 1136 mm², and 1000 mm at 7850
// weighs about 8.918 kg.
std::optional<double> rhs_shs_theoretical_mass_kg(const RhsShsMassArgs& args) {
  const std::optional<double> h = _clean_number(args.height_mm);
  const std::optional<double> b = _clean_number(args.width_mm);
  const std::optional<double> t = _clean_number(args.thickness_mm);
  const std::optional<double> l = _clean_number(args.length_mm);
  if (!h || !b || !t || !l) return std::nullopt;
  // Each side is tested by itself. Without this, a 6 by 6 section with a wall of 4 would have
  // inner sides of -2 and -2, whose product is +4, and would yield a believable 32 mm².
  if (*t <= 0.0 || *h <= 2.0 * *t || *b <= 2.0 * *t) return std::nullopt;
  const double rho = steel_density_kg_m3(args.density_kg_m3);
  const double q = quantity_of(args.quantity);
  // Sharp corners: outer rectangle minus inner rectangle, no corner radius.
  const double section_mm2 = *h * *b - (*h - 2.0 * *t) * (*b - 2.0 * *t);
  return section_mm2 * *l * rho * q / 1000000000.0;
}

// Chooses the shape function by family code and feeds it the sizes found in the designation.
// Length, quantity and density come from the caller, except that a sheet may supply its own
// length. A size absent from the designation is passed as an empty Value, so the shape function
// returns nullopt instead of a wrong mass.
std::optional<double> estimate_mass_from_profile(const ProfileMatch& profile, const ProfileMassArgs& args) {
  const auto dim = [&profile](const char* key) {
    const double* mm = profile.dims_mm.find(key);
    return mm ? Value(*mm) : Value();
  };
  // The shape function cleans this value a second time, which changes nothing: the result is
  // already finite and never zero.
  const Value q(quantity_of(args.quantity));
  const std::string& code = profile.family_code;
  if (code == "sheet_hot_rolled") {
    // Only a sheet carries its own length in the designation ("Лист 10x200x600").
    const Value length = is_blank(args.length_mm) ? dim("l") : args.length_mm;
    // The caller's area is passed along too, so it takes precedence over the width and length of
    // the designation.
    return sheet_mass_kg({.thickness_mm = dim("t"),
                          .area_m2 = args.area_m2,
                          .width_mm = dim("b"),
                          .length_mm = length,
                          .quantity = q,
                          .density_kg_m3 = args.density_kg_m3});
  }
  if (code == "strip_hot_rolled") {
    return strip_mass_kg({.width_mm = dim("b"),
                          .thickness_mm = dim("t"),
                          .length_mm = args.length_mm,
                          .quantity = q,
                          .density_kg_m3 = args.density_kg_m3});
  }
  if (code == "round_bar_hot_rolled") {
    return round_bar_mass_kg(
        {.diameter_mm = dim("d"), .length_mm = args.length_mm, .quantity = q, .density_kg_m3 = args.density_kg_m3});
  }
  // Welded and seamless pipes share one formula; a weld seam adds nothing to the theoretical mass.
  if (code == "pipe_round_welded" || code == "pipe_round_seamless") {
    return round_pipe_theoretical_mass_kg({.diameter_mm = dim("d"),
                                           .thickness_mm = dim("t"),
                                           .length_mm = args.length_mm,
                                           .quantity = q,
                                           .density_kg_m3 = args.density_kg_m3});
  }
  if (code == "rhs_shs_welded") {
    return rhs_shs_theoretical_mass_kg({.height_mm = dim("h"),
                                        .width_mm = dim("b"),
                                        .thickness_mm = dim("t"),
                                        .length_mm = args.length_mm,
                                        .quantity = q,
                                        .density_kg_m3 = args.density_kg_m3});
  }
  // Beams, channels and angles have no mass by geometry here; their kg/m comes from assortment tables.
  return std::nullopt;
}

// Normalises the designation against the caller's catalog, then follows the same path as an
// already matched profile.
std::optional<double> estimate_mass_from_profile(std::string_view profile, const ProfileMassArgs& args,
                                                 SteelCatalog& catalog) {
  return estimate_mass_from_profile(normalize_profile(Value(profile), catalog), args);
}

std::optional<double> estimate_mass_from_profile(std::string_view profile, const ProfileMassArgs& args) {
  return estimate_mass_from_profile(normalize_profile(Value(profile)), args);
}

}  // namespace zelpan::steel
