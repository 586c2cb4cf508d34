// The whole-revision summary. Header figures and counters come from the whole revision (the comparison's
// statistics and both item lists); the five block lines only from the changed rows, each analysed once and
// counted in the lines of the blocks it touches. A revision's risk is not the highest risk of its rows: it
// follows the scale of the physical rework (see _revision_overall_risk).
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"

namespace zelpan {

using namespace impact;

namespace {

// The titles of the five lines; they are not the block names of an item analysis.
constexpr std::array<std::string_view, 5> kLineTitles = {"Документация", "Масса", "Переработка", "Покрытие АКЗ",
                                                         "Покрытие ОГЗ"};

// Steel and Hardware constants are alternative wordings of one line, picked by the profile's
// vocabulary. kMassChanged serves both, and kAreasRecalculatedSteel serves the corrosion and the
// fire line alike.
constexpr std::string_view kDocsSteel =
    "Обновлены ссылки на чертежи и документацию. Убедиться, что на производстве работают по актуальной версии "
    "документации.";
constexpr std::string_view kDocsHardware =
    "Обновлена спецификация и сопроводительная документация. Убедиться, что в работе используют актуальную версию "
    "ведомости.";
constexpr std::string_view kMassChanged = "Изменена суммарная масса пакета ревизии.";
constexpr std::string_view kMassRecalculatedSteel = "Масса пересчитана вследствие изменения параметров конструкций.";
constexpr std::string_view kMassRecalculatedHardware = "Масса пересчитана вследствие изменения параметров позиций.";
constexpr std::string_view kReworkSteel = "Изменены основные параметры конструкций.";
constexpr std::string_view kReworkHardware = "Изменены параметры позиций. Требуется проверить применимость комплекта.";
constexpr std::string_view kCoatingMetaSteel = "Изменены параметры защитного покрытия, площади пересчитаны.";
constexpr std::string_view kAreasRecalculatedSteel = "Площади пересчитаны из-за изменения параметров конструкций.";
constexpr std::string_view kCoatingHardware = "Изменены параметры защитного покрытия и пересчитаны площади нанесения.";
constexpr std::string_view kFireMetaSteel = "Изменены требования по огнезащите, площади пересчитаны.";
constexpr std::string_view kFireHardware = "Изменены требования по защитному покрытию и пересчитаны площади нанесения.";

// The tolerance is absolute, so rounding noise left by summing many items does not read as a
// change.
bool differs(double a, double b) { return std::fabs(a - b) > 1e-9; }

// "АКЗ: 120,5 → 130 (+9,5 м²)." while either revision has such an area or it changed; "" otherwise.
std::string area_text(std::string_view prefix, double old_total, double new_total) {
  // Equal totals with nothing above zero give no text: 0 and 0 yield "", while 120.5 → 0 is still
  // written out because the area disappeared.
  if (!differs(new_total, old_total) && !(old_total > 0) && !(new_total > 0)) return {};
  return std::string(prefix) + _fmt(old_total) + " → " + _fmt(new_total) + " (" +
         BlockImpactAnalyzer::_fmt_delta_value(new_total - old_total, "м²") + ").";
}

int count_of(std::int64_t v) { return static_cast<int>(v); }

}  // namespace

std::string BlockImpactAnalyzer::_fmt_delta_value(double value, std::string_view unit) {
  // The sign is written separately and the magnitude formatted without it, so a decrease shows the
  // typographic minus "−" and not a hyphen. Zero gets no sign: -3 with "кг" starts with "−", 0
  // with neither.
  std::string out = value > 0 ? "+" : (value < 0 ? "−" : "");
  out += _fmt(std::fabs(value));
  if (!unit.empty()) {
    out += ' ';
    out += unit;
  }
  return out;
}

RevisionSummaryReport BlockImpactAnalyzer::summarize_revision(const MonitorRowList& rows, const ComparisonStats& stats,
                                                              const ItemList& rev01_items, const ItemList& rev02_items,
                                                              std::string_view profile_id) const {
  const Vocab& vocab = _get_vocab(profile_id);
  // The profile kind is told by the identity of the vocabulary object, not its content. _get_vocab
  // must therefore hand out the shared object itself; an equal copy would be treated as steel.
  const bool hardware = &vocab == &_VOCAB_HARDWARE;

  RevisionSummaryReport report;
  report.rev01_count = count_of(stats.total_rev01);
  report.rev02_count = count_of(stats.total_rev02);
  report.changed_count = count_of(stats.changed_count);
  report.added_count = count_of(stats.added_count);
  report.removed_count = count_of(stats.removed_count);
  report.delta_qty = report.rev02_count - report.rev01_count;

  // Each item adds its preferred weight and an item without one adds nothing, so an empty list
  // weighs 0. Unchanged, added and removed items all take part, unlike in mass_total below.
  report.rev01_weight_kg = _sum_revision_weight(rev01_items);
  report.rev02_weight_kg = _sum_revision_weight(rev02_items);
  report.delta_weight_kg = report.rev02_weight_kg - report.rev01_weight_kg;

  report.blocks.reserve(kLineTitles.size());
  for (std::size_t i = 0; i < kLineTitles.size(); ++i) {
    RevisionBlockSummary line;
    line.block_id = static_cast<int>(i) + 1;
    line.title = std::string(kLineTitles[i]);
    report.blocks.push_back(std::move(line));
  }
  // These references point into the vector's storage, so they are bound after the last push_back.
  // Adding a line later could reallocate the vector and leave them dangling.
  RevisionBlockSummary& docs = report.blocks[0];
  RevisionBlockSummary& mass = report.blocks[1];
  RevisionBlockSummary& rework = report.blocks[2];
  RevisionBlockSummary& coating = report.blocks[3];
  RevisionBlockSummary& fire = report.blocks[4];

  // Row positions, so that a row counted in several lines counts once.
  std::set<std::size_t> doc_only_rows;
  std::set<std::size_t> physical_changed_rows;
  double mass_total = 0.0;
  bool akz_has_meta = false;
  bool ogz_has_meta = false;

  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    const MonitorRow* row = rows[pos].get();
    // Added and removed items count only through the statistics and the item totals.
    if (!row || row->status != kStatusChanged) continue;
    // The row's shared change records as they are: analyze skips null ones.
    const AnalysisReport analysis =
        analyze(row->item_old.get(), row->item_new.get(), row->changes, kStatusChanged, profile_id);

    // Both flags are needed: a row with no affected block leaves only_docs true, yet it must not
    // count as a documentation change.
    bool any_affected = false;
    bool only_docs = true;
    for (const BlockResult& b : analysis.blocks) {
      if (!b.affected) continue;
      any_affected = true;
      if (b.block_id != 1) only_docs = false;
    }
    if (any_affected && only_docs) doc_only_rows.insert(pos);

    auto affected = [&analysis](int id) -> const BlockResult* {
      const BlockResult* b = analysis.block(id);
      return b && b->affected ? b : nullptr;
    };
    if (affected(1)) docs.count += 1;  // documentation never makes a row physical
    // A mass change that merely follows the quantity is left out. For 10 → 12 pieces at 5 kg, the
    // total goes 50 → 60 with block 3 unaffected: the row adds neither a count nor its 10 kg to
    // mass_total, and block 2 does not make it physical.
    if (const BlockResult* b2 = affected(2); b2 && !_revision_has_qty_only_mass_effect(analysis)) {
      // The finder returns one best-scoring total field, so a row with several total columns adds
      // its mass once. It accepts only fields with a non-zero delta_num, which is what allows the
      // dereference below.
      if (const FieldDelta* fd = _find_revision_total_mass_fd(b2)) {
        mass.count += 1;
        physical_changed_rows.insert(pos);
        mass_total += *fd->delta_num;
      }
    }
    if (affected(3)) {
      rework.count += 1;
      physical_changed_rows.insert(pos);
    }
    if (const BlockResult* b4 = affected(4)) {
      // An affected block is not enough: the row needs a total area field with a number on either
      // side, or a changed colour or coating type. A per-piece area alone does not count.
      const bool primary = _find_revision_total_akz_fd(b4, profile_id) != nullptr;
      const bool meta = _find_fd(*b4, LABEL_RAL) || _find_fd(*b4, LABEL_COATING_TYPE);
      if (primary || meta) {
        coating.count += 1;
        physical_changed_rows.insert(pos);
      }
      if (meta) akz_has_meta = true;
    }
    if (const BlockResult* b5 = affected(5)) {
      // The finder also requires a fire-protection area label here, so a total area of another
      // kind in this block does not make the row count.
      const bool primary = _find_revision_total_ogz_fd(b5, profile_id) != nullptr;
      const bool meta = _find_fd(*b5, LABEL_FIRE_LIMIT) != nullptr;
      if (primary || meta) {
        fire.count += 1;
        physical_changed_rows.insert(pos);
      }
      if (meta) ogz_has_meta = true;
    }
  }

  // These totals cover both whole item lists, so areas of added and removed items enter the deltas
  // although their rows were skipped above.
  const double akz_old_total = _sum_revision_akz_values(rev01_items, profile_id);
  const double akz_new_total = _sum_revision_akz_values(rev02_items, profile_id);
  const double ogz_old_total = _sum_revision_ogz_values(rev01_items, profile_id);
  const double ogz_new_total = _sum_revision_ogz_values(rev02_items, profile_id);

  // Start from the row counts; the mass and fire lines may be switched on further below, so they
  // can be visible with a count of 0.
  for (RevisionBlockSummary& line : report.blocks) line.visible = line.count > 0;

  if (docs.visible) docs.text = std::string(hardware ? kDocsHardware : kDocsSteel);
  // Added or removed items alone can move the mass. Conversely, rows of +5 and −5 kg keep the line
  // visible by count with a zero delta.
  if (std::fabs(report.delta_weight_kg) > 1e-9) mass.visible = true;
  if (mass.visible) {
    // The recalculation wording is used when the counted rows explain the whole difference. With
    // +40 kg from changed rows and 60 kg of added items, 100 differs from 40 and the general
    // wording is chosen.
    if (differs(report.delta_weight_kg, mass_total)) {
      mass.text = std::string(kMassChanged);
    } else {
      mass.text = std::string(hardware ? kMassRecalculatedHardware : kMassRecalculatedSteel);
    }
    mass.value_text = "Δ веса: " + _fmt_delta_value(report.delta_weight_kg, "кг") + ".";
  }
  if (rework.visible) rework.text = std::string(hardware ? kReworkHardware : kReworkSteel);
  // Coating areas alone never show line 4; fire-protection areas in either revision always show line 5.
  if (coating.visible) {
    coating.text =
        std::string(hardware ? kCoatingHardware : (akz_has_meta ? kCoatingMetaSteel : kAreasRecalculatedSteel));
    coating.value_text = area_text("АКЗ: ", akz_old_total, akz_new_total);
  }
  if (differs(ogz_new_total, ogz_old_total) || ogz_old_total > 0 || ogz_new_total > 0) fire.visible = true;
  if (fire.visible) {
    fire.text = std::string(hardware ? kFireHardware : (ogz_has_meta ? kFireMetaSteel : kAreasRecalculatedSteel));
    fire.value_text = area_text("ОГЗ: ", ogz_old_total, ogz_new_total);
  }

  // The larger revision is the base, and the floor of 1 keeps the percentage below from dividing
  // by zero when both are empty.
  const int revision_size = std::max({report.rev01_count, report.rev02_count, 1});
  report.doc_only_count = static_cast<int>(doc_only_rows.size());
  report.physical_changed_count = static_cast<int>(physical_changed_rows.size());
  // Documentation-only rows stay out of the scope. With 80 and 100 items, 12 physical rows, 25
  // added and 5 removed give 42, or 42 %. Replacing all 10 items of a revision gives 20 of 10, so
  // the percentage can exceed 100.
  report.production_scope_count = report.physical_changed_count + report.added_count + report.removed_count;
  report.production_scope_percent = static_cast<double>(report.production_scope_count) / revision_size * 100.0;
  // The base is at least 1 kg, which avoids dividing by zero for a weightless first revision: 0 →
  // 250 kg gives 25000 %.
  report.mass_delta_percent =
      std::fabs(report.delta_weight_kg) / std::max(std::fabs(report.rev01_weight_kg), 1.0) * 100.0;
  // The report keeps signed area deltas, while the risk figures below take magnitudes, so a
  // decrease weighs as much as an equal increase.
  report.akz_delta_m2 = akz_new_total - akz_old_total;
  report.ogz_delta_m2 = ogz_new_total - ogz_old_total;

  RevisionRiskFigures figures;
  figures.changed_count = report.changed_count;
  figures.added_count = report.added_count;
  figures.removed_count = report.removed_count;
  // These three are row counts of changed items and may overlap: one row can be in all of them,
  // whereas the production scope counts it once.
  figures.block3_count = rework.count;
  figures.block4_count = coating.count;
  figures.block5_count = fire.count;
  figures.total_count = revision_size;
  figures.production_scope_count = report.production_scope_count;
  figures.production_scope_percent = report.production_scope_percent;
  figures.mass_delta_kg = std::fabs(report.delta_weight_kg);
  figures.mass_delta_percent = report.mass_delta_percent;
  figures.akz_delta_m2 = std::fabs(report.akz_delta_m2);
  figures.ogz_delta_m2 = std::fabs(report.ogz_delta_m2);
  const Risk risk = _revision_overall_risk(figures);
  report.overall_risk = std::string(risk.word);
  report.overall_risk_weight = risk.weight;
  // The paragraph reads the weight, so it comes last.
  report.summary = _build_revision_summary(report, vocab);
  return report;
}

}  // namespace zelpan
