// The monitor on a real window: the edit keys find their widget (the event's, the focus, the one under the
// pointer) and copy table rows as TAB-separated lines in any keyboard layout; entries and texts made after
// the installation paste, cut and select all once per key; the read-only inspector text refuses every
// change and still selects and copies; the search field refilters once per pause, shows its clear control
// only while it holds text and clears at once; a filter change during a sliced fill ends with the table
// matching the filter and holding no old row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comparator/bom_comparator.h"
#include "support/field_semantics_dir.h"
#include "support/gui/gui_support.h"
#include "support/gui/live_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/report_scenario.h"
#include "support/temp_dir.h"
#include "tk/keys.h"
#include "tk/themed.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"

namespace zelpan {
namespace {

using testing::pump;
using testing::pump_until;
using testing::send_keysym;
using tk::WidgetSet;

constexpr int kControl = 4;
constexpr int kShift = 1;

class MonitorTest : public testing::LiveWindowTest {
 protected:
  void build() {
    open(testing::private_display());
    settle(100);
  }
  void settle(int ms) {
    pump(*interp_, ms);
    interp_->update();
  }
  // A key press in `w` with the keyboard focus there: Tk hands key events to the focus widget.
  void key(const tk::Widget& w, std::string_view keysym, int state, int keycode) {
    if (interp_->call({"focus"}).str() != w.path()) {
      interp_->call({"focus", "-force", w.path()});
      pump_until(*interp_, [&] { return interp_->call({"focus"}).str() == w.path(); }, 2000);
    }
    send_keysym(w, keysym, state, keycode);
  }
  Monitor& monitor() { return probe().monitor(); }
  tk::Widget tree() { return monitor().tree("control"); }
  int code(std::string_view keysym) { return tk::keycode_of_keysym(*interp_, keysym).value_or(-1); }
  std::string clipboard() { return tk::get_clipboard(*interp_).value_or("<none>"); }
  std::vector<std::string> marks() {
    std::vector<std::string> out;
    for (const std::vector<std::string>& row : testing::tree_rows(tree())) {
      for (const std::string& cell : row) {
        if (cell.rfind("М-", 0) == 0 || cell.rfind("Б-", 0) == 0) out.push_back(cell);
      }
    }
    return out;
  }
  void show_scenario() {
    const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
    ASSERT_TRUE(probe().show_comparison(sc.rev01, sc.rev02, std::make_shared<const ComparisonResult>(sc.result)));
  }

};

// Control+C goes to the widget the key went to, else the focus widget, else the widget under the pointer:
// with a button focused and the pointer over the table, the table's selected rows are copied as
// TAB-separated lines in table order, without a heading and without a final line break; the Russian and
// Greek letters of the key do the same, and a key code decides over the letter.
TEST_P(MonitorTest, CopyFindsTheTableUnderThePointerInEveryLayout) {
  build();
  show_scenario();
  const std::vector<std::string> items = tree().call("children", {""}).strings();
  ASSERT_GE(items.size(), 3u);
  tree().call("selection", {"set", std::vector<std::string>{items[2], items[0]}});
  std::string expected;
  for (const std::string& id : {items[0], items[2]}) {
    if (!expected.empty()) expected += "\n";
    const std::vector<std::string> cells = tree().call("item", {id, "-values"}).strings();
    for (std::size_t i = 0; i < cells.size(); ++i) expected += (i ? "\t" : "") + cells[i];
  }
  const tk::Widget button = probe().shell().mode_button("full");
  interp_->call({"focus", "-force", button.path()});
  interp_->call({"event", "generate", root_.path(), "<Motion>", "-warp", 1, "-x",
                 tree().winfo("rootx") - root_.winfo("rootx") + 40, "-y",
                 tree().winfo("rooty") - root_.winfo("rooty") + 60});
  settle(50);

  struct Key {
    const char* keysym;
    int keycode;
  };
  // Under a Russian or Greek layout the key of "c" keeps its code and gives another keysym.
  for (const Key& key : {Key{"c", code("c")}, Key{"Cyrillic_es", code("c")}, Key{"Greek_psi", code("c")},
                         Key{"C", code("c")}}) {
    tk::set_clipboard(*interp_, "before");
    send_keysym(button, key.keysym, kControl, key.keycode);
    EXPECT_EQ(clipboard(), expected) << key.keysym;
  }
  // The key code of "c" decides even when the keysym names the letter of paste.
  tk::set_clipboard(*interp_, "before");
  send_keysym(button, "v", kControl, code("c"));
  EXPECT_EQ(clipboard(), expected);
  // Without Control the letter is only a letter.
  tk::set_clipboard(*interp_, "before");
  send_keysym(button, "c", 0, code("c"));
  EXPECT_EQ(clipboard(), "before");

  // Control+A in the table selects every row; with nothing selectable under the pointer or focused,
  // nothing is copied.
  key(tree(), "a", kControl, code("a"));
  interp_->call({"focus", "-force", button.path()});
  EXPECT_EQ(tree().call("selection").strings(), items);
  interp_->call({"event", "generate", root_.path(), "<Motion>", "-warp", 1, "-x", 2, "-y", 2});
  settle(50);
  tk::set_clipboard(*interp_, "before");
  send_keysym(button, "c", kControl, code("c"));
  EXPECT_EQ(clipboard(), "before");
}

// Entries and texts made after the installation: Control+V pastes exactly once (Tk's own paste binding
// included), in the Latin, Russian and Greek layouts, replacing a selection; Control+A, Control+X and
// Control+C act on them; the direct keys Shift+Insert and Control+Insert too.
TEST_P(MonitorTest, EntriesAndTextsMadeLaterPasteCutAndSelectOnce) {
  build();
  const tk::Widget entry = root_.create("entry", {}, "later");
  entry.place({{"-x", 0}, {"-y", 0}});
  const tk::Widget text = root_.create("text", {{"-height", 3}}, "notes");
  text.place({{"-x", 0}, {"-y", 30}});
  settle(30);

  tk::set_clipboard(*interp_, "Б-12\t3");
  key(entry, "v", kControl, code("v"));
  EXPECT_EQ(entry.call("get").str(), "Б-12\t3");
  key(entry, "Cyrillic_em", kControl, code("v"));
  key(entry, "Greek_omega", kControl, code("v"));
  EXPECT_EQ(entry.call("get").str(), "Б-12\t3Б-12\t3Б-12\t3");

  key(entry, "a", kControl, code("a"));
  EXPECT_EQ(entry.call("selection", {"present"}).str(), "1");
  tk::set_clipboard(*interp_, "новое");
  key(entry, "Insert", kShift, code("Insert"));
  EXPECT_EQ(entry.call("get").str(), "новое");
  EXPECT_EQ(entry.call("index", {"insert"}).as_int(), 5);
  entry.call("selection", {"range", 0, 2});
  key(entry, "x", kControl, code("x"));
  EXPECT_EQ(entry.call("get").str(), "вое");
  EXPECT_EQ(clipboard(), "но");
  entry.call("selection", {"clear"});
  key(entry, "Insert", kControl, code("Insert"));
  EXPECT_EQ(clipboard(), "вое");

  tk::set_clipboard(*interp_, "строка 1\nстрока 2");
  key(text, "v", kControl, code("v"));
  EXPECT_EQ(text.call("get", {"1.0", "end-1c"}).str(), "строка 1\nстрока 2");
  key(text, "Cyrillic_ef", kControl, code("a"));  // select all
  EXPECT_EQ(text.call("get", {"sel.first", "sel.last"}).str(), "строка 1\nстрока 2");
  key(text, "Greek_chi", kControl, code("x"));  // cut
  EXPECT_EQ(text.call("get", {"1.0", "end-1c"}).str(), "");
  EXPECT_EQ(clipboard(), "строка 1\nстрока 2");
  // An empty text copies nothing: the clipboard keeps what it held.
  key(text, "c", kControl, code("c"));
  EXPECT_EQ(clipboard(), "строка 1\nстрока 2");
}

// The inspector text refuses letters, BackSpace, Return, Control+V, Shift+Insert, Control+X and the
// middle button's paste; select-all and copy still work on it.
TEST_P(MonitorTest, ReadOnlyInspectorTextRefusesChangesButCopies) {
  build();
  show_scenario();
  Inspector& inspector = probe().inspector();
  ASSERT_TRUE(pump_until(*interp_, [&] { return !inspector.typing(); }, 10000));
  const tk::Widget& box = inspector.text();
  const std::string before = box.call("get", {"1.0", "end-1c"}).str();
  ASSERT_FALSE(before.empty());
  tk::set_clipboard(*interp_, "ВСТАВКА");
  box.call("mark", {"set", "insert", "1.3"});
  box.call("tag", {"add", "sel", "1.0", "1.5"});
  key(box, "x", 0, code("x"));
  key(box, "BackSpace", 0, code("BackSpace"));
  key(box, "Delete", 0, code("Delete"));
  key(box, "Return", 0, code("Return"));
  key(box, "v", kControl, code("v"));
  key(box, "Cyrillic_em", kControl, code("v"));
  key(box, "Insert", kShift, code("Insert"));
  key(box, "x", kControl, code("x"));
  key(box, "Delete", kShift, code("Delete"));
  interp_->call({"event", "generate", box.path(), "<<Paste>>"});
  interp_->call({"event", "generate", box.path(), "<<Cut>>"});
  interp_->call({"event", "generate", box.path(), "<<PasteSelection>>", "-x", 5, "-y", 5});
  EXPECT_EQ(box.call("get", {"1.0", "end-1c"}).str(), before);
  EXPECT_EQ(clipboard(), "ВСТАВКА");

  key(box, "a", kControl, code("a"));
  EXPECT_EQ(box.call("get", {"sel.first", "sel.last"}).str(), before);
  key(box, "c", kControl, code("c"));
  EXPECT_EQ(clipboard(), before);
  EXPECT_EQ(box.cget("-insertwidth").as_int(), 0);
  EXPECT_EQ(box.cget("-state").str(), "normal");
}

// The search field: a burst of typing refilters once, after the pause; "✕" shows while the text holds
// more than blanks; Escape empties the field and refilters at once.
TEST_P(MonitorTest, SearchRefiltersAfterThePauseAndClearsAtOnce) {
  build();
  show_scenario();
  const std::size_t all = marks().size();
  ASSERT_EQ(all, 5u);
  const tk::Widget& entry = probe().shell().control_widgets().at(8);
  const tk::Widget& clear = monitor().search_clear_control();
  auto clear_shown = [&] { return !clear.winfo_text("manager").empty(); };
  settle(20);
  EXPECT_FALSE(clear_shown());

  monitor().filters().search->set("б");
  send_keysym(entry, "Cyrillic_be", 0, -1);
  pump(*interp_, 40);
  monitor().filters().search->set("б-1");
  EXPECT_TRUE(monitor().search_pending());
  EXPECT_EQ(marks().size(), all);  // not yet
  ASSERT_TRUE(pump_until(*interp_, [&] { return marks().size() == 1; }, 2000));
  EXPECT_EQ(marks(), (std::vector<std::string>{"Б-1"}));
  settle(20);
  EXPECT_TRUE(clear_shown());

  testing::press_key(entry, "<Escape>");
  EXPECT_EQ(monitor().filters().search->get(), "");
  pump(*interp_, 30);
  EXPECT_EQ(marks().size(), all);
  settle(20);
  EXPECT_FALSE(clear_shown());
  EXPECT_EQ(interp_->call({"focus"}).str(), entry.path());

  // Blanks alone show no "✕" and find every row.
  monitor().filters().search->set("   ");
  pump(*interp_, 250);
  settle(10);
  EXPECT_FALSE(clear_shown());
  EXPECT_EQ(marks().size(), all);
}

// A status filter switched on while the table is still being filled in slices: the table ends with
// exactly the rows of the filter.
TEST_P(MonitorTest, AFilterChangeDuringASlicedFillEndsWithTheFilteredRows) {
  build();
  testing::use_temp_field_semantics_dir();
  ItemList rev01, rev02;
  for (int i = 1; i <= 1000; ++i) {
    const std::string mark = "М-" + std::to_string(i);
    rev01.push_back(testing::scenario_item(mark, "Ч-1", 10.0 * i, i));
    rev02.push_back(testing::scenario_item(mark, "Ч-1", i % 3 == 0 ? 10.0 * i + 5 : 10.0 * i, i));
  }
  BOMComparator comparator;
  comparator.load_revision(rev01, 1, {"Марка"});
  comparator.load_revision(rev02, 2, {"Марка"});
  auto result = std::make_shared<const ComparisonResult>(comparator.compare({"Вес итого, кг"}));
  ASSERT_EQ(result->stats.changed_count, 333);
  ASSERT_TRUE(probe().show_comparison(rev01, rev02, result));
  ASSERT_EQ(marks().size(), 1000u);
  tree().call("selection", {"set", std::vector<std::string>{"control:700"}});
  settle(10);

  monitor().filters().status_checks.at("unchanged")->set("1");
  monitor()._on_status_filter_toggle("control");
  EXPECT_TRUE(monitor().fill_in_progress());
  pump(*interp_, 5);
  monitor().filters().status_checks.at("unchanged")->set("0");
  monitor().filters().status_checks.at("changed")->set("1");
  monitor()._on_status_filter_toggle("control");
  ASSERT_TRUE(pump_until(*interp_, [&] { return !monitor().fill_in_progress(); }, 10000));
  const std::vector<std::string> shown = marks();
  ASSERT_EQ(shown.size(), 333u);
  for (const std::string& mark : shown) EXPECT_EQ(std::stoi(mark.substr(mark.find('-') + 1)) % 3, 0) << mark;
  EXPECT_EQ(monitor().filters().status->get(), "custom");
  // The row selected before is gone with the old rows, which are deleted soon after: the table then
  // holds exactly the rows it shows.
  EXPECT_TRUE(tree().call("selection").elements().empty());
  ASSERT_TRUE(pump_until(*interp_, [&] { return !tree().call("exists", {"control:999"}).as_bool(); }, 5000));
  EXPECT_FALSE(tree().call("exists", {"control:333"}).as_bool());
  EXPECT_TRUE(tree().call("exists", {"control:332"}).as_bool());
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, MonitorTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const auto& info) { return std::string(tk::widget_set_name(info.param)); });

}  // namespace
}  // namespace zelpan
