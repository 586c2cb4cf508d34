// Section designation recognition: text preparation, the recognisers in their fixed order, and the
// assembly of a ProfileMatch with the catalogue's name and calculation mode.

#include "steel/steel_profiles.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>

#include "core/numbers.h"
#include "core/regex.h"
#include "core/text.h"

namespace zelpan::steel {

namespace {

// ---------------------------------------------------------------------------------------------------
// The fixed patterns of this file. Each is compiled once into a function-local static and only read
// afterwards, so it may be used from several threads. "$" means the very end of the text.

constexpr std::uint32_t kSearch = Regex::kDollarEndOnly;
constexpr std::uint32_t kAtStart = Regex::kDollarEndOnly | Regex::kAnchored;

// The first match, or none. A match that fails (the match limit, a subject that is not UTF-8) means
// "not this pattern": one odd cell must not stop a recognition.
std::optional<RegexMatch> first_match(const Regex& re, std::string_view subject) {
  try {
    return re.search(subject);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

bool whole_match(const Regex& re, std::string_view subject) {
  try {
    return re.full_match(subject);
  } catch (const RegexError&) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------
// Families, notes and designations.

struct Family {
  std::string_view code;
  std::string_view standard;
  std::string_view mass_source;
};

constexpr std::string_view kFromCatalogOrFormula = "from_catalog_or_formula";
constexpr std::string_view kByGeometryWhenLengthKnown = "calculated_by_geometry_when_length_known";

constexpr Family kCustom{"custom_profile", "", "unknown"};
constexpr Family kSpecial{"special_profile", "", "unknown"};
constexpr Family kIBeam{"i_beam_hot_rolled", "ГОСТ Р 57837-2017", kFromCatalogOrFormula};
constexpr Family kChannel{"channel_hot_rolled", "ГОСТ 8240-97", kFromCatalogOrFormula};
constexpr Family kAngleEqual{"angle_equal_hot_rolled", "ГОСТ 8509-93", kFromCatalogOrFormula};
constexpr Family kAngleUnequal{"angle_unequal_hot_rolled", "ГОСТ 8510-86", kFromCatalogOrFormula};
constexpr Family kHollow{"rhs_shs_welded", "ГОСТ 30245-2003", kFromCatalogOrFormula};
constexpr Family kPipe{"pipe_round_welded", "ГОСТ 10704-91", kFromCatalogOrFormula};
constexpr Family kSheet{"sheet_hot_rolled", "ГОСТ 19903-2015", "calculated_by_geometry"};
constexpr Family kStrip{"strip_hot_rolled", "ГОСТ 103-2006 / ГОСТ 19903-2015", kByGeometryWhenLengthKnown};
constexpr Family kRoundBar{"round_bar_hot_rolled", "ГОСТ 2590-2006", kByGeometryWhenLengthKnown};

constexpr std::string_view kNoteEmpty = "Пустое обозначение профиля";
constexpr std::string_view kNoteUnrecognised = "Профиль не распознан текущей РФ-базой";
constexpr std::string_view kNoteCustom = "Заводской/нестандартный профиль";
constexpr std::string_view kNoteSpecial = "Спецпрофиль/настил/прочее";
constexpr std::string_view kNoteSeriesH = "Историческая/заводская серия Н: проверить стандарт при расчёте кг/м";
constexpr std::string_view kNoteLatinChannel = "Латинский алиас U..P";
constexpr std::string_view kNotePk = "Алиас PK принят как квадратный замкнутый профиль";
constexpr std::string_view kNoteBl = "BL распознан эвристически: меньшая размерность принята как толщина";

using Dims = OrderedMap<std::string, double>;

// What a recogniser found, before the catalogue names it.
struct Candidate {
  const Family* family = nullptr;
  std::string designation{};
  double confidence = 0.0;
  Dims dims{};
  std::vector<std::string> notes{};
};

// The three forms of the input every recogniser looks at.
struct Prepared {
  std::string raw;      // collapsed and trimmed, case as typed
  std::string s;        // upper case, multiplication signs as "X", decimal comma as point
  std::string compact;  // s without white space
};

// The number pattern put between the fixed pieces of several patterns.
std::string _num_token(std::string_view pattern = "[0-9]+(?:[\\.,][0-9]+)?") { return std::string(pattern); }

// A captured number; one too long for a double reads as infinite, which _fmt_mm then refuses.
double _float_from_match(std::string_view text) {
  const std::optional<double> v = parse_decimal(replace_all(text, ",", "."), /*allow_space=*/false);
  return v ? *v : std::numeric_limits<double>::infinity();
}

bool same_size(double a, double b) { return std::fabs(a - b) < 1e-9; }

std::string remove_space(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(s, pos);
    if (!is_space(cp)) out.append(s.substr(start, pos - start));
  }
  return out;
}

// Patterns are applied to the prepared texts only, whose white space is single U+0020 blanks, so "\s"
// (UCP) covers exactly the white space that can occur.
const std::string& num() {
  static const std::string n = _num_token();
  return n;
}

// 1. Factory or non-standard profiles, kept as typed.
std::optional<Candidate> custom_profile(const Prepared& p) {
  if (!starts_with(p.compact, "RUSTO")) return std::nullopt;
  return Candidate{&kCustom, p.raw, 0.55, {}, {std::string(kNoteCustom)}};
}

// 2. Special profiles, decking and the like.
std::optional<Candidate> special_profile(const Prepared& p) {
  if (!starts_with(p.compact, "RUGSTUP") && !starts_with(p.compact, "SP")) return std::nullopt;
  return Candidate{&kSpecial, p.raw, 0.55, {}, {std::string(kNoteSpecial)}};
}

// 3. I-beams: "Двутавр 20Б1", "I20Ш1", or a bare "30Ш2" with an optional "_suffix".
std::optional<Candidate> i_beam(const Prepared& p) {
  static const Regex re(R"((?:ДВУТАВР)?\s*I?\s*([0-9]{2,3})\s*([БШКНH])\s*([0-9]))", kSearch);
  static const Regex bare(R"([0-9]{2,3}[БШКНH][0-9](?:_.*)?)", kSearch);
  const auto m = first_match(re, p.s);
  if (!m) return std::nullopt;
  if (!contains(p.s, "ДВУТАВР") && !starts_with(p.compact, "I") && !whole_match(bare, p.compact)) return std::nullopt;
  const std::string size(m->group(1));
  const std::string series = m->group(2) == "H" ? "Н" : std::string(m->group(2));
  const std::string idx(m->group(3));
  const double conf = (series == "Б" || series == "Ш" || series == "К") ? 0.94 : 0.82;
  Candidate c{&kIBeam, "Двутавр " + size + series + idx, conf};
  if (conf < 0.9) c.notes.emplace_back(kNoteSeriesH);
  return c;
}

// 4. Channels written with the word: "Швеллер 20П".
std::optional<Candidate> channel(const Prepared& p) {
  static const Regex re(R"(ШВЕЛЛЕР\s*([0-9]{2,3})\s*([ПУ]))", kSearch);
  const auto m = first_match(re, p.s);
  if (!m) return std::nullopt;
  return Candidate{&kChannel, "Швеллер " + std::string(m->group(1)) + std::string(m->group(2)), 0.95};
}

// 5. Channels in Latin letters: "U20P".
std::optional<Candidate> channel_latin(const Prepared& p) {
  static const Regex re(R"(U\s*([0-9]{2,3})\s*P(?:_|$))", kAtStart);
  const auto m = first_match(re, p.compact);
  if (!m) return std::nullopt;
  return Candidate{&kChannel, "Швеллер " + std::string(m->group(1)) + "П", 0.88, {},
                   {std::string(kNoteLatinChannel)}};
}

bool angle_context(const Prepared& p) { return contains(p.s, "УГОЛОК") || starts_with(p.compact, "L"); }

// 6. Angles with legs and thickness: "L100x63x6", "Уголок 100х100х10".
std::optional<Candidate> angle_three(const Prepared& p) {
  static const Regex re(R"((?:УГОЛОК\s*)?L?\s*()" + num() + ")X(" + num() + ")X(" + num() + ")",
                          kSearch);
  const auto m = first_match(re, p.s);
  if (!m || !angle_context(p)) return std::nullopt;
  const double a = _float_from_match(m->group(1));
  const double b = _float_from_match(m->group(2));
  const double t = _float_from_match(m->group(3));
  if (same_size(a, b)) {
    return Candidate{&kAngleEqual, "Уголок " + internal::_fmt_mm(a) + "x" + internal::_fmt_mm(t), 0.94,
                     Dims{{"a", a}, {"t", t}}};
  }
  return Candidate{&kAngleUnequal,
                   "Уголок " + internal::_fmt_mm(a) + "x" + internal::_fmt_mm(b) + "x" + internal::_fmt_mm(t), 0.94,
                   Dims{{"a", a}, {"b", b}, {"t", t}}};
}

// 7. Equal angles by leg and thickness: "L50x5", "Уголок 50х5" (nothing after but an "_suffix").
std::optional<Candidate> angle_two(const Prepared& p) {
  static const Regex re("(?:УГОЛОК\\s*|^L)(" + num() + ")X(" + num() + ")(?:_|$)", kSearch);
  const auto m = first_match(re, p.s);
  if (!m || !angle_context(p)) return std::nullopt;
  const double a = _float_from_match(m->group(1));
  const double t = _float_from_match(m->group(2));
  return Candidate{&kAngleEqual, "Уголок " + internal::_fmt_mm(a) + "x" + internal::_fmt_mm(t), 0.9,
                   Dims{{"a", a}, {"t", t}}};
}

// Square when both sides agree, whatever the text called it.
Candidate hollow_section(const RegexMatch& m, double confidence) {
  const double h = _float_from_match(m.group(1));
  const double b = _float_from_match(m.group(2));
  const double t = _float_from_match(m.group(3));
  const std::string label = same_size(h, b) ? "Профиль кв." : "Профиль прям.";
  return Candidate{&kHollow,
                   label + " " + internal::_fmt_mm(h) + "x" + internal::_fmt_mm(b) + "x" + internal::_fmt_mm(t),
                   confidence, Dims{{"h", h}, {"b", b}, {"t", t}}};
}

// 8. Hollow sections with the word: "Профиль (кв.) 100х100х4".
std::optional<Candidate> hollow_word(const Prepared& p) {
  static const Regex re(R"(ПРОФИЛЬ\s*\(\s*КВ\.?\s*\)\s*()" + num() + ")X(" + num() + ")X(" + num() + ")",
                          kSearch);
  const auto m = first_match(re, p.s);
  if (!m) return std::nullopt;
  return hollow_section(*m, 0.95);
}

// 9. Square hollow sections by side and wall: "PK100x5".
std::optional<Candidate> hollow_pk(const Prepared& p) {
  static const Regex re("PK(" + num() + ")X(" + num() + ")(?:_|$)", kAtStart);
  const auto m = first_match(re, p.compact);
  if (!m) return std::nullopt;
  const double a = _float_from_match(m->group(1));
  const double t = _float_from_match(m->group(2));
  const std::string side = internal::_fmt_mm(a);
  return Candidate{&kHollow, "Профиль кв. " + side + "x" + side + "x" + internal::_fmt_mm(t), 0.86,
                   Dims{{"h", a}, {"b", a}, {"t", t}}, {std::string(kNotePk)}};
}

// 10. Hollow sections in the SHS/RHS notation; the label follows the numbers, not the prefix.
std::optional<Candidate> hollow_latin(const Prepared& p) {
  static const Regex re("(?:SHS|RHS)?(" + num() + ")X(" + num() + ")X(" + num() + ")(?:_|$)", kAtStart);
  if (!starts_with(p.compact, "SHS") && !starts_with(p.compact, "RHS")) return std::nullopt;
  const auto m = first_match(re, p.compact);
  if (!m) return std::nullopt;
  return hollow_section(*m, 0.88);
}

// 11. Round pipes: "Труба 57х3,5", "Ø57x3".
std::optional<Candidate> round_pipe(const Prepared& p) {
  static const Regex re("(?:ТРУБА|PIPE|CHS|Ø|Ф)\\s*(" + num() + ")X(" + num() + ")", kSearch);
  const auto m = first_match(re, p.s);
  if (!m) return std::nullopt;
  const double d = _float_from_match(m->group(1));
  const double t = _float_from_match(m->group(2));
  return Candidate{&kPipe, "Труба Ø" + internal::_fmt_mm(d) + "x" + internal::_fmt_mm(t), 0.93,
                   Dims{{"d", d}, {"t", t}}};
}

// 12. Sheets: thickness first, then width, then an optional length.
std::optional<Candidate> sheet(const Prepared& p) {
  static const Regex re("(?:ЛИСТ|PL|PLATE)\\s*(" + num() + ")X(" + num() + ")(?:X(" + num() + "))?",
                          kSearch);
  const auto m = first_match(re, p.s);
  if (!m) return std::nullopt;
  const double t = _float_from_match(m->group(1));
  const double b = _float_from_match(m->group(2));
  Candidate c{&kSheet, "Лист " + internal::_fmt_mm(t) + "x" + internal::_fmt_mm(b), 0.92, Dims{{"t", t}, {"b", b}}};
  if (m->matched(3)) {
    const double l = _float_from_match(m->group(3));
    c.dims.set("l", l);
    c.designation += "x" + internal::_fmt_mm(l);
  }
  return c;
}

// 13. Strips in the BL notation, either order: the smaller number is taken as the thickness.
std::optional<Candidate> strip_bl(const Prepared& p) {
  static const Regex re("BL(" + num() + ")X(" + num() + ")(?:_|$)", kAtStart);
  const auto m = first_match(re, p.compact);
  if (!m) return std::nullopt;
  const double x = _float_from_match(m->group(1));
  const double y = _float_from_match(m->group(2));
  const double t = std::min(x, y);
  const double width = std::max(x, y);
  return Candidate{&kStrip, "Полоса/лист " + internal::_fmt_mm(t) + "x" + internal::_fmt_mm(width), 0.72,
                   Dims{{"t", t}, {"b", width}}, {std::string(kNoteBl)}};
}

// 14. Round bars: "Круг 20", "КР20", "ROD20"; the Cyrillic forms are the less certain ones.
std::optional<Candidate> round_bar(const Prepared& p) {
  static const Regex re("(?:КРУГ|КР|ROD)\\s*(" + num() + ")", kSearch);
  const auto m = first_match(re, p.s);
  if (!m) return std::nullopt;
  const double d = _float_from_match(m->group(1));
  const double conf = contains(p.s, "КР") ? 0.82 : 0.9;
  return Candidate{&kRoundBar, "Круг Ø" + internal::_fmt_mm(d), conf, Dims{{"d", d}}};
}

using Recogniser = std::optional<Candidate> (*)(const Prepared&);

// The order matters: the first recogniser that accepts the text decides.
constexpr Recogniser kRecognisers[] = {
    custom_profile, special_profile, i_beam,     channel,      channel_latin, angle_three, angle_two,
    hollow_word,    hollow_pk,       hollow_latin, round_pipe, sheet,         strip_bl,    round_bar,
};

ProfileMatch _match_result(SteelCatalog& catalog, std::string raw, Candidate c) {
  const std::string code(c.family->code);
  std::string family_name = catalog._family_name(code);
  const double confidence = round_half_even(c.confidence, 2);
  std::string calc_mode = catalog._calc_mode(code);
  ProfileMatch m;
  m.raw = std::move(raw);
  m.family_code = code;
  m.family_name = std::move(family_name);
  m.designation_norm = std::move(c.designation);
  m.confidence = confidence;
  m.standard_hint = std::string(c.family->standard);
  m.dims_mm = std::move(c.dims);
  m.calc_mode = std::move(calc_mode);
  m.mass_source = std::string(c.family->mass_source);
  m.notes = std::move(c.notes);
  return m;
}

ProfileMatch bypass_result(std::string raw, std::string_view note) {
  ProfileMatch m;
  m.raw = std::move(raw);
  m.notes.emplace_back(note);
  return m;
}

}  // namespace

namespace internal {

std::string _norm_text(const Value& value) {
  if (value.is_none()) return {};
  // The shared white-space set includes the no-break space, so collapsing also turns it into a blank.
  return collapse_space(to_text(value));
}

std::string _upper_for_match(std::string_view value) {
  std::string s = to_upper(value);
  s = replace_all(s, "×", "X");
  s = replace_all(s, "Х", "X");
  s = replace_all(s, "*", "X");
  return replace_all(s, ",", ".");
}

std::string _fmt_mm(double value) {
  if (!std::isfinite(value)) throw SteelProfileError("размер профиля вне допустимого диапазона");
  const double nearest = round_half_even(value, 0);
  if (std::fabs(value - nearest) < 1e-9) {
    std::string digits = format_fixed(nearest, 0);
    return digits == "-0" ? "0" : digits;
  }
  std::string text = format_fixed(value, 3);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace internal

bool ProfileMatch::is_recognized() const { return confidence >= 0.4 && family_code != "unknown"; }

bool ProfileMatch::is_confident() const { return confidence >= 0.85; }

ordered_json ProfileMatch::to_dict() const {
  ordered_json dims = ordered_json::object();
  for (const auto& [key, mm] : dims_mm) dims[key] = mm;
  ordered_json out = ordered_json::object();
  out["raw"] = raw;
  out["family_code"] = family_code;
  out["family_name"] = family_name;
  out["designation_norm"] = designation_norm;
  out["confidence"] = confidence;
  out["standard_hint"] = standard_hint;
  out["dims_mm"] = std::move(dims);
  out["calc_mode"] = calc_mode;
  out["mass_source"] = mass_source;
  out["notes"] = notes;
  return out;
}

ProfileMatch normalize_profile(const Value& value, SteelCatalog& catalog) {
  Prepared p;
  p.raw = internal::_norm_text(value);
  if (p.raw.empty()) return bypass_result({}, kNoteEmpty);
  p.s = internal::_upper_for_match(p.raw);
  p.compact = remove_space(p.s);
  for (Recogniser recognise : kRecognisers) {
    if (std::optional<Candidate> c = recognise(p)) return _match_result(catalog, std::move(p.raw), std::move(*c));
  }
  return bypass_result(std::move(p.raw), kNoteUnrecognised);
}

ProfileMatch normalize_profile(const Value& value) { return normalize_profile(value, *default_steel_catalog()); }

}  // namespace zelpan::steel
