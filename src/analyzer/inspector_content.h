// The inspector's content: what the inspector pane types in and what the PDF report reads.
// A content is an ordered list of InspectorChunk elements: runs of tagged text ("chunk") and thin rules
// between groups ("sep"). The formatter, the inspector pane and the PDF report share one vocabulary of
// tag names, listed below. Plain records; safe to copy and to share read-only between threads.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelpan {

// Inspector tag names. Every writer names tags through these constants.
namespace inspector_tag {
inline constexpr std::string_view kChangedNew = "changed_new";
inline constexpr std::string_view kBlockHeader = "block_header";
inline constexpr std::string_view kSummaryHeader = "summary_header";
inline constexpr std::string_view kRevisionBlockHeader = "revision_block_header";
inline constexpr std::string_view kBlockDoc = "block_doc";
inline constexpr std::string_view kBlockMass = "block_mass";
inline constexpr std::string_view kBlockRework = "block_rework";
inline constexpr std::string_view kBlockCoating = "block_coating";
inline constexpr std::string_view kBlockFire = "block_fire";
inline constexpr std::string_view kRiskCritical = "risk_critical";
inline constexpr std::string_view kRiskHigh = "risk_high";
inline constexpr std::string_view kRiskMedium = "risk_medium";
inline constexpr std::string_view kRiskAttention = "risk_attention";
inline constexpr std::string_view kRiskInfo = "risk_info";
inline constexpr std::string_view kRiskConsequence = "risk_consequence";
inline constexpr std::string_view kSummaryPositive = "summary_positive";
inline constexpr std::string_view kSummaryNegative = "summary_negative";
inline constexpr std::string_view kCrossBar = "cross_bar";
inline constexpr std::string_view kDetailText = "detail_text";
inline constexpr std::string_view kSeparator = "separator";
}  // namespace inspector_tag

// The whole vocabulary, in the order the pane configures its tags (summary_negative, which the pane
// leaves unstyled, is last).
inline constexpr std::array<std::string_view, 20> kInspectorTags = {
    inspector_tag::kChangedNew,      inspector_tag::kBlockHeader,      inspector_tag::kSummaryHeader,
    inspector_tag::kBlockDoc,        inspector_tag::kBlockMass,        inspector_tag::kBlockRework,
    inspector_tag::kBlockCoating,    inspector_tag::kBlockFire,        inspector_tag::kRiskCritical,
    inspector_tag::kRiskHigh,        inspector_tag::kRiskMedium,       inspector_tag::kRiskAttention,
    inspector_tag::kRiskInfo,        inspector_tag::kRiskConsequence,  inspector_tag::kSummaryPositive,
    inspector_tag::kRevisionBlockHeader, inspector_tag::kCrossBar,     inspector_tag::kDetailText,
    inspector_tag::kSeparator,       inspector_tag::kSummaryNegative,
};

// One run of text in the style of its tags. The text is shown unchanged and may hold line breaks; a writer
// ends each line with "\n" itself. `tags` holds the tag names (writers give one); empty means plain text.
struct InspectorSegment {
  std::string text;
  std::vector<std::string> tags;

  InspectorSegment() = default;
  InspectorSegment(std::string t) : text(std::move(t)) {}
  InspectorSegment(std::string t, std::string_view tag) : text(std::move(t)) {
    if (!tag.empty()) tags.emplace_back(tag);
  }
  InspectorSegment(std::string t, std::vector<std::string> tag_list)
      : text(std::move(t)), tags(std::move(tag_list)) {}

  bool operator==(const InspectorSegment&) const = default;
};

// One element of the inspector's content: a chunk of segments, or a separator rule (no segments).
// A chunk adds no line break of its own, so a line may run on over several segments and chunks.
struct InspectorChunk {
  enum class Kind { kChunk, kSep };

  Kind kind = Kind::kChunk;
  std::vector<InspectorSegment> segments;  // empty for kSep

  static InspectorChunk chunk(std::vector<InspectorSegment> segments) {
    return InspectorChunk{Kind::kChunk, std::move(segments)};
  }
  static InspectorChunk sep() { return InspectorChunk{Kind::kSep, {}}; }

  bool operator==(const InspectorChunk&) const = default;
};

using InspectorContent = std::vector<InspectorChunk>;

}  // namespace zelpan
