/*
 * Builds the basic dark widgets from plain Tk ones and draws curved shapes behind them as canvas
 * polygons. A constructor works out its colours from its options, the palette and
 * background_of(parent), creates the Tk widget, and shares a record with the bindings that redraw
 * it later. Two process-wide tables, keyed by the raw interpreter pointer, remember which
 * interpreters are styled and which paths are containers; destroy handlers take the entries out
 * again. setup() comes before make_root(), and a parent must have its colour before its children,
 * which read it while being made.
 */
#include "tk/themed.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "tk/fonts.h"
#include "tk/themed_shapes.h"

namespace zelpan::tk::themed {

using detail::add_shaped_background;
using detail::draw_shape;

namespace {

// The "dark" appearance of the "dark-blue" colour theme.
const Palette kDarkBlue = {
    .window = "#1e1f22",
    .frame = "#2a2c30",
    .frame_border = "#4a5260",
    .text = "#dce4ee",
    .button = "#24589a",
    .button_hover = "#1b4477",
    .button_text = "#dce4ee",
    .entry = "#30333a",
    .entry_border = "#4f5763",
    .entry_text = "#dce4ee",
    .placeholder = "#8b929c",
    .disabled_text = "#7d838c",
    .check_border = "#949a9f",
    .scrollbar_button = "#4a4d50",
    .scrollbar_button_hover = "#5c6065",
    .text_box = "#1d1e1e",
};

std::string g_appearance = "dark";
std::string g_theme = "dark-blue";

// Interpreters set up for the layer, and the themed containers of each, by window path. An entry goes
// when its window is destroyed (the root's going removes the interpreter's entries).
std::set<const Tcl_Interp*>& set_up() {
  static std::set<const Tcl_Interp*> interps;
  return interps;
}

std::map<const Tcl_Interp*, std::set<std::string>>& containers() {
  static std::map<const Tcl_Interp*, std::set<std::string>> paths;
  return paths;
}

// The destroy handler captures the raw pointer and the path by value, so it needs no live Widget
// when it runs. It looks the interpreter up afresh: once "." has gone the whole entry is erased,
// and a handler that runs after that finds nothing and returns.
void register_container(const Widget& widget) {
  const Tcl_Interp* raw = widget.interp().raw();
  containers()[raw].insert(widget.path());
  const std::string path = widget.path();
  widget.interp().on_destroy(path, [raw, path] {
    auto it = containers().find(raw);
    if (it == containers().end()) return;
    it->second.erase(path);
    if (path == ".") containers().erase(it);
  });
}

}  // namespace

Obj detail::default_font(Interp& interp) { return font(interp, "Segoe UI", 11); }

namespace detail {

// Returns x, y pairs for a closed polygon whose corners are made of short chords. For a box from
// 0,0 to 100,28 with r = 6, steps is 3 and each corner gives 4 points: 16 points, 32 numbers.
std::vector<double> rounded_outline(double x1, double y1, double x2, double y2, double r) {
  // The radius can be at most half the shorter side, or neighbouring arcs would cross. A box
  // turned inside out has negative halves; the outer max makes those 0, and the four plain corners
  // are returned.
  r = std::max(0.0, std::min({r, (x2 - x1) / 2, (y2 - y1) / 2}));
  if (r < 1) return {x1, y1, x2, y1, x2, y2, x1, y2};
  constexpr double kPi = 3.14159265358979323846;
  const int steps = std::clamp(static_cast<int>(r / 2), 3, 16);
  // Listed in the order the loop turns: top right, bottom right, bottom left, top left. Another
  // order would pair a centre with the wrong quarter turn and make the outline cross itself.
  const double centres[4][2] = {{x2 - r, y1 + r}, {x2 - r, y2 - r}, {x1 + r, y2 - r}, {x1 + r, y1 + r}};
  std::vector<double> points;
  for (int corner = 0; corner < 4; ++corner) {
    const double start = -kPi / 2 + corner * kPi / 2;  // top-right corner first, clockwise on screen
    for (int i = 0; i <= steps; ++i) {
      const double a = start + (kPi / 2) * i / steps;
      points.push_back(centres[corner][0] + r * std::cos(a));
      points.push_back(centres[corner][1] + r * std::sin(a));
    }
  }
  return points;
}

// Adds one polygon and returns its item id, which callers keep to delete or replace the shape. A
// Tk polygon has no outline unless asked; one in the fill colour paints the edge pixels as well.
long long draw_shape(const Widget& canvas, double x1, double y1, double x2, double y2, double r,
                     const std::string& fill, const std::string& disabled_fill) {
  std::vector<Obj> words = {Obj::text(canvas.path()), Obj::text("create"), Obj::text("polygon")};
  for (double v : rounded_outline(x1, y1, x2, y2, r)) words.push_back(Obj::real(v));
  for (const char* option : {"-fill", "-outline"}) {
    words.push_back(Obj::text(option));
    words.push_back(Obj::text(fill));
  }
  // With no disabled colour the options are left out, and the polygon keeps its normal colour
  // while the canvas is disabled. The check box relies on this for the inside of an empty box.
  if (!disabled_fill.empty()) {
    for (const char* option : {"-disabledfill", "-disabledoutline"}) {
      words.push_back(Obj::text(option));
      words.push_back(Obj::text(disabled_fill));
    }
  }
  return canvas.interp().call(words).as_int();
}

void draw_shaped_background(const ShapedBackground& shape, long long w, long long h) {
  const Widget& canvas = shape.canvas;
  canvas.call("delete", {"all"});
  if (w < 2 || h < 2) return;
  const double x2 = static_cast<double>(w - 1);
  const double y2 = static_cast<double>(h - 1);
  if (shape.border_width > 0) {
    // The border is the rim left visible between two filled shapes, so the larger must be drawn
    // first. With radius 6 and width 2 in a 140 by 28 area, the inner one runs from 2,2 to 137,25
    // with radius 4, which keeps the rim even round the corners.
    draw_shape(canvas, 0, 0, x2, y2, shape.radius, shape.border);
    const double b = shape.border_width;
    draw_shape(canvas, b, b, x2 - b, y2 - b, std::max(0, shape.radius - shape.border_width), shape.fill);
  } else {
    draw_shape(canvas, 0, 0, x2, y2, shape.radius, shape.fill);
  }
}

// The <Configure> binding holds a reference to the record, so a caller may drop the returned
// pointer, as Entry does, and the shape still follows the size. A caller that keeps it, as Frame
// does, can change the record and redraw.
std::shared_ptr<ShapedBackground> add_shaped_background(const Widget& frame, const std::string& outside,
                                                        const std::string& fill, const std::string& border,
                                                        int border_width, int radius) {
  auto shape = std::make_shared<ShapedBackground>();
  shape->canvas = frame.create("canvas", {{"-bg", outside}, {"-highlightthickness", 0}, {"-bd", 0}}, "bg");
  shape->fill = fill;
  shape->border = border;
  shape->border_width = border_width;
  shape->radius = radius;
  // place sizes the canvas from the frame and asks for no space in return, so the canvas does not
  // affect the size the frame requests.
  shape->canvas.place({{"-x", 0}, {"-y", 0}, {"-relwidth", 1}, {"-relheight", 1}});
  frame.interp().call({"lower", shape->canvas.path()});
  shape->canvas.bind(
      "<Configure>",
      [shape](CallArgs& args) {
        draw_shaped_background(*shape, args.integer(0), args.integer(1));
        return Flow::kContinue;
      },
      {"%w", "%h"});
  return shape;
}

}  // namespace detail

void set_appearance_mode(std::string_view mode) {
  if (mode != "dark") throw std::invalid_argument("unknown appearance mode: " + std::string(mode));
  g_appearance = std::string(mode);
}

void set_default_color_theme(std::string_view theme) {
  if (theme != "dark-blue") throw std::invalid_argument("unknown colour theme: " + std::string(theme));
  g_theme = std::string(theme);
}

const std::string& appearance_mode() { return g_appearance; }
const std::string& color_theme() { return g_theme; }
const Palette& palette() { return kDarkBlue; }

// The interpreter is marked after the Tk calls, so if one of them throws, the next setup() tries
// the whole sequence again. The theme must be chosen first because ttk::style configure and map
// act on the theme in use.
void setup(Interp& interp) {
  const Tcl_Interp* raw = interp.raw();
  if (set_up().count(raw)) return;
  const Palette& p = palette();
  interp.call({"ttk::style", "theme", "use", "clam"});
  interp.call({"ttk::style", "configure", ".", "-background", p.window, "-foreground", p.text, "-fieldbackground",
               p.entry, "-bordercolor", p.frame_border, "-lightcolor", p.frame, "-darkcolor", p.frame,
               "-troughcolor", p.frame, "-selectbackground", p.button, "-selectforeground", p.button_text,
               "-insertcolor", p.text, "-font", detail::default_font(interp)});
  // ttk takes the first state that matches, so a disabled widget under the pointer gets the window
  // colour, not the active one.
  interp.call({"ttk::style", "map", ".", "-background", list({"disabled", p.window, "active", p.frame})});
  set_up().insert(raw);
  // Without this, a later interpreter allocated at the same address would be taken for one already
  // set up.
  interp.on_destroy(".", [raw] { set_up().erase(raw); });
}

bool is_container(const Widget& widget) {
  if (widget.empty()) return false;
  const auto it = containers().find(widget.interp().raw());
  return it != containers().end() && it->second.count(widget.path()) > 0;
}

Window make_root(Interp& interp) {
  Window root(interp, ".");
  root.configure({{"-bg", palette().window}});
  register_container(root);
  return root;
}

Window make_toplevel(const Widget& parent) {
  Window top = Window::create_toplevel(parent, {{"-bg", palette().window}});
  register_container(top);
  return top;
}

namespace {
// The Tcl array that maps a wrapper's path to its inner widget's path; it goes with the interpreter.
std::string inner_widget_slot(std::string_view wrapper_path) {
  return "zelpan_themed_inner(" + std::string(wrapper_path) + ")";
}
}  // namespace

void detail::record_inner_widget(const Widget& wrapper, const Widget& inner) {
  wrapper.interp().set_var(inner_widget_slot(wrapper.path()), inner.path());
}

std::optional<std::string> inner_widget(Interp& interp, std::string_view wrapper_path) {
  return interp.get_var(inner_widget_slot(wrapper_path));
}

std::string background_of(const Widget& widget) {
  try {
    return widget.cget("-bg").str();
  } catch (const TclError&) {
  }
  // A ttk widget has no "-bg": its style (or its class's style) says its background.
  Interp& interp = widget.interp();
  std::string style;
  if (const std::optional<Obj> named = interp.try_call({widget.path(), "cget", "-style"})) style = named->str();
  // An unset -style is empty, and ttk then styles the widget by its class name, such as TFrame, so
  // the class serves as the style to look up.
  if (style.empty()) {
    if (const std::optional<Obj> cls = interp.try_call({"winfo", "class", widget.path()})) style = cls->str();
  }
  if (!style.empty()) {
    const std::optional<Obj> colour = interp.try_call({"ttk::style", "lookup", style, "-background"});
    if (colour && !colour->str().empty()) return colour->str();
  }
  return palette().window;
}

// ---- Frame ----

Frame::Frame(const Widget& parent, FrameOptions options) {
  const std::string outside = background_of(parent);
  fill_ = options.fill.empty() ? palette().frame : options.fill == kTransparent ? outside : options.fill;
  const std::string border = options.border_color.empty() ? palette().frame_border : options.border_color;
  Widget::operator=(parent.create("frame",
                                  {{"-bg", fill_},
                                   {"-highlightthickness", 0},
                                   {"-bd", 0},
                                   {"-width", options.width},
                                   {"-height", options.height}},
                                  "frm"));
  // Corners show only where fill and surroundings differ. A transparent frame without a border
  // therefore gets no canvas even at the default radius of 6, and set_border() throws for it. The
  // colours are compared as text, so two spellings of one colour count as different.
  const bool rounded = options.corner_radius > 0 && fill_ != outside;
  if (rounded || options.border_width > 0) {
    shape_ = add_shaped_background(*this, outside, fill_, border, options.border_width, options.corner_radius);
  }
  register_container(*this);
}

// The change goes into the shared record, which the <Configure> binding reads too, so the new
// border survives later resizes. Before the window is laid out Tk reports a size of 1, and nothing
// is drawn until a larger size arrives.
void Frame::set_border(std::string_view colour, int width) const {
  if (!shape_) throw std::logic_error("a frame without a drawn background has no border to set");
  shape_->border = std::string(colour);
  shape_->border_width = width;
  const Widget& canvas = shape_->canvas;
  if (canvas.exists()) draw_shaped_background(*shape_, canvas.winfo("width"), canvas.winfo("height"));
}

// ---- Label ----

struct Label::State {
  bool canvas = false;
  long long text_item = 0;
  long long shape_item = 0;
  std::string fill;
  int radius = 0;
  int padx = 0;
  int pady = 0;
  int width = 0;
  int height = 0;
  std::string anchor;
};

namespace {

// Where the text of a canvas label stands for its anchor: at the edge the anchor names, less the inner
// space, or in the middle.
std::pair<double, double> anchor_point(std::string_view anchor, double w, double h, int padx, int pady) {
  // For a 100 by 30 label with padx 8 and pady 4, "w" gives 8,15, "sw" gives 8,26 and "center"
  // gives 50,15.
  double x = w / 2;
  double y = h / 2;
  if (anchor == "center") return {x, y};  // its letters are not compass points
  if (anchor.find('w') != std::string_view::npos) x = padx;
  if (anchor.find('e') != std::string_view::npos) x = w - padx;
  if (anchor.find('n') != std::string_view::npos) y = pady;
  if (anchor.find('s') != std::string_view::npos) y = h - pady;
  return {x, y};
}

void layout_canvas_label(const Widget& canvas, Label::State& s);

}  // namespace

Label::Label(const Widget& parent, LabelOptions options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  const std::string outside = background_of(parent);
  const std::string colour = options.text_color.empty() ? palette().text : options.text_color;
  const Obj text_font = options.font.is_null() ? detail::default_font(parent.interp()) : options.font;
  s.canvas = !(options.fill.empty() || options.fill == kTransparent);
  if (!s.canvas) {
    Widget::operator=(parent.create("label",
                                    {{"-text", options.text},
                                     {"-bg", outside},
                                     {"-fg", colour},
                                     {"-font", text_font},
                                     {"-padx", options.padx},
                                     {"-pady", options.pady},
                                     {"-wraplength", options.wraplength},
                                     {"-justify", options.justify},
                                     {"-anchor", options.anchor},
                                     {"-bd", 0},
                                     {"-highlightthickness", 0}},
                                    "lbl"));
    return;
  }
  s.fill = options.fill;
  s.radius = options.corner_radius;
  s.padx = options.padx;
  s.pady = options.pady;
  s.width = options.width;
  s.height = options.height;
  s.anchor = options.anchor;
  Widget::operator=(parent.create("canvas", {{"-bg", outside}, {"-highlightthickness", 0}, {"-bd", 0}}, "lbl"));
  // Created at 0,0 because its place depends on its measured size. The item gets the same anchor
  // that anchor_point() later uses, so the named edge of the text lands on the point computed for
  // that edge.
  s.text_item = call("create", {"text", 0, 0, "-text", options.text, "-fill", colour, "-font", text_font, "-width",
                                options.wraplength, "-justify", options.justify, "-anchor", options.anchor})
                    .as_int();
  layout_canvas_label(*this, s);
}

namespace {

// Measures the text, sizes the canvas to it, draws the shape afresh and puts the text in place.
// The size comes from differences between the box's corners, so it does not matter where the text
// stands when measured.
void layout_canvas_label(const Widget& canvas, Label::State& s) {
  const std::vector<Obj> box = canvas.call("bbox", {s.text_item}).elements();
  long long text_w = 0;
  long long text_h = 0;
  if (box.size() == 4) {
    text_w = box[2].as_int() - box[0].as_int();
    text_h = box[3].as_int() - box[1].as_int();
  }
  // A fixed size is the least the label takes: a text that needs more grows it rather than be cut.
  const long long w = std::max<long long>(s.width, text_w + 2LL * s.padx);
  // With height 28 and pady 4, a text 17 high needs 25 and the label stays 28; one 40 high makes
  // it 48.
  const long long h = std::max<long long>(s.height, text_h + 2LL * s.pady);
  canvas.configure({{"-width", w}, {"-height", h}});
  if (s.shape_item != 0) canvas.call("delete", {s.shape_item});
  s.shape_item = draw_shape(canvas, 0, 0, static_cast<double>(w - 1), static_cast<double>(h - 1), s.radius, s.fill);
  // The new polygon is on top of the stack and would hide the text.
  canvas.call("raise", {s.text_item});
  const auto [x, y] = anchor_point(s.anchor, static_cast<double>(w), static_cast<double>(h), s.padx, s.pady);
  canvas.call("coords", {s.text_item, x, y});
}

}  // namespace

void Label::set_text(std::string_view text) const {
  if (!state_->canvas) {
    configure({{"-text", text}});
    return;
  }
  // The new text may need another size, so the layout runs again; the label can also shrink back,
  // down to its fixed size.
  call("itemconfigure", {state_->text_item, "-text", text});
  layout_canvas_label(*this, *state_);
}

std::string Label::text() const {
  if (!state_->canvas) return cget("-text").str();
  return call("itemcget", {state_->text_item, "-text"}).str();
}

long long Label::text_item() const { return state_->canvas ? state_->text_item : 0; }

// ---- Button ----

namespace {

RoundedButtonOptions button_options(const Widget& parent, ButtonOptions o) {
  const Palette& p = palette();
  RoundedButtonOptions r;
  r.width = o.width;
  r.height = o.height;
  r.radius = o.corner_radius;
  r.fill = o.fill.empty() ? p.button : std::move(o.fill);
  r.hover = o.hover.empty() ? p.button_hover : std::move(o.hover);
  r.text_color = o.text_color.empty() ? p.button_text : std::move(o.text_color);
  r.font = o.font.is_null() ? detail::default_font(parent.interp()) : o.font;
  r.disabled_text_color = p.disabled_text;
  r.state = std::move(o.state);
  r.min_font_size = o.min_font_size;
  return r;
}

}  // namespace

Button::Button(const Widget& parent, std::string_view text, std::function<void()> command, ButtonOptions options)
    : TkRoundedButton(parent, text, std::move(command), button_options(parent, std::move(options))) {}

// ---- Entry ----

struct Entry::State {
  std::unique_ptr<Variable> owned;
  Variable* variable = nullptr;
  Widget entry;
  Widget placeholder;
  bool has_placeholder = false;
  bool focused = false;
  bool shown = false;
};

namespace {

// Must run after a change of the variable's text or of the focus. An empty entry with a
// placeholder shows it, gaining the focus hides it, and losing the focus brings it back if nothing
// was typed.
void update_placeholder(Entry::State& s) {
  const bool show = s.has_placeholder && !s.focused && s.variable->get().empty();
  if (show == s.shown) return;
  s.shown = show;
  if (show) {
    // -in ties the label to the entry although both are children of the outer frame, so it covers
    // the entry and follows its size.
    s.placeholder.place({{"-in", s.entry}, {"-x", 0}, {"-y", 0}, {"-relwidth", 1}, {"-relheight", 1}});
    s.placeholder.interp().call({"raise", s.placeholder.path()});
  } else {
    s.placeholder.interp().call({"place", "forget", s.placeholder.path()});
  }
}

}  // namespace

Entry::Entry(const Widget& parent, EntryOptions options) : state_(std::make_shared<State>()) {
  State& s = *state_;
  const Palette& p = palette();
  const std::string outside = background_of(parent);
  const std::string fill = options.fill.empty() ? p.entry : options.fill;
  const std::string border = options.border_color.empty() ? p.entry_border : options.border_color;
  const std::string colour = options.text_color.empty() ? p.entry_text : options.text_color;
  const std::string placeholder_colour = options.placeholder_color.empty() ? p.placeholder : options.placeholder_color;
  const Obj text_font = options.font.is_null() ? detail::default_font(parent.interp()) : options.font;
  Interp& interp = parent.interp();

  if (options.textvariable != nullptr) {
    s.variable = options.textvariable;
  } else {
    s.owned = std::make_unique<Variable>(interp);
    s.variable = s.owned.get();
  }
  Widget::operator=(parent.create(
      "frame",
      {{"-bg", fill}, {"-highlightthickness", 0}, {"-bd", 0}, {"-width", options.width}, {"-height", options.height}},
      "ent"));
  add_shaped_background(*this, outside, fill, border, options.border_width, options.corner_radius);
  // Keeps the square-cornered Tk entry clear of the curve and the border. With radius 6 and border
  // 2, inset_x is max(3, 2) + 4 = 7 and inset_y is 3, so a 140 by 28 box holds an entry of 126 by
  // 22.
  const int inset_x = std::max(options.corner_radius / 2, options.border_width) + 4;
  const int inset_y = options.border_width + 1;
  s.entry = create("entry", {{"-textvariable", s.variable->name()},
                             {"-bd", 0},
                             {"-highlightthickness", 0},
                             {"-relief", "flat"},
                             {"-bg", fill},
                             {"-fg", colour},
                             {"-disabledbackground", fill},
                             {"-readonlybackground", fill},
                             {"-insertbackground", colour},
                             {"-selectbackground", p.button},
                             {"-selectforeground", p.button_text},
                             {"-font", text_font}},
                   "in");
  detail::record_inner_widget(*this, s.entry);
  s.entry.place({{"-x", inset_x},
                 {"-y", inset_y},
                 {"-relwidth", 1},
                 {"-width", -2 * inset_x},
                 {"-relheight", 1},
                 {"-height", -2 * inset_y}});
  s.has_placeholder = !options.placeholder_text.empty();
  s.placeholder = create("label", {{"-text", options.placeholder_text},
                                   {"-bg", fill},
                                   {"-fg", placeholder_colour},
                                   {"-font", text_font},
                                   {"-anchor", "w"},
                                   {"-bd", 0},
                                   {"-padx", 0},
                                   {"-pady", 0},
                                   {"-highlightthickness", 0},
                                   {"-cursor", "xterm"}},
                         "ph");

  // Two kinds of reference: the focus bindings hold the record and go with the window, while the
  // variable's callback holds it weakly, because a caller's variable can outlive the entry and
  // must not keep its record.
  const std::shared_ptr<State> state = state_;
  const std::weak_ptr<State> weak = state_;
  s.variable->on_write([weak] {
    if (const std::shared_ptr<State> alive = weak.lock()) update_placeholder(*alive);
  });
  s.entry.bind("<FocusIn>", [state] {
    state->focused = true;
    update_placeholder(*state);
  }, true);
  s.entry.bind("<FocusOut>", [state] {
    state->focused = false;
    update_placeholder(*state);
  }, true);
  const Widget entry = s.entry;
  // The label lies over the entry and takes its clicks, so it passes the focus on; <FocusIn> then
  // removes the label.
  s.placeholder.bind("<Button-1>", [entry] { entry.focus(); });
  update_placeholder(s);
}

std::string Entry::get() const { return state_->variable->get(); }

// Writes the variable rather than the widget: Tk updates the entry through -textvariable, and the
// write callback settles the placeholder.
void Entry::set(std::string_view text) const { state_->variable->set(text); }

Widget Entry::inner() const { return state_->entry; }

bool Entry::placeholder_shown() const { return state_->shown; }

}  // namespace zelpan::tk::themed
