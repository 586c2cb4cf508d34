// The conclusion of every affected block: its risk word and weight, its conclusion sentence and details.
// Blocks are concluded in order 1 to 5; the mass block looks at the documentation and rework blocks, the
// coating and fire-protection blocks at the rework block.
#include <cmath>
#include <set>
#include <string>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "analyzer/item_reads.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

using LabelSet = std::set<std::string>;  // code-point order, as the texts list them

// Repeated labels collapse here, so a size of 1 means one distinct label, even when several fields
// of the block carry it. The packet-thickness checks in blocks 2 and 3 rely on that.
LabelSet labels_of(const BlockResult& blk) {
  LabelSet labels;
  for (const FieldDelta& fd : blk.fields) labels.insert(fd.label);
  return labels;
}

// The set compares std::string keys only, so the view is copied into a string for the lookup.
bool has(const LabelSet& labels, std::string_view label) { return labels.count(std::string(label)) != 0; }

// Word and weight are replaced together. The conclusions below set a starting risk and call this
// again to refine it, so the last call before the return decides.
void set_risk(BlockResult& blk, std::string_view word, int weight) {
  blk.risk_tag = std::string(word);
  blk.risk_weight = weight;
}

// The first character in upper case, the rest in lower case.
std::string capitalised(std::string_view s) {
  // Cyrillic letters take two bytes in UTF-8, so the cut goes through cp_substr; a byte cut after
  // position 1 would split the first letter.
  if (s.empty()) return {};
  return to_upper(cp_substr(s, 0, 1)) + to_lower(cp_substr(s, 1));
}

// A missing number and an exact zero both count as no change. There is no tolerance here, unlike
// the 1e-09 threshold in block 2.
bool nonzero(const std::optional<double>& v) { return v && *v != 0; }

// Limit texts that mean "no fire protection", in their normalised form.
bool means_no_fire_protection(std::string_view normalised) {
  // The whole text must match: a limit such as "r0" is not in the list and counts as a real limit.
  // The caller has to pass text that went through _norm.
  for (std::string_view v : {"", "-", "-/", "—", "нет", "none", "0"}) {
    if (normalised == v) return true;
  }
  return false;
}

}  // namespace

// Sorts the documentation fields of a block into flags that block 1 turns into its sentence. The
// flags accumulate over the fields, so several can be set at once; a null block leaves the profile
// at its defaults.
BlockImpactAnalyzer::DocChangeProfile BlockImpactAnalyzer::_doc_change_profile(const BlockResult* blk) {
  DocChangeProfile profile;
  if (!blk) return profile;
  // all_revision starts true and can only be cleared, so it means nothing until a documentation
  // field has been seen. Without this flag a block holding only a quantity change would pass as a
  // pure revision update.
  bool any = false;
  bool all_revision = true;
  for (const FieldDelta& fd : blk->fields) {
    if (fd.label == LABEL_QTY) continue;
    any = true;
    if (fd.label != LABEL_DRAWING_REVISION) all_revision = false;
    if (fd.label == LABEL_SYSTEM_ID) {
      profile.has_system_ids = true;
    } else if (fd.label == LABEL_DRAWING_REVISION) {
      profile.has_drawing_links = true;
    } else if (fd.label == LABEL_DRAWING_NUMBER) {
      profile.has_drawing_links = true;
      // One label covers several drawing columns, so the normalised column name decides. "shop
      // drawing name" asks for new marks, while a name with "sp drawing" in it, and without "shop
      // drawing name", counts as other documentation.
      const std::string nf = _norm(fd.field);
      // A shop drawing carries the marks of the pieces; other drawings are just references.
      if (contains(nf, "shop drawing name") || (contains(nf, "drawing") && !contains(nf, "sp drawing"))) {
        profile.needs_remarking = true;
      } else {
        profile.has_other_docs = true;
      }
    } else if (fd.label == LABEL_MARK || fd.label == LABEL_DP) {
      profile.needs_remarking = true;
    } else {
      // Catches the labels not named above, for example the construction and the element name.
      profile.has_other_docs = true;
    }
  }
  if (any) profile.has_revision_only = all_revision;
  return profile;
}

void BlockImpactAnalyzer::_generate_block_conclusions(AnalysisReport& report, const BomItem* old_item,
                                                      const BomItem* new_item, const CallContext& ctx) {
  // The conclusions hold a reference into report.blocks and look up other blocks through the
  // report, so none of them may add or remove blocks during this loop. What they read of other
  // blocks is the affected flag and the fields, which must be filled in before this pass.
  for (std::size_t i = 0; i < report.blocks.size(); ++i) {
    BlockResult& blk = report.blocks[i];
    // An unaffected block keeps whatever risk and text it already has.
    if (!blk.affected) continue;
    switch (blk.block_id) {
      case 1:
        _conclude_block_1(blk, old_item, new_item, report, ctx);
        break;
      case 2:
        _conclude_block_2(blk, old_item, new_item, report, ctx);
        break;
      case 3:
        _conclude_block_3(blk, old_item, new_item, report, ctx);
        break;
      case 4:
        _conclude_block_4(blk, old_item, new_item, report, ctx);
        break;
      case 5:
        _conclude_block_5(blk, old_item, new_item, report, ctx);
        break;
      default:
        break;
    }
  }
}

// Quantity and documentation are handled separately, each adding its own detail line; the block
// name and the headline are settled at the end, once it is known which of the two changed. Only
// the new item is read, for its unit mass.
void BlockImpactAnalyzer::_conclude_block_1(BlockResult& blk, const BomItem*, const BomItem* new_item,
                                            AnalysisReport&, const CallContext& ctx) {
  // Documentation changes alone stay at this level; only a changed quantity raises it to weight 2.
  set_risk(blk, RISK_INFO, 1);
  const LabelSet labels_hit = labels_of(blk);
  const FieldDelta* qty_fd = _find_qty_fd(&blk);
  // A quantity field without a numeric difference does not count as a changed quantity.
  const bool qty_changed = qty_fd && nonzero(qty_fd->delta_num);
  if (qty_changed) {
    const double d = *qty_fd->delta_num;
    set_risk(blk, RISK_ATTENTION, 2);
    blk.block_name = "Количество";
    // The mass difference is the quantity difference times the new unit mass: from 10 to 12 pieces
    // at 5.5 kg gives 2 * 5.5 = 11 kg. A missing or zero unit mass leaves the line out.
    const std::optional<double> weight = item_number(new_item, "total_weight_per_item");
    if (nonzero(weight)) blk.details.push_back("Суммарная масса: " + _delta_str(0.0, d * *weight, "кг") + ".");
  }

  // Quantity is taken out so that an empty set means no documentation label changed.
  LabelSet doc_labels = labels_hit;
  doc_labels.erase(std::string(LABEL_QTY));
  if (!doc_labels.empty()) {
    const std::string names = join(std::vector<std::string>(doc_labels.begin(), doc_labels.end()), ", ");
    const std::string no_impact(ctx.vocab->design_no_impact);
    // The first matching group supplies the only documentation detail, in falling order of
    // importance, but the names list every changed label. If both the DP and the drawing number
    // changed, the text about key identifiers is used and mentions both.
    if (has(doc_labels, LABEL_CONSTRUCTION) || has(doc_labels, LABEL_DP)) {
      blk.details.push_back("Изменены ключевые идентификаторы (" + names +
                            "). Это потребует обновления маркировки на производстве и в сопроводительной "
                            "документации, но " +
                            no_impact + ".");
    } else if (has(doc_labels, LABEL_DRAWING_NUMBER) || has(doc_labels, LABEL_DRAWING_REVISION)) {
      blk.details.push_back("Обновлены ссылки на чертежи (" + names +
                            "). Убедиться, что на производстве работают по актуальной версии документации.");
    } else if (has(doc_labels, LABEL_SYSTEM_ID)) {
      blk.details.push_back("Обновлены системные идентификаторы (" + names + "). " + capitalised(no_impact) +
                            " — это служебные данные выгрузки.");
    } else if (has(doc_labels, LABEL_ELEMENT_NAME)) {
      blk.details.push_back("Изменено описание элемента (" + names +
                            "). Уточнить, не изменилась ли функция элемента в составе конструкции.");
    } else {
      blk.details.push_back("Изменены данные: " + names + ". " + capitalised(no_impact) + " — только документация.");
    }
  }

  const DocChangeProfile doc = _doc_change_profile(&blk);
  if (qty_changed && !doc_labels.empty()) {
    blk.block_name = "Количество / документация";
    blk.conclusion = "Изменены количество и идентификационные данные.";
  } else if (qty_changed) {
    blk.block_name = "Количество";
    blk.conclusion = std::string(ctx.vocab->qty_conclusion);
  } else if (doc_labels.empty()) {
    // Reached when the block holds at most a quantity field with no usable numeric difference.
    blk.conclusion = "Изменения идентификации.";
  } else if (doc.has_revision_only) {
    // Tested before the drawing links, because a revision sets has_drawing_links too and would
    // otherwise get the more general sentence.
    blk.conclusion = "Обновлены ревизии чертежей.";
  } else if (doc.needs_remarking) {
    blk.conclusion = "Изменены идентификационные данные позиции.";
  } else if (doc.has_drawing_links && !doc.has_other_docs) {
    // A revision together with a system identifier ends here: it is not revision only, and neither
    // field sets has_other_docs.
    blk.conclusion = "Обновлены ссылки на чертежи.";
  } else if (doc.has_system_ids && !doc.has_drawing_links && !doc.has_other_docs) {
    blk.conclusion = "Обновлены системные идентификаторы.";
  } else {
    blk.conclusion = "Обновлена документация.";
  }
}

// Tries four explanations in order and returns at the first that fits: the mass follows the
// quantity, it follows a rework, it moved within calculation precision, or the item's own mass
// really changed. The order matters, since the later checks assume that the earlier causes are
// ruled out.
void BlockImpactAnalyzer::_conclude_block_2(BlockResult& blk, const BomItem*, const BomItem*, AnalysisReport& report,
                                            const CallContext& ctx) {
  const BlockResult* b3 = report.block(3);
  const BlockResult* b1 = report.block(1);
  const FieldDelta* qty_fd = _find_qty_fd(b1);
  const bool b3_affected = b3 && b3->affected;

  bool per_item_changed = false;
  bool total_only_changed = false;
  for (const FieldDelta& fd : blk.fields) {
    // Differences of 1e-09 or less are treated as floating-point noise, and fields without a
    // numeric difference are passed over.
    if (!fd.delta_num || std::fabs(*fd.delta_num) <= 1e-09) continue;
    if (_is_total_scope(_norm(fd.field))) {
      total_only_changed = true;
    } else {
      per_item_changed = true;
    }
  }

  // The mass only follows the quantity: the documentation block already tells the story.
  if (qty_fd && nonzero(qty_fd->delta_num) && total_only_changed && !per_item_changed && !b3_affected) {
    // The block is withdrawn completely, fields included, so the report shows it as untouched.
    // Example: the quantity goes from 10 to 12 and the total mass from 55 to 66 kg while the unit
    // mass stays at 5.5 kg.
    blk.affected = false;
    blk.fields.clear();
    blk.details.clear();
    blk.conclusion.clear();
    set_risk(blk, "", 0);
    return;
  }

  // The mass follows a rework: a consequence that never outweighs the rework itself.
  if (b3_affected) {
    set_risk(blk, RISK_CONSEQUENCE, 0);
    const FieldDelta* profile_fd = _find_fd(*b3, LABEL_MAIN_PROFILE);
    const FieldDelta* dims_fd = _find_fd(*b3, LABEL_DIMENSIONS);
    if (!ctx.hardware()) {
      // A new profile takes precedence over new dimensions when both changed.
      if (profile_fd) {
        blk.conclusion = "Масса пересчитана вследствие замены профиля.";
      } else if (dims_fd) {
        blk.conclusion = "Масса пересчитана вследствие изменения габаритов.";
      } else {
        blk.conclusion = "Масса пересчитана вследствие изменения параметров конструкции.";
      }
      return;
    }
    const LabelSet b3_labels = labels_of(*b3);
    // True when packet thickness is the only distinct label in the rework block, however many
    // fields carry it.
    const bool packet_only = b3_labels.size() == 1 && has(b3_labels, LABEL_PACKET_THICKNESS);
    const bool qty_changed_hw = qty_fd && nonzero(qty_fd->delta_num);
    const FieldDelta* length_fd_hw = _find_fd(*b3, LABEL_LENGTH);
    // Packet thickness alone is not named as a parameter change: together with a new quantity, the
    // sentence gives the quantity as the cause.
    if (qty_changed_hw && packet_only) {
      blk.conclusion = "Масса пересчитана вследствие изменения количества комплекта.";
    } else if (qty_changed_hw && (profile_fd || dims_fd || length_fd_hw)) {
      blk.conclusion = "Масса пересчитана вследствие изменения количества и параметров комплекта.";
    } else if (qty_changed_hw) {
      // The quantity changed along with a rework that touches neither profile, dimensions nor
      // length, for example only the steel grade.
      blk.conclusion = "Масса пересчитана вследствие изменения количества комплекта.";
    } else if (packet_only) {
      blk.conclusion = "Масса пересчитана по обновлённым данным комплекта.";
    } else {
      blk.conclusion = "Масса пересчитана вследствие изменения параметров комплекта.";
    }
    return;
  }

  // The item's own mass changed.
  std::optional<double> net_per_item_delta;
  // Kept next to the net difference so that the percentage is taken from the same field.
  std::optional<double> net_per_item_old;
  double any_per_item_max_abs = 0.0;
  double any_per_item_max_pct = 0.0;
  bool per_item_delta_seen = false;
  for (const FieldDelta& fd : blk.fields) {
    const std::string nfl = _norm(fd.label);
    const std::string nff = _norm(fd.field);
    // A field that matches neither scope is treated as a per-piece mass, so only clear total
    // columns are left out.
    const bool is_per_item = _is_per_item_scope(nff) || !_is_total_scope(nff);
    if (!is_per_item || !fd.delta_num) continue;
    per_item_delta_seen = true;
    const double abs_delta = std::fabs(*fd.delta_num);
    // The net mass is recognised by its label, while the scope comes from the column name. If
    // several net fields qualify, the last one is used.
    if (contains(nfl, "нетто")) {
      net_per_item_delta = abs_delta;
      net_per_item_old = fd.old_num;
    }
    any_per_item_max_abs = std::max(any_per_item_max_abs, abs_delta);
    // The percentage needs a positive old mass to divide by. Without one the field still counts
    // through its absolute difference.
    if (fd.old_num && *fd.old_num > 0) {
      any_per_item_max_pct = std::max(any_per_item_max_pct, abs_delta / *fd.old_num * 100.0);
    }
  }

  // Within calculation precision only when a per-piece (or net) mass was actually compared: a change of the
  // total columns alone is a real change of the item's mass.
  bool within_precision = false;
  if (net_per_item_delta) {
    // A net mass, when present, decides alone, and both limits must hold. From 800 to 800.4 kg is
    // 0.4 kg and 0.05 %, within precision; from 20 to 20.4 kg is also 0.4 kg but 2 %, a real
    // change. With a missing or zero old mass the percentage is 0 and the absolute limit decides.
    const double net_pct = nonzero(net_per_item_old) ? *net_per_item_delta / *net_per_item_old * 100.0 : 0.0;
    within_precision = *net_per_item_delta < 0.5 && net_pct < 0.1;
  } else if (per_item_delta_seen) {
    // The two maxima may come from different fields, so this holds only if every compared field
    // stays under both limits.
    within_precision = any_per_item_max_abs < 0.5 && any_per_item_max_pct < 0.1;
  }
  if (within_precision) {
    set_risk(blk, RISK_INFO, 0);
    // Shows the figure the precision check was based on. It is an absolute value, so the text
    // gives no direction.
    const double ref_delta = net_per_item_delta ? *net_per_item_delta : any_per_item_max_abs;
    blk.conclusion = "Незначительное отклонение массы — в пределах точности расчёта.";
    blk.details.push_back("Разница на 1 шт.: " + _fmt(ref_delta) + " кг. На производство и закупку не влияет.");
    return;
  }

  set_risk(blk, RISK_ATTENTION, 2);
  double total_delta_kg = 0.0;
  for (const FieldDelta& fd : blk.fields) {
    if (!fd.delta_num) continue;
    const std::string nff = _norm(fd.field);
    // Only a total column with "итого" in its name supplies the figure. The value is assigned, not
    // summed, so the last such column counts.
    if (_is_total_scope(nff) && contains(nff, "итого")) total_delta_kg = *fd.delta_num;
  }
  // Zero also stands for no such column found; the detail line is then left out. The sign chooses
  // the verb and the number is printed without it.
  if (total_delta_kg != 0) {
    blk.details.push_back(std::string("Общая масса (со сваркой, всех) ") +
                          (total_delta_kg > 0 ? "выросла" : "уменьшилась") + " на " + _fmt(std::fabs(total_delta_kg)) +
                          " кг.");
  }
  blk.conclusion = "Масса изменена без изменения параметров конструкции.";
}

// The risk depends only on whether the item is hardware, weight 3, or not, weight 5; the changed
// labels choose the wording. Both chains run from the weightiest change to the least, so with
// several changes the first match gives the headline.
void BlockImpactAnalyzer::_conclude_block_3(BlockResult& blk, const BomItem*, const BomItem*, AnalysisReport&,
                                            const CallContext& ctx) {
  const LabelSet labels_hit = labels_of(blk);
  const bool profile_changed = has(labels_hit, LABEL_MAIN_PROFILE);
  const bool dims_changed = has(labels_hit, LABEL_DIMENSIONS);
  const bool length_changed = has(labels_hit, LABEL_LENGTH);
  const bool weight_lm_changed = has(labels_hit, LABEL_LINEAR_WEIGHT);

  if (ctx.hardware()) {
    set_risk(blk, RISK_HIGH, 3);
    const bool packet_changed = has(labels_hit, LABEL_PACKET_THICKNESS);
    const FieldDelta* profile_fd = _find_fd(blk, LABEL_MAIN_PROFILE);
    const FieldDelta* dims_fd = _find_fd(blk, LABEL_DIMENSIONS);
    // Must come first and require a single label: packet thickness combined with anything else is
    // judged by the other label where that label ranks higher below.
    if (packet_changed && labels_hit.size() == 1) {
      blk.conclusion = "Изменена толщина пакета — требуется проверить применимость комплекта.";
    } else if (profile_changed && profile_fd) {
      blk.conclusion = "Изменён тип позиции: " + profile_fd->old_value + " → " + profile_fd->new_value +
                       ". Требуется замена комплектующих.";
    } else if (dims_changed && dims_fd) {
      blk.conclusion = "Изменены размеры позиции — требуется проверить применимость комплекта.";
    } else if (length_changed) {
      blk.conclusion = "Изменён размер позиции — требуется проверить применимость комплекта.";
    } else if (packet_changed) {
      blk.conclusion = "Изменены параметры позиции — требуется проверить применимость комплекта.";
    } else if (weight_lm_changed) {
      blk.conclusion = "Изменены расчётные параметры позиции — проверить спецификацию.";
    } else {
      // Covers labels the chain does not name, such as a material or steel grade change on a
      // hardware item.
      blk.conclusion = std::string(ctx.vocab->peredel_conclusion);
    }
    return;
  }

  set_risk(blk, RISK_CRITICAL, 5);
  const bool material_changed = has(labels_hit, LABEL_MATERIAL);
  const bool steel_grade_changed = has(labels_hit, LABEL_STEEL_GRADE);
  const FieldDelta* wt_lm_fd = _find_fd(blk, LABEL_LINEAR_WEIGHT);
  // The steel grade gives the headline only if profile, material, dimensions and length are
  // unchanged. A linear weight change may accompany it and then appears in the details below.
  if (steel_grade_changed && !profile_changed && !material_changed && !dims_changed && !length_changed) {
    blk.conclusion = "Изменена марка стали — требуется новое изготовление.";
  } else if ((profile_changed || material_changed) && dims_changed) {
    blk.conclusion = "Изменены основные параметры конструкции.";
  } else if (profile_changed) {
    blk.conclusion = "Изменён основной профиль.";
  } else if (material_changed) {
    blk.conclusion = "Изменён материал позиции.";
  } else if (dims_changed) {
    blk.conclusion = "Изменены габариты конструкции.";
  } else if (length_changed) {
    blk.conclusion = "Изменена длина главного элемента.";
  } else if (weight_lm_changed) {
    blk.conclusion = "Изменён погонный / фактический вес элемента.";
  } else {
    blk.conclusion = std::string(ctx.vocab->peredel_conclusion);
  }

  // This detail can stand beside a headline about steel grade, material or length; a changed
  // profile or changed dimensions suppress it.
  if (weight_lm_changed && wt_lm_fd && !profile_changed && !dims_changed) {
    // The old value is the divisor and must not be zero. If either number is missing or zero, a
    // plain sentence replaces the comparison.
    if (nonzero(wt_lm_fd->old_num) && nonzero(wt_lm_fd->new_num)) {
      // The percentage is relative to the old weight: from 50 to 52 gives 2 / 50 * 100 = 4 %.
      const double pct = std::fabs(*wt_lm_fd->new_num - *wt_lm_fd->old_num) / *wt_lm_fd->old_num * 100.0;
      blk.details.push_back("Погонный вес: " + wt_lm_fd->old_value + " → " + wt_lm_fd->new_value + " (" +
                            _fmt(pct, 1) + "%).");
    } else {
      blk.details.emplace_back("Изменён погонный / фактический вес элемента.");
    }
  }
}

// Area-only changes are settled first and return; after that the type, RAL and colour decide, with
// separate wording for hardware.
void BlockImpactAnalyzer::_conclude_block_4(BlockResult& blk, const BomItem*, const BomItem*, AnalysisReport& report,
                                            const CallContext& ctx) {
  // This starting risk remains for a hardware item whose RAL or colour changed while the coating
  // type did not. Area-only changes and a changed coating type replace it.
  set_risk(blk, RISK_MEDIUM, 3);
  const LabelSet labels_hit = labels_of(blk);
  const bool type_changed = has(labels_hit, LABEL_COATING_TYPE);
  const bool ral_changed = has(labels_hit, LABEL_RAL);
  const bool color_changed = has(labels_hit, LABEL_COATING_COLOR);
  // Area labels are found by exclusion: whatever is not type, RAL or colour counts as one, so a
  // new label added to this block would be treated as an area.
  LabelSet area_labels = labels_hit;
  for (std::string_view l : {LABEL_COATING_TYPE, LABEL_RAL, LABEL_COATING_COLOR}) area_labels.erase(std::string(l));
  const FieldDelta* type_fd = _find_fd(blk, LABEL_COATING_TYPE);
  const BlockResult* b3 = report.block(3);
  const bool b3_affected = b3 && b3->affected;

  if (!area_labels.empty() && !type_changed && !ral_changed && !color_changed) {
    // The size of the area change sets the risk here, and the helper is also told whether a rework
    // lies behind it. Its word then selects the minor-correction text.
    const Risk area = _risk_for_area_delta(&blk, b3_affected);
    set_risk(blk, area.word, area.weight);
    if (area.word == RISK_INFO) {
      blk.conclusion = "Незначительное уточнение площади покрытия.";
      return;
    }
    if (ctx.hardware()) {
      blk.conclusion = "Скорректированы параметры защитного покрытия.";
      return;
    }
    const FieldDelta* coating_fd = _find_primary_coating_fd(&blk);
    // An area counts as added when the old value is missing or zero and the new one exceeds 0.05:
    // from nothing to 12.5 is an addition, from 0 to 0.04 only a correction. With no coating field
    // found, the correction wording is used.
    const bool added_area = coating_fd && !nonzero(coating_fd->old_num) && coating_fd->new_num.value_or(0.0) > 0.05;
    if (b3_affected) {
      blk.conclusion = added_area ? "Добавлена площадь покрытия вследствие переработки конструкции."
                                  : "Площади покрытия изменены вследствие переработки конструкции.";
    } else {
      blk.conclusion = added_area ? "Добавлена площадь защитного покрытия." : "Площади защитного покрытия скорректированы.";
    }
    return;
  }

  if (ctx.hardware()) {
    // For hardware only a changed coating type raises the risk; a new RAL or colour alone does
    // not.
    if (type_changed && type_fd) set_risk(blk, RISK_HIGH, 4);
    if (type_changed && (ral_changed || color_changed)) {
      blk.conclusion = "Изменены тип покрытия и его обозначение.";
    } else if (type_changed) {
      blk.conclusion = "Сменилось защитное покрытие позиции.";
    } else if (ral_changed || color_changed) {
      blk.conclusion = "Изменено обозначение / цвет покрытия.";
    } else {
      blk.conclusion = "Изменены параметры защитного покрытия.";
    }
    return;
  }

  if (ral_changed || color_changed || type_changed) set_risk(blk, RISK_HIGH, 4);
  // A type change accompanied by any other coating change, even just an area, is called a full
  // change of the system; the type on its own gets the milder sentence.
  if (type_changed && (ral_changed || color_changed || !area_labels.empty())) {
    blk.conclusion = "Полная смена системы покрытия.";
  } else if (type_changed) {
    blk.conclusion = "Сменена система покрытия.";
  } else if ((ral_changed || color_changed) && !area_labels.empty()) {
    blk.conclusion = "Изменены параметры покрытия: цвет / обозначение и площади.";
  } else if (ral_changed || color_changed) {
    blk.conclusion = "Сменился цвет покрытия — проверить требования к ЛКП / АКЗ.";
  } else {
    blk.conclusion = "Изменены параметры защитного покрытия.";
  }
}

// A changed fire limit outranks the areas and returns early; area changes are weighed only when
// the limit stayed the same.
void BlockImpactAnalyzer::_conclude_block_5(BlockResult& blk, const BomItem*, const BomItem*, AnalysisReport& report,
                                            const CallContext&) {
  set_risk(blk, RISK_HIGH, 4);
  const LabelSet labels_hit = labels_of(blk);
  if (has(labels_hit, LABEL_FIRE_LIMIT)) {
    const FieldDelta* fd_lim = _find_fd(blk, LABEL_FIRE_LIMIT);
    // The normalised texts serve only to recognise "no protection"; the report prints the values
    // as they were stored.
    const std::string old_lim = fd_lim ? _norm(fd_lim->old_value) : std::string();
    const std::string new_lim = fd_lim ? _norm(fd_lim->new_value) : std::string();
    const bool old_empty = means_no_fire_protection(old_lim);
    const bool new_empty = means_no_fire_protection(new_lim);
    set_risk(blk, RISK_CRITICAL, 5);
    const std::string old_text = fd_lim ? fd_lim->old_value : std::string();
    const std::string new_text = fd_lim ? fd_lim->new_value : std::string();
    // From "-" to "R45" reads as protection assigned for the first time, from "R90" to "нет" as
    // the requirement lifted, and from "R45" to "R90" as a changed limit with both values shown.
    if (old_empty && !new_empty) {
      blk.conclusion = "ОГЗ назначена впервые: " + new_text + ".";
    } else if (!old_empty && new_empty) {
      blk.conclusion = "Требование ОГЗ снято: " + old_text + " → не требуется.";
    } else {
      blk.conclusion = "Предел огнестойкости: " + old_text + " → " + new_text + ".";
    }
    return;  // area changes beside a new limit add nothing
  }

  const BlockResult* b3 = report.block(3);
  const bool b3_affected = b3 && b3->affected;
  // Uses the same area scale as the coating block, so the word and weight come from the helper and
  // replace the starting risk.
  const Risk area = _risk_for_area_delta(&blk, b3_affected);
  set_risk(blk, area.word, area.weight);
  const double total_abs = _area_delta_stats(&blk).total_abs;
  if (area.word == RISK_INFO) {
    blk.conclusion = "Незначительное уточнение площади ОГЗ.";
    return;
  }
  blk.conclusion = "Площади ОГЗ пересчитаны.";
  // A total of 0.001 or less gets no detail line, and the headline stands alone.
  if (total_abs > 0.001) {
    // The rework changes the wording here: with one, the areas are presented as its consequence;
    // without one, the reader is asked to check why they were recalculated.
    if (b3_affected) {
      blk.details.push_back("Площади ОГЗ изменились (суммарно ±" + _fmt(total_abs) +
                            " м²) вследствие изменения параметров конструкции.");
    } else {
      blk.details.push_back("Площади ОГЗ скорректированы (суммарно ±" + _fmt(total_abs) +
                            " м²). Проверить основание пересчёта площадей ОГЗ.");
    }
  }
}

}  // namespace zelpan
