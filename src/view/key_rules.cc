/*
 * Decides which columns may serve as a comparison key and which to suggest, from tables per
 * profile. Names are compared in the form _norm_header_text gives, so line breaks, case and star
 * marks do not matter. For a suggestion, the profile's recipe is run look-up by look-up through
 * _header_like. For a remembered key, _resolve_headers_by_norm maps the fields to the present
 * headers and _is_unsafe_key_field then judges each one. Identity rules are asked before the
 * general warnings and so override them. The functions keep no state; the tables are constants.
 */
#include "view/key_rules.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/text.h"
#include "semantics/field_semantics.h"

namespace zelpan {

namespace {

// ---- Rule tables ----------------------------------------------------------------------------------------

// A "contains" rule: the name holds every `all` text and, when `any` has entries, at least one of them.
// Empty entries are unused places.
struct ContainsRule {
  std::array<std::string_view, 2> all;
  std::array<std::string_view, 2> any;
};

// Columns that identify a row under one profile and are therefore accepted as key fields whatever
// the general warnings say. `equals` takes the entire normalised name, `contains` parts of it; one
// hit in either is enough.
struct IdentityRule {
  std::string_view profile_id;
  std::array<std::string_view, 3> equals;
  std::array<ContainsRule, 4> contains;
};

// The texts are compared as they stand with normalised names, so a new entry has to be written in
// lower case.
constexpr IdentityRule kIdentityRules[] = {
    {"km_kmd", {"марка", "mark", "dp"}, {}},
    {"km_kmd_simple", {"марка", "mark"}, {}},
    {"kmd_mto_aveva", {"position", "mark"}, {}},
    {"hardware_bom",
     {},
     {{{{"комплект"}, {}},
       {{"стандарт"}, {}},
       {{"класс", "проч"}, {}},
       {{"наименование"}, {"диаметр", "длина"}}}}},
    // An upper-case "Ё" survives the normalisation as "ё", hence both spellings.
    {"grating_fasteners", {}, {{{{"наименование", "комплект"}, {}}, {{"состав"}, {"крепеж", "крепёж"}}}}},
};

// Substrings of a normalised name that make a field unsafe as a key field, on top of the warnings.
constexpr std::string_view kUnsafeTokens[] = {
    "guid", "uuid", "rev.", "revision", "ревиз", "version", "drawing revision", "position status", "status",
};

// One look-up of a recommended key: the tokens of _header_like, and the tokens tried only when those
// find nothing. Empty entries are unused places.
struct KeyLookup {
  std::array<std::string_view, 3> tokens;
  std::array<std::string_view, 3> otherwise;
};

// The order of look-ups in a recipe is the order of the recommended key: here the "dp" column
// comes before the "марка" column.
constexpr KeyLookup kKmKmdRecipe[] = {{{"dp"}, {}}, {{"марка"}, {}}};
constexpr KeyLookup kKmKmdSimpleRecipe[] = {{{"марка"}, {}}, {{"mark"}, {}}};
constexpr KeyLookup kHardwareRecipe[] = {{{"комплект"}, {}},
                                         {{"наименование", "диаметр", "длина"}, {"наименование"}},
                                         {{"стандарт"}, {}},
                                         {{"класс", "прочности"}, {}}};
constexpr KeyLookup kGratingRecipe[] = {{{"наименование", "комплекта"}, {}}, {{"состав", "крепежа"}, {}}};
constexpr KeyLookup kAvevaRecipe[] = {{{"mark"}, {}}, {{"position"}, {}}};
// Every profile without a recipe of its own: each look-up that finds a header adds it.
constexpr KeyLookup kOtherRecipe[] = {
    {{"dp"}, {}},    {{"марка"}, {}},        {{"mark"}, {}},     {{"position"}, {}},
    {{"позиц"}, {}}, {{"наименование"}, {}}, {{"комплект"}, {}}, {{"состав", "крепежа"}, {}},
};

// The span does not own its look-ups. It points at the arrays above, which live as long as the
// program.
struct KeyRecipe {
  std::string_view profile_id;
  std::span<const KeyLookup> lookups;
};

constexpr KeyRecipe kRecipes[] = {
    {"km_kmd", kKmKmdRecipe},
    {"km_kmd_simple", kKmKmdSimpleRecipe},
    {"hardware_bom", kHardwareRecipe},
    {"grating_fasteners", kGratingRecipe},
    {"kmd_mto_aveva", kAvevaRecipe},
};

// ---- Helpers --------------------------------------------------------------------------------------------

bool holds(std::string_view name, std::string_view part) { return name.find(part) != std::string_view::npos; }

bool matches(const ContainsRule& rule, std::string_view name) {
  // Guards against unused places. The rule arrays are padded with empty rules, and without this
  // flag such a rule would match every name.
  bool used = false;
  for (std::string_view part : rule.all) {
    if (part.empty()) continue;
    if (!holds(name, part)) return false;
    used = true;
  }
  if (!used) return false;
  // For "наименование" with "диаметр" or "длина", a plain "наименование" fails here, while
  // "наименование, длина" passes.
  const bool any_given = std::any_of(rule.any.begin(), rule.any.end(), [](std::string_view p) { return !p.empty(); });
  if (!any_given) return true;
  return std::any_of(rule.any.begin(), rule.any.end(),
                     [&](std::string_view p) { return !p.empty() && holds(name, p); });
}

// The letters and digits that glue a token to its neighbours; everything else, "_" and "ё" included, is
// a word boundary. Upper case counts too, since the match ignores case.
bool is_word_char(char32_t cp) {
  // The Cyrillic range runs from "А" to "я" in both cases. "ё" is U+0451, just past its end, and
  // so counts as a boundary.
  return (cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9') ||
         (cp >= U'\u0410' && cp <= U'\u044F');
}

// Needs pos above 0, which holds_word checks first; at 0 the index would wrap round. It steps back
// over UTF-8 continuation bytes to the lead byte: for "кdp" and pos 2 it passes byte 1 and decodes
// from byte 0. The limit of four is the longest UTF-8 sequence and bounds the walk in malformed
// text.
char32_t code_point_before(std::string_view s, std::size_t pos) {
  std::size_t start = pos;
  do {
    --start;
  } while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && pos - start < 4);
  return decode_utf8(s, start);
}

bool holds_word(std::string_view name, std::string_view token) {
  // A rejected hit does not end the search. In "marking mark" the hit at 0 fails because "i"
  // follows, and the one at 8 succeeds.
  for (std::size_t at = name.find(token); at != std::string_view::npos; at = name.find(token, at + 1)) {
    const std::size_t end = at + token.size();
    if (at > 0 && is_word_char(code_point_before(name, at))) continue;
    std::size_t next = end;
    if (end < name.size() && is_word_char(decode_utf8(name, next))) continue;
    return true;
  }
  return false;
}

// Removes every "(", one or more "*" and ")" in a row.
std::string drop_star_marks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '(') {
      std::size_t j = i + 1;
      while (j < s.size() && s[j] == '*') ++j;
      // At least one star is required, so "()" stays, as does an unclosed "(*". "mark(**)" becomes
      // "mark".
      if (j > i + 1 && j < s.size() && s[j] == ')') {
        i = j + 1;
        continue;
      }
    }
    out.push_back(s[i]);
    ++i;
  }
  return out;
}

// Expects an id already passed through _key_profile_id, since the comparison is exact. An id
// without a recipe, "generic" included, gets kOtherRecipe.
std::span<const KeyLookup> recipe_of(std::string_view profile_id) {
  for (const KeyRecipe& recipe : kRecipes) {
    if (recipe.profile_id == profile_id) return recipe.lookups;
  }
  return kOtherRecipe;
}

}  // namespace

std::string _key_profile_id(std::string_view profile_id) {
  std::string id = to_lower(trim(profile_id));
  return id.empty() ? std::string("generic") : id;
}

std::string _norm_header_text(std::string_view text) {
  if (text.empty()) return {};
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // Runs before the trim, so that a no-break space at either end is trimmed like an ordinary one.
  // The find spares rebuilding the string when there is nothing to replace.
  if (out.find("\xC2\xA0") != std::string::npos) out = replace_all(out, "\xC2\xA0", " ");
  if (out.find("ё") != std::string::npos) out = replace_all(out, "ё", "е");
  // Spaces are collapsed last because removing a star mark can leave two in a row: "a (*) b" first
  // becomes "a  b".
  return collapse_space(drop_star_marks(to_lower(trim(out))));
}

std::string _norm_header_name(const Value& value) {
  if (value.is_none()) return {};
  return value.is_text() ? _norm_header_text(value.as_text()) : _norm_header_text(to_text(value));
}

// Tries three passes from strict to loose and returns the header in its original spelling. A
// stricter pass wins over an earlier column: for "mark" with "Marking" and "Part mark", the second
// is returned, because only there is "mark" a whole word. Within a pass the first header wins.
// Without any non-empty token there is no result, as otherwise the first header would match.
std::optional<std::string> _header_like(const std::vector<std::string>& headers,
                                        std::span<const std::string_view> tokens) {
  std::vector<std::string> wanted;
  for (std::string_view token : tokens) {
    if (token.empty()) continue;
    wanted.push_back(_norm_header_text(token));
  }
  if (wanted.empty()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const std::string& header : headers) names.push_back(_norm_header_text(header));

  // With several tokens no whole name is compared, since the tokens may stand in any order and
  // with other words between them.
  if (wanted.size() == 1) {
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (names[i] == wanted[0]) return headers[i];
    }
  }
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& t) { return holds_word(names[i], t); })) {
      return headers[i];
    }
  }
  // Last resort for tokens that are word stems: "позиц" is found inside "позиция", which the
  // whole-word pass rejects.
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (std::all_of(wanted.begin(), wanted.end(), [&](const std::string& t) { return holds(names[i], t); })) {
      return headers[i];
    }
  }
  return std::nullopt;
}

std::optional<std::string> _header_like(const std::vector<std::string>& headers,
                                        std::initializer_list<std::string_view> tokens) {
  return _header_like(headers, std::span<const std::string_view>(tokens.begin(), tokens.size()));
}

std::vector<std::string> _resolve_headers_by_norm(const std::vector<std::string>& headers,
                                                  const std::vector<std::string>& fields) {
  // The pointers refer to elements of `headers`, which must not change while the map is in use.
  // emplace keeps the first header when two normalise alike.
  std::unordered_map<std::string, const std::string*> by_norm;
  for (const std::string& header : headers) {
    std::string name = _norm_header_text(header);
    if (!name.empty()) by_norm.emplace(std::move(name), &header);
  }
  std::vector<std::string> out;
  for (const std::string& field : fields) {
    const std::string* mapped = nullptr;
    // An exact name goes first, so that a field is not diverted to another header with the same
    // normalised form. Otherwise the present spelling is returned: saved "марка" resolves to the
    // header "Марка(*)".
    if (std::find(headers.begin(), headers.end(), field) != headers.end()) {
      mapped = &field;
    } else if (auto hit = by_norm.find(_norm_header_text(field)); hit != by_norm.end()) {
      mapped = hit->second;
    }
    // Fields without a header are left out, and two fields that lead to one header give it once.
    // The order is that of `fields`.
    if (mapped && std::find(out.begin(), out.end(), *mapped) == out.end()) out.push_back(*mapped);
  }
  return out;
}

bool _is_profile_identity_key_field(std::string_view profile_id, std::string_view field_name) {
  const std::string id = _key_profile_id(profile_id);
  for (const IdentityRule& rule : kIdentityRules) {
    // A profile without a rule here, "generic" among them, has no identity fields and ends in
    // false.
    if (rule.profile_id != id) continue;
    const std::string name = _norm_header_text(field_name);
    for (std::string_view equal : rule.equals) {
      if (!equal.empty() && name == equal) return true;
    }
    return std::any_of(rule.contains.begin(), rule.contains.end(),
                       [&](const ContainsRule& c) { return matches(c, name); });
  }
  return false;
}

std::string _key_field_warning(std::string_view field_name) { return key_field_warning(Value(field_name)); }

std::string _profile_key_field_warning(std::string_view profile_id, std::string_view field_name) {
  if (_is_profile_identity_key_field(profile_id, field_name)) return {};
  return _key_field_warning(field_name);
}

bool _is_unsafe_key_field(std::string_view field_name, std::string_view profile_id) {
  // Must come first, or a warning could reject a column the profile is identified by. Under
  // "kmd_mto_aveva" the column "Position" passes here, but "Position status" is not an equal name
  // and falls to the "status" token below.
  if (_is_profile_identity_key_field(profile_id, field_name)) return false;
  if (!_key_field_warning(field_name).empty()) return true;
  const std::string name = _norm_header_text(field_name);
  // Tokens match anywhere in the name, not just as whole words. The dot in "rev." keeps this token
  // from hitting "reverse".
  return std::any_of(std::begin(kUnsafeTokens), std::end(kUnsafeTokens),
                     [&](std::string_view token) { return holds(name, token); });
}

std::vector<std::string> _sanitize_saved_key_fields(const std::vector<std::string>& headers,
                                                    const std::vector<std::string>& saved_fields,
                                                    std::string_view profile_id) {
  std::vector<std::string> resolved = _resolve_headers_by_norm(headers, saved_fields);
  for (const std::string& field : resolved) {
    // Drops the whole key rather than the one field, since a key with a part removed could stop
    // telling rows apart.
    if (_is_unsafe_key_field(field, profile_id)) return {};
  }
  return resolved;
}

std::vector<std::string> _recommended_key_fields(std::string_view profile_id,
                                                 const std::vector<std::string>& headers) {
  std::vector<std::string> out;
  for (const KeyLookup& lookup : recipe_of(_key_profile_id(profile_id))) {
    std::optional<std::string> found = _header_like(headers, lookup.tokens);
    // The looser tokens are tried when no header holds the first set: without a column naming
    // "наименование", "диаметр" and "длина" together, one with "наименование" is taken.
    if (!found && !lookup.otherwise.front().empty()) found = _header_like(headers, lookup.otherwise);
    if (!found) continue;
    const bool listed = std::find(headers.begin(), headers.end(), *found) != headers.end();
    // Two look-ups can find the same column: "Position / Позиция" answers both "position" and
    // "позиц" but is added once.
    if (listed && std::find(out.begin(), out.end(), *found) == out.end()) out.push_back(std::move(*found));
  }
  return out;
}

}  // namespace zelpan
