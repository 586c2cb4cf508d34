/*
 * Covers the base of the themed widgets: the single appearance and theme, the per-interpreter
 * setup, and how frames, labels, entries and buttons draw themselves and follow the palette. Tests
 * prepare an interpreter with setup, make a root window, build widgets under it and then inspect
 * canvas items and Tk options. A widget takes the colour behind its corners from the fill of its
 * parent, so parents have to exist with their fill before their children are made. The last test
 * goes one level up and checks the choice between plain and themed widget sets, which outlives a
 * single interpreter.
 */
#include "tk/themed.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/gui/gui_support.h"
#include "tk/widget_set.h"

namespace zelpan::tk::themed {
namespace {

using testing::click;
using testing::new_interp;
using testing::pump;
using testing::pump_until;

// One canvas item reduced to what the tests compare; its place in the vector gives its stacking
// order.
struct Item {
  std::string type;
  std::string fill;
};

// "find all" lists items from the lowest to the topmost, so index 0 is the shape at the back.
std::vector<Item> items(const Widget& canvas) {
  std::vector<Item> out;
  for (const Obj& id : canvas.call("find", {"all"}).elements()) {
    out.push_back({canvas.call("type", {id}).str(), canvas.call("itemcget", {id, "-fill"}).str()});
  }
  return out;
}

// The background canvas that draws a frame-like widget's rounded fill.
Widget shape_canvas(const Widget& widget) {
  // Goes through the direct children and stops at the first canvas. With none it returns an empty
  // Widget, so callers check empty() before using it.
  for (const std::string& path : widget.interp().call({"winfo", "children", widget.path()}).strings()) {
    const Widget child(widget.interp(), path);
    if (child.winfo_text("class") == "Canvas") return child;
  }
  return {};
}

TEST(ThemedTest, OnlyTheDarkAppearanceAndTheDarkBlueThemeExist) {
  set_appearance_mode("dark");
  set_default_color_theme("dark-blue");
  EXPECT_THROW(set_appearance_mode("light"), std::invalid_argument);
  EXPECT_THROW(set_default_color_theme("green"), std::invalid_argument);
  // Read after the two refused values: a name that throws must leave the earlier choice in place.
  EXPECT_EQ(appearance_mode(), "dark");
  EXPECT_EQ(color_theme(), "dark-blue");
}

TEST(ThemedTest, SetupSelectsClamOncePerInterpreter) {
  auto interp = new_interp();
  setup(*interp);
  // A second call on the same interpreter has to be harmless: creating a ttk theme or style
  // element twice is an error in Tcl.
  setup(*interp);
  EXPECT_EQ(interp->call({"ttk::style", "theme", "use"}).str(), "clam");
  EXPECT_EQ(interp->call({"ttk::style", "lookup", ".", "-background"}).str(), palette().window);
}

TEST(ThemedTest, ChildrenSitOnTheirParentsFillAndContainersAreKnown) {
  auto interp = new_interp();
  setup(*interp);
  const Window root = make_root(*interp);
  EXPECT_EQ(root.cget("-bg").str(), palette().window);
  const Frame card(root, {.fill = "#171B22", .border_width = 1, .border_color = "#314563", .corner_radius = 18,
                          .width = 200, .height = 120});
  card.pack({{"-padx", 10}, {"-pady", 10}});
  // A transparent frame has no fill of its own and passes on that of its parent, which is why the
  // label two levels below the card still expects the card's colour.
  const Frame inner(card, {.fill = std::string(kTransparent)});
  const Label label(inner, {.text = "Текст"});
  const Frame plain_fill(root);
  inner.pack();
  label.pack();
  plain_fill.pack();
  interp->update();

  EXPECT_EQ(card.fill(), "#171B22");
  EXPECT_EQ(card.cget("-bg").str(), "#171B22");
  EXPECT_EQ(inner.cget("-bg").str(), "#171B22");
  EXPECT_EQ(label.cget("-bg").str(), "#171B22");
  EXPECT_EQ(plain_fill.fill(), palette().frame);

  // The card's corners show the window colour; its shape is the border colour with the fill inside.
  const Widget canvas = shape_canvas(card);
  ASSERT_FALSE(canvas.empty());
  EXPECT_EQ(canvas.cget("-bg").str(), palette().window);
  const std::vector<Item> shape = items(canvas);
  // The border is not an outline: a shape in the border colour lies at the back and a second one
  // in the fill colour covers its middle.
  ASSERT_EQ(shape.size(), 2u);
  EXPECT_EQ(shape[0].fill, "#314563");
  EXPECT_EQ(shape[1].fill, "#171B22");
  EXPECT_EQ(canvas.winfo("width"), card.winfo("width"));
  EXPECT_TRUE(shape_canvas(inner).empty());  // nothing to draw for a transparent frame without border

  const Window top = make_toplevel(root);
  EXPECT_EQ(top.winfo_text("class"), "ZELPAN-TRV");
  // The list holds plain Widget copies, so the lookup has to work from the window itself and not
  // from the C++ type.
  for (const Widget& w : {Widget(root), Widget(card), Widget(inner), Widget(top)}) EXPECT_TRUE(is_container(w)) << w.path();
  EXPECT_FALSE(is_container(label));
  // A frame made directly through Tk is not a known container, though its window class is an
  // ordinary one.
  EXPECT_FALSE(is_container(root.create("frame")));
  card.destroy();
  EXPECT_FALSE(is_container(card));
  // Destroying a Tk window takes its descendants with it, so the inner frame must be forgotten
  // too, although only the card was destroyed.
  EXPECT_FALSE(is_container(inner));
}

TEST(ThemedTest, LabelWithFillIsDrawnRoundedWithItsTextInTheMiddle) {
  auto interp = new_interp();
  setup(*interp);
  const Window root = make_root(*interp);
  const Label badge(root, {.text = "ZELPAN-TRV", .text_color = "#D8E6FF", .fill = "#1d2f4f", .corner_radius = 11,
                           .padx = 12, .pady = 4});
  const Label disc(root, {.text = "!", .text_color = "#FFFFFF", .fill = "#f0b44c", .corner_radius = 21, .width = 42,
                          .height = 42});
  badge.pack();
  disc.pack();
  interp->update();

  EXPECT_EQ(badge.winfo_text("class"), "Canvas");
  EXPECT_EQ(badge.cget("-bg").str(), palette().window);
  const std::vector<Item> shape = items(badge);
  ASSERT_EQ(shape.size(), 2u);
  EXPECT_EQ(shape[0].type, "polygon");
  EXPECT_EQ(shape[0].fill, "#1d2f4f");
  EXPECT_EQ(shape[1].fill, "#D8E6FF");
  const std::vector<Obj> box = badge.call("bbox", {badge.text_item()}).elements();
  const long long text_w = box[2].as_int() - box[0].as_int();
  // The width follows the text: 12 pixels of padding on each side make 24.
  EXPECT_EQ(badge.cget("-width").as_int(), text_w + 24);

  EXPECT_EQ(disc.cget("-width").as_int(), 42);
  EXPECT_EQ(disc.cget("-height").as_int(), 42);
  // The text sits at 42 / 2 = 21 both ways; a radius of 21 turns the 42 by 42 square into a disc.
  EXPECT_EQ(disc.call("coords", {disc.text_item()}).strings(), (std::vector<std::string>{"21.0", "21.0"}));
  EXPECT_EQ(disc.text(), "!");

  badge.set_text("Длинный текст значка");
  EXPECT_EQ(badge.text(), "Длинный текст значка");
  // The new caption is longer, so the badge must have measured itself again and not kept the first
  // width.
  EXPECT_GT(badge.cget("-width").as_int(), text_w + 24);
}

TEST(ThemedTest, EntryShowsItsPlaceholderOnlyWhenEmptyAndUnfocused) {
  auto interp = new_interp();
  setup(*interp);
  const Window root = make_root(*interp);
  Variable external(*interp);
  const Entry search(root, {.width = 200, .placeholder_text = "Поиск по марке"});
  const Entry path(root, {.textvariable = &external});
  const Entry bare(root);
  search.pack();
  path.pack();
  bare.pack();
  interp->update();

  EXPECT_TRUE(search.placeholder_shown());
  // The placeholder is only shown, never returned: get() stays empty while it is visible.
  EXPECT_EQ(search.get(), "");
  EXPECT_FALSE(bare.placeholder_shown());

  // Typing is imitated by inserting straight into the inner Tk entry, past set(), so the
  // placeholder has to notice the change by itself.
  search.inner().call("insert", {0, "Б-1"});
  EXPECT_FALSE(search.placeholder_shown());
  EXPECT_EQ(search.get(), "Б-1");
  search.set("");
  EXPECT_TRUE(search.placeholder_shown());

  // Other test programs share the X server and may take the focus away: ask again until it sticks.
  const auto focus_on = [&](const Widget& w, bool placeholder_expected) {
    // Waits on the placeholder and not on the focus itself, for up to 2000 ms, and returns whether
    // the expected state came.
    return pump_until(*interp, [&] {
      interp->call({"focus", "-force", w.path()});
      return search.placeholder_shown() == placeholder_expected;
    }, 2000);
  };
  EXPECT_TRUE(focus_on(search.inner(), false));
  EXPECT_EQ(search.get(), "");
  // Moving the focus to another entry brings the placeholder back, since the search is still
  // empty.
  EXPECT_TRUE(focus_on(bare.inner(), true));

  // A caller's variable holds the text alone.
  path.set("C:/rev01.xlsx");
  // The link is checked both ways: set() reaches the variable, and below a write to the variable
  // reaches the inner entry.
  EXPECT_EQ(external.get(), "C:/rev01.xlsx");
  external.set("D:/rev02.xlsx");
  EXPECT_EQ(path.inner().call("get").str(), "D:/rev02.xlsx");
}

TEST(ThemedTest, ButtonTakesThePaletteAndRunsItsCommand) {
  auto interp = new_interp();
  setup(*interp);
  const Window root = make_root(*interp);
  int runs = 0;
  const Button button(root, "Обзор", [&] { ++runs; });
  button.pack();
  interp->update();
  EXPECT_EQ(items(button)[0].fill, palette().button);
  click(button);
  EXPECT_EQ(runs, 1);
  // The click leaves the pointer over the button, so it stays in the hover colour.
  EXPECT_EQ(items(button)[0].fill, palette().button_hover);
}

// The selection is made before the interpreter exists, and choose_widget_set() then applies it to
// the interpreter it is given.
TEST(WidgetSetTest, SelectedSetIsKeptAndThemedOneIsSetUpOnNewInterpreters) {
  select_widget_set(WidgetSet::kPlain);
  auto plain = new_interp();
  EXPECT_EQ(choose_widget_set(*plain), WidgetSet::kPlain);
  // Only the themed set switches ttk to "clam", so any other theme shows that the plain choice
  // left the interpreter alone.
  EXPECT_NE(plain->call({"ttk::style", "theme", "use"}).str(), "clam");

  select_widget_set(WidgetSet::kThemed);
  auto themed = new_interp();
  EXPECT_EQ(choose_widget_set(*themed), WidgetSet::kThemed);
  EXPECT_EQ(chosen_widget_set(), WidgetSet::kThemed);
  EXPECT_EQ(themed->call({"ttk::style", "theme", "use"}).str(), "clam");
}

}  // namespace
}  // namespace zelpan::tk::themed
