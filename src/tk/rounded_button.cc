/*
 * Draws a push button as two canvas items, a smoothed polygon and a text, and redraws both
 * whenever the fill, size or caption changes. Settings and sizes sit in one State that the
 * handle's copies share, so the bound event handlers see later changes. fit() works out the size
 * to ask for, and draw() paints at the drawing size, so fit() must come first. The two sizes part
 * once resize() takes a size from outside.
 */
#include "tk/rounded_button.h"

#include <algorithm>
#include <optional>

#include "tk/fonts.h"

namespace zelpan::tk {

namespace {

constexpr std::string_view kFallbackBackground = "#171B22";  // the dialogs' PANEL

// `font` ({family size ?style ...?}) at another size; a font that is not such a list stays as it is.
Obj font_at(const Obj& font, int size) {
  std::vector<Obj> parts = font.elements();
  if (parts.size() < 2) return font;
  parts[1] = Obj::integer(size);
  return Obj::list(parts);
}

// The size element of a font list, or 0 when there is none or it is not a number. caption_font
// takes 0 as a font it cannot step down and leaves it alone.
int size_of(const Obj& font) {
  const std::vector<Obj> parts = font.elements();
  if (parts.size() < 2) return 0;
  try {
    return static_cast<int>(parts[1].as_int());
  } catch (const TclError&) {
    return 0;
  }
}

}  // namespace

struct TkRoundedButton::State {
  std::string text;
  std::function<void()> command;
  std::string fill;
  std::string hover;
  std::string text_color;
  std::string disabled_fill;
  std::string disabled_text_color;
  Obj font;
  int min_font_size = 0;
  int radius = 0;
  int min_w = 0;  // the size asked for
  int min_h = 0;
  int req_w = 0;  // the size asked for, grown to the caption
  int req_h = 0;
  int btn_w = 0;  // the drawing's size
  int btn_h = 0;
  bool stretched = false;  // a geometry manager gave the canvas another size than it asked for
  bool is_hover = false;
};

// The font the caption is drawn in for a drawing `width` pixels wide: the button's own, or, for a caption
// that may step down, the largest size down to the least that fits.
Obj TkRoundedButton::caption_font(int width) const {
  const State& s = *state_;
  const int size = size_of(s.font);
  if (s.min_font_size <= 0 || size <= s.min_font_size) return s.font;
  // With size 10 and least size 7 this measures 10, 9 and 8; 7 is then used unmeasured, even if it
  // is still too wide. A drawing 120 pixels wide leaves 120 - 24 = 96 for the caption.
  for (int step = size; step > s.min_font_size; --step) {
    const Obj f = font_at(s.font, step);
    if (measure_text(interp(), f, s.text) + 2 * kCaptionPadX <= width) return f;
  }
  return font_at(s.font, s.min_font_size);
}

// Each corner point sits between two points r away along its sides, and smoothing bends the line
// there. The points keep their order while r is at most half the shorter side: a default button
// runs from 1 to 33 in height, so radius 14 leaves 4 straight pixels.
std::vector<double> rounded_rect_points(double x1, double y1, double x2, double y2, double r) {
  return {x1 + r, y1, x2 - r, y1, x2, y1, x2, y1 + r, x2, y2 - r, x2, y2,
          x2 - r, y2, x1 + r, y2, x1, y2, x1, y2 - r, x1, y1 + r, x1, y1};
}

long long draw_rounded_rect(const Widget& canvas, double x1, double y1, double x2, double y2, double r,
                            const Options& item_options) {
  // The command is built as separate words, so option values need no Tcl quoting.
  std::vector<Obj> words = {Obj::text(canvas.path()), Obj::text("create"), Obj::text("polygon")};
  for (double v : rounded_rect_points(x1, y1, x2, y2, r)) words.push_back(Obj::real(v));
  words.push_back(Obj::text("-smooth"));
  words.push_back(Obj::boolean(true));
  words.push_back(Obj::text("-splinesteps"));
  words.push_back(Obj::integer(18));
  for (const Option& option : item_options) {
    words.push_back(Obj::text(option.name));
    words.push_back(option.value.obj());
  }
  return canvas.interp().call(words).as_int();
}

TkRoundedButton::TkRoundedButton(const Widget& parent, std::string_view text, std::function<void()> command,
                                 RoundedButtonOptions options)
    : state_(std::make_shared<State>()) {
  std::string background(kFallbackBackground);
  try {
    background = parent.cget("-bg").str();
  } catch (const TclError&) {
    // A ttk parent has no background option.
  }
  // The canvas is assigned here, not in the initialiser list, because the parent's background has
  // to be read first.
  Widget::operator=(parent.create("canvas", {{"-bg", background},
                                             {"-highlightthickness", 0},
                                             {"-bd", 0},
                                             {"-relief", "flat"},
                                             {"-cursor", "hand2"},
                                             {"-state", options.state}},
                                  "btn"));
  State& s = *state_;
  s.text = std::string(text);
  s.command = std::move(command);
  s.fill = std::move(options.fill);
  s.hover = std::move(options.hover);
  s.text_color = std::move(options.text_color);
  s.disabled_fill = std::move(options.disabled_fill);
  s.disabled_text_color = std::move(options.disabled_text_color);
  s.font = options.font.is_null() ? tk::font(interp(), "Segoe UI", 10, {"bold"}) : options.font;
  s.min_font_size = options.min_font_size;
  s.radius = options.radius;
  s.min_w = options.width;
  s.min_h = options.height;
  fit();
  draw(s.fill);
  // The handlers hold a copy of the handle, not `this`, so they stay valid after the caller's
  // object is gone. The copy is taken once the canvas path is set.
  const TkRoundedButton self = *this;
  bind("<Enter>", [self] { self.on_enter(); });
  bind("<Leave>", [self] { self.on_leave(); });
  bind("<Button-1>", [self] { self.on_click(); });
}

long long TkRoundedButton::round_rect(double x1, double y1, double x2, double y2, double r,
                                      const Options& item_options) const {
  return draw_rounded_rect(*this, x1, y1, x2, y2, r, item_options);
}

void TkRoundedButton::draw(std::string_view fill) const {
  const State& s = *state_;
  call("delete", {"all"});
  // Without a disabled colour the item gets the current one, so disabling leaves its look
  // unchanged.
  const std::string disabled_fill = s.disabled_fill.empty() ? std::string(fill) : s.disabled_fill;
  const std::string disabled_text = s.disabled_text_color.empty() ? s.text_color : s.disabled_text_color;
  round_rect(1, 1, s.btn_w - 1, s.btn_h - 1, s.radius,
             {{"-fill", fill}, {"-outline", fill}, {"-disabledfill", disabled_fill},
              {"-disabledoutline", disabled_fill}});
  call("create", {"text", s.btn_w / 2, s.btn_h / 2, "-text", s.text, "-fill", s.text_color, "-disabledfill",
                  disabled_text, "-font", caption_font(s.btn_w), "-anchor", "center"});
}

void TkRoundedButton::fit() const {
  State& s = *state_;
  Interp& in = interp();
  // Measured in the full-size font, even for a caption that may step down: the button asks for the
  // room it would like. A caption 130 pixels wide asks for 130 + 24 = 154 instead of 120.
  const int text_w = measure_text(in, s.font, s.text);
  const int line_h = font_metrics(in, s.font).linespace;
  s.req_w = std::max(s.min_w, text_w + 2 * kCaptionPadX);
  s.req_h = std::max(s.min_h, line_h + 2 * kCaptionPadY);
  // The base's configure is named on purpose: this class's own would take the grown size as the
  // new minimum and call fit() again without end.
  Widget::configure({{"-width", s.req_w}, {"-height", s.req_h}});
  // A stretched button keeps drawing at the size it was given; only resize() changes that.
  if (!s.stretched) {
    s.btn_w = s.req_w;
    s.btn_h = s.req_h;
  }
}

void TkRoundedButton::resize(int width, int height) const {
  State& s = *state_;
  // Tk reports 1 by 1 for a window not laid out yet, so such sizes are no real stretch. An
  // unchanged size also leaves `stretched` unset, and the button can still follow its caption.
  if (width < 2 || height < 2 || (width == s.btn_w && height == s.btn_h)) return;
  s.stretched = true;
  s.btn_w = width;
  s.btn_h = height;
  draw(s.is_hover ? s.hover : s.fill);
}

std::pair<int, int> TkRoundedButton::requested_size() const { return {state_->req_w, state_->req_h}; }

bool TkRoundedButton::enabled() const {
  // A failed query, as for a destroyed canvas, yields no value and counts as disabled.
  const std::optional<Obj> state = interp().try_call({path(), "cget", "-state"});
  return state && state->str() != "disabled";
}

void TkRoundedButton::on_enter() const {
  if (!enabled()) return;
  state_->is_hover = true;
  draw(state_->hover);
}

// There is no enabled() test, unlike in on_enter: a button disabled under the pointer must still
// drop its hover flag, or later redraws would keep the hover fill.
void TkRoundedButton::on_leave() const {
  state_->is_hover = false;
  draw(state_->fill);
}

void TkRoundedButton::on_click() const {
  if (!enabled()) return;
  // Copied first: the command may destroy this button, and with it the last reference to the state.
  const std::function<void()> command = state_->command;
  if (command) command();
}

void TkRoundedButton::configure(const Options& options) const {
  State& s = *state_;
  Options rest;
  // Size and caption changes are collected first, so several in one call cost a single refit and
  // redraw.
  bool refit = false;
  for (const Option& option : options) {
    if (option.name == "-text") {
      s.text = option.value.obj().str();
      refit = true;
    } else if (option.name == "-width") {
      s.min_w = static_cast<int>(option.value.obj().as_int());
      refit = true;
    } else if (option.name == "-height") {
      s.min_h = static_cast<int>(option.value.obj().as_int());
      refit = true;
    } else {
      rest.push_back(option);
    }
  }
  if (!rest.empty()) Widget::configure(rest);
  if (refit) {
    fit();
    // Needed even when the drawing size stays the same, since the new caption may call for another
    // font size.
    draw(s.is_hover ? s.hover : s.fill);
  }
}

const std::string& TkRoundedButton::text() const { return state_->text; }

bool TkRoundedButton::is_hover() const { return state_->is_hover; }

}  // namespace zelpan::tk
