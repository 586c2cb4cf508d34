/*
 * Turns a changed field into an event record by pairing what its header means with how its numbers
 * moved. The meaning is the one the change carries or, if that is blank, one from the process-wide
 * resolver. The canonical name picks a row of a constant table, a short rule list keyed on group,
 * canonical name and header text may then override part of it, and both cell values are read as
 * numbers under the meaning's unit to get delta and direction. Enrichment stores event and meaning
 * in the change, and the actionable filter prefers that stored event to computing a new one.
 */
#include "semantics/semantic_events.h"

#include <cmath>

#include "core/numbers.h"
#include "core/text.h"
#include "models/field_change.h"
#include "semantics/field_semantics.h"
#include "semantics/word_list.h"

namespace zelpan {

namespace {

// One row per canonical field. Canonical names are unique here, while event ids may repeat:
// weight_total and weight_net both give weight_change.
struct EventRow {
  std::string_view canonical;
  std::string_view event_id;
  std::string_view label;
  bool actionable;
  int block_id;
  int priority;
};

// Documentation, identification and service fields are not actionable; what changes the product is.
constexpr EventRow kEventByCanonical[] = {
    {"drawing_revision", "doc_revision", "Документационная ревизия", false, 1, 10},
    {"drawing_number", "drawing_number_change", "Номер чертежа", false, 1, 20},
    {"row_number", "row_number_change", "№", false, 1, 95},
    {"system_id", "system_id_change", "Системный ID", false, 1, 90},
    {"notes", "note_change", "Примечание", false, 1, 80},
    {"quantity", "quantity_change", "Количество", true, 1, 30},
    {"weight_total", "weight_change", "Масса", true, 2, 35},
    {"weight_net", "weight_change", "Масса нетто", true, 2, 35},
    {"weld_weight", "weld_weight_change", "Вес сварки", true, 2, 45},
    {"main_profile", "profile_change", "Главный профиль", true, 3, 25},
    {"steel_grade", "steel_grade_change", "Марка стали", true, 3, 30},
    {"material", "material_change", "Материал", true, 3, 35},
    {"dimensions", "dimensions_change", "Габариты", true, 3, 35},
    {"length", "length_change", "Длина", true, 3, 40},
    {"height", "height_change", "Высота", true, 3, 45},
    {"width", "width_change", "Ширина", true, 3, 45},
    {"coating_system", "coating_system_change", "Тип покрытия", true, 4, 35},
    {"ral", "coating_color_change", "Цвет/RAL", true, 4, 45},
    {"coating_color", "coating_color_change", "Цвет/RAL", true, 4, 45},
    {"painting_qty", "coating_area_change", "Площадь покрытия", true, 4, 50},
    {"akz_area", "akz_area_change", "Площадь АКЗ", true, 4, 50},
    {"primer_area", "primer_area_change", "Площадь грунта", true, 4, 55},
    {"unpainted_area", "unpainted_area_change", "Неокрашенная площадь", true, 4, 55},
    {"fire_limit", "fire_limit_change", "Огнестойкость", true, 5, 25},
    {"fire_area", "fire_area_change", "Площадь ОГЗ", true, 5, 45},
};
static_assert(std::size(kEventByCanonical) == 25);

// Returns a pointer into the constant table, or null for an unlisted name. An empty canonical
// matches no row, so a change without semantics takes the generic event.
const EventRow* find_event_row(std::string_view canonical) {
  for (const EventRow& row : kEventByCanonical) {
    if (row.canonical == canonical) return &row;
  }
  return nullptr;
}

// Overrides of a row by group and header tokens; the first that applies replaces event id, actionable and
// priority (never label or block). The tokens are plain substrings, so "rev" also hits inside longer words.
struct Fallback {
  // "" when the rule does not look at the group.
  std::string_view group;
  std::string_view canonical;  // "" when the rule does not look at the canonical field
  // Words separated by "|", searched in the output of norm(), so they must be lower case with "е"
  // for "ё" or they can never hit.
  std::string_view tokens;
  std::string_view event_id;
  bool actionable;
  int priority;
};

// Order decides when several rules apply: the header "drawing revision" holds both "revision" and
// "drawing", and the earlier revision rule gives it doc_revision with priority 10.
constexpr Fallback kFallbacks[] = {
    {"reference", "", "", "reference_change", false, 95},
    {"meta", "", "guid|uuid|system id|системный id", "meta_change", false, 90},
    {"revision", "", "revision|rev|ревиз|версия", "doc_revision", false, 10},
    {"", "drawing_number", "номер чертеж|drawing", "drawing_number_change", false, 20},
};

// One matching criterion is enough. The emptiness guards keep an unset group or canonical in a
// rule from equalling the empty fields of a change without semantics. An empty token list holds no
// words, so the reference rule can apply through its group alone.
bool fallback_applies(const Fallback& f, std::string_view group, std::string_view canonical, std::string_view nf) {
  if (!f.group.empty() && group == f.group) return true;
  if (!f.canonical.empty() && canonical == f.canonical) return true;
  return word_list::contains_any(nf, f.tokens);
}

// The text of a semantic block: a whole number above 0, else 0.
int semantic_block(const FieldSemantics& sem) { return sem.block_id > 0 ? sem.block_id : 0; }

// The resolver never fails on ordinary input; should it fail anyway, the change simply has no semantics.
FieldSemanticsPtr resolve_quietly(const FieldChange& change, std::string_view profile_id) {
  try {
    return resolve_field_semantics(Value(change.field), profile_id, change.old_value, change.new_value);
  } catch (...) {
    return nullptr;
  }
}

// A record that exists but is empty counts as no semantics, just like null.
bool semantics_blank(const FieldSemanticsPtr& sem) { return !sem || sem->empty(); }

}  // namespace

namespace semantic_events_internal {

std::string norm(const Value& value) {
  if (is_blank(value)) return {};
  std::string s = to_lower(trim(to_text(value)));
  s = replace_all(s, "ё", "е");
  return replace_all(s, "\u00A0", " ");
}

std::optional<double> num(const Value& value) {
  if (value.is_none()) return std::nullopt;
  if (value.is_bool() || value.is_number()) {
    const double d = value.number();
    // An infinite or NaN cell gives no number, so it cannot spread into the delta.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
  }
  if (value.is_text() && value.as_text().empty()) return std::nullopt;
  std::string s(trim(to_text(value)));
  s = replace_all(s, "\u00A0", "");
  s = replace_all(s, " ", "");
  s = replace_all(s, "'", "");
  // The comma is always a decimal mark: "1,234" reads as 1.234, and "1,234.5" becomes "1.234.5",
  // which is no decimal.
  s = replace_all(s, ",", ".");
  if (s.empty()) return std::nullopt;
  return parse_decimal(s, /*allow_space=*/false);
}

bool empty_means_zero_unit(std::string_view unit) { return word_list::equals_any(unit, "шт|м²|мм|кг"); }

// A real number wins whatever the unit. Under "шт", an empty cell changing to 12 therefore gives 0
// and 12, an increase of 12, while under a unit outside the list the empty side stays without a
// number.
std::optional<double> num_under_unit(const Value& value, std::string_view unit) {
  if (auto n = num(value)) return n;
  if (!empty_means_zero_unit(unit)) return std::nullopt;
  const std::string text = is_blank(value) ? std::string() : std::string(trim(to_text(value)));
  if (text.empty() || word_list::equals_any(text, "—|-|none|None")) return 0.0;
  return std::nullopt;
}

}  // namespace semantic_events_internal

using semantic_events_internal::norm;
using semantic_events_internal::num_under_unit;

SemanticEvent semantic_event_for_change(const FieldChange& change, std::string_view profile_id) {
  FieldSemanticsPtr sem_ptr = change.semantic;
  if (semantics_blank(sem_ptr)) sem_ptr = resolve_quietly(change, profile_id);
  // Static, so the reference below stays valid when no meaning was found.
  static const FieldSemantics kNoSemantics;
  const FieldSemantics& sem = sem_ptr ? *sem_ptr : kNoSemantics;

  const std::string nf = norm(Value(change.field));
  const int block = semantic_block(sem);

  SemanticEvent ev;
  ev.canonical = sem.canonical;
  ev.group = sem.group;
  ev.unit = sem.unit;
  int default_block = 1;
  if (const EventRow* row = find_event_row(sem.canonical)) {
    ev.event_id = row->event_id;
    ev.label = row->label;
    ev.actionable = row->actionable;
    default_block = row->block_id;
    ev.priority = row->priority;
  } else {
    ev.event_id = "field_change";
    // Label of an unlisted field: the meaning's own label, then the raw header, then a fixed word.
    ev.label = !sem.label.empty() ? sem.label : !change.field.empty() ? change.field : "Поле";
    ev.actionable = true;
    default_block = block > 0 ? block : 1;
    ev.priority = 70;
  }
  for (const Fallback& f : kFallbacks) {
    if (fallback_applies(f, sem.group, sem.canonical, nf)) {
      ev.event_id = f.event_id;
      ev.actionable = f.actionable;
      ev.priority = f.priority;
      break;
    }
  }
  // A positive block from the semantics beats the table's block; a quantity whose semantics say 2
  // lands in block 2, although its row says 1.
  ev.block_id = block > 0 ? block : default_block;

  const auto old_num = num_under_unit(change.old_value, ev.unit);
  const auto new_num = num_under_unit(change.new_value, ev.unit);
  // Stays "changed", with no delta set, unless both sides read as numbers.
  ev.direction = "changed";
  if (old_num && new_num) {
    const double delta = *new_num - *old_num;
    ev.delta = delta;
    // The tolerance affects only the direction: 100 to 100.0005 is "same", yet the small delta is
    // still stored. 100 to 102.5 gives 2.5 and "increase".
    if (std::fabs(delta) <= 0.001) {
      ev.direction = "same";
    } else {
      ev.direction = delta > 0 ? "increase" : "decrease";
    }
  }
  return ev;
}

// Calling this again refreshes the event from the current values, but semantics that are already
// filled in are reused, even if the field or values were edited since.
FieldChange& enrich_change(FieldChange& change, std::string_view profile_id) {
  change.semantic_event = semantic_event_for_change(change, profile_id);
  // The event above resolved exactly these semantics; the resolver's memo answers this second call.
  if (semantics_blank(change.semantic)) {
    try {
      change.semantic = resolve_field_semantics(Value(change.field), profile_id, change.old_value, change.new_value);
    } catch (...) {
      // Leaves the semantics as they were.
    }
  }
  return change;
}

std::vector<FieldChange>& enrich_changes(std::vector<FieldChange>& changes, std::string_view profile_id) {
  for (FieldChange& change : changes) enrich_change(change, profile_id);
  return changes;
}

// A computed event knows no profile, so profile overrides count only if the change was enriched
// with its profile first.
bool is_actionable_change(const FieldChange& change) {
  if (change.semantic_event) return change.semantic_event->actionable;
  return semantic_event_for_change(change).actionable;
}

std::vector<FieldChange> actionable_changes(const std::vector<FieldChange>& changes) {
  std::vector<FieldChange> out;
  for (const FieldChange& change : changes) {
    if (is_actionable_change(change)) out.push_back(change);
  }
  return out;
}

}  // namespace zelpan
