// The window's main road, end to end with the real worker process: two generated KM/KMD revisions are
// loaded through the file dialogs, the key is confirmed in the key dialog and the comparison runs; then
// the result shows in the bars and the monitor (cells, sorting, the monitor-column chooser), the filters
// and the search narrow it, the inspector explains a selected row and saves it as a PDF, and the export
// button writes the comparison workbook or the selection workbook. Everything through the window's own
// widgets and commands; only the file dialogs, the key dialog's answer and the opener are stubbed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/bom_workbook_generator.h"
#include "core/files.h"
#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/live_window.h"
#include "support/gui/key_dialog_watch.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/temp_dir.h"
#include "tk/keys.h"
#include "tk/themed.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "view/key_schemas.h"
#include "worker/worker_tasks.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::press;
using testing::pump;
using testing::pump_until;
using testing::SeenDialog;
using testing::shown_text;
using tk::WidgetSet;

// Enough rows for a few added and removed marks (about 1 % each) and a dozen changed ones.
constexpr int kRows = 300;

class MainRoadTest : public testing::LiveWindowTest {
 protected:
  void SetUp() override {
    open_with_worker();
    changes_ = bench::write_km_kmd_revision_pair(files_ / "КМД_rev01.xlsx", files_ / "КМД_rev02.xlsx", kRows);
  }

  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  const RunState& state() { return probe().state(); }
  FilePanel& panel() { return probe().file_panel(); }
  Monitor& monitor() { return probe().monitor(); }
  tk::Widget tree() { return monitor().tree(monitor().current_mode()); }
  std::string status() { return probe().context().status_text(); }

  void load(std::string_view revision, const fs::path& path) {
    files_dialog_.choose(path.string());
    revision == "Rev01" ? panel().load_rev01() : panel().load_rev02();
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 30000));
    ASSERT_FALSE((revision == "Rev01" ? state().rev01 : state().rev02).items.empty());
  }
  // Both revisions loaded, the compare button pressed and the proposed key confirmed; returns once the
  // result is shown (the busy state ends when the table has been filled).
  void load_and_compare() {
    load("Rev01", files_ / "КМД_rev01.xlsx");
    load("Rev02", files_ / "КМД_rev02.xlsx");
    compare();
  }
  void compare() {
    const auto keys = testing::KeyDialogWatcher::confirming();
    testing::DialogWatcher unexpected;  // a message would otherwise wait for an answer for good
    press(panel().compare_button());
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy && state().last_results; }, 60000));
    ASSERT_EQ(unexpected.seen, std::vector<SeenDialog>{});
    ASSERT_EQ(keys.titles, std::vector<std::string>{"Состав ключа — ZELPAN-TRV - Анализ изменений ревизий - КМД"});
    settle_fill();
  }
  void settle_fill() {
    ASSERT_TRUE(pump_until(*interp_, [&] { return !monitor().fill_in_progress(); }, 20000));
    interp_->update();
  }
  // An export's busy period is over.
  void settle_export() { ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 5000)); }

  // The index of the column whose heading starts with `label`.
  std::size_t column(const std::string& label) {
    const std::vector<std::string> headings = testing::tree_headings(tree());
    for (std::size_t i = 0; i < headings.size(); ++i) {
      if (headings[i].rfind(label, 0) == 0) return i;
    }
    ADD_FAILURE() << "no column " << label;
    return 0;
  }
  // The cells of one column, top to bottom, with a sort marker taken off.
  std::vector<std::string> column_cells(const std::string& label) {
    const std::size_t c = column(label);
    std::vector<std::string> out;
    for (const std::vector<std::string>& row : testing::tree_rows(tree())) {
      std::string cell = c < row.size() ? row[c] : "";
      if (cell.rfind("┃ ", 0) == 0) cell = cell.substr(std::string("┃ ").size());
      out.push_back(cell);
    }
    return out;
  }
  std::set<std::string> marks_of(const std::vector<ComparisonEntry>& entries) {
    std::set<std::string> out;
    for (const ComparisonEntry& e : entries) out.insert(e.mark);
    return out;
  }
  // Every text cell of a workbook's sheet that is one of `known`.
  std::set<std::string> marks_in(const fs::path& path, std::string_view sheet, const std::set<std::string>& known) {
    const xlsx::LoadedSheet ws = xlsx::Workbook::open(path)->worksheet(std::string(sheet))->load();
    std::set<std::string> out;
    for (std::int64_t r = 1; r <= ws.max_row(); ++r) {
      for (const Value& v : ws.row_values(r)) {
        if (v.is_text() && known.count(v.as_text())) out.insert(v.as_text());
      }
    }
    return out;
  }
  std::set<std::string> all_marks() {
    std::set<std::string> out;
    for (const ItemList* items : {&state().rev01.items, &state().rev02.items}) {
      for (const ItemPtr& item : *items) out.insert(to_text(item->get_attribute("mark")));
    }
    return out;
  }

  testing::TempDir files_;
  testing::FileDialogStub files_dialog_;
  bench::RevisionChanges changes_;
};

// The compare command: the key dialog proposes the key and remembers the confirmed one; the result fills
// the bars and the monitor with the profile's columns; a heading click sorts; after the comparison the
// button chooses the monitor's columns, and a reload with a new comparison brings the profile's columns
// back under matching headings.
TEST_P(MainRoadTest, CompareConfirmsTheKeyAndShowsTheResult) {
  load_and_compare();
  const ComparisonResult& result = *state().last_results;
  const ComparisonStats& s = result.stats;
  EXPECT_EQ(s.added_count, changes_.added);
  EXPECT_EQ(s.removed_count, changes_.removed);
  EXPECT_EQ(s.changed_count, changes_.changed);
  ASSERT_TRUE(state().selected_key_fields.has_value());
  const std::vector<std::string> key = *state().selected_key_fields;
  EXPECT_FALSE(key.empty());
  // The confirmed key is remembered for this layout.
  const std::string schemas = read_file(dir_.path() / kMatchingSchemasFile);
  for (const std::string& field : key) EXPECT_NE(schemas.find(field), std::string::npos) << schemas;
  EXPECT_NE(schemas.find("km_kmd|"), std::string::npos);
  EXPECT_EQ(status().rfind("Сравнение завершено: +" + std::to_string(s.added_count), 0), 0u) << status();

  interp_->update();
  EXPECT_TRUE(fs::exists(testing::screenshot(testing::private_display(),
                                             "compared_" + std::string(tk::widget_set_name(GetParam())))));

  // The bars.
  const Footer& footer = probe().footer();
  EXPECT_EQ(shown_text(footer.counts_label()),
            "Rev01: " + std::to_string(s.total_rev01) + " | Rev02: " + std::to_string(s.total_rev02) + " | ➕ " +
                std::to_string(s.added_count) + " | ➖ " + std::to_string(s.removed_count) + " | ✏️ " +
                std::to_string(s.changed_count) + " | ✅ " + std::to_string(s.unchanged_count));
  EXPECT_EQ(shown_text(footer.totals_label()).rfind("Итого: ", 0), 0u);
  EXPECT_NE(shown_text(footer.totals_label()).find("Rev 01 = "), std::string::npos);
  EXPECT_EQ(shown_text(panel().compare_button()), "▣   УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА   ▣");

  // The monitor: one row per entry, the statuses and marks as the result has them.
  const std::vector<std::string> marks = column_cells("Марка");
  ASSERT_EQ(marks.size(), static_cast<std::size_t>(s.added_count + s.removed_count + s.changed_count +
                                                   s.unchanged_count));
  const std::vector<std::string> statuses = column_cells("Статус");
  for (const ComparisonEntry& e : result.changed) {
    const auto at = std::find(marks.begin(), marks.end(), e.mark);
    ASSERT_NE(at, marks.end()) << e.mark;
    EXPECT_EQ(statuses[at - marks.begin()], "✎  Изменен") << e.mark;
  }
  for (const ComparisonEntry& e : result.added) {
    const auto at = std::find(marks.begin(), marks.end(), e.mark);
    ASSERT_NE(at, marks.end()) << e.mark;
    EXPECT_EQ(statuses[at - marks.begin()], "+  Добавлен") << e.mark;
  }

  // A heading click sorts ascending, a second one descending: the unique marks come in reverse.
  const std::string mark_column = "c" + std::to_string(column("Марка"));
  const auto click_heading = [&] {
    interp_->call({"eval", tree().call("heading", {mark_column, "-command"})});
    settle_fill();
  };
  click_heading();
  EXPECT_EQ(testing::tree_headings(tree())[column("Марка")], "Марка ▲");
  const std::vector<std::string> ascending = column_cells("Марка");
  EXPECT_EQ(std::set<std::string>(ascending.begin(), ascending.end()), std::set<std::string>(marks.begin(), marks.end()));
  EXPECT_EQ(testing::tree_rows(tree())[0][column("Марка")].rfind("┃ ", 0), 0u);
  click_heading();
  EXPECT_EQ(testing::tree_headings(tree())[column("Марка")], "Марка ▼");
  EXPECT_EQ(column_cells("Марка"), std::vector<std::string>(ascending.rbegin(), ascending.rend()));

  // The compare button now chooses the monitor's columns: only the locked ones are kept.
  const std::vector<std::string> profile_headings = testing::tree_headings(tree());
  {
    testing::KeyDialogWatcher columns([](const OpenKeyDialog& d) {
      press(d.widgets.at("btn_clear"));
      press(d.widgets.at("btn_ok"));
    });
    press(panel().compare_button());
    ASSERT_EQ(columns.titles, std::vector<std::string>{"Колонки монитора — ZELPAN-TRV"});
  }
  settle_fill();
  EXPECT_EQ(status(), "Колонки монитора применены");
  ASSERT_TRUE(state().monitor_selected_columns.has_value());
  EXPECT_EQ(state().monitor_selected_columns->front(), "status");
  EXPECT_EQ(testing::tree_headings(tree()).size(), 1 + key.size());
  EXPECT_EQ(testing::tree_rows(tree()).front().size(), 1 + key.size());

  // A reload forgets the chosen columns; the next comparison shows the profile's columns, each row with
  // one cell per heading.
  load("Rev02", files_ / "КМД_rev02.xlsx");
  EXPECT_FALSE(state().monitor_selected_columns.has_value());
  compare();
  std::vector<std::string> headings = testing::tree_headings(tree());
  for (std::string& h : headings) h = h.substr(0, h.rfind(' '));
  std::vector<std::string> expected = profile_headings;
  for (std::string& h : expected) h = h.substr(0, h.rfind(' '));
  EXPECT_EQ(headings, expected);
  for (const std::vector<std::string>& row : testing::tree_rows(tree())) ASSERT_EQ(row.size(), headings.size());
}

// The worker keeps the revisions it read, and the comparison names them instead of sending them again;
// when it holds them no more (a worker started anew, a later read), the window sends the items and the
// comparison comes out the same.
TEST_P(MainRoadTest, TheWorkerComparesTheReadsItHoldsElseTheItemsSentAgain) {
  load("Rev01", files_ / "КМД_rev01.xlsx");
  load("Rev02", files_ / "КМД_rev02.xlsx");
  EXPECT_NE(state().rev01.held_token, 0u);
  EXPECT_NE(state().rev02.held_token, 0u);
  EXPECT_NE(state().rev01.held_token, state().rev02.held_token);
  compare();
  const auto changed_marks = [&] { return marks_of(state().last_results->changed); };
  const ComparisonStats named = state().last_results->stats;
  EXPECT_EQ(named.added_count, changes_.added);
  EXPECT_EQ(named.removed_count, changes_.removed);
  EXPECT_EQ(named.changed_count, changes_.changed);
  const std::set<std::string> named_changes = changed_marks();

  // After a comparison the button chooses columns until the next load.
  load("Rev02", files_ / "КМД_rev02.xlsx");
  probe().set_held_token("Rev01", state().rev01.held_token + 1);
  compare();
  const ComparisonStats sent = state().last_results->stats;
  EXPECT_EQ(sent.added_count, named.added_count);
  EXPECT_EQ(sent.removed_count, named.removed_count);
  EXPECT_EQ(sent.changed_count, named.changed_count);
  EXPECT_EQ(sent.unchanged_count, named.unchanged_count);
  EXPECT_EQ(changed_marks(), named_changes);
}

// The filters and the search narrow the shown rows through the window's controls; the rows copy as text.
TEST_P(MainRoadTest, FiltersAndSearchNarrowTheMonitor) {
  load_and_compare();
  const ComparisonResult& result = *state().last_results;
  const std::vector<tk::Widget>& controls = probe().shell().control_widgets();
  // 3 to 6: "Изменено", "Добавлено", "Удалено", "Без изменений" check boxes.
  const tk::Widget added = testing::find_by_text(probe().root(), "Добавлено");
  ASSERT_FALSE(added.empty());
  press(added);
  settle_fill();
  std::vector<std::string> shown = column_cells("Марка");
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), marks_of(result.added));
  EXPECT_EQ(shown_text(panel().export_button()),
            themed() ? "↓   ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL   ↓" : "ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL");
  press(added);
  settle_fill();
  EXPECT_EQ(column_cells("Марка").size(), result.added.size() + result.removed.size() + result.changed.size() +
                                              result.unchanged.size());

  // The search: one changed mark, typed into the field.
  const std::string wanted = result.changed.front().mark;
  const tk::Widget& entry = controls.at(8);
  entry.call("insert", {"end", wanted});
  ASSERT_TRUE(pump_until(*interp_, [&] {
    return !monitor().fill_in_progress() && column_cells("Марка") == std::vector<std::string>{wanted};
  }, 3000));

  // Control+C on the table copies the selected row as it is shown.
  tree().call("selection", {"set", tree().call("children", {""})});
  interp_->call({"focus", "-force", tree().path()});
  testing::send_keysym(tree(), "c", 4, tk::keycode_of_keysym(*interp_, "c").value_or(-1));
  const std::vector<std::vector<std::string>> rows = testing::tree_rows(tree());
  ASSERT_EQ(rows.size(), 1u);
  std::string line;
  for (const std::string& cell : rows.front()) line += (line.empty() ? "" : "\t") + cell;
  EXPECT_EQ(tk::get_clipboard(*interp_).value_or(""), line);
}

// The inspector explains a selected changed row and saves what it shows as a PDF.
TEST_P(MainRoadTest, InspectorExplainsASelectedRowAndSavesItAsPdf) {
  load_and_compare();
  Inspector& inspector = probe().inspector();
  ASSERT_TRUE(pump_until(*interp_, [&] { return !inspector.typing(); }, 10000));
  const std::string mark = state().last_results->changed.front().mark;
  const std::vector<std::string> marks = column_cells("Марка");
  const std::size_t at = std::find(marks.begin(), marks.end(), mark) - marks.begin();
  ASSERT_LT(at, marks.size());
  tree().call("selection", {"set", tree().call("children", {""}).strings().at(at)});
  pump(*interp_, 30);
  ASSERT_TRUE(pump_until(*interp_, [&] { return !inspector.typing(); }, 10000));
  const std::string text = inspector.text().call("get", {"1.0", "end-1c"}).str();
  EXPECT_NE(text.find(mark), std::string::npos) << text;
  interp_->update();
  EXPECT_TRUE(fs::exists(testing::screenshot(testing::private_display(),
                                             "row_inspected_" + std::string(tk::widget_set_name(GetParam())))));
  EXPECT_NE(inspector.content().current.title.find(mark), std::string::npos);

  testing::FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  const fs::path pdf = files_ / "inspector.pdf";
  files_dialog_.choose(pdf.string());
  {
    testing::DialogWatcher dialogs;
    inspector.export_inspector_to_pdf();
    pump_until(*interp_, [&] { return !dialogs.seen.empty(); }, 30000);
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"PDF сформирован", "Заключение Инспектора сохранено."}}));
  }
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(files_dialog_.requests().back().initial_file, "Заключение_инспектора_по_марке_" + mark + ".pdf");
  // The PDF holds the inspector's text, read back by an independent program.
  testing::ChildProcess pdftotext({.argv = {"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}});
  ASSERT_EQ(pdftotext.wait(), 0) << pdftotext.err();
  std::string flat;
  for (char c : pdftotext.out()) {
    if (c != '\n' && c != ' ' && c != '\f') flat.push_back(c);
  }
  EXPECT_NE(flat.find(mark), std::string::npos);
  std::size_t lines_found = 0;
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line;
    for (char c : text.substr(start, end - start)) {
      if (c != ' ') line.push_back(c);
    }
    // Block headings and the status line are drawn as styled bars in the report, not as text lines.
    if (line.size() > 3 && line.find("▌") == std::string::npos && line.find("✎") == std::string::npos) {
      ++lines;
      if (flat.find(line) != std::string::npos) ++lines_found;
    }
    start = end + 1;
  }
  EXPECT_GT(lines, 3u);
  EXPECT_EQ(lines_found, lines) << pdftotext.out();
}

// "ЭКСПОРТ В EXCEL" writes the comparison workbook; with the "Добавлено" filter on, the selection workbook
// of exactly the added marks.
TEST_P(MainRoadTest, ExportWritesTheComparisonOrTheSelection) {
  load_and_compare();
  const ComparisonResult& result = *state().last_results;
  ASSERT_FALSE(result.added.empty());
  ASSERT_FALSE(result.removed.empty());
  testing::FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  const std::set<std::string> known = all_marks();

  const fs::path full = files_ / "сравнение.xlsx";
  files_dialog_.choose(full.string());
  {
    testing::DialogWatcher dialogs;
    press(panel().export_button());
    pump_until(*interp_, [&] { return !dialogs.seen.empty(); }, 30000);
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"Excel сформирован", "Отчёт Excel сохранён."}}));
  }
  settle_export();
  EXPECT_EQ(files_dialog_.requests().back().initial_file, "BOM_Compare_Result.xlsx");
  EXPECT_EQ(status(), "Экспорт готов: сравнение.xlsx");
  EXPECT_EQ(opener.targets, std::vector<std::string>{full.string()});
  EXPECT_EQ(marks_in(full, "Добавлено", known), marks_of(result.added));
  EXPECT_EQ(marks_in(full, "Удалено", known), marks_of(result.removed));
  EXPECT_EQ(marks_in(full, "Изменено", known), marks_of(result.changed));

  press(testing::find_by_text(probe().root(), "Добавлено"));
  settle_fill();
  const fs::path selection = files_ / "выборка.xlsx";
  files_dialog_.choose(selection.string());
  {
    testing::DialogWatcher dialogs;
    press(panel().export_button());
    pump_until(*interp_, [&] { return !dialogs.seen.empty(); }, 30000);
  }
  settle_export();
  EXPECT_EQ(files_dialog_.requests().back().initial_file, "ZELPAN-TRV_monitor_selection.xlsx");
  EXPECT_EQ(files_dialog_.requests().back().title, "Сохранить выборку монитора");
  const std::vector<std::string> sheets = xlsx::Workbook::open(selection)->worksheet_titles();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(marks_in(selection, sheets.front(), known), marks_of(result.added));

  // A folder as the target: the error dialog, and the status says so.
  files_dialog_.choose(files_.path().string());
  {
    testing::DialogWatcher dialogs;
    press(panel().export_button());
    pump_until(*interp_, [&] { return !dialogs.seen.empty(); }, 30000);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Ошибка");
    EXPECT_EQ(dialogs.seen[0].message.rfind("Не удалось сохранить Excel:\n", 0), 0u);
  }
  EXPECT_EQ(status(), "Ошибка экспорта");
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, MainRoadTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const auto& info) { return std::string(tk::widget_set_name(info.param)); });

}  // namespace
}  // namespace zelpan
