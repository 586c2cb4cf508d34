#include "view/overlay_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "view/colour.h"
#include "view/overlay_help_strip.h"

namespace zelpan {

namespace {

constexpr std::string_view kAccent = "#5ea8ff";
constexpr std::string_view kAccentSoft = "#2f5aa6";
constexpr std::string_view kGreen = "#4fd186";
constexpr std::string_view kMuted = "#8195ad";
constexpr std::string_view kWhite = "#eef6ff";
constexpr std::string_view kDim = "#9fb3c8";
constexpr std::array<std::string_view, 6> kSampleColours = {"#24425f", "#37587a", "#4c6f93",
                                                            "#5e5140", "#5e3035", "#274d38"};

int trunc_int(double v) { return static_cast<int>(v); }

double frac(double v) { return v - std::floor(v); }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

class Scene {
 public:
  Scene(const OverlayFrame& frame, const OverlayPalette& palette)
      : frame_(frame), p_(palette), l_(_splash_layout(frame.width, frame.height)) {}

  DrawList draw() {
    backdrop();
    screen_grid();
    table();
    marked_cells();
    scan_line();
    items_.push_back(text_item(l_.w / 2, trunc_int(l_.h * 0.045), "МОНИТОР ИЗМЕНЕНИЙ", "#82bfff", font(13, true)));
    radar();
    texts();
    const auto [lcx, lcy] = rev_card(l_.left_x, l_.card_y, "REV 01", "БАЗОВАЯ РЕВИЗИЯ", frame_.state.rev01_loaded);
    const auto [rcx, rcy] = rev_card(l_.right_x, l_.card_y, "REV 02", "АКТУАЛЬНАЯ РЕВИЗИЯ", frame_.state.rev02_loaded);
    links(lcx, lcy, rcx, rcy);
    const std::string_view marker = frame_.state.rev01_loaded && frame_.state.rev02_loaded ? kGreen
                                    : frame_.state.rev01_loaded                            ? "#e6c15a"
                                                                                           : kDim;
    items_.push_back(
        text_item(l_.cx, l_.cy - trunc_int(l_.radius * 0.78), frame_.state.center_state, marker, font(9, true)));
    return std::move(items_);
  }

 private:
  DrawFont font(int size, bool bold = false) const { return {kOverlayFont, size, bold}; }
  int table_h() const { return l_.table_bottom - l_.table_top; }
  int table_w() const { return l_.right - l_.left; }

  void backdrop() {
    const std::string bg0 = p_.PANEL;
    const std::string bg1 = _mix_hex(p_.PANEL, "#061a2d", 0.42);
    const std::string bg2 = _mix_hex(p_.BG, "#0d2943", 0.38);
    // Each band reaches a pixel into the next so that no seam shows; the lower half starts from a bluer
    // shade, which gives the one visible step in the middle.
    for (int i = 0; i < 18; ++i) {
      const double y1 = trunc_int(static_cast<double>(l_.h) * i / 18);
      const double y2 = trunc_int(static_cast<double>(l_.h) * (i + 1) / 18) + 1;
      items_.push_back(rectangle_item(0, y1, l_.w, y2, _mix_hex(i < 9 ? bg0 : bg1, bg2, 0.65 * i / 17)));
    }
  }

  void screen_grid() {
    const std::string fine = _mix_hex(p_.BORDER, p_.PANEL, 0.86);
    const double step = l_.step;
    double offset = std::fmod(frame_.phase * 9, step);
    if (offset < 0) offset += step;
    offset = std::floor(offset);
    for (double x = -step + offset; x < l_.w + step; x += step)
      items_.push_back(line_item({x, 0, x, double(l_.h)}, fine, 1));
    for (double y = -step + offset; y < l_.h + step; y += step)
      items_.push_back(line_item({0, y, double(l_.w), y}, fine, 1));
  }

  void table() {
    const std::string grid = _mix_hex(p_.BORDER, p_.PANEL, 0.72);
    const int top = l_.table_top, bottom = l_.table_bottom, left = l_.left, right = l_.right;
    items_.push_back(polygon_item({double(left + 70), double(top), double(right - 70), double(top), double(right),
                                   double(bottom), double(left), double(bottom)},
                                  _mix_hex("#0d1f33", p_.PANEL, 0.45), _mix_hex(kAccent, p_.PANEL, 0.62), 1));
    for (int r = 0; r <= 8; ++r) {
      const double yy = top + table_h() * r / 8;
      const double s = trunc_int(70 * (1 - r / 8.0));
      items_.push_back(line_item({left + s, yy, right - s, yy}, grid, 1));
    }
    for (int c = 0; c <= 12; ++c) {
      items_.push_back(line_item({double(left + 70 + (table_w() - 140) * c / 12), double(top),
                                  double(left + table_w() * c / 12), double(bottom)},
                                 grid, 1));
    }
  }

  void marked_cells() {
    const double tw = table_w(), th = table_h();
    const int hh = std::max(4, trunc_int(th / 8 * 0.32));
    // 34 bars over a 24-step cycle of cells: the last ten repeat the first ten in place and colour.
    for (int idx = 0; idx < 34; ++idx) {
      const int c = (7 * idx + 3) % 12;
      const int r = (5 * idx + 2) % 8;
      const double x0_top = l_.left + 70 + trunc_int((tw - 140) * c / 12);
      const double x1_top = l_.left + 70 + trunc_int((tw - 140) * (c + 0.58) / 12);
      const double x0_bot = l_.left + trunc_int(tw * c / 12);
      const double rel = (r + 0.5) / 8;
      const int yy = l_.table_top + trunc_int(th * (r + 0.22) / 8);
      items_.push_back(rectangle_item(trunc_int(x0_top * (1 - rel) + x0_bot * rel), yy,
                                      trunc_int(x1_top * (1 - rel) + (x0_bot + tw / 12 * 0.58) * rel), yy + hh,
                                      _mix_hex(kSampleColours[static_cast<std::size_t>(idx) % 6], p_.PANEL, 0.42)));
    }
  }

  void scan_line() {
    const double scan_y = l_.table_top + trunc_int(table_h() * frac(0.19 * frame_.phase));
    items_.push_back(
        line_item({double(l_.left + 8), scan_y, double(l_.right - 8), scan_y}, _mix_hex(kAccent, "#ffffff", 0.18), 2));
    items_.push_back(line_item({double(l_.left + 8), scan_y + 3, double(l_.right - 8), scan_y + 3},
                               _mix_hex(kAccent, p_.PANEL, 0.35), 1));
    const double glow_x = l_.left + trunc_int(table_w() * frac(0.23 * frame_.phase));
    items_.push_back(oval_item(glow_x - 5, scan_y - 5, glow_x + 5, scan_y + 5, _mix_hex(kAccent, "#ffffff", 0.35)));
  }

  void radar() {
    const double pulse = 0.5 + 0.5 * std::sin(3.8 * frame_.phase);
    const double cx = l_.cx, cy = l_.cy;
    for (int k = 0; k < 4; ++k) {
      const double rr = l_.radius + k * trunc_int(l_.radius * 0.18) + trunc_int(3 * pulse);
      items_.push_back(
          oval_item(cx - rr, cy - rr, cx + rr, cy + rr, "", _mix_hex(kAccentSoft, p_.PANEL, 0.35 + 0.11 * k), 1));
    }
    const std::string spoke = _mix_hex(kAccent, p_.PANEL, 0.45);
    for (double turn : {0.0, 120.0, 240.0}) {
      const double a = radians(85 * frame_.phase + turn);
      const double d = l_.radius * 1.16;
      items_.push_back(line_item({cx, cy, cx + std::cos(a) * d, cy + std::sin(a) * d}, spoke, 1));
    }
    std::vector<double> triangle;
    const double tri_r = l_.radius * 0.54;
    for (double angle : {-90.0, 30.0, 150.0}) {
      triangle.push_back(cx + std::cos(radians(angle)) * tri_r);
      triangle.push_back(cy + std::sin(radians(angle)) * tri_r);
    }
    items_.push_back(polygon_item(triangle, "", _mix_hex(kAccent, "#ffffff", 0.18), 4));
    items_.push_back(polygon_item(triangle, "", _mix_hex(kAccent, p_.PANEL, 0.15), 8));
  }

  void texts() {
    const int r = l_.radius;
    items_.push_back(text_item(l_.cx, l_.cy + trunc_int(r * 0.82), "ZELPAN-TRV", kWhite, font(24, true)));
    items_.push_back(text_item(l_.cx, l_.cy + trunc_int(r * 1.08), frame_.state.title, kWhite, font(16, true)));
    items_.push_back(text_item(l_.cx, l_.cy + trunc_int(r * 1.32), frame_.state.subtitle, kDim, font(11)));
  }

  void doc_icon(double x, double y, double scale, std::string_view colour) {
    const int ww = trunc_int(34 * scale), hh = trunc_int(44 * scale), fold = trunc_int(10 * scale);
    items_.push_back(
        polygon_item({x, y, x + ww - fold, y, x + ww, y + fold, x + ww, y + hh, x, y + hh}, "", colour, 2));
    items_.push_back(line_item({x + ww - fold, y, x + ww - fold, y + fold, x + ww, y + fold}, colour, 2));
    for (int rr = 0; rr < 3; ++rr) {
      const double yy = y + trunc_int(18 * scale) + rr * trunc_int(9 * scale);
      items_.push_back(line_item({x + trunc_int(8 * scale), yy, x + ww - trunc_int(8 * scale), yy}, colour, 1));
    }
  }

  std::pair<int, int> rev_card(int x, int y, std::string_view label, std::string_view descr, bool loaded) {
    const std::string_view col = loaded ? kGreen : kMuted;
    const int mx = x + l_.card_w / 2;
    const std::string outline = loaded ? _mix_hex(kGreen, "#ffffff", 0.08) : _mix_hex(kMuted, p_.PANEL, 0.12);
    items_.push_back(
        _round_rect(x, y, x + l_.card_w, y + l_.card_h, 18,
                    {{"fill", _mix_hex("#17212d", p_.PANEL, 0.18)}, {"outline", outline}, {"width", "2"}}));
    const std::string tab = _mix_hex(outline, p_.PANEL, 0.2);
    items_.push_back(line_item({double(x + 18), double(y), double(x + 58), double(y)}, tab, 2));
    items_.push_back(line_item({double(x + 58), double(y), double(x + 70), double(y + 10)}, tab, 2));
    doc_icon(mx - 18, y + 25, 1.0, col);
    items_.push_back(text_item(mx, y + 84, label, kWhite, font(20, true)));
    items_.push_back(text_item(mx, y + 112, descr, loaded ? kWhite : kDim, font(10, true)));
    items_.push_back(text_item(mx, y + l_.card_h - 24, loaded ? "\u2713 файл загружен" : "файл не загружен",
                               loaded ? kGreen : kDim, font(10)));
    return {mx, y + l_.card_h / 2};
  }

  void links(int lcx, int lcy, int rcx, int rcy) {
    const bool loaded1 = frame_.state.rev01_loaded, loaded2 = frame_.state.rev02_loaded;
    const std::string unloaded_link = _mix_hex(kMuted, p_.PANEL, 0.18);
    const double cx = l_.cx, cy = l_.cy;
    const double l1x0 = lcx + l_.card_w * 0.48, l1x1 = cx - l_.radius * 0.92;
    const double l2x0 = cx + l_.radius * 0.92, l2x1 = rcx - l_.card_w * 0.48;
    // Drawn also where the radar reaches past a card and the line runs back over it.
    items_.push_back(line_item({l1x0, double(lcy), l1x1, cy}, loaded1 ? std::string(kGreen) : unloaded_link, 2));
    items_.push_back(line_item({l2x0, cy, l2x1, double(rcy)}, loaded2 ? std::string(kGreen) : unloaded_link, 2));
    dots(l1x0, l1x1, loaded1);
    dots(l2x0, l2x1, loaded2);
  }

  // The dots run at the radar's height even where a link slants from a card centre lower down.
  void dots(double x0, double x1, bool loaded) {
    if (x1 <= x0) return;
    const int count = std::max(3, trunc_int((x1 - x0) / 28));
    const double speed = loaded ? 0.45 : 0.1;
    const std::string colour = loaded ? std::string(kGreen) : _mix_hex(kMuted, p_.PANEL, 0.08);
    const double cy = l_.cy;
    for (int i = 0; i < count; ++i) {
      const double t = frac(static_cast<double>(i) / count + speed * frame_.phase);
      const double x = x0 + (x1 - x0) * t;
      items_.push_back(oval_item(x - 2, cy - 2, x + 2, cy + 2, colour));
    }
  }

  const OverlayFrame& frame_;
  const OverlayPalette& p_;
  const SplashLayout l_;
  DrawList items_;
};

}  // namespace

SplashLayout _splash_layout(long long width, long long height) {
  SplashLayout l;
  // A canvas not laid out yet reports 1 pixel: the scene is laid out for the minimum and the canvas cuts.
  l.w = static_cast<int>(std::clamp(width, 360LL, 1LL << 20));
  l.h = static_cast<int>(std::clamp(height, 260LL, 1LL << 20));
  l.step = std::max(34, std::min(l.w, l.h) / 18);
  l.table_top = trunc_int(l.h * 0.575);
  l.table_bottom = trunc_int(l.h * 0.865);
  l.left = trunc_int(l.w * 0.09);
  l.right = trunc_int(l.w * 0.91);
  l.cx = l.w / 2;
  l.cy = trunc_int(l.h * 0.34);
  l.radius = std::max(76, std::min(154, trunc_int(std::min(l.w, l.h) * 0.16)));
  l.card_w = std::max(154, std::min(245, trunc_int(l.w * 0.15)));
  l.card_h = std::max(132, std::min(170, trunc_int(l.h * 0.22)));
  l.gap = std::max(80, std::min(170, trunc_int(l.w * 0.1)));
  l.left_x = std::max(34, l.cx - l.gap - l.card_w);
  l.right_x = std::min(l.w - l.card_w - 34, l.cx + l.gap);
  l.card_y = std::max(trunc_int(l.h * 0.17), l.cy - l.card_h / 2);
  return l;
}

DrawList _splash_scene(const OverlayFrame& frame, const OverlayPalette& palette) {
  return Scene(frame, palette).draw();
}

OverlayDrawing _draw_empty_monitor_overlay(const OverlayFrame& frame, const OverlayPalette& palette) {
  OverlayDrawing drawing{_splash_scene(frame, palette), {}};
  const SplashLayout l = _splash_layout(frame.width, frame.height);
  _draw_radar_help_cards(drawing.items, drawing.hits, l.w, l.h, kOverlayFont, frame.help, frame.phase, frame.now,
                         palette);
  return drawing;
}

}  // namespace zelpan
