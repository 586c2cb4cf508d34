// The busy state of the main window, driven on the window's own virtual clock: its minimum period, the
// endings with and without a flash, the button states it leaves behind, and the texts of a failed task.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/gui/gui_support.h"
#include "support/gui/timed_window.h"
#include "support/gui/window_probes.h"
#include "ui/main_window.h"

namespace zelpan {
namespace {

using testing::TimedWindow;
using testing::some_result;
using testing::state_of;
using tk::WidgetSet;

// The states of the browse buttons, the compare button and the export button.
struct Buttons {
  std::string rev01_browse, rev02_browse, compare, exp;
  bool operator==(const Buttons&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Buttons& b) {
  return os << "{" << b.rev01_browse << ", " << b.rev02_browse << ", compare " << b.compare << ", export " << b.exp
            << "}";
}
Buttons buttons(MainWindow& w) {
  return {state_of(w.rev01_browse_btn), state_of(w.rev02_browse_btn), state_of(w.compare_btn), state_of(w.export_btn)};
}
const Buttons kAllDisabled{"disabled", "disabled", "disabled", "disabled"};

class BusyStateTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void SetUp() override {
    tw_ = std::make_unique<TimedWindow>(GetParam());
    // A clock that has run for a while, as a real one has.
    tw_->time().advance(1000);
  }
  void TearDown() override { tw_.reset(); }

  MainWindow& w() { return tw_->w(); }
  testing::ManualScheduler& time() { return tw_->time(); }
  void load_both() {
    w().rev01_items = {testing::fake_item()};
    w().rev02_items = {testing::fake_item()};
  }

  std::unique_ptr<TimedWindow> tw_;
};

// A task answered after 10 ms: the window stays busy, its buttons disabled and the strip moving until
// 450 ms after the begin; then the buttons follow the loaded revisions and the strip flashes green for
// 700 ms before it rests.
TEST_P(BusyStateTest, QuickAnswerHoldsTheMinimumThenFlashesGreenAndRests) {
  load_both();
  EXPECT_EQ(buttons(w()), (Buttons{"normal", "normal", "disabled", "disabled"}));

  w()._begin_busy();
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_DOUBLE_EQ(w()._busy_started_at, 1.0);
  EXPECT_EQ(buttons(w()), kAllDisabled);
  EXPECT_EQ(w()._busy_indicator_mode, "busy");

  time().advance(10);
  w()._end_busy("success");
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_NE(w()._busy_finish_job, 0u);
  EXPECT_EQ(buttons(w()), kAllDisabled);

  time().advance(439);
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_EQ(w()._busy_indicator_mode, "busy");
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0 * 10);  // the first frame and nine ticks since
  EXPECT_EQ(buttons(w()), kAllDisabled);

  time().advance(1);
  EXPECT_FALSE(w()._ui_busy);
  EXPECT_EQ(w()._busy_finish_job, 0u);
  EXPECT_EQ(buttons(w()), (Buttons{"normal", "normal", "normal", "disabled"}));
  EXPECT_EQ(w()._busy_indicator_mode, "success");
  EXPECT_EQ(time().pending_delays(), (std::vector<std::int64_t>{700}));

  time().advance(699);
  EXPECT_EQ(w()._busy_indicator_mode, "success");
  time().advance(1);
  EXPECT_EQ(w()._busy_indicator_mode, "idle");
  EXPECT_EQ(time().pending(), 0u);
}

// A comparison that fails after 2 s ends inside _end_busy, with no timer, and flashes red.
TEST_P(BusyStateTest, SlowFailureEndsAtOnceAndFlashesRed) {
  load_both();
  w()._begin_busy();
  time().advance(2000);
  w()._end_busy("error");
  EXPECT_FALSE(w()._ui_busy);
  EXPECT_EQ(w()._busy_finish_job, 0u);
  EXPECT_EQ(buttons(w()), (Buttons{"normal", "normal", "normal", "disabled"}));
  EXPECT_EQ(w()._busy_indicator_mode, "error");
  time().advance(700);
  EXPECT_EQ(w()._busy_indicator_mode, "idle");
  EXPECT_EQ(time().pending(), 0u);
}

// Endings that skip the wait, the flash or both.
TEST_P(BusyStateTest, EndingsWithoutWaitOrFlash) {
  struct Case {
    const char* name;
    int min_ms;
    bool begin;           // whether a busy period was begun
    std::int64_t after;   // time between the begin (or now) and the end
    const char* flash;
    bool waits;           // the end is delayed by a timer
    const char* strip;    // the strip's mode right after the finish
  };
  const std::vector<Case> cases = {
      {"a minimum of 0 ends at once", 0, true, 0, "success", false, "success"},
      {"an end without a begin counts the whole clock", 450, false, 0, "success", false, "success"},
      {"the minimum passed ends at once", 450, true, 451, "error", false, "error"},
      {"one millisecond short waits", 450, true, 449, "error", true, "error"},
      {"another mode returns straight to idle", 450, true, 600, "idle", false, "idle"},
      {"an unknown mode returns straight to idle", 450, true, 10, "done", true, "idle"},
      {"an empty mode returns straight to idle", 450, true, 600, "", false, "idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w()._busy_min_duration_ms = c.min_ms;
    w()._busy_started_at = 0.0;
    if (c.begin) w()._begin_busy();
    time().advance(c.after);
    w()._end_busy(c.flash);
    EXPECT_EQ(w()._ui_busy, c.waits);
    EXPECT_EQ(w()._busy_finish_job != 0, c.waits);
    time().advance(c.waits ? 1000 : 0);
    EXPECT_FALSE(w()._ui_busy);
    if (!c.waits) {
      EXPECT_EQ(w()._busy_indicator_mode, c.strip);
      // A flash sets its return to idle; any other ending leaves no timer.
      EXPECT_EQ(time().pending(), std::string(c.strip) == "idle" ? 0u : 1u);
    }
    time().advance(700);
    EXPECT_EQ(w()._busy_indicator_mode, "idle");
    EXPECT_EQ(time().pending(), 0u);
  }
}

// A new busy period cancels a pending delayed end (no flash, the minimum starts again) and a flash that
// is still showing (the strip restarts from phase 0).
TEST_P(BusyStateTest, NewPeriodCancelsThePendingEndAndTheFlash) {
  w()._begin_busy();
  time().advance(10);
  w()._end_busy("success");
  time().advance(100);
  w()._begin_busy();
  EXPECT_EQ(w()._busy_finish_job, 0u);
  EXPECT_DOUBLE_EQ(w()._busy_started_at, 1.11);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0);
  time().advance(1000);  // past the moment the first end would have finished
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_EQ(w()._busy_indicator_mode, "busy");

  w()._end_busy("error");
  EXPECT_EQ(w()._busy_indicator_mode, "error");
  time().advance(300);
  w()._begin_busy();
  EXPECT_EQ(w()._busy_indicator_flash_job, 0u);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0);
  time().advance(1000);  // past the moment the flash would have returned to idle
  EXPECT_EQ(w()._busy_indicator_mode, "busy");
  EXPECT_EQ(time().pending_delays().size(), 1u);  // the animation's next tick alone
}

// A second end within the minimum period replaces the pending one: the period ends once, with the later
// flash.
TEST_P(BusyStateTest, SecondEndReplacesThePendingOne) {
  w()._begin_busy();
  time().advance(10);
  w()._end_busy("success");
  time().advance(10);
  w()._end_busy("error");
  time().advance(430);
  EXPECT_FALSE(w()._ui_busy);
  EXPECT_EQ(w()._busy_indicator_mode, "error");
  EXPECT_EQ(time().pending_delays(), (std::vector<std::int64_t>{700}));
  time().advance(10);
  EXPECT_EQ(w()._busy_indicator_mode, "error");  // no second finish overrides the flash
}

// After the busy state the compare button needs both revisions, the export button a result; while busy
// all four are disabled whatever is loaded.
TEST_P(BusyStateTest, ButtonsAfterTheEndFollowRevisionsAndResult) {
  struct Case {
    bool rev01, rev02, result;
    const char* compare;
    const char* exp;
  };
  const std::vector<Case> cases = {
      {false, false, false, "disabled", "disabled"}, {true, false, false, "disabled", "disabled"},
      {false, true, false, "disabled", "disabled"},  {true, true, false, "normal", "disabled"},
      {true, true, true, "normal", "normal"},        {true, false, true, "disabled", "normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rev01 " << c.rev01 << ", rev02 " << c.rev02 << ", result " << c.result);
    w().rev01_items = c.rev01 ? ItemList{testing::fake_item()} : ItemList{};
    w().rev02_items = c.rev02 ? ItemList{testing::fake_item()} : ItemList{};
    w().last_results = c.result ? some_result() : nullptr;
    w()._begin_busy();
    EXPECT_EQ(buttons(w()), kAllDisabled);
    time().advance(600);
    w()._end_busy("success");
    EXPECT_EQ(buttons(w()), (Buttons{"normal", "normal", c.compare, c.exp}));
    time().advance(700);
  }
}

// Before the file panel exists, and with a scheduler that can set no timer, the busy state still begins
// and always ends: a delayed end that cannot be scheduled happens at once, a flash that cannot be timed
// stays until the next change of mode.
TEST_P(BusyStateTest, MissingButtonsAndFailingTimersNeverStopTheBusyState) {
  load_both();
  const Buttons before = buttons(w());
  const tk::Widget browse1 = w().rev01_browse_btn, browse2 = w().rev02_browse_btn;
  const tk::Widget compare = w().compare_btn, exp = w().export_btn;
  w().rev01_browse_btn = w().rev02_browse_btn = w().compare_btn = w().export_btn = tk::Widget();
  w()._set_ui_busy(true);
  EXPECT_TRUE(w()._ui_busy);
  w()._set_ui_busy(false);
  EXPECT_FALSE(w()._ui_busy);
  w().rev01_browse_btn = browse1;
  w().rev02_browse_btn = browse2;
  w().compare_btn = compare;
  w().export_btn = exp;
  EXPECT_EQ(buttons(w()), before);

  time().set_failing(true);
  w()._begin_busy();
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_EQ(w()._busy_indicator_job, 0u);  // the animation stops at its first frame
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0);
  time().advance(10);
  w()._end_busy("success");
  EXPECT_FALSE(w()._ui_busy);
  EXPECT_EQ(buttons(w()), (Buttons{"normal", "normal", "normal", "disabled"}));
  EXPECT_EQ(w()._busy_indicator_mode, "success");
  EXPECT_EQ(w()._busy_indicator_flash_job, 0u);
  time().set_failing(false);
  time().advance(5000);
  EXPECT_EQ(w()._busy_indicator_mode, "success");
  w()._begin_busy();
  EXPECT_EQ(w()._busy_indicator_mode, "busy");
  EXPECT_NE(w()._busy_indicator_job, 0u);
}

// Closing the window stops every timer callback of the window, those of the busy state among them: the
// animation stands still and a pending end never runs on the destroyed widgets.
TEST_P(BusyStateTest, ClosingStopsEveryTimerCallback) {
  w()._begin_busy();
  time().advance(10);
  w()._end_busy("success");
  bool other_ran = false;
  Scheduler::Handle other = 0;
  ASSERT_TRUE(w()._set_job(other, 50, [&](MainWindow&) { other_ran = true; }));
  const double phase = w()._busy_indicator_phase;

  w()._on_close_app();
  EXPECT_TRUE(w()._closing);
  EXPECT_FALSE(tw_->interp().root_alive());
  EXPECT_EQ(w()._busy_finish_job, 0u);
  EXPECT_EQ(w()._busy_indicator_job, 0u);
  time().advance(2000);
  EXPECT_FALSE(other_ran);
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, phase);
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, BusyStateTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

std::exception_ptr error_of(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The user's text: a worker's record by its message, trimmed, with a default for a blank one; an error
// object from the fallback thread by its own text, untouched.
TEST(BusyStateTextTest, FailedTaskTextComesFromTheMessage) {
  const std::string fallback_text = "Фоновая задача завершилась с ошибкой.";
  struct Case {
    const char* name;
    TaskFailure payload;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"record with a message", TaskErrorInfo{"ValueError", "  Файл пустой (0 байт).\n", "tb"},
       "Файл пустой (0 байт)."},
      {"record with a blank message", TaskErrorInfo{"ValueError", " \t\u00a0\n", "tb"}, fallback_text},
      {"record without a message", TaskErrorInfo{"ProcessExitError", "", ""}, fallback_text},
      {"dead worker", TaskErrorInfo{"ProcessExitError", "Worker-процесс завершился аварийно.", ""},
       "Worker-процесс завершился аварийно."},
      {"error object", error_of([] { throw std::runtime_error("  Нет доступа к файлу \n"); }),
       "  Нет доступа к файлу \n"},
      {"error object with a protocol type", error_of([] { throw TaskError("TypeError", "нет аргумента"); }),
       "нет аргумента"},
      {"error object with an empty text", error_of([] { throw std::runtime_error(""); }), ""},
      {"something that is not an exception", error_of([] { throw 42; }), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindow::_format_task_error(c.payload), c.text) << c.name;
  }
}

// The log entry: the context, then the first non-empty of message, type and "ошибка", then the trace on
// its own line; an error object logs the context alone, with the trace of an exception being handled.
TEST(BusyStateTextTest, FailedTaskLogEntryNamesTheContext) {
  testing::TimedWindow tw(WidgetSet::kPlain);
  MainWindow& w = tw.w();
  struct Case {
    std::string context;
    TaskFailure payload;
    std::string entry;  // what follows the logger's name
  };
  const std::vector<Case> cases = {
      {"Ошибка при сравнении ревизий", TaskErrorInfo{"ValueError", "нет ключа", "Traceback\nValueError: нет ключа"},
       "Ошибка при сравнении ревизий: нет ключа\nTraceback\nValueError: нет ключа\n"},
      {"Критическая ошибка при парсинге Rev01: /tmp/a.xlsx", TaskErrorInfo{"TypeError", "", ""},
       "Критическая ошибка при парсинге Rev01: /tmp/a.xlsx: TypeError\n\n"},
      {"Контекст без всего", TaskErrorInfo{}, "Контекст без всего: ошибка\n\n"},
      {"Контекст объекта", error_of([] { throw std::runtime_error("сбой"); }), "Контекст объекта\n"},
  };
  for (const Case& c : cases) {
    w._log_task_error(c.context, c.payload);
    EXPECT_NE(testing::test_log().find("zelpan.ui.main_window — " + c.entry), std::string::npos) << c.entry;
  }
  // Inside a handler the trace of the exception being handled follows the context.
  try {
    throw TaskError("OSError", "диск отключён");
  } catch (...) {
    w._log_task_error("Контекст обработчика", error_of([] { throw std::runtime_error("сбой"); }));
  }
  EXPECT_NE(testing::test_log().find("zelpan.ui.main_window — Контекст обработчика\nOSError: диск отключён\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zelpan
