/*
 * Turns BOM profile records into ordered JSON objects and back, and saves and loads them as files.
 * Loading runs from the file through BOMProfile::from_dict, which hands nested objects to the
 * from_dict of the other records; the helpers at the top check each member's type on the way, so
 * the first bad value ends the load with a ProfileError. Saving takes the reverse path through
 * to_dict and to_json to an atomic write. Keys left out when writing rely on from_dict putting the
 * same default back, so both directions must change together. The lookups at the end return
 * pointers into the profile's own column list.
 */
#include "parser/bom_profile.h"

#include <limits>
#include <system_error>

namespace zelpan {

namespace fs = std::filesystem;

namespace {

// Typed access to the members of an object form. A member of the wrong type fails the whole record here,
// when the file is read, rather than later in the middle of reading a workbook.

[[noreturn]] void fail(std::string_view what) { throw ProfileError("Профиль BOM: " + std::string(what)); }

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Each from_dict calls this before looking up members, because find() on a non-object simply finds
// nothing. Without the check, a file holding [1, 2] would load as a profile made entirely of
// defaults, since no profile key is required.
const ordered_json& require_object(const ordered_json& d, std::string_view what) {
  if (!d.is_object()) fail(std::string(what) + " должно быть объектом JSON");
  return d;
}

// Null means the key is absent; a key present with JSON null gives a non-null pointer to that null
// value. The pointer refers into `d` and must not outlive it.
const ordered_json* member(const ordered_json& d, std::string_view key) {
  const auto it = d.find(key);
  return it == d.end() ? nullptr : &*it;
}

const ordered_json& required_member(const ordered_json& d, std::string_view key, std::string_view what) {
  const ordered_json* m = member(d, key);
  if (!m) fail("нет ключа " + quoted(key) + " в описании " + std::string(what));
  return *m;
}

std::string as_text(const ordered_json& v, std::string_view key) {
  if (!v.is_string()) fail("значение " + quoted(key) + " должно быть строкой");
  return v.get<std::string>();
}

// The fallback covers only an absent key. A present "" is kept as an empty text, and a JSON null
// fails as a wrong type.
std::string text_or(const ordered_json& d, std::string_view key, std::string_view fallback) {
  const ordered_json* m = member(d, key);
  return m ? as_text(*m, key) : std::string(fallback);
}

bool bool_or(const ordered_json& d, std::string_view key, bool fallback) {
  const ordered_json* m = member(d, key);
  if (!m) return fallback;
  if (!m->is_boolean()) fail("значение " + quoted(key) + " должно быть true или false");
  return m->get<bool>();
}

// The parser stores non-negative integers as unsigned, so 5 takes the first branch and -5 the
// second. The range check must come before the cast: 9223372036854775808 is one above the int64
// maximum and would otherwise turn negative. 5.0 is stored as floating point and is rejected.
std::int64_t as_integer(const ordered_json& v, std::string_view key) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      fail("значение " + quoted(key) + " слишком велико");
    }
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  }
  if (!v.is_number_integer()) fail("значение " + quoted(key) + " должно быть целым числом");
  return v.get<std::int64_t>();
}

std::vector<std::string> as_text_list(const ordered_json& v, std::string_view key) {
  if (!v.is_array()) fail("значение " + quoted(key) + " должно быть списком строк");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) fail("значение " + quoted(key) + " должно быть списком строк");
    out.push_back(e.get<std::string>());
  }
  return out;
}

std::vector<std::string> text_list_or_empty(const ordered_json& d, std::string_view key) {
  const ordered_json* m = member(d, key);
  return m ? as_text_list(*m, key) : std::vector<std::string>{};
}

// Inner lists are checked under the outer key, so an error in any group names the member the user
// can find in the file.
std::vector<std::vector<std::string>> groups_or_empty(const ordered_json& d, std::string_view key) {
  const ordered_json* m = member(d, key);
  if (!m) return {};
  if (!m->is_array()) fail("значение " + quoted(key) + " должно быть списком списков строк");
  std::vector<std::vector<std::string>> out;
  out.reserve(m->size());
  for (const auto& group : *m) out.push_back(as_text_list(group, key));
  return out;
}

// Starting from array() makes an empty list come out as []. A default-constructed value would be
// written as null, which as_text_list refuses when the profile is read back.
ordered_json text_list_json(const std::vector<std::string>& list) {
  ordered_json a = ordered_json::array();
  for (const auto& s : list) a.push_back(s);
  return a;
}

ordered_json groups_json(const std::vector<std::vector<std::string>>& groups) {
  ordered_json a = ordered_json::array();
  for (const auto& g : groups) a.push_back(text_list_json(g));
  return a;
}

// Keeps the order of the array, on which get_column depends when names repeat. One bad record
// fails the whole list; none is skipped.
template <class Record>
std::vector<Record> records_or_empty(const ordered_json& d, std::string_view key) {
  const ordered_json* m = member(d, key);
  if (!m) return {};
  if (!m->is_array()) fail("значение " + quoted(key) + " должно быть списком объектов");
  std::vector<Record> out;
  out.reserve(m->size());
  for (const auto& e : *m) {
    if (!e.is_object()) fail("значение " + quoted(key) + " должно быть списком объектов");
    out.push_back(Record::from_dict(e));
  }
  return out;
}

template <class Record>
ordered_json records_json(const std::vector<Record>& records) {
  ordered_json a = ordered_json::array();
  for (const auto& r : records) a.push_back(r.to_dict());
  return a;
}

}  // namespace

// --- ColumnDef ---

ordered_json ColumnDef::to_dict() const {
  ordered_json d = ordered_json::object();
  d["name"] = name;
  d["search_keywords"] = text_list_json(search_keywords);
  d["role"] = role;
  // An empty sub_keyword is left out just like an unset one, so both read back as unset.
  if (sub_keyword && !sub_keyword->empty()) d["sub_keyword"] = *sub_keyword;
  if (required) d["required"] = true;
  if (!display_label.empty()) d["display_label"] = display_label;
  // "str" must stay equal to the fallback in from_dict and the initialiser in the struct;
  // otherwise a column written without the key would read back with another type.
  if (data_type != "str") d["data_type"] = data_type;
  if (!unit.empty()) d["unit"] = unit;
  if (fallback_col) d["fallback_col"] = *fallback_col;
  return d;
}

ColumnDef ColumnDef::from_dict(const ordered_json& d) {
  require_object(d, "описание столбца");
  ColumnDef c;
  c.name = as_text(required_member(d, "name", "столбца"), "name");
  c.search_keywords = text_list_or_empty(d, "search_keywords");
  // Here and for "fallback_col", an explicit null counts as absent, unlike the other members,
  // where null is a type error.
  if (const ordered_json* m = member(d, "sub_keyword"); m && !m->is_null()) c.sub_keyword = as_text(*m, "sub_keyword");
  c.role = text_or(d, "role", "identity");
  c.required = bool_or(d, "required", false);
  c.display_label = text_or(d, "display_label", "");
  c.data_type = text_or(d, "data_type", "str");
  c.unit = text_or(d, "unit", "");
  if (const ordered_json* m = member(d, "fallback_col"); m && !m->is_null()) {
    c.fallback_col = as_integer(*m, "fallback_col");
  }
  return c;
}

// --- ComputedField ---

ordered_json ComputedField::to_dict() const {
  ordered_json d = ordered_json::object();
  d["name"] = name;
  d["expression"] = expression;
  if (!fallback_expression.empty()) d["fallback_expression"] = fallback_expression;
  if (!display_label.empty()) d["display_label"] = display_label;
  if (!unit.empty()) d["unit"] = unit;
  return d;
}

ComputedField ComputedField::from_dict(const ordered_json& d) {
  require_object(d, "описание вычисляемого поля");
  ComputedField f;
  f.name = as_text(required_member(d, "name", "вычисляемого поля"), "name");
  f.expression = as_text(required_member(d, "expression", "вычисляемого поля"), "expression");
  f.fallback_expression = text_or(d, "fallback_expression", "");
  f.display_label = text_or(d, "display_label", "");
  f.unit = text_or(d, "unit", "");
  return f;
}

// --- HeaderDetect ---

ordered_json HeaderDetect::to_dict() const {
  ordered_json d = ordered_json::object();
  d["required_keywords"] = text_list_json(required_keywords);
  d["any_of_keywords"] = groups_json(any_of_keywords);
  d["has_sub_row"] = has_sub_row;
  return d;
}

HeaderDetect HeaderDetect::from_dict(const ordered_json& d) {
  require_object(d, "значение \"header_detect\"");
  HeaderDetect h;
  h.required_keywords = text_list_or_empty(d, "required_keywords");
  h.any_of_keywords = groups_or_empty(d, "any_of_keywords");
  // An absent key means true, so a profile whose header has no second row must say false
  // explicitly.
  h.has_sub_row = bool_or(d, "has_sub_row", true);
  return h;
}

// --- ComparisonBlock ---

ordered_json ComparisonBlock::to_dict() const {
  ordered_json d = ordered_json::object();
  d["block_id"] = block_id;
  d["block_name"] = block_name;
  d["field_patterns"] = groups_json(field_patterns);
  d["risk_rules"] = risk_rules;
  return d;
}

ComparisonBlock ComparisonBlock::from_dict(const ordered_json& d) {
  require_object(d, "описание блока сравнения");
  ComparisonBlock b;
  b.block_id = as_integer(required_member(d, "block_id", "блока сравнения"), "block_id");
  b.block_name = as_text(required_member(d, "block_name", "блока сравнения"), "block_name");
  b.field_patterns = groups_or_empty(d, "field_patterns");
  // Only the outer type is checked; the content is copied whole, with its key order. An absent key
  // leaves the empty object from the initialiser, while null is rejected.
  if (const ordered_json* m = member(d, "risk_rules")) {
    if (!m->is_object()) fail("значение \"risk_rules\" должно быть объектом JSON");
    b.risk_rules = *m;
  }
  return b;
}

// --- BOMProfile ---

ordered_json BOMProfile::to_dict() const {
  ordered_json d = ordered_json::object();
  d["profile_id"] = profile_id;
  d["name"] = name;
  d["description"] = description;
  d["version"] = version;
  d["author"] = author;
  d["header_detect"] = header_detect.to_dict();
  d["primary_key"] = primary_key;
  d["secondary_keys"] = text_list_json(secondary_keys);
  d["key_normalization"] = key_normalization;
  d["columns"] = records_json(columns);
  d["computed_fields"] = records_json(computed_fields);
  d["comparison_blocks"] = records_json(comparison_blocks);
  return d;
}

// The fallbacks repeat the member initialisers of the struct, so a profile read from {} equals a
// default-constructed one. Keys not looked up here are ignored and therefore disappear when the
// profile is saved again.
BOMProfile BOMProfile::from_dict(const ordered_json& d) {
  require_object(d, "профиль");
  BOMProfile p;
  p.profile_id = text_or(d, "profile_id", "");
  p.name = text_or(d, "name", "");
  p.description = text_or(d, "description", "");
  p.version = text_or(d, "version", "1.0");
  p.author = text_or(d, "author", "");
  if (const ordered_json* m = member(d, "header_detect")) p.header_detect = HeaderDetect::from_dict(*m);
  p.primary_key = text_or(d, "primary_key", "mark");
  p.secondary_keys = text_list_or_empty(d, "secondary_keys");
  p.key_normalization = text_or(d, "key_normalization", "upper");
  p.columns = records_or_empty<ColumnDef>(d, "columns");
  p.computed_fields = records_or_empty<ComputedField>(d, "computed_fields");
  p.comparison_blocks = records_or_empty<ComparisonBlock>(d, "comparison_blocks");
  return p;
}

std::string BOMProfile::to_json(int indent) const {
  // Invalid UTF-8 can only come from a profile built in code; it is written as U+FFFD rather than failing.
  return to_dict().dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A bare file name such as "a.json" has an empty parent path, for which there is no folder to
// create. The error_code overload lets a failure surface as FileError instead of a
// filesystem_error; a folder that already exists is not an error.
void BOMProfile::save(const fs::path& path) const {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw FileError("не удалось создать папку: " + folder.string() + ": " + ec.message());
  }
  write_file_atomic(path, to_json());
}

BOMProfile BOMProfile::load(const fs::path& path) { return from_dict(read_json_file(path)); }

// Names are compared exactly, including case, by a linear scan.
const ColumnDef* BOMProfile::get_column(std::string_view field_name) const {
  for (const auto& c : columns) {
    if (c.name == field_name) return &c;
  }
  return nullptr;
}

// The pointers refer to elements of `columns`, so they dangle if the profile is a temporary or its
// column list is later changed.
std::vector<const ColumnDef*> BOMProfile::required_columns() const {
  std::vector<const ColumnDef*> out;
  for (const auto& c : columns) {
    if (c.required) out.push_back(&c);
  }
  return out;
}

std::vector<const ColumnDef*> BOMProfile::columns_by_role(std::string_view role) const {
  std::vector<const ColumnDef*> out;
  for (const auto& c : columns) {
    if (c.role == role) out.push_back(&c);
  }
  return out;
}

std::string BOMProfile::to_string() const {
  return "BOMProfile(id='" + profile_id + "', name='" + name + "', cols=" + std::to_string(columns.size()) + ")";
}

}  // namespace zelpan
