// The window's three exports (the comparison workbook, the selection workbook and the inspector PDF) on a
// live window: each is written on a thread of its own while the window stays busy and answers, and ends
// with the same dialog, status and log lines as before; closing the window during a write leaves no file
// behind. A test hook holds the writer at its last checkpoint, its temporary file written.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comparator/bom_comparator.h"
#include "core/files.h"
#include "core/stop_point.h"
#include "exporter/pdf_writer.h"
#include "exporter/sheet_model.h"
#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/live_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/report_scenario.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "view/inspector_pdf.h"
#include "worker/background_tasks.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::pump_until;
using testing::SeenDialog;
using testing::state_of;
using tk::WidgetSet;

constexpr std::string_view kBusyText = "Система занята — дождитесь завершения текущей операции.";

// One of the exports, as the user starts it.
struct Export {
  std::string name;
  std::string file;
  std::string_view last_checkpoint;
  bool narrowed;  // the monitor shows only the added rows
  SeenDialog done;
  std::string started_status;  // empty: the command records none before the write
  std::string done_status;
  std::string done_log;  // the window's log line after the write; empty: none
  bool writer_logs;      // the writer logs its own start and end lines
};

std::vector<Export> exports() {
  return {
      {"comparison workbook", "сравнение.xlsx", sheet_model::kPackStopPoint, false,
       {"Excel сформирован", "Отчёт Excel сохранён."}, "Экспорт в Excel...", "Экспорт готов: сравнение.xlsx",
       "Экспорт завершён: ", true},
      {"selection workbook", "выборка.xlsx", sheet_model::kPackStopPoint, true,
       {"Excel сформирован", "Отчёт Excel сохранён."}, "Экспорт выборки монитора в Excel...",
       "Экспорт готов: выборка.xlsx", "Экспорт завершён: ", false},
      {"inspector PDF", "сводка.pdf", pdf_report::kWriteStopPoint, false,
       {"PDF сформирован", "Заключение Инспектора сохранено."}, "", "PDF готов: сводка.pdf", "", false},
  };
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ExportsTest : public testing::LiveWindowTest {
 protected:
  void SetUp() override { open_with_comparison(); }
  // A window showing the comparison of the report scenario.
  void open_with_comparison() {
    open(testing::private_display());
    const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
    ASSERT_TRUE(probe().show_comparison(sc.rev01, sc.rev02, std::make_shared<const ComparisonResult>(sc.result),
                                        {"Марка"}, testing::scenario_headers()));
    settle();
  }
  void TearDown() override {
    set_stop_point_hook(nullptr);
    testing::LiveWindowTest::TearDown();
    // A writer told to stop ends on its own thread; the next test starts without it.
    for (int i = 0; i < 500 && running_background_tasks() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  const RunState& state() { return probe().state(); }
  void settle() {
    ASSERT_TRUE(pump_until(*interp_, [&] { return !probe().monitor().fill_in_progress() && !state().busy; }, 5000));
    interp_->update();
  }
  void narrow_to_added() {
    Monitor& monitor = probe().monitor();
    monitor.filters().status_checks.at("added")->set("1");
    monitor._on_status_filter_toggle(monitor.current_mode());
    settle();
  }
  // Starts an export as the user does: the export button, or the inspector's PDF button (the command itself
  // in the plain set, which has no such button).
  void start(const Export& e) {
    if (e.last_checkpoint == pdf_report::kWriteStopPoint) {
      if (GetParam() == WidgetSet::kThemed) {
        testing::press(probe().inspector().pdf_button());
      } else {
        probe().inspector().export_inspector_to_pdf();
      }
    } else {
      testing::press(probe().file_panel().export_button());
    }
  }
  // Holds the writer at `checkpoint` until `release` holds or its stop is asked for; `held` turns true there.
  void hold_at(std::string_view checkpoint, std::shared_ptr<std::atomic<bool>> held,
               std::shared_ptr<std::atomic<bool>> release) {
    set_stop_point_hook([checkpoint, held, release](std::string_view where, const std::stop_token& stop) {
      if (where != checkpoint) return;
      held->store(true);
      for (int i = 0; i < 1000 && !release->load() && !stop.stop_requested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  std::string status() { return probe().context().status_text(); }
};

// While a write runs the window is busy and answers: the strip runs, the buttons that start tasks are off,
// and a second export, a load and the PDF command are refused with the busy text, asking for no file. Then
// the export ends as it always did: its status, its log line after the writer's own, the busy state's end
// with the success flash, and the file-ready dialog.
TEST_P(ExportsTest, AnExportIsWrittenWhileTheWindowStaysBusyAndEndsAsBefore) {
  for (const Export& e : exports()) {
    SCOPED_TRACE(e.name);
    if (e.narrowed) narrow_to_added();
    testing::FileDialogStub files;
    testing::FakeOpener opener;
    platform::ScopedOpener scoped(opener);
    testing::DialogWatcher dialogs;
    const fs::path target = dir_.path() / e.file;
    files.choose(target.string());
    auto held = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    hold_at(e.last_checkpoint, held, release);
    const std::size_t log_from = testing::test_log().size();

    const std::string status_before = status();
    start(e);
    ASSERT_TRUE(pump_until(*interp_, [&] { return held->load(); }, 10000));
    EXPECT_TRUE(state().busy);
    EXPECT_EQ(probe().busy().strip_mode(), "busy");
    const FilePanel& panel = probe().file_panel();
    for (const tk::Widget& button : {panel.browse_button("Rev01"), panel.browse_button("Rev02"),
                                     panel.compare_button(), panel.export_button()}) {
      EXPECT_EQ(state_of(button), "disabled") << button.path();
    }
    if (GetParam() == WidgetSet::kThemed) {
      EXPECT_EQ(state_of(probe().inspector().pdf_button()), "disabled");
    }
    EXPECT_EQ(status(), e.started_status.empty() ? status_before : e.started_status);
    const std::vector<std::function<void()>> refused = {
        [&] { probe().exports().export_to_excel(); },
        [&] { probe().file_panel().load_rev01(); },
        [&] { probe().inspector().export_inspector_to_pdf(); },
    };
    for (const auto& command : refused) {
      command();
      EXPECT_EQ(status(), kBusyText);
    }
    EXPECT_EQ(files.requests().size(), 1u);
    EXPECT_TRUE(dialogs.seen.empty());

    release->store(true);
    ASSERT_TRUE(pump_until(*interp_, [&] { return !dialogs.seen.empty(); }, 10000));
    EXPECT_EQ(dialogs.seen, std::vector<SeenDialog>{e.done});
    EXPECT_EQ(status(), e.done_status);
    EXPECT_EQ(opener.targets, std::vector<std::string>{target.string()});
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 3000));
    EXPECT_EQ(probe().busy().strip_mode(), "success");
    EXPECT_TRUE(fs::exists(target));
    const std::string log = testing::test_log().substr(log_from);
    if (!e.done_log.empty()) {
      const std::size_t window_end = log.find(e.done_log + target.string());
      EXPECT_NE(window_end, std::string::npos) << log;
      if (e.writer_logs) {
        const std::size_t writer_end = log.find("Экспорт завершён: ", log.find("Начат экспорт Excel: "));
        EXPECT_LT(writer_end, window_end) << log;
      }
    }
    set_stop_point_hook(nullptr);
  }
}

// Closing the window while a write waits at its last checkpoint: the close handler returns without waiting
// for the writer, the temporary file is gone at once, no dialog follows, and once the window is gone and its
// writer has ended, the earlier file at the target is still as it was and nothing else is left.
TEST_P(ExportsTest, ClosingTheWindowDuringAWriteLeavesNoFileBehind) {
  for (const Export& e : exports()) {
    SCOPED_TRACE(e.name);
    if (!live_) {
      ASSERT_NO_FATAL_FAILURE(open_with_comparison());
    }
    if (e.narrowed) narrow_to_added();
    testing::FileDialogStub files;
    testing::DialogWatcher dialogs;
    testing::TempDir folder;
    const fs::path target = folder / e.file;
    write_file_atomic(target, "earlier");
    files.choose(target.string());
    auto held = std::make_shared<std::atomic<bool>>(false);
    hold_at(e.last_checkpoint, held, std::make_shared<std::atomic<bool>>(false));

    start(e);
    ASSERT_TRUE(pump_until(*interp_, [&] { return held->load(); }, 10000));
    EXPECT_EQ(entries(folder.path()), 2u);  // the target and the temporary file
    probe().close();
    EXPECT_EQ(entries(folder.path()), 1u);
    live_.reset();
    window_ = nullptr;
    for (int i = 0; i < 500 && running_background_tasks() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(running_background_tasks(), 0);
    EXPECT_EQ(entries(folder.path()), 1u);
    EXPECT_EQ(read_file(target), "earlier");
    EXPECT_TRUE(dialogs.seen.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, ExportsTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const auto& info) { return std::string(tk::widget_set_name(info.param)); });

}  // namespace
}  // namespace zelpan
