// Loading revisions into the main window. With the real worker process: generated workbooks of the three
// common layouts load with their status texts and enable the compare button; refused files show the
// worker's message and keep what was loaded; a workbook of no known layout is read by the window itself.
// On a window with its own clock: the intake of an answer (warnings, statuses, failures, a close during a
// dialog), a busy window and a cancelled dialog. And the texts of the load warnings and of the row status,
// and Tk's own open-file dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "support/bom_workbook_generator.h"
#include "support/fake_bom_item.h"
#include "support/gui/gui_support.h"
#include "support/gui/live_window.h"
#include "support/gui/key_dialog_watch.h"
#include "support/gui/dialog_watch.h"
#include "support/gui/timed_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/xlsx_fixture.h"
#include "tk/dialogs.h"
#include "tk/file_dialogs.h"
#include "tk/themed.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "worker/worker_tasks.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::pump;
using testing::pump_until;
using testing::Row;
using testing::shown_text;
using testing::some_result;
using testing::some_row;
using testing::state_of;
using tk::WidgetSet;
using Dialogs = testing::DialogWatcher;
using testing::SeenDialog;

// ---- Workbooks of the three common layouts ----

// A simple list of shipping marks (drawing, mark, name, quantity, masses, section, sizes).
void write_simple_list(const fs::path& path, int rows) {
  std::vector<Row> sheet = {{Value("Ведомость отправочных марок")},
                            {Value("Чертеж"), Value("Марка"), Value("Наименование"), Value("Кол-во"),
                             Value("Масса марки, кг"), Value("Масса всех, кг"), Value("Профиль"), Value("Длина, мм"),
                             Value("Высота, мм"), Value("Ширина, мм")}};
  for (int i = 1; i <= rows; ++i) {
    sheet.push_back({Value("КМД-1"), Value("С-" + std::to_string(i)), Value("Стойка"), Value(i), Value(10.5 * i),
                     Value(10.5 * i * i), Value("Двутавр 20Б1"), Value(3000), Value(200), Value(100)});
  }
  testing::write_workbook(path, sheet);
}

// A positional English material take-off list.
void write_mto_list(const fs::path& path, int rows) {
  std::vector<Row> sheet = {{Value("No."), Value("Shop Drawing Name"), Value("Mark"), Value("Position"), Value("Qty"),
                             Value("Material Description Detail"), Value("Weight(kg)")}};
  for (int i = 1; i <= rows; ++i) {
    sheet.push_back({Value(i), Value("SD-100"), Value("M-" + std::to_string(i)), Value("P-" + std::to_string(i)),
                     Value(i + 1), Value("PLATE 10"), Value(2.5 * i)});
  }
  testing::write_workbook(path, sheet);
}

// A list of no known layout: only the generic reader reads it.
void write_unknown_layout(const fs::path& path) {
  testing::write_workbook(path, {{Value("Позиция"), Value("Описание"), Value("Штук")},
                                 {Value("P-1"), Value("Лист"), Value(2)},
                                 {Value("P-2"), Value("Уголок"), Value(5)}});
}

// ---------------------------------------------------------------------------------------------------
// With the real worker process

class RevisionLoadingTest : public testing::LiveWindowTest {
 protected:
  void SetUp() override { register_parse_fastpath_task(testing::program_path().parent_path()); }

  void build(const std::string& display = {}) {
    open(display, TaskClientOptions{.worker_executable = testing::program_path()});
    probe().worker().client().shutdown_task_worker();  // no warm-up
    pump(*interp_, 50);
    interp_->update();
  }

  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  MainWindow& w() { return *window_; }
  FilePanel& panel() { return probe().file_panel(); }
  BusyState& busy() { return probe().busy(); }
  const RunState& state() { return probe().state(); }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const tk::FileRequest& r : files_dialog_.requests()) out.push_back(r.title);
    return out;
  }

  // Chooses `path` in the next file dialog of the revision's load and waits for the end of the busy state.
  void load(std::string_view revision, const fs::path& path) {
    files_dialog_.choose(path.string());
    revision == "Rev01" ? panel().load_rev01() : panel().load_rev02();
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 30000));
  }

  std::string status(std::string_view revision) { return tk::option_text(panel().status_label(revision), "-text"); }
  std::string path_shown(std::string_view revision) { return panel().path_variable(revision).get(); }

  testing::TempDir files_;
  testing::FileDialogStub files_dialog_;
};

TEST_P(RevisionLoadingTest, TwoRevisionsLoadThroughTheWorkerAndAReloadForgetsTheComparison) {
  const std::string display = testing::private_display();
  build(display);
  const fs::path km = files_ / "rev01_km.xlsx";
  const fs::path simple = files_ / "rev02_simple.xlsx";
  const fs::path mto = files_ / "rev02_mto.xlsx";
  bench::write_km_kmd_workbook(km, bench::generate_bom_rows(30));
  write_simple_list(simple, 12);
  write_mto_list(mto, 7);

  EXPECT_EQ(status("Rev01"), "⏳ Не загружен");
  EXPECT_EQ(status("Rev02"), "⏳ Не загружен");
  if (themed()) {
    EXPECT_TRUE(panel().items_count_label().empty());
  } else {
    EXPECT_EQ(tk::option_text(panel().items_count_label(), "-text"), "");
  }

  // Rev01: while the worker reads, the row says so and the strip moves.
  files_dialog_.choose(km.string());
  panel().load_rev01();
  EXPECT_EQ(titles(), std::vector<std::string>{"Выберите файл ревизии 01"});
  EXPECT_EQ(path_shown("Rev01"), km.string());
  EXPECT_EQ(status("Rev01"), "⏳ Загрузка...");
  EXPECT_EQ(probe().context().status_text(), "Загрузка Rev01: rev01_km.xlsx...");
  EXPECT_TRUE(state().busy);
  EXPECT_EQ(state_of(panel().browse_button("Rev02")), "disabled");
  EXPECT_EQ(busy().strip_mode(), "busy");
  double phase = 0.0;
  ASSERT_TRUE(pump_until(*interp_, [&] {
    phase = std::max(phase, busy().strip_phase());
    return !state().busy;
  }, 30000));
  EXPECT_GE(phase, 14.0 * 5);  // the 450 ms of the busy period hold ten ticks of 45 ms
  EXPECT_EQ(busy().strip_mode(), "success");
  EXPECT_EQ(status("Rev01"), "✅ Загружено: 30 марок | КМ/КМД — Стальные конструкции");
  EXPECT_EQ(probe().context().status_text(), "Rev01 загружен: rev01_km.xlsx");
  EXPECT_EQ(state().rev01.items.size(), 30u);
  EXPECT_EQ(state().rev01.path, km.string());
  EXPECT_EQ(state().rev01.profile_id, "km_kmd");
  EXPECT_EQ(state().rev01.confidence, "high");
  EXPECT_FALSE(state().rev01.headers.empty());
  EXPECT_EQ(state_of(panel().compare_button()), "disabled");  // Rev02 is still missing
  EXPECT_EQ(state_of(panel().browse_button("Rev01")), "normal");
  EXPECT_TRUE(pump_until(*interp_, [&] { return busy().strip_mode() == "idle"; }, 2000));

  // Rev02: both loaded, the compare button is enabled.
  load("Rev02", simple);
  EXPECT_EQ(titles().back(), "Выберите файл ревизии 02");
  EXPECT_EQ(status("Rev02"), "✅ Загружено: 12 марок | КМ/КМД — Простая ВОМ");
  EXPECT_EQ(state().rev02.profile_id, "km_kmd_simple");
  EXPECT_EQ(state_of(panel().compare_button()), "normal");
  EXPECT_EQ(state_of(panel().export_button()), "disabled");
  if (!themed()) {
    EXPECT_EQ(tk::option_text(panel().items_count_label(), "-text"), "Rev01: 30 | Rev02: 12");
  }
  pump_until(*interp_, [&] { return busy().strip_mode() == "idle"; }, 2000);
  interp_->update();
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "revisions_loaded_" + std::string(tk::widget_set_name(GetParam())))));

  // A comparison is shown; loading Rev02 again forgets it and asks for a new one.
  w().comparison_arrived({.result = some_result(),
                          .rows = {some_row()},
                          .key_fields = std::vector<std::string>{"Марка"},
                          .selected_fields = std::vector<std::string>{"Кол-во"}});
  w().monitor_columns_chosen(std::vector<std::string>{"raw::Марка"});
  EXPECT_EQ(shown_text(panel().compare_button()), "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣");
  load("Rev02", mto);
  EXPECT_EQ(status("Rev02"), "✅ Загружено: 7 марок | KMD/MTO — позиционная англоязычная форма");
  EXPECT_EQ(state().rev02.items.size(), 7u);
  EXPECT_EQ(state().last_results, nullptr);
  EXPECT_FALSE(state().selected_fields || state().selected_key_fields || state().monitor_selected_columns);
  EXPECT_EQ(state().ui_rows.size(), 1u);  // the monitor's rows are not the load's to clear
  EXPECT_EQ(shown_text(panel().compare_button()), themed() ? "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄" : "СРАВНИТЬ РЕВИЗИИ");
  EXPECT_EQ(panel().compare_button_mode(), FilePanel::CompareButtonMode::kCompare);
  EXPECT_EQ(state_of(panel().compare_button()), "normal");
  EXPECT_EQ(state_of(panel().export_button()), "disabled");
  EXPECT_EQ(shown_text(panel().export_button()), themed() ? "↓   ЭКСПОРТ В EXCEL  ↓" : "ЭКСПОРТ В EXCEL");
}

// Files the worker's check refuses: the error dialog names the worker's reason, and the revision, its row
// and the comparison stay as they were.
TEST_P(RevisionLoadingTest, RefusedFilesShowTheWorkersMessageAndKeepWhatWasLoaded) {
  build();
  const fs::path good = files_ / "rev01.xlsx";
  bench::write_km_kmd_workbook(good, bench::generate_bom_rows(4));
  load("Rev01", good);
  const ItemList before = state().rev01.items;
  const std::string loaded_status = status("Rev01");
  w().comparison_arrived({.result = some_result()});

  const fs::path text = files_ / "notes.xlsx";
  const fs::path empty = files_ / "empty.xlsx";
  const fs::path old = files_ / "old.xls";
  testing::write_bytes(text, "Марка;Кол-во\nБ-1;2\n");
  testing::write_bytes(empty, "");
  fs::copy_file(good, old);
  for (const fs::path& refused : {text, empty, old}) {
    SCOPED_TRACE(refused.filename().string());
    const std::optional<std::string> reason = validate_bom_file(refused.string());
    ASSERT_TRUE(reason.has_value());
    Dialogs dialogs;
    load("Rev01", refused);
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"Ошибка загрузки", "Не удалось загрузить Rev01:\n" + *reason}}));
    EXPECT_EQ(state().rev01.items, before);
    EXPECT_EQ(state().rev01.path, good.string());
    EXPECT_EQ(path_shown("Rev01"), good.string());
    EXPECT_EQ(status("Rev01"), loaded_status);
    EXPECT_EQ(probe().context().status_text(), "Ошибка загрузки Rev01");
    EXPECT_EQ(busy().strip_mode(), "error");
    EXPECT_EQ(state().last_results, some_result());
    EXPECT_EQ(state_of(panel().export_button()), "normal");  // the comparison is still there to export
  }
}

// The worker's readers give no rows: the window reads the file itself, finally with the generic reader
// (whose key dialog stands in with every header). A workbook that gives nothing fails the load.
TEST_P(RevisionLoadingTest, AWorkbookOfNoKnownLayoutIsReadInTheWindow) {
  build();
  const fs::path odd = files_ / "odd.xlsx";
  write_unknown_layout(odd);
  {
    // The reader asks for the key in the key dialog: every column is ticked there.
    const auto keys = testing::KeyDialogWatcher::confirming(std::vector<std::string>{"Позиция", "Описание", "Штук"});
    load("Rev02", odd);
    EXPECT_EQ(keys.titles, (std::vector<std::string>{"Состав ключа — Rev02"}));
  }
  EXPECT_EQ(status("Rev02"), "⚙ Загружено (ручной режим): 2 строк");
  EXPECT_EQ(state().rev02.confidence, "generic");
  EXPECT_EQ(state().rev02.profile_id, std::nullopt);
  EXPECT_EQ(state().rev02.headers, (std::vector<std::string>{"Позиция", "Описание", "Штук"}));
  ASSERT_EQ(state().rev02.items.size(), 2u);
  EXPECT_EQ(state().rev02.items[1]->get_attribute("mark"), Value("P-2 | Уголок | 5"));

  const fs::path bare = files_ / "bare.xlsx";
  testing::write_workbook(bare, {{Value("Ведомость")}});
  Dialogs dialogs;
  load("Rev02", bare);
  EXPECT_EQ(dialogs.seen,
            (std::vector<SeenDialog>{{"Ошибка загрузки", "Не удалось загрузить Rev02:\nRev02: не найдена строка шапки."}}));
  EXPECT_EQ(state().rev02.items.size(), 2u);
  EXPECT_EQ(path_shown("Rev02"), odd.string());
  EXPECT_EQ(status("Rev02"), "⚙ Загружено (ручной режим): 2 строк");
  EXPECT_EQ(busy().strip_mode(), "error");
}

// While a load runs, the other load does nothing but say so; a cancelled dialog changes nothing.
TEST_P(RevisionLoadingTest, ABusyWindowRefusesAndACancelledDialogChangesNothing) {
  build();
  const fs::path km = files_ / "rev01.xlsx";
  bench::write_km_kmd_workbook(km, bench::generate_bom_rows(3));
  files_dialog_.choose(km.string());
  panel().load_rev01();
  ASSERT_TRUE(state().busy);
  panel().load_rev02();
  EXPECT_EQ(titles().size(), 1u);  // no dialog for Rev02
  EXPECT_EQ(probe().context().status_text(), "Система занята — дождитесь завершения текущей операции.");
  EXPECT_EQ(status("Rev02"), "⏳ Не загружен");
  ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 30000));
  pump_until(*interp_, [&] { return busy().strip_mode() == "idle"; }, 2000);

  panel().load_rev02();  // nothing is chosen
  EXPECT_EQ(titles().size(), 2u);
  EXPECT_FALSE(state().busy);
  EXPECT_EQ(busy().strip_mode(), "idle");
  EXPECT_EQ(path_shown("Rev02"), "");
  EXPECT_EQ(status("Rev02"), "⏳ Не загружен");
  EXPECT_TRUE(state().rev02.items.empty());
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, RevisionLoadingTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

// Tk's own open-file dialog: its title, the Excel files first, and "All files" matching every name (on X11
// "*.*" would skip names without a dot). The chosen file is loaded.
TEST(RevisionFileDialogTest, OffersExcelFilesThenAllFiles) {
  register_parse_fastpath_task(testing::program_path().parent_path());
  testing::TimedWindow tw(WidgetSet::kPlain);
  FilePanel& panel = tw.probe().file_panel();
  testing::TempDir files;
  const fs::path empty = files / "empty.xlsx";
  testing::write_bytes(empty, "");
  tk::Interp& interp = tw.interp();
  std::string title;
  std::vector<std::string> types;
  std::string all_files_filter;
  // The dialog's own event loop runs this; it looks again until the dialog has been built (a loaded
  // machine may take a while), for at most 20 s.
  std::function<void()> answer;
  int looks = 0;
  answer = [&] {
    const tk::Window dialog(interp, ".__tk_filedialog");
    if (!dialog.exists() || dialog.winfo("viewable") == 0) {
      ASSERT_LT(++looks, 400) << "the file dialog never opened";
      interp.after(50, answer);
      return;
    }
    title = dialog.title();
    types = interp.call({"set", "::tk::dialog::file::__tk_filedialog(-filetypes)"}).strings();
    const tk::Obj all = interp.call({"lindex", tk::file_types_option(FilePanel::_revision_file_types()), 1});
    interp.call({"::tk::dialog::file::SetFilter", dialog.path(), all});
    all_files_filter = interp.call({"set", "::tk::dialog::file::__tk_filedialog(filter)"}).str();
    interp.call({"::tk::dialog::file::Done", dialog.path(), empty.string()});
  };
  interp.after(50, answer);
  Dialogs dialogs;
  panel.load_rev01();
  EXPECT_EQ(title, "Выберите файл ревизии 01");
  // The dialog shows each type with its patterns.
  EXPECT_EQ(types, (std::vector<std::string>{"{Excel files (*.xlsx)} *.xlsx", "{All files (*)} *"}));
  EXPECT_EQ(all_files_filter, "*");
  // The chosen file goes to the reading (here the fallback thread, as this window has no worker), whose
  // answer is polled on the window's own clock. The failed load puts the former path back, so the message
  // about this empty file is what shows that it was read.
  ASSERT_TRUE(tw.time().run_until([&] { return !dialogs.seen.empty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(dialogs.seen.front().message, "Не удалось загрузить Rev01:\nФайл пустой (0 байт).");
}

// Every timer of a load runs on the window's own clock: the worker's polling, the busy period and the
// strip. Closing the window with jobs pending cancels every one of them: none runs afterwards.
TEST(RevisionLoadingClockTest, ALoadRunsOnTheWindowsClockAndClosingCancelsEveryJob) {
  register_parse_fastpath_task(testing::program_path().parent_path());
  tk::select_widget_set(WidgetSet::kPlain);
  testing::TempDir dir;
  testing::TempDir files;
  const fs::path km = files / "rev.xlsx";
  bench::write_km_kmd_workbook(km, bench::generate_bom_rows(5));
  testing::ManualScheduler time;
  time.advance(1000);
  std::unique_ptr<tk::Interp> interp = testing::new_interp();
  const tk::Window root(*interp, ".");
  MainWindow window(root, WidgetSet::kPlain, dir.path(), {.worker_executable = testing::program_path()},
                    {.scheduler = &time, .clock = &time});
  const testing::WindowProbe probe(window);
  TaskClient& client = probe.worker().client();
  const RunState& state = probe.state();
  EXPECT_TRUE(client.warmup_pending());  // the warm-up, too, waits for the window's clock
  client.shutdown_task_worker();
  testing::FileDialogStub dialog;

  dialog.choose(km.string());
  probe.file_panel().load_rev01();
  ASSERT_TRUE(state.busy);
  EXPECT_TRUE(client.poll_pending());
  // While the clock stands still nothing is taken in, however long the event loop runs.
  pump(*interp, 300);
  EXPECT_TRUE(state.busy);
  EXPECT_DOUBLE_EQ(probe.busy().strip_phase(), 14.0);
  ASSERT_TRUE(time.run_until([&] { return !state.busy; }, std::chrono::seconds(30)));
  EXPECT_EQ(state.rev01.items.size(), 5u);
  EXPECT_EQ(probe.busy().strip_mode(), "success");
  EXPECT_GT(probe.busy().strip_phase(), 14.0 * 5);

  // A second load, closed while its poll, the busy strip and the first load's flash are pending.
  dialog.choose(km.string());
  probe.file_panel().load_rev02();
  ASSERT_TRUE(state.busy);
  EXPECT_TRUE(client.poll_pending());
  EXPECT_GE(time.pending(), 2u);
  probe.close();
  EXPECT_FALSE(interp->root_alive());
  EXPECT_EQ(time.pending(), 0u);
  EXPECT_FALSE(client.poll_pending());
  const double phase = probe.busy().strip_phase();
  time.advance(10000);
  pump(*interp, 100);
  EXPECT_TRUE(state.rev02.items.empty());
  EXPECT_TRUE(state.busy);
  EXPECT_DOUBLE_EQ(probe.busy().strip_phase(), phase);
  EXPECT_EQ(probe.context().status_text(), "Загрузка Rev02: rev.xlsx...");
}

// ---------------------------------------------------------------------------------------------------
// The intake of an answer, on a window with its own clock

class RevisionIntakeTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void SetUp() override { tw_ = std::make_unique<testing::TimedWindow>(GetParam()); }
  void TearDown() override {
    set_dialog_observer(nullptr);
    tw_.reset();
  }
  FilePanel& panel() { return tw_->probe().file_panel(); }
  const RunState& state() { return tw_->probe().state(); }
  std::string status() { return tk::option_text(panel().status_label("Rev01"), "-text"); }

  // A load of Rev01 under way, as the command leaves it.
  FilePanel::RevisionLoad begin(const std::string& fn = "/data/Rev01 новая.xlsx") {
    panel().path_variable("Rev01").set(fn);
    tk::set_option_quietly(panel().status_label("Rev01"), "-text", "⏳ Загрузка...");
    tw_->probe().busy()._begin_busy();
    return {"Rev01", fn, "/data/old.xlsx", "✅ Загружено: 1 марок"};
  }
  // Lets the busy period end.
  void finish() { tw_->time().advance(1000); }

  static TaskValue fast(ParsedRevision parsed) {
    FastParseResult result;
    result.mode = "fast";
    result.parsed = std::move(parsed);
    return TaskRecord::of(std::move(result));
  }
  static ParsedRevision revision(std::size_t items, std::optional<std::string> name, std::string confidence,
                                 std::vector<std::string> errors = {}) {
    ParsedRevision p;
    for (std::size_t i = 0; i < items; ++i) p.items.push_back(testing::fake_item());
    p.headers = {"Марка"};
    p.errors = std::move(errors);
    p.profile_id = name && *name != "legacy" && *name != "generic" ? std::optional<std::string>("id") : std::nullopt;
    p.profile_name = std::move(name);
    p.confidence = std::move(confidence);
    return p;
  }

  std::unique_ptr<testing::TimedWindow> tw_;
};

// Warnings are shown before the row's status changes; the status follows the confidence.
TEST_P(RevisionIntakeTest, WarningsComeFirstThenTheStatusOfTheRead) {
  std::vector<std::string> errors;
  for (int i = 1; i <= 14; ++i) errors.push_back("Rev01: сообщение " + std::to_string(i));
  std::string status_while_warning;
  Dialogs dialogs([&](const OpenDialog& d) {
    status_while_warning = status();
    const tk::TkRoundedButton ok = d.buttons.front().widget;
    d.interp->after(30, [ok] { testing::click(ok); });
  });
  const FilePanel::RevisionLoad load = begin();
  panel()._on_revision_parsed(load, fast(revision(3, "КМ/КМД — Стальные конструкции", "low", errors)));
  ASSERT_EQ(dialogs.seen.size(), 1u);
  EXPECT_EQ(dialogs.seen[0].title, "Предупреждения при загрузке");
  EXPECT_EQ(dialogs.seen[0].message, join(std::vector<std::string>(errors.begin(), errors.begin() + 10), "\n"));
  EXPECT_EQ(status_while_warning, "⏳ Загрузка...");
  EXPECT_EQ(status(), "✅ Загружено: 3 марок | КМ/КМД — Стальные конструкции ⚠");
  EXPECT_EQ(tw_->probe().context().status_text(), "Rev01 загружен: Rev01 новая.xlsx");
  EXPECT_EQ(state().rev01.confidence, "low");
  EXPECT_EQ(state().rev01.headers, std::vector<std::string>{"Марка"});
  EXPECT_EQ(state().rev01.path, "/data/Rev01 новая.xlsx");
  EXPECT_TRUE(state().busy);  // the minimum busy period
  finish();
  EXPECT_EQ(tw_->probe().busy().strip_mode(), "success");

  // A legacy read shows no profile name and no dialog.
  dialogs.seen.clear();
  panel()._on_revision_parsed(begin(), fast(revision(2, "legacy", "legacy")));
  EXPECT_TRUE(dialogs.seen.empty());
  EXPECT_EQ(status(), "✅ Загружено: 2 марок");
}

// Nothing read, or a reading that raises: the load fails, the revision and the row stay as they were.
TEST_P(RevisionIntakeTest, AReadThatGaveNothingOrRaisedFailsTheLoad) {
  tw_->probe().load("Rev01", {testing::fake_item()}, "/data/old.xlsx");
  const ItemList before = state().rev01.items;
  Dialogs dialogs;
  ParsedRevision nothing = revision(0, std::nullopt, "none", {" Rev01: выбор состава ключа отменён. ", "  "});
  panel()._on_revision_parsed(begin(), fast(nothing));
  EXPECT_EQ(dialogs.seen,
            (std::vector<SeenDialog>{{"Ошибка загрузки", "Не удалось загрузить Rev01:\nRev01: выбор состава ключа отменён."}}));
  EXPECT_EQ(state().rev01.items, before);
  EXPECT_EQ(state().rev01.path, "/data/old.xlsx");
  EXPECT_EQ(panel().path_variable("Rev01").get(), "/data/old.xlsx");
  EXPECT_EQ(status(), "✅ Загружено: 1 марок");
  EXPECT_EQ(tw_->probe().context().status_text(), "Ошибка загрузки Rev01");
  finish();
  EXPECT_EQ(tw_->probe().busy().strip_mode(), "error");

  // The window's own reading of a file that is gone raises: logged with its trace and shown.
  dialogs.seen.clear();
  FastParseResult generic;
  generic.mode = "generic";
  const std::string gone = (tw_->probe().context().base_dir() / "gone.xlsx").string();
  panel()._on_revision_parsed(begin(gone), TaskRecord::of(generic));
  ASSERT_EQ(dialogs.seen.size(), 1u);
  EXPECT_TRUE(dialogs.seen[0].message.starts_with("Не удалось загрузить Rev01:\n")) << dialogs.seen[0].message;
  EXPECT_GT(dialogs.seen[0].message.size(), std::string("Не удалось загрузить Rev01:\n").size());
  EXPECT_NE(testing::test_log().find("Критическая ошибка при парсинге Rev01: " + gone), std::string::npos);
  EXPECT_EQ(state().rev01.items, before);
  EXPECT_EQ(panel().path_variable("Rev01").get(), "/data/old.xlsx");

  // A failed task: the text of its record.
  dialogs.seen.clear();
  panel()._on_revision_load_failed(begin(), TaskErrorInfo{"ProcessExitError", "Worker-процесс завершился аварийно.", ""});
  EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{
                              {"Ошибка загрузки", "Не удалось загрузить Rev01:\nWorker-процесс завершился аварийно."}}));
  EXPECT_EQ(status(), "✅ Загружено: 1 марок");
}

// The window closed while a dialog of the load waits: the load ends without touching the window.
TEST_P(RevisionIntakeTest, ClosingTheWindowDuringADialogEndsTheLoadCleanly) {
  Dialogs dialogs([&](const OpenDialog& d) {
    d.interp->after(30, [&] { tw_->probe().close(); });
  });
  panel()._on_revision_parsed(begin(), fast(revision(3, "КМ/КМД", "high", {"Rev01: предупреждение"})));
  EXPECT_EQ(dialogs.seen.size(), 1u);
  EXPECT_FALSE(tw_->probe().context().open());
  EXPECT_FALSE(tw_->interp().root_alive());
  // Nothing after the dialog ran: no status text, no end of the busy state.
  EXPECT_EQ(tw_->probe().context().status_text(), "");
  EXPECT_FALSE(tw_->probe().busy().end_pending());
  EXPECT_EQ(tw_->time().pending(), 0u);
  EXPECT_EQ(testing::test_log().find("Ошибка при обработке результата фоновой задачи"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, RevisionIntakeTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

}  // namespace
}  // namespace zelpan
