// The built-in alias table, its JSON file form and the alias matcher built from a table.
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <tuple>

#include "core/numbers.h"
#include "core/text.h"
#include "semantics/field_semantics.h"
#include "semantics/word_list.h"

namespace zelpan {

namespace fs = std::filesystem;

namespace {

// Views of string literals, so that the whole table is a compile-time constant and can be counted
// by the assertions below.
struct AliasDef {
  std::string_view canonical;
  int block_id;
  std::string_view label;
  std::string_view unit;
  std::string_view group;
  std::string_view aliases;  // "|" between aliases
};

// Entry order matters: an alias shared by two entries ("steel grade") belongs to the earlier one, and
// partial aliases of equal length are tried in entry order. "lenght(mm)" is a misspelling found in real
// exports; "вес брутто" is deliberately an alias of the net weight.
constexpr AliasDef kDefaultFieldAliases[] = {
    {"dp", 1, "DP", "", "identity",
     "dp|position"},
    {"mark", 1, "Марка", "", "identity",
     "марка|mark|assembly position|part position"},
    {"element_name", 1, "Название элемента", "", "identity",
     "название элемента|имя|element|description"},
    {"drawing_number", 1, "Номер чертежа", "", "identity",
     "номер чертежа|наименование чертежа|чертеж|чертёж|drawing|shop drawing name|sp drawing name"},
    {"drawing_revision", 1, "Ревизия чертежа", "", "revision",
     "ревизия чертежа|рев. чертежа|revision|shop drawing revision|shop drawing revision number|sp drawing revision|sp drawing revision number|abs workpack draw rev|abs block draw rev|abs eblock draw rev|labs workpack draw rev"},
    {"system_id", 1, "Системный ID", "", "meta",
     "assembly mark guid|part guid|guid|uuid|assembly guid|model guid|tag"},
    {"notes", 1, "Примечание", "", "meta",
     "notes|note|remarks|remark|примечание"},
    {"ident_code", 1, "Идентификатор", "", "meta",
     "ident code|item code|code"},
    {"row_number", 1, "№", "", "meta",
     "№|no|n|line no|row no|item no"},
    {"quantity", 1, "Кол-во", "шт", "quantity",
     "кол-во|кол во|количество|qty|quantity"},
    {"weight_total", 2, "Вес ИТОГО со сваркой", "кг", "weight",
     "weight(kg)|total weight|gross weight|weight|масса|вес|вес изделия|вес изделия [кг]"},
    {"weight_net", 2, "Вес нетто", "кг", "weight",
     "вес нетто|net weight|вес брутто|вес брутто [кг]"},
    {"weld_weight", 2, "Вес сварки 1%", "кг", "weight",
     "вес сварки|weld|сварка|сварка [кг] 1 %"},
    {"dimensions", 3, "Габарит BxHxL", "", "production",
     "габарит|bxhxl|dimensions"},
    {"main_profile", 3, "Главный профиль", "", "production",
     "главный профиль|material description detail|material description|profile|size"},
    {"material", 3, "Материал", "", "production",
     "материал|material|steel grade|steel"},
    {"steel_grade", 3, "Марка стали", "", "production",
     "steel grade|grade of steel"},
    {"length", 3, "Длина главного элемента", "мм", "production",
     "длина|lenght(mm)|length(mm)|true cut length|cut length|length"},
    {"weight_per_meter", 3, "Вес 1п/м / фактич. вес", "кг", "production",
     "вес 1п/м|вес 1 п/м|фактич вес|actual weight|weight per meter"},
    {"package_thickness", 3, "Толщина пакета", "мм", "production",
     "толщина пакета|package thickness"},
    {"coating_system", 4, "Тип покрытия", "", "coating",
     "тип покрытия|тип лкп|лкп|лакокрасочное покрытие|система лкп|тип лкп системы|painting system / coating system1 /coating system2|painting system / coating system1 / coating system2|painting system|coating system|coating system 1|coating system 2|finish|surfacing"},
    {"ral", 4, "RAL", "", "coating",
     "ral|рал|ral color|colour|рал финишного покрытия|ral финишного покрытия|цвет ral|цвет покрытия ral"},
    {"painting_qty", 4, "S[м2] общая конструкции", "м²", "coating",
     "painting qty (mq)|painting qty|painting area|s[м2] общая"},
    {"unpainted_area", 4, "S[м2] неокраш. пов.", "м²", "coating",
     "не окраш|неокраш|unpainted area"},
    {"akz_area", 4, "S[м2] под АКЗ", "м²", "coating",
     "под акз|coating system1 qty (mq)|coating system1 qty|coating system2 qty (mq)|coating system2 qty"},
    {"reference_weight_per_meter", 0, "Справочные данные", "кг", "reference",
     "вес 1п/м отправочной марки|вес 1 п/м отправочной марки"},
    {"reference_construction_type", 0, "Справочные данные", "", "reference",
     "тип конструкции"},
    {"reference_structure", 0, "Справочные данные", "", "reference",
     "структура"},
    {"fire_limit", 5, "Предел огнестойкости", "", "fire",
     "предел огнестойкости|fire resistance|огнестойк|огнестойкость|огнезащ|огз"},
};

// Counts aliases over all entries at compile time, repeats included.
constexpr std::size_t count_default_aliases() {
  std::size_t n = 0;
  for (const AliasDef& d : kDefaultFieldAliases) n += word_list::count(d.aliases);
  return n;
}
// Both totals must be updated together with the table. They stop the build on an accidental edit:
// a lost "|" between two aliases, for example, merges them and lowers the second total by one.
static_assert(std::size(kDefaultFieldAliases) == 29);
static_assert(count_default_aliases() == 141);

// Copies the constant table into owning strings. Entries and aliases keep their order, because
// AliasMatcher settles shared aliases and equal lengths by entry order.
AliasTable build_default_table() {
  AliasTable table;
  table.version = 1;
  for (const AliasDef& d : kDefaultFieldAliases) {
    FieldAliasEntry entry;
    entry.semantics = FieldSemantics{std::string(d.canonical), d.block_id, std::string(d.label),
                                     std::string(d.unit), std::string(d.group)};
    word_list::for_each(d.aliases, [&](std::string_view a) { entry.aliases.emplace_back(a); });
    table.entries.push_back(std::move(entry));
  }
  return table;
}

// Text fields of a user's entry: a missing or null field is empty, another scalar its text form.
std::string text_member(const ordered_json& entry, const char* name) {
  const auto it = entry.find(name);
  // Null needs no branch of its own: like lists and objects, it passes all the type checks below
  // and ends as empty text.
  if (it == entry.end()) return {};
  const ordered_json& v = *it;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
  // Unsigned is asked first because is_number_integer is also true for unsigned numbers; in the
  // other order a value above the signed 64-bit range would come out negative.
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) return format_double(v.get<double>());
  return {};
}

// block_id reads a whole number or a text of digits ("3"); anything else means no block.
int block_member(const ordered_json& entry) {
  const auto it = entry.find("block_id");
  if (it == entry.end()) return 0;
  const ordered_json& v = *it;
  // Signed and unsigned values are compared in their own types, so a number outside the range of
  // int gives 0 instead of being cut to some other block.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    const std::int64_t n = v.get<std::int64_t>();
    return (n >= INT_MIN && n <= INT_MAX) ? static_cast<int>(n) : 0;
  }
  if (v.is_number_unsigned()) {
    const std::uint64_t n = v.get<std::uint64_t>();
    return n <= INT_MAX ? static_cast<int>(n) : 0;
  }
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    // At most nine digits are accepted, so the largest value is 999999999 and the cast to int
    // cannot overflow. Signs, blanks and points are refused: "-3" and "3.0" both give 0.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return 0;
    return static_cast<int>(parse_integer(s, false).value_or(0));
  }
  return 0;
}

}  // namespace

// Built on the first call and shared from then on; initialisation of a local static is
// thread-safe, so concurrent first callers get the same finished table.
const AliasTable& default_field_aliases() {
  static const AliasTable table = build_default_table();
  return table;
}

// The key names here are the ones field_semantics_from_json and alias_table_from_json look up, so
// a rename must be made on both sides. ordered_json writes the keys in the order they are set.
ordered_json alias_table_to_json(const AliasTable& table) {
  ordered_json entries = ordered_json::array();
  for (const FieldAliasEntry& e : table.entries) {
    ordered_json j = ordered_json::object();
    j["canonical"] = e.semantics.canonical;
    j["block_id"] = e.semantics.block_id;
    j["label"] = e.semantics.label;
    j["unit"] = e.semantics.unit;
    j["group"] = e.semantics.group;
    j["aliases"] = e.aliases;
    entries.push_back(std::move(j));
  }
  ordered_json out = ordered_json::object();
  out["version"] = table.version;
  out["entries"] = std::move(entries);
  return out;
}

// Never fails on a missing or oddly typed member: texts become empty and the block becomes 0. The
// arguments follow the member order of FieldSemantics.
FieldSemantics field_semantics_from_json(const ordered_json& j) {
  return FieldSemantics{text_member(j, "canonical"), block_member(j), text_member(j, "label"),
                        text_member(j, "unit"), text_member(j, "group")};
}

// Only a wrong outer shape throws. Inside the list, items that are not objects and aliases that
// are not strings are skipped one by one, so a single bad line does not cost the user the rest of
// the table.
AliasTable alias_table_from_json(const ordered_json& j) {
  if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) {
    throw std::invalid_argument("alias table: an object with an \"entries\" list expected");
  }
  AliasTable table;
  for (const ordered_json& item : j["entries"]) {
    if (!item.is_object()) continue;
    FieldAliasEntry entry;
    entry.semantics = field_semantics_from_json(item);
    const auto aliases = item.find("aliases");
    if (aliases != item.end() && aliases->is_array()) {
      for (const ordered_json& a : *aliases) {
        if (a.is_string()) entry.aliases.push_back(a.get<std::string>());
      }
    }
    // An entry without a usable alias list is kept too; it matches no header but still becomes a
    // record of the matcher.
    table.entries.push_back(std::move(entry));
  }
  return table;
}

fs::path aliases_path(const fs::path& program_dir) { return program_dir / kFieldAliasesFileName; }

// A user's file replaces the built-in table as a whole and is not merged with it, so an empty
// "entries" list gives a table without aliases.
AliasTable load_alias_db(const fs::path& program_dir) {
  try {
    const fs::path path = aliases_path(program_dir);
    std::error_code ec;
    // The error_code overload does not throw on a file system error; a path that cannot be
    // examined is treated as absent.
    if (!fs::exists(path, ec)) return default_field_aliases();
    const ordered_json j = read_json_file(path);
    // The shape is checked before converting, so a file of another form reaches the built-in table
    // below without an exception.
    if (j.is_object() && j.contains("entries") && j["entries"].is_array()) return alias_table_from_json(j);
  } catch (...) {
    // An unreadable or malformed file leaves the built-in table in place, silently.
  }
  return default_field_aliases();
}

bool save_default_alias_db(const fs::path& program_dir) {
  try {
    const fs::path path = aliases_path(program_dir);
    std::error_code ec;
    // Here an error counts as a reason not to write, since it is then unknown whether a user's
    // file is there. replace=false asks the write itself to respect a file that appears after this
    // check.
    if (fs::exists(path, ec) || ec) return false;
    return write_file_atomic(path, dump_json(alias_table_to_json(default_field_aliases())), /*replace=*/false);
  } catch (...) {
    // A read-only program folder is no reason to stop: the loaded table keeps working.
    return false;
  }
}

// Only aliases with a blank, a slash or an opening bracket may match inside a longer header.
// Single words are too short for that: "no" would be found in "notes" and "вес" in "известь".
bool AliasMatcher::is_partial_alias(std::string_view alias) {
  return !alias.empty() && alias.find_first_of(" /(") != std::string_view::npos;
}

// Each normalised alias lives in exactly one of two maps: exact_unique_ while one mention is
// known, exact_multi_ from the second mention on. Compound aliases are also collected for the
// substring search.
AliasMatcher::AliasMatcher(const AliasTable& table) {
  struct Candidate {
    std::size_t length;
    std::size_t order;
    std::string alias;
    FieldSemanticsPtr sem;
  };
  std::vector<Candidate> candidates;
  std::size_t order = 0;
  for (const FieldAliasEntry& entry : table.entries) {
    // All aliases of an entry share this one record.
    auto sem = std::make_shared<const FieldSemantics>(entry.semantics);
    records_.push_back(sem);
    for (const std::string& alias : entry.aliases) {
      std::string na = normalize_header(Value(alias));
      if (na.empty()) continue;
      // exact_multi_ must be asked first. An alias moved there is no longer in exact_unique_, so a
      // third mention would otherwise be entered as unique again and win in exact_lookup over the
      // earlier entries.
      if (auto multi = exact_multi_.find(na); multi != exact_multi_.end()) {
        auto& list = multi->second;
        const bool present = std::any_of(list.begin(), list.end(), [&](const FieldSemanticsPtr& p) { return *p == *sem; });
        if (!present) list.push_back(sem);
      } else if (auto unique = exact_unique_.find(na); unique != exact_unique_.end()) {
        // The pointer is copied before erase invalidates the iterator. For "steel grade" the list
        // becomes the material entry, then the steel_grade entry.
        FieldSemanticsPtr prev = unique->second;
        exact_unique_.erase(unique);
        std::vector<FieldSemanticsPtr> list{prev};
        // A repeat with equal semantics adds nothing: "чертеж" and "чертёж" normalise to the same
        // text, so the list holds just the one record and lookups give the same answer as before.
        if (!(*sem == *prev)) list.push_back(sem);
        exact_multi_.emplace(na, std::move(list));
      } else {
        exact_unique_.emplace(na, sem);
      }
      // A shared alias is collected once per entry; after sorting, the earlier entry stands first
      // and the later one is never reached.
      if (is_partial_alias(na)) candidates.push_back({cp_length(na), order, na, sem});
    }
    ++order;
  }
  // The swapped lengths sort longest first, then by entry order, then by alias. So a header with
  // "вес 1п/м отправочной марки" meets that alias before the shorter "вес 1п/м" and becomes
  // reference data. Lengths are in code points, since UTF-8 bytes would count Cyrillic letters
  // double.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(b.length, a.order, a.alias) < std::tie(a.length, b.order, b.alias);
  });
  partial_sorted_.reserve(candidates.size());
  for (Candidate& c : candidates) partial_sorted_.emplace_back(std::move(c.alias), std::move(c.sem));
}

// Expects a header already passed through normalize_header, as the stored aliases were. For a
// shared alias the front of the list is the earliest entry of the table; null means no match.
FieldSemanticsPtr AliasMatcher::exact_lookup(std::string_view nf) const {
  const std::string key(nf);
  if (auto it = exact_unique_.find(key); it != exact_unique_.end()) return it->second;
  if (auto it = exact_multi_.find(key); it != exact_multi_.end() && !it->second.empty()) return it->second.front();
  return nullptr;
}

// Looks for the alias inside the header, not the reverse. The first hit is the longest matching
// alias because of the sort order, so the scan can stop there.
FieldSemanticsPtr AliasMatcher::partial_lookup(std::string_view nf) const {
  for (const auto& [alias, sem] : partial_sorted_) {
    if (nf.find(alias) != std::string_view::npos) return sem;
  }
  return nullptr;
}

}  // namespace zelpan
