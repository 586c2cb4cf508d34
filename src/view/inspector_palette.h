// The look of the inspector pane as data: the style of every inspector tag, the text box, the separator
// rules and their widths, and the footer legend of the five impact blocks, whose colours are the block
// titles' colours so that the legend tells which colour stands for which block. The Tk side applies these;
// nothing here touches a widget. Constants and pure functions; any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "analyzer/inspector_content.h"

namespace zelpan {

// The window's foreground colour: the box's text colour and that of the three plain heading tags.
inline constexpr std::string_view kInspectorForeground = "#FBF9F9";

// A font as family, size in points and weight.
struct InspectorFont {
  std::string_view family;
  int size = 0;
  bool bold = false;
};

// The text box: word wrap, its default font (text without tags, or in tags that set no font, shows in it),
// background, corner radius of the themed box and height in lines of the plain one.
inline constexpr InspectorFont kInspectorBoxFont = {"Segoe UI", 14, false};
inline constexpr std::string_view kInspectorBoxBackground = "#2b2b2b";
inline constexpr int kInspectorThemedCornerRadius = 10;
inline constexpr int kInspectorPlainHeightLines = 18;

// The style of one tag: a text colour and, for some tags, a font. No tag sets spacing, margins or a
// background.
struct InspectorTagStyle {
  std::string_view tag;
  std::string_view colour;
  std::optional<InspectorFont> font;
};

// The configured tags, in the order they are configured. summary_negative is deliberately absent: a mass
// value that fell shows in the box's default style.
extern const std::array<InspectorTagStyle, 19> kInspectorTagStyles;

// The style of a tag, or nullptr for a tag that is not configured.
const InspectorTagStyle* inspector_tag_style(std::string_view tag);

// The separator rules: thin frames embedded in the text, 1 pixel high, with 2 pixels free left and right and
// 1 above and below, each followed by a line break.
inline constexpr std::string_view kInspectorSeparatorColour = "#3A4050";
inline constexpr int kInspectorSeparatorHeight = 1;
inline constexpr int kInspectorSeparatorPadX = 2;
inline constexpr int kInspectorSeparatorPadY = 1;

// The width of a new rule from the text widget's width in pixels (none when it cannot be read): a reported
// 0 counts as 300; the width less 30, at least 100; 280 when unreadable.
int _sep_width_at_insert(std::optional<int> widget_width);
// The width of every rule after the box was resized to `event_width` pixels: less 30, at least 40.
int _sep_width_on_resize(int event_width);

// One block of the footer legend.
struct ImpactBlockLegendEntry {
  std::string_view number;
  std::string_view name;
  std::string_view colour;  // the colour of the block's title tag in the inspector
};

// The five blocks, left to right.
inline constexpr std::array<ImpactBlockLegendEntry, 5> _LEGEND_DATA = {{
    {"1", "Документация", "#8B9BB4"},
    {"2", "Масса", "#5B9BD5"},
    {"3", "Переработка", "#E05252"},
    {"4", "Покрытие", "#D98C3B"},
    {"5", "Огнезащита", "#C9B44C"},
}};

// The inspector tag whose colour each legend entry repeats, in the same order.
inline constexpr std::array<std::string_view, 5> kLegendBlockTags = {
    inspector_tag::kBlockDoc, inspector_tag::kBlockMass, inspector_tag::kBlockRework, inspector_tag::kBlockCoating,
    inspector_tag::kBlockFire};

// The label of a legend entry: the number, one blank and the name ("1 Документация").
std::string legend_label_text(const ImpactBlockLegendEntry& entry);

// How one widget set lays the legend out (the compact form the footer uses). Each item is packed to the left
// with `item_pad_left` pixels before it; in it a bar `bar_width` x `bar_height` pixels, then
// `gap_after_bar` pixels, then the label in bold in the entry's colour. The whole legend is packed to the east.
struct LegendMetrics {
  int item_pad_left = 2;
  int bar_width = 3;
  int bar_height = 0;
  int gap_after_bar = 0;
  InspectorFont label_font;
  int label_height = 0;  // 0: the label's natural height
};
inline constexpr LegendMetrics kLegendThemed = {2, 3, 11, 1, {"Segoe UI", 11, true}, 12};
inline constexpr LegendMetrics kLegendPlain = {2, 3, 10, 3, {"Arial", 10, true}, 0};

}  // namespace zelpan
