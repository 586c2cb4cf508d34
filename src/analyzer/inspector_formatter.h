// The inspector formatter turns a finished analysis into titled, tagged sections: the AnalysisReport of
// one monitor row into one section per affected impact block and a closing summary (`format_full`), and a
// RevisionSummaryReport into a header, a totals line, one line per visible block and a closing summary
// (`format_revision_summary`). It decides which field deltas of a block are shown, in which order and under
// which label; it computes no risk and no conclusion of its own. The inspector pane and the PDF report turn
// the sections into InspectorChunk lists.
//
// Tag names belong to the inspector vocabulary (exporter/inspector_content.h). The formatter holds no state
// and leaves its inputs untouched; every call returns new sections owned by the caller. Headless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analyzer/impact_records.h"

namespace zelpan {

// One part of a section title: a text in the style of one tag. Titles are shown part after part.
struct TitlePart {
  std::string text;
  std::string tag;
  bool operator==(const TitlePart&) const = default;
};

// One shown field of a block: its display label, the old and new value texts and the signed delta ("" when
// the field has no numeric delta).
struct InspectorField {
  std::string label;
  std::string old_value;
  std::string new_value;
  std::string delta;
  bool operator==(const InspectorField&) const = default;
};

// An affected impact block of one item.
struct BlockSection {
  static constexpr std::string_view type = "block";
  int block = 0;                       // the block id, 1 to 5
  std::string risk;                    // the block's risk word ("КРИТИЧНО", ...)
  std::string risk_tag;                // the tag of that word
  std::vector<TitlePart> title_parts;  // bar, "Блок N · name  ", risk word
  std::string conclusion;
  std::vector<std::string> details;
  std::vector<InspectorField> fields;
  bool operator==(const BlockSection&) const = default;
};

// The closing summary of one item.
struct SummarySection {
  static constexpr std::string_view type = "summary";
  std::string risk;  // the item's overall risk word
  std::string risk_tag;
  std::vector<TitlePart> title_parts;  // bar, "Заключение  ", risk word
  std::string text;
  bool operator==(const SummarySection&) const = default;
};

// The head of a revision summary: its status and the counts and weights of both revisions.
struct RevisionHeaderSection {
  static constexpr std::string_view type = "revision_header";
  std::string risk_tag;     // the revision status tag
  std::string status_text;  // the revision's risk word
  int rev01_count = 0;
  int rev02_count = 0;
  double rev01_weight_kg = 0.0;
  double rev02_weight_kg = 0.0;
  bool operator==(const RevisionHeaderSection&) const = default;
};

// The deltas and counts of a revision.
struct RevisionTotalsSection {
  static constexpr std::string_view type = "revision_totals";
  double delta_weight_kg = 0.0;
  int delta_qty = 0;
  int changed_count = 0;
  int added_count = 0;
  int removed_count = 0;
  bool operator==(const RevisionTotalsSection&) const = default;
};

// One visible block line of a revision summary.
struct RevisionBlockSection {
  static constexpr std::string_view type = "revision_block";
  int block_id = 0;
  std::string title;
  int count = 0;
  std::string text;
  std::string value_text;
  std::optional<std::string> value_tag;  // none when value_text is empty
  bool operator==(const RevisionBlockSection&) const = default;
};

// The closing paragraph of a revision summary.
struct RevisionSummarySection {
  static constexpr std::string_view type = "revision_summary";
  std::string risk_tag;  // the revision status tag
  std::string risk;      // the revision's risk word
  std::string text;
  bool operator==(const RevisionSummarySection&) const = default;
};

// One titled section of inspector content; no other kinds exist.
using InspectorSection = std::variant<BlockSection, SummarySection, RevisionHeaderSection, RevisionTotalsSection,
                                      RevisionBlockSection, RevisionSummarySection>;

// The section's "type": "block", "summary", "revision_header", "revision_totals", "revision_block" or
// "revision_summary".
std::string_view section_type(const InspectorSection& section);

class InspectorFormatter {
 public:
  InspectorFormatter() = default;
  InspectorFormatter(const InspectorFormatter&) = delete;
  InspectorFormatter& operator=(const InspectorFormatter&) = delete;

  // One "block" section per affected block, in block order, then the "summary" section.
  std::vector<InspectorSection> format_full(const AnalysisReport& report) const;

  // "revision_header", "revision_totals", one "revision_block" per visible line, "revision_summary".
  std::vector<InspectorSection> format_revision_summary(const RevisionSummaryReport& report) const;

  // The field deltas of a block that are shown, in display order (pointers into the block). Per-piece
  // areas that have a total column in the block are dropped, so one area change is not shown twice; so are
  // unchanged numbers, the welding and net weights of block 2 and the linear weight of block 3. Block 4
  // comes sorted by colour, system, then areas.
  static std::vector<const FieldDelta*> _visible_fields(const BlockResult& blk);

  // The revision status tag of a weight: 5+ "risk_critical", 4 "risk_high", 3 "risk_medium",
  // 2 "risk_attention", otherwise "risk_info".
  static std::string_view revision_status_tag(int overall_risk_weight);
};

}  // namespace zelpan
