/*
 * Checks the rounded button in a live Tk interpreter, mostly by reading back what it put on its
 * canvas. A test creates and packs a button, runs update so that Tk lays it out, and then calls
 * drawing() for a snapshot of the items and their options. Pointer behaviour is driven by
 * generated events, and a new snapshot is taken after each change, because an old one does not
 * follow later redraws. The expected coordinates rest on one rule: the shape runs from 1 to the
 * size less 1.
 */
#include "tk/rounded_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gui/gui_support.h"
#include "tk/dialogs.h"
#include "tk/fonts.h"

namespace zelpan::tk {
namespace {

using testing::click;
using testing::new_interp;

// Holds plain values copied out of Tk, so it stays readable after the button deletes or redraws
// its items. The single-valued fields assume one polygon and one text: with several of a type, the
// last one found wins.
struct Drawing {
  std::vector<std::string> types;  // item types in stacking order
  std::vector<double> shape;       // the polygon's coordinates
  std::string shape_fill;
  std::string shape_outline;
  std::string smooth;
  long long spline_steps = 0;
  std::vector<double> text_at;
  std::string text;
  std::string text_fill;
  std::string anchor;
  std::vector<std::string> font;
};

// Asks the canvas for its items through Tk commands, so it sees what would be painted whatever the
// button believes it drew. Items of other types still appear in types, which is how an unexpected
// extra item would be noticed.
Drawing drawing(const Widget& canvas) {
  Drawing d;
  for (const Obj& item : canvas.call("find", {"all"}).elements()) {
    const std::string type = canvas.call("type", {item}).str();
    d.types.push_back(type);
    std::vector<double> coords;
    for (const Obj& v : canvas.call("coords", {item}).elements()) coords.push_back(v.as_double());
    if (type == "polygon") {
      d.shape = coords;
      d.shape_fill = canvas.call("itemcget", {item, "-fill"}).str();
      d.shape_outline = canvas.call("itemcget", {item, "-outline"}).str();
      d.smooth = canvas.call("itemcget", {item, "-smooth"}).str();
      d.spline_steps = canvas.call("itemcget", {item, "-splinesteps"}).as_int();
    } else if (type == "text") {
      d.text_at = coords;
      d.text = canvas.call("itemcget", {item, "-text"}).str();
      d.text_fill = canvas.call("itemcget", {item, "-fill"}).str();
      d.anchor = canvas.call("itemcget", {item, "-anchor"}).str();
      // Read as a list, the font splits into family, size and styles, so tests can compare or pick
      // out one part.
      d.font = canvas.call("itemcget", {item, "-font"}).strings();
    }
  }
  return d;
}

TEST(RoundedButtonTest, DefaultsDrawTheSmoothedShapeAndCentredText) {
  auto interp = new_interp();
  const Widget parent = interp->root().create("frame", {{"-bg", "#123456"}});
  parent.pack();
  const TkRoundedButton button(parent, "Сохранить", nullptr);
  button.pack();
  interp->update();

  EXPECT_EQ(button.cget("-width").as_int(), 120);
  EXPECT_EQ(button.cget("-height").as_int(), 34);
  // The canvas is a rectangle, so the area outside the rounded corners shows its own background;
  // it has to match the parent's for the corners to look cut away.
  EXPECT_EQ(button.cget("-bg").str(), "#123456");
  EXPECT_EQ(button.cget("-highlightthickness").as_int(), 0);
  EXPECT_EQ(button.cget("-bd").as_int(), 0);
  EXPECT_EQ(button.cget("-relief").str(), "flat");
  EXPECT_EQ(button.cget("-cursor").str(), "hand2");

  const Drawing d = drawing(button);
  EXPECT_EQ(d.types, (std::vector<std::string>{"polygon", "text"}));
  // Twelve control points from (1, 1) to (119, 33) with radius 14.
  const std::vector<double> expected = {15, 1, 105, 1, 119, 1, 119, 15, 119, 19, 119, 33,
                                        105, 33, 15, 33, 1, 33, 1, 19, 1, 15, 1, 1};
  // The far corner is (120 − 1, 34 − 1) = (119, 33). The straight edges stop one radius short of
  // the corners: 1 + 14 = 15 and 119 − 14 = 105 across, 15 and 33 − 14 = 19 down.
  EXPECT_EQ(d.shape, expected);
  EXPECT_EQ(d.shape_fill, "#2f5aa6");
  EXPECT_EQ(d.shape_outline, "#2f5aa6");
  EXPECT_EQ(d.smooth, "true");
  EXPECT_EQ(d.spline_steps, 18);
  // The middle of the canvas: 120 / 2 = 60 and 34 / 2 = 17.
  EXPECT_EQ(d.text_at, (std::vector<double>{60, 17}));
  EXPECT_EQ(d.anchor, "center");
  EXPECT_EQ(d.text, "Сохранить");
  EXPECT_EQ(d.text_fill, "#FBF9F9");
  // The family goes through resolve_family here too, so the test does not depend on that font
  // being installed.
  EXPECT_EQ(d.font, (std::vector<std::string>{resolve_family(*interp, "Segoe UI"), "10", "bold"}));
}

TEST(RoundedButtonTest, DefaultColoursAreTheDialogPalette) {
  const RoundedButtonOptions defaults;
  EXPECT_EQ(defaults.fill, dialogs::ACCENT);
  EXPECT_EQ(defaults.hover, dialogs::ACCENT_HI);
  EXPECT_EQ(defaults.text_color, dialogs::FG);
}

// A ttk::frame has no "-bg" option to ask for, unlike the classic frame of the first test, so the
// button has to fall back to a fixed colour.
TEST(RoundedButtonTest, ParentWithoutBackgroundGivesThePanelColour) {
  auto interp = new_interp();
  const Widget parent = interp->root().create("ttk::frame");
  const TkRoundedButton button(parent, "x", nullptr);
  EXPECT_EQ(button.cget("-bg").str(), "#171B22");
}

TEST(RoundedButtonTest, HoverChangesTheFillAndNewTextKeepsIt) {
  auto interp = new_interp();
  const TkRoundedButton button(interp->root(), "Да", nullptr,
                               {.width = 116, .fill = "#2B3341", .hover = "#374255", .font = font(*interp, "Arial", 9)});
  button.pack();
  interp->update();
  EXPECT_EQ(drawing(button).shape[2], 115 - 14);  // x2 − r with x2 = width − 1

  // The generated event reaches the button's binding without the real pointer being moved.
  interp->call({"event", "generate", button.path(), "<Enter>"});
  EXPECT_TRUE(button.is_hover());
  EXPECT_EQ(drawing(button).shape_fill, "#374255");

  button.configure({{"-text", "Нет"}});
  Drawing d = drawing(button);
  EXPECT_EQ(d.text, "Нет");
  // The new caption arrives while the pointer is inside, so a redraw that went back to the normal
  // fill would show here.
  EXPECT_EQ(d.shape_fill, "#374255");

  interp->call({"event", "generate", button.path(), "<Leave>"});
  EXPECT_FALSE(button.is_hover());
  EXPECT_EQ(drawing(button).shape_fill, "#2B3341");

  // Other options go to the canvas and leave the drawing alone (the same items stay).
  const std::string items = button.call("find", {"all"}).str();
  button.configure({{"-cursor", "arrow"}});
  EXPECT_EQ(button.cget("-cursor").str(), "arrow");
  // A canvas gives every new item a fresh id, so equal id lists prove that nothing was deleted and
  // drawn again.
  EXPECT_EQ(button.call("find", {"all"}).str(), items);
  // A new width is the least the button takes: the drawing follows it, and a caption keeps it.
  button.config({{"-width", 300}});
  // The same point as before, now 300 − 1 − 14 = 285.
  EXPECT_EQ(drawing(button).shape[2], 285);
  button.configure({{"-text", "Ок"}});
  EXPECT_EQ(button.cget("-width").as_int(), 300);
  EXPECT_EQ(drawing(button).shape[2], 285);
}

TEST(RoundedButtonTest, CommandRunsOnThePressItself) {
  auto interp = new_interp();
  int runs = 0;
  const TkRoundedButton button(interp->root(), "OK", [&] { ++runs; });
  button.pack();
  interp->update();
  interp->call({"event", "generate", button.path(), "<ButtonPress-1>", "-x", 5, "-y", 5});
  // The count is taken between press and release: a command bound to the release would still be at
  // 0 here, and one bound to both would reach 2 below.
  EXPECT_EQ(runs, 1);
  interp->call({"event", "generate", button.path(), "<ButtonRelease-1>", "-x", 5, "-y", 5});
  EXPECT_EQ(runs, 1);
  interp->call({"event", "generate", button.path(), "<ButtonPress-3>", "-x", 5, "-y", 5});
  EXPECT_EQ(runs, 1);

  const TkRoundedButton idle(interp->root(), "—", nullptr);
  idle.pack();
  interp->update();
  // A button may be made with no command, and pressing it must then do nothing.
  EXPECT_NO_THROW(click(idle));
}

// A caption wider than the size given grows the button to hold it with its padding, and a shorter one
// brings it back to the size given; a caption allowed to step down keeps the font that fits the width a
// geometry manager gave it.
TEST(RoundedButtonTest, CaptionsDecideTheSizeTheyNeed) {
  auto interp = new_interp();
  const Obj bold12 = font(*interp, "Segoe UI", 12, {"bold"});
  const auto measure = [&](const Obj& f, const std::string& text) {
    return interp->call({"font", "measure", f, text}).as_int();
  };
  const std::string long_caption = "Управление колонками монитора";
  const TkRoundedButton button(interp->root(), long_caption, nullptr, {.width = 100, .height = 20, .font = bold12});
  button.pack();
  interp->update();
  // The padding counts on both sides, so the request is the measured text plus twice kCaptionPadX,
  // well over the 100 asked for.
  EXPECT_EQ(button.winfo("reqwidth"), measure(bold12, long_caption) + 2 * kCaptionPadX);
  EXPECT_GE(button.winfo("reqheight"),
            interp->call({"font", "metrics", bold12, "-linespace"}).as_int() + 2 * kCaptionPadY);
  EXPECT_EQ(drawing(button).shape[4], button.winfo("reqwidth") - 1);  // the right edge
  button.configure({{"-text", "Да"}});
  EXPECT_EQ(button.winfo("reqwidth"), 100);

  // Squeezed into 200 pixels, a caption that may step down takes the largest size that fits them.
  const Obj bold18 = font(*interp, "Segoe UI", 18, {"bold"});
  // Children placed with "place" do not resize their parent, so the row keeps its own 200 by 50
  // whatever the button asks for.
  const Widget row = interp->root().create("frame", {{"-width", 200}, {"-height", 50}});
  row.pack();
  const TkRoundedButton squeezed(row, long_caption, nullptr, {.font = bold18, .min_font_size = 6});
  squeezed.place({{"-x", 0}, {"-y", 0}, {"-width", 200}, {"-height", 40}});
  // The size Tk really gave arrives as %w and %h and is handed to resize(), which is where the
  // button learns that it was squeezed.
  squeezed.bind("<Configure>", [squeezed](CallArgs& args) {
    squeezed.resize(static_cast<int>(args.integer(0)), static_cast<int>(args.integer(1)));
    return Flow::kContinue;
  }, {"%w", "%h"});
  interp->update();
  EXPECT_GT(squeezed.winfo("reqwidth"), 200);  // it still asks for its caption at full size
  const std::vector<std::string> drawn = drawing(squeezed).font;
  ASSERT_EQ(drawn.size(), 3u);
  const int size = std::stoi(drawn[1]);
  EXPECT_LT(size, 18);
  EXPECT_LE(measure(font(*interp, "Segoe UI", size, {"bold"}), long_caption) + 2 * kCaptionPadX, 200);
  // The two checks bracket the answer: the drawn size fits into 200 and the next one up does not.
  // The check for less than 18 above keeps size + 1 within the font asked for.
  EXPECT_GT(measure(font(*interp, "Segoe UI", size + 1, {"bold"}), long_caption) + 2 * kCaptionPadX, 200);
}

}  // namespace
}  // namespace zelpan::tk
