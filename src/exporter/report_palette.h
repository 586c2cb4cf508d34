// Page geometry and colours of the inspector PDF report. Constant tables; safe from any thread.
#pragma once

#include <array>
#include <string_view>

namespace zelpan::pdf_report {

// A4 portrait in points.
inline constexpr double A4_W = 595.2756;
inline constexpr double A4_H = 841.8898;

// A colour as red, green and blue from 0 to 255.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb BRAND_DARK{8, 18, 34};
inline constexpr Rgb BRAND_BLUE{74, 132, 226};
inline constexpr Rgb TEXT{33, 43, 58};
inline constexpr Rgb MUTED{92, 105, 125};
inline constexpr Rgb LIGHT_BG{247, 249, 253};
inline constexpr Rgb CARD_BG{251, 253, 255};
inline constexpr Rgb LINE{216, 225, 238};
inline constexpr Rgb WHITE{255, 255, 255};
// Written directly in the bands: the header's grid and the light texts of both bands.
inline constexpr Rgb BAND_GRID{20, 45, 78};
inline constexpr Rgb BAND_TEXT{210, 225, 246};

struct TagColor {
  std::string_view tag;
  Rgb color;
};

// Colour of every tag that has one on paper. Its key set is also the set of tags a report line may keep.
inline constexpr std::array<TagColor, 17> RISK_COLORS = {{
    {"risk_critical", {226, 72, 80}},
    {"risk_high", {230, 132, 48}},
    {"risk_medium", {201, 161, 42}},
    {"risk_info", BRAND_BLUE},
    {"risk_attn", {74, 132, 226}},
    {"risk_attention", {74, 132, 226}},
    {"risk_consequence", {107, 122, 141}},
    {"summary_header", TEXT},
    {"summary_positive", {50, 150, 102}},
    {"changed_new", {196, 52, 64}},
    {"revision_block_header", {33, 43, 58}},
    {"detail_text", TEXT},
    {"block_doc", {139, 155, 180}},
    {"block_mass", {91, 155, 213}},
    {"block_rework", {224, 82, 82}},
    {"block_coating", {217, 140, 59}},
    {"block_fire", {201, 180, 76}},
}};

// The colour of `tag`, or nullptr when the tag has none (the empty tag included).
inline const Rgb* risk_color(std::string_view tag) {
  for (const TagColor& tc : RISK_COLORS) {
    if (tc.tag == tag) return &tc.color;
  }
  return nullptr;
}

}  // namespace zelpan::pdf_report
