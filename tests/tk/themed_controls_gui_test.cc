/*
 * Drives check boxes, radio buttons, scrollbars, text boxes and scrollable frames as a user would,
 * with generated pointer events, and then reads the result from Tk itself. The state of a choice
 * control lives in a Tk variable that several controls may share, so tests change it from one side
 * and look at the others. Scrolling tests compare the view fractions of the target with the
 * position of the thumb. After creating or changing widgets the event loop has to run, through
 * update or pump, before sizes, views and geometry managers can be read.
 */
#include "tk/themed_controls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/gui/gui_support.h"
#include "tk/themed.h"

namespace zelpan::tk::themed {
namespace {

using testing::click;
using testing::new_interp;
using testing::pump;

// Returns the option as Tk's own text, so numbers come back in Tk's spelling, such as "6.0" for a
// line width.
std::string item_option(const Widget& canvas, long long item, std::string_view option) {
  return canvas.call("itemcget", {item, option}).str();
}

class ThemedControlsTest : public ::testing::Test {
 protected:
  // The interpreter is set up for the themed controls before the root window is made, and a test
  // that replaces the interpreter repeats the same three steps.
  void SetUp() override {
    interp_ = new_interp();
    setup(*interp_);
    root_ = make_root(*interp_);
  }

  // Declared before root_ so that it is destroyed after it: members go in reverse order, and the
  // window handle belongs to this interpreter.
  std::unique_ptr<Interp> interp_;
  Window root_;
};

// Two boxes share one variable and the third has its own, so the test shows both that a change
// spreads and that it stops at the variable's users.
TEST_F(ThemedControlsTest, CheckBoxTogglesItsSharedVariableAndRunsItsCommand) {
  auto shared = std::make_shared<Variable>(*interp_, "0");
  int runs = 0;
  const CheckBox first(root_, {.text = "Изменено", .variable = shared, .command = [&] { ++runs; }});
  const CheckBox second(root_, {.text = "Изменено тоже", .variable = shared});
  const CheckBox own(root_, {.text = "Отдельно"});
  for (const CheckBox* box : {&first, &second, &own}) box->pack({{"-anchor", "w"}});
  interp_->update();

  EXPECT_FALSE(first.checked());
  EXPECT_EQ(item_option(first, first.box_item(), "-fill"), palette().check_border);
  click(first);
  EXPECT_EQ(shared->get(), "1");
  EXPECT_EQ(runs, 1);
  // Both boxes of the variable show the tick in the fill colour (the pointer is over the first one).
  EXPECT_TRUE(second.checked());
  EXPECT_EQ(item_option(second, second.box_item(), "-fill"), palette().button);
  // Checked boxes have two fills: the one under the pointer takes the hover colour, the other the
  // plain one.
  EXPECT_EQ(item_option(first, first.box_item(), "-fill"), palette().button_hover);
  EXPECT_FALSE(own.checked());

  // Writing the variable directly, with no box involved, must still repaint the boxes that show
  // it.
  shared->set("0");
  EXPECT_FALSE(second.checked());
  EXPECT_EQ(item_option(second, second.box_item(), "-fill"), palette().check_border);
  second.set_checked(true);
  EXPECT_EQ(shared->get(), "1");
  EXPECT_EQ(runs, 1);  // writing the variable is no click
  EXPECT_EQ(first.winfo_text("class"), "Canvas");
  // More than 24 means the canvas has made room for the caption beside the box.
  EXPECT_GT(first.cget("-width").as_int(), 24);
}

TEST_F(ThemedControlsTest, DisabledControlsIgnoreThePointerAndGreyTheirText) {
  auto status = std::make_shared<Variable>(*interp_, "custom");
  int runs = 0;
  const CheckBox box(root_, {.text = "Только изменение по весу", .command = [&] { ++runs; }, .state = "disabled"});
  const RadioButton all(root_, {.text = "Все", .variable = status, .value = "all", .command = [&] { ++runs; }});
  const Button button(root_, "Выгрузить PDF", [&] { ++runs; }, {.state = "disabled"});
  // The controls have different types, so the pointers are cast to their common base to fit in one
  // list.
  for (const Widget* w : {static_cast<const Widget*>(&box), static_cast<const Widget*>(&all),
                          static_cast<const Widget*>(&button)}) {
    w->pack();
  }
  interp_->update();

  click(box);
  click(button);
  // The disabled box and button share the counter, so a single 0 shows that neither of them ran
  // its command.
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(box.checked());
  EXPECT_FALSE(button.enabled());
  EXPECT_EQ(item_option(box, box.text_item(), "-disabledfill"), palette().disabled_text);

  // Code that knows only the widget path enables and disables them through "-state".
  for (const char* path : {box.path().c_str(), all.path().c_str(), button.path().c_str()}) {
    interp_->call({path, "configure", "-state", "normal"});
  }
  click(box);
  click(button);
  // One run from the box and one from the button; the radio button was enabled as well but not
  // clicked.
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(box.checked());
  // Widget(all) is a plain handle to the same window, so the option is set without the help of the
  // RadioButton type.
  Widget(all).configure({{"-state", "disabled"}});
  click(all);
  // The radio button's value is "all", so a click that got through would have replaced "custom"
  // and raised the count to 3.
  EXPECT_EQ(status->get(), "custom");
  EXPECT_EQ(runs, 2);
}

TEST_F(ThemedControlsTest, RadioButtonsOfOneVariableShowTheChosenValue) {
  auto status = std::make_shared<Variable>(*interp_, "custom");
  std::vector<std::string> seen;
  const RadioButton all(root_, {.text = "Все", .variable = status, .value = "all",
                                .command = [&] { seen.push_back(status->get()); }});
  const RadioButton custom(root_, {.text = "Выбор", .variable = status, .value = "custom"});
  all.pack();
  custom.pack();
  interp_->update();

  EXPECT_FALSE(all.selected());
  EXPECT_TRUE(custom.selected());
  // The chosen button is marked by a thicker ring, 6 against 3, and not by an extra item.
  EXPECT_EQ(item_option(custom, custom.ring_item(), "-width"), "6.0");
  EXPECT_EQ(item_option(all, all.ring_item(), "-outline"), palette().check_border);
  click(all);
  // The command reads the variable itself, so finding "all" proves that the value is written
  // before the command runs.
  EXPECT_EQ(seen, std::vector<std::string>{"all"});
  EXPECT_TRUE(all.selected());
  EXPECT_FALSE(custom.selected());
  EXPECT_EQ(item_option(custom, custom.ring_item(), "-width"), "3.0");
}

TEST_F(ThemedControlsTest, ScrollbarFollowsAndScrollsItsTarget) {
  const Widget text = root_.create("text", {{"-height", 5}, {"-width", 30}});
  const Scrollbar bar(root_, {.orientation = "vertical"});
  text.pack({{"-side", "left"}});
  bar.pack({{"-side", "left"}, {"-fill", "y"}});
  // Ties the two together in both directions: the text's view moves the thumb, and the thumb moves
  // the view.
  bar.attach(text);
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "строка " + std::to_string(i) + "\n";
  text.call("insert", {"end", lines});
  interp_->update();

  const auto [first, last] = bar.get();
  EXPECT_DOUBLE_EQ(first, 0.0);
  EXPECT_GT(last, 0.0);
  // About 5 of some 100 lines are visible, so the end of the view lies near 0.05; 0.2 leaves room
  // for font differences.
  EXPECT_LT(last, 0.2);
  ASSERT_NE(bar.thumb_item(), 0);
  const std::vector<Obj> top_box = bar.call("bbox", {bar.thumb_item()}).elements();

  // Pressing the trough near its end moves the view there; the thumb follows.
  const long long h = bar.winfo("height");
  interp_->call({"event", "generate", bar.path(), "<ButtonPress-1>", "-x", 5, "-y", h - 4});
  interp_->update();
  // With about 5 lines of 100 in view the first fraction can reach roughly 0.95, so 0.8 is passed
  // only near the end.
  EXPECT_GT(text.call("yview").elements()[0].as_double(), 0.8);
  EXPECT_GT(bar.get().first, 0.8);
  const std::vector<Obj> end_box = bar.call("bbox", {bar.thumb_item()}).elements();
  EXPECT_GT(end_box[1].as_int(), top_box[1].as_int());

  // Dragging back to the top.
  interp_->call({"event", "generate", bar.path(), "<B1-Motion>", "-x", 5, "-y", 0});
  interp_->update();
  EXPECT_LT(text.call("yview").elements()[0].as_double(), 0.05);
}

TEST_F(ThemedControlsTest, TextBoxShowsItsScrollbarOnlyWhileTheTextDoesNotFit) {
  const TextBox box(root_, {.width = 300, .height = 120, .corner_radius = 10, .fill = "#2b2b2b", .wrap = "word"});
  box.pack();
  interp_->update();
  EXPECT_EQ(box.text().winfo_text("class"), "Text");
  EXPECT_EQ(box.text().cget("-bg").str(), "#2b2b2b");
  // An empty manager name means that no geometry manager holds the scrollbar, so it takes no
  // space.
  EXPECT_EQ(box.scrollbar().winfo_text("manager"), "");

  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "Блок " + std::to_string(i) + "\n";
  box.text().call("insert", {"end", lines});
  // The scrollbar is shown in reaction to the text's new view, so the event loop gets 50 ms before
  // the check.
  pump(*interp_, 50);
  EXPECT_EQ(box.scrollbar().winfo_text("manager"), "grid");
  box.text().call("delete", {"1.0", "end"});
  pump(*interp_, 50);
  EXPECT_EQ(box.scrollbar().winfo_text("manager"), "");
  // The box still asks for its 300 pixels after the scrollbar has come and gone.
  EXPECT_EQ(box.winfo("reqwidth"), 300);
}

TEST_F(ThemedControlsTest, ScrollableFrameHoldsItsChildrenInsideAndScrollsWithTheWheel) {
  // The wheel asks which window lies under the pointer: on a shared screen another program's window may.
  root_ = {};
  // The fixture's own interpreter is replaced by one on a private display; the old window was let
  // go first because it belonged to the old interpreter.
  interp_ = new_interp(testing::private_display());
  setup(*interp_);
  root_ = make_root(*interp_);
  const ScrollableFrame area(root_, {.width = 300, .height = 150});
  area.pack({{"-fill", "both"}, {"-expand", true}});
  EXPECT_TRUE(is_container(area));
  // The frame that holds the children scrolls inside the canvas, so packing the area must act on
  // its outer widget instead.
  EXPECT_EQ(area.outer().winfo_text("manager"), "pack");
  std::vector<Label> rows;
  for (int i = 0; i < 30; ++i) {
    rows.emplace_back(area, LabelOptions{.text = "Карточка " + std::to_string(i)});
    rows.back().grid({{"-row", i}, {"-column", 0}, {"-sticky", "w"}});
  }
  root_.geometry("320x160");
  pump(*interp_, 100);
  interp_->update();
  // Rows are created with the area as parent and must become children of the inner frame, not of
  // the outer one.
  EXPECT_EQ(rows.front().winfo_text("parent"), area.path());
  EXPECT_EQ(area.scrollbar().winfo_text("manager"), "grid");
  EXPECT_DOUBLE_EQ(area.canvas().call("yview").elements()[0].as_double(), 0.0);

  // The wheel over a child scrolls; the binding sits on the top-level window.
  const Widget child = rows[2];
  // Screen coordinates two pixels inside the child's corner, so that a lookup by pointer position
  // finds this child.
  const long long x = child.winfo("rootx") + 2;
  const long long y = child.winfo("rooty") + 2;
  // On X11 a wheel step down arrives as a press of button 5.
  interp_->call({"event", "generate", child.path(), "<Button-5>", "-rootx", x, "-rooty", y, "-x", 2, "-y", 2});
  interp_->update();
  const double after_down = area.canvas().call("yview").elements()[0].as_double();
  EXPECT_GT(after_down, 0.0) << interp_->call({"winfo", "containing", x, y}).str() << " " << x << "," << y << " "
                             << area.canvas().call("yview").str() << " " << area.canvas().cget("-scrollregion").str()
                             << " " << root_.geometry();
  // Far more steps than there is content above: the view has to stop at exactly 0.
  area.scroll(-100);
  EXPECT_DOUBLE_EQ(area.canvas().call("yview").elements()[0].as_double(), 0.0);
}

}  // namespace
}  // namespace zelpan::tk::themed
