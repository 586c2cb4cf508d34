#include "view/overlay_help_strip.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "view/colour.h"
#include "view/overlay_help_cards.h"
#include "view/overlay_help_panel.h"

namespace zelpan {

namespace {

int trunc_int(double v) { return static_cast<int>(v); }

int floor_div2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A card's number and icon as drawn: its place in the list and a bullet where the card has none.
std::string num_of(const HelpCard& card, std::size_t index) {
  return card.num.empty() ? std::to_string(index + 1) : card.num;
}
std::string icon_of(const HelpCard& card) { return card.icon.empty() ? std::string("\u2022") : card.icon; }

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

HelpStripFit _fit_help_strip(const TextMeasure& measure, int w, int h, std::string_view font) {
  HelpStripFit fit;
  fit.layout = _help_strip_layout(w, h);
  HelpStripLayout& l = fit.layout;
  const std::vector<HelpCard> cards = _empty_monitor_help_cards();
  const std::string family(font);
  fit.wrap = std::max(58, l.card_w - 18);
  // The short text as the layout places it: higher and at full size on tall one-row cards, lower and a
  // point smaller where the cards are only tall enough, not at all on low ones.
  int short_size = 0;
  double short_spec = 0;
  if (l.detail_level == 2 && l.card_h >= 90) {
    short_size = l.short_size;
    short_spec = 22;
  } else if (l.detail_level >= 1 && l.card_h >= 62) {
    short_size = std::max(6, l.short_size - 1);
    short_spec = 12;
  }
  fit.show_short = short_size > 0;

  const auto wrapped = [&](const std::string& text, int size, bool bold, LineExtent& block, bool& words_fit) {
    const DrawFont f{family, size, bold};
    const FittedText t = fit_text(measure, f, text, fit.wrap, size);
    block = block.joined(block_extent(measure, f, t.text));
    words_fit = words_fit && t.fits;
    return t.text;
  };
  // A title word wider than the card would be broken inside the word: the title steps down first.
  const auto titles_at = [&](int size, LineExtent& block) {
    bool words_fit = true;
    std::vector<std::string> out;
    for (const HelpCard& card : cards) out.push_back(wrapped(card.title, size, true, block, words_fit));
    return std::pair(out, words_fit);
  };
  const auto shorts_at = [&](int size, LineExtent& block) {
    bool words_fit = true;
    std::vector<std::string> out;
    for (const HelpCard& card : cards) out.push_back(wrapped(card.short_text, size, false, block, words_fit));
    return std::pair(out, words_fit);
  };

  // The icons and numbers as drawn: an icon the font lacks comes from another font, whose line may reach
  // further up or down than the font's own. Every card keeps its icon and title at the same heights, so
  // the reach of the tallest counts for all.
  LineExtent icon;
  double num_bottom = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::string glyph = icon_of(cards[i]);
    icon = icon.joined(measure.line_extent({_help_icon_family(glyph, font), l.icon_size, true}, glyph));
    num_bottom = std::max(num_bottom, 11 + measure.line_extent({family, l.num_size, true}, num_of(cards[i], i)).below);
  }
  int title_size = l.title_size;
  while (true) {
    LineExtent title;
    LineExtent short_block;
    auto [titles, titles_fit] = titles_at(title_size, title);
    if (!titles_fit && title_size > 6) {
      --title_size;
      continue;
    }
    std::vector<std::string> shorts;
    if (fit.show_short) {
      bool shorts_fit = false;
      std::tie(shorts, shorts_fit) = shorts_at(short_size, short_block);
      if (!shorts_fit && short_size > 6) {
        --short_size;
        continue;
      }
    }
    // One under the other: the icon below the top edge, the title below the icon (and the number), the
    // short text below the title; each keeps its place in the layout while there is room.
    const double icon_dy = std::max<double>(std::max(13, trunc_int(l.card_h * 0.18)), 2 + icon.above);
    const double title_spec = trunc_int(l.card_h * (l.detail_level >= 1 ? 0.45 : 0.52));
    const double title_dy = std::max(title_spec, std::max(icon_dy + icon.below, num_bottom) + 1 + title.above);
    // A text may reach the card's inner edge, not its outline.
    const double room = l.card_h - 1;
    double bottom = title_dy + title.below;
    double short_above_bottom = short_spec;
    if (fit.show_short) {
      // The short text keeps its place above the bottom edge; pushed down by a tall title, or up (never into
      // the title) where its lines would run past the edge.
      const double lowest = bottom + 1 + short_block.above;
      double short_dy = std::max(l.card_h - short_spec, lowest);
      if (short_dy + short_block.below > room) short_dy = std::max(room - short_block.below, lowest);
      bottom = short_dy + short_block.below;
      short_above_bottom = l.card_h - short_dy;
    }
    if (bottom > room && fit.show_short && short_size > 6) {
      --short_size;
      continue;
    }
    if (bottom > room && title_size > 7) {
      --title_size;
      continue;
    }
    if (bottom > room) {
      // Even the smallest sizes leave no room: the cards grow, the strip upwards.
      const int grow = static_cast<int>(std::ceil(bottom - room));
      l.card_h += grow;
      short_above_bottom += grow;
      l.panel_h = l.rows * l.card_h + (l.rows - 1) * l.gap;
      l.y0 = h - l.panel_h - l.bottom_margin;
    }
    l.title_size = title_size;
    l.short_size = short_size;
    fit.icon_dy = icon_dy;
    fit.title_dy = title_dy;
    fit.short_above_bottom = short_above_bottom;
    fit.titles = std::move(titles);
    fit.shorts = std::move(shorts);
    return fit;
  }
}

void _draw_radar_help_cards(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                            const OverlayHelpState& help, double phase, double now, const OverlayPalette& palette,
                            const TextMeasure& measure) {
  _draw_radar_help_cards(items, hits, _fit_help_strip(measure, w, h, font), w, h, font, help, phase, now, palette,
                         measure);
}

void _draw_radar_help_cards(DrawList& items, OverlayHits& hits, const HelpStripFit& fit, int w, int h,
                            std::string_view font, const OverlayHelpState& help, double phase, double now,
                            const OverlayPalette& palette, const TextMeasure& measure) {
  hits = OverlayHits{};
  const std::vector<HelpCard> cards = _empty_monitor_help_cards();
  if (cards.empty()) return;
  const bool card_open = help.has_active();
  const HelpStripLayout& l = fit.layout;
  const std::string& PANEL = palette.PANEL;
  const std::string shadow = _mix_hex("#000000", PANEL, 0.42);
  const std::string body_fill = _mix_hex("#0b1522", PANEL, 0.1);
  const std::string highlighted = _mix_hex(palette.ACCENT, "#ffffff", 0.1);
  const std::string resting = _mix_hex(palette.ACCENT, palette.BORDER, 0.52);
  // The texts come wrapped at this width, so Tk never wraps them again.
  const std::string wrap = std::to_string(static_cast<int>(fit.wrap));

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
    items.push_back(text_item(dx1 + 11, dy1 + 11, num_of(card, i), "#9fb3c8", {std::string(font), l.num_size, true}));
    const std::string icon = icon_of(card);
    const std::string accent = card.accent.empty() ? std::string("#5ea8ff") : card.accent;
    items.push_back(text_item(cx, dy1 + fit.icon_dy, icon, _mix_hex(accent, "#ffffff", 0.08),
                              {_help_icon_family(icon, font), l.icon_size, true}));
    items.push_back(text_item(cx, dy1 + fit.title_dy, fit.titles[i], "#eef6ff", {std::string(font), l.title_size, true},
                              "center", {{"width", wrap}, {"justify", "center"}}));
    if (fit.show_short) {
      items.push_back(text_item(cx, dy2 - fit.short_above_bottom, fit.shorts[i], "#9fb3c8",
                                {std::string(font), l.short_size, false}, "center",
                                {{"width", wrap}, {"justify", "center"}}));
    }
    hits.help_card_rects.push_back({{dx1, dy1, dx2, dy2}, card.id});
  }

  if (card_open) _draw_radar_help_expanded_card(items, hits, w, h, font, help, now, palette, measure);
}

}  // namespace zelpan
