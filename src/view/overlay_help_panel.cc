#include "view/overlay_help_panel.h"

#include <unicode/uchar.h>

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

bool is_letter(char32_t cp) { return u_isalpha(static_cast<UChar32>(cp)) != 0; }

// The words of one paragraph (tabs already expanded) with the length of the white space before each.
struct Word {
  std::size_t space_before;
  std::size_t length;
};

std::vector<Word> split_words(const std::u32string& text) {
  std::vector<Word> words;
  std::size_t space = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_space(text[i])) {
      ++space;
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) {
      // A hyphen after two letters and before a letter ends a word and stays with its first part.
      if (text[i] == U'-' && i >= start + 2 && is_letter(text[i - 1]) && is_letter(text[i - 2]) &&
          i + 1 < text.size() && is_letter(text[i + 1])) {
        words.push_back({space, i + 1 - start});
        space = 0;
        start = i + 1;
      }
      ++i;
    }
    words.push_back({space, i - start});
    space = 0;
  }
  return words;
}

int paragraph_lines(std::string_view paragraph, std::size_t per_line) {
  std::u32string expanded;
  std::size_t column = 0;
  for (char32_t cp : to_u32(paragraph)) {
    if (cp == U'\t') {
      const std::size_t spaces = 8 - column % 8;
      expanded.append(spaces, U' ');
      column += spaces;
    } else {
      expanded.push_back(cp);
      column = cp == U'\r' ? 0 : column + 1;
    }
  }
  const std::vector<Word> words = split_words(expanded);
  if (words.empty()) return 1;
  int lines = 0;
  std::size_t current = 0;  // the line's length without white space at its ends
  for (const Word& word : words) {
    if (current == 0) {
      current = word.length;  // a word longer than a line still takes a line of its own
    } else if (current + word.space_before + word.length <= per_line) {
      current += word.space_before + word.length;
    } else {
      ++lines;
      current = word.length;
    }
  }
  return std::max(1, lines + 1);
}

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

int _estimate_text_lines(std::string_view text, double width_px, int font_size) {
  const double char_w = std::max(6.6, font_size * 0.76);
  const auto per_line = static_cast<std::size_t>(std::max(22, trunc_int(std::max(120.0, width_px) / char_w)));
  int total = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    total += paragraph_lines(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
                             per_line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::max(1, total);
}

HelpPanelTarget _help_panel_target(const HelpCard& card, int w, int h) {
  HelpPanelTarget t;
  // A narrow canvas gets a panel that takes more of its width.
  t.target_w = w < 980 ? trunc_int(std::min(std::max(440.0, w * 0.86), 640.0))
                       : trunc_int(std::min(std::max(520.0, w * 0.42), 720.0));
  t.target_pad = std::max(20, trunc_int(t.target_w * 0.048));
  t.target_body_w = std::max(260, t.target_w - 2 * t.target_pad);
  const int body_offset = has_control_row(card) ? 92 : 74;
  const int status_extra = card.status_demo ? 42 : 0;
  const int note_h = card.note.empty() ? 0 : 30;
  const int nav_h = 30;
  const int max_target_h = trunc_int(std::min(640.0, std::max(330.0, h - 46.0)));
  const int min_target_h = h >= 560 ? 340 : trunc_int(std::max(300.0, h * 0.54));
  const int sizes[] = {h >= 640 ? 11 : 10, 10, 9};
  for (int size : sizes) {
    const int lines = _estimate_text_lines(card.body, t.target_body_w, size);
    t.line_h = size == 11 ? 20 : 18;
    const int body_text_h = lines * t.line_h;
    const int safety_h = 2 * t.line_h;
    t.desired_h =
        t.target_pad + body_offset + status_extra + body_text_h + safety_h + 26 + nav_h + 14 + note_h + t.target_pad;
    t.body_font_size = size;
    if (t.desired_h <= max_target_h) break;
  }
  t.target_h = std::min(max_target_h, std::max(t.desired_h, min_target_h));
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
                                    const OverlayHelpState& help, double now, const OverlayPalette& palette) {
  if (!help.has_active()) return;
  const std::optional<HelpCard> found = _empty_monitor_help_card_by_id(*help.active);
  if (!found) return;
  const std::vector<std::string> ids = _empty_monitor_help_card_ids();
  const auto at = std::find(ids.begin(), ids.end(), found->id);
  const std::size_t position = at == ids.end() ? 0 : static_cast<std::size_t>(at - ids.begin());
  _draw_help_panel(items, hits, *found, position, ids.size(), w, h, font, help, now, palette);
}

void _draw_help_panel(DrawList& items, OverlayHits& hits, const HelpCard& card, std::size_t position, std::size_t count,
                      int w, int h, std::string_view font, const OverlayHelpState& help, double now,
                      const OverlayPalette& palette) {
  const std::string& PANEL = palette.PANEL;
  const std::string& ACCENT = palette.ACCENT;
  const std::string accent = card.accent.empty() ? std::string("#5ea8ff") : card.accent;
  const std::string action = action_of(card);
  const std::string kind = control_kind_of(card);
  const int note_h = card.note.empty() ? 0 : 30;

  // The veil lets the splash show through a dot pattern; a canvas without stipples gets an opaque shade.
  DrawItem veil = rectangle_item(0, 0, w, h, "#06101b");
  veil.options.push_back({"stipple", "gray25"});
  veil.fallback_options = {{"fill", _mix_hex("#06101b", PANEL, 0.35)}, {"outline", ""}};
  items.push_back(std::move(veil));

  const HelpPanelTarget target = _help_panel_target(card, w, h);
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

  const std::string icon = card.icon.empty() ? std::string("\u2022") : card.icon;
  items.push_back(text_item(x1 + pad + 20, y1 + pad + 18, icon, _mix_hex(accent, "#ffffff", 0.05),
                            font_of(_help_icon_family(icon, font), 24, true)));
  const std::string title = card.num + ". " + replace_all(card.title, "\n", " ");
  items.push_back(text_item(x1 + pad + 58, y1 + pad + 14, title, "#eef6ff", font_of(font, 15, true), "w"));

  const int btn_y = y1 + pad + 56;
  int body_y = y1 + pad + 74;
  if (!action.empty() && kind == "button") {
    const std::string arrow = _mix_hex("#ffffff", PANEL, 0.02);
    items.push_back(text_item(x1 + pad, btn_y, "Кнопка", "#8fa6bf", font_of(font, 11), "w"));
    items.push_back(line_item({double(x1 + pad + 82), double(btn_y), double(x1 + pad + 130), double(btn_y)}, arrow, 1));
    items.push_back(polygon_item({double(x1 + pad + 130), double(btn_y - 5), double(x1 + pad + 142), double(btn_y),
                                  double(x1 + pad + 130), double(btn_y + 5)},
                                 arrow, ""));
    const int bx1 = x1 + pad + 158;
    const int max_btn_w = std::max(120, x2 - pad - bx1);
    const auto chars = static_cast<long long>(cp_length(action));
    const int btn_w = std::max(130, std::min(max_btn_w, trunc_int(chars * 8.8 + 84)));
    const int by1 = btn_y - 18;
    items.push_back(_round_rect(
        bx1, by1, bx1 + btn_w, by1 + 36, 14,
        {{"fill", _mix_hex(ACCENT, "#ffffff", 0.03)}, {"outline", _mix_hex(ACCENT, PANEL, 0.1)}, {"width", "1"}}));
    // There is no 10-point step: 11 reads well up to 20 characters, longer captions drop to 9 at once.
    const int size = chars > 34 ? 7 : chars > 26 ? 8 : chars > 20 ? 9 : 11;
    items.push_back(text_item(bx1 + btn_w / 2.0, btn_y, action, "#eef6ff", font_of(font, size, true), "center",
                              {{"width", std::to_string(std::max(120, btn_w - 18))}}));
    body_y = y1 + pad + 92;
  } else if (!action.empty() && kind == "section") {
    items.push_back(text_item(x1 + pad, btn_y, "Раздел", "#8fa6bf", font_of(font, 11), "w"));
    items.push_back(text_item(x1 + pad + 82, btn_y, action, "#eef6ff", font_of(font, 12, true), "w"));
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
      items.push_back(text_item(lx1 + 16, legend_y + 14, e.symbol, e.colour, font_of(font, 13, true)));
      const std::size_t chars = cp_length(e.label);
      const int label_fs = chars > 11 && item_w < 125 ? 7 : (chars > 10 || item_w < 120) ? 8 : 9;
      items.push_back(text_item(lx1 + 30, legend_y + 14, e.label, "#eef6ff", font_of(font, label_fs, true), "w"));
    }
    body_y += 42;
  }

  items.push_back(text_item(x1 + pad, body_y, card.body, "#b7c9dd", font_of(font, target.body_font_size), "nw",
                            {{"width", std::to_string(body_w)}, {"justify", "left"}}));

  const int nav_y = y2 - pad - note_h - 42;
  const OverlayRect prev_rect{x1 + pad, nav_y, x1 + pad + 88, nav_y + 30};
  const OverlayRect next_rect{x2 - pad - 88, nav_y, x2 - pad, nav_y + 30};
  hits.help_prev_rect = prev_rect;
  hits.help_next_rect = next_rect;
  const std::pair<OverlayRect, const char*> buttons[] = {{prev_rect, "\u2190 Назад"}, {next_rect, "Далее \u2192"}};
  for (const auto& [r, caption] : buttons) {
    items.push_back(_round_rect(
        r.x1, r.y1, r.x2, r.y2, 10,
        {{"fill", _mix_hex("#102238", PANEL, 0.18)}, {"outline", _mix_hex(ACCENT, PANEL, 0.18)}, {"width", "1"}}));
    items.push_back(text_item((r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0, caption, "#d9ecff", font_of(font, 10, true)));
  }

  const std::string counter = "Карточка " + std::to_string(position + 1) + " из " + std::to_string(count);
  items.push_back(text_item((x1 + x2) / 2.0, nav_y + 15.0, counter, "#8fa6bf", font_of(font, 10)));

  if (!card.note.empty()) {
    const int note_y = y2 - pad - note_h;
    items.push_back(_round_rect(
        x1 + pad, note_y, x2 - pad, note_y + note_h, 9,
        {{"fill", _mix_hex(accent, PANEL, 0.74)}, {"outline", _mix_hex(ACCENT, PANEL, 0.26)}, {"width", "1"}}));
    items.push_back(
        text_item(x1 + pad + 14, note_y + note_h / 2, "i", _mix_hex(accent, "#ffffff", 0.2), font_of(font, 10, true)));
    items.push_back(text_item(x1 + pad + 30, note_y + note_h / 2, card.note, "#8fa6bf", font_of(font, 9), "w",
                              {{"width", std::to_string(body_w - 32)}}));
  }
}

}  // namespace zelpan
