// Drawing helpers shared by the themed widgets (themed.cc, themed_controls.cc); not for use outside src/tk.
// The event-loop thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tk/interp.h"
#include "tk/widget.h"

namespace zelpan::tk::themed::detail {

// The text font of a themed widget that is given none.
Obj default_font(Interp& interp);

// The outline of a rectangle with circular corners of radius r (at most half the shorter side), as
// polygon points: the themed shapes keep their true radius (a disc of 42 px with radius 21 is round).
std::vector<double> rounded_outline(double x1, double y1, double x2, double y2, double r);

// Draws that outline filled and outlined in `fill` on `canvas`; returns the item id. With a
// `disabled_fill` the item shows that colour while the canvas's "-state" is "disabled".
long long draw_shape(const Widget& canvas, double x1, double y1, double x2, double y2, double r,
                     const std::string& fill, const std::string& disabled_fill = {});

// The rounded fill and border of a frame-like widget: what is drawn and where.
struct ShapedBackground {
  Widget canvas;
  std::string fill;
  std::string border;
  int border_width = 0;
  int radius = 0;
};

// Draws that background on its canvas at the canvas's size `w` x `h` (nothing below 2 pixels).
void draw_shaped_background(const ShapedBackground& shape, long long w, long long h);

// The rounded fill (and border) of a frame-like widget, drawn on a canvas that covers `frame` and lies
// below its children; redrawn whenever the frame's size changes. `outside` is the colour around it. The
// returned record may be changed (a border's colour) and drawn again with draw_shaped_background.
std::shared_ptr<ShapedBackground> add_shaped_background(const Widget& frame, const std::string& outside,
                                                        const std::string& fill, const std::string& border,
                                                        int border_width, int radius);

}  // namespace zelpan::tk::themed::detail
