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
#include "support/gui/window_probes.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"

namespace zelpan {
namespace {

using testing::shown_text;
using testing::some_result;
using testing::some_row;
using testing::state_of;
using tk::WidgetSet;

class ActionButtonsTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void SetUp() override { tw_ = std::make_unique<testing::TimedWindow>(GetParam()); }
  void TearDown() override { tw_.reset(); }
  MainWindow& w() { return tw_->w(); }
  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  std::string compare_caption() const { return themed() ? "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄" : "СРАВНИТЬ РЕВИЗИИ"; }
  std::string full_caption() const { return themed() ? "↓   ЭКСПОРТ В EXCEL  ↓" : "ЭКСПОРТ В EXCEL"; }
  std::string selection_caption() const {
    return themed() ? "↓   ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL   ↓" : "ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL";
  }

  std::unique_ptr<testing::TimedWindow> tw_;
};

TEST_P(ActionButtonsTest, TheCompareButtonOpensTheColumnChooserOnlyWhileRowsOfAResultAreShown) {
  EXPECT_EQ(shown_text(w().compare_btn), compare_caption());
  EXPECT_EQ(shown_text(w().export_btn), full_caption());
  EXPECT_EQ(state_of(w().compare_btn), "disabled");
  EXPECT_EQ(state_of(w().export_btn), "disabled");
  EXPECT_EQ(state_of(w().rev01_browse_btn), "normal");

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
    w().last_results = c.result ? some_result() : nullptr;
    w()._ui_rows = c.rows ? MonitorRowList{some_row()} : MonitorRowList{};
    EXPECT_EQ(w()._compare_button_is_monitor_mode(), c.monitor_mode);
    w()._set_compare_button_mode();
    EXPECT_EQ(shown_text(w().compare_btn), c.monitor_mode ? "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣" : compare_caption());
    EXPECT_EQ(w()._compare_button_command,
              c.monitor_mode ? &MainWindow::_open_monitor_columns_from_main : &MainWindow::compare_revisions);
  }
  // The mode changes the caption and the command, never the state.
  EXPECT_EQ(state_of(w().compare_btn), "disabled");
}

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w().last_results = c.result ? some_result() : nullptr;
    for (auto& [code, var] : w()._flt_status_vars) var->set(code == c.status_check ? "1" : "0");
    w()._flt_only_weight->set(c.only_weight);
    w()._flt_search->set(c.search);
    EXPECT_EQ(w()._monitor_row_selection_active(), c.selection);
    w()._set_export_button_mode();
    EXPECT_EQ(shown_text(w().export_btn), c.selection ? selection_caption() : full_caption());
  }

  // The caption follows the next finished re-filter.
  w().last_results = some_result();
  w()._flt_only_weight->set("0");
  w()._flt_search->set("");
  w()._flt_status_vars.at("removed")->set("1");
  w()._apply_filters("control");
  EXPECT_EQ(shown_text(w().export_btn), selection_caption());
  w()._on_status_filter_all("");
  EXPECT_EQ(shown_text(w().export_btn), full_caption());

  // A variable that cannot be read counts as no narrowing; the next test still runs.
  w()._flt_only_weight.reset();
  w()._flt_search->set("Б-2");
  EXPECT_TRUE(w()._monitor_row_selection_active());
}

TEST_P(ActionButtonsTest, ALoadForgetsTheComparisonAndTheButtonsFollowTheEndOfTheBusyState) {
  w().rev01_items = {testing::fake_item()};
  w().rev02_items = {testing::fake_item(), testing::fake_item()};
  w().last_results = some_result();
  w()._ui_rows = {some_row()};
  w().selected_fields = std::vector<std::string>{"Кол-во"};
  w().selected_key_fields = std::vector<std::string>{"Марка"};
  w().monitor_selected_columns = std::vector<std::string>{"raw::Марка"};
  w()._flt_search->set("Б-1");
  w()._set_compare_button_mode();
  w()._set_export_button_mode();
  w()._apply_widget_state(w().export_btn, "normal");

  // As the success step of a load calls it: busy, so nothing is enabled and the counts are empty.
  w()._begin_busy();
  w().update_compare_button();
  EXPECT_FALSE(w().last_results || w().selected_fields || w().selected_key_fields || w().monitor_selected_columns);
  EXPECT_EQ(w()._ui_rows.size(), 1u);
  EXPECT_EQ(shown_text(w().compare_btn), compare_caption());
  EXPECT_EQ(shown_text(w().export_btn), full_caption());  // no result: no selection
  EXPECT_EQ(state_of(w().compare_btn), "disabled");
  EXPECT_EQ(state_of(w().export_btn), "disabled");
  if (!themed()) {
    EXPECT_EQ(MainWindow::_label_text(w().items_count_label), "");
  }

  w()._end_busy("success");
  tw_->time().advance(450);
  EXPECT_FALSE(w()._ui_busy);
  EXPECT_EQ(state_of(w().compare_btn), "normal");
  EXPECT_EQ(state_of(w().export_btn), "disabled");
  if (!themed()) {
    EXPECT_EQ(MainWindow::_label_text(w().items_count_label), "Rev01: 1 | Rev02: 2");
  }

  // Called when the window is not busy, it enables the compare button at once; one revision empty: not.
  w().update_compare_button();
  EXPECT_EQ(state_of(w().compare_btn), "normal");
  w().rev02_items.clear();
  w().update_compare_button();
  EXPECT_EQ(state_of(w().compare_btn), "disabled");
  if (!themed()) {
    EXPECT_EQ(MainWindow::_label_text(w().items_count_label), "");
  }
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, ActionButtonsTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

// The themed pair stands on one line, 10 pixels apart; both grow by the same amount with the window and
// are drawn over their whole width.
TEST(ThemedActionButtonsTest, ShareOneLineAndGrowTogether) {
  testing::TimedWindow tw(WidgetSet::kThemed);
  tk::Interp& interp = tw.interp();
  const tk::Window root = tw.w().root;
  const tk::Widget compare = tw.w().compare_btn;
  const tk::Widget export_ = tw.w().export_btn;
  auto measure = [&] {
    interp.update();
    return std::vector<long long>{compare.winfo("x"), compare.winfo("width"), export_.winfo("x"),
                                  export_.winfo("width"), compare.winfo("y"), export_.winfo("y")};
  };
  // The polygon's right edge on the canvas.
  auto drawn_right = [](const tk::Widget& canvas) {
    double right = 0;
    for (const tk::Obj& id : canvas.call("find", {"all"}).elements()) {
      if (canvas.call("type", {id}).str() != "polygon") continue;
      for (const tk::Obj& v : canvas.call("coords", {id}).elements()) right = std::max(right, v.as_double());
    }
    return right;
  };

  root.wm("state", {"normal"});
  root.geometry("1400x860");
  const std::vector<long long> narrow = measure();
  root.geometry("1800x860");
  const std::vector<long long> wide = measure();
  for (const auto& m : {narrow, wide}) {
    EXPECT_EQ(m[4], m[5]);                 // one line
    EXPECT_EQ(m[2] - (m[0] + m[1]), 10);   // 10 pixels apart
    EXPECT_LE(std::llabs(m[1] - m[3]), 1);  // the same width
  }
  EXPECT_GT(wide[1], narrow[1] + 150);
  EXPECT_LE(std::llabs((wide[1] - narrow[1]) - (wide[3] - narrow[3])), 1);
  EXPECT_NEAR(drawn_right(compare), static_cast<double>(wide[1] - 1), 1.0);
  EXPECT_NEAR(drawn_right(export_), static_cast<double>(wide[3] - 1), 1.0);
}

}  // namespace
}  // namespace zelpan
