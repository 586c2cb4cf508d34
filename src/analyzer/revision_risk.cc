// The risk word of a whole revision and its closing paragraph. One mark may be critical while the revision
// as a whole is not: the revision is judged by the scale of its physical rework (geometry, added and
// removed items, mass, corrosion and fire protection), and documentation changes alone never raise it above
// "Внимание".
#include <algorithm>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

// The weights rise with severity, and the summary texts below are chosen by these numbers rather
// than by the words. Changing a weight here therefore also changes which paragraph is written.
constexpr BlockImpactAnalyzer::Risk kNoChanges{"Без существенных изменений", 1};
constexpr BlockImpactAnalyzer::Risk kAttention{"Внимание", 2};
constexpr BlockImpactAnalyzer::Risk kMedium{"Средний", 3};
constexpr BlockImpactAnalyzer::Risk kHigh{"Высокий", 4};
constexpr BlockImpactAnalyzer::Risk kCritical{"Критично!", 5};

constexpr std::string_view kNothingFound = "Существенных изменений по ревизии не выявлено.";

// The shares of a revision in per cent of its size. Mass and area changes enter unscaled.
struct Shares {
  // Comes ready-made from the figures; the other three shares are computed from counts in
  // _revision_overall_risk. The initialiser there is positional, so the order of these fields
  // matters.
  double production;
  double structural;
  double added_removed;
  double coating_fire;
};

// The percentage is taken from the report and not recomputed from the scope and total printed
// beside it.
std::string share_text(const RevisionSummaryReport& report) { return _fmt(report.production_scope_percent); }

int line_count(const RevisionSummaryReport& report, int block_id) {
  const RevisionBlockSummary* line = report.block(block_id);
  // A block without a line in the report counts as zero.
  return line ? line->count : 0;
}

// A revision with no production scope is settled first, whatever its weight; any_change then
// separates service updates from no changes at all. With a scope above zero, the weight picks the
// text.
std::string hardware_summary(const RevisionSummaryReport& r, int scope, int total, int w, bool any_change) {
  if (scope <= 0) {
    return any_change ? "Ревизия содержит документационные или служебные уточнения. Закупочная номенклатура и "
                        "объёмы поставки существенно не затронуты."
                      : std::string(kNothingFound);
  }
  // Ends with a full stop and a space, so each branch can append its next sentence directly.
  const std::string figures =
      std::to_string(scope) + " из " + std::to_string(total) + " позиций (" + share_text(r) + "%). ";
  // The tests run from the highest weight down, so 4 reaches the second text and 3 the third. A
  // weight of 2 or less falls through to the last one.
  if (w >= 5) {
    return "Ревизия существенно переработана: затронуто " + figures +
           "Требуется перепроверить спецификацию, заявки на закупку, складские остатки, сроки поставки и замену "
           "позиций в комплекте.";
  }
  if (w >= 4) {
    return "Ревизия содержит заметные изменения метизов: затронуто " + figures +
           "Проверить изменённые позиции, количество, вес, толщину пакета и покрытие до выпуска заявки/поставки.";
  }
  if (w >= 3) {
    return "Ревизия содержит ограниченные изменения метизов: затронуто " + figures +
           "Обновить ведомость и проверить только затронутую номенклатуру.";
  }
  return "Выявлены локальные изменения метизов: затронуто " + figures + "Массовой корректировки комплекта не выявлено.";
}

// The production zones of a steel revision, "; "-joined; the dash is U+2014.
std::string steel_zones(const RevisionSummaryReport& r) {
  std::vector<std::string> zones;
  // Blocks 3, 4 and 5 are the structural, corrosion-protection and fire-protection lines, the same
  // numbering as the block counts in _revision_overall_risk. With 12 in block 3 and 3 in block 5,
  // the result is "конструктив/геометрия — 12; ОГЗ — 3".
  const int structural = line_count(r, 3);
  const int added_removed = r.added_count + r.removed_count;
  const int coating = line_count(r, 4);
  const int fire = line_count(r, 5);
  if (structural != 0) zones.push_back("конструктив/геометрия — " + std::to_string(structural));
  if (added_removed != 0) zones.push_back("добавлено/удалено — " + std::to_string(added_removed));
  if (coating != 0) zones.push_back("АКЗ/ЛКП — " + std::to_string(coating));
  if (fire != 0) zones.push_back("ОГЗ — " + std::to_string(fire));
  // The general count is a fallback for when none of the four specific zones has anything to show.
  if (zones.empty() && r.physical_changed_count != 0) {
    zones.push_back("физические изменения — " + std::to_string(r.physical_changed_count));
  }
  return join(zones, "; ");
}

// Follows the same weight steps as the hardware text, but names the production zones from weight 3
// upwards. The lowest text leaves them out and warns that single marks may still be critical.
std::string steel_summary(const RevisionSummaryReport& r, int scope, int total, int w, bool any_change) {
  if (scope <= 0) {
    return any_change ? "Ревизия содержит обновление документации или служебных данных. Производственная "
                        "переработка конструкций не выявлена; требуется работать по актуальной документации."
                      : std::string(kNothingFound);
  }
  const std::string figures =
      std::to_string(scope) + " из " + std::to_string(total) + " позиций (" + share_text(r) + "%). ";
  if (w >= 5) {
    return "Ревизия существенно переработана: производственно затронуто " + figures +
           "Основные зоны: " + steel_zones(r) +
           ". Требуется перепланировать производство: карты раскроя, потребность металлопроката, трудозатраты, "
           "АКЗ/ОГЗ, график изготовления/отгрузки и уведомления смежных служб/заказчика.";
  }
  if (w >= 4) {
    return "Ревизия содержит заметные производственные изменения: затронуто " + figures +
           "Основные зоны: " + steel_zones(r) +
           ". Требуется проверить затронутые марки, пересчитать материалы, покрытие, трудоёмкость и влияние на "
           "производственный график.";
  }
  if (w >= 3) {
    return "Ревизия содержит ограниченный производственный передел: затронуто " + figures +
           "Основные зоны: " + steel_zones(r) +
           ". Проверить затронутые марки, ведомость материалов, покрытие и необходимость корректировки сменного "
           "задания.";
  }
  return "Выявлены локальные производственные изменения: затронуто " + figures +
         "Отдельные марки могут быть критичными по строковому анализу, но ревизия в целом не является массово "
         "переработанной. Проверить только затронутые позиции.";
}

}  // namespace

// Works from the figures alone, testing the levels from critical down. The bounds overlap, so this
// order is what makes the highest matching level win.
BlockImpactAnalyzer::Risk BlockImpactAnalyzer::_revision_overall_risk(const RevisionRiskFigures& f) {
  if (f.changed_count + f.added_count + f.removed_count <= 0) return kNoChanges;
  // Only documentation or service data changed.
  if (f.production_scope_count <= 0) return kAttention;

  // The lower bound of 1 prevents division by zero, and the double type keeps the integer counts
  // below from being divided as integers.
  const double n = std::max(f.total_count, 1);
  // Each share is count / n × 100, in this order of operations, so that a bound such as 12 of 100 is met.
  const Shares s{f.production_scope_percent, f.block3_count / n * 100.0, (f.added_count + f.removed_count) / n * 100.0,
                 (f.block4_count + f.block5_count) / n * 100.0};

  // Every threshold is inclusive; the first level that applies wins.
  if (s.production >= 20.0 || s.structural >= 12.0 || s.added_removed >= 12.0 ||
      (f.mass_delta_percent >= 5.0 && f.mass_delta_kg >= 1000.0) ||
      (s.coating_fire >= 15.0 && (f.akz_delta_m2 >= 250.0 || f.ogz_delta_m2 >= 250.0))) {
    // Mass needs both its percentage and its kilograms: 6% with 800 kg is not critical by mass,
    // but it meets the next level. A coating share of 15% likewise needs at least 250 m2 in one of
    // the two areas.
    return kCritical;
  }
  // Here an area is enough without a coating share: 250 m2 spread over 10% of the items is stopped
  // at the critical level but accepted by this one.
  if (s.production >= 10.0 || s.structural >= 5.0 || s.added_removed >= 5.0 ||
      (f.mass_delta_percent >= 3.0 && f.mass_delta_kg >= 500.0) || f.akz_delta_m2 >= 150.0 || f.ogz_delta_m2 >= 150.0) {
    return kHigh;
  }
  // Five affected items are enough whatever the size of the revision: 5 of 1000 is only 0.5%, yet
  // it gives this level.
  if (s.production >= 3.0 || f.production_scope_count >= 5 ||
      (f.mass_delta_percent >= 1.0 && f.mass_delta_kg >= 150.0) || f.akz_delta_m2 >= 50.0 || f.ogz_delta_m2 >= 50.0) {
    return kMedium;
  }
  // Physical changes below every bound, such as 4 items of 200 (2%) with small mass and area
  // changes, share their level with documentation-only revisions.
  return kAttention;
}

// Reads overall_risk_weight from the report, so the risk must have been stored there before this
// call.
std::string BlockImpactAnalyzer::_build_revision_summary(const RevisionSummaryReport& report, const Vocab& vocab) {
  const int scope = report.production_scope_count;
  // The larger of the two revisions is the size quoted in the text: 80 and 95 items give "из 95".
  const int total = std::max({report.rev01_count, report.rev02_count, 1});
  const int w = report.overall_risk_weight;
  const bool any_change = report.changed_count != 0 || report.added_count != 0 || report.removed_count != 0;
  // The vocabulary is recognised by address, not by content, so a copy of the hardware vocabulary
  // would get the steel text.
  if (&vocab == &_VOCAB_HARDWARE) return hardware_summary(report, scope, total, w, any_change);
  return steel_summary(report, scope, total, w, any_change);
}

}  // namespace zelpan
