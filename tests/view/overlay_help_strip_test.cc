#include "view/overlay_help_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "support/draw_items.h"
#include "view/colour.h"
#include "view/overlay_help_cards.h"

namespace zelpan {
namespace {

using testing::find_text;
using testing::opt;

const OverlayPalette kPalette{};
const std::string kHighlighted = _mix_hex("#2f5aa6", "#ffffff", 0.1);
const std::string kResting = _mix_hex("#2f5aa6", "#7fa2cb", 0.52);

struct Strip {
  DrawList items;
  OverlayHits hits;
};

// Texts far smaller than any font draws them: every text fits where the layout puts it.
class RoomyMeasure final : public TextMeasure {
 public:
  double width(const DrawFont& font, std::string_view text) const override {
    return 0.3 * font.size * static_cast<double>(text.size()) / 2;
  }
  double line_height(const DrawFont& font) const override { return font.size; }
};
const RoomyMeasure kRoomy;

Strip draw_strip(int w, int h, OverlayHelpState help = {}, double phase = 0.0,
                 const TextMeasure& measure = estimated_text_measure()) {
  Strip s;
  // Stale rectangles of an earlier frame must not survive.
  s.hits.help_close_rect = OverlayRect{1, 2, 3, 4};
  s.hits.help_card_rects.push_back({{0, 0, 5000, 5000}, "stale"});
  _draw_radar_help_cards(s.items, s.hits, w, h, "Segoe UI", help, phase, 0.0, kPalette, measure);
  return s;
}

// The body of each card: the second smoothed polygon of its items.
std::vector<const DrawItem*> bodies(const DrawList& items) {
  std::vector<const DrawItem*> out;
  int n = 0;
  for (const DrawItem& item : items) {
    if (opt(item, "smooth") == "1" && n++ % 2 == 1) out.push_back(&item);
  }
  return out;
}

TEST(HelpStripTest, LayoutFollowsTheCanvasSize) {
  struct Case {
    int w, h;
    HelpStripLayout layout;
  };
  const std::vector<Case> cases = {
      // One row of ten from 1320 x 560 on.
      {1320, 560, {85, 9, 10, 1, 106, 82, 2, 82, 10, 89, 468, 7, 13, 9, 6}},
      {1319, 900, {85, 9, 5, 2, 222, 80, 1, 169, 14, 86, 717, 7, 13, 8, 6}},
      {1320, 559, {85, 9, 5, 2, 222, 58, 1, 125, 10, 87, 424, 7, 10, 7, 6}},
      // The smallest canvas: the 414-pixel strip overflows both edges by 27.
      {360, 260, {23, 6, 5, 2, 78, 58, 0, 122, 8, -27, 130, 7, 10, 7, 6}},
      {1920, 1000, {124, 11, 10, 1, 157, 98, 2, 98, 14, 125, 888, 8, 16, 10, 7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_help_strip_layout(c.w, c.h), c.layout) << c.w << "x" << c.h;
  }
  // Half of -1 truncates toward zero.
  EXPECT_EQ(_help_strip_layout(413, 260).x0, 0);
  EXPECT_EQ(_help_strip_layout(412, 260).x0, -1);
}

TEST(HelpStripTest, RecordsOneRectanglePerCardAndResetsTheRest) {
  const Strip s = draw_strip(1320, 560);
  const std::vector<std::string> ids = _empty_monitor_help_card_ids();
  ASSERT_EQ(s.hits.help_card_rects.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    const int x1 = 89 + i * (106 + 9);
    EXPECT_EQ(s.hits.help_card_rects[i], (HelpCardHit{{x1, 468, x1 + 106, 550}, ids[i]})) << i;
  }
  EXPECT_FALSE(s.hits.help_close_rect.has_value());
  EXPECT_FALSE(s.hits.help_prev_rect.has_value());
  EXPECT_FALSE(s.hits.help_next_rect.has_value());
  EXPECT_FALSE(s.hits.help_panel_rect.has_value());
  EXPECT_EQ(s.items.size(), 10u * 8);
  // Two rows of five: cards 6 to 10 below.
  const Strip two = draw_strip(1319, 900);
  EXPECT_EQ(two.hits.help_card_rects[5].rect, (OverlayRect{86, 717 + 80 + 9, 86 + 222, 717 + 80 + 9 + 80}));
}

TEST(HelpStripTest, ShortTextByCardHeightAndDetail) {
  struct Case {
    int w, h;
    std::optional<int> above_bottom;  // how far above the card's bottom the short text stands
    int size;
  };
  const std::vector<Case> cases = {
      {1320, 720, 22, 7},            // one row, cards 90 high
      {1320, 719, 12, 6},            // cards 89 high: lower and a point smaller
      {1320, 560, 12, 6},            //
      {1319, 689, 12, 6},            // two rows, cards 62 high
      {1319, 688, std::nullopt, 0},  // 61 high: no room
      {780, 470, std::nullopt, 0},   // detail 1, but cards only 58 high
      {779, 900, std::nullopt, 0},   // detail 0
  };
  // Where the texts fit, the short text stands where the layout puts it.
  const std::string short_text = _empty_monitor_help_card_by_id("load")->short_text;
  for (const Case& c : cases) {
    const Strip s = draw_strip(c.w, c.h, {}, 0.0, kRoomy);
    const DrawItem* text = find_text(s.items, short_text);
    if (!c.above_bottom) {
      EXPECT_EQ(text, nullptr) << c.w << "x" << c.h;
      continue;
    }
    ASSERT_NE(text, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(text->coords[1], s.hits.help_card_rects[0].rect.y2 - *c.above_bottom) << c.w << "x" << c.h;
    EXPECT_EQ(text->font, (DrawFont{"Segoe UI", c.size, false})) << c.w << "x" << c.h;
    EXPECT_EQ(opt(*text, "justify"), "center");
  }
}

TEST(HelpStripTest, CardItems) {
  const Strip s = draw_strip(1320, 560, {}, 0.0, kRoomy);
  const DrawItem* title = find_text(s.items, "Загрузить\nRev01 / Rev02");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->coords, (std::vector<double>{89 + 53, 468 + 36}));  // 45 % of the card's height
  EXPECT_EQ(opt(*title, "width"), "88");
  EXPECT_EQ(title->font, (DrawFont{"Segoe UI", 9, true}));
  const DrawItem* num = find_text(s.items, "10");
  ASSERT_NE(num, nullptr);
  EXPECT_EQ(num->coords, (std::vector<double>{89 + 9 * 115 + 11, 468 + 11}));
  // The key's glyph comes from the symbol font, the other icons from the UI font.
  EXPECT_EQ(find_text(s.items, "\u26bf")->font, (DrawFont{"Symbola", 13, true}));
  EXPECT_EQ(find_text(s.items, "PDF")->font, (DrawFont{"Segoe UI", 13, true}));
  EXPECT_EQ(opt(*find_text(s.items, "PDF"), "fill"), _mix_hex("#ff88aa", "#ffffff", 0.08));
  // On the smallest canvas the title stands lower, at 52 %.
  const Strip small = draw_strip(360, 260, {}, 0.0, kRoomy);
  EXPECT_EQ(find_text(small.items, "Загрузить\nRev01 / Rev02")->coords[1], 130 + 30);
  EXPECT_EQ(small.items.size(), 10u * 7);
}

// With the fonts in use a card's texts stand one under the other: the title below the icon, the short text
// below the title, both inside the card; a title that needs it steps down, and its words stay whole.
TEST(HelpStripTest, TextsStandOneUnderTheOther) {
  const TextMeasure& m = estimated_text_measure();
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1320, 560}, {1500, 760}, {1250, 570}, {900, 530}}) {
    const HelpStripFit fit = _fit_help_strip(m, w, h, "Segoe UI");
    const Strip s = draw_strip(w, h);
    const HelpStripLayout& l = fit.layout;
    const double icon_bottom = fit.icon_dy + m.line_height({"Segoe UI", l.icon_size, true}) / 2;
    const double line = m.line_height({"Segoe UI", l.title_size, true});
    for (std::size_t i = 0; i < fit.titles.size(); ++i) {
      const std::string where = std::to_string(w) + "x" + std::to_string(h) + " card " + std::to_string(i);
      const int lines = static_cast<int>(std::count(fit.titles[i].begin(), fit.titles[i].end(), '\n')) + 1;
      const double title_top = fit.title_dy - lines * line / 2;
      EXPECT_GE(title_top, icon_bottom) << where;
      EXPECT_LE(fit.title_dy + lines * line / 2, l.card_h) << where;
      for (const std::string& text_line : wrap_words(m, {"Segoe UI", l.title_size, true}, fit.titles[i], 1e9)) {
        EXPECT_LE(m.width({"Segoe UI", l.title_size, true}, text_line), fit.wrap) << where << " " << text_line;
      }
    }
    EXPECT_LE(l.title_size, _help_strip_layout(w, h).title_size);
    EXPECT_NE(find_text(s.items, fit.titles[0]), nullptr);
  }
}

TEST(HelpStripTest, TheHoveredCardPulsesAndTheOpenCardIsHighlighted) {
  struct Case {
    const char* name;
    std::optional<std::string> active;
    double phase;
    int grow;  // of the "compare" card, which is hovered
    const std::string& compare_outline;
  };
  const std::vector<Case> cases = {
      {"hover at rest", std::nullopt, 0.0, 2, kHighlighted},
      {"hover at the pulse's top", std::nullopt, std::numbers::pi / 16, 3, kHighlighted},
      {"an open card stops the hover", "pdf", std::numbers::pi / 16, 0, kResting},
  };
  for (const Case& c : cases) {
    OverlayHelpState help;
    help.hover = "compare";
    help.active = c.active;
    const Strip s = draw_strip(1320, 720, help, c.phase);
    const OverlayRect r = s.hits.help_card_rects[1].rect;
    const int x1 = 89 + 115;
    EXPECT_EQ(r, (OverlayRect{x1 - c.grow, 618 - c.grow, x1 + 106 + c.grow, 618 + 90 + c.grow})) << c.name;
    const std::vector<const DrawItem*> b = bodies(s.items);
    ASSERT_EQ(b.size() >= 10, true) << c.name;
    EXPECT_EQ(b[1]->coords[0], r.x1 + 12) << c.name;  // the body is the recorded rectangle
    EXPECT_EQ(opt(*b[1], "outline"), c.compare_outline) << c.name;
    EXPECT_EQ(opt(*b[0], "outline"), kResting) << c.name;
    EXPECT_EQ(opt(*b[6], "outline"), c.active ? kHighlighted : kResting) << c.name;
  }
}

TEST(HelpStripTest, AnOpenCardIsDrawnAboveTheStrip) {
  OverlayHelpState help;
  help.active = "load";
  const Strip s = draw_strip(1400, 800, help);
  EXPECT_GT(s.items.size(), 10u * 8);
  EXPECT_EQ(s.hits.help_card_rects.size(), 10u);  // still recorded while a card is open
  EXPECT_TRUE(s.hits.help_panel_rect.has_value());
  EXPECT_TRUE(s.hits.help_close_rect.has_value());
  // An id the catalogue does not know draws no card.
  help.active = "nope";
  const Strip unknown = draw_strip(1400, 800, help);
  EXPECT_EQ(unknown.items.size(), 10u * 8);
  EXPECT_FALSE(unknown.hits.help_panel_rect.has_value());
}

}  // namespace
}  // namespace zelpan
