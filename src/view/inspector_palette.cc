/*
 * Supplies the inspector's tag styles, rule widths and legend labels from constants and its
 * arguments alone. A tag's look is found by searching the style table, while the two width
 * functions serve different moments, insertion and resizing, and so differ in their lower limits
 * and in how they treat a missing width.
 */
#include "view/inspector_palette.h"

#include <algorithm>

namespace zelpan {

namespace {

// Both fonts have the same family and size; only the weight sets a heading apart from details.
constexpr InspectorFont kHeading = {"Segoe UI", 11, true};
constexpr InspectorFont kSmall = {"Segoe UI", 11, false};

}  // namespace

// Risk words and the positive figures carry no font of their own, so they show at the box's larger size and
// stand out from the 11-point headings and details.
const std::array<InspectorTagStyle, 19> kInspectorTagStyles = {{
    {inspector_tag::kChangedNew, "#f82c2c", kSmall},
    {inspector_tag::kBlockHeader, kInspectorForeground, kHeading},
    {inspector_tag::kSummaryHeader, kInspectorForeground, kHeading},
    {inspector_tag::kBlockDoc, "#8B9BB4", kHeading},
    {inspector_tag::kBlockMass, "#5B9BD5", kHeading},
    {inspector_tag::kBlockRework, "#E05252", kHeading},
    {inspector_tag::kBlockCoating, "#D98C3B", kHeading},
    {inspector_tag::kBlockFire, "#C9B44C", kHeading},
    {inspector_tag::kRiskCritical, "#E05252", std::nullopt},
    {inspector_tag::kRiskHigh, "#D98C3B", std::nullopt},
    {inspector_tag::kRiskMedium, "#C9B44C", std::nullopt},
    {inspector_tag::kRiskAttention, "#5B9BD5", std::nullopt},
    {inspector_tag::kRiskInfo, "#8B9BB4", std::nullopt},
    {inspector_tag::kRiskConsequence, "#6B7A8D", std::nullopt},
    {inspector_tag::kSummaryPositive, "#00C853", std::nullopt},
    {inspector_tag::kRevisionBlockHeader, kInspectorForeground, kHeading},
    {inspector_tag::kCrossBar, "#7fa2cb", std::nullopt},
    {inspector_tag::kDetailText, "#C0C8D4", kSmall},
    {inspector_tag::kSeparator, "#3A4050", std::nullopt},
}};

// The match is exact. The result points into the constant table, so the caller does not own it.
const InspectorTagStyle* inspector_tag_style(std::string_view tag) {
  for (const InspectorTagStyle& style : kInspectorTagStyles) {
    if (style.tag == tag) return &style;
  }
  return nullptr;
}

// A width of 640 gives 610, a reported 0 gives 270, and 1 gives 100 because the lower limit
// replaces the negative difference. Only an exact 0 is swapped for 300.
int _sep_width_at_insert(std::optional<int> widget_width) {
  if (!widget_width) return 280;
  const int width = *widget_width == 0 ? 300 : *widget_width;
  return std::max(100, width - 30);
}

int _sep_width_on_resize(int event_width) { return std::max(40, event_width - 30); }

// Builds an owned string, so the label does not depend on the entry's views afterwards.
std::string legend_label_text(const ImpactBlockLegendEntry& entry) {
  std::string text(entry.number);
  text += ' ';
  text += entry.name;
  return text;
}

}  // namespace zelpan
