#include "semantics/field_semantics.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "core/text.h"
#include "semantics/word_list.h"

namespace zelpan {

namespace fs = std::filesystem;

// ---- Header normalisation -----------------------------------------------------------------------------

namespace {

std::string normalize_header_core(std::string_view text) {
  std::string s = to_lower(trim(text));
  s = replace_all(s, "ё", "е");
  s = replace_all(s, "\u00A0", " ");
  s = replace_all(s, "(*)", "");
  s = replace_all(s, "(**)", "");
  // Collapsing also trims again, so a marker at either end leaves no blank behind ("Масса (*)" -> "масса").
  return collapse_space(s);
}

}  // namespace

std::string normalize_header(const Value& header) {
  if (is_blank(header)) return {};
  // Never destroyed: a background thread may still resolve headers while the process exits.
  static auto& memo = *new LruMemo<std::string, std::string>(8192);
  const std::string text = to_text(header);
  return memo.get_or_compute(text, [&] { return normalize_header_core(text); });
}

// ---- Hand rules ---------------------------------------------------------------------------------------

namespace {

struct SemanticsDef {
  std::string_view canonical;
  int block_id;
  std::string_view label;
  std::string_view unit;
  std::string_view group;
};

// Fixed records of the hand rules and the value probes: they keep these labels even when a user's alias
// file names the same canonical fields differently.
enum Rec {
  kPrimerArea,
  kFireArea,
  kPaintingQty,
  kAkzArea,
  kFireLimit,
  kCoatingColor,
  kCoatingSystem,
  kWeightTotal,
  kWeightNet,
  kWeldWeight,
  kReferenceWeight,
  kConstructionType,
  kStructure,
  kSteelGrade,
  kMainProfile,
  kRecCount
};

constexpr SemanticsDef kRecords[kRecCount] = {
    {"primer_area", 4, "S[м2] грунт", "м²", "coating"},
    {"fire_area", 5, "S[м2] под ОГЗ", "м²", "fire"},
    {"painting_qty", 4, "S[м2] общая конструкции", "м²", "coating"},
    {"akz_area", 4, "S[м2] под АКЗ", "м²", "coating"},
    {"fire_limit", 5, "Предел огнестойкости", "", "fire"},
    {"coating_color", 4, "Цвет покрытия", "", "coating"},
    {"coating_system", 4, "Тип покрытия", "", "coating"},
    {"weight_total", 2, "Вес ИТОГО со сваркой", "кг", "weight"},
    {"weight_net", 2, "Вес нетто", "кг", "weight"},
    {"weld_weight", 2, "Вес сварки 1%", "кг", "weight"},
    {"reference_weight_per_meter", 0, "Справочные данные", "кг", "reference"},
    {"reference_construction_type", 0, "Справочные данные", "", "reference"},
    {"reference_structure", 0, "Справочные данные", "", "reference"},
    {"steel_grade", 3, "Марка стали", "", "production"},
    {"main_profile", 3, "Главный профиль", "", "production"},
};

const FieldSemanticsPtr& record(Rec r) {
  static const auto* records = [] {
    auto* out = new std::vector<FieldSemanticsPtr>();
    for (const SemanticsDef& d : kRecords) {
      out->push_back(std::make_shared<const FieldSemantics>(FieldSemantics{
          std::string(d.canonical), d.block_id, std::string(d.label), std::string(d.unit), std::string(d.group)}));
    }
    return out;
  }();
  return (*records)[r];
}

enum class Test { kContains, kEquals, kStartsWith };

// A clause holds when the header passes `test` with one of `words`, contains one of `also` (when given)
// and contains none of `without`.
struct Clause {
  Test test;
  std::string_view words;
  std::string_view also = {};
  std::string_view without = {};
};

// A rule holds when any of its clauses holds.
struct HandRule {
  std::array<Clause, 3> clauses;
  Rec result;
};

constexpr std::string_view kAreaTokens = "м2|м²|mq|s[|площад";
constexpr std::string_view kAreaUnitTokens = "м2|м²|mq|s[";
constexpr Clause kNoClause{Test::kEquals, ""};

// Tried in this order; the first rule that holds wins. Area headers of primer and fire protection come
// before colours and aliases; "вес изделия" before "вес брутто", so a header with both is a total weight.
constexpr HandRule kHandRules[] = {
    {{Clause{Test::kContains, "грунт", kAreaTokens, "фрикцион"}, kNoClause, kNoClause}, kPrimerArea},
    {{Clause{Test::kContains, "огз|огнезащ", kAreaTokens, "акз"}, kNoClause, kNoClause}, kFireArea},
    {{Clause{Test::kContains, "painting qty|painting area|площадь отправочной марки|площадь общ|sмарки|sобщ"},
      kNoClause, kNoClause},
     kPaintingQty},
    {{Clause{Test::kContains, "coating system1 qty|coating system2 qty|площадь покрытия акз|площадь акз|sакз"},
      Clause{Test::kContains, "акз", kAreaTokens}, Clause{Test::kContains, "грунтппз"}},
     kAkzArea},
    {{Clause{Test::kContains, "огнестойк|огнезащ|предел ог", {}, kAreaUnitTokens},
      Clause{Test::kEquals, "огз", {}, kAreaUnitTokens}, kNoClause},
     kFireLimit},
    {{Clause{Test::kEquals, "colour|цвет финишного покрытия|color|цвет покрытия|цвет"},
      Clause{Test::kContains, "цвет", "покрыт|финиш|ral|рал"},
      Clause{Test::kContains, "color|colour", "coating|finish|paint"}},
     kCoatingColor},
    {{Clause{Test::kEquals, "тип лкп|лкп|лакокрасочное покрытие|система лкп|тип лкп системы"}, kNoClause,
      kNoClause},
     kCoatingSystem},
    {{Clause{Test::kContains, "вес со сваркой|вес итого|масса со сваркой"}, kNoClause, kNoClause}, kWeightTotal},
    {{Clause{Test::kContains, "вес всех|масса всех|вес нетто|масса нетто"}, kNoClause, kNoClause}, kWeightNet},
    {{Clause{Test::kContains, "вес изделия"}, kNoClause, kNoClause}, kWeightTotal},
    {{Clause{Test::kContains, "вес брутто"}, kNoClause, kNoClause}, kWeightNet},
    {{Clause{Test::kContains, "масса изделия"}, kNoClause, kNoClause}, kWeightTotal},
    {{Clause{Test::kContains, "сварка [кг]"}, Clause{Test::kStartsWith, "сварка"}, kNoClause}, kWeldWeight},
    {{Clause{Test::kContains, "вес 1п/м отправочной марки|вес 1 п/м отправочной марки"}, kNoClause, kNoClause},
     kReferenceWeight},
    {{Clause{Test::kContains, "тип конструкции"}, kNoClause, kNoClause}, kConstructionType},
    {{Clause{Test::kContains, "структура"}, kNoClause, kNoClause}, kStructure},
};
static_assert(std::size(kHandRules) == 16);

bool clause_holds(const Clause& c, std::string_view nf) {
  if (c.words.empty()) return false;
  bool first = false;
  switch (c.test) {
    case Test::kContains: first = word_list::contains_any(nf, c.words); break;
    case Test::kEquals: first = word_list::equals_any(nf, c.words); break;
    case Test::kStartsWith: first = word_list::starts_with_any(nf, c.words); break;
  }
  if (!first) return false;
  if (!c.also.empty() && !word_list::contains_any(nf, c.also)) return false;
  return !word_list::contains_any(nf, c.without);
}

FieldSemanticsPtr hand_rule_lookup(std::string_view nf) {
  for (const HandRule& rule : kHandRules) {
    for (const Clause& c : rule.clauses) {
      if (clause_holds(c, nf)) return record(rule.result);
    }
  }
  return nullptr;
}

// Columns whose values are worth a look: notes may carry a steel grade, material-like columns of MTO
// exports a grade or a section designation. "name" also occurs inside longer words, on purpose.
constexpr std::string_view kNotesTokens = "notes|note|remark|remarks|примеч";
constexpr std::string_view kMaterialishTokens = "material|материал|description|element|элемент|name";

bool notes_like(std::string_view nf) { return word_list::contains_any(nf, kNotesTokens); }
bool materialish(std::string_view nf) { return word_list::contains_any(nf, kMaterialishTokens); }

constexpr std::int8_t kNotProbed = -1;

std::array<std::int8_t, 4> probe_value_semantics(std::string_view nf, const Value& old_value,
                                                 const Value& new_value) {
  std::array<std::int8_t, 4> out{kNotProbed, kNotProbed, kNotProbed, kNotProbed};
  const bool notes = notes_like(nf);
  const bool material = materialish(nf);
  if (!notes && !material) return out;
  out[0] = looks_like_steel_grade(old_value) ? 1 : 0;
  out[1] = looks_like_steel_grade(new_value) ? 1 : 0;
  if (material && out[0] == 0 && out[1] == 0) {
    out[2] = looks_like_profile_designation(old_value) ? 1 : 0;
    out[3] = looks_like_profile_designation(new_value) ? 1 : 0;
  }
  return out;
}

}  // namespace

// ---- Overrides file -----------------------------------------------------------------------------------

// The overrides file as loaded: per profile key ("" without a profile) the pairs in file order, with their
// aliases already normalised (pairs whose alias normalises to "" are left out).
struct FieldSemanticsResolver::Overrides {
  std::unordered_map<std::string, std::vector<std::pair<std::string, FieldSemantics>>> by_profile;
};

std::shared_ptr<const FieldSemanticsResolver::Overrides> FieldSemanticsResolver::load_overrides() const {
  if (auto hit = overrides_memo_.get(0)) return *hit;
  // A failed load is not remembered: the file is looked for again at the next resolution that misses the
  // memo, so a file put in place later is picked up.
  ordered_json j;
  try {
    j = read_json_file(program_dir_ / kProfileArchetypesFile);
  } catch (...) {
    return nullptr;
  }
  if (!j.is_object()) return nullptr;
  auto loaded = std::make_shared<Overrides>();
  for (const auto& [profile, pairs] : j.items()) {
    auto& list = loaded->by_profile[profile];
    if (!pairs.is_array()) continue;  // a profile whose overrides do not read gives none
    for (const ordered_json& pair : pairs) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_object()) continue;
      std::string alias = normalize_header(Value(pair[0].get<std::string>()));
      if (alias.empty()) continue;
      list.emplace_back(std::move(alias), field_semantics_from_json(pair[1]));
    }
  }
  return overrides_memo_.put(0, std::shared_ptr<const Overrides>(std::move(loaded)));
}

FieldSemanticsPtr FieldSemanticsResolver::profile_override_lookup(std::string_view profile_id,
                                                                  std::string_view nf) const {
  const auto overrides = load_overrides();
  if (!overrides) return nullptr;
  const auto it = overrides->by_profile.find(std::string(profile_id));
  if (it == overrides->by_profile.end()) return nullptr;
  // Exact pass first, then a substring pass in the file's order (not sorted by length).
  for (const auto& [alias, sem] : it->second) {
    if (alias == nf) return std::make_shared<const FieldSemantics>(sem);
  }
  for (const auto& [alias, sem] : it->second) {
    if (nf.find(alias) != std::string_view::npos) return std::make_shared<const FieldSemantics>(sem);
  }
  return nullptr;
}

// ---- Resolution ---------------------------------------------------------------------------------------

FieldSemanticsResolver::FieldSemanticsResolver(fs::path program_dir)
    : program_dir_(std::move(program_dir)), table_(load_alias_db(program_dir_)) {
  matcher_ = std::make_unique<AliasMatcher>(table_);
  // Written after reading, so the first run works with the built-in table it has just written.
  save_default_alias_db(program_dir_);
}

std::size_t FieldSemanticsResolver::ResolveKeyHash::operator()(const ResolveKey& k) const {
  std::size_t h = std::hash<std::string>()(k.nf);
  h = h * 1000003u ^ std::hash<std::string>()(k.profile_id);
  for (std::int8_t p : k.probes) h = h * 31u + static_cast<std::size_t>(p + 1);
  return h;
}

FieldSemanticsPtr FieldSemanticsResolver::resolve(const Value& field_name, std::string_view profile_id,
                                                  const Value& old_value, const Value& new_value) const {
  std::string nf = normalize_header(field_name);
  if (nf.empty()) return nullptr;
  const auto probes = probe_value_semantics(nf, old_value, new_value);
  return resolve_cached(ResolveKey{std::move(nf), std::string(profile_id), probes});
}

FieldSemanticsPtr FieldSemanticsResolver::resolve_cached(const ResolveKey& key) const {
  return memo_.get_or_compute(key, [&] { return resolve_uncached(key); });
}

FieldSemanticsPtr FieldSemanticsResolver::resolve_uncached(const ResolveKey& key) const {
  const std::string& nf = key.nf;
  if (nf.empty()) return nullptr;
  if (auto sem = profile_override_lookup(key.profile_id, nf)) return sem;
  if (auto sem = hand_rule_lookup(nf)) return sem;

  const bool steel = key.probes[0] == 1 || key.probes[1] == 1;
  const bool profile = key.probes[2] == 1 || key.probes[3] == 1;
  if (notes_like(nf) && steel) return record(kSteelGrade);
  if (materialish(nf)) {
    if (steel) return record(kSteelGrade);
    if (profile) return record(kMainProfile);
  }

  if (auto sem = matcher_->exact_lookup(nf)) return sem;
  return matcher_->partial_lookup(nf);
}

// ---- Key-field warning --------------------------------------------------------------------------------

namespace {

constexpr std::string_view kServiceFieldWarning = "Служебный ID / ревизионное поле: в ключ обычно не включают.";
constexpr std::string_view kChangeableFieldWarning =
    "Похоже на изменяемый параметр строки: проверь, нужен ли он в ключе.";

}  // namespace

std::string FieldSemanticsResolver::key_field_warning(const Value& field_name) const {
  const std::string n = normalize_header(field_name);
  // A name that spells out diameter or length ("Наименование (диаметр x длина)") identifies a fastener or
  // pipe row: never warned about. A bare length is a row parameter like any other and is warned about below.
  if (n.find("наименование") != std::string::npos && word_list::contains_any(n, "диаметр|длина")) return {};
  if (const FieldSemanticsPtr sem = resolve(field_name)) {
    if (word_list::equals_any(sem->group, "revision|meta")) return std::string(kServiceFieldWarning);
    if (word_list::equals_any(sem->group, "coating|fire|weight|production|quantity")) {
      return std::string(kChangeableFieldWarning);
    }
  }
  if (word_list::contains_any(n, "guid|uuid|revision|rev.|rev |rev_|версия|ревиз")) {
    return std::string(kServiceFieldWarning);
  }
  if (word_list::contains_any(
          n, "weight|вес|qty|кол|quantity|length|длина|толщина|notes|примеч|material|steel|ral|рал|paint|огз|акз")) {
    return std::string(kChangeableFieldWarning);
  }
  return {};
}

// ---- The process-wide resolver ------------------------------------------------------------------------

namespace {

std::mutex g_dir_mu;
std::optional<fs::path> g_dir;
bool g_built = false;

}  // namespace

fs::path field_semantics_dir() {
  std::lock_guard<std::mutex> lock(g_dir_mu);
  return g_dir ? *g_dir : get_runtime_dir();
}

bool set_field_semantics_dir(const fs::path& program_dir) {
  std::lock_guard<std::mutex> lock(g_dir_mu);
  if (g_built) return false;
  g_dir = program_dir;
  return true;
}

const FieldSemanticsResolver& field_semantics() {
  // Never destroyed: a background thread may still resolve headers while the process exits.
  static const FieldSemanticsResolver* resolver = [] {
    fs::path dir;
    {
      std::lock_guard<std::mutex> lock(g_dir_mu);
      g_built = true;
      dir = g_dir ? *g_dir : get_runtime_dir();
    }
    return new FieldSemanticsResolver(std::move(dir));
  }();
  return *resolver;
}

FieldSemanticsPtr resolve_field_semantics(const Value& field_name, std::string_view profile_id,
                                          const Value& old_value, const Value& new_value) {
  return field_semantics().resolve(field_name, profile_id, old_value, new_value);
}

std::string key_field_warning(const Value& field_name) { return field_semantics().key_field_warning(field_name); }

bool header_meaning_reads_values(const Value& field_name) {
  const std::string nf = normalize_header(field_name);
  return notes_like(nf) || materialish(nf);
}

}  // namespace zelpan
