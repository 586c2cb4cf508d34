/*
 * Turns raw cells into the numbers and display texts of the impact analysis, and column labels
 * into the names shown to the reader. A cell is trimmed as text, read as a number by _to_float
 * where one is needed, and written by _fmt with a decimal comma; most display functions give "-"
 * when there is nothing to show. Label and header tests work on the output of _norm, so the tokens
 * they look for must be written in that form. Where a regular expression fails on malformed text,
 * the functions fall back to the text they had.
 */
#include "analyzer/impact_values.h"

#include <cmath>
#include <vector>

#include "core/numbers.h"
#include "core/regex.h"
#include "core/text.h"

namespace zelpan::impact {

namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";

// Held as a std::string so that patterns can be joined with +, and built on first use so that it
// does not depend on the start-up order of other statics.
const std::string& space_class() {
  static const std::string s(kSpaceClass);
  return s;
}

// The subject with every match replaced; the subject unchanged when the match fails (a text that is not
// UTF-8): the value functions never fail on a cell.
std::string replace_or_keep(const Regex& re, std::string_view subject, std::string_view replacement) {
  try {
    return re.replace(subject, replacement);
  } catch (const RegexError&) {
    return std::string(subject);
  }
}

// Plain digits of a whole number held in a double; minus zero gives "0".
std::string integer_digits(double whole) {
  std::string digits = format_fixed(whole, 0);
  return digits == "-0" ? "0" : digits;
}

// The nearest whole number when `v` lies strictly within 1e-9 of it.
std::optional<double> near_integer(double v) {
  const double nearest = std::nearbyint(v);  // ties to even in the default rounding mode
  if (std::fabs(v - nearest) < 1e-9) return nearest;
  return std::nullopt;
}

// Digits grouped by threes from the right with one blank between groups: "-12 000".
std::string group_thousands(double whole) {
  std::string digits = integer_digits(whole);
  std::string sign;
  // The sign is set aside before grouping, as it would count as a digit: -123456 would come out as
  // "- 123 456" instead of "-123 456".
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    // n - i is the number of digits still to write. For 12000, n is 5 and the blank goes in at i =
    // 2, where three remain.
    if (i > 0 && (n - i) % 3 == 0) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return sign + out;
}

std::string trimmed_blank_text(const Value& v) { return std::string(trim(blank_text(v))); }

}  // namespace

std::string blank_text(const Value& v) { return is_blank(v) ? std::string() : to_text(v); }

std::string _norm(std::string_view s) {
  // Lower-casing comes first so that a capital Ё is folded to "е" as well; tokens compared with
  // the result must therefore be spelt with "е".
  std::string lowered = to_lower(trim(s));
  if (lowered.find("ё") != std::string::npos) lowered = replace_all(lowered, "ё", "е");
  // The no-break space belongs to the white-space set, so collapsing turns it into a blank as well.
  return collapse_space(lowered);
}

std::string _norm(const Value& s) {
  if (is_blank(s)) return {};
  if (s.is_text()) return _norm(std::string_view(s.as_text()));
  return _norm(std::string_view(to_text(s)));
}

std::optional<double> _to_float(std::string_view v) {
  const std::string_view t = trim(v);
  if (t.find(kNbsp) == std::string_view::npos && t.find('\'') == std::string_view::npos &&
      t.find(',') == std::string_view::npos) {
    return parse_decimal(t);
  }
  // No-break spaces and apostrophes are dropped as digit grouping, while a comma is read as the
  // decimal sign: "12,500" gives 12.5, not 12500. An ordinary blank inside the text is left for
  // parse_decimal to judge.
  std::string cleaned = replace_all(t, kNbsp, "");
  cleaned = replace_all(cleaned, "'", "");
  cleaned = replace_all(cleaned, ",", ".");
  return parse_decimal(cleaned);
}

std::optional<double> _to_float(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNone:
      return std::nullopt;
    case Value::Kind::kInt:
      return static_cast<double>(v.as_int());
    case Value::Kind::kDouble:
      // NaN and infinity count as no number, so a cell holding one never enters a difference.
      if (!std::isfinite(v.as_double())) return std::nullopt;
      return v.as_double();
    case Value::Kind::kText:
      return _to_float(std::string_view(v.as_text()));
    default:
      return _to_float(std::string_view(to_text(v)));  // "True", a date-time: no number
  }
}

int _precision_for_unit(std::string_view unit, int default_precision) {
  return unit == "шт" ? 0 : default_precision;
}

std::string _fmt(std::optional<double> v, int precision) {
  if (!v || !std::isfinite(*v)) return "-";
  // Taken before the precision is applied, so floating-point noise such as 3.0000000001 shows as
  // "3" at any precision.
  if (const std::optional<double> whole = near_integer(*v)) return integer_digits(*whole);
  std::string text = format_fixed(*v, precision);
  // Zeros are cut only after a decimal point: "12.50" becomes "12.5", but 99.7 at precision 0
  // gives "100", which must not shrink to "1".
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

std::string _fmt_by_unit(std::optional<double> v, std::string_view unit, int default_precision) {
  return _fmt(v, _precision_for_unit(unit, default_precision));
}

std::string _display_value(const Value& raw, std::optional<double> num, std::string_view unit) {
  // A number with a unit is reformatted; without a unit the cell's own text is kept, even if it
  // could be read as a number.
  if (num && !unit.empty()) return _fmt_by_unit(num, unit);
  if (is_empty_value(raw)) return "-";
  std::string text(trim(to_text(raw)));
  return text.empty() ? "-" : text;
}

bool _is_revision_field(std::string_view label, std::string_view field) {
  if (contains(_norm(label), "ревиз")) return true;
  const std::string nf = _norm(field);
  // The leading blanks keep a word such as "prev." from matching. Since _norm trims the name,
  // these two tokens also need another word before them.
  return contains(nf, "revision") || contains(nf, " draw rev") || contains(nf, " rev.");
}

std::string _fmt_revision_value(const Value& raw, std::optional<double> num) {
  if (is_empty_value(raw)) return "-";
  const std::string raw_str(trim(to_text(raw)));
  // A whole revision number loses its written form, so "01" with num 1 shows as "1". A revision
  // without a number, or with a fractional one, stays as typed.
  if (!num) return raw_str.empty() ? "-" : raw_str;
  if (std::isfinite(*num)) {
    if (const std::optional<double> whole = near_integer(*num)) return integer_digits(*whole);
  }
  return raw_str.empty() ? _fmt(num, 0) : raw_str;
}

std::string _normalize_ral_value(const Value& raw) {
  const std::string text = trimmed_blank_text(raw);
  if (text.empty()) return "-";
  static const Regex prefix("^" + space_class() + "*ral" + space_class() + "*", Regex::kCaseless);
  std::string rest(trim(replace_or_keep(prefix, text, "")));
  // "RAL 7035" becomes "7035"; a bare "RAL" leaves nothing after the cut, so the full text is
  // returned instead.
  return rest.empty() ? text : rest;
}

std::string _normalize_coating_value(const Value& raw) {
  const std::string text = trimmed_blank_text(raw);
  if (text.empty()) return "-";
  static const Regex coating_system("coating" + space_class() + "*system", Regex::kCaseless);
  static const Regex system_word("\\bsystem\\b", Regex::kCaseless);
  // The two-word phrase must be replaced before the single word, or "Coating System 1" would end
  // as "Coating Система 1" instead of "Система 1". The word boundaries of the second pattern leave
  // longer words that contain "system" alone.
  std::string v = replace_or_keep(coating_system, text, "Система");
  v = collapse_space(replace_or_keep(system_word, v, "Система"));
  return v.empty() ? text : v;
}

std::string _compact_coating_value(const Value& raw) {
  const std::string v = _normalize_coating_value(raw);
  // Works on the normalised text, so "Coating System C3" arrives as "Система C3" and is cut to
  // "C3". The word alone does not match and is returned whole.
  static const Regex named("^система" + space_class() + "+(.+)$", Regex::kCaseless);
  std::optional<RegexMatch> m;
  try {
    m = named.search(v);
  } catch (const RegexError&) {
    return v;
  }
  if (!m) return v;
  std::string part(trim(m->group(1)));
  return part.empty() ? v : part;
}

std::string _format_dimension_token(const Value& token) {
  const std::string text = trimmed_blank_text(token);
  if (text.empty()) return {};
  const std::optional<double> num = _to_float(std::string_view(text));
  if (!num) return text;
  double whole = 0.0;
  // The decimal sign is looked for in the text because the number cannot show it: "12,0" is taken
  // as metres and gives "12 000", while "12" stays "12". A value of 100 or more is never scaled,
  // even with a decimal sign.
  if (std::fabs(*num) < 100.0 && text.find_first_of(".,") != std::string::npos) {
    whole = std::nearbyint(*num * 1000.0);  // written in metres; ties to even
  } else if (const std::optional<double> n = near_integer(*num)) {
    whole = *n;
  } else {
    return _fmt(num);
  }
  return group_thousands(whole);
}

std::string _format_dimension_value(const Value& raw) {
  const std::string text = trimmed_blank_text(raw);
  if (text.empty()) return "-";
  // Accepts the Latin x, the Cyrillic х and the multiplication sign, with any white space around
  // them.
  static const Regex separator(space_class() + "*[xх×]" + space_class() + "*", Regex::kCaseless);
  std::vector<RegexMatch> cuts;
  try {
    cuts = separator.find_all(text);
  } catch (const RegexError&) {
    cuts.clear();
  }
  std::vector<std::string> parts;
  std::size_t last = 0;
  // Cuts the text from the end of the last separator up to the given offset and drops empty
  // pieces. The call after the loop adds the piece behind the final separator.
  auto take = [&](std::size_t end) {
    std::string part(trim(std::string_view(text).substr(last, end - last)));
    if (!part.empty()) parts.push_back(std::move(part));
  };
  for (const RegexMatch& m : cuts) {
    take(m.begin);
    last = m.end;
  }
  take(text.size());
  // With fewer than two pieces the whole text is formatted as one token, stray separator included;
  // a failed search ends here too. Otherwise each piece is judged on its own: "0,2x0,3x12" gives
  // "200 x 300 x 12".
  if (parts.size() < 2) return _format_dimension_token(Value(text));
  std::vector<std::string> shown;
  shown.reserve(parts.size());
  for (const std::string& p : parts) shown.push_back(_format_dimension_token(Value(p)));
  return join(shown, " x ");
}

std::optional<std::string> _display_special_value(std::string_view label, const Value& raw, std::optional<double>,
                                                  std::string_view) {
  const std::string nl = _norm(label);
  if (nl == "ral") return _normalize_ral_value(raw);
  if (nl == "тип покрытия") return _normalize_coating_value(raw);
  if (nl == "габарит bxhxl") return _format_dimension_value(raw);
  // No value means that the label has no special form; this differs from "-", which is a finished
  // display text for an empty cell.
  return std::nullopt;
}

bool has_any_token(std::string_view text, std::span<const std::string_view> tokens) {
  for (std::string_view token : tokens) {
    if (contains(text, token)) return true;
  }
  return false;
}

bool _is_total_scope(std::string_view nf) { return has_any_token(nf, TOTAL_SCOPE_MARKS); }

bool _is_per_item_scope(std::string_view nf) { return has_any_token(nf, PER_PIECE_MARKS); }

std::string _delta_str(std::optional<double> old_v, std::optional<double> new_v, std::string_view unit) {
  if (!old_v || !new_v) return "-";
  const double d = *new_v - *old_v;
  if (!std::isfinite(d)) return "-";
  // Differences within rounding noise give a plain "0" with neither sign nor unit.
  if (std::fabs(d) < 1e-9) return "0";
  std::string out = d > 0 ? "+" : "−";
  // The sign has already been written, as a true minus rather than a hyphen, so only the magnitude
  // is formatted: 10 to 7.5 in "кг" gives "−2,5 кг".
  out += _fmt_by_unit(std::fabs(d), unit);
  if (!unit.empty()) {
    out += ' ';
    out += unit;
  }
  return out;
}

const Vocab& _get_vocab(std::string_view profile_id) {
  for (std::string_view id : _HARDWARE_PROFILES) {
    if (!profile_id.empty() && profile_id == id) return _VOCAB_HARDWARE;
  }
  // An empty or unlisted profile id gets the steel vocabulary.
  return _VOCAB_STEEL;
}

// The label picks a branch, and the normalised header or the section family narrows the wording
// within it. A branch that finds nothing does not return but falls through to the last lines,
// where a duplicate gets its header appended.
std::string _field_label_for_display(const FieldDelta& fd, bool duplicate,
                                     const std::pair<std::string, std::string>* profile_family_pair) {
  const std::string& label = fd.label;
  const std::string name = _norm(fd.field);
  auto family = [&](std::string_view code) {
    // Either side is enough, so a changed section still gets a specific name, and the order of the
    // tests decides: from sheet to pipe, "Ширина" becomes "Толщина листа". A null pair matches no
    // family.
    return profile_family_pair && (profile_family_pair->first == code || profile_family_pair->second == code);
  };
  const bool per_item = _is_per_item_scope(name);
  const bool total = _is_total_scope(name);
  // A header may carry both kinds of mark; the per-piece one then wins.
  const std::string suffix = per_item ? " (1 шт.)" : (total ? " (всего)" : "");
  // A narrower test than per_item: "1шт" or "на 1" sets per_item but not this flag.
  const bool one_piece = contains(name, "1 шт") || contains(name, "1pc") || contains(name, "1 pc");
  const bool plus3 = contains(name, "+3%") || contains(name, "+3");

  if (label == "Ширина") {
    if (family("sheet_hot_rolled")) return "Толщина листа";
    if (family("pipe_round_welded") || family("pipe_round_seamless")) return "Толщина стенки";
    if (family("rhs_shs_welded")) return "Ширина профиля";
  } else if (label == "Высота") {
    if (family("pipe_round_welded") || family("pipe_round_seamless")) return "Диаметр трубы";
    if (family("rhs_shs_welded")) return "Высота профиля";
  } else if (label == LABEL_QTY) {
    if (plus3) return "Кол-во (+3%)";
    if (contains(name, "чист")) return "Кол-во (чист.)";
  } else if (label == LABEL_WEIGHT) {
    // Tested first, so a header that also has "+3" or "чист" is still named as the weight of 1000
    // pieces.
    if (contains(name, "1000")) return "Вес 1000 шт.";
    if (plus3) return "Вес всех (+3%)";
    if (contains(name, "чист")) return "Вес всех (чист.)";
  } else if (label == LABEL_TOTAL_WEIGHT) {
    if (one_piece) return "Вес 1 шт.";
    if (total) return "Вес всего";
  } else if (label == LABEL_COATING_TYPE) {
    return "Система";
  } else if (label == LABEL_COATING_AREA || label == "Площадь ОГЗ") {
    if (per_item) return label + " (1 шт.)";
    if (total) return label + " (всего)";
    return label;
  } else if (label == LABEL_RAL) {
    return "RAL";
  } else if (label == LABEL_WELD_WEIGHT || label == LABEL_NET_WEIGHT) {
    if (one_piece) return label + " (1 шт.)";
    if (total) return label + " (всех)";
  } else if (label == LABEL_SYSTEM_ID) {
    if (contains(name, "assembly mark guid")) return "ASSEMBLY MARK GUID";
    if (contains(name, "guid")) return "GUID";
    return "Системный ID";
  } else if (label == LABEL_DRAWING_REVISION) {
    if (contains(name, "abs block")) return "Ревизия чертежа (ABS Block)";
    if (contains(name, "abs eblock")) return "Ревизия чертежа (ABS EBlock)";
    if (contains(name, "shop drawing")) return "Ревизия чертежа (Shop Drawing)";
    if (contains(name, "sp drawing")) return "Ревизия чертежа (SP Drawing)";
  } else if (label == LABEL_AKZ_AREA) {
    if (contains(name, "coating system1")) return "АКЗ (Система 1)" + suffix;
    if (contains(name, "coating system2")) return "АКЗ (Система 2)" + suffix;
    return "Площадь АКЗ" + suffix;
  } else if (label == LABEL_UNPAINTED_AREA) {
    return "Неокраш. поверхность" + suffix;
  } else if (label == LABEL_PAINTED_AREA) {
    if (contains(name, "painting qty")) return "Окраска" + suffix;
  } else {
    // The group takes the kind out of the brackets: "S[м2] под ОГЗ (R90)" becomes "ОГЗ R90" plus
    // the scope suffix. The option makes $ match only at the very end, not before a final line
    // break.
    static const Regex primer_kind("^S\\[м2\\] грунт ОГЗ \\((.+)\\)$", Regex::kDollarEndOnly);
    static const Regex area_kind("^S\\[м2\\] под ОГЗ \\((.+)\\)$", Regex::kDollarEndOnly);
    std::optional<RegexMatch> m;
    try {
      if ((m = primer_kind.search(label))) return "Грунт ОГЗ " + std::string(m->group(1)) + suffix;
      if ((m = area_kind.search(label))) return "ОГЗ " + std::string(m->group(1)) + suffix;
    } catch (const RegexError&) {
      // a label that is not UTF-8 takes the rules below
    }
    // Reached by labels without a bracketed kind, so these give the general name.
    if (label == "S[м2] под ОГЗ") return "Площадь ОГЗ" + suffix;
    if (starts_with(label, "S[м2] грунт ОГЗ")) return "Грунт ОГЗ" + suffix;
  }
  // Two columns sorted under one label would look the same, so the header as it stands in the
  // record tells them apart.
  if (duplicate) return label + " [" + fd.field + "]";
  return label;
}

}  // namespace zelpan::impact
