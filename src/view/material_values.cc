/*
 * Reduces one item to a single display text by trying sources in a fixed order and returning at
 * the first hit, so the order of the word lists and of the branches decides the result. _get_raw
 * searches the columns by words, and resolve_field_semantics tells what a column means. Nothing is
 * kept between calls.
 */
#include "view/material_values.h"

#include <cstddef>
#include <vector>

#include "core/text.h"
#include "semantics/field_semantics.h"
#include "view/coating_cells.h"
#include "view/display_text.h"
#include "view/item_lookups.h"

namespace zelpan {

namespace {

// Each inner list is one search: its words go to _get_raw together, and the outer order is the
// order of preference.
const std::vector<std::vector<std::string_view>> kMaterialWords = {{"материал"}, {"марка", "стали"}, {"сталь"}};

const std::vector<std::vector<std::string_view>> kColourWords = {
    {"ral"}, {"рал"}, {"рал", "финишного", "покрытия"}, {"цвет", "ral"}, {"цвет", "покрытия", "ral"}};

}  // namespace

std::string ral_designation(std::string_view text) {
  // "ral 9003" passes in its own letter case, while "9003" becomes "RAL 9003".
  if (starts_with(to_upper(text), "RAL ")) return std::string(text);
  return "RAL " + std::string(text);
}

std::string _material_value(const BomItem* item) {
  if (!item) return {};
  Value v = item->get_attribute("material");
  if (is_blank(v)) v = item->get_attribute("steel_grade");
  if (!is_blank(v)) {
    // A material made only of blanks passes is_blank, so steel_grade is not asked; it trims to ""
    // here and the column search takes over.
    const std::string text(trim(item_value_text(v)));
    if (!text.empty()) return text;
  }
  for (const std::vector<std::string_view>& words : kMaterialWords) {
    std::string found = _get_raw(item, words);
    if (!found.empty()) return found;
  }
  return {};
}

std::string _lkp_value(const BomItem* item) {
  if (!item) return {};
  for (const std::vector<std::string_view>& words : kColourWords) {
    const std::string found = _get_raw(item, words);
    if (!found.empty()) return ral_designation(found);
  }
  const RawFields& raw = item->raw_fields();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const Value& value = raw.value_at(i);
    if (value.is_none()) continue;
    const std::string text(trim(item_value_text(value)));
    if (text.empty()) continue;
    const FieldSemanticsPtr sem = resolve_field_semantics(Value(raw.key_at(i)), {}, value, value);
    if (!sem || sem->empty()) continue;
    const std::string& canonical = sem->canonical;
    if (canonical == "coating_color" || canonical == "ral") return ral_designation(text);
    if (canonical == "coating_system") return _compact_coating_system_value(value);
    if (canonical == "akz_area") return "АКЗ " + _disp(value, " м²");
    if (canonical == "painting_qty") return "S " + _disp(value, " м²");
  }
  return {};
}

}  // namespace zelpan
