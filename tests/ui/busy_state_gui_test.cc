// The busy state of the main window, driven on the window's own virtual clock: its minimum period, the
// endings with and without a flash, the button states it leaves behind, and the log entry of a failed task.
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
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"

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
Buttons buttons(const FilePanel& p) {
  return {state_of(p.browse_button("Rev01")), state_of(p.browse_button("Rev02")), state_of(p.compare_button()),
          state_of(p.export_button())};
}
const Buttons kAllDisabled{"disabled", "disabled", "disabled", "disabled"};

class BusyStateTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void SetUp() override { build(); }
  void TearDown() override { tw_.reset(); }
  void build() {
    tw_.reset();
    tw_ = std::make_unique<TimedWindow>(GetParam());
    // A clock that has run for a while, as a real one has.
    tw_->time().advance(1000);
  }

  BusyState& busy() { return tw_->probe().busy(); }
  // The busy state's own timers; other areas of the window (the overlay's animation) keep theirs.
  bool any_busy_job() { return busy().end_pending() || busy().strip_tick_pending() || busy().flash_pending(); }
  Buttons buttons() { return zelpan::buttons(tw_->probe().file_panel()); }
  testing::ManualScheduler& time() { return tw_->time(); }
  void load_both() {
    tw_->probe().load("Rev01", {testing::fake_item()});
    tw_->probe().load("Rev02", {testing::fake_item()});
  }

  std::unique_ptr<TimedWindow> tw_;
};

// A task answered after 10 ms: the window stays busy, its buttons disabled and the strip moving until
// 450 ms after the begin; then the buttons follow the loaded revisions and the strip flashes green for
// 700 ms before it rests.
TEST_P(BusyStateTest, QuickAnswerHoldsTheMinimumThenFlashesGreenAndRests) {
  load_both();
  EXPECT_EQ(buttons(), (Buttons{"normal", "normal", "normal", "disabled"}));

  busy()._begin_busy();
  EXPECT_TRUE(busy().busy());
  EXPECT_DOUBLE_EQ(busy().started_at(), 1.0);
  EXPECT_EQ(buttons(), kAllDisabled);
  EXPECT_EQ(busy().strip_mode(), "busy");

  time().advance(10);
  busy()._end_busy("success");
  EXPECT_TRUE(busy().busy());
  EXPECT_TRUE(busy().end_pending());
  EXPECT_EQ(buttons(), kAllDisabled);

  time().advance(439);
  EXPECT_TRUE(busy().busy());
  EXPECT_EQ(busy().strip_mode(), "busy");
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0 * 10);  // the first frame and nine ticks since
  EXPECT_EQ(buttons(), kAllDisabled);

  time().advance(1);
  EXPECT_FALSE(busy().busy());
  EXPECT_FALSE(busy().end_pending());
  EXPECT_EQ(buttons(), (Buttons{"normal", "normal", "normal", "disabled"}));
  EXPECT_EQ(busy().strip_mode(), "success");
  EXPECT_TRUE(busy().flash_pending());
  EXPECT_FALSE(busy().end_pending() || busy().strip_tick_pending());

  time().advance(699);
  EXPECT_EQ(busy().strip_mode(), "success");
  time().advance(1);
  EXPECT_EQ(busy().strip_mode(), "idle");
  EXPECT_FALSE(any_busy_job());
}

// A comparison that fails after 2 s ends inside _end_busy, with no timer, and flashes red.
TEST_P(BusyStateTest, SlowFailureEndsAtOnceAndFlashesRed) {
  load_both();
  busy()._begin_busy();
  time().advance(2000);
  busy()._end_busy("error");
  EXPECT_FALSE(busy().busy());
  EXPECT_FALSE(busy().end_pending());
  EXPECT_EQ(buttons(), (Buttons{"normal", "normal", "normal", "disabled"}));
  EXPECT_EQ(busy().strip_mode(), "error");
  time().advance(700);
  EXPECT_EQ(busy().strip_mode(), "idle");
  EXPECT_FALSE(any_busy_job());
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
    build();
    busy().set_minimum_ms(c.min_ms);
    if (c.begin) busy()._begin_busy();
    time().advance(c.after);
    busy()._end_busy(c.flash);
    EXPECT_EQ(busy().busy(), c.waits);
    EXPECT_EQ(busy().end_pending(), c.waits);
    time().advance(c.waits ? 1000 : 0);
    EXPECT_FALSE(busy().busy());
    if (!c.waits) {
      EXPECT_EQ(busy().strip_mode(), c.strip);
      // A flash sets its return to idle; any other ending leaves no timer.
      EXPECT_EQ(busy().flash_pending(), std::string(c.strip) != "idle");
      EXPECT_FALSE(busy().end_pending() || busy().strip_tick_pending());
    }
    time().advance(700);
    EXPECT_EQ(busy().strip_mode(), "idle");
    EXPECT_FALSE(any_busy_job());
  }
}

// A new busy period cancels a pending delayed end (no flash, the minimum starts again) and a flash that
// is still showing (the strip restarts from phase 0).
TEST_P(BusyStateTest, NewPeriodCancelsThePendingEndAndTheFlash) {
  busy()._begin_busy();
  time().advance(10);
  busy()._end_busy("success");
  time().advance(100);
  busy()._begin_busy();
  EXPECT_FALSE(busy().end_pending());
  EXPECT_DOUBLE_EQ(busy().started_at(), 1.11);
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0);
  time().advance(1000);  // past the moment the first end would have finished
  EXPECT_TRUE(busy().busy());
  EXPECT_EQ(busy().strip_mode(), "busy");

  busy()._end_busy("error");
  EXPECT_EQ(busy().strip_mode(), "error");
  time().advance(300);
  busy()._begin_busy();
  EXPECT_FALSE(busy().flash_pending());
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0);
  time().advance(1000);  // past the moment the flash would have returned to idle
  EXPECT_EQ(busy().strip_mode(), "busy");
  // The animation's next tick alone.
  EXPECT_TRUE(busy().strip_tick_pending());
  EXPECT_FALSE(busy().end_pending() || busy().flash_pending());
}

// A second end within the minimum period replaces the pending one: the period ends once, with the later
// flash.
TEST_P(BusyStateTest, SecondEndReplacesThePendingOne) {
  busy()._begin_busy();
  time().advance(10);
  busy()._end_busy("success");
  time().advance(10);
  busy()._end_busy("error");
  time().advance(430);
  EXPECT_FALSE(busy().busy());
  EXPECT_EQ(busy().strip_mode(), "error");
  EXPECT_TRUE(busy().flash_pending());
  EXPECT_FALSE(busy().end_pending() || busy().strip_tick_pending());
  time().advance(10);
  EXPECT_EQ(busy().strip_mode(), "error");  // no second finish overrides the flash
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
    build();
    if (c.rev01) tw_->probe().load("Rev01", {testing::fake_item()});
    if (c.rev02) tw_->probe().load("Rev02", {testing::fake_item()});
    if (c.result) tw_->w().comparison_arrived({.result = some_result()});
    busy()._begin_busy();
    EXPECT_EQ(buttons(), kAllDisabled);
    time().advance(600);
    busy()._end_busy("success");
    EXPECT_EQ(buttons(), (Buttons{"normal", "normal", c.compare, c.exp}));
  }
}

// Before the file panel is built its buttons are missing, and with a scheduler that can set no timer the
// busy state still begins and always ends: a delayed end that cannot be scheduled happens at once, a
// flash that cannot be timed stays until the next change of mode.
TEST_P(BusyStateTest, MissingButtonsAndFailingTimersNeverStopTheBusyState) {
  load_both();
  const testing::WindowProbe probe = tw_->probe();
  FilePanel unbuilt(probe.context(), probe.busy(), probe.worker(), probe.keys(), probe.monitor(), probe.compare(),
                    probe.exports());
  EXPECT_NO_THROW(unbuilt._set_ui_busy(true));
  EXPECT_NO_THROW(unbuilt.update_compare_button());
  EXPECT_NO_THROW(unbuilt._set_ui_busy(false));
  EXPECT_EQ(buttons(), (Buttons{"normal", "normal", "normal", "disabled"}));

  time().set_failing(true);
  busy()._begin_busy();
  EXPECT_TRUE(busy().busy());
  EXPECT_FALSE(busy().strip_tick_pending());  // the animation stops at its first frame
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0);
  time().advance(10);
  busy()._end_busy("success");
  EXPECT_FALSE(busy().busy());
  EXPECT_EQ(buttons(), (Buttons{"normal", "normal", "normal", "disabled"}));
  EXPECT_EQ(busy().strip_mode(), "success");
  EXPECT_FALSE(busy().flash_pending());
  time().set_failing(false);
  time().advance(5000);
  EXPECT_EQ(busy().strip_mode(), "success");
  busy()._begin_busy();
  EXPECT_EQ(busy().strip_mode(), "busy");
  EXPECT_TRUE(busy().strip_tick_pending());
}

// Closing the window stops every timer callback of the window, those of the busy state among them: the
// animation stands still and a pending end never runs on the destroyed widgets.
TEST_P(BusyStateTest, ClosingStopsEveryTimerCallback) {
  busy()._begin_busy();
  time().advance(10);
  busy()._end_busy("success");
  bool other_ran = false;
  Job other(tw_->probe().context().scheduler());
  ASSERT_TRUE(other.set(50, [&] { other_ran = true; }));
  const double phase = busy().strip_phase();

  tw_->probe().close();
  EXPECT_FALSE(tw_->probe().context().open());
  EXPECT_FALSE(tw_->interp().root_alive());
  EXPECT_FALSE(busy().end_pending());
  EXPECT_FALSE(busy().strip_tick_pending());
  EXPECT_EQ(time().pending(), 0u);
  time().advance(2000);
  EXPECT_FALSE(other_ran);
  EXPECT_TRUE(busy().busy());
  EXPECT_DOUBLE_EQ(busy().strip_phase(), phase);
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

// The log entry: the context, then the first non-empty of message, type and "ошибка", then the trace on
// its own line; an error object logs the context alone, with the trace of an exception being handled.
TEST(BusyStateTextTest, FailedTaskLogEntryNamesTheContext) {
  testing::TimedWindow tw(WidgetSet::kPlain);
  const BusyState& busy = tw.probe().busy();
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
    busy._log_task_error(c.context, c.payload);
    EXPECT_NE(testing::test_log().find("zelpan.ui.main_window — " + c.entry), std::string::npos) << c.entry;
  }
  // Inside a handler the trace of the exception being handled follows the context.
  try {
    throw TaskError("OSError", "диск отключён");
  } catch (...) {
    busy._log_task_error("Контекст обработчика", error_of([] { throw std::runtime_error("сбой"); }));
  }
  EXPECT_NE(testing::test_log().find("zelpan.ui.main_window — Контекст обработчика\nOSError: диск отключён\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zelpan
