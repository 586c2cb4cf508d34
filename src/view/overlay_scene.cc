/*
 * Turns one frame's inputs into the draw list and hit rectangles of the empty-monitor overlay.
 * _splash_layout derives pixel places from the canvas size alone, fit_splash corrects them for the
 * measured fonts and the help strip's top edge, and Scene then appends the shapes from back to
 * front. The strip has to be fitted before the splash, since its top edge limits how low the cards
 * and texts may reach. The splash's motion comes from the frame's phase, and the code here keeps
 * nothing between frames.
 */
#include "view/overlay_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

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
constexpr std::string_view kLoadedLine = "\u2713 файл загружен";
constexpr std::string_view kWaitingLine = "файл не загружен";
// Six colours divide the 24-step cell cycle of marked_cells evenly, so a cell drawn a second time
// gets the same colour again.
constexpr std::array<std::string_view, 6> kSampleColours = {"#24425f", "#37587a", "#4c6f93",
                                                            "#5e5140", "#5e3035", "#274d38"};

// Cuts towards zero, not down: 2.9 gives 2 and -2.9 gives -2. The value must fit an int, which the
// size limits in _splash_layout ensure for layout quantities.
int trunc_int(double v) { return static_cast<int>(v); }

// Stays in [0, 1) for negative values as well, because floor rounds down: -0.25 gives 0.75. The
// looping animations rely on this to wrap from end to start.
double frac(double v) { return v - std::floor(v); }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

const TextMeasure& measure_of(const OverlayFrame& frame) {
  return frame.measure != nullptr ? *frame.measure : estimated_text_measure();
}

// A text's box when centred on (x, y).
struct Box {
  double x1, y1, x2, y2;
  bool meets(const Box& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
};

Box centred(double x, double y, double w, double h) { return {x - w / 2, y - h / 2, x + w / 2, y + h / 2}; }

SplashFit fit_splash(const OverlayFrame& frame, const TextMeasure& measure, double strip_top);

// Draws one splash from a finished fit. The fit must come from the same frame, because the layout
// is computed again here from that frame's size and both are mixed freely below.
class Scene {
 public:
  Scene(const OverlayFrame& frame, const OverlayPalette& palette, SplashFit fit)
      : frame_(frame), p_(palette), l_(_splash_layout(frame.width, frame.height)), f_(std::move(fit)) {}

  // The order of the calls is the stacking order. The cards come before the links because rev_card
  // returns the centres the links start from. The list is moved out at the end, so a Scene can
  // draw once.
  DrawList draw() {
    backdrop();
    screen_grid();
    table();
    marked_cells();
    scan_line();
    items_.push_back(
        text_item(l_.w / 2, trunc_int(l_.h * 0.045), "МОНИТОР ИЗМЕНЕНИЙ", "#82bfff", font(f_.heading_size, true)));
    radar();
    texts();
    const auto [lcx, lcy] = rev_card(f_.left_x, f_.card_y, "REV 01", "БАЗОВАЯ РЕВИЗИЯ", frame_.state.rev01_loaded);
    const auto [rcx, rcy] = rev_card(f_.right_x, f_.card_y, "REV 02", "АКТУАЛЬНАЯ РЕВИЗИЯ", frame_.state.rev02_loaded);
    links(lcx, lcy, rcx, rcy);
    // The cases match those of _empty_monitor_state: Rev02 without Rev01 gets the same dim colour
    // as no revision at all.
    const std::string_view marker = frame_.state.rev01_loaded && frame_.state.rev02_loaded ? kGreen
                                    : frame_.state.rev01_loaded                            ? "#e6c15a"
                                                                                           : kDim;
    items_.push_back(text_item(l_.cx, f_.centre_y, frame_.state.center_state, marker, font(f_.centre_size, true)));
    return std::move(items_);
  }

 private:
  DrawFont font(int size, bool bold = false) const { return {kOverlayFont, size, bold}; }
  // The top comes from the fit and the bottom from the layout: the fit may lower the top edge to
  // clear the texts, and the rows then share the smaller height.
  int table_h() const { return l_.table_bottom - f_.table_top; }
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
      // The blend weight runs from 0 in band 0 to 0.65 in band 17.
      items_.push_back(rectangle_item(0, y1, l_.w, y2, _mix_hex(i < 9 ? bg0 : bg1, bg2, 0.65 * i / 17)));
    }
  }

  void screen_grid() {
    const std::string fine = _mix_hex(p_.BORDER, p_.PANEL, 0.86);
    const double step = l_.step;
    // The grid drifts by 9 px per unit of phase and wraps at one step: phase 5 with step 34 gives
    // 45 mod 34 = 11, so lines stand at -23, 11, 45 and so on. fmod keeps the sign of a negative
    // phase, hence the correction below. Both axes use the same offset, which makes the drift
    // diagonal.
    double offset = std::fmod(frame_.phase * 9, step);
    if (offset < 0) offset += step;
    offset = std::floor(offset);
    // Starting one step before the edge keeps the left border covered whatever the offset is.
    for (double x = -step + offset; x < l_.w + step; x += step)
      items_.push_back(line_item({x, 0, x, double(l_.h)}, fine, 1));
    for (double y = -step + offset; y < l_.h + step; y += step)
      items_.push_back(line_item({0, y, double(l_.w), y}, fine, 1));
  }

  void table() {
    const std::string grid = _mix_hex(p_.BORDER, p_.PANEL, 0.72);
    const int top = f_.table_top, bottom = l_.table_bottom, left = l_.left, right = l_.right;
    items_.push_back(polygon_item({double(left + 70), double(top), double(right - 70), double(top), double(right),
                                   double(bottom), double(left), double(bottom)},
                                  _mix_hex("#0d1f33", p_.PANEL, 0.45), _mix_hex(kAccent, p_.PANEL, 0.62), 1));
    // The inset shrinks linearly from 70 px at the top to 35 at row 4 and 0 at the bottom, so the
    // row ends lie on the slanted sides up to rounding.
    for (int r = 0; r <= 8; ++r) {
      const double yy = top + table_h() * r / 8;
      const double s = trunc_int(70 * (1 - r / 8.0));
      items_.push_back(line_item({left + s, yy, right - s, yy}, grid, 1));
    }
    // Column lines join twelfths of the narrow top edge to twelfths of the full bottom edge.
    // Columns 0 and 12 fall on the sides of the polygon.
    for (int c = 0; c <= 12; ++c) {
      items_.push_back(line_item({double(left + 70 + (table_w() - 140) * c / 12), double(top),
                                  double(left + table_w() * c / 12), double(bottom)},
                                 grid, 1));
    }
  }

  void marked_cells() {
    const double tw = table_w(), th = table_h();
    // A bar takes 32 % of a row's height: a table 200 px high has rows of 25 px and bars of 8. The
    // minimum of 4 keeps bars visible in a flat table.
    const int hh = std::max(4, trunc_int(th / 8 * 0.32));
    // 34 bars over a 24-step cycle of cells: the last ten repeat the first ten in place and colour.
    for (int idx = 0; idx < 34; ++idx) {
      // Index 0 marks column 3 of row 2, index 1 column 10 of row 7. The steps 7 and 5 share no
      // factor with 12 and 8, so the pair repeats after 24 indices, the least common multiple of
      // 12 and 8.
      const int c = (7 * idx + 3) % 12;
      const int r = (5 * idx + 2) % 8;
      const double x0_top = l_.left + 70 + trunc_int((tw - 140) * c / 12);
      const double x1_top = l_.left + 70 + trunc_int((tw - 140) * (c + 0.58) / 12);
      const double x0_bot = l_.left + trunc_int(tw * c / 12);
      // The share of the table's height at which the middle of the row lies, 0.3125 for row 2. It
      // blends the cell's x at the top edge with its x at the bottom edge, so the upright bar
      // follows the slant of its column.
      const double rel = (r + 0.5) / 8;
      const int yy = f_.table_top + trunc_int(th * (r + 0.22) / 8);
      items_.push_back(rectangle_item(trunc_int(x0_top * (1 - rel) + x0_bot * rel), yy,
                                      trunc_int(x1_top * (1 - rel) + (x0_bot + tw / 12 * 0.58) * rel), yy + hh,
                                      _mix_hex(kSampleColours[static_cast<std::size_t>(idx) % 6], p_.PANEL, 0.42)));
    }
  }

  void scan_line() {
    // One sweep down takes 1 / 0.19, about 5.3 units of phase, then restarts at the top. The glow
    // crosses in about 4.3 units, so it meets the line at a different height on successive passes.
    const double scan_y = f_.table_top + trunc_int(table_h() * frac(0.19 * frame_.phase));
    items_.push_back(
        line_item({double(l_.left + 8), scan_y, double(l_.right - 8), scan_y}, _mix_hex(kAccent, "#ffffff", 0.18), 2));
    items_.push_back(line_item({double(l_.left + 8), scan_y + 3, double(l_.right - 8), scan_y + 3},
                               _mix_hex(kAccent, p_.PANEL, 0.35), 1));
    const double glow_x = l_.left + trunc_int(table_w() * frac(0.23 * frame_.phase));
    items_.push_back(oval_item(glow_x - 5, scan_y - 5, glow_x + 5, scan_y + 5, _mix_hex(kAccent, "#ffffff", 0.35)));
  }

  void radar() {
    // Swings between 0 and 1 and widens all four rings together by up to 3 px. With radius 100 the
    // rings stand at 100, 118, 136 and 154 before that.
    const double pulse = 0.5 + 0.5 * std::sin(3.8 * frame_.phase);
    const double cx = l_.cx, cy = l_.cy;
    for (int k = 0; k < 4; ++k) {
      const double rr = l_.radius + k * trunc_int(l_.radius * 0.18) + trunc_int(3 * pulse);
      items_.push_back(
          oval_item(cx - rr, cy - rr, cx + rr, cy + rr, "", _mix_hex(kAccentSoft, p_.PANEL, 0.35 + 0.11 * k), 1));
    }
    const std::string spoke = _mix_hex(kAccent, p_.PANEL, 0.45);
    for (double turn : {0.0, 120.0, 240.0}) {
      // Three spokes 120 degrees apart turn by 85 degrees per unit of phase, clockwise on screen
      // because y grows downwards.
      const double a = radians(85 * frame_.phase + turn);
      const double d = l_.radius * 1.16;
      items_.push_back(line_item({cx, cy, cx + std::cos(a) * d, cy + std::sin(a) * d}, spoke, 1));
    }
    std::vector<double> triangle;
    const double tri_r = l_.radius * 0.54;
    // With y growing downwards, -90 degrees is the upper corner; the other two lie at the lower
    // right and lower left. The angles don't depend on the phase, so the triangle stands still
    // while the spokes turn.
    for (double angle : {-90.0, 30.0, 150.0}) {
      triangle.push_back(cx + std::cos(radians(angle)) * tri_r);
      triangle.push_back(cy + std::sin(radians(angle)) * tri_r);
    }
    items_.push_back(polygon_item(triangle, "", _mix_hex(kAccent, "#ffffff", 0.18), 4));
    items_.push_back(polygon_item(triangle, "", _mix_hex(kAccent, p_.PANEL, 0.15), 8));
  }

  void texts() {
    items_.push_back(text_item(l_.cx, f_.product_y, "ZELPAN-TRV", kWhite, font(f_.product_size, true)));
    items_.push_back(text_item(l_.cx, f_.title_y, frame_.state.title, kWhite, font(f_.title_size, true)));
    items_.push_back(text_item(l_.cx, f_.subtitle_y, frame_.state.subtitle, kDim, font(f_.subtitle_size)));
  }

  // (x, y) is the upper left corner of the icon. At scale 1 the page is 34 x 44 px with a 10 px
  // folded corner at the upper right, and its three lines stand 18, 27 and 36 px below the top.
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

  // Draws one revision card from its upper left corner and returns its centre, where links()
  // attaches. The icon and the caption have fixed offsets; the description and status offsets come
  // from the fit, which assumes the caption is centred 84 px below the top edge.
  std::pair<int, int> rev_card(int x, int y, std::string_view label, std::string_view descr, bool loaded) {
    const std::string_view col = loaded ? kGreen : kMuted;
    const int mx = x + f_.card_w / 2;
    const std::string outline = loaded ? _mix_hex(kGreen, "#ffffff", 0.08) : _mix_hex(kMuted, p_.PANEL, 0.12);
    items_.push_back(
        _round_rect(x, y, x + f_.card_w, y + f_.card_h, 18,
                    {{"fill", _mix_hex("#17212d", p_.PANEL, 0.18)}, {"outline", outline}, {"width", "2"}}));
    const std::string tab = _mix_hex(outline, p_.PANEL, 0.2);
    items_.push_back(line_item({double(x + 18), double(y), double(x + 58), double(y)}, tab, 2));
    items_.push_back(line_item({double(x + 58), double(y), double(x + 70), double(y + 10)}, tab, 2));
    doc_icon(mx - 18, y + 25, 1.0, col);
    items_.push_back(text_item(mx, y + 84, label, kWhite, font(f_.label_size, true)));
    items_.push_back(text_item(mx, y + f_.descr_dy, descr, loaded ? kWhite : kDim, font(f_.descr_size, true)));
    items_.push_back(text_item(mx, y + f_.status_dy, loaded ? kLoadedLine : kWaitingLine, loaded ? kGreen : kDim,
                               font(f_.status_size)));
    return {mx, y + f_.card_h / 2};
  }

  void links(int lcx, int lcy, int rcx, int rcy) {
    const bool loaded1 = frame_.state.rev01_loaded, loaded2 = frame_.state.rev02_loaded;
    const std::string unloaded_link = _mix_hex(kMuted, p_.PANEL, 0.18);
    const double cx = l_.cx, cy = l_.cy;
    // The ends lie slightly inside both shapes so that no gap shows: with a card 200 px wide the
    // line starts 96 px from its centre, 4 px within the edge, and it ends at 0.92 of the radar's
    // radius.
    const double l1x0 = lcx + f_.card_w * 0.48, l1x1 = cx - l_.radius * 0.92;
    const double l2x0 = cx + l_.radius * 0.92, l2x1 = rcx - f_.card_w * 0.48;
    // Drawn also where the radar reaches past a card and the line runs back over it.
    items_.push_back(line_item({l1x0, double(lcy), l1x1, cy}, loaded1 ? std::string(kGreen) : unloaded_link, 2));
    items_.push_back(line_item({l2x0, cy, l2x1, double(rcy)}, loaded2 ? std::string(kGreen) : unloaded_link, 2));
    dots(l1x0, l1x1, loaded1);
    dots(l2x0, l2x1, loaded2);
  }

  // The dots run at the radar's height even where a link slants from a card centre lower down.
  void dots(double x0, double x1, bool loaded) {
    // Where the radar reaches past the card the link has no forward stretch, so it carries no
    // dots.
    if (x1 <= x0) return;
    // About one dot per 28 px, but at least three: 105 px gives 3 and 150 px gives 5.
    const int count = std::max(3, trunc_int((x1 - x0) / 28));
    const double speed = loaded ? 0.45 : 0.1;
    const std::string colour = loaded ? std::string(kGreen) : _mix_hex(kMuted, p_.PANEL, 0.08);
    const double cy = l_.cy;
    for (int i = 0; i < count; ++i) {
      // Even spacing plus a common shift, wrapped from x1 back to x0. Since x0 is the left end on
      // both sides, dots run towards the radar on the left link and away from it on the right one.
      const double t = frac(static_cast<double>(i) / count + speed * frame_.phase);
      const double x = x0 + (x1 - x0) * t;
      items_.push_back(oval_item(x - 2, cy - 2, x + 2, cy + 2, colour));
    }
  }

  // References, not copies: the caller's frame and palette must outlive the Scene.
  const OverlayFrame& frame_;
  const OverlayPalette& p_;
  const SplashLayout l_;
  const SplashFit f_;
  DrawList items_;
};

}  // namespace

// Places everything by shares of the canvas, with limits on the sizes. For 1280 x 720 the radar
// has radius 115, the cards are 192 px wide with a gap of 128, and they start at x = 320 and x =
// 768. On narrow canvases the cards may overlap here; fit_splash moves them apart where there is
// room.
SplashLayout _splash_layout(long long width, long long height) {
  SplashLayout l;
  // A canvas not laid out yet reports 1 pixel: the scene is laid out for the minimum and the canvas cuts.
  l.w = static_cast<int>(std::clamp(width, 360LL, 1LL << 20));
  // The upper limit lets the cast to int and later integer products, such as the table's width
  // times 12, stay in range.
  l.h = static_cast<int>(std::clamp(height, 260LL, 1LL << 20));
  // The grid spacing stays at 34 px until the shorter side reaches 630.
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

namespace {

// The splash's fit above a help strip whose top edge stands at `strip_top`.
SplashFit fit_splash(const OverlayFrame& frame, const TextMeasure& measure, double strip_top) {
  const SplashLayout l = _splash_layout(frame.width, frame.height);
  // The state texts of every load state: the cards keep their places when a revision is loaded.
  std::vector<EmptyMonitorState> states;
  // Bit 0 of i stands for Rev01 and bit 1 for Rev02, so 0 to 3 cover the four load states. The fit
  // measures these texts, not those in frame.state, so a state with other texts would be drawn
  // without having been fitted.
  for (int i = 0; i < 4; ++i) states.push_back(_empty_monitor_state(i & 1, (i & 2) != 0));
  const auto widest = [&](const DrawFont& f, std::initializer_list<std::string_view> texts) {
    double w = 0;
    for (std::string_view t : texts) w = std::max(w, measure.width(f, t));
    return w;
  };
  const auto widest_state = [&](const DrawFont& f, std::string EmptyMonitorState::*text) {
    double w = 0;
    for (const EmptyMonitorState& s : states) w = std::max(w, measure.width(f, s.*text));
    return w;
  };

  SplashFit fit;
  // Level 0 is the layout as drawn; each further level takes 7 % off every text, none below its floor.
  for (int level = 0; level <= 8; ++level) {
    // For base 24 and floor 14, level 3 gives 24 * 0.79, rounded to 19, while level 8 would give
    // 11 and is held at 14.
    const auto sized = [level](int base, int floor) {
      return std::max(floor, static_cast<int>(std::lround(base * (1 - 0.07 * level))));
    };
    // Starts afresh, so that no place widened for larger texts carries over to the next level.
    fit = SplashFit{};
    fit.heading_size = sized(13, 9);
    fit.centre_size = sized(9, 7);
    fit.product_size = sized(24, 14);
    fit.title_size = sized(16, 10);
    fit.subtitle_size = sized(11, 8);
    fit.label_size = sized(20, 12);
    fit.descr_size = sized(10, 7);
    fit.status_size = sized(10, 7);
    const DrawFont heading{kOverlayFont, fit.heading_size, true}, centre{kOverlayFont, fit.centre_size, true},
        product{kOverlayFont, fit.product_size, true}, title{kOverlayFont, fit.title_size, true},
        subtitle{kOverlayFont, fit.subtitle_size, false}, label{kOverlayFont, fit.label_size, true},
        descr{kOverlayFont, fit.descr_size, true}, status{kOverlayFont, fit.status_size, false};
    const double lh_heading = measure.line_height(heading), lh_centre = measure.line_height(centre),
                 lh_product = measure.line_height(product), lh_title = measure.line_height(title),
                 lh_subtitle = measure.line_height(subtitle), lh_label = measure.line_height(label),
                 lh_descr = measure.line_height(descr);

    // A revision card: the caption, the description under it, the status line under that. The status
    // line's tick may come from another font than the line's, whose line reaches further.
    const LineExtent status_line =
        measure.line_extent(status, kLoadedLine).joined(measure.line_extent(status, kWaitingLine));
    // The description moves down only when the caption needs it: line heights of 40 and 20 ask for
    // 84 + 30 + 1 = 115 instead of 112. The status line and the card's height below follow from
    // this value, so the order matters.
    fit.descr_dy = std::max(112.0, 84 + (lh_label + lh_descr) / 2 + 1);
    fit.status_dy = std::max<double>(l.card_h - 24, fit.descr_dy + lh_descr / 2 + status_line.above + 2);
    fit.card_h = std::max(l.card_h, static_cast<int>(std::ceil(fit.status_dy + status_line.below + 6)));
    const double card_text_w =
        std::max({widest(label, {"REV 01", "REV 02"}), widest(descr, {"БАЗОВАЯ РЕВИЗИЯ", "АКТУАЛЬНАЯ РЕВИЗИЯ"}),
                  widest(status, {kLoadedLine, kWaitingLine})});
    // Leaves 10 px on either side of the widest text, which is centred in the card.
    fit.card_w = std::max(l.card_w, static_cast<int>(std::ceil(card_text_w)) + 20);

    // The middle column: the heading, the radar's word below it, the three texts under the radar one
    // under the other.
    const double heading_y = trunc_int(l.h * 0.045);
    const double heading_bottom = heading_y + lh_heading / 2;
    fit.centre_y = std::max<double>(l.cy - trunc_int(l.radius * 0.78), heading_bottom + 1 + lh_centre / 2);
    fit.product_y = l.cy + trunc_int(l.radius * 0.82);
    // Each text keeps its layout place unless the one above pushes it. With radius 100 the product
    // name stands 82 px below the centre; line heights of 36 and 24 push the title from 108 to
    // 113, and the subtitle is then measured from there.
    fit.title_y = std::max<double>(l.cy + trunc_int(l.radius * 1.08), fit.product_y + (lh_product + lh_title) / 2 + 1);
    fit.subtitle_y =
        std::max<double>(l.cy + trunc_int(l.radius * 1.32), fit.title_y + (lh_title + lh_subtitle) / 2 + 1);
    const std::vector<Box> middle = {
        centred(l.cx, heading_y, widest(heading, {"МОНИТОР ИЗМЕНЕНИЙ"}), lh_heading),
        centred(l.cx, fit.centre_y, widest_state(centre, &EmptyMonitorState::center_state), lh_centre),
        centred(l.cx, fit.product_y, widest(product, {"ZELPAN-TRV"}), lh_product),
        centred(l.cx, fit.title_y, widest_state(title, &EmptyMonitorState::title), lh_title),
        centred(l.cx, fit.subtitle_y, widest_state(subtitle, &EmptyMonitorState::subtitle), lh_subtitle),
    };

    // The cards stand where the layout puts them, above the help strip and beside every text of the
    // middle column at their height.
    fit.card_y = l.card_y;
    // With the strip's top at 300 and a card 132 px high, the card moves up to 162. The heading
    // takes precedence: if the card would reach it, the card stays below the heading and the test
    // for this level fails.
    if (fit.card_y + fit.card_h > strip_top - 6) {
      fit.card_y = static_cast<int>(std::max(heading_bottom + 4, strip_top - 6 - fit.card_h));
    }
    const Box band{0, static_cast<double>(fit.card_y) - 2, static_cast<double>(l.w),
                   static_cast<double>(fit.card_y + fit.card_h) + 2};
    double half = 0;
    for (const Box& b : middle) {
      // Only texts at the cards' height matter; one above or below the band may be wider than the
      // space between the cards.
      if (b.y1 < band.y2 && band.y1 < b.y2) half = std::max(half, (b.x2 - b.x1) / 2);
    }
    // The card moves outwards if a text needs the room. With cx 640, half 200 and a card of 192
    // px, the left edge goes from 320 to 236 and the right card's edge from 768 to 852.
    fit.left_x = std::min(std::max(34, l.cx - l.gap - fit.card_w),
                          static_cast<int>(std::floor(l.cx - half - 12 - fit.card_w)));
    fit.right_x = std::max(std::min(l.w - fit.card_w - 34, l.cx + l.gap), static_cast<int>(std::ceil(l.cx + half + 12)));

    // The limits here are 2 px looser than the distances used for placing the card, so cutting
    // card_y to a whole pixel does not fail a level. If no level passes, the last and smallest one
    // stays in force.
    const bool fits = fit.left_x >= 8 && fit.right_x + fit.card_w <= l.w - 8 && fit.card_y >= heading_bottom + 2 &&
                      fit.card_y + fit.card_h <= strip_top - 4 && middle.back().y2 <= strip_top - 4;
    if (fits) break;
  }
  // The scan line's glow reaches 5 px above the table's top edge.
  const double texts_bottom = fit.subtitle_y + measure.line_height({kOverlayFont, fit.subtitle_size, false}) / 2;
  // With a layout table from 400 to 600, texts ending at 430.5 move the top to 437; it can go no
  // lower than 500.
  fit.table_top = std::clamp(static_cast<int>(std::ceil(texts_bottom)) + 6, l.table_top,
                             l.table_top + (l.table_bottom - l.table_top) / 2);
  // A canvas too small for the splash even at its smallest texts keeps the cards on it.
  fit.left_x = std::max(8, fit.left_x);
  // The left limit wins over the right one, so the right card never starts left of the left card.
  fit.right_x = std::max(fit.left_x, std::min(l.w - fit.card_w - 8, fit.right_x));
  return fit;
}

}  // namespace

// Uses the measure passed in, not frame.measure. The strip is fitted from the same size and font
// as in _draw_empty_monitor_overlay, which gives both the same strip edge for the same measure.
SplashFit _fit_splash(const OverlayFrame& frame, const TextMeasure& measure) {
  const SplashLayout l = _splash_layout(frame.width, frame.height);
  return fit_splash(frame, measure, _fit_help_strip(measure, l.w, l.h, kOverlayFont).layout.y0);
}

DrawList _splash_scene(const OverlayFrame& frame, const OverlayPalette& palette) {
  return Scene(frame, palette, _fit_splash(frame, measure_of(frame))).draw();
}

OverlayDrawing _draw_empty_monitor_overlay(const OverlayFrame& frame, const OverlayPalette& palette) {
  // The strip is fitted once a frame: the splash keeps clear of it and the strip is drawn from it.
  const TextMeasure& measure = measure_of(frame);
  const SplashLayout l = _splash_layout(frame.width, frame.height);
  const HelpStripFit strip = _fit_help_strip(measure, l.w, l.h, kOverlayFont);
  // The hits start empty and are filled by the call below, which also appends the strip after the
  // splash and so on top of it.
  OverlayDrawing drawing{Scene(frame, palette, fit_splash(frame, measure, strip.layout.y0)).draw(), {}};
  _draw_radar_help_cards(drawing.items, drawing.hits, strip, l.w, l.h, kOverlayFont, frame.help, frame.phase,
                         frame.now, palette, measure);
  return drawing;
}

}  // namespace zelpan
