// Header rows and column resolution of the profile-driven reader. Header texts are lower case (norm) and
// every test here is a substring test on them, so a word also matches inside a longer word; the profile's
// keywords are used as the profile writes them.

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/text.h"
#include "parser/excel_parser_v2.h"

namespace zelpan {

namespace {

using Words = std::initializer_list<std::string_view>;

// The words are compared as written, so a table entry with a capital letter would never match a
// normalised header.
bool contains_any(std::string_view text, Words words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

// An empty list gives true. A column without search keywords therefore passes the keyword test on
// each header, and the sub keyword alone decides.
bool contains_all(std::string_view text, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) { return contains(text, w); });
}

// Sub keywords that stand for several spellings of the same column scope.
struct SubKeywordVariants {
  // Compared for equality with the normalised sub keyword of the profile; a keyword that equals no
  // entry gets a plain substring test instead.
  std::string_view sub_keyword;
  Words variants;
};
// "всех" and "всего" carry the same spellings, so a profile that asks for "всех" also accepts a
// header such as "масса всего, кг". Each list repeats its own keyword, because a listed keyword is
// tested through its variants alone.
const std::array<SubKeywordVariants, 3> kSubKeywordVariants = {{
    {"1 шт", {"1 шт", "1шт", "1 pc", "1pc", "1 пшт"}},
    {"всех", {"всех", "всего", "all"}},
    {"всего", {"всего", "всех", "all"}},
}};

struct FieldAliases {
  std::string_view field;
  Words aliases;
};

// Second pass of the single-column search.
const std::array<FieldAliases, 8> kColumnAliases = {{
    {"quantity", {"кол-во", "количество"}},
    {"axis", {"ряд/ось", "ось"}},
    {"weight_total_1", {"вес нетто", "вес брутто", "масса марки"}},
    {"weight_total_all", {"вес нетто", "вес брутто", "масса всех", "масса всего"}},
    {"total_weight_total_1", {"вес итого", "вес со сваркой", "вес изделия", "масса марки"}},
    {"total_weight_total_all", {"вес итого", "вес со сваркой", "вес изделия", "масса всех", "масса всего"}},
    {"area_total_all", {"s[м2] общая", "площадь отправочной марки"}},
    {"akz_area_total_all", {"s[м2] акз", "площадь покрытия акз", "sакз", "акз"}},
}};

// The multi-column search of the area totals; it knows more than the table above.
const std::array<FieldAliases, 4> kAreaAliases = {{
    {"area_total_all", {"s[м2] общая", "площадь отправочной марки"}},
    {"akz_area_total_all", {"s[м2] акз", "площадь покрытия акз", "sакз", "акз/огз", "акз"}},
    {"primer_area_total_all", {"грунт. осн", "грунт осн", "грунт"}},
    {"unpainted_area_total_all", {"не окраш", "неокраш"}},
}};

// Returns a pointer into the constant table, or null for a field without a row. The name must
// match exactly.
template <std::size_t N>
const FieldAliases* aliases_of(const std::array<FieldAliases, N>& table, std::string_view field) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const FieldAliases& a) { return a.field == field; });
  return it == table.end() ? nullptr : &*it;
}

// Having a row in kAreaAliases is what lets a field resolve to several columns, so adding a row
// there also changes how resolve_columns treats that field.
bool is_area_total(std::string_view name) { return aliases_of(kAreaAliases, name) != nullptr; }

// How a column definition is recognised by the canonical meaning of a header.
enum class Scope { kAny, kPerItemWeight, kTotalWeight, kTotalScope };
// A header fits a rule when its canonical name is one of `canonicals` and its text also passes the
// scope test.
struct SemanticRule {
  std::string_view column;
  Words canonicals;
  Scope scope;
};
// The per-item and total weights share their canonical names, so only the scope separates them:
// "масса 1 шт" can serve weight_total_1 and "масса всех" can serve weight_total_all. A column
// listed here no longer matches by its own name unless that name is among its canonicals.
const std::array<SemanticRule, 11> kSemanticRules = {{
    {"revision", {"drawing_revision"}, Scope::kAny},
    {"coating_type", {"coating_system"}, Scope::kAny},
    {"ral_color", {"coating_color", "ral"}, Scope::kAny},
    {"weight_total_1", {"weight_total", "weight_net"}, Scope::kPerItemWeight},
    {"total_weight_total_1", {"weight_total", "weight_net"}, Scope::kPerItemWeight},
    {"weight_total_all", {"weight_total", "weight_net"}, Scope::kTotalWeight},
    {"total_weight_total_all", {"weight_total", "weight_net"}, Scope::kTotalWeight},
    {"area_total_all", {"painting_qty"}, Scope::kTotalScope},
    {"akz_area_total_all", {"fire_area", "akz_area"}, Scope::kTotalScope},
    {"primer_area_total_all", {"primer_area"}, Scope::kTotalScope},
    {"unpainted_area_total_all", {"unpainted_area"}, Scope::kTotalScope},
}};

// Without a profile the lookup gets an empty profile id.
FieldSemanticsPtr semantics_of(std::string_view header_text, const BOMProfile* profile) {
  return resolve_field_semantics(Value(header_text),
                                 profile ? std::string_view(profile->profile_id) : std::string_view());
}

}  // namespace

HeaderRows UniversalExcelParser::find_header_rows_from_preview(const std::vector<SheetRow>& preview_rows,
                                                               const BOMProfile& profile) {
  const HeaderDetect& hd = profile.header_detect;
  for (std::size_t i = 0; i < preview_rows.size(); ++i) {
    // The cells are joined before the test, so the keywords may stand in different cells and in
    // any order.
    const std::string text = norm(Value(row_text_values(preview_rows[i], HEADER_SCAN_COLS)));
    if (!contains_all(text, hd.required_keywords)) continue;
    // The groups are alternatives, while the words inside one group are all required. With groups
    // {"марка", "масса"} and {"поз"}, a row reading "поз. кол-во" passes through the second. An
    // empty outer list switches this test off.
    if (!hd.any_of_keywords.empty() &&
        std::none_of(hd.any_of_keywords.begin(), hd.any_of_keywords.end(),
                     [&](const std::vector<std::string>& group) { return contains_all(text, group); })) {
      continue;
    }
    HeaderRows found;
    // The preview index starts at 0 and sheet rows at 1: index 4 gives header row 5 and, below,
    // sub-header row 6.
    found.header_row = static_cast<std::int64_t>(i + 1);
    // The size test must come before the access to the next row; a header in the last preview row
    // simply gets no sub-header row.
    if (hd.has_sub_row && i + 1 < preview_rows.size() && !looks_like_data_row_values(preview_rows[i + 1])) {
      found.sub_row = static_cast<std::int64_t>(i + 2);
    }
    return found;
  }
  return {};
}

ColumnMap UniversalExcelParser::resolve_columns(const HeaderMap& header_map, const BOMProfile& profile) {
  ColumnMap out;
  for (const ColumnDef& def : profile.columns) {
    // Area totals try the multi-column search first. When it finds nothing they fall through to
    // the single-column search, whose keyword and alias passes do not demand a total word:
    // "площадь покрытия акз" is refused by find_columns but can still be found by alias in
    // find_column.
    if (is_area_total(def.name)) {
      std::vector<std::int64_t> found = find_columns(header_map, def, &profile);
      // A single hit is stored as a plain column, so extraction later keeps the cell as read
      // instead of turning it into a sum.
      if (found.size() == 1) {
        out.set(def.name, found.front());
        continue;
      }
      if (found.size() > 1) {
        out.set(def.name, std::move(found));
        continue;
      }
    }
    const std::optional<std::int64_t> col = find_column(header_map, def, &profile);
    if (col) {
      out.set(def.name, *col);
    } else if (def.fallback_col) {
      // The fixed column is taken whatever its header says.
      out.set(def.name, *def.fallback_col);
    } else {
      // The entry is stored even when nothing was found, so the map covers each profile column
      // name.
      out.set(def.name, std::monostate());
    }
  }
  return out;
}

std::vector<std::int64_t> UniversalExcelParser::find_columns(const HeaderMap& header_map, const ColumnDef& col_def,
                                                             const BOMProfile* profile) {
  const FieldAliases* aliases = aliases_of(kAreaAliases, col_def.name);
  std::vector<std::int64_t> out;
  for (const HeaderColumn& hc : header_map) {
    const std::string h = norm(Value(hc.text));
    // The scope test stands in for the profile's own keywords: neither search_keywords nor
    // sub_keyword is consulted in this search.
    if (!is_total_scope_header(h)) continue;
    if ((aliases && contains_any(h, aliases->aliases)) ||
        semantic_column_matches(col_def, hc.text, semantics_of(hc.text, profile))) {
      // A column listed twice would be added twice to the row's sum. The order follows the header
      // map, which is ascending.
      if (std::find(out.begin(), out.end(), hc.column) == out.end()) out.push_back(hc.column);
    }
  }
  return out;
}

std::optional<std::int64_t> UniversalExcelParser::find_column(const HeaderMap& header_map, const ColumnDef& col_def,
                                                              const BOMProfile* profile) {
  // Normalised once and kept parallel to header_map by index, since up to three passes read them.
  std::vector<std::string> texts;
  texts.reserve(header_map.size());
  for (const HeaderColumn& hc : header_map) texts.push_back(norm(Value(hc.text)));

  // Each pass covers the whole header before the next begins, so a keyword hit in column 9 beats
  // an alias hit in column 2. Within a pass the leftmost column wins because the map is ascending.
  for (std::size_t i = 0; i < header_map.size(); ++i) {
    if (contains_all(texts[i], col_def.search_keywords) && sub_keyword_matches(texts[i], col_def.sub_keyword)) {
      return header_map[i].column;
    }
  }
  if (const FieldAliases* aliases = aliases_of(kColumnAliases, col_def.name)) {
    for (std::size_t i = 0; i < header_map.size(); ++i) {
      // The sub keyword still applies to aliases: with "1 шт", the alias "вес нетто" accepts "вес
      // нетто 1 шт" and refuses "вес нетто всех".
      if (sub_keyword_matches(texts[i], col_def.sub_keyword) && contains_any(texts[i], aliases->aliases)) {
        return header_map[i].column;
      }
    }
  }
  // The meaning is looked up from the original header text, while the sub keyword is tested on the
  // normalised one.
  for (std::size_t i = 0; i < header_map.size(); ++i) {
    if (sub_keyword_matches(texts[i], col_def.sub_keyword) &&
        semantic_column_matches(col_def, header_map[i].text, semantics_of(header_map[i].text, profile))) {
      return header_map[i].column;
    }
  }
  return std::nullopt;
}

bool UniversalExcelParser::sub_keyword_matches(std::string_view header_text,
                                               const std::optional<std::string>& sub_keyword) {
  // No sub keyword, or an empty one, sets no limit on the header.
  if (!sub_keyword || sub_keyword->empty()) return true;
  const std::string h = norm(Value(header_text));
  const std::string k = norm(Value(*sub_keyword));
  for (const SubKeywordVariants& v : kSubKeywordVariants) {
    // A listed keyword is settled here, whether it matches or not, and does not reach the plain
    // test below.
    if (v.sub_keyword == k) return contains_any(h, v.variants);
  }
  return contains(h, k);
}

std::string_view UniversalExcelParser::weight_header_kind(std::string_view header_text) {
  const std::string h = norm(Value(header_text));
  // Per-item words first: a header holding both "1 шт" and "всех" is per item.
  if (contains_any(h, {"масса марки", "масса 1 шт", "масса 1шт", "1 шт", "1шт", "per item", "each"})) {
    return "per_item";
  }
  // A header with neither kind of word, such as "масса, кг", is "unknown" and so satisfies neither
  // weight scope in semantic_column_matches.
  if (contains_any(h, {"масса всех", "масса всего", "всех", "всего", "all", "итого"})) return "total";
  return "unknown";
}

// Not interchangeable with weight_header_kind, as the word lists differ: "масса марки всего" is
// per item there but has total scope here, and "total" counts only here. Per-item words win in
// both.
bool UniversalExcelParser::is_total_scope_header(std::string_view header_text) {
  const std::string h = norm(Value(header_text));
  if (contains_any(h, {"1 шт", "1шт", "1 pc", "1pc", "per item", "на 1"})) return false;
  return contains_any(h, {"всех", "всего", "all", "итого", "total", "∑всех", "∑ всех"});
}

bool UniversalExcelParser::semantic_column_matches(const ColumnDef& col_def, std::string_view header_text,
                                                   const FieldSemanticsPtr& sem) {
  // A header without a known meaning matches no column; the null test also protects the access
  // that follows.
  if (!sem || sem->canonical.empty()) return false;
  const std::string_view canonical = sem->canonical;
  const auto rule = std::find_if(kSemanticRules.begin(), kSemanticRules.end(),
                                 [&](const SemanticRule& r) { return r.column == col_def.name; });
  // Any other column is recognised by a canonical name equal to its own ("dp", "element_name", ...).
  if (rule == kSemanticRules.end()) return canonical == col_def.name;
  const auto& names = rule->canonicals;
  // A column with a rule is decided by the rule alone, with no return to the comparison by its own
  // name.
  if (std::find(names.begin(), names.end(), canonical) == names.end()) return false;
  switch (rule->scope) {
    case Scope::kAny: return true;
    case Scope::kPerItemWeight: return weight_header_kind(header_text) == "per_item";
    case Scope::kTotalWeight: return weight_header_kind(header_text) == "total";
    case Scope::kTotalScope: return is_total_scope_header(header_text);
  }
  return false;
}

}  // namespace zelpan
