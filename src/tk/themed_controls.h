// More widgets of the themed layer (themed.h says how themed widgets are made): check boxes, radio buttons,
// scrollbars, text boxes and scrollable frames.
//  - Check boxes, radio buttons and scrollbars are single canvases that draw themselves. Their canvas's
//    own "-state" option disables them, as for the themed button: code that knows only a widget path
//    enables and disables them with "configure -state", and a disabled one ignores the pointer and shows
//    its disabled colours.
//  - Check boxes and radio buttons keep their value in a shared Variable, so that several widgets (and the
//    code that reads the filters) see one value; writes from anywhere redraw them.
//  - A text box is a rounded frame with a Tk text widget inside (reach it through text()) and a scrollbar
//    that shows only while the text does not fit. A scrollable frame is a frame whose inside scrolls; its
//    own path is the inside, so children are made on it directly, while pack/grid/place place the outside.
// The event-loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "tk/interp.h"
#include "tk/themed.h"
#include "tk/widget.h"

namespace zelpan::tk::themed {

struct CheckBoxOptions {
  std::string text{};
  // Holds "1" while checked and "0" while not (any other value reads as unchecked). Null: the check box
  // makes its own.
  std::shared_ptr<Variable> variable{};
  // Runs after a click has changed the variable.
  std::function<void()> command{};
  std::string text_color{};    // empty: the palette's text colour
  std::string text_color_disabled{};  // the text while disabled; empty: the palette's disabled text
  std::string fill{};          // the checked box; empty: the palette's button colour
  std::string hover{};         // empty: the palette's button hover colour
  std::string border_color{};  // the unchecked box; empty: the palette's check border
  std::string check_color{};   // the tick; empty: the palette's button text colour
  Obj font{};                  // null: "Segoe UI" 11
  int box_size = 24;
  int corner_radius = 6;
  int border_width = 3;
  int gap = 6;  // between the box and the text
  std::string state = "normal";
};

// A rounded box, with a tick while checked, and its text to the right. A click anywhere on it toggles the
// variable and then runs the command.
class CheckBox : public Widget {
 public:
  CheckBox(const Widget& parent, CheckBoxOptions options = {});
  bool checked() const;
  // Writes the variable (the command does not run).
  void set_checked(bool on) const;
  const std::shared_ptr<Variable>& variable() const;
  // The canvas items of the box and the text (for tests).
  long long box_item() const;
  long long text_item() const;

  struct State;  // shared with the check box's bindings

 private:
  std::shared_ptr<State> state_;
};

struct RadioButtonOptions {
  std::string text{};
  // REQUIRES: not null; shared by the radio buttons of one choice.
  std::shared_ptr<Variable> variable{};
  std::string value{};  // what the variable holds while this button is chosen
  std::function<void()> command{};
  std::string text_color{};    // empty: the palette's text colour
  std::string fill{};          // the ring of the chosen button; empty: the palette's button colour
  std::string hover{};         // empty: the palette's button hover colour
  std::string border_color{};  // the ring of the other buttons; empty: the palette's check border
  Obj font{};                  // null: "Segoe UI" 11
  int size = 22;
  int border_width_unchecked = 3;
  int border_width_checked = 6;
  int gap = 6;
  std::string state = "normal";
};

// A ring, thick in the fill colour while the variable holds this button's value, and its text. A click
// sets the variable to the value and then runs the command.
class RadioButton : public Widget {
 public:
  RadioButton(const Widget& parent, RadioButtonOptions options);
  bool selected() const;
  long long ring_item() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

struct ScrollbarOptions {
  std::string orientation = "vertical";  // or "horizontal"
  int width = 16;                         // across the bar (the height of a horizontal one)
  int corner_radius = 6;                  // of the thumb
  int border_spacing = 3;                 // between the trough's edge and the thumb
  std::string button_color{};             // the thumb; empty: the palette's scrollbar colour
  std::string button_hover_color{};
  std::string fill{};  // the trough; empty: the parent's background
  // A gridded scrollbar removes itself from the grid while the whole view shows, and comes back when not.
  bool auto_hide = false;
};

// A rounded thumb on a trough. Pressing the thumb and dragging scrolls the target; pressing the trough moves
// the thumb's centre there.
class Scrollbar : public Widget {
 public:
  Scrollbar() = default;  // no scrollbar yet
  Scrollbar(const Widget& parent, ScrollbarOptions options = {});
  // Links the scrollbar to a widget that has yview / xview (text, treeview, canvas, listbox): the widget
  // reports its view through its -yscrollcommand (-xscrollcommand), and the scrollbar scrolls it.
  void attach(const Widget& target) const;
  // The visible part of the view as fractions of the whole, as Tk's scrollbar "set" takes them.
  void set(double first, double last) const;
  std::pair<double, double> get() const;
  bool vertical() const;
  long long thumb_item() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

struct TextBoxOptions {
  int width = 200;  // requested size in pixels
  int height = 200;
  int corner_radius = 6;
  int border_width = 0;
  std::string border_color{};  // empty: the palette's frame border
  std::string fill{};          // empty: the palette's text box colour
  std::string text_color{};    // empty: the palette's text colour
  Obj font{};                  // null: "Segoe UI" 11
  std::string wrap = "char";   // Tk's text -wrap
};

class TextBox : public Widget {
 public:
  TextBox(const Widget& parent, TextBoxOptions options = {});
  // The Tk text widget inside: insert, delete, tags and "-state" go there.
  const Widget& text() const { return text_; }
  const Scrollbar& scrollbar() const { return scrollbar_; }

 private:
  Widget text_;
  Scrollbar scrollbar_;
};

struct ScrollableFrameOptions {
  int width = 200;  // requested size of the visible part, in pixels
  int height = 200;
  std::string fill = std::string(kTransparent);  // empty: the palette's frame colour
  int corner_radius = 0;
  int border_width = 0;
  std::string border_color{};
};

// The inside is a themed container; pack, grid and place here place the outside.
class ScrollableFrame : public Widget {
 public:
  ScrollableFrame(const Widget& parent, ScrollableFrameOptions options = {});
  const Frame& outer() const { return outer_; }
  const Widget& canvas() const { return canvas_; }
  const Scrollbar& scrollbar() const { return scrollbar_; }
  void pack(const Options& options = {}) const { outer_.pack(options); }
  void grid(const Options& options = {}) const { outer_.grid(options); }
  void place(const Options& options = {}) const { outer_.place(options); }
  // Scrolls by `units` tenths of the visible height (negative: up).
  void scroll(int units) const;

 private:
  Frame outer_;
  Widget canvas_;
  Scrollbar scrollbar_;
};

}  // namespace zelpan::tk::themed
