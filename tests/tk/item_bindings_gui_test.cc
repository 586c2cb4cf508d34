#include "tk/item_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/gui/gui_support.h"
#include "tk/binding_script.h"
#include "tk/widget.h"

namespace zelpan::tk {
namespace {

namespace fs = std::filesystem;
using testing::hostile_texts;
using testing::new_interp;
using testing::trap_file;

using BindFn = void (*)(const Widget&, std::string_view, std::string_view, Handler,
                        std::initializer_list<std::string_view>, bool);

// A kind of widget part that takes bindings: how to show one part carrying some tags, where the pointer
// is over it, and the bridge helper that binds its tags.
struct Surface {
  const char* name;
  // A mapped widget of the kind with one part that carries `tags` (the first of the lowest priority).
  Widget (*make)(Interp& interp, const std::vector<std::string>& tags);
  // A point over the part, in the widget's coordinates.
  std::pair<int, int> (*point)(const Widget& widget);
  BindFn bind;
  // The script Tk holds for the tag and sequence.
  Obj (*script)(const Widget& widget, std::string_view tag, std::string_view sequence);
};

Widget make_canvas(Interp& interp, const std::vector<std::string>& tags) {
  const Widget canvas =
      interp.root().create("canvas", {{"-width", 200}, {"-height", 100}, {"-highlightthickness", 0}, {"-bd", 0}});
  canvas.call("create", {"rectangle", 10, 10, 110, 60, "-fill", "red", "-tags", tags});
  canvas.pack();
  interp.update();
  return canvas;
}

Widget make_tree(Interp& interp, const std::vector<std::string>& tags) {
  const Widget tree = interp.root().create("ttk::treeview", {{"-columns", std::vector<std::string>{"c0"}}});
  tree.call("insert", {"", "end", "-text", "строка", "-values", std::vector<std::string>{"x"}, "-tags", tags});
  tree.pack();
  interp.update();
  return tree;
}

Widget make_text(Interp& interp, const std::vector<std::string>& tags) {
  const Widget text = interp.root().create("text", {{"-width", 30}, {"-height", 3}});
  // Tags named in one insert are created in list order, each of a higher priority than the one before.
  text.call("insert", {"end", "Образец текста", tags});
  text.pack();
  interp.update();
  return text;
}

std::pair<int, int> point_in_canvas(const Widget&) { return {40, 30}; }

std::pair<int, int> point_in_tree(const Widget& tree) {
  const std::string row = tree.call("children", {""}).strings().at(0);
  const std::vector<Obj> box = tree.call("bbox", {row}).elements();
  return {static_cast<int>(box.at(0).as_int()) + 5, static_cast<int>(box.at(1).as_int() + box.at(3).as_int() / 2)};
}

std::pair<int, int> point_in_text(const Widget& text) {
  const std::vector<Obj> box = text.call("bbox", {"1.2"}).elements();
  return {static_cast<int>(box.at(0).as_int()) + 1, static_cast<int>(box.at(1).as_int()) + 1};
}

Obj canvas_script(const Widget& w, std::string_view tag, std::string_view sequence) {
  return w.call("bind", {tag, sequence});
}
Obj tag_script(const Widget& w, std::string_view tag, std::string_view sequence) {
  return w.call("tag", {"bind", tag, sequence});
}

const Surface kSurfaces[] = {
    {"CanvasItem", make_canvas, point_in_canvas, bind_canvas_item, canvas_script},
    {"TreeTag", make_tree, point_in_tree, bind_tree_tag, tag_script},
    {"TextTag", make_text, point_in_text, bind_text_tag, tag_script},
};

// The pointer moving over the part and pressing the left button there.
void press_on_part(const Surface& s, const Widget& widget) {
  const auto [x, y] = s.point(widget);
  widget.interp().call({"event", "generate", widget.path(), "<Motion>", "-x", x, "-y", y});
  widget.interp().call({"event", "generate", widget.path(), "<ButtonPress-1>", "-x", x, "-y", y});
}

std::size_t bridge_commands(Interp& interp) {
  return interp.call({"info", "commands", std::string(detail::kCommandPrefix) + "*"}).elements().size();
}

Handler recorder(std::vector<std::string>& seen, std::string mark) {
  return [&seen, mark = std::move(mark)](CallArgs&) {
    seen.push_back(mark);
    return Flow::kContinue;
  };
}

void PrintTo(const Surface& s, std::ostream* out) { *out << s.name; }

class ItemBindingTest : public ::testing::TestWithParam<Surface> {
 protected:
  const Surface& s = GetParam();
  std::unique_ptr<Interp> interp_ = new_interp();
};

TEST_P(ItemBindingTest, HandlerGetsTheEventsPercentCodes) {
  const Widget widget = s.make(*interp_, {"low"});
  std::vector<std::string> args;
  s.bind(
      widget, "low", "<ButtonPress-1>",
      [&](CallArgs& call) {
        for (std::size_t i = 0; i < call.size(); ++i) args.push_back(call.text(i));
        return Flow::kContinue;
      },
      {"%x", "%y", "%b"}, false);
  press_on_part(s, widget);
  const auto [x, y] = s.point(widget);
  EXPECT_EQ(args, (std::vector<std::string>{std::to_string(x), std::to_string(y), "1"}));
}

// A break ends the item bindings of the event, never the widget's own: the widget's class bindings
// (a treeview selecting the row, a text placing its cursor) must still see the click.
TEST_P(ItemBindingTest, BreakSkipsLaterItemBindingsButNotTheWidgets) {
  const Widget widget = s.make(*interp_, {"low", "high"});
  std::vector<std::string> seen;
  Flow answer = Flow::kBreak;
  s.bind(widget, "low", "<ButtonPress-1>", [&](CallArgs&) {
    seen.push_back("low");
    return answer;
  }, {}, false);
  s.bind(widget, "high", "<ButtonPress-1>", recorder(seen, "high"), {}, false);
  widget.bind("<ButtonPress-1>", recorder(seen, "widget"), {}, true);

  press_on_part(s, widget);
  EXPECT_EQ(seen, (std::vector<std::string>{"low", "widget"}));
  seen.clear();
  answer = Flow::kContinue;
  press_on_part(s, widget);
  EXPECT_EQ(seen, (std::vector<std::string>{"low", "high", "widget"}));
}

TEST_P(ItemBindingTest, AddKeepsTheEarlierBindingUntilABreak) {
  const Widget widget = s.make(*interp_, {"low"});
  std::vector<std::string> seen;
  Flow answer = Flow::kContinue;
  s.bind(widget, "low", "<ButtonPress-1>", [&](CallArgs&) {
    seen.push_back("first");
    return answer;
  }, {}, false);
  s.bind(widget, "low", "<ButtonPress-1>", recorder(seen, "second"), {"%x"}, true);
  s.bind(widget, "low", "<ButtonPress-1>", recorder(seen, "third"), {"%y"}, true);
  press_on_part(s, widget);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third"}));

  seen.clear();
  answer = Flow::kBreak;
  press_on_part(s, widget);
  EXPECT_EQ(seen, (std::vector<std::string>{"first"}));

  seen.clear();
  s.bind(widget, "low", "<ButtonPress-1>", recorder(seen, "alone"), {}, false);
  press_on_part(s, widget);
  EXPECT_EQ(seen, (std::vector<std::string>{"alone"}));
}

TEST_P(ItemBindingTest, BadPercentCodesAndRefusedSequencesLeaveNoCommand) {
  const Widget widget = s.make(*interp_, {"low"});
  const std::size_t before = bridge_commands(*interp_);
  std::vector<std::string> seen;
  for (std::initializer_list<std::string_view> codes :
       {std::initializer_list<std::string_view>{"%xx"}, {"%"}, {"x"}, {"% "}, {""}, {"%x", "%y%"}}) {
    EXPECT_THROW(s.bind(widget, "low", "<ButtonPress-1>", recorder(seen, "-"), codes, false), std::invalid_argument);
  }
  // <Configure> is a real event that no widget part takes; <Bogus> is none at all.
  for (const char* sequence : {"<Bogus>", "<Configure>"}) {
    SCOPED_TRACE(sequence);
    EXPECT_THROW(s.bind(widget, "low", sequence, [](CallArgs&) { return Flow::kContinue; }, {}, false), TclError);
  }
  EXPECT_EQ(bridge_commands(*interp_), before);
  press_on_part(s, widget);
  EXPECT_TRUE(seen.empty());
}

// A tag name is one argument of its own; the item the handler is about travels in its closure. Nothing
// in a hostile name runs, not even "%W %x", which would be substituted if it were part of the script.
TEST_P(ItemBindingTest, HostileTagNamesRunNothing) {
  interp_->set_var("::x", "SUBSTITUTED");
  for (const std::string& tag : hostile_texts()) {
    SCOPED_TRACE(tag);
    const Widget widget = s.make(*interp_, {tag});
    std::vector<std::string> carried;
    s.bind(widget, tag, "<ButtonPress-1>", [&carried, tag](CallArgs& args) {
      carried.push_back(tag);
      carried.push_back(args.text(0));
      return Flow::kContinue;
    }, {"%b"}, false);
    s.bind(widget, tag, "<ButtonPress-1>", [&carried, tag](CallArgs&) {
      carried.push_back(tag);
      return Flow::kContinue;
    }, {}, true);
    press_on_part(s, widget);
    EXPECT_EQ(carried, (std::vector<std::string>{tag, "1", tag}));
    widget.destroy();
  }
  interp_->update();
  EXPECT_FALSE(fs::exists(trap_file()));
  EXPECT_EQ(interp_->get_var("::x"), "SUBSTITUTED");
}

TEST_P(ItemBindingTest, CommandsGoWithTheirWidget) {
  const Widget widget = s.make(*interp_, {"low"});
  auto token = std::make_shared<int>(0);
  s.bind(widget, "low", "<ButtonPress-1>", [token](CallArgs&) { return Flow::kContinue; }, {"%x"}, false);
  s.bind(widget, "low", "<ButtonPress-1>", [token](CallArgs&) { return Flow::kContinue; }, {}, true);
  // The script is "name %x\nname": an added binding goes on a line of its own.
  const std::vector<std::string> words = s.script(widget, "low", "<ButtonPress-1>").strings();
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1], "%x");
  EXPECT_EQ(token.use_count(), 3);
  widget.destroy();
  EXPECT_EQ(interp_->call({"info", "commands", words[0]}).str(), "");
  EXPECT_EQ(interp_->call({"info", "commands", words[2]}).str(), "");
  EXPECT_EQ(token.use_count(), 1);
}

INSTANTIATE_TEST_SUITE_P(AllParts, ItemBindingTest, ::testing::ValuesIn(kSurfaces),
                         [](const ::testing::TestParamInfo<Surface>& info) { return std::string(info.param.name); });

// Canvas item bindings run "all", then the item's tags, then the item's id; a break anywhere skips the
// rest of that chain.
TEST(CanvasItemBindingTest, BreakInATagSkipsTheItemsIdBinding) {
  auto interp = new_interp();
  const Widget canvas = make_canvas(*interp, {"low"});
  const std::string id = canvas.call("find", {"withtag", "low"}).str();
  std::vector<std::string> seen;
  Flow answer = Flow::kBreak;
  bind_canvas_item(canvas, "all", "<ButtonPress-1>", recorder(seen, "all"));
  bind_canvas_item(canvas, "low", "<ButtonPress-1>", [&](CallArgs&) {
    seen.push_back("low");
    return answer;
  });
  bind_canvas_item(canvas, id, "<ButtonPress-1>", recorder(seen, "id"));
  press_on_part(kSurfaces[0], canvas);
  EXPECT_EQ(seen, (std::vector<std::string>{"all", "low"}));
  seen.clear();
  answer = Flow::kContinue;
  press_on_part(kSurfaces[0], canvas);
  EXPECT_EQ(seen, (std::vector<std::string>{"all", "low", "id"}));
}

// Tk's treeview has no "+" of its own; a binding the bridge did not make cannot be carried over, as it
// could hold anything.
TEST(TreeTagBindingTest, AddRefusesAnEarlierBindingOfAnotherForm) {
  auto interp = new_interp();
  const Widget tree = make_tree(*interp, {"low"});
  interp->set_var("::x", "kept");
  const std::string foreign = "set ::x changed";
  tree.call("tag", {"bind", "low", "<ButtonPress-1>", foreign});
  const std::size_t before = bridge_commands(*interp);
  EXPECT_THROW(bind_tree_tag(tree, "low", "<ButtonPress-1>", [](CallArgs&) { return Flow::kContinue; }, {}, true),
               std::logic_error);
  EXPECT_EQ(tree.call("tag", {"bind", "low", "<ButtonPress-1>"}).str(), foreign);
  EXPECT_EQ(bridge_commands(*interp), before);
}

// The form the treeview's add carries over: only generated names and %-codes, one script per line.
TEST(BindingScriptTest, OnlyScriptsOfTheBridgesOwnFormAreRecognised) {
  struct Case {
    std::string script;
    bool ours;
  };
  const Case cases[] = {
      {"zelpan_cb1", true},
      {"zelpan_cb12 %x %y", true},
      {"zelpan_cb1 %x\nzelpan_cb2", true},
      {"zelpan_cb1 %\n\nzelpan_cb2 %k", true},  // a code whose character is a newline
      {"zelpan_cb1 %;", true},
      {"", false},
      {"zelpan_cb", false},
      {"zelpan_cbx", false},
      {"+zelpan_cb1", false},
      {"zelpan_cb1\n", false},
      {"zelpan_cb1 %", false},
      {"zelpan_cb1 %xx", false},
      {"zelpan_cb1  %x", false},
      {"zelpan_cb1 %x; exec touch x", false},
      {"zelpan_cb1 [exec touch x]", false},
      {"zelpan_cb1\nset x 1", false},
      {"set x 1\nzelpan_cb1", false},
      {"zelpan_cb1 $x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::is_binding_script(c.script), c.ours) << c.script;
  EXPECT_EQ(detail::binding_script("zelpan_cb3", {"%x", "%%"}, true), "+zelpan_cb3 %x %%");
  EXPECT_TRUE(detail::is_binding_script(detail::binding_script("zelpan_cb3", {"%x", "%\n"}, false)));
}

// ---- heading commands ----

class HeadingCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = interp_->root().create("ttk::treeview", {{"-columns", std::vector<std::string>{"c0", "c1"}}});
    for (const char* column : {"c0", "c1"}) tree_.call("heading", {column, "-text", column});
    tree_.pack();
    interp_->update();
  }

  // The pointer pressing and releasing the left button over a column's heading, as a user clicks it.
  void click_heading(std::string_view column) {
    // The middle of the heading: near its edges the pointer is over the column separator.
    long long x = tree_.call("column", {column, "-width"}).as_int() / 2;
    for (std::string_view c : {"#0", "c0", "c1"}) {
      if (c == column) break;
      x += tree_.call("column", {c, "-width"}).as_int();
    }
    ASSERT_EQ(tree_.call("identify", {"region", x, 5}).str(), "heading");
    for (const char* event : {"<Motion>", "<ButtonPress-1>", "<ButtonRelease-1>"}) {
      interp_->call({"event", "generate", tree_.path(), event, "-x", x, "-y", 5});
    }
    // ttk runs a heading's command from an "after 0" of the release.
    interp_->update();
  }

  std::unique_ptr<Interp> interp_ = new_interp();
  Widget tree_;
};

TEST_F(HeadingCommandTest, ClickingTheHeadingRunsItsCommandOnly) {
  std::vector<std::string> seen;
  set_heading_command(tree_, "c0", [&] { seen.push_back("c0"); });
  set_heading_command(tree_, "c1", [&] { seen.push_back("c1"); });
  click_heading("c1");
  EXPECT_EQ(seen, (std::vector<std::string>{"c1"}));
  click_heading("c0");
  EXPECT_EQ(seen, (std::vector<std::string>{"c1", "c0"}));

  // What Tk runs on a click is the heading's -command as it stands, here called directly.
  interp_->call({tree_.call("heading", {"c1", "-command"})});
  EXPECT_EQ(seen.back(), "c1");

  set_heading_command(tree_, "c1", [&] { seen.push_back("replaced"); });
  click_heading("c1");
  EXPECT_EQ(seen.back(), "replaced");
}

TEST_F(HeadingCommandTest, CommandGoesWithTheTree) {
  auto token = std::make_shared<int>(0);
  set_heading_command(tree_, "c0", [token] {});
  const std::string name = tree_.call("heading", {"c0", "-command"}).str();
  EXPECT_EQ(interp_->call({"info", "commands", name}).str(), name);
  tree_.destroy();
  EXPECT_EQ(interp_->call({"info", "commands", name}).str(), "");
  EXPECT_EQ(token.use_count(), 1);
}

// A column id is one argument of its own: an unknown one is an error of Tk's, nothing in it runs and no
// command is left behind.
TEST_F(HeadingCommandTest, HostileColumnIdsRunNothingAndLeaveNoCommand) {
  interp_->set_var("::x", "SUBSTITUTED");
  const std::size_t before = bridge_commands(*interp_);
  bool ran = false;
  for (const std::string& column : hostile_texts()) {
    SCOPED_TRACE(column);
    EXPECT_THROW(set_heading_command(tree_, column, [&ran] { ran = true; }), TclError);
  }
  EXPECT_EQ(bridge_commands(*interp_), before);
  click_heading("c0");
  click_heading("c1");
  interp_->update();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(fs::exists(trap_file()));
  EXPECT_EQ(interp_->get_var("::x"), "SUBSTITUTED");
}

// The hostile texts carried by a heading's closure reach it unchanged.
TEST_F(HeadingCommandTest, ClosureCarriesItsColumnUnchanged) {
  std::vector<std::string> seen;
  for (const std::string& text : hostile_texts()) {
    set_heading_command(tree_, "c0", [&seen, text] { seen.push_back(text); });
    click_heading("c0");
  }
  EXPECT_EQ(seen, hostile_texts());
  EXPECT_FALSE(fs::exists(trap_file()));
}

}  // namespace
}  // namespace zelpan::tk
