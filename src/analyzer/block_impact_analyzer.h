// The impact analysis of one BOM item. `analyze` takes the old and the new version of an item, its changed
// fields, its comparison status and the BOM profile id, and returns an AnalysisReport: the changed fields
// sorted into the five impact blocks (1 documentation, 2 mass, 3 rework, 4 coating, 5 fire protection),
// every affected block with its risk word and weight, conclusion and details, notes across blocks, the
// overall risk, a plain-language Russian summary, and passive diagnostics of the item's steel section.
// Added and removed items get a fixed verdict instead of the field-by-field analysis.
//
// The analyzer keeps nothing between calls: the profile id and the text vocabulary of a call travel in a
// CallContext through the steps of that call. One analyzer therefore serves the inspector, the revision
// summary and the comparison workbook. `analyze` is const and may run on several threads at once as long
// as the services it was given may (the process-wide ones may).
//
// Its outside services are replaceable so that tests need no program folder: the field-semantics lookup of
// a header (default: the process-wide resolve_field_semantics) and the rolled-steel catalogue used by the
// diagnostics (default: the process-wide default_steel_catalog() at each call). The catalogue is optional
// to the analysis: when it is missing, only the diagnostics say so.
//
// `summarize_revision` turns a finished comparison into one RevisionSummaryReport: counts, total masses and
// their deltas, coating and fire-protection area deltas, the production scope, five block lines, the
// revision's risk word and the closing paragraph. It analyses every changed monitor row once and reads both
// revisions' items for their totals; like `analyze` it keeps nothing of a call on the object.
//
// The steps of the analysis are public members so that the revision summary, the comparison workbook and
// tests can use them one by one. The class is defined over several source files in src/analyzer/: the entry
// and readers, the diagnostics, the classification, the finders, the block conclusions and the summary of
// one item; the revision totals, the revision summary and its risk rule.
#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/impact_records.h"
#include "analyzer/impact_tables.h"
#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "core/value.h"
#include "models/bom_item.h"
#include "semantics/field_semantics.h"
#include "steel/steel_profiles.h"

namespace zelpan {

class BlockImpactAnalyzer {
 public:
  // The meaning of a header: FieldSemantics or null. `profile_id` is "" for none.
  using SemanticsResolver = std::function<FieldSemanticsPtr(std::string_view field_name, std::string_view profile_id,
                                                            const Value& old_value, const Value& new_value)>;

  struct Services {
    SemanticsResolver semantics{};                        // empty: resolve_field_semantics
    std::shared_ptr<steel::SteelCatalog> steel_catalog{};  // null: default_steel_catalog() of each call
  };

  // The context of one call: the resolved profile id ("" for none) and the vocabulary chosen for it.
  struct CallContext {
    std::string profile_id{};
    const impact::Vocab* vocab = &impact::_VOCAB_STEEL;
    // True when the vocabulary is the hardware table itself (hardware and fastener BOMs).
    bool hardware() const { return vocab == &impact::_VOCAB_HARDWARE; }
  };

  // A risk word and the weight set with it.
  struct Risk {
    std::string_view word;
    int weight = 0;
    bool operator==(const Risk&) const = default;
  };

  // The effective area deltas of a block and their measures.
  struct AreaDeltaStats {
    std::vector<const FieldDelta*> fields{};  // pointers into the block
    double max_abs = 0.0;                     // largest absolute change of one delta, m²
    double max_pct = 0.0;                     // largest change in per cent of its old value
    double total_abs = 0.0;                   // sum of the absolute changes
  };

  // What kind of documentation change block 1 holds.
  struct DocChangeProfile {
    bool has_revision_only = false;
    bool needs_remarking = false;
    bool has_drawing_links = false;
    bool has_system_ids = false;
    bool has_other_docs = false;
    bool operator==(const DocChangeProfile&) const = default;
  };

  // Keyword groups of compound headers (quantity, weight, area).
  static constexpr std::array<std::string_view, 4> _QTY_KW = {"колич", "кол-во", "кол во", "qty"};
  static constexpr std::array<std::string_view, 3> _WEIGHT_KW = {"вес", "масса", "weight"};
  static constexpr std::array<std::string_view, 6> _AREA_KW = {"м2",      "mq",           "s[",
                                                               "площад", "painting qty", "coating system"};

  // The process-wide services.
  BlockImpactAnalyzer();
  explicit BlockImpactAnalyzer(Services services);
  BlockImpactAnalyzer(const BlockImpactAnalyzer&) = delete;
  BlockImpactAnalyzer& operator=(const BlockImpactAnalyzer&) = delete;

  // The analysis of one item. `old_item` / `new_item` may be null for the missing side of an added or
  // removed item. `status` "added" and "removed" give the fixed verdicts; any other status ("changed",
  // "unchanged") runs the full analysis of `changes`. An empty `profile_id` is completed from the items'
  // attribute "profile_id". Throws only what a service throws (the default semantics lookup does not).
  AnalysisReport analyze(const BomItem* old_item, const BomItem* new_item, const std::vector<FieldChange>& changes,
                         std::string_view status = "changed", std::string_view profile_id = {}) const;
  // The same over the change records of a comparison entry (ComparisonEntry::changes, or a filtered list
  // of them), read in place; a null record is skipped. A template only so that a bare `{}` still means
  // the list of FieldChange values above.
  template <class Changes>
    requires std::same_as<Changes, FieldChangeList>
  AnalysisReport analyze(const BomItem* old_item, const BomItem* new_item, const Changes& changes,
                         std::string_view status = "changed", std::string_view profile_id = {}) const {
    return analyze_change_records(old_item, new_item, changes, status, profile_id);
  }

  // ---- Entry, item readers, added and removed items -----------------------------------------------------

  // The context of a call: `profile_id`, else the first non-empty "profile_id" attribute of the old and
  // then the new item; the vocabulary of that id.
  static CallContext _call_context(const BomItem* old_item, const BomItem* new_item, std::string_view profile_id);
  // A report with the five blocks made with id and name only.
  static AnalysisReport _new_report();

  // The first filled value (neither none nor "") among the attributes `names`, then among the raw fields
  // under exactly those headers; none otherwise. A failing attribute read counts as none.
  static Value _read_item_attr(const BomItem* item, std::initializer_list<std::string_view> names);
  // (weight of all pieces, weight of one piece) in kg, each positive or none: from the weight attributes,
  // else the first raw column whose normalised header holds "weight" and "kg"; the quantity completes one
  // from the other.
  static std::pair<std::optional<double>, std::optional<double>> _extract_preferred_weight(const BomItem* item);

  static AnalysisReport& _report_added(AnalysisReport& report, const BomItem* item, const CallContext& ctx);
  static std::string _build_added_summary(std::optional<double> qty, std::optional<double> wt,
                                          const CallContext& ctx);
  static AnalysisReport& _report_removed(AnalysisReport& report, const BomItem* item, const CallContext& ctx);

  // ---- Passive section diagnostics ----------------------------------------------------------------------

  // The section designation found in the item, trimmed; "" when there is none.
  static std::string _extract_profile_text(const BomItem* item);
  // The element length in mm (values strictly between 0 and 100 in absolute value are read as metres).
  static std::optional<double> _extract_length_mm(const BomItem* item);
  ProfileSideDiagnostics _profile_side_diagnostics(const BomItem* item) const;
  ProfileDiagnostics _build_profile_diagnostics(const BomItem* old_item, const BomItem* new_item) const;

  // ---- Classification of changed fields -----------------------------------------------------------------

  // Turns every change with a header into one FieldDelta of exactly one block and marks that block affected.
  void _classify_changes(AnalysisReport& report, const std::vector<FieldChange>& changes, const BomItem* old_item,
                         const BomItem* new_item, const CallContext& ctx) const;
  void _classify_changes(AnalysisReport& report, const FieldChangeList& changes, const BomItem* old_item,
                         const BomItem* new_item, const CallContext& ctx) const;
  // Profile "km_kmd_simple": separate height and width columns move from block 1 to block 3.
  static void _repair_geometry_classification(AnalysisReport& report, const CallContext& ctx);
  // Block 4 for an area header (unless it names fire protection); 2 or 1 for a header naming both a weight
  // and a quantity (the keyword that comes last wins); none otherwise.
  static std::optional<int> _disambiguate_compound(std::string_view nf);
  // The label of the first row of `patterns` with an alternative whose tokens all occur in `nf`.
  static std::optional<std::string_view> _match_patterns(std::string_view nf, const impact::PatternTable& patterns);
  static FieldDelta _make_field_delta(std::string_view raw_field, std::string_view label, const std::string& old_val,
                                      const std::string& new_val, int block_id, std::string_view forced_unit = {});
  static std::string _guess_unit(std::string_view label, int block_id);

  // ---- Field-delta finders, area scope and area risk ----------------------------------------------------
  // A null block is a normal input wherever a pointer is taken. Results point into the block.

  static const FieldDelta* _find_fd(const BlockResult& blk, std::string_view label);
  static const FieldDelta* _find_qty_fd(const BlockResult* blk);
  static const FieldDelta* _find_mass_fd(const BlockResult* blk);
  static const FieldDelta* _find_primary_coating_fd(const BlockResult* blk);
  static const FieldDelta* _find_coating_color_fd(const BlockResult* blk);
  static std::pair<std::string, std::string> _area_scope_key(const FieldDelta& fd);
  static bool _is_area_fd(const FieldDelta& fd);
  static std::vector<const FieldDelta*> _effective_area_fields(const BlockResult* blk);
  static AreaDeltaStats _area_delta_stats(const BlockResult* blk);
  static Risk _risk_for_area_delta(const BlockResult* blk, bool consequence_if_medium = false);
  static bool _is_minor_fire_area_change(const BlockResult* blk);
  static bool _is_minor_coating_change(const BlockResult* blk);
  static bool _has_effective_mass_change(const AnalysisReport& report);
  // "[label: ]old → new[ unit][ (delta)]"; "" for a null delta.
  static std::string _fmt_transition(const FieldDelta* fd, std::optional<std::string_view> label = std::nullopt,
                                     bool value_unit = true);
  // "old → new шт.[ (delta)]" with both numbers as whole pieces; "" for a null delta.
  static std::string _fmt_qty_transition(const FieldDelta* qty_fd);

  // ---- Block conclusions --------------------------------------------------------------------------------

  static DocChangeProfile _doc_change_profile(const BlockResult* blk);
  // Concludes the affected blocks in order 1 to 5.
  static void _generate_block_conclusions(AnalysisReport& report, const BomItem* old_item, const BomItem* new_item,
                                          const CallContext& ctx);
  static void _conclude_block_1(BlockResult& blk, const BomItem* old_item, const BomItem* new_item,
                                AnalysisReport& report, const CallContext& ctx);
  static void _conclude_block_2(BlockResult& blk, const BomItem* old_item, const BomItem* new_item,
                                AnalysisReport& report, const CallContext& ctx);
  static void _conclude_block_3(BlockResult& blk, const BomItem* old_item, const BomItem* new_item,
                                AnalysisReport& report, const CallContext& ctx);
  static void _conclude_block_4(BlockResult& blk, const BomItem* old_item, const BomItem* new_item,
                                AnalysisReport& report, const CallContext& ctx);
  static void _conclude_block_5(BlockResult& blk, const BomItem* old_item, const BomItem* new_item,
                                AnalysisReport& report, const CallContext& ctx);

  // ---- Cross-block notes, overall risk and summary ------------------------------------------------------

  static void _cross_block_analysis(AnalysisReport& report, const CallContext& ctx);
  // Sets the overall risk, then the summary.
  static void _compute_overall(AnalysisReport& report, const CallContext& ctx);
  static std::string _build_human_summary(const AnalysisReport& report, const CallContext& ctx);

  // ---- Whole-revision summary ---------------------------------------------------------------------------

  // The revision figures the risk rule reads. Counts are items; the kg and m² changes are absolute values.
  struct RevisionRiskFigures {
    int changed_count = 0;
    int added_count = 0;
    int removed_count = 0;
    int block3_count = 0;
    int block4_count = 0;
    int block5_count = 0;
    int total_count = 0;  // the revision size; read as at least 1
    int production_scope_count = 0;
    double production_scope_percent = 0.0;
    double mass_delta_kg = 0.0;
    double mass_delta_percent = 0.0;
    double akz_delta_m2 = 0.0;
    double ogz_delta_m2 = 0.0;
  };

  // The summary of a whole revision. `rows` are the monitor rows in table order (only rows of status
  // "changed" are analysed, each once, with `profile_id`); `stats` the comparison's statistics; the item
  // lists are both revisions' items, read only for their mass and area totals. `profile_id` ("" for none)
  // chooses the wording (hardware for "grating_fasteners" and "hardware_bom") and the "kmd_mto_aveva"
  // column rules of the totals. Throws what a row's analysis or the field-semantics service throws; no
  // report then.
  RevisionSummaryReport summarize_revision(const MonitorRowList& rows, const ComparisonStats& stats = {},
                                           const ItemList& rev01_items = {}, const ItemList& rev02_items = {},
                                           std::string_view profile_id = {}) const;
  // A signed figure with its unit: "+9,5 м²", "−1250 кг" (U+2212), "0 кг"; `unit` "" adds nothing.
  static std::string _fmt_delta_value(double value, std::string_view unit);

  // The revision's total mass in kg: the sum of every item's total weight (_extract_preferred_weight).
  static double _sum_revision_weight(const ItemList& items);
  // The revision's total corrosion-protection, respectively fire-protection, area in m².
  double _sum_revision_akz_values(const ItemList& items, std::string_view profile_id) const;
  static double _sum_revision_ogz_values(const ItemList& items, std::string_view profile_id);
  // One item's total corrosion-protection area: raw total columns whose meaning is "akz_area", else (for
  // "kmd_mto_aveva") "painting qty" columns, else its akz_area_total, else its area_total when its coating
  // type names АКЗ; 0.0 when none of them gives a number.
  double _extract_item_akz_total(const BomItem* item, std::string_view profile_id) const;
  // One item's total fire-protection area: raw total columns recognised by their header (primer and
  // per-piece columns skipped), else its ogz_area_total read as a number; 0.0 otherwise.
  static double _extract_item_ogz_total(const BomItem* item, std::string_view profile_id);
  // True when a row's mass change only follows its quantity change: block 2 changed only in total-mass
  // columns, block 1 has a non-zero quantity delta and block 3 is untouched.
  static bool _revision_has_qty_only_mass_effect(const AnalysisReport& analysis);
  static bool _is_total_mass_field(const FieldDelta& fd);
  static bool _is_total_area_field(const FieldDelta& fd);
  static bool _is_revision_akz_total_field(const FieldDelta& fd, std::string_view profile_id);
  static bool _is_revision_ogz_total_field(const FieldDelta& fd, std::string_view profile_id);
  // The changed total-mass delta of the block with the highest score (earlier on a tie); null for none.
  static const FieldDelta* _find_revision_total_mass_fd(const BlockResult* blk);
  // A total-area delta with a number on either side (labelled "S[м2] под ОГЗ..." for fire protection).
  static const FieldDelta* _find_revision_total_akz_fd(const BlockResult* blk, std::string_view profile_id);
  static const FieldDelta* _find_revision_total_ogz_fd(const BlockResult* blk, std::string_view profile_id);

  // The revision's risk word ("Без существенных изменений" 1, "Внимание" 2, "Средний" 3, "Высокий" 4,
  // "Критично!" 5): thresholds inclusive, the first level that applies wins.
  static Risk _revision_overall_risk(const RevisionRiskFigures& figures);
  // The closing paragraph, from the report's counts, shares, block lines 3 to 5 and overall_risk_weight.
  static std::string _build_revision_summary(const RevisionSummaryReport& report, const impact::Vocab& vocab);

 private:
  AnalysisReport analyze_change_records(const BomItem* old_item, const BomItem* new_item,
                                        const FieldChangeList& changes, std::string_view status,
                                        std::string_view profile_id) const;
  template <class Changes>
  AnalysisReport analyze_changes(const BomItem* old_item, const BomItem* new_item, const Changes& changes,
                                 std::string_view status, std::string_view profile_id) const;
  void classify_change(AnalysisReport& report, const FieldChange& change, const CallContext& ctx) const;
  FieldSemanticsPtr resolve_semantics(std::string_view field_name, std::string_view profile_id,
                                      const Value& old_value, const Value& new_value) const;
  std::shared_ptr<steel::SteelCatalog> steel_catalog() const;

  const Services services_;
};

}  // namespace zelpan
