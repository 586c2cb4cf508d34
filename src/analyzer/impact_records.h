// Records of the impact analysis: the analysis of one item (FieldDelta, BlockResult, AnalysisReport with its
// passive section diagnostics) and the whole-revision summary (RevisionBlockSummary, RevisionSummaryReport).
// Plain values: copyable, owned by whoever holds them. The analyzer builds a fresh report per call and keeps
// no reference to it. Records are not synchronised; share them read-only or not at all.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "steel/steel_profiles.h"

namespace zelpan {

// One changed field inside a block.
struct FieldDelta {
  std::string field;      // the column header as the comparison names it, trimmed
  std::string label;      // the label under which the analysis knows the field (finders look fields up by it)
  std::string old_value;  // the old value as display text
  std::string new_value;  // the new value as display text
  std::optional<double> old_num{};
  std::optional<double> new_num{};
  std::optional<double> delta_num{};  // new_num − old_num; none for revision fields and text-only fields
  std::string unit{};                 // "шт", "кг", "м²", "мм", another text, or "" for none

  // The signed delta with its unit ("+12,5 кг", "−3,2 м²"); "" when delta_num is none.
  std::string delta_display() const;

  bool operator==(const FieldDelta&) const = default;
};

// The analysis of one of the five impact blocks.
struct BlockResult {
  int block_id = 0;
  std::string block_name{};
  bool affected = false;      // true once a changed field was sorted into the block
  std::string risk_tag{};     // the block's risk word; "" while unrated
  int risk_weight = 0;        // set together with the word, never derived from it
  std::vector<FieldDelta> fields{};  // in the order the classification added them
  std::string conclusion{};
  std::vector<std::string> details{};

  bool operator==(const BlockResult&) const = default;
};

// The recognition of one side's section designation: the steel layer's match plus its two verdicts.
// Defaults (nothing to recognise, or recognition impossible): family "unknown", name "Не распознано",
// confidence 0, both verdicts false.
struct ProfileRecognition {
  steel::ProfileMatch match{};
  bool is_recognized = false;
  bool is_confident = false;

  // The match's to_dict followed by "is_recognized" and "is_confident".
  ordered_json to_json() const;
};

// The passive diagnostics of one item version (the item may be missing: then everything is empty).
struct ProfileSideDiagnostics {
  ProfileRecognition profile{};
  std::optional<double> quantity{};
  std::optional<double> length_mm{};
  std::optional<double> bom_weight_total_kg{};
  std::optional<double> bom_weight_per_item_kg{};
  std::optional<double> theoretical_weight_total_kg{};
  std::optional<double> theoretical_weight_per_item_kg{};
  std::optional<double> mass_deviation_pct{};  // (theoretical − BOM) / BOM × 100, unrounded

  // Keys in this order: profile, quantity, length_mm, the two BOM weights, the two theoretical weights,
  // mass_deviation_pct (null for none).
  ordered_json to_json() const;
};

// Passive section diagnostics of an analysed item. They never change a risk, a conclusion or a summary;
// the inspector reads only the two family codes.
struct ProfileDiagnostics {
  bool enabled = true;
  std::string mode = "passive";
  ProfileSideDiagnostics old_side{};
  ProfileSideDiagnostics new_side{};
  bool profile_changed = false;
  std::vector<std::string> notes{};  // old side first, then new side

  // Keys "enabled", "mode", "old", "new", "profile_changed", "notes".
  ordered_json to_json() const;
};

// The impact analysis of one item.
struct AnalysisReport {
  std::vector<BlockResult> blocks{};  // an analysis always fills blocks 1 to 5 in this order
  std::vector<std::string> cross_notes{};
  std::optional<ProfileDiagnostics> profile_diagnostics{};  // none until an analysis attaches them
  std::string overall_risk{};
  int overall_risk_weight = 0;
  std::string summary{};

  // The affected blocks in list order (pointers into `blocks`, valid while the report is unchanged).
  std::vector<const BlockResult*> affected_blocks() const;
  // The first block with this id, or nullptr.
  BlockResult* block(int block_id);
  const BlockResult* block(int block_id) const;
  // The section family codes of the old and the new side ("" for each when there are no diagnostics).
  std::pair<std::string, std::string> profile_family_pair() const;
};

// One block line of the whole-revision summary.
struct RevisionBlockSummary {
  int block_id = 0;
  std::string title{};  // "Документация", "Масса", "Переработка", "Покрытие АКЗ", "Покрытие ОГЗ"
  int count = 0;
  bool visible = false;
  std::string text{};
  std::string value_text{};
};

// The whole-revision summary.
struct RevisionSummaryReport {
  std::string overall_risk{};
  int overall_risk_weight = 0;
  int rev01_count = 0;
  int rev02_count = 0;
  double rev01_weight_kg = 0.0;
  double rev02_weight_kg = 0.0;
  double delta_weight_kg = 0.0;
  int delta_qty = 0;
  int changed_count = 0;
  int added_count = 0;
  int removed_count = 0;
  int doc_only_count = 0;
  int physical_changed_count = 0;
  int production_scope_count = 0;
  double production_scope_percent = 0.0;
  double mass_delta_percent = 0.0;
  double akz_delta_m2 = 0.0;
  double ogz_delta_m2 = 0.0;
  std::vector<RevisionBlockSummary> blocks{};  // block ids 1 to 5 in this order
  std::string summary{};

  // The first line with this id, or nullptr.
  RevisionBlockSummary* block(int block_id);
  const RevisionBlockSummary* block(int block_id) const;
};

}  // namespace zelpan
