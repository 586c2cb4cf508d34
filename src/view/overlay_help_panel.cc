#include "view/overlay_help_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/text.h"
#include "view/colour.h"

namespace zelpan {

namespace {

int trunc_int(double v) { return static_cast<int>(v); }

struct LegendEntry {
  const char* symbol;
  const char* label;
  const char* colour;
};

constexpr std::array<LegendEntry, 4> kLegend = {{
    {"+", "Добавлено", "#4fd186"},
    {"\u2212", "Удалено", "#ff6b6b"},
    {"\u270e", "Изменено", "#D98C3B"},
    {"=", "Без изменений", "#7fa2cb"},
}};

std::string control_kind_of(const HelpCard& card) {
  const std::string kind = to_lower(card.control_kind);
  return kind.empty() ? "none" : kind;
}

std::string action_of(const HelpCard& card) { return std::string(trim(card.action)); }

bool has_control_row(const HelpCard& card) {
  const std::string kind = control_kind_of(card);
  return !action_of(card).empty() && (kind == "button" || kind == "section");
}

DrawFont font_of(std::string_view family, int size, bool bold = false) { return {std::string(family), size, bold}; }

}  // namespace

HelpPanelTarget _help_panel_target(const HelpCard& card, int w, int h, const TextMeasure& measure,
                                   std::string_view font) {
  HelpPanelTarget t;
  const std::string family(font);
  // A narrow canvas gets a panel that takes more of its width.
  t.target_w = w < 980 ? trunc_int(std::min(std::max(440.0, w * 0.86), 640.0))
                       : trunc_int(std::min(std::max(520.0, w * 0.42), 720.0));
  t.target_pad = std::max(20, trunc_int(t.target_w * 0.048));
  t.target_body_w = std::max(260, t.target_w - 2 * t.target_pad);
  const int body_offset = has_control_row(card) ? 92 : 74;
  const int status_extra = card.status_demo ? 42 : 0;
  // The note's box holds one line at 30 pixels; a note that wraps makes it taller.
  if (!card.note.empty()) {
    const FittedText note = fit_text(measure, {family, 9, false}, card.note, t.target_body_w - 32, 7);
    t.note = note.text;
    t.note_font_size = note.font.size;
    t.note_h = std::max(30, static_cast<int>(std::ceil(note.height)) + 8);
  }
  const int nav_h = 30;
  const int max_target_h = trunc_int(std::min(640.0, std::max(330.0, h - 46.0)));
  const int min_target_h = h >= 560 ? 340 : trunc_int(std::max(300.0, h * 0.54));
  const int sizes[] = {h >= 640 ? 11 : 10, 10, 9};
  for (int size : sizes) {
    const FittedText body = fit_text(measure, {family, size, false}, card.body, t.target_body_w, size);
    t.line_h = static_cast<int>(std::ceil(measure.line_height(body.font)));
    const int body_text_h = body.lines * t.line_h;
    const int safety_h = 2 * t.line_h;
    t.desired_h = t.target_pad + body_offset + status_extra + body_text_h + safety_h + 26 + nav_h + 14 + t.note_h +
                  t.target_pad;
    t.body_font_size = size;
    t.body = body.text;
    if (t.desired_h <= max_target_h) break;
  }
  t.target_h = std::min(max_target_h, std::max(t.desired_h, min_target_h));
  // A body that the usual limit cannot hold even at 9 points takes the canvas's height where that holds it,
  // rather than run on under the navigation row.
  if (t.desired_h > max_target_h && t.desired_h <= h - 24) t.target_h = t.desired_h;
  const int target_x = trunc_int((w - t.target_w) / 2.0);
  const int target_y = trunc_int(std::max(12.0, std::min(h * 0.075, static_cast<double>(h - t.target_h - 24))));
  t.target = {target_x, target_y, target_x + t.target_w, target_y + t.target_h};
  return t;
}

double _help_panel_ease(std::optional<double> opened_at, double now) {
  if (!opened_at || !std::isfinite(*opened_at)) return 1.0;
  const double t = std::min(1.0, std::max(0.0, (now - *opened_at) / 0.2));
  return 1.0 - std::pow(1.0 - t, 3);
}

OverlayRect _help_panel_rect(const OverlayRect& src, const OverlayRect& target, double ease) {
  auto step = [ease](int from, int to) { return trunc_int(from + (to - from) * ease); };
  return {step(src.x1, target.x1), step(src.y1, target.y1), step(src.x2, target.x2), step(src.y2, target.y2)};
}

void _draw_radar_help_expanded_card(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                                    const OverlayHelpState& help, double now, const OverlayPalette& palette,
                                    const TextMeasure& measure) {
  if (!help.has_active()) return;
  const std::optional<HelpCard> found = _empty_monitor_help_card_by_id(*help.active);
  if (!found) return;
  const std::vector<std::string> ids = _empty_monitor_help_card_ids();
  const auto at = std::find(ids.begin(), ids.end(), found->id);
  const std::size_t position = at == ids.end() ? 0 : static_cast<std::size_t>(at - ids.begin());
  _draw_help_panel(items, hits, *found, position, ids.size(), w, h, font, help, now, palette, measure);
}

void _draw_help_panel(DrawList& items, OverlayHits& hits, const HelpCard& card, std::size_t position, std::size_t count,
                      int w, int h, std::string_view font, const OverlayHelpState& help, double now,
                      const OverlayPalette& palette, const TextMeasure& measure) {
  const std::string& PANEL = palette.PANEL;
  const std::string& ACCENT = palette.ACCENT;
  const std::string accent = card.accent.empty() ? std::string("#5ea8ff") : card.accent;
  const std::string action = action_of(card);
  const std::string kind = control_kind_of(card);
  const auto width_of = [&](const DrawFont& f, std::string_view text) { return measure.width(f, text); };
  // The caption column of the control row ("Кнопка", "Раздел") is 82 pixels wide, or as wide as its caption.
  const DrawFont caption_font = font_of(font, 11);
  const auto caption_column = [&](std::string_view caption) {
    return std::max(82, static_cast<int>(std::ceil(width_of(caption_font, caption))) + 8);
  };

  // The veil lets the splash show through a dot pattern; a canvas without stipples gets an opaque shade.
  DrawItem veil = rectangle_item(0, 0, w, h, "#06101b");
  veil.options.push_back({"stipple", "gray25"});
  veil.fallback_options = {{"fill", _mix_hex("#06101b", PANEL, 0.35)}, {"outline", ""}};
  items.push_back(std::move(veil));

  const HelpPanelTarget target = _help_panel_target(card, w, h, measure, font);
  const int note_h = target.note_h;
  const OverlayRect src = help.source_rect.value_or(target.target);
  const OverlayRect panel = _help_panel_rect(src, target.target, _help_panel_ease(help.opened_at, now));
  hits.help_panel_rect = panel;
  const int x1 = panel.x1, y1 = panel.y1, x2 = panel.x2, y2 = panel.y2;
  // Everything inside is placed from the panel as drawn in this frame, so a growing card carries its
  // content along (it may stand outside the small outline for a moment).
  const int pad = std::max(20, trunc_int((x2 - x1) * 0.048));
  const int body_w = std::max(260, (x2 - x1) - 2 * pad);

  items.push_back(
      _round_rect(x1 + 4, y1 + 5, x2 + 4, y2 + 5, 18, {{"fill", _mix_hex("#000000", PANEL, 0.4)}, {"outline", ""}}));
  items.push_back(_round_rect(
      x1, y1, x2, y2, 18,
      {{"fill", _mix_hex("#081827", PANEL, 0.1)}, {"outline", _mix_hex(ACCENT, "#ffffff", 0.1)}, {"width", "1"}}));

  const int close_x = x2 - pad;
  const int close_y = y1 + pad;
  hits.help_close_rect = OverlayRect{close_x - 16, close_y - 16, close_x + 16, close_y + 16};
  items.push_back(text_item(close_x, close_y, "\u00d7", "#eef6ff", font_of(font, 20)));

  const int btn_y = y1 + pad + 56;
  int body_y = y1 + pad + 74;
  const bool button_row = !action.empty() && kind == "button";
  const bool section_row = !action.empty() && kind == "section";

  // The icon keeps clear of the panel's edge and of the title; the title ends before the close button.
  // Below it stands the control row's caption, or else the legend or the body: the icon's line, that of the
  // font that really draws it, ends above them (a smaller icon where it would not).
  const std::string icon = card.icon.empty() ? std::string("\u2022") : card.icon;
  const std::string icon_family = _help_icon_family(icon, font);
  const int icon_y = y1 + pad + 18;
  const double below_icon = button_row || section_row
                                ? btn_y - measure.line_extent(caption_font, button_row ? "Кнопка" : "Раздел").above
                                : body_y;
  int icon_size = fit_line_size(measure, font_of(icon_family, 24, true), icon, 2.0 * std::min(pad + 14, 32), 12);
  for (; icon_size > 12; --icon_size) {
    const LineExtent e = measure.line_extent(font_of(icon_family, icon_size, true), icon);
    if (icon_y + e.below + 1 <= below_icon && icon_y - e.above >= y1 + 1) break;
  }
  items.push_back(
      text_item(x1 + pad + 20, icon_y, icon, _mix_hex(accent, "#ffffff", 0.05), font_of(icon_family, icon_size, true)));
  const std::string title = card.num + ". " + replace_all(card.title, "\n", " ");
  const double title_room = (close_x - 16 - 6) - (x1 + pad + 58);
  const int title_size = fit_line_size(measure, font_of(font, 15, true), title, title_room, 10);
  items.push_back(text_item(x1 + pad + 58, y1 + pad + 14, title, "#eef6ff", font_of(font, title_size, true), "w"));

  if (button_row) {
    const std::string arrow = _mix_hex("#ffffff", PANEL, 0.02);
    // A caption column wider than designed moves the arrow and the button along.
    const int ax = x1 + pad + caption_column("Кнопка");
    items.push_back(text_item(x1 + pad, btn_y, "Кнопка", "#8fa6bf", caption_font, "w"));
    items.push_back(line_item({double(ax), double(btn_y), double(ax + 48), double(btn_y)}, arrow, 1));
    items.push_back(polygon_item(
        {double(ax + 48), double(btn_y - 5), double(ax + 60), double(btn_y), double(ax + 48), double(btn_y + 5)},
        arrow, ""));
    const int bx1 = ax + 76;
    const int max_btn_w = std::max(120, x2 - pad - bx1);
    const auto chars = static_cast<long long>(cp_length(action));
    // There is no 10-point step: 11 reads well up to 20 characters, longer captions drop to 9 at once.
    const int spec_size = chars > 34 ? 7 : chars > 26 ? 8 : chars > 20 ? 9 : 11;
    const double caption_w = width_of(font_of(font, spec_size, true), action);
    const int btn_w = std::max(
        130, std::min(max_btn_w, std::max(trunc_int(chars * 8.8 + 84), static_cast<int>(std::ceil(caption_w)) + 24)));
    const int by1 = btn_y - 18;
    items.push_back(_round_rect(
        bx1, by1, bx1 + btn_w, by1 + 36, 14,
        {{"fill", _mix_hex(ACCENT, "#ffffff", 0.03)}, {"outline", _mix_hex(ACCENT, PANEL, 0.1)}, {"width", "1"}}));
    // A caption the button cannot hold on one line steps down, then takes two lines of its height.
    const int wrap = std::max(120, btn_w - 18);
    const FittedText caption =
        fit_text(measure, font_of(font, spec_size, true), action, std::min(wrap, btn_w - 12), 6, 34);
    items.push_back(text_item(bx1 + btn_w / 2.0, btn_y, caption.text, "#eef6ff", caption.font, "center",
                              {{"width", std::to_string(std::max(wrap, static_cast<int>(std::ceil(caption.width))))},
                               {"justify", "center"}}));
    body_y = y1 + pad + 92;
  } else if (section_row) {
    const int label_w = caption_column("Раздел");
    items.push_back(text_item(x1 + pad, btn_y, "Раздел", "#8fa6bf", caption_font, "w"));
    const int size = fit_line_size(measure, font_of(font, 12, true), action, x2 - pad - (x1 + pad + label_w), 8);
    items.push_back(text_item(x1 + pad + label_w, btn_y, action, "#eef6ff", font_of(font, size, true), "w"));
    body_y = y1 + pad + 92;
  }

  if (card.status_demo) {
    const int legend_y = body_y;
    const int item_w = std::max(92, trunc_int(body_w / 4.0) - 8);
    for (std::size_t i = 0; i < kLegend.size(); ++i) {
      const LegendEntry& e = kLegend[i];
      const int lx1 = trunc_int(x1 + pad + static_cast<double>(i) * body_w / 4.0);
      const int lx2 = std::min(lx1 + item_w, x2 - pad);
      items.push_back(_round_rect(lx1, legend_y, lx2, legend_y + 28, 8,
                                  {{"fill", _mix_hex(e.colour, PANEL, 0.84)},
                                   {"outline", _mix_hex(e.colour, "#ffffff", 0.05)},
                                   {"width", "1"}}));
      // The sign stays inside its chip as drawn, from whichever font draws it.
      DrawFont symbol_font = font_of(font, 13, true);
      while (symbol_font.size > 8) {
        const LineExtent reach = measure.line_extent(symbol_font, e.symbol);
        if (std::max(reach.above, reach.below) <= 13) break;
        --symbol_font.size;
      }
      items.push_back(text_item(lx1 + 16, legend_y + 14, e.symbol, e.colour, symbol_font));
      const std::size_t chars = cp_length(e.label);
      const int label_fs = chars > 11 && item_w < 125 ? 7 : (chars > 10 || item_w < 120) ? 8 : 9;
      // The label starts 30 pixels into its chip, or just after the sign where the chip is too narrow for it;
      // a label that still does not fit steps down and at last takes two lines of the chip's height.
      double label_x = lx1 + 30;
      FittedText label = fit_text(measure, font_of(font, label_fs, true), e.label, lx2 - 5 - label_x, 6, 0, 1);
      if (!label.fits) {
        label_x = std::min(label_x, lx1 + 16 + std::ceil(width_of(symbol_font, e.symbol) / 2) + 4);
        label = fit_text(measure, font_of(font, label_fs, true), e.label, lx2 - 5 - label_x, 6, 0, 1);
        if (!label.fits) label = fit_text(measure, font_of(font, label_fs, true), e.label, lx2 - 5 - label_x, 6, 26);
      }
      items.push_back(text_item(label_x, legend_y + 14, label.text, "#eef6ff", label.font, "w"));
    }
    body_y += 42;
  }

  // The body comes wrapped at the full panel's width; Tk is given that room, so it never wraps it again.
  items.push_back(text_item(x1 + pad, body_y, target.body, "#b7c9dd", font_of(font, target.body_font_size), "nw",
                            {{"width", std::to_string(std::max(body_w, target.target_body_w))},
                             {"justify", "left"}}));

  const int nav_y = y2 - pad - note_h - 42;
  const DrawFont nav_font = font_of(font, 10, true);
  const auto nav_w = [&](std::string_view caption) {
    return std::max(88, static_cast<int>(std::ceil(width_of(nav_font, caption))) + 16);
  };
  const char* prev_caption = "\u2190 Назад";
  const char* next_caption = "Далее \u2192";
  const OverlayRect prev_rect{x1 + pad, nav_y, x1 + pad + nav_w(prev_caption), nav_y + 30};
  const OverlayRect next_rect{x2 - pad - nav_w(next_caption), nav_y, x2 - pad, nav_y + 30};
  hits.help_prev_rect = prev_rect;
  hits.help_next_rect = next_rect;
  const std::pair<OverlayRect, const char*> buttons[] = {{prev_rect, prev_caption}, {next_rect, next_caption}};
  for (const auto& [r, caption] : buttons) {
    items.push_back(_round_rect(
        r.x1, r.y1, r.x2, r.y2, 10,
        {{"fill", _mix_hex("#102238", PANEL, 0.18)}, {"outline", _mix_hex(ACCENT, PANEL, 0.18)}, {"width", "1"}}));
    items.push_back(text_item((r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0, caption, "#d9ecff", nav_font));
  }

  const std::string counter = "Карточка " + std::to_string(position + 1) + " из " + std::to_string(count);
  const int counter_size =
      fit_line_size(measure, font_of(font, 10), counter, next_rect.x1 - prev_rect.x2 - 12.0, 7);
  items.push_back(text_item((x1 + x2) / 2.0, nav_y + 15.0, counter, "#8fa6bf", font_of(font, counter_size)));

  if (!card.note.empty()) {
    const int note_y = y2 - pad - note_h;
    items.push_back(_round_rect(
        x1 + pad, note_y, x2 - pad, note_y + note_h, 9,
        {{"fill", _mix_hex(accent, PANEL, 0.74)}, {"outline", _mix_hex(ACCENT, PANEL, 0.26)}, {"width", "1"}}));
    items.push_back(
        text_item(x1 + pad + 14, note_y + note_h / 2, "i", _mix_hex(accent, "#ffffff", 0.2), font_of(font, 10, true)));
    items.push_back(text_item(x1 + pad + 30, note_y + note_h / 2, target.note, "#8fa6bf",
                              font_of(font, target.note_font_size), "w",
                              {{"width", std::to_string(std::max(body_w, target.target_body_w) - 32)}}));
  }
}

}  // namespace zelpan
