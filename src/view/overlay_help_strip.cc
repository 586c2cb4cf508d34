#include "view/overlay_help_strip.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "view/colour.h"
#include "view/overlay_help_cards.h"
#include "view/overlay_help_panel.h"

namespace zelpan {

namespace {

int trunc_int(double v) { return static_cast<int>(v); }

int floor_div2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

}  // namespace

HelpStripLayout _help_strip_layout(int w, int h) {
  HelpStripLayout l;
  l.margin_x = std::max(18, trunc_int(w * 0.065));
  l.gap = std::max(6, std::min(11, trunc_int(w * 0.007)));
  const bool one_row = w >= 1320 && h >= 560;
  l.cols = one_row ? 10 : 5;
  l.rows = one_row ? 1 : 2;
  if (one_row) {
    l.card_h = std::max(82, std::min(98, trunc_int(h * 0.125)));
    l.detail_level = 2;
  } else {
    l.card_h = std::max(58, std::min(80, trunc_int(h * 0.09)));
    l.detail_level = h >= 470 && w >= 780 ? 1 : 0;
  }
  const int total_gap = l.gap * (l.cols - 1);
  l.card_w = std::max(78, trunc_int(static_cast<double>(w - 2 * l.margin_x - total_gap) / l.cols));
  l.panel_h = l.rows * l.card_h + (l.rows - 1) * l.gap;
  l.bottom_margin = std::max(8, std::min(14, trunc_int(h * 0.018)));
  l.y0 = h - l.panel_h - l.bottom_margin;
  // Centred, and overflowing both edges alike where the cards' minimum width does not fit.
  l.x0 = trunc_int((w - (l.cols * l.card_w + total_gap)) / 2.0);
  l.num_size = std::max(7, std::min(9, trunc_int(l.card_h * 0.09)));
  l.icon_size = std::max(10, std::min(17, trunc_int(l.card_h * 0.165)));
  l.title_size = std::max(7, std::min(10, trunc_int(l.card_h * 0.112)));
  l.short_size = std::max(6, std::min(8, trunc_int(l.card_h * 0.08)));
  return l;
}

void _draw_radar_help_cards(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                            const OverlayHelpState& help, double phase, double now, const OverlayPalette& palette) {
  hits = OverlayHits{};
  const std::vector<HelpCard> cards = _empty_monitor_help_cards();
  if (cards.empty()) return;
  const bool card_open = help.has_active();
  const HelpStripLayout l = _help_strip_layout(w, h);
  const std::string& PANEL = palette.PANEL;
  const std::string shadow = _mix_hex("#000000", PANEL, 0.42);
  const std::string body_fill = _mix_hex("#0b1522", PANEL, 0.1);
  const std::string highlighted = _mix_hex(palette.ACCENT, "#ffffff", 0.1);
  const std::string resting = _mix_hex(palette.ACCENT, palette.BORDER, 0.52);
  const int wrap = std::max(58, l.card_w - 18);

  for (std::size_t i = 0; i < cards.size(); ++i) {
    const HelpCard& card = cards[i];
    const int row = static_cast<int>(i) / l.cols;
    const int col = static_cast<int>(i) % l.cols;
    const int x1 = l.x0 + col * (l.card_w + l.gap);
    const int y1 = l.y0 + row * (l.card_h + l.gap);
    const int x2 = x1 + l.card_w;
    const int y2 = y1 + l.card_h;
    const bool is_active = card_open && card.id == *help.active;
    const bool is_hovered = !card_open && help.hover && card.id == *help.hover;
    // The hovered card breathes by 2 or 3 pixels on every side with the animation.
    const int grow = is_hovered ? trunc_int(2 + 1.5 * (0.5 + 0.5 * std::sin(8 * phase))) : 0;
    const int dx1 = x1 - grow, dy1 = y1 - grow, dx2 = x2 + grow, dy2 = y2 + grow;
    const int cx = floor_div2(dx1 + dx2);
    const std::string& outline = is_active || is_hovered ? highlighted : resting;
    const std::string line_colour = _mix_hex(outline, PANEL, 0.18);

    items.push_back(_round_rect(dx1 + 3, dy1 + 4, dx2 + 3, dy2 + 4, 12, {{"fill", shadow}, {"outline", ""}}));
    items.push_back(_round_rect(dx1, dy1, dx2, dy2, 12, {{"fill", body_fill}, {"outline", outline}, {"width", "1"}}));
    items.push_back(line_item({double(dx1 + 14), double(dy1), double(dx1 + 40), double(dy1)}, line_colour, 1));
    items.push_back(line_item({double(dx1 + 40), double(dy1), double(dx1 + 50), double(dy1 + 8)}, line_colour, 1));
    const std::string num = card.num.empty() ? std::to_string(i + 1) : card.num;
    items.push_back(text_item(dx1 + 11, dy1 + 11, num, "#9fb3c8", {std::string(font), l.num_size, true}));
    const std::string icon = card.icon.empty() ? std::string("\u2022") : card.icon;
    const std::string accent = card.accent.empty() ? std::string("#5ea8ff") : card.accent;
    items.push_back(text_item(cx, dy1 + std::max(13, trunc_int(l.card_h * 0.18)), icon,
                              _mix_hex(accent, "#ffffff", 0.08), {_help_icon_family(icon, font), l.icon_size, true}));
    const int title_y = dy1 + trunc_int(l.card_h * (l.detail_level >= 1 ? 0.45 : 0.52));
    items.push_back(text_item(cx, title_y, card.title, "#eef6ff", {std::string(font), l.title_size, true}, "center",
                              {{"width", std::to_string(wrap)}, {"justify", "center"}}));
    if (l.detail_level == 2 && l.card_h >= 90) {
      items.push_back(text_item(cx, dy2 - 22, card.short_text, "#9fb3c8", {std::string(font), l.short_size, false},
                                "center", {{"width", std::to_string(wrap)}, {"justify", "center"}}));
    } else if (l.detail_level >= 1 && l.card_h >= 62) {
      items.push_back(text_item(cx, dy2 - 12, card.short_text, "#9fb3c8",
                                {std::string(font), std::max(6, l.short_size - 1), false}, "center",
                                {{"width", std::to_string(wrap)}, {"justify", "center"}}));
    }
    hits.help_card_rects.push_back({{dx1, dy1, dx2, dy2}, card.id});
  }

  if (card_open) _draw_radar_help_expanded_card(items, hits, w, h, font, help, now, palette);
}

}  // namespace zelpan
