// Steel grade and section designation probes: pattern tests on the shape of a cell text, no catalogue.
#include <string>
#include <vector>

#include "core/lru_memo.h"
#include "core/regex.h"
#include "core/text.h"
#include "semantics/field_semantics.h"

namespace zelpan {

namespace {

// Every pattern is matched against the whole prepared text (upper case, blanks removed), ignoring case.
// Letters are Latin except the grade 09Г2С and "СТ3" with its suffixes, which are Cyrillic; "[A-Z]" never
// covers Cyrillic letters.
const std::string kSpace(kSpaceClass);

const std::string kSteelPatterns[] = {
    "[CS][0-9]{3,4}(?:[-/.]?[A-Z0-9]{1,6})?",  // S355, S355J2, C245
    "09Г2С(?:[-/.]?[A-Z0-9]{1,6})?",
    "СТ\\.?" + kSpace + "?3(?:СП|ПС|КП)?",
    "AISI" + kSpace + "?[0-9]{3,4}",
    "ASTM" + kSpace + "?[A-Z][0-9]{1,3}",
};

// A dimension is a whole number or a decimal with "." or ",".
#define ZELPAN_DIM "[0-9]+(?:[.,][0-9]+)?"
const std::string kProfilePatterns[] = {
    // A known section prefix, two to five dimensions joined by "X", any tail of letters, digits, "./-".
    "(?:PL|FB|FL|L|T|OD|ID|CHS|SHS|RHS|PIPE|TUBE|ROD|UB|UC|IPE|IPN|HEA|HEB|HEM|UPN|UNP|PFC)" ZELPAN_DIM
    "(?:X" ZELPAN_DIM "){1,4}[A-Z0-9./-]*",
    // Up to five letters and two to five dimensions, no tail.
    "[A-Z]{1,5}" ZELPAN_DIM "(?:X" ZELPAN_DIM "){1,4}",
    // Two to five bare dimensions.
    ZELPAN_DIM "X" ZELPAN_DIM "(?:X" ZELPAN_DIM "){0,3}",
};
#undef ZELPAN_DIM

template <std::size_t N>
std::vector<Regex> compile_all(const std::string (&patterns)[N]) {
  std::vector<Regex> out;
  out.reserve(N);
  for (const std::string& p : patterns) out.emplace_back(p, Regex::kCaseless);
  return out;
}

const std::vector<Regex>& steel_patterns() {
  static const std::vector<Regex> compiled = compile_all(kSteelPatterns);
  return compiled;
}

const std::vector<Regex>& profile_patterns() {
  static const std::vector<Regex> compiled = compile_all(kProfilePatterns);
  return compiled;
}

// Trimmed, upper case, every U+0020 removed (other white space stays).
std::string prepare(std::string_view text) {
  std::string s = to_upper(trim(text));
  std::erase(s, ' ');
  return s;
}

bool any_full_match(const std::vector<Regex>& patterns, std::string_view text) {
  try {
    for (const Regex& re : patterns) {
      if (re.full_match(text)) return true;
    }
  } catch (const RegexError&) {
    // A text too long for the match limit is no designation a person typed.
  }
  return false;
}

bool steel_grade_core(const std::string& text) {
  const std::string s = prepare(text);
  if (s.empty()) return false;
  return any_full_match(steel_patterns(), s);
}

bool profile_designation_core(const std::string& text) {
  std::string s = prepare(text);
  if (s.empty()) return false;
  // Sizes are often typed with a Cyrillic "х" or a multiplication sign: 100х6, 10×20.
  s = replace_all(s, "\u0425", "X");
  s = replace_all(s, "\u00D7", "X");
  return any_full_match(profile_patterns(), s);
}

std::string probe_text(const Value& value) { return is_blank(value) ? std::string() : to_text(value); }

}  // namespace

bool looks_like_steel_grade(const Value& value) {
  static LruMemo<std::string, bool> memo(4096);
  const std::string text = probe_text(value);
  return memo.get_or_compute(text, [&] { return steel_grade_core(text); });
}

bool looks_like_profile_designation(const Value& value) {
  static LruMemo<std::string, bool> memo(4096);
  const std::string text = probe_text(value);
  return memo.get_or_compute(text, [&] { return profile_designation_core(text); });
}

}  // namespace zelpan
