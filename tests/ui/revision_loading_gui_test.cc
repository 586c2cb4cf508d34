// Loading revisions into the main window. With the real worker process: generated workbooks of the three
// common layouts load with their status texts and enable the compare button; refused files show the
// worker's message and keep what was loaded; a workbook of no known layout is read by the window itself.
// On a window with its own clock: the intake of an answer (warnings, statuses, failures, a close during a
// dialog), a busy window and a cancelled dialog. And the texts of the load warnings and of the row status,
// and Tk's own open-file dialog.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/gui/timed_window.h"
#include "support/gui/window_probes.h"
#include "support/temp_dir.h"
#include "support/xlsx_fixture.h"
#include "tk/dialogs.h"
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

// ---- Dialogs ----

struct SeenDialog {
  std::string title;
  std::string message;
  bool operator==(const SeenDialog&) const = default;
};
std::ostream& operator<<(std::ostream& os, const SeenDialog& d) { return os << "{" << d.title << " | " << d.message << "}"; }

// Records every dialog that opens and, unless `act` says otherwise, closes it with its first button a
// moment later.
class Dialogs {
 public:
  explicit Dialogs(std::function<void(const OpenDialog&)> act = nullptr) {
    set_dialog_observer([this, act](const OpenDialog& d) {
      seen.push_back({shown_text(d.title), shown_text(d.message)});
      if (act) {
        act(d);
        return;
      }
      const tk::TkRoundedButton ok = d.buttons.front().widget;
      d.interp->after(30, [ok] { testing::click(ok); });
    });
  }
  ~Dialogs() { set_dialog_observer(nullptr); }
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  std::vector<SeenDialog> seen;
};

// ---------------------------------------------------------------------------------------------------
// With the real worker process

class RevisionLoadingTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void SetUp() override { register_parse_fastpath_task(testing::program_path().parent_path()); }
  void TearDown() override {
    set_dialog_observer(nullptr);
    window_.reset();
    interp_.reset();
  }

  void build(const std::string& display = {}) {
    tk::select_widget_set(GetParam());
    interp_ = testing::new_interp(display);
    root_ = GetParam() == WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
    window_ = std::make_unique<MainWindow>(root_, GetParam(), dir_.path(),
                                           TaskClientOptions{.worker_executable = testing::program_path()});
    window_->_task_worker_warmup_job.cancel();
    window_->_ask_open_filename_hook = [this](std::string_view title) {
      titles_.emplace_back(title);
      if (chosen_.empty()) return std::string();
      std::string path = chosen_.front();
      chosen_.erase(chosen_.begin());
      return path;
    };
    pump(*interp_, 50);
    interp_->update();
  }

  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  MainWindow& w() { return *window_; }

  // Chooses `path` in the next file dialog of the revision's load and waits for the end of the busy state.
  void load(std::string_view revision, const fs::path& path) {
    chosen_.push_back(path.string());
    revision == "Rev01" ? w().load_rev01() : w().load_rev02();
    ASSERT_TRUE(pump_until(*interp_, [&] { return !w()._ui_busy; }, 30000));
  }

  std::string status(std::string_view revision) {
    return MainWindow::_label_text(revision == "Rev01" ? w().rev01_status : w().rev02_status);
  }

  testing::TempDir dir_;
  testing::TempDir files_;
  std::unique_ptr<tk::Interp> interp_;
  tk::Window root_;
  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> titles_;
  std::vector<std::string> chosen_;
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
    EXPECT_TRUE(w().items_count_label.empty());
  } else {
    EXPECT_EQ(MainWindow::_label_text(w().items_count_label), "");
  }

  // Rev01: while the worker reads, the row says so and the strip moves.
  chosen_.push_back(km.string());
  w().load_rev01();
  EXPECT_EQ(titles_, std::vector<std::string>{"Выберите файл ревизии 01"});
  EXPECT_EQ(w().file_path_rev01->get(), km.string());
  EXPECT_EQ(status("Rev01"), "⏳ Загрузка...");
  EXPECT_EQ(w()._runtime_status_text, "Загрузка Rev01: rev01_km.xlsx...");
  EXPECT_TRUE(w()._ui_busy);
  EXPECT_EQ(state_of(w().rev02_browse_btn), "disabled");
  EXPECT_EQ(w()._busy_indicator_mode, "busy");
  double phase = 0.0;
  ASSERT_TRUE(pump_until(*interp_, [&] {
    phase = std::max(phase, w()._busy_indicator_phase);
    return !w()._ui_busy;
  }, 30000));
  EXPECT_GE(phase, 14.0 * 5);  // the 450 ms of the busy period hold ten ticks of 45 ms
  EXPECT_EQ(w()._busy_indicator_mode, "success");
  EXPECT_EQ(status("Rev01"), "✅ Загружено: 30 марок | КМ/КМД — Стальные конструкции");
  EXPECT_EQ(w()._runtime_status_text, "Rev01 загружен: rev01_km.xlsx");
  EXPECT_EQ(w().rev01_items.size(), 30u);
  EXPECT_EQ(w().rev01_profile_id, "km_kmd");
  EXPECT_EQ(w().rev01_confidence, "high");
  EXPECT_FALSE(w().rev01_headers.empty());
  EXPECT_EQ(state_of(w().compare_btn), "disabled");  // Rev02 is still missing
  EXPECT_EQ(state_of(w().rev01_browse_btn), "normal");
  EXPECT_TRUE(pump_until(*interp_, [&] { return w()._busy_indicator_mode == "idle"; }, 2000));

  // Rev02: both loaded, the compare button is enabled.
  load("Rev02", simple);
  EXPECT_EQ(titles_.back(), "Выберите файл ревизии 02");
  EXPECT_EQ(status("Rev02"), "✅ Загружено: 12 марок | КМ/КМД — Простая ВОМ");
  EXPECT_EQ(w().rev02_profile_id, "km_kmd_simple");
  EXPECT_EQ(state_of(w().compare_btn), "normal");
  EXPECT_EQ(state_of(w().export_btn), "disabled");
  if (!themed()) {
    EXPECT_EQ(MainWindow::_label_text(w().items_count_label), "Rev01: 30 | Rev02: 12");
  }
  pump_until(*interp_, [&] { return w()._busy_indicator_mode == "idle"; }, 2000);
  interp_->update();
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "revisions_loaded_" + std::string(tk::widget_set_name(GetParam())))));

  // A comparison is shown; loading Rev02 again forgets it and asks for a new one.
  w().last_results = some_result();
  w()._ui_rows = {some_row()};
  w().selected_fields = std::vector<std::string>{"Кол-во"};
  w().selected_key_fields = std::vector<std::string>{"Марка"};
  w().monitor_selected_columns = std::vector<std::string>{"raw::Марка"};
  w()._set_compare_button_mode();
  EXPECT_EQ(shown_text(w().compare_btn), "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣");
  load("Rev02", mto);
  EXPECT_EQ(status("Rev02"), "✅ Загружено: 7 марок | KMD/MTO — позиционная англоязычная форма");
  EXPECT_EQ(w().rev02_items.size(), 7u);
  EXPECT_EQ(w().last_results, nullptr);
  EXPECT_FALSE(w().selected_fields || w().selected_key_fields || w().monitor_selected_columns);
  EXPECT_EQ(w()._ui_rows.size(), 1u);  // the monitor's rows are not the load's to clear
  EXPECT_EQ(shown_text(w().compare_btn), themed() ? "⇄   СРАВНИТЬ РЕВИЗИИ  ⇄" : "СРАВНИТЬ РЕВИЗИИ");
  EXPECT_EQ(w()._compare_button_command, &MainWindow::compare_revisions);
  EXPECT_EQ(state_of(w().compare_btn), "normal");
  EXPECT_EQ(state_of(w().export_btn), "disabled");
  EXPECT_EQ(shown_text(w().export_btn), themed() ? "↓   ЭКСПОРТ В EXCEL  ↓" : "ЭКСПОРТ В EXCEL");
}

// Files the worker's check refuses: the error dialog names the worker's reason, and the revision, its row
// and the comparison stay as they were.
TEST_P(RevisionLoadingTest, RefusedFilesShowTheWorkersMessageAndKeepWhatWasLoaded) {
  build();
  const fs::path good = files_ / "rev01.xlsx";
  bench::write_km_kmd_workbook(good, bench::generate_bom_rows(4));
  load("Rev01", good);
  const ItemList before = w().rev01_items;
  const std::string loaded_status = status("Rev01");
  w().last_results = some_result();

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
    EXPECT_EQ(w().rev01_items, before);
    EXPECT_EQ(w().file_path_rev01->get(), good.string());
    EXPECT_EQ(status("Rev01"), loaded_status);
    EXPECT_EQ(w()._runtime_status_text, "Ошибка загрузки Rev01");
    EXPECT_EQ(w()._busy_indicator_mode, "error");
    EXPECT_EQ(w().last_results, some_result());
    EXPECT_EQ(state_of(w().export_btn), "normal");  // the comparison is still there to export
  }
}

// The worker's readers give no rows: the window reads the file itself, finally with the generic reader
// (whose key dialog stands in with every header). A workbook that gives nothing fails the load.
TEST_P(RevisionLoadingTest, AWorkbookOfNoKnownLayoutIsReadInTheWindow) {
  build();
  const fs::path odd = files_ / "odd.xlsx";
  write_unknown_layout(odd);
  load("Rev02", odd);
  EXPECT_EQ(status("Rev02"), "⚙ Загружено (ручной режим): 2 строк");
  EXPECT_EQ(w().rev02_confidence, "generic");
  EXPECT_EQ(w().rev02_profile_id, std::nullopt);
  EXPECT_EQ(w().rev02_headers, (std::vector<std::string>{"Позиция", "Описание", "Штук"}));
  ASSERT_EQ(w().rev02_items.size(), 2u);
  EXPECT_EQ(w().rev02_items[1]->get_attribute("mark"), Value("P-2 | Уголок | 5"));

  const fs::path bare = files_ / "bare.xlsx";
  testing::write_workbook(bare, {{Value("Ведомость")}});
  Dialogs dialogs;
  load("Rev02", bare);
  EXPECT_EQ(dialogs.seen,
            (std::vector<SeenDialog>{{"Ошибка загрузки", "Не удалось загрузить Rev02:\nRev02: не найдена строка шапки."}}));
  EXPECT_EQ(w().rev02_items.size(), 2u);
  EXPECT_EQ(w().file_path_rev02->get(), odd.string());
  EXPECT_EQ(status("Rev02"), "⚙ Загружено (ручной режим): 2 строк");
  EXPECT_EQ(w()._busy_indicator_mode, "error");
}

// While a load runs, the other load does nothing but say so; a cancelled dialog changes nothing.
TEST_P(RevisionLoadingTest, ABusyWindowRefusesAndACancelledDialogChangesNothing) {
  build();
  const fs::path km = files_ / "rev01.xlsx";
  bench::write_km_kmd_workbook(km, bench::generate_bom_rows(3));
  chosen_.push_back(km.string());
  w().load_rev01();
  ASSERT_TRUE(w()._ui_busy);
  w().load_rev02();
  EXPECT_EQ(titles_.size(), 1u);  // no dialog for Rev02
  EXPECT_EQ(w()._runtime_status_text, "Система занята — дождитесь завершения текущей операции.");
  EXPECT_EQ(status("Rev02"), "⏳ Не загружен");
  ASSERT_TRUE(pump_until(*interp_, [&] { return !w()._ui_busy; }, 30000));
  pump_until(*interp_, [&] { return w()._busy_indicator_mode == "idle"; }, 2000);

  w().load_rev02();  // nothing is chosen
  EXPECT_EQ(titles_.size(), 2u);
  EXPECT_FALSE(w()._ui_busy);
  EXPECT_EQ(w()._busy_indicator_mode, "idle");
  EXPECT_EQ(w().file_path_rev02->get(), "");
  EXPECT_EQ(status("Rev02"), "⏳ Не загружен");
  EXPECT_TRUE(w().rev02_items.empty());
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
  MainWindow& w = tw.w();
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
    const tk::Obj all = interp.call({"lindex", MainWindow::_revision_file_types(), 1});
    interp.call({"::tk::dialog::file::SetFilter", dialog.path(), all});
    all_files_filter = interp.call({"set", "::tk::dialog::file::__tk_filedialog(filter)"}).str();
    interp.call({"::tk::dialog::file::Done", dialog.path(), empty.string()});
  };
  interp.after(50, answer);
  Dialogs dialogs;
  w.load_rev01();
  EXPECT_EQ(title, "Выберите файл ревизии 01");
  // The dialog shows each type with its patterns.
  EXPECT_EQ(types, (std::vector<std::string>{"{Excel files (*.xlsx)} *.xlsx", "{All files (*)} *"}));
  EXPECT_EQ(all_files_filter, "*");
  // The chosen file goes to the reading (here the fallback thread, as this window has no worker). The
  // failed load puts the former path back, on a loaded machine even before load_rev01 returns, so the
  // message about this empty file is what shows that it was read.
  ASSERT_TRUE(pump_until(interp, [&] { return !dialogs.seen.empty(); }, 20000));
  EXPECT_EQ(dialogs.seen.front().message, "Не удалось загрузить Rev01:\nФайл пустой (0 байт).");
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
  MainWindow& w() { return tw_->w(); }

  // A load of Rev01 under way, as the command leaves it.
  MainWindow::RevisionLoad begin(const std::string& fn = "/data/Rev01 новая.xlsx") {
    w().file_path_rev01->set(fn);
    MainWindow::_set_label_text(w().rev01_status, "⏳ Загрузка...");
    w()._begin_busy();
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
    status_while_warning = MainWindow::_label_text(w().rev01_status);
    const tk::TkRoundedButton ok = d.buttons.front().widget;
    d.interp->after(30, [ok] { testing::click(ok); });
  });
  const MainWindow::RevisionLoad load = begin();
  w()._on_revision_parsed(load, fast(revision(3, "КМ/КМД — Стальные конструкции", "low", errors)));
  ASSERT_EQ(dialogs.seen.size(), 1u);
  EXPECT_EQ(dialogs.seen[0].title, "Предупреждения при загрузке");
  EXPECT_EQ(dialogs.seen[0].message, join(std::vector<std::string>(errors.begin(), errors.begin() + 10), "\n"));
  EXPECT_EQ(status_while_warning, "⏳ Загрузка...");
  EXPECT_EQ(MainWindow::_label_text(w().rev01_status), "✅ Загружено: 3 марок | КМ/КМД — Стальные конструкции ⚠");
  EXPECT_EQ(w()._runtime_status_text, "Rev01 загружен: Rev01 новая.xlsx");
  EXPECT_EQ(w().rev01_confidence, "low");
  EXPECT_EQ(w().rev01_headers, std::vector<std::string>{"Марка"});
  EXPECT_TRUE(w()._ui_busy);  // the minimum busy period
  finish();
  EXPECT_EQ(w()._busy_indicator_mode, "success");

  // A legacy read shows no profile name and no dialog.
  dialogs.seen.clear();
  w()._on_revision_parsed(begin(), fast(revision(2, "legacy", "legacy")));
  EXPECT_TRUE(dialogs.seen.empty());
  EXPECT_EQ(MainWindow::_label_text(w().rev01_status), "✅ Загружено: 2 марок");
}

// Nothing read, or a reading that raises: the load fails, the revision and the row stay as they were.
TEST_P(RevisionIntakeTest, AReadThatGaveNothingOrRaisedFailsTheLoad) {
  w().rev01_items = {testing::fake_item()};
  const ItemList before = w().rev01_items;
  Dialogs dialogs;
  ParsedRevision nothing = revision(0, std::nullopt, "none", {" Rev01: выбор состава ключа отменён. ", "  "});
  w()._on_revision_parsed(begin(), fast(nothing));
  EXPECT_EQ(dialogs.seen,
            (std::vector<SeenDialog>{{"Ошибка загрузки", "Не удалось загрузить Rev01:\nRev01: выбор состава ключа отменён."}}));
  EXPECT_EQ(w().rev01_items, before);
  EXPECT_EQ(w().file_path_rev01->get(), "/data/old.xlsx");
  EXPECT_EQ(MainWindow::_label_text(w().rev01_status), "✅ Загружено: 1 марок");
  EXPECT_EQ(w()._runtime_status_text, "Ошибка загрузки Rev01");
  finish();
  EXPECT_EQ(w()._busy_indicator_mode, "error");

  // The window's own reading of a file that is gone raises: logged with its trace and shown.
  dialogs.seen.clear();
  FastParseResult generic;
  generic.mode = "generic";
  const std::string gone = (tw_->w().base_dir / "gone.xlsx").string();
  w()._on_revision_parsed(begin(gone), TaskRecord::of(generic));
  ASSERT_EQ(dialogs.seen.size(), 1u);
  EXPECT_TRUE(dialogs.seen[0].message.starts_with("Не удалось загрузить Rev01:\n")) << dialogs.seen[0].message;
  EXPECT_GT(dialogs.seen[0].message.size(), std::string("Не удалось загрузить Rev01:\n").size());
  EXPECT_NE(testing::test_log().find("Критическая ошибка при парсинге Rev01: " + gone), std::string::npos);
  EXPECT_EQ(w().rev01_items, before);
  EXPECT_EQ(w().file_path_rev01->get(), "/data/old.xlsx");

  // A failed task: the text of its record.
  dialogs.seen.clear();
  w()._on_revision_load_failed(begin(), TaskErrorInfo{"ProcessExitError", "Worker-процесс завершился аварийно.", ""});
  EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{
                              {"Ошибка загрузки", "Не удалось загрузить Rev01:\nWorker-процесс завершился аварийно."}}));
  EXPECT_EQ(MainWindow::_label_text(w().rev01_status), "✅ Загружено: 1 марок");
}

// The window closed while a dialog of the load waits: the load ends without touching the window.
TEST_P(RevisionIntakeTest, ClosingTheWindowDuringADialogEndsTheLoadCleanly) {
  Dialogs dialogs([&](const OpenDialog& d) {
    d.interp->after(30, [&] { w()._on_close_app(); });
  });
  w()._on_revision_parsed(begin(), fast(revision(3, "КМ/КМД", "high", {"Rev01: предупреждение"})));
  EXPECT_EQ(dialogs.seen.size(), 1u);
  EXPECT_TRUE(w()._closing);
  EXPECT_FALSE(tw_->interp().root_alive());
  // Nothing after the dialog ran: no status text, no end of the busy state.
  EXPECT_EQ(w()._runtime_status_text, "");
  EXPECT_EQ(w()._busy_finish_job, 0u);
  EXPECT_EQ(tw_->time().pending(), 0u);
  EXPECT_EQ(testing::test_log().find("Ошибка при обработке результата фоновой задачи"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, RevisionIntakeTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

// ---------------------------------------------------------------------------------------------------
// Texts

TEST(LoadWarningsTest, MessagesBecomeOneDialogOrNone) {
  using Warning = std::optional<std::pair<std::string, std::string>>;
  const std::string notice = "Rev01: Профиль определён НЕУВЕРЕННО (КМ/КМД)";
  const std::string key_check =
      " Загружена, тип ведомости определён системой.\n\nСистема выбрала профиль: КМ/КМД.\n"
      "Данные ревизии прочитаны, перед сверкой перепроверьте выбранный системой ключ.";
  std::vector<std::string> fourteen;
  for (int i = 1; i <= 13; ++i) fourteen.push_back("Rev01: строка " + std::to_string(i));
  fourteen.insert(fourteen.begin() + 2, notice);
  std::vector<std::string> first_ten(fourteen.begin(), fourteen.begin() + 2);
  first_ten.insert(first_ten.end(), fourteen.begin() + 3, fourteen.begin() + 11);
  EXPECT_EQ(MainWindow::_format_load_warnings(fourteen, "Rev01", "КМ/КМД"),
            Warning({"Предупреждения при загрузке", join(first_ten, "\n")}));
  EXPECT_EQ(MainWindow::_format_load_warnings({"a", notice}, "Rev01", "КМ/КМД"),
            Warning({"Предупреждения при загрузке", "a\n" + notice}));
  EXPECT_EQ(MainWindow::_format_load_warnings({" ", "\t\n", ""}, "Rev01", "КМ/КМД"), std::nullopt);
  EXPECT_EQ(MainWindow::_format_load_warnings({}, "Rev01"), std::nullopt);
  EXPECT_EQ(MainWindow::_format_load_warnings({notice, " "}, "Rev01", "КМ/КМД"),
            Warning({"Проверьте выбранный системой ключ", "Rev01" + key_check}));
  const Warning unnamed = MainWindow::_format_load_warnings({notice});
  ASSERT_TRUE(unnamed);
  EXPECT_TRUE(unnamed->second.starts_with("Файл Загружена")) << unnamed->second;
  EXPECT_NE(unnamed->second.find("Система выбрала профиль: выбранный профиль.\n"), std::string::npos);
}

TEST(RevisionStatusTest, TheTextFollowsCountProfileAndConfidence) {
  const std::optional<std::string> km = "КМ/КМД — Стальные конструкции";
  EXPECT_EQ(MainWindow::_revision_status_text(120, km, "high"), "✅ Загружено: 120 марок | КМ/КМД — Стальные конструкции");
  EXPECT_EQ(MainWindow::_revision_status_text(120, km, "low"),
            "✅ Загружено: 120 марок | КМ/КМД — Стальные конструкции ⚠");
  EXPECT_EQ(MainWindow::_revision_status_text(5, "legacy", "legacy"), "✅ Загружено: 5 марок");
  EXPECT_EQ(MainWindow::_revision_status_text(5, "", "low"), "✅ Загружено: 5 марок");  // no name, no mark
  EXPECT_EQ(MainWindow::_revision_status_text(12, "generic", "generic"), "⚙ Загружено (ручной режим): 12 строк");
  EXPECT_EQ(MainWindow::_revision_status_text(3, "auto", "high"), "✅ Загружено: 3 марок | auto");
}

}  // namespace
}  // namespace zelpan
