// The intake of a comparison result on a live window, with failures injected into its refresh steps: a step
// that fails is logged and the others still run, so the result is held and shown; a shown table that cannot
// be filled gives the result up (the window holds what it held before, its tables are empty, the error is
// shown and the busy state ends); an error without a text reads as the background task's default text. The
// compare command run to its answer gives back, with a result given up, the key, compared fields and
// monitor columns it replaced; an answer that cannot be prepared is logged with its text and trace. A
// comparison that fails or stops before it is sent leaves the result shown its own key, fields and columns.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "comparator/bom_comparator.h"
#include "exporter/excel_export_command.h"
#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/key_dialog_watch.h"
#include "support/gui/live_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/fake_bom_item.h"
#include "support/report_scenario.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "view/display_profiles.h"
#include "view/key_choice.h"
#include "view/key_schemas.h"
#include "view/monitor_columns.h"

namespace zelpan {
namespace {

using testing::pump;
using testing::pump_until;
using testing::SeenDialog;
using testing::shown_text;
using tk::WidgetSet;

class CompareIntakeTest : public testing::LiveWindowTest {
 protected:
  void SetUp() override {
    open(testing::private_display());
    pump(*interp_, 50);
    interp_->update();
  }
  void TearDown() override {
    if (window_) probe().compare().set_intake_step_hook(nullptr);
    testing::LiveWindowTest::TearDown();
  }

  const RunState& state() { return probe().state(); }
  Monitor& monitor() { return probe().monitor(); }
  std::size_t shown_rows() { return testing::tree_rows(monitor().tree(monitor().current_mode())).size(); }
  bool overlay_shown() {
    interp_->update();
    const tk::Widget canvas = probe().overlay().canvas(monitor().current_mode());
    return !canvas.empty() && canvas.winfo("ismapped") != 0;
  }
  // Both revisions of the scenario loaded, as a successful load leaves them.
  void load_revisions(const testing::ReportScenario& sc) {
    probe().load("Rev01", sc.rev01, "/data/КМД_rev01.xlsx", testing::scenario_headers());
    probe().load("Rev02", sc.rev02, "/data/КМД_rev02.xlsx", testing::scenario_headers());
  }
  // The intake of `result` with the step `failing` made to throw `message` when it starts; true when the
  // intake completed. A result given up ends the intake with its error dialog.
  bool take_in(std::shared_ptr<const ComparisonResult> result, const std::string& failing,
               const std::string& message = "сбой шага") {
    probe().compare().set_intake_step_hook([failing, message](std::string_view step) {
      if (step == failing) throw std::runtime_error(message);
    });
    bool done = false;
    probe().compare().show_results(std::move(result), [&done] { done = true; });
    pump_until(*interp_, [&] { return (done && !monitor().fill_in_progress()) || !state().last_results; }, 5000);
    probe().compare().set_intake_step_hook(nullptr);
    return done;
  }
  struct CompareRun {
    std::vector<SeenDialog> dialogs;  // the dialogs the command showed
    bool sent = false;                // the comparison was handed over (the busy state began)
  };
  // The compare command as the compare button runs it, its key dialog confirming `key` (cancelled for an
  // empty one) and the intake's step `failing` (or "prepare", the answer's preparing) made to throw
  // `message`; returns once the busy state has ended and the monitor's refill is done.
  CompareRun compare(const std::vector<std::string>& key, const std::string& failing, const std::string& message) {
    probe().compare().set_intake_step_hook([failing, message](std::string_view step) {
      if (step == failing) throw std::runtime_error(message);
    });
    testing::KeyDialogWatcher keys([key](const OpenKeyDialog& d) {
      if (key.empty()) {
        testing::press(d.widgets.at("btn_cancel"));
        return;
      }
      testing::tick_only(d, key);
      testing::press(d.widgets.at("btn_ok"));
    });
    testing::DialogWatcher dialogs;
    CompareRun run;
    probe().compare().compare_revisions();
    run.sent = state().busy;
    EXPECT_TRUE(pump_until(*interp_, [&] { return !state().busy && !monitor().fill_in_progress(); }, 30000));
    probe().compare().set_intake_step_hook(nullptr);
    EXPECT_EQ(keys.titles.size(), 1u);
    run.dialogs = dialogs.seen;
    return run;
  }
  // The log written from `from` on.
  std::string log_since(std::size_t from) {
    const std::string log = testing::test_log();
    return from < log.size() ? log.substr(from) : std::string();
  }
};

// Each refresh step that fails leaves its log line (none for the bars and the overlay) and no dialog; the
// other steps still run: the result is held, its rows fill the table, the filters are reset, the overlay
// is hidden and the bars are written, except what the failing step itself does.
TEST_P(CompareIntakeTest, AFailingRefreshStepIsLoggedAndTheOthersStillRun) {
  struct Case {
    std::string step;
    std::string log;  // the line the failure leaves; empty: none
  };
  const std::vector<Case> cases = {
      {"shell", "Не удалось пересоздать оболочку результатов"},
      {"tables", "Ошибка при пересоздании таблиц (профиль: km_kmd)"},
      {"filters", "Ошибка при сбросе фильтра результатов"},
      {"overlay", ""},
      {"inactive", "Ошибка при очистке неактивной таблицы"},
      {"bars", ""},
  };
  const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    load_revisions(sc);
    monitor().filters().status->set("custom");
    monitor().filters().status_checks.at("added")->set("1");
    probe().footer().set_results_bars("-", "#FBF9F9", "-");
    auto result = std::make_shared<const ComparisonResult>(sc.result);
    const std::size_t log_from = testing::test_log().size();
    testing::DialogWatcher dialogs;

    ASSERT_TRUE(take_in(result, c.step));
    EXPECT_EQ(dialogs.seen, std::vector<SeenDialog>{});
    EXPECT_EQ(state().last_results, result);
    EXPECT_EQ(state().ui_rows.size(), 5u);
    EXPECT_EQ(shown_rows(), c.step == "filters" ? 1u : 5u);  // "Добавлено" alone shows the one added row
    EXPECT_EQ(monitor()._selected_status_filters().empty(), c.step != "filters");
    EXPECT_EQ(overlay_shown(), false);
    EXPECT_EQ(shown_text(probe().footer().counts_label()) == "-", c.step == "bars");

    const std::string log = log_since(log_from);
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log + "\nruntime_error: сбой шага"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("Ошибка при применении фильтров после сравнения"), std::string::npos) << log;
  }
}

// A shown table that cannot be filled (its fill fails, or the table is gone and the shell cannot be made
// again): the result is given up and the window holds again what it held before, no result and the rows
// of an earlier comparison alike; the tables are empty under the overlay, the compare button compares
// again, the export button is off, the error is shown with the failure's text (the default text for an
// empty one) and the busy state ends with the error flash.
TEST_P(CompareIntakeTest, AResultWhoseTableCannotBeShownIsGivenUp) {
  struct Case {
    std::string name;
    bool earlier_rows;  // a comparison was shown before the revision was loaded again
    std::string failing;
    std::string message;
    bool table_gone;
    std::string shown;  // the error dialog's text after its first line
  };
  const std::vector<Case> cases = {
      {"the fill fails", false, "fill", "таблица недоступна", false, "таблица недоступна"},
      {"the fill fails without a text", false, "fill", "", false, "Фоновая задача завершилась с ошибкой."},
      {"the fill fails after an earlier comparison", true, "fill", "таблица недоступна", false, "таблица недоступна"},
      {"the table is gone and the shell fails", false, "shell", "оболочка недоступна", true, "оболочка недоступна"},
  };
  const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
  const std::string compare_caption =
      GetParam() == WidgetSet::kThemed ? "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄" : "СРАВНИТЬ РЕВИЗИИ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_revisions(sc);
    if (c.earlier_rows) {
      ASSERT_TRUE(take_in(std::make_shared<const ComparisonResult>(sc.result), "none"));
      probe().load("Rev02", sc.rev02, "/data/КМД_rev02.xlsx", testing::scenario_headers());
      ASSERT_FALSE(state().ui_rows.empty());
    }
    ASSERT_EQ(state().last_results, nullptr);
    const MonitorRowList earlier = state().ui_rows;
    if (c.table_gone) monitor().tree("control").destroy();

    probe().busy()._begin_busy();
    testing::DialogWatcher dialogs;
    EXPECT_FALSE(take_in(std::make_shared<const ComparisonResult>(sc.result), c.failing, c.message));
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 3000));
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"Ошибка сравнения", "Не удалось выполнить сравнение:\n" + c.shown}}));

    EXPECT_EQ(state().last_results, nullptr);
    EXPECT_EQ(state().ui_rows, earlier);
    EXPECT_EQ(probe().context().status_text(), "Ошибка сравнения");
    EXPECT_EQ(probe().busy().strip_mode(), "error");
    const FilePanel& panel = probe().file_panel();
    EXPECT_EQ(shown_text(panel.compare_button()), compare_caption);
    EXPECT_EQ(testing::state_of(panel.compare_button()), "normal");
    EXPECT_EQ(testing::state_of(panel.export_button()), "disabled");
    // Nothing built for the result given up is left for a PDF.
    EXPECT_FALSE(probe().inspector().content().can_export());
    EXPECT_FALSE(probe().inspector().content().revision_summary_report.has_value());
    if (!c.table_gone) {
      EXPECT_EQ(shown_rows(), 0u);
      EXPECT_TRUE(overlay_shown());
    }
  }
}

// A comparison given up is given up whole: besides the result and its rows, the window holds again the key,
// the compared fields and the monitor columns it held before the command chose new ones, none where it held
// none, and its tables show the columns in force. So the Excel export takes the earlier result with its own
// key and compared fields (and the selection its columns), never the new key of the comparison given up.
TEST_P(CompareIntakeTest, AComparisonGivenUpGivesBackTheKeyFieldsAndMonitorColumnsItReplaced) {
  using Fields = std::optional<std::vector<std::string>>;
  struct Case {
    std::string name;
    std::optional<ComparisonResult> earlier;  // the comparison shown before
    Fields key;
    Fields fields;
    Fields columns;  // the monitor columns chosen for it
    std::string mode;  // the table mode shown
  };
  const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
  const std::vector<Case> cases = {
      {"no comparison shown before", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "control"},
      // A comparison without entries leaves the compare button comparing: the road the user takes.
      {"a comparison without entries shown before", ComparisonResult{}, std::vector<std::string>{"Марка"},
       std::vector<std::string>{"Кол-во"}, std::nullopt, "control"},
      {"a comparison shown before in columns of the user's choice", sc.result, std::vector<std::string>{"Марка"},
       std::vector<std::string>{"Номер чертежа", "Кол-во"},
       std::vector<std::string>{"status", "raw::Марка", "raw::Номер чертежа", "changes"}, "full"},
  };
  const std::vector<std::string> new_key = {"Марка", "Номер чертежа"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load_revisions(sc);
    std::shared_ptr<const ComparisonResult> earlier;
    if (c.earlier) {
      earlier = std::make_shared<const ComparisonResult>(*c.earlier);
      window_->key_confirmed(*c.key);
      window_->compared_fields_chosen(*c.fields);
      ASSERT_TRUE(take_in(earlier, "none"));
    }
    monitor().show_mode(c.mode);
    if (c.columns) probe().keys()._apply_monitor_columns({"raw::Номер чертежа", "changes"});
    ASSERT_TRUE(pump_until(*interp_, [&] { return !monitor().fill_in_progress(); }, 5000));
    ASSERT_EQ(state().monitor_selected_columns, c.columns);

    const CompareRun run = compare(new_key, "fill", "таблица недоступна");
    EXPECT_TRUE(run.sent);
    EXPECT_EQ(run.dialogs,
              (std::vector<SeenDialog>{{"Ошибка сравнения", "Не удалось выполнить сравнение:\nтаблица недоступна"}}));
    EXPECT_EQ(probe().busy().strip_mode(), "error");

    EXPECT_EQ(state().last_results, earlier);
    EXPECT_EQ(state().selected_key_fields, c.key);
    EXPECT_EQ(state().selected_fields, c.fields);
    EXPECT_EQ(state().monitor_selected_columns, c.columns);
    for (const std::string mode : {"control", "full"}) {
      EXPECT_EQ(monitor().built_columns(mode), _get_display_profile(state()).view(mode).columns) << mode;
    }
    if (c.columns) {
      EXPECT_EQ(monitor().built_columns("control"), *c.columns);
    }
    // The table of the mode shown stays in front of the other one.
    const std::string hidden = c.mode == "full" ? "control" : "full";
    EXPECT_GT(testing::stacking(monitor().table_frame(c.mode)), testing::stacking(monitor().table_frame(hidden)));
    // What the export button would write: the earlier result under its own key.
    EXPECT_EQ(testing::state_of(probe().file_panel().export_button()), earlier ? "normal" : "disabled");
    const ComparisonReportMeta meta = excel_export::comparison_report_meta(state(), "", "");
    EXPECT_EQ(meta.key_fields, c.key.value_or(std::vector<std::string>{}));
    EXPECT_EQ(meta.selected_fields, c.fields.value_or(std::vector<std::string>{}));
  }
}

// An answer that cannot be resolved or made into monitor rows fails the comparison: the log holds the
// failure's text and trace under "Ошибка при сравнении ревизий" (the type where there is no text), the
// error is shown and the busy state ends; nothing reaches the window, and the key stays the failed run's.
TEST_P(CompareIntakeTest, AnAnswerThatCannotBePreparedIsLoggedWithItsTextAndTrace) {
  struct Case {
    std::string message;
    std::string shown;
    std::string log;
  };
  const std::vector<Case> cases = {
      {"ответ не разобран", "ответ не разобран",
       "Ошибка при сравнении ревизий: ответ не разобран\nruntime_error: ответ не разобран\n"},
      {"", "Фоновая задача завершилась с ошибкой.", "Ошибка при сравнении ревизий: runtime_error\nruntime_error\n"},
  };
  const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    load_revisions(sc);
    const std::size_t log_from = testing::test_log().size();

    const CompareRun run = compare({"Марка"}, "prepare", c.message);
    EXPECT_TRUE(run.sent);
    EXPECT_EQ(run.dialogs,
              (std::vector<SeenDialog>{{"Ошибка сравнения", "Не удалось выполнить сравнение:\n" + c.shown}}));
    const std::string log = log_since(log_from);
    EXPECT_NE(log.find(c.log), std::string::npos) << log;
    EXPECT_EQ(probe().context().status_text(), "Ошибка сравнения");
    EXPECT_EQ(probe().busy().strip_mode(), "error");
    EXPECT_EQ(state().last_results, nullptr);
    EXPECT_EQ(state().selected_key_fields, (std::vector<std::string>{"Марка"}));
  }
}

// A comparison that fails in the background or in its answer's preparing, or stops before it is sent (no
// compared field left, the key dialog cancelled), over a result shown in columns of the user's choice: the
// window goes on showing that result with its own key, compared fields and columns, its rows in the table
// of the mode shown, so the Excel export and the selection write it under its own key and the monitor's
// column choice locks that key; a key confirmed stays remembered for the next attempt. With no result shown
// the failed run's choice stays, as nothing shows or exports under it.
TEST_P(CompareIntakeTest, AComparisonThatFailsOrStopsLeavesTheShownResultItsOwnKeyFieldsAndColumns) {
  using Fields = std::vector<std::string>;
  struct Case {
    std::string name;
    bool earlier;          // a result was shown in columns of the user's choice
    Fields key;            // what the key dialog confirms; empty: it is cancelled
    bool unreadable_item;  // Rev01 holds an item whose mark cannot be read: the comparison itself fails
    std::string failing;   // the intake step made to throw "ответ не разобран"
    bool sent;
    std::vector<SeenDialog> dialogs;
    std::string status;
  };
  const Fields new_key = {"Марка", "Номер чертежа"};
  const auto failed = [](const std::string& message) {
    return std::vector<SeenDialog>{{"Ошибка сравнения", "Не удалось выполнить сравнение:\n" + message}};
  };
  const std::vector<SeenDialog> no_fields = {
      {"Нет полей сравнения", "После автоочистки не осталось полей для сравнения."}};
  // Every common header as the key, in the order the key dialog gives it.
  const Fields all_headers = compare_common_headers(testing::scenario_headers(), testing::scenario_headers());
  const std::vector<Case> cases = {
      {"the comparison fails", true, new_key, true, "none", true, failed("attribute read fails: mark"),
       "Ошибка сравнения"},
      {"the answer cannot be prepared", true, new_key, false, "prepare", true, failed("ответ не разобран"),
       "Ошибка сравнения"},
      {"no compared field is left", true, all_headers, false, "none", false, no_fields, "Нет полей сравнения"},
      {"the key dialog is cancelled", true, {}, false, "none", false, {}, "Сравнение отменено"},
      {"no compared field is left, nothing shown", false, all_headers, false, "none", false, no_fields,
       "Нет полей сравнения"},
      {"the key dialog is cancelled, nothing shown", false, {}, false, "none", false, {}, "Сравнение отменено"},
  };
  const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
  const Fields earlier_key = {"Марка"};
  const Fields earlier_fields = {"Номер чертежа", "Кол-во"};
  const Fields columns = {"status", "raw::Марка", "raw::Номер чертежа", "changes"};
  const std::string schemas_key = _schema_key("generic", all_headers);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ItemList rev01 = sc.rev01;
    if (c.unreadable_item) {
      rev01.push_back(std::make_shared<const testing::FakeBomItem>(
          FieldMap{}, testing::RawCells{{"Марка", "Б-9"}, {"Номер чертежа", "Ч-9"}}, std::set<std::string>{"mark"}));
    }
    probe().load("Rev01", rev01, "/data/КМД_rev01.xlsx", testing::scenario_headers());
    probe().load("Rev02", sc.rev02, "/data/КМД_rev02.xlsx", testing::scenario_headers());
    std::shared_ptr<const ComparisonResult> earlier;
    if (c.earlier) {
      earlier = std::make_shared<const ComparisonResult>(sc.result);
      window_->key_confirmed(earlier_key);
      window_->compared_fields_chosen(earlier_fields);
      ASSERT_TRUE(take_in(earlier, "none"));
      monitor().show_mode("full");
      probe().keys()._apply_monitor_columns({"raw::Номер чертежа", "changes"});
      ASSERT_TRUE(pump_until(*interp_, [&] { return !monitor().fill_in_progress(); }, 5000));
      ASSERT_EQ(state().monitor_selected_columns, columns);
    }

    const CompareRun run = compare(c.key, c.failing, "ответ не разобран");
    EXPECT_EQ(run.sent, c.sent);
    EXPECT_EQ(run.dialogs, c.dialogs);
    EXPECT_EQ(probe().context().status_text(), c.status);
    if (!c.key.empty()) {
      const ordered_json schemas = _load_matching_schemas(probe().keys().matching_schema_path());
      EXPECT_EQ(remembered_key_fields(schemas, schemas_key), c.key);
    }
    EXPECT_EQ(state().last_results, earlier);

    if (!c.earlier) {
      // The choice of the run stays: an empty key after a cancel, the key and no field otherwise.
      EXPECT_EQ(state().selected_key_fields, c.key);
      if (!c.key.empty()) {
        EXPECT_EQ(state().selected_fields, Fields{});
      }
      EXPECT_EQ(state().monitor_selected_columns, std::nullopt);
      continue;
    }
    EXPECT_EQ(state().selected_key_fields, earlier_key);
    EXPECT_EQ(state().selected_fields, earlier_fields);
    EXPECT_EQ(state().monitor_selected_columns, columns);
    // The monitor shows the earlier rows in the earlier columns, in the mode it showed.
    EXPECT_EQ(monitor().current_mode(), "full");
    for (const std::string mode : {"control", "full"}) EXPECT_EQ(monitor().built_columns(mode), columns) << mode;
    EXPECT_EQ(shown_rows(), 5u);
    EXPECT_GT(testing::stacking(monitor().table_frame("full")), testing::stacking(monitor().table_frame("control")));
    EXPECT_EQ(testing::state_of(probe().file_panel().export_button()), "normal");
    // What the exports write and what the monitor's column choice locks: the earlier key and fields.
    const ComparisonReportMeta meta = excel_export::comparison_report_meta(state(), "", "");
    EXPECT_EQ(meta.key_fields, earlier_key);
    EXPECT_EQ(meta.selected_fields, earlier_fields);
    const SelectionReportMeta selection =
        excel_export::selection_report_meta(state(), "full", "", "", "", {}, std::nullopt);
    EXPECT_EQ(selection.sources.key_fields, earlier_key);
    EXPECT_EQ(selection.profile.view("full").columns, columns);
    Fields locked;
    for (const MonitorColumnEntry& e : _monitor_column_entries(state())) {
      if (e.locked) locked.push_back(e.id);
    }
    EXPECT_EQ(locked, (Fields{"status", "raw::Марка"}));
  }
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, CompareIntakeTest,
                         ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const auto& info) { return std::string(tk::widget_set_name(info.param)); });

}  // namespace
}  // namespace zelpan
