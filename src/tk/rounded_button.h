// TkRoundedButton: a button drawn on a Tk canvas as a filled shape with rounded corners and a centred
// label; the fill changes while the pointer is over it, and the command runs on the press of the left
// mouse button (not on its release). The canvas's own "-state" option disables it: a disabled button
// ignores the pointer and shows its disabled colours (Tk draws the items' disabled colours by itself), so
// code that only knows a widget path can enable and disable it with "configure -state". The dialogs use
// it in the plain widget set and the themed layer's button is built on it, so both sets show the same
// buttons.
// The width and height asked for are the button's size as the layout was drawn; a caption that needs more
// (a wider font, a longer text) grows the button to hold it with kCaptionPadX pixels on either side and
// kCaptionPadY above and below, so that no caption is ever cut. A button whose caption may step down
// (min_font_size) draws it in the largest size that fits the width it was given.
// The button's state lives as long as its canvas: copies of the handle share it.
// The event-loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/widget.h"

namespace zelpan::tk {

// The twelve control points, as x y pairs, of the rounded shape from (x1, y1) to (x2, y2) with radius r:
// (x1+r,y1) (x2-r,y1) (x2,y1) (x2,y1+r) (x2,y2-r) (x2,y2) (x2-r,y2) (x1+r,y2) (x1,y2) (x1,y2-r)
// (x1,y1+r) (x1,y1). Drawn as a smoothed polygon the corners come out rounded.
std::vector<double> rounded_rect_points(double x1, double y1, double x2, double y2, double r);

// Draws that smoothed polygon (18 spline steps per segment) on `canvas` with the further item options;
// returns the item id.
long long draw_rounded_rect(const Widget& canvas, double x1, double y1, double x2, double y2, double r,
                            const Options& item_options);

// The room a caption keeps from the button's edges, in pixels.
inline constexpr int kCaptionPadX = 12;
inline constexpr int kCaptionPadY = 4;

struct RoundedButtonOptions {
  int width = 120;
  int height = 34;
  int radius = 14;
  std::string fill = "#2f5aa6";        // the dialogs' ACCENT
  std::string hover = "#3f6ec2";       // ACCENT_HI
  std::string text_color = "#FBF9F9";  // FG
  Obj font{};                            // null: "Segoe UI" 10 bold
  // Colours while disabled; empty: the same as enabled.
  std::string disabled_fill{};
  std::string disabled_text_color{};
  std::string state = "normal";  // or "disabled"
  // For a button that a geometry manager may give less than it asks for (one of a row of equal buttons in
  // a narrow window): the least font size, in points, its caption steps down to rather than be cut.
  // 0: the caption keeps its font.
  int min_font_size = 0;
};

class TkRoundedButton : public Widget {
 public:
  // The canvas gets the parent's background ("#171B22" when that cannot be read), no highlight border,
  // no border, a flat relief and the "hand2" cursor; the button is drawn once in its fill.
  TkRoundedButton(const Widget& parent, std::string_view text, std::function<void()> command,
                  RoundedButtonOptions options = {});

  // Draws the rounded shape on the canvas (draw_rounded_rect) and returns the item id.
  long long round_rect(double x1, double y1, double x2, double y2, double r, const Options& item_options) const;
  // Redraws the whole button in the given fill: the shape from (1, 1) to (width − 1, height − 1) and the
  // label at (width div 2, height div 2). The drawing size is the size the canvas asks for (the size given,
  // grown to the caption) until a geometry manager stretches it (resize).
  void draw(std::string_view fill) const;
  // Takes a new drawing size (a button that a geometry manager stretches is redrawn to fill its canvas)
  // and redraws in the current fill. Sizes below 2 pixels are ignored.
  void resize(int width, int height) const;
  // Bound to <Enter>, <Leave> and <Button-1>; a disabled button ignores them.
  void on_enter() const;
  void on_leave() const;
  void on_click() const;

  // "-text" sets the label, grows or shrinks the button to it and redraws (in the hover fill while the
  // pointer is over the button); "-width" and "-height" give the size to keep at the least; the other
  // options go to the canvas itself and leave the drawing as it is.
  void configure(const Options& options) const;
  void config(const Options& options) const { configure(options); }

  const std::string& text() const;
  // The size the button asks for: the size given, grown to hold its caption.
  std::pair<int, int> requested_size() const;
  bool is_hover() const;
  // False while the canvas's "-state" is "disabled" (and for a destroyed button).
  bool enabled() const;

 private:
  // Sets the size the canvas asks for from the size given and the caption.
  void fit() const;
  Obj caption_font(int width) const;

  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zelpan::tk
