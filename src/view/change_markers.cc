/*
 * Reduces a row's field changes to one short cell text: each change gets a label, repeats are
 * dropped, and the rest are sorted by rank and joined. Two rule chains find the label, one over
 * the semantics and one over substrings of the header. Each chain stops at its first hit, so the
 * order of its rules is part of the result. The tables are constant and the functions keep nothing
 * between calls.
 */
#include "view/change_markers.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/text.h"
#include "semantics/field_semantics.h"
#include "view/monitor_numbers.h"

namespace zelpan {

namespace {

struct LabelRank {
  std::string_view label;
  int rank;
};
// Labels are looked up here by their exact text, so a label reworded in the rules must be reworded
// here too, or it drops to rank 999 and sorts last.
constexpr LabelRank kLabelOrder[] = {
    {"Рев.", 10},     {"DP", 20},       {"Марка", 30},   {"Черт.", 40},    {"Кол", 50},
    {"Вес", 60},      {"Габ.", 70},     {"Проф.", 80},   {"Мат.", 90},     {"Сталь", 100},
    {"Длина", 110},   {"Пакет", 120},   {"Пл. АКЗ", 128}, {"АКЗ", 130},     {"Пл. ЛКП", 138},
    {"ЛКП", 140},     {"RAL", 145},     {"Пл. ОГЗ", 148}, {"ОГЗ", 150},     {"Док.", 160},
};

// Canonical fields that give a label on their own, in rule order after the group rules of the first two.
struct CanonicalLabel {
  std::string_view canonical;
  std::string_view label;
};
// Several fields may share a label, which later merges them in the cell. Each canonical name
// appears once, so the order of these entries does not affect the result.
constexpr CanonicalLabel kCanonicalLabels[] = {
    {"dp", "DP"},
    {"mark", "Марка"},
    {"drawing_number", "Черт."},
    {"quantity", "Кол"},
    {"weight_total", "Вес"},
    {"weld_weight", "Вес"},
    {"weight_net", "Вес"},
    {"dimensions", "Габ."},
    {"main_profile", "Проф."},
    {"material", "Мат."},
    {"steel_grade", "Сталь"},
    {"length", "Длина"},
    {"package_thickness", "Пакет"},
    {"akz_area", "Пл. АКЗ"},
    {"primer_area", "Пл. АКЗ"},
    {"painting_qty", "Пл. ЛКП"},
    {"unpainted_area", "Пл. ЛКП"},
    {"coating_system", "ЛКП"},
    {"coating_color", "ЛКП"},
    {"ral", "ЛКП"},
    {"fire_limit", "ОГЗ"},
    {"fire_area", "Пл. ОГЗ"},
};

bool any_of_words(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

// The label the semantics give, or "" when no semantic rule holds.
std::string_view semantic_label(const FieldSemantics& sem) {
  const std::string& canonical = sem.canonical;
  const std::string& group = sem.group;
  // The reference test comes before the table, so a field of group "reference" gets "Док." even
  // when its canonical name has a label of its own.
  if (group == "reference" || canonical == "reference_weight_per_meter" || canonical == "reference_structure" ||
      canonical == "reference_construction_type") {
    return "Док.";
  }
  if (canonical == "drawing_revision" || group == "revision") return "Рев.";
  for (const CanonicalLabel& c : kCanonicalLabels) {
    if (canonical == c.canonical) return c.label;
  }
  // These broad groups are tested after the table: an identity field with canonical name "mark"
  // becomes "Марка", and only one the table does not know becomes "Док.".
  if (group == "meta" || group == "identity") return "Док.";
  return {};
}

}  // namespace

FieldSemanticsPtr change_semantics(const FieldChange& change) {
  if (change.semantic && !change.semantic->empty()) return change.semantic;
  return resolve_field_semantics(Value(change.field), {}, change.old_value, change.new_value);
}

std::string header_change_label(std::string_view nf) {
  // The specific phrases come first because they contain words of later rules: "вес 1 п/м
  // отправочной марки" would otherwise match "вес" and be labelled "Вес".
  if (any_of_words(nf, {"вес 1п/м отправочной марки", "вес 1 п/м отправочной марки", "тип конструкции", "структура"})) {
    return "Док.";
  }
  if (any_of_words(nf, {"габарит", "bxhxl", "главный профиль", "длина главного элемента", "фактич. вес лист",
                        "фактич вес лист", "лист. эл", "лист эл"})) {
    return contains(nf, "длина") ? "Длина" : "Габ.";
  }
  if (any_of_words(nf, {"цвет финишного покрытия", "цвет покрытия", "тип лкп", "система лкп", "лакокрасочное покрытие",
                        "ral", "рал", "painting system", "coating system"})) {
    return "ЛКП";
  }
  if (_is_area_qty_field(Value(nf)) || contains(nf, "акз")) return "Пл. АКЗ";
  // Must precede the next rule, whose "огн" also occurs in "предел огнестойкости" and would turn
  // the limit into an area.
  if (any_of_words(nf, {"предел огнестойкости", "fire resistance", "огнестойк"})) return "ОГЗ";
  if (any_of_words(nf, {"огз", "огн", "r15", "r30", "r45", "r60", "r90", "r120"})) return "Пл. ОГЗ";
  if (any_of_words(nf, {"кол-во", "кол во", "колич", "qty"})) return "Кол";
  // Must stay above the weight rule, since "weight" is part of this phrase.
  if (contains(nf, "weight per meter")) return "Док.";
  if (any_of_words(nf, {"вес", "свар", "weight"})) return "Вес";
  if (contains(nf, "dp")) return "DP";
  if (any_of_words(nf, {"ревиз", "revision", " rev", "rev."})) return "Рев.";
  if (any_of_words(nf, {"черт", "чертеж", "номер", "drawing"})) return "Черт.";
  if (any_of_words(nf, {"марка", "mark"})) return "Марка";
  return "Док.";
}

std::string short_change_label(const FieldChange& change) {
  if (const FieldSemanticsPtr sem = change_semantics(change)) {
    // Semantics that match no rule give an empty label, and the header then decides just as if
    // there were no semantics.
    const std::string_view label = semantic_label(*sem);
    if (!label.empty()) return std::string(label);
  }
  return header_change_label(norm_h_text(change.field));
}

int change_label_rank(std::string_view label) {
  for (const LabelRank& r : kLabelOrder) {
    if (r.label == label) return r.rank;
  }
  return 999;
}

std::string _short_change_markers(const MonitorRow& row) {
  if (row.status == "added") return "Новая";
  if (row.status == "removed") return "Удалена";
  std::vector<std::string> labels;
  for (const FieldChangePtr& change : row.changes) {
    if (!change) continue;
    std::string label = short_change_label(*change);
    // Repeats are judged by label, not by field: changes of weight_net, quantity and weight_total
    // give "Вес", "Кол", which the sort turns into "Кол, Вес".
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(std::move(label));
  }
  std::stable_sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
    return change_label_rank(a) < change_label_rank(b);
  });
  // Every non-null change yields a label, so the list is empty only when the row has no changes or
  // just null ones.
  if (labels.empty()) return row.status == "changed" ? "Изм." : "";
  return join(labels, ", ");
}

}  // namespace zelpan
