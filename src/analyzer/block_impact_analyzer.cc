// The analysis entry, the item readers and the fixed verdicts of added and removed items.
#include "analyzer/block_impact_analyzer.h"

#include <utility>

#include "analyzer/impact_values.h"
#include "analyzer/item_reads.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

// Runs the analysis of one item from context to finished report. A call first fixes its
// CallContext and an empty five-block report; added and removed items then leave early with fixed
// texts, while other statuses pass through steps that each rewrite the same report. The item
// readers look at attributes before raw columns and return optionals. This helper makes none, zero
// and negative numbers all count as absent, so such figures neither enter a calculation guarded by
// it nor appear in the details.
bool positive(const std::optional<double>& v) { return v && *v > 0; }

// The first of the attributes whose value, read as a number, is above 0.
std::optional<double> first_positive(const BomItem* item, std::string_view a, std::string_view b) {
  for (std::string_view name : {a, b}) {
    const std::optional<double> v = item_number(item, name);
    // A zero or negative value does not end the search, so the second attribute can still supply
    // the number.
    if (positive(v)) return v;
  }
  return std::nullopt;
}

// An added or a removed item sets the documentation block to attention; both read the item's quantity and
// total weight the same way for its details.
struct PresenceFacts {
  // May be null; the callers then skip the block texts but still set the overall risk and the
  // summary.
  BlockResult* b1;
  std::optional<double> qty;
  std::optional<double> wt;
};

// Besides reading the figures, this marks block 1 in the report. Only the first half of the weight
// pair is taken, the weight of all pieces. The block weight of 2 matches the overall weight both
// callers set.
PresenceFacts presence_facts(AnalysisReport& report, const BomItem* item) {
  PresenceFacts facts{report.block(1), item_number(item, "quantity"),
                      BlockImpactAnalyzer::_extract_preferred_weight(item).first};
  if (facts.b1) {
    facts.b1->affected = true;
    facts.b1->risk_tag = std::string(RISK_ATTENTION);
    facts.b1->risk_weight = 2;
  }
  return facts;
}

}  // namespace

// Both services stay empty, which makes the two resolvers below fall back to the process-wide ones
// on each call.
BlockImpactAnalyzer::BlockImpactAnalyzer() : services_() {}

BlockImpactAnalyzer::BlockImpactAnalyzer(Services services) : services_(std::move(services)) {}

FieldSemanticsPtr BlockImpactAnalyzer::resolve_semantics(std::string_view field_name, std::string_view profile_id,
                                                         const Value& old_value, const Value& new_value) const {
  // The test is needed because calling an empty std::function throws std::bad_function_call.
  if (services_.semantics) return services_.semantics(field_name, profile_id, old_value, new_value);
  return resolve_field_semantics(Value(field_name), profile_id, old_value, new_value);
}

std::shared_ptr<steel::SteelCatalog> BlockImpactAnalyzer::steel_catalog() const {
  return services_.steel_catalog ? services_.steel_catalog : steel::default_steel_catalog();
}

// One body for both kinds of change list; the type of `changes` only selects the _classify_changes
// overload. The template is defined in this source file, so its two callers below must stay here
// too.
template <class Changes>
AnalysisReport BlockImpactAnalyzer::analyze_changes(const BomItem* old_item, const BomItem* new_item,
                                                    const Changes& changes, std::string_view status,
                                                    std::string_view profile_id) const {
  const CallContext ctx = _call_context(old_item, new_item, profile_id);
  AnalysisReport report = _new_report();
  // Built before the status is looked at, so added and removed items carry diagnostics as well;
  // one of the two items may be null here.
  report.profile_diagnostics = _build_profile_diagnostics(old_item, new_item);
  if (status == "added") {
    _report_added(report, new_item, ctx);
    return report;
  }
  if (status == "removed") {
    _report_removed(report, old_item, ctx);
    return report;
  }
  _classify_changes(report, changes, old_item, new_item, ctx);
  // Must run between classification and conclusions: it can move deltas from block 1 to block 3,
  // and conclusions drawn earlier would describe the wrong blocks.
  _repair_geometry_classification(report, ctx);
  _generate_block_conclusions(report, old_item, new_item, ctx);
  _cross_block_analysis(report, ctx);
  _compute_overall(report, ctx);
  return report;
}

AnalysisReport BlockImpactAnalyzer::analyze(const BomItem* old_item, const BomItem* new_item,
                                            const std::vector<FieldChange>& changes, std::string_view status,
                                            std::string_view profile_id) const {
  return analyze_changes(old_item, new_item, changes, status, profile_id);
}

AnalysisReport BlockImpactAnalyzer::analyze_change_records(const BomItem* old_item, const BomItem* new_item,
                                                           const FieldChangeList& changes, std::string_view status,
                                                           std::string_view profile_id) const {
  return analyze_changes(old_item, new_item, changes, status, profile_id);
}

BlockImpactAnalyzer::CallContext BlockImpactAnalyzer::_call_context(const BomItem* old_item, const BomItem* new_item,
                                                                    std::string_view profile_id) {
  CallContext ctx;
  ctx.profile_id = std::string(profile_id);
  // A profile-read item seen through its fixed-layout adapter answers "profile_id" from its source item.
  for (const BomItem* item : {old_item, new_item}) {
    // An id passed by the caller leaves both items unread, and an id found on the old item keeps
    // the new one from being asked.
    if (!ctx.profile_id.empty()) break;
    const Value v = item_attribute(item, "profile_id");
    if (!is_empty_value(v)) ctx.profile_id = to_text(v);
  }
  // The address is kept rather than a copy because hardware() compares it with the address of the
  // hardware table; a copied vocabulary would never be recognised as hardware.
  ctx.vocab = &_get_vocab(ctx.profile_id);
  return ctx;
}

AnalysisReport BlockImpactAnalyzer::_new_report() {
  AnalysisReport report;
  report.blocks.reserve(BLOCKS.size());
  for (const BlockInfo& b : BLOCKS) {
    BlockResult blk;
    blk.block_id = b.id;
    blk.block_name = std::string(b.name);
    report.blocks.push_back(std::move(blk));
  }
  return report;
}

Value BlockImpactAnalyzer::_read_item_attr(const BomItem* item, std::initializer_list<std::string_view> names) {
  if (!item) return {};
  // Every name is tried as an attribute before any is tried as a raw header.
  for (std::string_view name : names) {
    Value v = item_attribute(item, name);
    if (!is_empty_value(v)) return v;
  }
  const RawFields& raw = item_raw_fields(item);
  for (std::string_view name : names) {
    const Value* v = raw.find(name);
    if (v && !is_empty_value(*v)) return *v;
  }
  return {};
}

std::pair<std::optional<double>, std::optional<double>> BlockImpactAnalyzer::_extract_preferred_weight(
    const BomItem* item) {
  const std::optional<double> qty = item_number(item, "quantity");
  std::optional<double> total = first_positive(item, "total_weight_total", "weight_total");
  std::optional<double> per_item = first_positive(item, "total_weight_per_item", "weight_per_item");
  // Raw columns are searched when either figure is missing, not only when both are.
  if (!total || !per_item) {
    const RawFields& raw = item_raw_fields(item);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const std::string nk = _norm(raw.key_at(i));
      // Both words must occur in the normalised header; a weight column that does not name kg is
      // passed over and the search goes on.
      if (!contains(nk, "weight") || !contains(nk, "kg")) continue;
      // The first weight-in-kg column decides, whatever it holds: a later one is never consulted.
      const std::optional<double> cell = _to_float(raw.value_at(i));
      if (positive(cell)) {
        // The cell is taken as the weight of one piece and fills only what the attributes left
        // open. With a cell of 12.5 and a quantity of 4, per_item becomes 12.5 and total 50;
        // without a positive quantity, total is 12.5 too. A total already read from an attribute
        // stays, even if it differs from cell times quantity.
        if (!per_item) per_item = cell;
        if (!total) total = positive(qty) ? *cell * *qty : *cell;
      }
      break;
    }
  }
  // Runs after the column search so that a figure found there wins over a derived one. At most one
  // of these two lines acts: 3 kg each and 4 pieces give a total of 12, or a total of 12 gives 3
  // each. The quantity check also rules out division by zero.
  if (!total && per_item && positive(qty)) total = *per_item * *qty;
  if (!per_item && total && positive(qty)) per_item = *total / *qty;
  return {total, per_item};
}

AnalysisReport& BlockImpactAnalyzer::_report_added(AnalysisReport& report, const BomItem* item,
                                                   const CallContext& ctx) {
  // The binding copies the facts, but b1 is a pointer, so writes through it still change the
  // block.
  const auto [b1, qty, wt] = presence_facts(report, item);
  if (b1) {
    b1->conclusion = "Новая " + std::string(ctx.vocab->item_noun) + " — отсутствовала в предыдущей ревизии.";
    if (positive(qty)) b1->details.push_back("Количество: 0 → " + _fmt(qty, 0) + " шт.");
    if (positive(wt)) b1->details.push_back("Вес всего: 0 → " + _fmt(wt) + " кг.");
    // Fire resistance is listed only for items outside the hardware vocabulary.
    if (!ctx.hardware()) {
      const Value fire = item_attribute(item, "fire_resistance");
      if (!is_blank(fire)) {
        const std::string text = to_text(fire);
        const std::string_view t = trim(text);
        // Dashes, "нет" and "0" mean no requirement. Only the whole trimmed text is compared, so
        // "0" is dropped while "R90" is kept; the detail then prints the untrimmed text.
        if (!t.empty() && t != "-" && t != "—" && t != "нет" && t != "0") {
          b1->details.push_back("ОГЗ: требуется " + text + ".");
        }
      }
    }
  }
  // Set outside the block check, so the verdict does not depend on block 1 being there.
  report.overall_risk = std::string(RISK_ATTENTION);
  report.overall_risk_weight = 2;
  report.summary = _build_added_summary(qty, wt, ctx);
  return report;
}

// Builds the text from whole pieces joined by single blanks, so an absent quantity or weight
// leaves no gap.
std::string BlockImpactAnalyzer::_build_added_summary(std::optional<double> qty, std::optional<double> wt,
                                                      const CallContext& ctx) {
  std::vector<std::string> pieces;
  // The quantity piece follows the full stop of the first sentence.
  pieces.push_back("В новой ревизии появилась " + std::string(ctx.vocab->item_noun) + ", которой ранее не было.");
  // A quantity of 3 gives "(3 шт.)" as a piece of its own.
  if (positive(qty)) pieces.push_back("(" + _fmt(qty, 0) + " шт.)");
  if (ctx.hardware()) {
    pieces.emplace_back(
        "Нужно оперативно включить в заявку на закупку и проконтролировать сроки поставки, чтобы не задержать "
        "монтаж.");
  } else {
    pieces.emplace_back(
        "Нужно включить позицию в производственный план и обеспечить подготовку к изготовлению по требованиям "
        "ревизии.");
    // `wt` is the weight of all pieces and the limit is exclusive: 100 kg adds nothing, 100.5 kg
    // adds the stock advice. Hardware never reaches this test.
    if (wt && *wt > 100) {
      pieces.push_back("Общий вес " + _fmt(wt) +
                       " кг — стоит заранее проверить наличие проката, нужного профиля на складе и комплектность "
                       "материалов по требованиям позиции.");
    }
  }
  return join(pieces, " ");
}

AnalysisReport& BlockImpactAnalyzer::_report_removed(AnalysisReport& report, const BomItem* item,
                                                     const CallContext& ctx) {
  // `item` is the old version here, so its quantity and weight are the figures that drop to 0.
  const auto [b1, qty, wt] = presence_facts(report, item);
  if (b1) {
    b1->conclusion = std::string(ctx.vocab->item_noun_nom) + " исключена из новой ревизии.";
    if (positive(qty)) b1->details.push_back("Количество: " + _fmt(qty, 0) + " → 0 шт.");
    if (positive(wt)) b1->details.push_back("Вес всего: " + _fmt(wt) + " → 0 кг.");
  }
  report.overall_risk = std::string(RISK_ATTENTION);
  report.overall_risk_weight = 2;
  // The trailing blank separates this sentence from the one appended in either branch. Quantity
  // and weight go only into the block details, not into this summary.
  std::string summary = std::string(ctx.vocab->item_noun_nom) + " исключена из ведомости. ";
  if (ctx.hardware()) {
    summary += "Главный вопрос — был ли уже размещён заказ. Если да — связаться с поставщиком, если нет — просто "
               "убрать из заявки.";
  } else {
    // Ends with a blank, as the stored summaries of removed steel items always have.
    summary += "Ключевой вопрос — на какой стадии находится изготовление. Необходимо оперативно уведомить об этом "
               "производство и проверить текущую стадию изготовления. ";
  }
  report.summary = std::move(summary);
  return report;
}

}  // namespace zelpan
