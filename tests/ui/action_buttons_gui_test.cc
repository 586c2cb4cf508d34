// The compare and export buttons of the file panel: their captions and the compare button's command in
// each mode, the selection test behind the export caption, what a load resets, and the themed pair's
// layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/gui/gui_support.h"
#include "support/gui/timed_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "tk/widget_set.h"

namespace zelpan {
namespace {

using testing::shown_text;
using testing::some_result;
using testing::some_row;
using testing::state_of;
using tk::WidgetSet;
using Mode = FilePanel::CompareButtonMode;

// Runs each test once per widget set on a fresh window. The helpers hide the differences between
// the sets, so a test body states the expected mode and lets them supply the matching caption.
class ActionButtonsTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  // The window is made here and not in a constructor, once the parameter is known, and TearDown
  // destroys it before the next test builds its own.
  void SetUp() override { tw_ = std::make_unique<testing::TimedWindow>(GetParam()); }
  void TearDown() override { tw_.reset(); }
  // These go through the window on every call and keep no reference of their own, so they are
  // valid only between SetUp and TearDown.
  MainWindow& w() { return tw_->w(); }
  FilePanel& panel() { return tw_->probe().file_panel(); }
  Monitor& monitor() { return tw_->probe().monitor(); }
  const RunState& state() { return tw_->probe().state(); }
  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  // The themed captions carry arrows and wide spaces as part of the text, so they have to match
  // exactly.
  std::string compare_caption() const { return themed() ? "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄" : "СРАВНИТЬ РЕВИЗИИ"; }
  std::string full_caption() const { return themed() ? "↓   ЭКСПОРТ В EXCEL  ↓" : "ЭКСПОРТ В EXCEL"; }
  std::string selection_caption() const {
    return themed() ? "↓   ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL   ↓" : "ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL";
  }
  // Called only for the plain set: the tests skip the count label when the themed one is in use.
  std::string count_label() { return tk::option_text(panel().items_count_label(), "-text"); }

  std::unique_ptr<testing::TimedWindow> tw_;
};

// One window goes through all the cases in turn, so each also checks the way out of the previous
// mode.
TEST_P(ActionButtonsTest, TheCompareButtonOpensTheColumnChooserOnlyWhileRowsOfAResultAreShown) {
  EXPECT_EQ(shown_text(panel().compare_button()), compare_caption());
  EXPECT_EQ(shown_text(panel().export_button()), full_caption());
  EXPECT_EQ(state_of(panel().compare_button()), "disabled");
  EXPECT_EQ(state_of(panel().export_button()), "disabled");
  EXPECT_EQ(state_of(panel().browse_button("Rev01")), "normal");

  // Result and rows vary separately because the monitor mode needs both; either one alone keeps
  // the compare mode.
  struct Case {
    const char* name;
    bool result;
    bool rows;
    bool monitor_mode;
  };
  for (const Case& c : {Case{"no result", false, false, false}, Case{"rows without a result", false, true, false},
                        Case{"a result without rows", true, false, false}, Case{"a result with rows", true, true, true},
                        Case{"back to no result", false, true, false}}) {
    SCOPED_TRACE(c.name);
    // A null result stands for no comparison, and both parts are passed every time so that nothing
    // is left over from the case before.
    w().comparison_arrived({.result = c.result ? some_result() : nullptr,
                            .rows = c.rows ? MonitorRowList{some_row()} : MonitorRowList{}});
    // The test of the mode is checked before the button is updated, so a failure tells a wrong
    // decision from a wrong caption.
    EXPECT_EQ(panel()._compare_button_is_monitor_mode(), c.monitor_mode);
    panel()._set_compare_button_mode();
    EXPECT_EQ(shown_text(panel().compare_button()),
              c.monitor_mode ? "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣" : compare_caption());
    // The mode is checked as well as the caption, since it is what decides which command a click
    // would run.
    EXPECT_EQ(panel().compare_button_mode(), c.monitor_mode ? Mode::kMonitorColumns : Mode::kCompare);
    // The mode changes the caption and the command, never the state (no revision is loaded).
    EXPECT_EQ(state_of(panel().compare_button()), "disabled");
  }
}

// Each case turns on at most one filter, so a filter that was overlooked cannot hide behind
// another; the last case turns on all three to show that without a result none of them counts.
TEST_P(ActionButtonsTest, TheExportCaptionAnnouncesASelectionWhileTheMonitorIsNarrowed) {
  struct Case {
    const char* name;
    bool result;
    const char* status_check;  // the status code whose check box is on, or ""
    const char* only_weight;
    const char* search;
    bool selection;
  };
  const std::vector<Case> cases = {
      {"a result, nothing narrows", true, "", "0", "", false},
      {"a status check box", true, "changed", "0", "", true},
      {"the weight-only filter", true, "", "1", "", true},
      {"a search term", true, "", "0", "  Б-1 ", true},
      {"separators and blanks alone are no term", true, "", "0", " ;,| \t\n\r; ", false},
      {"filters without a result", false, "added", "1", "Б-1", false},
  };
  // The members are handles to Tk variables, which is why they can be written through a const
  // reference.
  const MonitorFilterState& filters = monitor().filters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one window, so the result has to be dropped explicitly where a case wants
    // none.
    if (c.result) {
      w().comparison_arrived({.result = some_result()});
    } else {
      w().forget_result();
    }
    // Every status variable is written, not just the wanted one, so a check left on by an earlier
    // case is cleared. The empty string matches no status, and so turns them all off.
    for (auto& [code, var] : filters.status_checks) var->set(code == c.status_check ? "1" : "0");
    filters.only_weight->set(c.only_weight);
    filters.search->set(c.search);
    EXPECT_EQ(panel()._monitor_row_selection_active(), c.selection);
    // The caption is refreshed by hand here, as no re-filter has been run after the variables were
    // written.
    panel()._set_export_button_mode();
    EXPECT_EQ(shown_text(panel().export_button()), c.selection ? selection_caption() : full_caption());
  }

  // The caption follows the next finished re-filter.
  w().comparison_arrived({.result = some_result()});
  filters.only_weight->set("0");
  filters.search->set("");
  // The other two filters were reset just above, so this check box alone has to bring the
  // selection caption.
  filters.status_checks.at("removed")->set("1");
  // From here on the test no longer calls _set_export_button_mode(): finishing the re-filter has
  // to do it.
  monitor()._apply_filters("control");
  EXPECT_EQ(shown_text(panel().export_button()), selection_caption());
  // Choosing all statuses clears the check box and filters again, so the caption goes back without
  // a further call.
  monitor()._on_status_filter_all("");
  EXPECT_EQ(shown_text(panel().export_button()), full_caption());

  // A variable that cannot be read counts as no narrowing; the next test still runs.
  tw_->interp().call({"unset", filters.only_weight->name()});
  // With the weight variable unset and no status chosen, only the search term can still make the
  // answer true.
  filters.search->set("Б-2");
  EXPECT_TRUE(panel()._monitor_row_selection_active());
}

// Follows one window from a finished comparison through a new load to the end of the busy state,
// with 1 item in Rev01 and 2 in Rev02.
TEST_P(ActionButtonsTest, ALoadForgetsTheComparisonAndTheButtonsFollowTheEndOfTheBusyState) {
  testing::WindowProbe probe = tw_->probe();
  probe.load("Rev01", {testing::fake_item()});
  probe.load("Rev02", {testing::fake_item(), testing::fake_item()});
  // Both field choices are filled in, so that the check after the load can tell cleared values
  // from ones that were never set.
  w().comparison_arrived({.result = some_result(),
                          .rows = {some_row()},
                          .key_fields = std::vector<std::string>{"Марка"},
                          .selected_fields = std::vector<std::string>{"Кол-во"}});
  w().monitor_columns_chosen(std::vector<std::string>{"raw::Марка"});
  // With this term the export button announces a selection, which makes the return to the full
  // caption visible later, when the term is still there but the result is gone.
  monitor().filters().search->set("Б-1");
  panel()._set_compare_button_mode();
  panel()._set_export_button_mode();
  // The starting point: a result and both revisions are there, so export is enabled before the
  // load takes that away.
  EXPECT_EQ(state_of(panel().export_button()), "normal");
  EXPECT_EQ(shown_text(panel().export_button()), selection_caption());

  // A load's success step runs while busy: nothing is enabled and the counts are empty.
  probe.busy()._begin_busy();
  probe.load("Rev02", {testing::fake_item(), testing::fake_item()});
  // The four values depend on the old revisions, and one that survived would describe data that is
  // no longer loaded. Joined by ||, they pass only if all are empty.
  EXPECT_FALSE(state().last_results || state().selected_fields || state().selected_key_fields ||
               state().monitor_selected_columns);
  EXPECT_EQ(state().ui_rows.size(), 1u);  // the monitor's rows are not the load's to clear
  EXPECT_EQ(shown_text(panel().compare_button()), compare_caption());
  EXPECT_EQ(shown_text(panel().export_button()), full_caption());  // no result: no selection
  // Both revisions have items at this point, so it is the busy state alone that keeps the compare
  // button disabled.
  EXPECT_EQ(state_of(panel().compare_button()), "disabled");
  EXPECT_EQ(state_of(panel().export_button()), "disabled");
  if (!themed()) {
    EXPECT_EQ(count_label(), "");
  }

  probe.busy()._end_busy("success");
  // The test's clock is moved on by 450 and not waited for, so what the end of the busy state has
  // scheduled can finish at once.
  tw_->time().advance(450);
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(state_of(panel().compare_button()), "normal");
  // Export needs a result, and the load dropped it: it stays disabled although comparing is
  // possible again.
  EXPECT_EQ(state_of(panel().export_button()), "disabled");
  if (!themed()) {
    // The counts of the two loads, 1 and 2 items, appear only now that the window is idle.
    EXPECT_EQ(count_label(), "Rev01: 1 | Rev02: 2");
  }

  // When the window is not busy the compare button follows at once; a revision without items: disabled.
  panel().update_compare_button();
  EXPECT_EQ(state_of(panel().compare_button()), "normal");
  // An empty list leaves Rev02 with nothing to compare. Here the load itself updates the button,
  // as the window is not busy.
  probe.load("Rev02", {});
  EXPECT_EQ(state_of(panel().compare_button()), "disabled");
  if (!themed()) {
    EXPECT_EQ(count_label(), "");
  }
}

// The name of the widget set becomes the ending of each test's name, so a failure shows which set
// it came from. Such names must be unique and free of blanks and dashes.
INSTANTIATE_TEST_SUITE_P(BothWidgetSets, ActionButtonsTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

// The themed pair stands on one line, 10 pixels apart; both grow by the same amount with the window and
// are drawn over their whole width.
TEST(ThemedActionButtonsTest, ShareOneLineAndGrowTogether) {
  testing::TimedWindow tw(WidgetSet::kThemed);
  tk::Interp& interp = tw.interp();
  const tk::Window root = tw.probe().root();
  const tk::Widget compare = tw.probe().file_panel().compare_button();
  const tk::Widget export_ = tw.probe().file_panel().export_button();
  // The order is x and width of the compare button, x and width of the export button, then both y
  // values; the indexes below rely on it. The update comes first because a new geometry takes
  // effect only when Tk has handled it.
  auto measure = [&] {
    interp.update();
    return std::vector<long long>{compare.winfo("x"), compare.winfo("width"), export_.winfo("x"),
                                  export_.winfo("width"), compare.winfo("y"), export_.winfo("y")};
  };
  // The polygon's right edge on the canvas.
  auto drawn_right = [](const tk::Widget& canvas) {
    // The maximum is taken over x and y values alike. It gives the right edge because these
    // buttons are much wider than they are high.
    double right = 0;
    for (const tk::Obj& id : canvas.call("find", {"all"}).elements()) {
      if (canvas.call("type", {id}).str() != "polygon") continue;
      for (const tk::Obj& v : canvas.call("coords", {id}).elements()) right = std::max(right, v.as_double());
    }
    return right;
  };

  // A maximised window may keep its size whatever geometry is asked for, so it is put into the
  // normal state first.
  root.wm("state", {"normal"});
  root.geometry("1400x860");
  const std::vector<long long> narrow = measure();
  root.geometry("1800x860");
  const std::vector<long long> wide = measure();
  for (const auto& m : {narrow, wide}) {
    EXPECT_EQ(m[4], m[5]);                 // one line
    // The gap is the left edge of the second button less the right edge of the first, which is x
    // plus width.
    EXPECT_EQ(m[2] - (m[0] + m[1]), 10);   // 10 pixels apart
    // An odd number of pixels cannot be split evenly, so one of them may be a pixel wider.
    EXPECT_LE(std::llabs(m[1] - m[3]), 1);  // the same width
  }
  // The window grows by 400, so an equal share is about 200 for each; 150 leaves room for rounding
  // and other columns.
  EXPECT_GT(wide[1], narrow[1] + 150);
  EXPECT_LE(std::llabs((wide[1] - narrow[1]) - (wide[3] - narrow[3])), 1);
  // Compares the drawing with the window's real width: a canvas that was stretched but not drawn
  // again would keep its old edge, more than 150 pixels short.
  EXPECT_NEAR(drawn_right(compare), static_cast<double>(wide[1] - 1), 1.0);
  EXPECT_NEAR(drawn_right(export_), static_cast<double>(wide[3] - 1), 1.0);
}

}  // namespace
}  // namespace zelpan
