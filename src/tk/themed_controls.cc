/*
 * Builds self-drawn check boxes, radio buttons and scrollbars, and the two scrolled containers
 * that use the scrollbar. The self-drawn ones are canvases with a shared record: events and
 * variable writes change the record or the variable, and a draw function replaces the items.
 * Scrolling runs in a circle: the bar moves its target, the target reports its new view through
 * the attached command, and that report redraws the thumb. The text box and the scrollable frame
 * grid their bar before attaching it, since auto-hide works on a gridded bar.
 */
#include "tk/themed_controls.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "tk/fonts.h"
#include "tk/themed_shapes.h"

namespace zelpan::tk::themed {

using detail::default_font;
using detail::draw_shape;

namespace {

std::string or_default(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

// A canvas for a widget that draws itself, on its parent's background.
Widget self_drawn_canvas(const Widget& parent, const std::string& background, std::string_view state,
                         std::string_view prefix, std::string_view cursor = "hand2") {
  // The items drawn here are given no state of their own, so they follow the canvas's -state:
  // setting it to disabled switches them to their disabled colours without a redraw.
  return parent.create("canvas", {{"-bg", background},
                                  {"-highlightthickness", 0},
                                  {"-bd", 0},
                                  {"-relief", "flat"},
                                  {"-cursor", cursor},
                                  {"-state", state}},
                       prefix);
}

bool canvas_enabled(const Widget& canvas) {
  const std::optional<Obj> state = canvas.interp().try_call({canvas.path(), "cget", "-state"});
  return state && state->str() != "disabled";
}

// The width and height of a canvas text item.
std::pair<long long, long long> text_size(const Widget& canvas, long long item) {
  const std::vector<Obj> box = canvas.call("bbox", {item}).elements();
  if (box.size() != 4) return {0, 0};
  return {box[2].as_int() - box[0].as_int(), box[3].as_int() - box[1].as_int()};
}

// A shared variable may hold any text. One that as_bool rejects with TclError counts as unchecked,
// so the event or redraw that asked goes on.
bool reads_true(const Variable& variable) {
  try {
    return Obj::text(variable.get()).as_bool();
  } catch (const TclError&) {
    return false;
  }
}

// Lays out a canvas holding a square indicator of `size` and a text item to its right; returns the top of
// the indicator.
double layout_indicator_and_text(const Widget& canvas, long long text_item, bool has_text, int size, int gap) {
  // The taller of the two sets the height and the other is centred on it; the text item must be
  // anchored "w", so that its y is its middle. With size 24, gap 6 and a text of 80 by 30, the
  // canvas is 110 by 30, the text stands at 30,15 and the result is 3. Without text the gap is
  // dropped.
  const auto [text_w, text_h] = text_size(canvas, text_item);
  const long long w = size + (has_text ? gap + text_w : 0);
  const long long h = std::max<long long>(size, text_h);
  canvas.configure({{"-width", w}, {"-height", h}});
  canvas.call("coords", {text_item, size + gap, static_cast<double>(h) / 2});
  return static_cast<double>(h - size) / 2;
}

}  // namespace

// ---- CheckBox ----

struct CheckBox::State {
  Widget canvas;
  std::shared_ptr<Variable> variable;
  std::function<void()> command;
  std::string background;
  std::string fill;
  std::string hover;
  std::string border;
  std::string check;
  int box = 0;
  int radius = 0;
  int border_width = 0;
  double top = 0;
  long long text_item = 0;
  long long box_item = 0;
  std::vector<long long> drawn;
  bool pointer_over = false;
};

namespace {

// Replaces the box and its tick, so ids from an earlier draw, box_item included, are no longer
// valid afterwards. Needs s.top, which the constructor takes from the layout before the first
// call.
void draw_check_box(CheckBox::State& s) {
  for (long long id : s.drawn) s.canvas.call("delete", {id});
  s.drawn.clear();
  const std::string& disabled = palette().disabled_text;
  const double x1 = 0;
  const double y1 = s.top;
  const double x2 = s.box - 1;
  const double y2 = s.top + s.box - 1;
  if (reads_true(*s.variable)) {
    s.box_item = draw_shape(s.canvas, x1, y1, x2, y2, s.radius, s.pointer_over ? s.hover : s.fill, disabled);
    s.drawn.push_back(s.box_item);
    // The tick is laid out in fractions of the box, so it scales. With box 24 and top 0 it runs
    // from 6.48,12.48 through 10.32,16.32 to 17.52,7.68, and its line is 24 / 9, about 2.7, pixels
    // wide; boxes under 18 get the minimum of 2.
    const double b = s.box;
    const long long tick = s.canvas
                               .call("create", {"line", b * 0.27, s.top + b * 0.52, b * 0.43, s.top + b * 0.68,
                                                b * 0.73, s.top + b * 0.32, "-fill", s.check, "-width",
                                                std::max(2.0, b / 9.0), "-capstyle", "round", "-joinstyle",
                                                "round"})
                               .as_int();
    s.drawn.push_back(tick);
  } else {
    s.box_item = draw_shape(s.canvas, x1, y1, x2, y2, s.radius, s.pointer_over ? s.hover : s.border, disabled);
    s.drawn.push_back(s.box_item);
    // The empty box is a border-coloured shape with a smaller one in the background colour over
    // it. The inner one is given no disabled colour, so a disabled box greys its border and stays
    // open inside.
    const double bw = s.border_width;
    s.drawn.push_back(draw_shape(s.canvas, x1 + bw, y1 + bw, x2 - bw, y2 - bw, std::max(0, s.radius - s.border_width),
                                 s.background));
  }
}

}  // namespace

CheckBox::CheckBox(const Widget& parent, CheckBoxOptions options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  const Palette& p = palette();
  s.background = background_of(parent);
  s.variable = options.variable ? options.variable : std::make_shared<Variable>(parent.interp(), "0");
  s.command = std::move(options.command);
  s.fill = or_default(options.fill, p.button);
  s.hover = or_default(options.hover, p.button_hover);
  s.border = or_default(options.border_color, p.check_border);
  s.check = or_default(options.check_color, p.button_text);
  s.box = options.box_size;
  s.radius = options.corner_radius;
  s.border_width = options.border_width;
  Widget::operator=(self_drawn_canvas(parent, s.background, options.state, "chk"));
  s.canvas = *this;
  s.text_item = call("create", {"text", 0, 0, "-text", options.text, "-anchor", "w", "-fill",
                                or_default(options.text_color, p.text), "-disabledfill",
                                or_default(options.text_color_disabled, p.disabled_text), "-font",
                                options.font.is_null() ? default_font(interp()) : options.font})
                    .as_int();
  s.top = layout_indicator_and_text(*this, s.text_item, !options.text.empty(), s.box, options.gap);
  draw_check_box(s);

  // A variable can outlive the widget, so its callback holds the record weakly. The window check
  // is needed as well: a CheckBox object may still hold the record after its canvas is destroyed.
  const std::weak_ptr<State> weak = state_;
  s.variable->on_write([weak] {
    const std::shared_ptr<State> alive = weak.lock();
    if (alive && alive->canvas.exists()) draw_check_box(*alive);
  });
  const std::shared_ptr<State> state = state_;
  // Entering is ignored while disabled but leaving is not, so a box disabled under the pointer
  // does not keep its hover colour once the pointer goes.
  bind("<Enter>", [state] {
    if (!canvas_enabled(state->canvas)) return;
    state->pointer_over = true;
    draw_check_box(*state);
  });
  bind("<Leave>", [state] {
    state->pointer_over = false;
    draw_check_box(*state);
  });
  bind("<Button-1>", [state] {
    if (!canvas_enabled(state->canvas)) return;
    // No draw call follows, because the write callback redraws. The command comes after the write,
    // so it finds the new value in the variable.
    state->variable->set(reads_true(*state->variable) ? "0" : "1");
    const std::function<void()> command = state->command;  // the command may destroy the box
    if (command) command();
  });
}

bool CheckBox::checked() const { return reads_true(*state_->variable); }

void CheckBox::set_checked(bool on) const { state_->variable->set(on ? "1" : "0"); }

const std::shared_ptr<Variable>& CheckBox::variable() const { return state_->variable; }

long long CheckBox::box_item() const { return state_->box_item; }

long long CheckBox::text_item() const { return state_->text_item; }

// ---- RadioButton ----

struct RadioButton::State {
  Widget canvas;
  std::shared_ptr<Variable> variable;
  std::string value;
  std::function<void()> command;
  std::string fill;
  std::string hover;
  std::string border;
  int size = 0;
  int width_unchecked = 0;
  int width_checked = 0;
  double top = 0;
  long long ring = 0;
  bool pointer_over = false;
};

namespace {

// Selected or not is shown by the ring's thickness as well as its colour. Tk centres an outline on
// its path, so the oval is inset by half the width to stay inside the square: size 22 and width 6
// give an oval from 3 to 19, whose ring covers 0 to 22 and leaves a hole of 10.
void draw_radio(RadioButton::State& s) {
  if (s.ring != 0) s.canvas.call("delete", {s.ring});
  const bool on = s.variable->get() == s.value;
  const int w = on ? s.width_checked : s.width_unchecked;
  const double half = w / 2.0;
  const std::string& colour = s.pointer_over ? s.hover : on ? s.fill : s.border;
  s.ring = s.canvas
               .call("create", {"oval", half, s.top + half, s.size - half, s.top + s.size - half, "-outline", colour,
                                "-width", w, "-disabledoutline", palette().disabled_text})
               .as_int();
}

}  // namespace

RadioButton::RadioButton(const Widget& parent, RadioButtonOptions options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  const Palette& p = palette();
  const std::string background = background_of(parent);
  // Buttons form a group by sharing one variable with different values; without one from the
  // caller the button stands alone.
  s.variable = options.variable ? options.variable : std::make_shared<Variable>(parent.interp());
  s.value = std::move(options.value);
  s.command = std::move(options.command);
  s.fill = or_default(options.fill, p.button);
  s.hover = or_default(options.hover, p.button_hover);
  s.border = or_default(options.border_color, p.check_border);
  s.size = options.size;
  s.width_unchecked = options.border_width_unchecked;
  s.width_checked = options.border_width_checked;
  Widget::operator=(self_drawn_canvas(parent, background, options.state, "rad"));
  s.canvas = *this;
  const long long text = call("create", {"text", 0, 0, "-text", options.text, "-anchor", "w", "-fill",
                                         or_default(options.text_color, p.text), "-disabledfill", p.disabled_text,
                                         "-font", options.font.is_null() ? default_font(interp()) : options.font})
                             .as_int();
  s.top = layout_indicator_and_text(*this, text, !options.text.empty(), s.size, options.gap);
  draw_radio(s);

  const std::weak_ptr<State> weak = state_;
  // Each button on a shared variable registers its own callback, so choosing one also redraws the
  // one that loses the selection.
  s.variable->on_write([weak] {
    const std::shared_ptr<State> alive = weak.lock();
    if (alive && alive->canvas.exists()) draw_radio(*alive);
  });
  const std::shared_ptr<State> state = state_;
  bind("<Enter>", [state] {
    if (!canvas_enabled(state->canvas)) return;
    state->pointer_over = true;
    draw_radio(*state);
  });
  bind("<Leave>", [state] {
    state->pointer_over = false;
    draw_radio(*state);
  });
  bind("<Button-1>", [state] {
    if (!canvas_enabled(state->canvas)) return;
    // Clicking the selected button writes the same value and runs the command again; a click does
    // not unselect.
    state->variable->set(state->value);
    const std::function<void()> command = state->command;
    if (command) command();
  });
}

bool RadioButton::selected() const { return state_->variable->get() == state_->value; }

long long RadioButton::ring_item() const { return state_->ring; }

// ---- Scrollbar ----

struct Scrollbar::State {
  Widget canvas;
  Widget target;
  bool vertical = true;
  int spacing = 0;
  int radius = 0;
  std::string button;
  std::string button_hover;
  bool auto_hide = false;
  // Set when set_view() takes the bar out of its grid, so a bar that other code removed is not
  // brought back.
  bool hidden = false;
  double first = 0.0;
  double last = 1.0;
  long long thumb = 0;
  bool pointer_over = false;
  double drag_offset = 0.0;  // where in the thumb the pointer took it, as a fraction of the whole
};

namespace {

// The length of the bar along its axis, less the spacing at both ends.
double track_length(const Scrollbar::State& s) {
  // The floor of 1 keeps pointer_fraction() from dividing by zero or by a negative length while
  // the bar is tiny. A bar 200 long with spacing 3 has a track of 194.
  const long long len = s.canvas.winfo(s.vertical ? "height" : "width");
  return std::max(1.0, static_cast<double>(len) - 2.0 * s.spacing);
}

// A bar too small for a thumb is left blank with thumb at 0. Otherwise the view fractions are
// mapped to the track: with track 194 and spacing 3, a view of 0.25 to 0.5 becomes 51.5 to 100.
void draw_scrollbar(Scrollbar::State& s) {
  if (!s.canvas.exists()) return;
  s.canvas.call("delete", {"all"});
  s.thumb = 0;
  const double across = static_cast<double>(s.canvas.winfo(s.vertical ? "width" : "height"));
  const double track = track_length(s);
  if (across < 2 * s.spacing + 1 || track < 2) return;
  double a = s.spacing + s.first * track;
  double b = s.spacing + s.last * track;
  // A long content would give a thumb too short to grab, so it is widened about its middle and
  // pushed back inside the track. With track 194 and spacing 3, a view of 0.98 to 1 maps to 193.12
  // to 197 and becomes 181 to 197. min_len is at most the track, which keeps the clamp's bounds in
  // order.
  const double min_len = std::min(track, 16.0);
  if (b - a < min_len) {
    const double mid = (a + b) / 2;
    a = std::clamp(mid - min_len / 2, static_cast<double>(s.spacing), s.spacing + track - min_len);
    b = a + min_len;
  }
  const double c1 = s.spacing;
  const double c2 = across - s.spacing - 1;
  const std::string& colour = s.pointer_over ? s.button_hover : s.button;
  const int r = std::min(s.radius, static_cast<int>((c2 - c1) / 2));
  s.thumb = s.vertical ? draw_shape(s.canvas, c1, a, c2, b - 1, r, colour)
                       : draw_shape(s.canvas, a, c1, b - 1, c2, r, colour);
}

// Does not touch the record or the thumb: the target answers with its real view through the scroll
// command, and that draws the thumb. Without an attached target a drag has no effect.
void move_target_to(const Scrollbar::State& s, double fraction) {
  if (s.target.empty() || !s.target.exists()) return;
  s.target.call(s.vertical ? "yview" : "xview", {"moveto", std::clamp(fraction, 0.0, 1.0)});
}

void set_view(Scrollbar::State& s, double first, double last) {
  s.first = std::clamp(first, 0.0, 1.0);
  s.last = std::clamp(last, s.first, 1.0);
  if (s.auto_hide) {
    const bool whole = s.first <= 0.0 && s.last >= 1.0;
    // grid remove keeps the cell's options, so the bare grid call below returns the bar to the
    // same place. A bar managed in another way, or not yet gridded, is left alone.
    if (whole && !s.hidden && s.canvas.winfo_text("manager") == "grid") {
      s.canvas.interp().call({"grid", "remove", s.canvas.path()});
      s.hidden = true;
    } else if (!whole && s.hidden) {
      s.canvas.interp().call({"grid", s.canvas.path()});
      s.hidden = false;
    }
  }
  draw_scrollbar(s);
}

double pointer_fraction(const Scrollbar::State& s, long long x, long long y) {
  const double pos = static_cast<double>(s.vertical ? y : x);
  return (pos - s.spacing) / track_length(s);
}

}  // namespace

Scrollbar::Scrollbar(const Widget& parent, ScrollbarOptions options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  const Palette& p = palette();
  s.vertical = options.orientation != "horizontal";
  s.spacing = options.border_spacing;
  s.radius = options.corner_radius;
  s.button = or_default(options.button_color, p.scrollbar_button);
  s.button_hover = or_default(options.button_hover_color, p.scrollbar_button_hover);
  s.auto_hide = options.auto_hide;
  const std::string trough = or_default(options.fill, background_of(parent));
  Widget::operator=(self_drawn_canvas(parent, trough, "normal", "sb", "arrow"));
  // The width option is the thickness. The 1 along the axis leaves the length to the geometry
  // manager's stretching instead of Tk's default canvas size.
  configure({{s.vertical ? "-width" : "-height", options.width}, {s.vertical ? "-height" : "-width", 1}});
  s.canvas = *this;

  const std::shared_ptr<State> state = state_;
  bind("<Configure>", [state] { draw_scrollbar(*state); });
  bind("<Enter>", [state] {
    state->pointer_over = true;
    draw_scrollbar(*state);
  });
  bind("<Leave>", [state] {
    state->pointer_over = false;
    draw_scrollbar(*state);
  });
  bind(
      "<Button-1>",
      [state](CallArgs& args) {
        if (!canvas_enabled(state->canvas)) return Flow::kContinue;
        const double f = pointer_fraction(*state, args.integer(0), args.integer(1));
        // With a view of 0.2 to 0.4, a press at 0.3 is on the thumb and keeps the offset 0.1 for
        // the drag. A press at 0.8 is on the trough: the offset becomes half the thumb, 0.1, and
        // the target moves to 0.7, which centres the thumb under the pointer.
        if (f >= state->first && f <= state->last) {
          state->drag_offset = f - state->first;
        } else {
          state->drag_offset = (state->last - state->first) / 2;
          move_target_to(*state, f - state->drag_offset);
        }
        return Flow::kContinue;
      },
      {"%x", "%y"});
  bind(
      "<B1-Motion>",
      [state](CallArgs& args) {
        if (!canvas_enabled(state->canvas)) return Flow::kContinue;
        move_target_to(*state, pointer_fraction(*state, args.integer(0), args.integer(1)) - state->drag_offset);
        return Flow::kContinue;
      },
      {"%x", "%y"});
}

// Links the two both ways: the bar drives the target's xview or yview, and the target calls a
// command with its first and last fractions. The bar's record holds the target's handle, while the
// command holds that record weakly.
void Scrollbar::attach(const Widget& target) const {
  state_->target = target;
  const std::weak_ptr<State> weak = state_;
  // The command goes with the target, which calls it; it does nothing once the scrollbar is gone.
  const std::string command = target.interp().add_command(
      [weak](CallArgs& args) {
        const std::shared_ptr<State> alive = weak.lock();
        if (!alive || !alive->canvas.exists() || args.size() < 2) return Flow::kContinue;
        set_view(*alive, args.obj(0).as_double(), args.obj(1).as_double());
        return Flow::kContinue;
      },
      target.path());
  target.configure({{state_->vertical ? "-yscrollcommand" : "-xscrollcommand", command}});
  const Widget canvas = *this;
  // If the bar is destroyed first, the target's option is emptied and it stops calling. The
  // direction is copied out, so the handler does not hold the record.
  canvas.interp().on_destroy(canvas.path(), [target, vertical = state_->vertical] {
    if (target.exists()) target.interp().try_call({target.path(), "configure",
                                                   vertical ? "-yscrollcommand" : "-xscrollcommand", ""});
  });
}

void Scrollbar::set(double first, double last) const { set_view(*state_, first, last); }

std::pair<double, double> Scrollbar::get() const { return {state_->first, state_->last}; }

bool Scrollbar::vertical() const { return state_->vertical; }

long long Scrollbar::thumb_item() const { return state_->thumb; }

// ---- TextBox ----

TextBox::TextBox(const Widget& parent, TextBoxOptions options) {
  const Palette& p = palette();
  const std::string outside = background_of(parent);
  const std::string fill = or_default(options.fill, p.text_box);
  const std::string colour = or_default(options.text_color, p.text);
  Widget::operator=(parent.create(
      "frame",
      {{"-bg", fill}, {"-highlightthickness", 0}, {"-bd", 0}, {"-width", options.width}, {"-height", options.height}},
      "txt"));
  detail::add_shaped_background(*this, outside, fill, or_default(options.border_color, p.frame_border),
                                options.border_width, options.corner_radius);
  // Grid would otherwise size the frame to its children, and the text asks for just 1 by 1
  // characters, so the requested width and height would be lost.
  grid_propagate(false);
  const int inset = std::max(options.border_width, options.corner_radius / 3) + 3;
  text_ = create("text", {{"-bd", 0},
                          {"-highlightthickness", 0},
                          {"-relief", "flat"},
                          {"-bg", fill},
                          {"-fg", colour},
                          {"-insertbackground", colour},
                          {"-selectbackground", p.button},
                          {"-selectforeground", p.button_text},
                          {"-inactiveselectbackground", p.button},
                          {"-font", options.font.is_null() ? default_font(interp()) : options.font},
                          {"-wrap", options.wrap},
                          {"-width", 1},
                          {"-height", 1},
                          {"-padx", 2},
                          {"-pady", 2}},
                  "in");
  detail::record_inner_widget(*this, text_);
  text_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", list({inset, 0})}, {"-pady", inset}});
  scrollbar_ = Scrollbar(*this, {.fill = fill, .auto_hide = true});
  scrollbar_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-padx", list({0, options.border_width + 2})},
                   {"-pady", inset}});
  grid_columnconfigure(0, {{"-weight", 1}});
  grid_rowconfigure(0, {{"-weight", 1}});
  scrollbar_.attach(text_);
  // Hides the bar at once; it returns when the text reports a partial view. This works because the
  // bar is already gridded.
  scrollbar_.set(0.0, 1.0);
}

// ---- ScrollableFrame ----

ScrollableFrame::ScrollableFrame(const Widget& parent, ScrollableFrameOptions options)
    : outer_(parent, FrameOptions{.fill = options.fill,
                                  .border_width = options.border_width,
                                  .border_color = options.border_color,
                                  .corner_radius = options.corner_radius}) {
  const std::string fill = outer_.fill();
  const int inset = options.border_width + (options.corner_radius + 1) / 3;
  canvas_ = outer_.create("canvas", {{"-bg", fill},
                                     {"-highlightthickness", 0},
                                     {"-bd", 0},
                                     {"-width", options.width},
                                     {"-height", options.height}},
                          "cv");
  canvas_.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", list({inset, 0})}, {"-pady", inset}});
  scrollbar_ = Scrollbar(outer_, {.fill = fill, .auto_hide = true});
  scrollbar_.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "ns"}, {"-pady", inset}, {"-padx", list({2, inset})}});
  outer_.grid_columnconfigure(0, {{"-weight", 1}});
  outer_.grid_rowconfigure(0, {{"-weight", 1}});

  const Frame inside(canvas_, FrameOptions{.fill = fill, .corner_radius = 0});
  // This object stands for the inner frame: widgets made with it as parent land inside the
  // scrolled area.
  Widget::operator=(inside);
  const long long window = canvas_.call("create", {"window", 0, 0, "-window", inside.path(), "-anchor", "nw"}).as_int();
  scrollbar_.attach(canvas_);
  const Widget canvas = canvas_;
  canvas_.bind(
      "<Configure>",
      [canvas, window](CallArgs& args) {
        // The content is kept as wide as the canvas, so it scrolls vertically; its height is left
        // to its children.
        canvas.call("itemconfigure", {window, "-width", args.integer(0)});
        return Flow::kContinue;
      },
      {"%w"}, true);
  // The scrolled area follows the content's size. It starts at 0,0, where the frame's top left
  // corner is anchored, and a changed area makes the canvas report its view to the scrollbar.
  inside.bind("<Configure>", [canvas] {
    const std::vector<std::string> box = canvas.call("bbox", {"all"}).strings();
    if (box.size() == 4) canvas.configure({{"-scrollregion", list({0, 0, box[2], box[3]})}});
  });

  // The mouse wheel scrolls while the pointer is over any part of the frame. The binding sits on the
  // top-level window (so it reaches every child made later) and goes with it.
  const Widget top(interp(), outer_.winfo_text("toplevel"));
  const std::string outer_path = outer_.path();
  const ScrollableFrame self = *this;
  auto wheel = [self, outer_path](long long x, long long y, int units) {
    if (!self.canvas_.exists()) return;
    // winfo containing wants screen coordinates, hence %X and %Y and not %x and %y in the
    // bindings.
    const std::string over = self.interp().call({"winfo", "containing", x, y}).str();
    // The added dot keeps siblings out: for .a.f1 the prefix .a.f1. matches .a.f1.x but not
    // .a.f10.
    if (over != outer_path && over.rfind(outer_path + ".", 0) != 0) return;
    self.scroll(units);
  };
  // X11 delivers wheel turns as presses of button 4 (up) and button 5 (down), while <MouseWheel>
  // carries a signed delta of which just the sign is used here.
  interp().bind(
      top.path(), "<Button-4>",
      [wheel](CallArgs& args) {
        wheel(args.integer(0), args.integer(1), -1);
        return Flow::kContinue;
      },
      {"%X", "%Y"}, true, top.path());
  interp().bind(
      top.path(), "<Button-5>",
      [wheel](CallArgs& args) {
        wheel(args.integer(0), args.integer(1), 1);
        return Flow::kContinue;
      },
      {"%X", "%Y"}, true, top.path());
  interp().bind(
      top.path(), "<MouseWheel>",
      [wheel](CallArgs& args) {
        wheel(args.integer(0), args.integer(1), args.integer(2) > 0 ? -1 : 1);
        return Flow::kContinue;
      },
      {"%X", "%Y", "%D"}, true, top.path());
}

// Negative units scroll up. The canvas is given no -yscrollincrement, so a unit is a tenth of its
// visible height.
void ScrollableFrame::scroll(int units) const {
  const std::vector<Obj> view = canvas_.call("yview").elements();
  if (view.size() == 2 && view[0].as_double() <= 0.0 && view[1].as_double() >= 1.0) return;  // all shows
  canvas_.call("yview", {"scroll", units, "units"});
}

}  // namespace zelpan::tk::themed
