/*
 * Writes the analysis records as ordered JSON and finds blocks by id. Serialisation is nested: the
 * diagnostics call each side's to_json, and a side calls that of its recognition, which extends
 * the steel match's own dictionary. Lookups walk the block vectors from the front and hand out
 * pointers into them, so a pointer dies when its vector reallocates or is destroyed.
 */
#include "analyzer/impact_records.h"

#include "analyzer/impact_values.h"

namespace zelpan {

namespace {

// A missing number becomes null rather than a dropped key, so a side's object has the same keys
// whatever is known.
ordered_json optional_number(const std::optional<double>& v) { return v ? ordered_json(*v) : ordered_json(nullptr); }

}  // namespace

std::string FieldDelta::delta_display() const {
  // delta_num only decides whether there is a text; the difference itself is taken again from
  // old_num and new_num.
  if (!delta_num) return {};
  return impact::_delta_str(old_num, new_num, unit);
}

ordered_json ProfileRecognition::to_json() const {
  ordered_json out = match.to_dict();
  out["is_recognized"] = is_recognized;
  out["is_confident"] = is_confident;
  return out;
}

ordered_json ProfileSideDiagnostics::to_json() const {
  ordered_json out = ordered_json::object();
  out["profile"] = profile.to_json();
  out["quantity"] = optional_number(quantity);
  out["length_mm"] = optional_number(length_mm);
  out["bom_weight_total_kg"] = optional_number(bom_weight_total_kg);
  out["bom_weight_per_item_kg"] = optional_number(bom_weight_per_item_kg);
  out["theoretical_weight_total_kg"] = optional_number(theoretical_weight_total_kg);
  out["theoretical_weight_per_item_kg"] = optional_number(theoretical_weight_per_item_kg);
  out["mass_deviation_pct"] = optional_number(mass_deviation_pct);
  return out;
}

ordered_json ProfileDiagnostics::to_json() const {
  ordered_json out = ordered_json::object();
  out["enabled"] = enabled;
  out["mode"] = mode;
  out["old"] = old_side.to_json();
  out["new"] = new_side.to_json();
  out["profile_changed"] = profile_changed;
  out["notes"] = notes;
  return out;
}

std::vector<const BlockResult*> AnalysisReport::affected_blocks() const {
  std::vector<const BlockResult*> out;
  for (const BlockResult& b : blocks) {
    if (b.affected) out.push_back(&b);
  }
  return out;
}

BlockResult* AnalysisReport::block(int block_id) {
  for (BlockResult& b : blocks) {
    if (b.block_id == block_id) return &b;
  }
  return nullptr;
}

const BlockResult* AnalysisReport::block(int block_id) const {
  // Casting const away lets both overloads share one scan, which only reads; the result turns
  // const again on return.
  return const_cast<AnalysisReport*>(this)->block(block_id);
}

std::pair<std::string, std::string> AnalysisReport::profile_family_pair() const {
  if (!profile_diagnostics) return {};
  return {profile_diagnostics->old_side.profile.match.family_code,
          profile_diagnostics->new_side.profile.match.family_code};
}

RevisionBlockSummary* RevisionSummaryReport::block(int block_id) {
  for (RevisionBlockSummary& b : blocks) {
    if (b.block_id == block_id) return &b;
  }
  return nullptr;
}

const RevisionBlockSummary* RevisionSummaryReport::block(int block_id) const {
  return const_cast<RevisionSummaryReport*>(this)->block(block_id);
}

}  // namespace zelpan
