#include "view/overlay_help_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/draw_items.h"
#include "view/colour.h"

namespace zelpan {
namespace {

using testing::find_text;
using testing::opt;

const OverlayPalette kPalette{};

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A card with the given control and texts; everything else plain.
HelpCard card_with(std::string action, std::string kind, std::string body = "Текст.", std::string note = "Заметка.") {
  HelpCard c;
  c.id = "custom";
  c.num = "3";
  c.icon = "▽";
  c.accent = "#73c8ff";
  c.action = std::move(action);
  c.control_kind = std::move(kind);
  c.title = "Две\nстроки";
  c.body = std::move(body);
  c.note = std::move(note);
  return c;
}

struct Panel {
  DrawList items;
  OverlayHits hits;
};

Panel draw_panel(const HelpCard& card, int w = 1400, int h = 800, OverlayHelpState help = {}, double now = 0.0) {
  Panel p;
  help.active = card.id;
  _draw_help_panel(p.items, p.hits, card, 2, 10, w, h, "Segoe UI", help, now, kPalette);
  return p;
}

TEST(HelpPanelTest, TargetFollowsTheCanvasAndTheBody) {
  // Button row, no legend, a note and a body of six lines on 1400 x 800: 588 x 408.
  const HelpCard worked = card_with("Обзор", "button", "a\nb\nc\nd\ne\nf");
  const HelpPanelTarget t = _help_panel_target(worked, 1400, 800);
  EXPECT_EQ(t.target_w, 588);
  EXPECT_EQ(t.target_pad, 28);
  EXPECT_EQ(t.target_body_w, 532);
  EXPECT_EQ(t.body_font_size, 11);
  EXPECT_EQ(t.line_h, 20);
  EXPECT_EQ(t.desired_h, 408);
  EXPECT_EQ(t.target_h, 408);
  EXPECT_EQ(t.target, (OverlayRect{406, 60, 994, 468}));
  EXPECT_EQ(t.note_h, 30);
  EXPECT_EQ(t.body, worked.body);  // six short lines stay as they are

  struct Case {
    int w, h;
    int target_w;
    int font;
  };
  const std::vector<Case> cases = {
      {1920, 1000, 720, 11}, {980, 800, 520, 11},  {979, 800, 640, 11},  // the narrow rule below 980
      {1400, 640, 588, 11},  {1400, 639, 588, 10},                       // the body starts a point smaller
  };
  for (const Case& c : cases) {
    const HelpPanelTarget tc = _help_panel_target(worked, c.w, c.h);
    EXPECT_EQ(tc.target_w, c.target_w) << c.w << "x" << c.h;
    EXPECT_EQ(tc.body_font_size, c.font) << c.w << "x" << c.h;
    EXPECT_EQ(tc.line_h, c.font == 11 ? 20 : 18) << c.w << "x" << c.h;
  }
  EXPECT_EQ(_help_panel_target(worked, 1920, 1000).target.y1, 75);

  // On the smallest canvas every card is wider and taller than the canvas, drawn as computed.
  for (const HelpCard& card : _empty_monitor_help_cards()) {
    const HelpPanelTarget s = _help_panel_target(card, 360, 260);
    EXPECT_EQ(s.target.x1, -40) << card.id;
    EXPECT_EQ(s.target.x2, 400) << card.id;
    EXPECT_EQ(s.target.y1, 12) << card.id;
    EXPECT_GE(s.target_h, 300) << card.id;
    EXPECT_LE(s.target_h, 330) << card.id;
  }

  // A body too long even for 9 points takes the tallest panel.
  const HelpCard long_body = card_with("", "none", repeat("Длинный абзац текста карточки. ", 120));
  const HelpPanelTarget l = _help_panel_target(long_body, 1400, 800);
  EXPECT_EQ(l.body_font_size, 9);
  EXPECT_EQ(l.target_h, 640);
}

TEST(HelpPanelTest, GrowsOutOfTheStripCard) {
  struct Case {
    std::optional<double> opened_at;
    double now;
    double ease;
  };
  const std::vector<Case> cases = {
      {0.0, 0.0, 0.0}, {0.0, 0.1, 0.875}, {0.0, 0.2, 1.0}, {5.0, 9.0, 1.0}, {std::nullopt, 0.0, 1.0}, {10.0, 9.0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(_help_panel_ease(c.opened_at, c.now), c.ease) << c.now;
  }
  const OverlayRect src{100, 500, 206, 582};
  const OverlayRect target{406, 60, 994, 468};
  EXPECT_EQ(_help_panel_rect(src, target, 0.0), src);
  EXPECT_EQ(_help_panel_rect(src, target, 1.0), target);
  EXPECT_EQ(_help_panel_rect(src, target, 0.875), (OverlayRect{367, 115, 895, 482}));

  // The recorded panel is the one drawn in this frame, mid-growth included.
  const HelpCard card = card_with("Обзор", "button", "a\nb\nc\nd\ne\nf");
  OverlayHelpState help;
  help.opened_at = 0.0;
  help.source_rect = src;
  EXPECT_EQ(draw_panel(card, 1400, 800, help, 0.1).hits.help_panel_rect, (OverlayRect{367, 115, 895, 482}));
  EXPECT_EQ(draw_panel(card, 1400, 800, help, 0.25).hits.help_panel_rect, target);
  help.source_rect.reset();  // paged to: at the target from the first frame
  EXPECT_EQ(draw_panel(card, 1400, 800, help, 0.0).hits.help_panel_rect, target);
}

TEST(HelpPanelTest, ButtonsAndTheirRectangles) {
  const HelpCard card = card_with("Обзор", "button", "a\nb\nc\nd\ne\nf");
  const Panel p = draw_panel(card);
  // Panel (406, 60, 994, 468), pad 28.
  EXPECT_EQ(p.hits.help_close_rect, (OverlayRect{966 - 16, 88 - 16, 966 + 16, 88 + 16}));
  const int nav_y = 468 - 28 - 30 - 42;
  EXPECT_EQ(p.hits.help_prev_rect, (OverlayRect{434, nav_y, 434 + 88, nav_y + 30}));
  EXPECT_EQ(p.hits.help_next_rect, (OverlayRect{966 - 88, nav_y, 966, nav_y + 30}));
  EXPECT_EQ(find_text(p.items, "\u00d7")->coords, (std::vector<double>{966, 88}));
  EXPECT_EQ(find_text(p.items, "\u2190 Назад")->coords, (std::vector<double>{478, nav_y + 15}));
  EXPECT_EQ(find_text(p.items, "Далее \u2192")->coords, (std::vector<double>{922, nav_y + 15}));
  const DrawItem* counter = find_text(p.items, "Карточка 3 из 10");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->coords, (std::vector<double>{700, nav_y + 15}));
  // The title on one line, the note in its box 15 pixels below its top.
  EXPECT_EQ(find_text(p.items, "3. Две строки")->coords, (std::vector<double>{406 + 28 + 58, 60 + 28 + 14}));
  EXPECT_EQ(find_text(p.items, "Заметка.")->coords, (std::vector<double>{406 + 28 + 30, 468 - 28 - 30 + 15}));
  EXPECT_EQ(opt(*find_text(p.items, "Заметка."), "width"), "500");
  // The veil lets the splash show through, or covers it where stipples cannot be drawn.
  EXPECT_EQ(p.items[0].coords, (std::vector<double>{0, 0, 1400, 800}));
  EXPECT_EQ(opt(p.items[0], "stipple"), "gray25");
  EXPECT_EQ(p.items[0].fallback_options,
            (std::vector<DrawOption>{{"fill", _mix_hex("#06101b", "#171B22", 0.35)}, {"outline", ""}}));

  // Without a note the navigation row sits 30 pixels lower and no box is drawn.
  const Panel no_note = draw_panel(card_with("Обзор", "button", "a\nb\nc\nd\ne\nf", ""));
  const OverlayRect panel = *no_note.hits.help_panel_rect;
  const int pad = 28;
  EXPECT_EQ(no_note.hits.help_prev_rect->y1, panel.y2 - pad - 42);
  EXPECT_EQ(find_text(no_note.items, "i"), nullptr);
}

TEST(HelpPanelTest, ControlRowByKind) {
  struct Case {
    const char* name;
    std::string action;
    std::string kind;
    const char* label;  // "Кнопка", "Раздел" or none
    int body_offset;
  };
  const std::vector<Case> cases = {
      {"button", "Обзор", "button", "Кнопка", 92},      {"any case", "Обзор", "BUTTON", "Кнопка", 92},
      {"mixed case", "Обзор", "Button", "Кнопка", 92},  {"section", "Фильтры", "section", "Раздел", 92},
      {"none", "Обзор", "none", nullptr, 74},           {"another word", "Обзор", "link", nullptr, 74},
      {"an empty action", "  ", "button", nullptr, 74},
  };
  for (const Case& c : cases) {
    const Panel p = draw_panel(card_with(c.action, c.kind));
    const OverlayRect r = *p.hits.help_panel_rect;
    const int pad = std::max(20, static_cast<int>((r.x2 - r.x1) * 0.048));
    const DrawItem* body = find_text(p.items, "Текст.");
    ASSERT_NE(body, nullptr) << c.name;
    EXPECT_EQ(body->coords[1], r.y1 + pad + c.body_offset) << c.name;
    EXPECT_EQ(opt(*body, "anchor"), "nw") << c.name;
    for (const char* label : {"Кнопка", "Раздел"}) {
      const bool expected = c.label != nullptr && std::string(c.label) == label;
      EXPECT_EQ(find_text(p.items, label) != nullptr, expected) << c.name << " " << label;
    }
  }
  const Panel section = draw_panel(card_with("Фильтры", "section"));
  const DrawItem* action = find_text(section.items, "Фильтры");
  EXPECT_EQ(action->coords[0], 406 + 28 + 82);
  EXPECT_EQ(action->font, (DrawFont{"Segoe UI", 12, true}));
}

TEST(HelpPanelTest, DemonstrationButtonCaption) {
  struct Case {
    int chars;
    int size;
    int btn_w;
  };
  // The button starts at x1 + pad + 158 = 592 and may reach x2 - pad = 966.
  const std::vector<Case> cases = {
      {2, 11, 130},                 // never under 130 pixels
      {20, 11, 260},                // 20 x 8.8 + 84
      {21, 9, 268},                 // there is no 10-point step
      {27, 8, 321},  {35, 7, 374},  // capped by the panel
  };
  for (const Case& c : cases) {
    const std::string action = repeat("Ж", c.chars);
    const Panel p = draw_panel(card_with(action, "button"));
    const DrawItem* caption = find_text(p.items, action);
    ASSERT_NE(caption, nullptr) << c.chars;
    EXPECT_EQ(caption->font, (DrawFont{"Segoe UI", c.size, true})) << c.chars;
    EXPECT_EQ(caption->coords[0], 592 + c.btn_w / 2.0) << c.chars;
    EXPECT_EQ(opt(*caption, "width"), std::to_string(std::max(120, c.btn_w - 18))) << c.chars;
  }
}

TEST(HelpPanelTest, StatusLegend) {
  const HelpCard statuses = *_empty_monitor_help_card_by_id("statuses");
  struct Case {
    int w, h;
    int added, unchanged;  // label sizes of "Добавлено" and "Без изменений" at most
  };
  const std::vector<Case> cases = {
      {1400, 800, 9, 8},  // 125-pixel chips: the sizes of the layout
      {360, 260, 8, 7},   // 92-pixel chips: at most those sizes, smaller where the label needs it
  };
  const TextMeasure& m = estimated_text_measure();
  for (const Case& c : cases) {
    const Panel p = draw_panel(statuses, c.w, c.h);
    const DrawItem* added = find_text(p.items, "Добавлено");
    const DrawItem* unchanged = find_text(p.items, "Без изменений");
    ASSERT_NE(added, nullptr) << c.w;
    ASSERT_NE(unchanged, nullptr) << c.w;
    if (c.w == 1400) {
      EXPECT_EQ(added->font->size, c.added);
      EXPECT_EQ(unchanged->font->size, c.unchanged);
    } else {
      EXPECT_LE(added->font->size, c.added);
      EXPECT_LE(unchanged->font->size, c.unchanged);
    }
    EXPECT_EQ(opt(*find_text(p.items, "\u2212"), "fill"), "#ff6b6b");
    EXPECT_EQ(opt(*find_text(p.items, "\u270e"), "fill"), "#D98C3B");
    // The body moves down below the legend.
    const OverlayRect r = *p.hits.help_panel_rect;
    const int pad = std::max(20, static_cast<int>((r.x2 - r.x1) * 0.048));
    const auto body = std::find_if(p.items.begin(), p.items.end(), [&](const DrawItem& item) {
      return item.kind == DrawKind::kText && opt(item, "text").rfind(statuses.body.substr(0, 20), 0) == 0;
    });
    ASSERT_NE(body, p.items.end()) << c.w;
    EXPECT_EQ(body->coords[1], r.y1 + pad + 74 + 42);
    // Every label ends inside its chip: the chip is the rounded shape drawn just before its sign.
    for (std::size_t i = 0; i + 2 < p.items.size(); ++i) {
      if (opt(p.items[i], "smooth") != "1" || p.items[i + 2].kind != DrawKind::kText) continue;
      const DrawItem& label = p.items[i + 2];
      if (opt(label, "anchor") != "w") continue;
      const double chip_x2 = p.items[i].coords[4];  // the shape's right edge
      EXPECT_LE(label.coords[0] + m.width(*label.font, opt(label, "text")), chip_x2) << opt(label, "text") << " " << c.w;
    }
  }
}

TEST(HelpPanelTest, MissingFieldsAndTheCatalogueCards) {
  HelpCard bare = card_with("", "");
  bare.icon.clear();
  bare.accent.clear();
  const Panel p = draw_panel(bare);
  const DrawItem* icon = find_text(p.items, "\u2022");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(opt(*icon, "fill"), _mix_hex("#5ea8ff", "#ffffff", 0.05));

  // Through the catalogue: the open card's place in it, and the key's glyph in the symbol font.
  OverlayHelpState help;
  help.active = "key";
  Panel key;
  _draw_radar_help_expanded_card(key.items, key.hits, 1400, 800, "Segoe UI", help, 0.0, kPalette);
  ASSERT_NE(find_text(key.items, "Карточка 9 из 10"), nullptr);
  EXPECT_EQ(find_text(key.items, "\u26bf")->font, (DrawFont{"Symbola", 24, true}));
  EXPECT_NE(find_text(key.items, "9. Ключ сопоставления"), nullptr);
  // No open card, or an unknown one: nothing drawn and nothing recorded.
  for (std::optional<std::string> active :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("nope")}) {
    Panel none;
    help.active = active;
    _draw_radar_help_expanded_card(none.items, none.hits, 1400, 800, "Segoe UI", help, 0.0, kPalette);
    EXPECT_TRUE(none.items.empty());
    EXPECT_EQ(none.hits, OverlayHits{});
  }
}

}  // namespace
}  // namespace zelpan
