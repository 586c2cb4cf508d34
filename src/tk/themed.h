// The themed widget layer: our own dark widgets with curved corners, drawn with Tk canvases over the
// ttk theme "clam". The appearance ("dark") and the colour theme ("dark-blue") are set once per process,
// before the first themed root window; the palette follows from them.
//
// How the widgets are made, so that new kinds (text box, check box, radio button, scrollbar, scrollable
// frame) follow the same pattern:
//  - A widget with a fill and rounded corners is a Tk frame whose background is its fill, with a canvas
//    placed over its whole area and lowered below its children; the canvas's background is the colour
//    around the widget (its parent's background) and it draws the rounded shape (circular corners of the
//    given radius) in the fill and border colours whenever its size changes. Children sit on the fill, so
//    their background is the frame's. A label with a fill is a canvas that draws the shape and its text.
//  - A child's background is its parent's "-bg" (ttk parents, which have none, give the window colour):
//    "transparent" means exactly that.
//  - State a widget needs (texts, colours, variables) lives in a shared record held by the commands that
//    the widget's bindings call; those commands go with the window, and the record with them.
// Themed containers (root, top-level windows, frames, the inside of scrollable frames) are registered so
// that widget factories can ask is_container. Check boxes, radio buttons, scrollbars and text boxes are in
// themed_controls.h. The event-loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tk/interp.h"
#include "tk/rounded_button.h"
#include "tk/widget.h"

namespace zelpan::tk::themed {

inline constexpr std::string_view kTransparent = "transparent";

struct Palette {
  std::string window;         // root and top-level windows
  std::string frame;          // frames
  std::string frame_border;
  std::string text;
  std::string button;
  std::string button_hover;
  std::string button_text;
  std::string entry;
  std::string entry_border;
  std::string entry_text;
  std::string placeholder;
  std::string disabled_text;  // texts of disabled buttons, check boxes and radio buttons
  std::string check_border;   // the box of an unchecked check box, the ring of an unselected radio button
  std::string scrollbar_button;
  std::string scrollbar_button_hover;
  std::string text_box;       // text boxes
};

// Process-wide appearance and colour theme. Only "dark" and "dark-blue" exist; another name throws
// std::invalid_argument and leaves the setting as it was.
void set_appearance_mode(std::string_view mode);
void set_default_color_theme(std::string_view theme);
const std::string& appearance_mode();
const std::string& color_theme();
const Palette& palette();

// Makes `interp` ready for themed widgets: selects the ttk theme "clam" and gives its base styles the
// palette. Throws TclError when Tk lacks what the layer needs. Does nothing the second time.
void setup(Interp& interp);

// True for the themed root, top-level windows and frames.
bool is_container(const Widget& widget);

// The themed root window: "." in the window colour. REQUIRES: setup(interp).
Window make_root(Interp& interp);
// A themed top-level window under `parent`.
Window make_toplevel(const Widget& parent);

// The inner Tk widget of a themed entry or text box (its Entry or Text), by the wrapper's path; none for any
// other widget. The wrappers record their inner widget on the interpreter when they are made.
std::optional<std::string> inner_widget(Interp& interp, std::string_view wrapper_path);

namespace detail {
void record_inner_widget(const Widget& wrapper, const Widget& inner);
}  // namespace detail

// Background of `widget` as its children should take it: its "-bg"; for a ttk widget its style's
// background; the window colour when neither says.
std::string background_of(const Widget& widget);

struct FrameOptions {
  std::string fill{};  // empty: the palette's frame colour; kTransparent: the parent's background
  int border_width = 0;
  std::string border_color{};  // empty: the palette's frame border
  int corner_radius = 6;
  int width = 0;  // requested size in pixels; 0 leaves it to the content
  int height = 0;
};

namespace detail {
struct ShapedBackground;
}  // namespace detail

class Frame : public Widget {
 public:
  explicit Frame(const Widget& parent, FrameOptions options = {});
  // The colour children sit on.
  const std::string& fill() const { return fill_; }
  // Draws the border anew in `colour` and `width` pixels. Throws std::logic_error for a frame made without corners
  // or border (it draws no background of its own).
  void set_border(std::string_view colour, int width) const;

 private:
  std::string fill_;
  std::shared_ptr<detail::ShapedBackground> shape_;
};

struct LabelOptions {
  std::string text{};
  std::string text_color{};  // empty: the palette's text colour
  std::string fill = std::string(kTransparent);
  int corner_radius = 0;
  Obj font{};  // null: "Segoe UI" 11
  int padx = 0;  // inner space between the edge and the text
  int pady = 0;
  int width = 0;   // size in pixels (labels with a fill), grown to the text plus the inner space when that needs more
  int height = 0;
  int wraplength = 0;
  std::string justify = "left";
  std::string anchor = "center";
};

// A transparent label is a Tk label on its parent's background; a label with a fill is a canvas that
// draws the rounded fill and the text.
class Label : public Widget {
 public:
  Label(const Widget& parent, LabelOptions options);
  void set_text(std::string_view text) const;
  std::string text() const;
  // The canvas text item of a label with a fill (0 for a transparent label).
  long long text_item() const;

  struct State;  // shared with the label's drawing helpers

 private:
  std::shared_ptr<State> state_;
};

struct ButtonOptions {
  int width = 140;
  int height = 28;
  int corner_radius = 6;
  std::string fill{};  // empty: palette colours
  std::string hover{};
  std::string text_color{};
  Obj font{};  // null: "Segoe UI" 11
  std::string state = "normal";  // or "disabled"
  int min_font_size = 0;  // see RoundedButtonOptions
};

// The themed button: a TkRoundedButton in the palette's colours. Disabled ("configure -state disabled",
// or the option), it keeps its fill and greys its text.
class Button : public TkRoundedButton {
 public:
  Button(const Widget& parent, std::string_view text, std::function<void()> command, ButtonOptions options = {});
};

struct EntryOptions {
  int width = 140;
  int height = 28;
  int corner_radius = 6;
  int border_width = 2;
  std::string fill{};  // empty: palette colours
  std::string border_color{};
  std::string text_color{};
  std::string placeholder_text{};
  std::string placeholder_color{};
  Obj font{};  // null: "Segoe UI" 11
  // The variable that holds the text; null: the entry makes its own. REQUIRES: it outlives the entry.
  Variable* textvariable = nullptr;
};

// An entry in a rounded, bordered box. The placeholder text shows while the entry is empty and does not
// have the focus; it is drawn over the entry and never becomes part of its text or its variable.
class Entry : public Widget {
 public:
  Entry(const Widget& parent, EntryOptions options = {});
  std::string get() const;
  void set(std::string_view text) const;
  // The Tk entry inside the box (for focus, bindings and selection).
  Widget inner() const;
  bool placeholder_shown() const;

  struct State;  // shared with the entry's bindings

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zelpan::tk::themed
