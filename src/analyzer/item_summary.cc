// The last steps of an item analysis: notes about combinations of blocks, the overall risk and the
// plain-language summary, which takes the first rule of a fixed order whose condition holds.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

bool affected(const BlockResult* blk) { return blk && blk->affected; }

bool nonzero(const std::optional<double>& v) { return v && *v != 0; }

// Ids of the affected blocks that count: a block rated as a mere consequence does not.
std::set<int> counted_block_ids(const AnalysisReport& report) {
  std::set<int> ids;
  for (const BlockResult* blk : report.affected_blocks()) {
    if (blk->risk_tag != RISK_CONSEQUENCE) ids.insert(blk->block_id);
  }
  return ids;
}

bool means_no_fire_protection(const std::string& text) {
  const std::string n = _norm(text);
  for (std::string_view v : {"", "-", "-/", "—", "нет", "none", "0"}) {
    if (n == v) return true;
  }
  return false;
}

std::set<std::string> labels_of(const BlockResult& blk) {
  std::set<std::string> labels;
  for (const FieldDelta& fd : blk.fields) labels.insert(fd.label);
  return labels;
}

std::string plain_transition(const FieldDelta* fd) { return BlockImpactAnalyzer::_fmt_transition(fd); }

std::string labelled_transition(const FieldDelta* fd) {
  return BlockImpactAnalyzer::_fmt_transition(fd, _field_label_for_display(*fd));
}

std::string whole_pieces(const std::string& text) { return _fmt(_to_float(text), 0); }

std::string compact_coating(const std::string& text) { return _compact_coating_value(Value(text)); }

}  // namespace

void BlockImpactAnalyzer::_cross_block_analysis(AnalysisReport& report, const CallContext& ctx) {
  const BlockResult* b1 = report.block(1);
  const BlockResult* b2 = report.block(2);
  BlockResult* b3 = report.block(3);
  const BlockResult* b4 = report.block(4);
  const BlockResult* b5 = report.block(5);
  const std::set<int> affected_ids = counted_block_ids(report);

  // 1. A rework drags the mass and the protective coatings along.
  if (affected(b3)) {
    std::vector<std::string> cascade;
    if (affected(b2)) cascade.emplace_back("масса (Блок 2)");
    if (affected(b4) && !_is_minor_coating_change(b4)) cascade.emplace_back("покрытие (Блок 4)");
    if (affected(b5) && !_is_minor_fire_area_change(b5)) cascade.emplace_back("огнезащита (Блок 5)");
    if (cascade.size() >= 2) {
      report.cross_notes.push_back(
          "Изменение параметров конструкции запустило каскад: вслед за Блоком 3 потянулись " +
          join(cascade, ", ") +
          ". Это логично — при смене профиля или габаритов пересчитываются и вес, и площади покрытий. Все эти "
          "изменения — одна цепочка.");
    } else if (affected(b2)) {
      report.cross_notes.emplace_back(
          ctx.hardware() ? "Вес изменился вместе с параметрами позиции — это прямая зависимость: другие размеры = "
                           "другая масса."
                         : "Масса изменилась вслед за изменением параметров конструкции — это прямая зависимость: "
                           "другой профиль или длина = другая масса. Отдельно массу корректировать не нужно.");
    }
  }

  // 2. The geometry changed but the BOM mass did not: worth an engineering check, shown with the rework.
  if (affected(b3) && !_has_effective_mass_change(report)) {
    const FieldDelta* profile_fd = _find_fd(*b3, LABEL_MAIN_PROFILE);
    const FieldDelta* length_fd = _find_fd(*b3, LABEL_LENGTH);
    const bool geometry_changed = std::any_of(b3->fields.begin(), b3->fields.end(), [](const FieldDelta& fd) {
      return fd.label == LABEL_DIMENSIONS || fd.label == LABEL_HEIGHT || fd.label == LABEL_WIDTH;
    });
    if (profile_fd || length_fd || geometry_changed) {
      const char* reason = (profile_fd && length_fd) ? "профиль и длина изменены"
                           : profile_fd              ? "профиль изменён"
                           : length_fd               ? "длина изменена"
                                                     : "геометрия изменена";
      const std::string msg = std::string("Инженерная проверка: ") + reason +
                              ", но масса по ведомости не изменилась. Проверить, выполнен ли пересчёт массы в новой "
                              "ревизии.";
      if (std::find(b3->details.begin(), b3->details.end(), msg) == b3->details.end()) b3->details.push_back(msg);
    }
  }

  // 3. Both protections changed while the structure did not.
  if (affected(b4) && affected(b5) && !affected(b3) && !_is_minor_coating_change(b4) &&
      !_is_minor_fire_area_change(b5)) {
    report.cross_notes.emplace_back(
        "Покрытие и огнезащита изменились одновременно, при этом параметры конструкции не менялись. Похоже на "
        "пересмотр проектных решений по защите — стоит уточнить у проектировщика, не изменились ли общие "
        "требования по проекту.");
  }

  // 4. Parameters and quantity together.
  if (affected(b3) && affected(b1)) {
    const FieldDelta* qty_fd = _find_qty_fd(b1);
    if (qty_fd && nonzero(qty_fd->delta_num)) {
      report.cross_notes.emplace_back(
          ctx.hardware() ? "Одновременно изменены параметры позиции и количество. Нужно не только заменить "
                           "комплектующие, но и скорректировать объём закупки и заявку поставщику."
                         : "Одновременно изменены параметры изделия и количество. Это значит, что нужно не просто "
                           "переработать, но и скорректировать план по количеству. Нужно скорректировать "
                           "изготовление и производственный план.");
    }
  }

  // 5. Fire protection required for the first time on many pieces.
  if (affected(b5) && affected(b1)) {
    const FieldDelta* fd_lim = _find_fd(*b5, LABEL_FIRE_LIMIT);
    const FieldDelta* qty_fd = _find_qty_fd(b1);
    if (fd_lim && means_no_fire_protection(fd_lim->old_value) && qty_fd && nonzero(qty_fd->new_num) &&
        *qty_fd->new_num > 5) {
      report.cross_notes.push_back("ОГЗ назначена впервые, а конструкций " + _fmt(qty_fd->new_num, 0) +
                                   " шт. — объём работ по огнезащите может быть существенным. Заранее согласовать "
                                   "нанесение ОГЗ, сроки и наличие материала.");
    }
  }

  // 6. Documentation only.
  if (affected_ids.size() == 1 && *affected_ids.begin() == 1) {
    const FieldDelta* qty_fd = _find_qty_fd(b1);
    if (!qty_fd || (qty_fd->delta_num && *qty_fd->delta_num == 0)) {
      report.cross_notes.emplace_back(
          "Изменились только документационные параметры — ни параметры конструкции, ни покрытия, ни масса не "
          "затронуты. Достаточно обновить документацию.");
    }
  }

  // 7. Scale of the change.
  if (affected_ids.size() >= 4) {
    report.cross_notes.push_back(
        "Затронуто " + std::to_string(affected_ids.size()) +
        " из 5 блоков — это масштабное изменение. По сути, это практически новая конструкция с другими "
        "характеристиками. Рекомендуется рассматривать как полную переработку, а не точечную доработку "
        "конструктива.");
  }
}

void BlockImpactAnalyzer::_compute_overall(AnalysisReport& report, const CallContext& ctx) {
  int max_w = 0;
  std::string max_tag(RISK_INFO);
  for (const BlockResult& blk : report.blocks) {
    if (blk.affected && blk.risk_weight > max_w) {
      max_w = blk.risk_weight;
      max_tag = blk.risk_tag;
    }
  }
  // A consequence that is the gravest change of the item is reported as information.
  if (max_tag == RISK_CONSEQUENCE) {
    max_tag = std::string(RISK_INFO);
    max_w = 1;
  }
  report.overall_risk = std::move(max_tag);
  report.overall_risk_weight = max_w;
  report.summary = _build_human_summary(report, ctx);
}

std::string BlockImpactAnalyzer::_build_human_summary(const AnalysisReport& report, const CallContext& ctx) {
  const BlockResult* b1 = report.block(1);
  const BlockResult* b2 = report.block(2);
  const BlockResult* b3 = report.block(3);
  const BlockResult* b4 = report.block(4);
  const BlockResult* b5 = report.block(5);
  const std::set<int> affected_ids = counted_block_ids(report);
  if (affected_ids.empty()) return "Существенных изменений не выявлено — ревизии практически идентичны.";

  const bool coating_is_minor = affected(b4) && b4->risk_tag == RISK_INFO && _is_minor_coating_change(b4);
  const bool fire_is_minor = affected(b5) && _is_minor_fire_area_change(b5);
  const bool mass_is_rounding = affected(b2) && b2->risk_tag == RISK_INFO;
  const bool mass_touched = affected(b2) && !mass_is_rounding;
  const bool has_docs = affected_ids.count(1) != 0;
  const bool has_mass = affected_ids.count(2) != 0 && !mass_is_rounding;
  const bool has_peredel = affected_ids.count(3) != 0;
  const bool has_coating = affected_ids.count(4) != 0;
  const bool has_fire = affected_ids.count(5) != 0 && !fire_is_minor;
  const FieldDelta* mass_fd_summary = mass_touched ? _find_mass_fd(b2) : nullptr;
  const FieldDelta* qty_fd = affected(b1) ? _find_qty_fd(b1) : nullptr;
  const bool qty_changed = qty_fd && nonzero(qty_fd->delta_num);
  const bool qty_up = qty_changed && *qty_fd->delta_num > 0;
  const bool b3_affected = affected(b3);
  const FieldDelta* profile_fd = b3_affected ? _find_fd(*b3, LABEL_MAIN_PROFILE) : nullptr;
  const FieldDelta* material_fd = b3_affected ? _find_fd(*b3, LABEL_MATERIAL) : nullptr;
  const FieldDelta* steel_grade_fd = b3_affected ? _find_fd(*b3, LABEL_STEEL_GRADE) : nullptr;
  const FieldDelta* length_fd_summary = b3_affected ? _find_fd(*b3, LABEL_LENGTH) : nullptr;
  const FieldDelta* dims_fd = b3_affected ? _find_fd(*b3, LABEL_DIMENSIONS) : nullptr;
  const char* direction_m = qty_up ? "увеличен" : "уменьшен";
  const char* direction_n = qty_up ? "увеличено" : "уменьшено";
  const std::string Q = _fmt_qty_transition(qty_fd);

  // 1. Rework of a hardware item.
  if (has_peredel && ctx.hardware()) {
    const std::set<std::string> labels_hit = labels_of(*b3);
    const FieldDelta* packet_fd = _find_fd(*b3, LABEL_PACKET_THICKNESS);
    const FieldDelta* length_fd = _find_fd(*b3, LABEL_LENGTH);
    const FieldDelta* dims_fd_hw = _find_fd(*b3, LABEL_DIMENSIONS);
    const FieldDelta* weight_fd_hw = _find_fd(*b3, LABEL_LINEAR_WEIGHT);
    std::string base;
    if (profile_fd) {
      base = "Изменён тип позиции: " + profile_fd->old_value + " → " + profile_fd->new_value +
             ". Требуется замена комплектующих и корректировка закупки";
    } else if (packet_fd && labels_hit.size() == 1) {
      base = "Изменена толщина пакета. Требуется проверить применимость комплекта и скорректировать закупку";
    } else if (packet_fd) {
      base = "Изменены параметры позиции. Требуется проверить применимость комплекта и скорректировать закупку";
    } else if (dims_fd_hw || length_fd) {
      base = "Изменены размеры позиции. Требуется проверить применимость комплекта и скорректировать закупку";
    } else if (weight_fd_hw) {
      base = "Изменены расчётные параметры позиции. Требуется проверить спецификацию и закупочные данные";
    } else {
      base = "Изменены параметры позиции. Требуется проверить применимость комплекта и скорректировать закупку";
    }
    std::vector<std::string> tail;
    if (has_coating) tail.emplace_back("Скорректированы требования по покрытию.");
    if (qty_changed) {
      tail.push_back(std::string("Объём закупки ") + direction_m + ": " + whole_pieces(qty_fd->old_value) + " → " +
                     whole_pieces(qty_fd->new_value) + " шт.");
    }
    return tail.empty() ? base + "." : base + ". " + join(tail, " ");
  }

  // 2. Rework with a new steel grade.
  if (has_peredel && steel_grade_fd) {
    std::vector<std::string> sentences;
    sentences.push_back("Изменена марка стали: " + steel_grade_fd->old_value + " → " + steel_grade_fd->new_value +
                        ".");
    if (material_fd) {
      sentences.push_back("Также изменён материал позиции: " + material_fd->old_value + " → " +
                          material_fd->new_value + ".");
    }
    if (length_fd_summary) sentences.push_back("Изменена длина позиции: " + plain_transition(length_fd_summary) + ".");
    if (mass_fd_summary) {
      sentences.push_back("Масса пересчитана: " + plain_transition(mass_fd_summary) + ".");
    } else if (mass_touched) {
      sentences.emplace_back("Масса позиции пересчитана по новой ревизии.");
    }
    if (has_coating) {
      const FieldDelta* coating_fd = _find_primary_coating_fd(b4);
      sentences.push_back(coating_fd ? "Скорректировано покрытие: " + labelled_transition(coating_fd) + "."
                                     : "Площади защитного покрытия пересчитаны.");
    }
    sentences.emplace_back(
        "Позиция подлежит изъятию из текущего производства; требуется изготовление или переработка по новой "
        "ревизии.");
    return join(sentences, " ");
  }

  // 3. New main profile with new overall dimensions.
  if (has_peredel && profile_fd && dims_fd) {
    const FieldDelta* coating_fd = has_coating ? _find_primary_coating_fd(b4) : nullptr;
    const std::string mass_text = mass_fd_summary ? plain_transition(mass_fd_summary) : std::string();
    const std::string coating_text = coating_fd ? labelled_transition(coating_fd) : std::string();
    std::vector<std::string> sentences;
    sentences.push_back("Ключевое изменение — замена основного профиля " + profile_fd->old_value + " → " +
                        profile_fd->new_value + " с изменением габаритов конструкции BxHxL: " + dims_fd->old_value +
                        " → " + dims_fd->new_value + ".");
    if (mass_fd_summary && has_coating && has_fire) {
      sentences.push_back(!coating_text.empty()
                              ? "Также пересчитаны масса: " + mass_text + ", " + to_lower(coating_text) +
                                    " и площади ОГЗ вследствие изменения проектных требований."
                              : "Также пересчитаны масса: " + mass_text +
                                    " и площади ОГЗ вследствие изменения проектных требований.");
    } else if (mass_fd_summary && has_fire) {
      sentences.push_back("Также пересчитаны масса: " + mass_text + " и площади ОГЗ вследствие замены огнестойкости.");
    } else if (mass_fd_summary && has_coating) {
      sentences.push_back(!coating_text.empty()
                              ? "Также пересчитаны масса: " + mass_text + " и " + to_lower(coating_text) + "."
                              : "Также пересчитаны масса: " + mass_text + " и площади покрытия.");
    } else if (mass_fd_summary) {
      sentences.push_back("Также пересчитана масса конструкции: " + mass_text + ".");
    } else if (mass_touched && has_coating && has_fire) {
      sentences.emplace_back("Также пересчитаны масса, площади покрытия и ОГЗ вследствие изменения проектных требований.");
    } else if (mass_touched && has_fire) {
      sentences.emplace_back("Также пересчитаны масса и площади ОГЗ вследствие замены огнестойкости.");
    } else if (mass_touched && has_coating) {
      sentences.emplace_back("Также пересчитаны масса и площади покрытия.");
    } else if (mass_touched) {
      sentences.emplace_back("Также пересчитана масса конструкции.");
    } else {
      sentences.emplace_back("Масса по ведомости не изменилась — проверить, выполнен ли пересчёт массы в новой ревизии.");
    }
    if (has_fire) {
      sentences.emplace_back("Также пересчитаны площади ОГЗ вследствие замены огнестойкости.");
    } else if (has_coating) {
      sentences.emplace_back("Также пересчитаны площади покрытия.");
    }
    if (qty_changed) sentences.push_back(std::string("Количество ") + direction_n + ": " + Q);
    sentences.emplace_back("Конструкция полностью изменена, требуется изготовление или переработка по новой ревизии.");
    return join(sentences, " ");
  }

  // 4. Other rework.
  if (has_peredel) {
    std::string base;
    if (profile_fd) {
      base = "Ключевое изменение — замена основного профиля " + profile_fd->old_value + " → " + profile_fd->new_value +
             ".";
    } else if (material_fd && length_fd_summary) {
      base = "Изменены материал и длина позиции: " + material_fd->old_value + " → " + material_fd->new_value + "; " +
             plain_transition(length_fd_summary) + ".";
    } else if (material_fd) {
      base = "Изменён материал позиции: " + material_fd->old_value + " → " + material_fd->new_value + ".";
    } else if (length_fd_summary) {
      base = "Изменена длина позиции: " + plain_transition(length_fd_summary) + ".";
    } else {
      base = "Изменены основные параметры изделия.";
    }
    std::vector<std::string> extras;
    if (has_fire) {
      const FieldDelta* lim_fd = _find_fd(*b5, LABEL_FIRE_LIMIT);
      extras.push_back(lim_fd ? "замена ОГЗ (" + lim_fd->old_value + " → " + lim_fd->new_value + ")"
                              : std::string("пересчёт огнезащиты"));
    }
    if (has_coating) {
      const FieldDelta* coating_fd = _find_primary_coating_fd(b4);
      if (coating_fd) {
        const std::string transition = _fmt_transition(coating_fd, to_lower(_field_label_for_display(*coating_fd)));
        const bool added = !nonzero(coating_fd->old_num) && coating_fd->new_num.value_or(0.0) > 0.05;
        extras.push_back(added ? "добавлено покрытие: " + transition : transition);
      } else {
        extras.emplace_back("корректировка покрытий");
      }
    }
    if (mass_fd_summary) {
      extras.push_back("масса пересчитана: " + plain_transition(mass_fd_summary));
    } else if (mass_touched) {
      extras.emplace_back("пересчёт массы");
    } else if (profile_fd || length_fd_summary) {
      extras.emplace_back("масса по ведомости не изменилась — проверить пересчёт массы");
    }
    if (qty_changed) extras.push_back(std::string("количество ") + direction_n + " (" + Q + ")");
    if (extras.empty()) return base + " Требуется изготовление или переработка по новой ревизии.";
    return base + " Дополнительно: " + join(extras, ", ") +
           ". Требуется изготовление или переработка по новой ревизии.";
  }

  // 5. Fire protection without a coating change.
  if (has_fire && !has_coating) {
    const FieldDelta* lim_fd = _find_fd(*b5, LABEL_FIRE_LIMIT);
    if (!lim_fd) return "Изменены параметры огнезащиты — потребуются дополнительные работы.";
    const bool old_empty = means_no_fire_protection(lim_fd->old_value);
    const bool new_empty = means_no_fire_protection(lim_fd->new_value);
    if (old_empty && !new_empty) {
      return "Конструкция теперь требует нанесения огнезащиты (" + lim_fd->new_value +
             "), хотя ранее это не требовалось. Необходимо пересмотреть состав и объём работ по ОГЗ в соответствии с "
             "требованиями проекта.";
    }
    if (new_empty && !old_empty) {
      return "Требование по огнезащите снято. Если ОГЗ уже нанесена — принять решение: оставить или снять.";
    }
    return "Предел огнестойкости изменён (" + lim_fd->old_value + " → " + lim_fd->new_value +
           ") — другая толщина или тип огнезащитного покрытия. Если ОГЗ уже нанесена — необходимо переделывать под "
           "требование проекта.";
  }

  // 6. A small fire-protection area correction alone.
  if (fire_is_minor && !has_docs && !has_mass && !has_coating) {
    const std::vector<const FieldDelta*> areas = _effective_area_fields(b5);
    const FieldDelta* fire_fd = areas.empty() ? nullptr : areas.front();
    if (fire_fd) return "Незначительное уточнение площади ОГЗ: " + labelled_transition(fire_fd) + ".";
    return "Незначительное уточнение площади ОГЗ. На производство не влияет.";
  }

  // 7. Quantity.
  if (qty_changed && !has_fire) {
    const std::string base = qty_up ? "Количество увеличено: " + Q + " " + std::string(ctx.vocab->summary_qty_up)
                                    : "Количество уменьшено: " + Q + " " + std::string(ctx.vocab->summary_qty_down);
    std::vector<std::string> extras;
    if (has_coating && !coating_is_minor) {
      const FieldDelta* color_fd = _find_coating_color_fd(b4);
      if (color_fd) extras.push_back(_fmt_transition(color_fd, _field_label_for_display(*color_fd), false));
      const FieldDelta* coating_fd = _find_primary_coating_fd(b4);
      if (coating_fd) {
        extras.push_back(labelled_transition(coating_fd));
      } else if (!color_fd) {
        extras.emplace_back("пересчитаны площади защитного покрытия");
      }
    }
    if (mass_fd_summary) {
      extras.push_back("масса " + plain_transition(mass_fd_summary));
    } else if (mass_touched) {
      extras.emplace_back("масса пересчитана");
    }
    if (extras.empty()) return base;
    return base + " Сопутствующие изменения: " + join(extras, ", ") + ".";
  }

  // 8. Coating without fire protection.
  if (has_coating && !has_fire) {
    if (coating_is_minor) {
      const FieldDelta* coating_fd = _find_primary_coating_fd(b4);
      if (coating_fd) return "Незначительное уточнение площади защитного покрытия: " + labelled_transition(coating_fd) + ".";
      return "Незначительное уточнение площади защитного покрытия.";
    }
    const FieldDelta* type_fd = _find_fd(*b4, LABEL_COATING_TYPE);
    const FieldDelta* color_fd = _find_coating_color_fd(b4);
    std::string color_text;
    if (color_fd) {
      color_text = (color_fd->label == LABEL_RAL ? "RAL " : "цвет покрытия ") + color_fd->old_value + " -> " +
                   color_fd->new_value;
    }
    if (type_fd && color_fd) {
      return "Полная смена покрытия: система " + compact_coating(type_fd->old_value) + " -> " + compact_coating(type_fd->new_value) + ", " +
             color_text + ". Если покрытие уже нанесено — потребуется повторное нанесение по новой системе.";
    }
    if (color_fd) {
      std::string text = "Изменён " + color_text + ". Меняются требования к материалам и/или цвету финишного покрытия.";
      if (mass_fd_summary) {
        text += " Масса изменилась: " + plain_transition(mass_fd_summary) + "; причина изменения массы по данным ведомости не распознана.";
      } else if (mass_touched) {
        text += " Масса изменилась; причина изменения массы по данным ведомости не распознана.";
      }
      if (const FieldDelta* area_fd = _find_primary_coating_fd(b4)) {
        text += " Скорректированы площади покрытия: " + labelled_transition(area_fd) + ".";
      }
      text += " Проверить актуальность требований по покрытию и, если покрытие уже нанесено, необходимость перекраски.";
      return text;
    }
    if (type_fd) {
      std::string text = "Изменена система покрытия: " + compact_coating(type_fd->old_value) + " -> " + compact_coating(type_fd->new_value) +
                         ". Меняются материалы и технология нанесения.";
      if (mass_fd_summary) {
        text += " Масса пересчитана: " + plain_transition(mass_fd_summary) + ".";
      } else if (mass_touched) {
        text += " Масса пересчитана.";
      }
      return text;
    }
    const FieldDelta* coating_fd = _find_primary_coating_fd(b4);
    const std::string coating_transition = coating_fd ? labelled_transition(coating_fd) : std::string();
    if (mass_fd_summary || mass_touched) {
      std::vector<std::string> parts;
      if (!coating_transition.empty()) parts.push_back(coating_transition);
      parts.push_back(mass_fd_summary ? "масса " + plain_transition(mass_fd_summary) : std::string("масса пересчитана"));
      return "Изменений по конструкции не выявлено. Уточнены расчётные параметры: " + join(parts, ", ") +
             ". Пересчитать расход материалов покрытия.";
    }
    return (coating_transition.empty() ? std::string("Скорректированы площади защитного покрытия.")
                                       : coating_transition + ".") +
           " Пересчитать расход материалов.";
  }

  // 9. Coating and fire protection together.
  if (has_coating && has_fire) {
    const FieldDelta* ral_fd = _find_fd(*b4, LABEL_RAL);
    const std::string ral_text =
        ral_fd ? " RAL " + ral_fd->old_value + " -> " + ral_fd->new_value + "." : std::string();
    return "Изменились и покрытие, и огнезащита одновременно." + ral_text +
           " Площади АКЗ и ОГЗ взаимосвязаны — необходимо пересчитать оба расхода материала комплексно. Если работы "
           "по нанесению АКЗ/ОГЗ уже выполнены — возможна полная переработка со снятием и повторным нанесением "
           "материалов.";
  }

  // 10. Mass without any other explanation.
  if (has_mass && !has_docs) {
    if (mass_fd_summary) {
      return "Масса изменена без изменения параметров конструкции: " + plain_transition(mass_fd_summary) +
             ". Причина изменения по данным ведомости не распознана. Требуется проверить источник пересчёта массы и "
             "актуальность позиции.";
    }
    return "Масса изменена без изменения параметров конструкции. Причина изменения по данным ведомости не "
           "распознана. Требуется проверить источник пересчёта массы и актуальность позиции.";
  }

  // 11. Documentation.
  if (has_docs && !has_mass) {
    std::set<std::string> doc_labels = labels_of(*b1);
    doc_labels.erase(std::string(LABEL_QTY));
    if (doc_labels.empty()) return std::string(ctx.vocab->summary_docs_only);
    const std::string labels_text = join(std::vector<std::string>(doc_labels.begin(), doc_labels.end()), ", ");
    const DocChangeProfile doc = _doc_change_profile(b1);
    if (ctx.hardware()) {
      if (doc.needs_remarking) {
        return "Изменены идентификационные данные позиции (" + labels_text +
               "). На параметры позиции не влияет — нужно обновить спецификацию и выполнить перемаркировку "
               "комплекта.";
      }
      if (doc.has_revision_only || doc.has_drawing_links) {
        return "Изменены только документационные параметры (" + labels_text +
               "). На параметры позиции не влияет — нужно обновить спецификацию и закупочную документацию.";
      }
      return "Изменились только документационные параметры (" + labels_text +
             "). На параметры позиции не влияет — нужно обновить спецификацию и закупочную документацию.";
    }
    if (doc.needs_remarking) {
      return "Изменены идентификационные данные позиции (" + labels_text +
             "). На параметры конструкции не влияет — нужно обновить документацию и выполнить перемаркировку. Если "
             "конструкции уже отгружены, перемаркировку выполнить на строительной площадке.";
    }
    if (doc.has_revision_only) {
      return "Изменились только ревизии чертежей (" + labels_text +
             "). На параметры конструкции не влияет — нужно обновить документацию и убедиться, что производство "
             "работает по актуальной ревизии.";
    }
    if (doc.has_drawing_links) {
      return "Изменены ссылки на чертежи (" + labels_text +
             "). На параметры конструкции не влияет — нужно обновить документацию и проверить актуальность ссылок в "
             "производстве.";
    }
    return "Изменились только документационные параметры (" + labels_text +
           "). На параметры конструкции не влияет — нужно обновить документацию.";
  }

  // 12. Documentation and mass.
  if (has_docs && has_mass) {
    if (mass_fd_summary) {
      return "Изменены идентификационные данные и расчётная масса: " + plain_transition(mass_fd_summary) +
             ". Конструктивные изменения не распознаны — требуется проверить источник изменения массы и актуальность "
             "документации.";
    }
    return "Изменены идентификационные данные и расчётная масса. Конструктивные изменения не распознаны — требуется "
           "проверить источник изменения массы и актуальность документации.";
  }

  // 13. Only a mass deviation within calculation precision remains.
  return "Выявлены незначительные отклонения массы — в пределах точности расчёта. На производство не влияет.";
}

}  // namespace zelpan
