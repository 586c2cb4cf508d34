#include "view/overlay_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

OverlayFrame frame_of(long long w, long long h, double phase, bool rev01 = false, bool rev02 = false) {
  OverlayFrame f;
  f.width = w;
  f.height = h;
  f.phase = phase;
  f.state = _empty_monitor_state(rev01, rev02);
  return f;
}

// The index of the table's outline, the scene's first polygon; the row and column lines and the marked
// cells follow it.
std::size_t table_index(const DrawList& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == DrawKind::kPolygon) return i;
  }
  return items.size();
}

// The small dots on the links: 4-pixel ovals.
std::vector<const DrawItem*> dots(const DrawList& items) {
  std::vector<const DrawItem*> out;
  for (const DrawItem& item : items) {
    if (item.kind == DrawKind::kOval && item.coords[2] - item.coords[0] == 4) out.push_back(&item);
  }
  return out;
}

TEST(SplashSceneTest, LayoutFollowsTheCanvasSize) {
  struct Case {
    long long w, h;
    SplashLayout layout;
  };
  const SplashLayout smallest{360, 260, 34, 149, 224, 32, 327, 180, 88, 76, 154, 132, 80, 34, 172, 44};
  const std::vector<Case> cases = {
      // The cards overlap by 16 pixels and sit below the radar's centre.
      {360, 260, smallest},
      {1, 1, smallest},  // a canvas not laid out yet
      {0, 0, smallest},
      {1920, 1000, {1920, 1000, 55, 575, 865, 172, 1747, 960, 340, 154, 245, 170, 170, 545, 1130, 255}},
      {1000, 1000, {1000, 1000, 55, 575, 865, 90, 910, 500, 340, 154, 154, 170, 100, 246, 600, 255}},
      // From a height of 386 on, the card centres lie level with the radar.
      {1000, 385, {1000, 385, 34, 221, 333, 90, 910, 500, 130, 76, 154, 132, 100, 246, 600, 65}},
      {1000, 386, {1000, 386, 34, 221, 333, 90, 910, 500, 131, 76, 154, 132, 100, 246, 600, 65}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_splash_layout(c.w, c.h), c.layout) << c.w << "x" << c.h;
  }
}

TEST(SplashSceneTest, FixedItemsGridLinesAndDots) {
  struct Case {
    long long w, h;
    double phase;
    std::size_t grid_lines;
    std::size_t dots;
  };
  const std::vector<Case> cases = {
      {360, 260, 0.0, 13 + 10, 0},    // both links run backwards: no dots
      {1920, 1000, 0.0, 37 + 21, 6},  // three dots on each link
      {1600, 800, 0.0, 39 + 21, 6},   // 182 items in all
      {1000, 1000, 0.0, 21 + 21, 0},  // the radar reaches past both cards
      {1920, 1000, 3.0, 37 + 20, 6},  // the grid moved 27 pixels: one horizontal line fewer
  };
  for (const Case& c : cases) {
    const DrawList items = _splash_scene(frame_of(c.w, c.h, c.phase), kPalette);
    EXPECT_EQ(items.size(), 116 + c.grid_lines + c.dots) << c.w << "x" << c.h;
    EXPECT_EQ(dots(items).size(), c.dots) << c.w << "x" << c.h;
  }
}

TEST(SplashSceneTest, LinksAndDotsAtPhaseZero) {
  const DrawList items = _splash_scene(frame_of(1920, 1000, 0.0, true, false), kPalette);
  std::vector<const DrawItem*> links;
  for (const DrawItem& item : items) {
    if (item.kind == DrawKind::kLine && opt(item, "width") == "2" && item.coords.size() == 4 && item.coords[1] == 340 &&
        item.coords[3] == 340) {
      links.push_back(&item);
    }
  }
  ASSERT_EQ(links.size(), 2u);
  EXPECT_NEAR(links[0]->coords[0], 784.6, 1e-9);
  EXPECT_NEAR(links[0]->coords[2], 818.32, 1e-9);
  EXPECT_NEAR(links[1]->coords[0], 1101.68, 1e-9);
  EXPECT_NEAR(links[1]->coords[2], 1134.4, 1e-9);
  EXPECT_EQ(opt(*links[0], "fill"), "#4fd186");
  EXPECT_EQ(opt(*links[1], "fill"), _mix_hex("#8195ad", "#171B22", 0.18));

  // Dots start at x0 and one and two thirds along, at the radar's height.
  const std::vector<const DrawItem*> d = dots(items);
  ASSERT_EQ(d.size(), 6u);
  const double length = 818.32 - 784.6;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(d[i]->coords[0] + 2, 784.6 + length * i / 3, 1e-9);
    EXPECT_EQ(d[i]->coords[1], 338);
    EXPECT_EQ(opt(*d[i], "fill"), "#4fd186");
    EXPECT_EQ(opt(*d[3 + i], "fill"), _mix_hex("#8195ad", "#171B22", 0.08));
  }
  // A loaded link moves its dots 0.45 of its length per unit of phase, an empty one 0.1.
  const DrawList later = _splash_scene(frame_of(1920, 1000, 1.0, true, false), kPalette);
  const std::vector<const DrawItem*> moved = dots(later);
  EXPECT_NEAR(moved[0]->coords[0] + 2, 784.6 + length * 0.45, 1e-9);
  EXPECT_NEAR(moved[3]->coords[0] + 2, 1101.68 + (1134.4 - 1101.68) * 0.1, 1e-9);
}

// The smallest canvas holds the splash only with its texts stepped down; the cards stay on the canvas,
// below the radar's centre, so the Rev01 link runs backwards up to the radar.
TEST(SplashSceneTest, SmallestCanvasLinksRunBackwards) {
  const DrawList items = _splash_scene(frame_of(1, 1, 0.0), kPalette);
  const DrawItem* heading = find_text(items, "МОНИТОР ИЗМЕНЕНИЙ");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->coords, (std::vector<double>{180, 11}));
  EXPECT_LT(heading->font->size, 13);
  const SplashFit fit = _fit_splash(frame_of(1, 1, 0.0), estimated_text_measure());
  EXPECT_GE(fit.left_x, 0);
  EXPECT_LE(fit.right_x + fit.card_w, 360);
  bool found = false;
  for (const DrawItem& item : items) {
    if (item.kind == DrawKind::kLine && opt(item, "width") == "2" && item.coords.size() == 4 &&
        std::abs(item.coords[0] - (fit.left_x + fit.card_w / 2 + fit.card_w * 0.48)) < 1e-9) {
      EXPECT_EQ(item.coords[1], fit.card_y + fit.card_h / 2);
      EXPECT_NEAR(item.coords[2], 110.08, 1e-9);  // the radar's edge, left of where the link starts
      EXPECT_LT(item.coords[2], item.coords[0]);
      EXPECT_EQ(item.coords[3], 88);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST(SplashSceneTest, MarkedCellsRepeatAfterTwentyFour) {
  const DrawList items = _splash_scene(frame_of(1600, 800, 0.0), kPalette);
  const std::size_t first_bar = table_index(items) + 1 + 9 + 13;
  for (std::size_t i = 0; i < 34; ++i) {
    ASSERT_EQ(items[first_bar + i].kind, DrawKind::kRectangle) << i;
  }
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(items[first_bar + 24 + i], items[first_bar + i]) << i;
  }
  // On the smallest table the bars keep their 4 pixels.
  const DrawList small = _splash_scene(frame_of(360, 260, 0.0), kPalette);
  const DrawItem& bar = small[table_index(small) + 1 + 9 + 13];
  EXPECT_EQ(bar.coords[3] - bar.coords[1], 4);
}

TEST(SplashSceneTest, PhaseZeroPositions) {
  const DrawList items = _splash_scene(frame_of(1600, 800, 0.0), kPalette);
  const SplashLayout l = _splash_layout(1600, 800);
  // The first grid lines stand at -step.
  EXPECT_EQ(items[18].coords, (std::vector<double>{-44, 0, -44, 800}));
  const std::size_t scan = table_index(items) + 1 + 9 + 13 + 34;
  EXPECT_EQ(items[scan].coords,
            (std::vector<double>{double(l.left + 8), double(l.table_top), double(l.right - 8), double(l.table_top)}));
  EXPECT_EQ(items[scan + 2].coords, (std::vector<double>{double(l.left - 5), double(l.table_top - 5),
                                                         double(l.left + 5), double(l.table_top + 5)}));
  // Rings widened by one pixel; spokes at 0, 120 and 240 degrees.
  const std::size_t rings = scan + 4;
  for (int k = 0; k < 4; ++k) {
    const double rr = l.radius + k * static_cast<int>(l.radius * 0.18) + 1;
    EXPECT_EQ(items[rings + k].coords, (std::vector<double>{l.cx - rr, l.cy - rr, l.cx + rr, l.cy + rr})) << k;
    EXPECT_EQ(opt(items[rings + k], "fill"), "");
  }
  const DrawItem& spoke = items[rings + 4];
  EXPECT_NEAR(spoke.coords[2], l.cx + l.radius * 1.16, 1e-9);
  EXPECT_NEAR(spoke.coords[3], l.cy, 1e-9);
  EXPECT_LT(items[rings + 5].coords[2], l.cx);  // lower left
  EXPECT_GT(items[rings + 5].coords[3], l.cy);
  EXPECT_LT(items[rings + 6].coords[3], l.cy);  // upper left
  // The wide outline of the triangle is drawn over the narrow one.
  EXPECT_EQ(opt(items[rings + 7], "width"), "4");
  EXPECT_EQ(opt(items[rings + 8], "width"), "8");
  EXPECT_EQ(items[rings + 7].coords, items[rings + 8].coords);
  EXPECT_NEAR(items[rings + 7].coords[1], l.cy - l.radius * 0.54, 1e-9);  // apex straight above
}

TEST(SplashSceneTest, CardsWordsAndColoursFollowTheState) {
  const std::string muted_outline = _mix_hex("#8195ad", "#171B22", 0.12);
  const std::string green_outline = _mix_hex("#4fd186", "#ffffff", 0.08);
  struct Case {
    bool rev01, rev02;
    const char* title;
    const char* centre;
    const char* centre_colour;
    int loaded_lines;  // "✓ файл загружен"
  };
  const std::vector<Case> cases = {
      {false, false, "СИСТЕМА ОЖИДАЕТ РЕВИЗИИ", "STANDBY", "#9fb3c8", 0},
      {true, false, "БАЗОВАЯ РЕВИЗИЯ ПРИНЯТА", "REV01 OK", "#e6c15a", 1},
      {false, true, "СИСТЕМА ОЖИДАЕТ РЕВИЗИИ", "STANDBY", "#9fb3c8", 1},
      {true, true, "ФАЙЛЫ ГОТОВЫ К СРАВНЕНИЮ", "READY", "#4fd186", 2},
  };
  for (const Case& c : cases) {
    const DrawList items = _splash_scene(frame_of(1600, 800, 0.0, c.rev01, c.rev02), kPalette);
    ASSERT_NE(find_text(items, c.title), nullptr) << c.centre;
    const DrawItem* centre = find_text(items, c.centre);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(opt(*centre, "fill"), c.centre_colour);
    EXPECT_EQ(centre->font, (DrawFont{"Segoe UI", 9, true}));
    EXPECT_EQ(&items.back(), centre);  // the last item of the splash
    int loaded = 0, waiting = 0;
    std::vector<std::string> card_outlines;
    for (const DrawItem& item : items) {
      if (item.kind == DrawKind::kText && opt(item, "text") == "\u2713 файл загружен") ++loaded;
      if (item.kind == DrawKind::kText && opt(item, "text") == "файл не загружен") ++waiting;
      if (opt(item, "smooth") == "1") card_outlines.push_back(opt(item, "outline"));
    }
    EXPECT_EQ(loaded, c.loaded_lines) << c.centre;
    EXPECT_EQ(waiting, 2 - c.loaded_lines) << c.centre;
    ASSERT_EQ(card_outlines.size(), 2u);
    EXPECT_EQ(card_outlines[0], c.rev01 ? green_outline : muted_outline);
    EXPECT_EQ(card_outlines[1], c.rev02 ? green_outline : muted_outline);
  }
}

TEST(SplashSceneTest, RevisionCardLayout) {
  const DrawList items = _splash_scene(frame_of(1920, 1000, 0.0, true, false), kPalette);
  const DrawItem* label = find_text(items, "REV 01");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->coords, (std::vector<double>{545 + 122, 255 + 84}));
  EXPECT_EQ(label->font, (DrawFont{"Segoe UI", 20, true}));
  const DrawItem* descr = find_text(items, "БАЗОВАЯ РЕВИЗИЯ");
  EXPECT_EQ(descr->coords, (std::vector<double>{667, 255 + 112}));
  EXPECT_EQ(opt(*descr, "fill"), "#eef6ff");
  EXPECT_EQ(opt(*find_text(items, "АКТУАЛЬНАЯ РЕВИЗИЯ"), "fill"), "#9fb3c8");
  const DrawItem* status = find_text(items, "\u2713 файл загружен");
  EXPECT_EQ(status->coords, (std::vector<double>{667, 255 + 170 - 24}));
  EXPECT_EQ(status->font, (DrawFont{"Segoe UI", 10, false}));
  // The document icon: a sheet with its corner cut, 34 x 44 at (mx - 18, y + 25).
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (&items[i] != label) continue;
    const DrawItem& sheet = items[i - 5];
    EXPECT_EQ(sheet.kind, DrawKind::kPolygon);
    EXPECT_EQ(sheet.coords, (std::vector<double>{649, 280, 673, 280, 683, 290, 683, 324, 649, 324}));
    EXPECT_EQ(opt(sheet, "fill"), "");
    EXPECT_EQ(opt(sheet, "outline"), "#4fd186");
    EXPECT_EQ(items[i - 1].coords, (std::vector<double>{657, 316, 675, 316}));
  }
}

TEST(SplashSceneTest, RoundRectIsOneSmoothedPolygon) {
  const DrawItem r = _round_rect(0, 0, 100, 50, 18, {{"outline", "#ffffff"}});
  EXPECT_EQ(r.kind, DrawKind::kPolygon);
  EXPECT_EQ(r.coords, (std::vector<double>{18, 0,  82, 0,  100, 0,  100, 18, 100, 32, 100, 50,  //
                                           82, 50, 18, 50, 0,   50, 0,   32, 0,   18, 0,   0}));
  EXPECT_EQ(opt(r, "smooth"), "1");
  EXPECT_EQ(opt(r, "fill"), "");  // transparent, not Tk's black
}

// Tk fills a polygon black and outlines a rectangle or oval black unless told otherwise; every item says
// what it wants, and none carries a tag.
TEST(SplashSceneTest, EveryItemStatesItsFillAndOutline) {
  OverlayFrame frame = frame_of(1600, 800, 2.5, true, true);
  frame.help.active = "statuses";
  frame.help.hover = "load";
  const OverlayDrawing drawing = _draw_empty_monitor_overlay(frame, kPalette);
  for (const DrawItem& item : drawing.items) {
    EXPECT_EQ(item.option("tags"), nullptr);
    switch (item.kind) {
      case DrawKind::kPolygon:
        EXPECT_NE(item.option("fill"), nullptr);
        break;
      case DrawKind::kRectangle:
      case DrawKind::kOval:
        EXPECT_NE(item.option("outline"), nullptr);
        EXPECT_NE(item.option("fill"), nullptr);
        break;
      case DrawKind::kLine:
        EXPECT_NE(item.option("fill"), nullptr);
        break;
      case DrawKind::kText:
        EXPECT_TRUE(item.font.has_value());
        EXPECT_NE(item.option("fill"), nullptr);
        EXPECT_NE(item.option("anchor"), nullptr);
        break;
    }
  }
  // The whole frame is the splash, then the strip, then the open card over both.
  const DrawList splash = _splash_scene(frame, kPalette);
  ASSERT_GT(drawing.items.size(), splash.size());
  EXPECT_TRUE(std::equal(splash.begin(), splash.end(), drawing.items.begin()));
  EXPECT_EQ(drawing.hits.help_card_rects.size(), 10u);
  EXPECT_TRUE(drawing.hits.help_panel_rect.has_value());
}

// With the fonts in use, narrow as the design's or as wide as the widest stand-in, or with the signs and
// icons drawn from a face of taller lines, the splash, the strip and every open card keep each text inside
// its card and clear of the others on every canvas the window can give the overlay (from its minimum size
// up).
TEST(SplashSceneTest, TextsStayInsideTheirCardsAndApart) {
  const EstimatedTextMeasure design;
  const EstimatedTextMeasure wide(0.62);
  const testing::TallSignsMeasure tall_signs;
  const std::vector<std::string> ids = _empty_monitor_help_card_ids();
  for (const TextMeasure* measure : {static_cast<const TextMeasure*>(&design), static_cast<const TextMeasure*>(&wide),
                                     static_cast<const TextMeasure*>(&tall_signs)}) {
    for (long long w : {880, 1000, 1250, 1319, 1320, 1500, 1900}) {
      for (long long h : {480, 530, 560, 640, 720, 800, 1000}) {
        for (int state = 0; state < 4; ++state) {
          OverlayFrame frame = frame_of(w, h, 0.3, state & 1, (state & 2) != 0);
          frame.measure = measure;
          const std::string where = std::to_string(w) + "x" + std::to_string(h) + " state " + std::to_string(state);
          const OverlayDrawing drawing = _draw_empty_monitor_overlay(frame, kPalette);
          std::vector<std::string> faults = testing::text_fit_problems(drawing.items, *measure, w, h);
          EXPECT_TRUE(faults.empty()) << where << "\n" << (faults.empty() ? "" : faults.front());
          // Neither the table's top edge nor the scan line's glow sweeping down from it crosses the last
          // state text.
          const SplashFit fit = _fit_splash(frame, *measure);
          const double texts_bottom =
              fit.subtitle_y + measure->line_height(DrawFont{kOverlayFont, fit.subtitle_size, false}) / 2;
          EXPECT_GE(drawing.items[table_index(drawing.items)].coords[1], texts_bottom + 5) << where;
          if (state != 0) continue;
          for (const std::string& id : ids) {
            frame.help.active = id;
            faults = testing::text_fit_problems(_draw_empty_monitor_overlay(frame, kPalette).items, *measure, w, h);
            EXPECT_TRUE(faults.empty()) << where << ", card " << id << "\n" << (faults.empty() ? "" : faults.front());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelpan
