// The inspector pane on a real window: the guide before a comparison follows the load state; whatever is
// typed in ends as exactly the content's text, and a newer render, a message or a destroyed box stops an
// older typing; its tags carry their colours and fonts; the separator rules follow the box's width; a
// selected monitor row shows its conclusion and Escape brings the summary back at once; the PDF command
// writes the shown content under the suggested name and treats a failure to open the file as no failure
// of the export.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/live_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/pdf_reader.h"
#include "support/report_scenario.h"
#include "support/temp_dir.h"
#include "support/xlsx_fixture.h"
#include "tk/themed.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "view/inspector_palette.h"
#include "view/inspector_pdf.h"
#include "view/inspector_typing.h"
#include "view/precompare_guide.h"
#include "view/revision_summary_view.h"
#include "view/row_inspector.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::pump;
using testing::pump_until;
using testing::SeenDialog;
using tk::WidgetSet;

// The text a content leaves in the box: its segments in order, a line break per rule (the rule itself is
// an embedded window, which the text's own characters do not hold).
std::string text_of(const InspectorContent& chunks) {
  std::string out;
  for (const TypingStep& step : plan_immediate_render(chunks).steps) {
    if (step.kind == TypingStep::Kind::kText) out += step.text;
    if (step.kind == TypingStep::Kind::kSeparator) out += "\n";
  }
  return out;
}

class InspectorTest : public testing::LiveWindowTest {
 protected:
  void build(const std::string& display = {}) {
    open(display);
    settle(100);
  }


  void settle(int ms) {
    pump(*interp_, ms);
    interp_->update();
  }
  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  Inspector& inspector() { return probe().inspector(); }
  Monitor& monitor() { return probe().monitor(); }
  const RunState& state() { return probe().state(); }
  std::string shown() { return inspector().text().call("get", {"1.0", "end-1c"}).str(); }
  void wait_typed() { ASSERT_TRUE(pump_until(*interp_, [&] { return !inspector().typing(); }, 10000)); }

  // Both revisions of the report scenario loaded and compared by mark, the control table filled.
  void show_scenario(unsigned parts = testing::kAllEntries) {
    testing::ReportScenario sc = testing::report_scenario(parts);
    ASSERT_TRUE(probe().show_comparison(sc.rev01, sc.rev02, std::make_shared<const ComparisonResult>(sc.result)));
    wait_typed();
  }

  // The tree item of the control table whose row shows `mark`.
  std::string item_of(const std::string& mark) {
    const tk::Widget tree = monitor().tree("control");
    for (const std::string& id : tree.call("children", {""}).strings()) {
      for (const std::string& cell : tree.call("item", {id, "-values"}).strings()) {
        if (cell.find(mark) != std::string::npos) return id;
      }
    }
    return {};
  }
  void select(const std::string& mark) {
    const std::string id = item_of(mark);
    ASSERT_FALSE(id.empty()) << mark;
    monitor().tree("control").call("selection", {"set", id});
    settle(20);
    wait_typed();
  }

};

// Before a comparison the box holds the guide of the load state, typed in to its last character, and its
// tags are configured with the palette's colours and fonts.
TEST_P(InspectorTest, GuideFollowsTheLoadStateWithConfiguredTags) {
  build();
  wait_typed();
  const std::string none = shown();
  EXPECT_EQ(none, text_of(_build_precompare_guide_chunks(precompare_guide_state(state()))));

  const testing::ReportScenario sc = testing::report_scenario(testing::kAllEntries);
  probe().load("Rev01", sc.rev01);
  wait_typed();
  const std::string one = shown();
  EXPECT_EQ(one, text_of(_build_precompare_guide_chunks(precompare_guide_state(state()))));
  probe().load("Rev02", sc.rev02);
  wait_typed();
  const std::string both = shown();
  EXPECT_EQ(both, text_of(_build_precompare_guide_chunks(precompare_guide_state(state()))));
  EXPECT_NE(none, one);
  EXPECT_NE(one, both);

  const tk::Widget& box = inspector().text();
  for (const InspectorTagStyle& style : kInspectorTagStyles) {
    EXPECT_EQ(box.call("tag", {"cget", style.tag, "-foreground"}).str(), style.colour) << style.tag;
    const tk::Obj font = box.call("tag", {"cget", style.tag, "-font"});
    if (!style.font) {
      EXPECT_EQ(font.str(), "") << style.tag;
      continue;
    }
    EXPECT_EQ(interp_->call({"font", "actual", font, "-size"}).as_int(), style.font->size) << style.tag;
    EXPECT_EQ(interp_->call({"font", "actual", font, "-weight"}).str(), style.font->bold ? "bold" : "normal")
        << style.tag;
  }
  // The footer's legend of the five blocks, each in its block's colour.
  for (const ImpactBlockLegendEntry& entry : _LEGEND_DATA) {
    const tk::Widget label = testing::find_by_text(probe().footer().footer_legend_host(), legend_label_text(entry));
    ASSERT_FALSE(label.empty()) << entry.name;
    EXPECT_EQ(tk::option_text(label, "-foreground"), entry.colour);
  }

  // The user cannot type into the box.
  testing::press_key(box, "<Key-x>");
  EXPECT_EQ(shown(), both);
}

// A newer render or a message stops the typing in progress: only the newest content stays, never a mix;
// a box destroyed while typing ends the typing quietly.
TEST_P(InspectorTest, ANewerRenderOrMessageReplacesATypingOne) {
  build();
  wait_typed();
  const std::string guide = shown();
  inspector()._show_precompare_guide(std::nullopt, true);
  pump(*interp_, 30);
  ASSERT_TRUE(inspector().typing());
  inspector()._show_precompare_guide(std::nullopt, true);
  wait_typed();
  EXPECT_EQ(shown(), guide);

  inspector()._show_precompare_guide(std::nullopt, true);
  pump(*interp_, 30);
  inspector()._set_inspector_message("Сообщение");
  EXPECT_FALSE(inspector().typing());
  pump(*interp_, 600);
  EXPECT_EQ(shown(), "Сообщение");

  inspector()._show_precompare_guide(std::nullopt, true);
  pump(*interp_, 30);
  ASSERT_TRUE(inspector().typing());
  inspector().text().destroy();
  EXPECT_TRUE(pump_until(*interp_, [&] { return !inspector().typing(); }, 3000));
  // The window carries on without its box.
  inspector()._show_precompare_guide(std::nullopt, false);
  inspector()._set_inspector_message("Снова");
}

// The summary's rules take the box's width less 30 pixels, and every rule follows a resize (at least 40).
TEST_P(InspectorTest, SeparatorRulesFollowTheWidthOfTheBox) {
  build();
  show_scenario();
  const tk::Widget& box = inspector().text();
  const std::vector<std::string> rules = box.call("window", {"names"}).strings();
  ASSERT_FALSE(rules.empty());
  const int width = static_cast<int>(box.winfo("width"));
  for (const std::string& rule : rules) {
    EXPECT_EQ(interp_->call({rule, "cget", "-width"}).as_int(), _sep_width_at_insert(width)) << rule;
    EXPECT_EQ(interp_->call({rule, "cget", "-bg"}).str(), kInspectorSeparatorColour);
  }
  interp_->call({"event", "generate", box.path(), "<Configure>", "-width", 60});
  for (const std::string& rule : rules) EXPECT_EQ(interp_->call({rule, "cget", "-width"}).as_int(), 40);
  interp_->call({"event", "generate", box.path(), "<Configure>", "-width", 500});
  for (const std::string& rule : rules) EXPECT_EQ(interp_->call({rule, "cget", "-width"}).as_int(), 470);
}

// After a comparison the summary shows; a selected row shows its conclusion (the stored content, titled by
// its mark); Escape on the table clears the selection and shows the summary at once.
TEST_P(InspectorTest, SelectedRowShowsItsConclusionAndEscapeTheSummary) {
  build(testing::private_display());
  show_scenario();
  ASSERT_TRUE(inspector().content().revision_summary_report.has_value());
  const std::string summary = shown();
  EXPECT_EQ(inspector().content().current.title, kRevisionSummaryTitle);
  EXPECT_EQ(summary, text_of(inspector().content().current.chunks));
  EXPECT_NE(summary.find("Дельта по весу +1300,000 кг."), std::string::npos) << summary;

  select("Б-1");
  EXPECT_EQ(inspector().content().current.mode, kRowInspectorMode);
  EXPECT_EQ(inspector().content().current.title, row_inspector_title("Б-1", inspector_profile_id(state())));
  const std::string conclusion = shown();
  EXPECT_EQ(conclusion, text_of(inspector().content().current.chunks));
  EXPECT_NE(conclusion.find("Б-1"), std::string::npos);
  EXPECT_NE(conclusion.find("1500"), std::string::npos) << conclusion;
  if (themed()) {
    EXPECT_EQ(testing::state_of(inspector().pdf_button()), "normal");
  }

  // Another row replaces the conclusion.
  select("Б-3");
  EXPECT_EQ(inspector().content().current.title, row_inspector_title("Б-3", inspector_profile_id(state())));
  EXPECT_EQ(shown().find("1500"), std::string::npos);

  testing::press_key(monitor().tree("control"), "<Escape>");
  EXPECT_FALSE(inspector().typing());
  EXPECT_EQ(monitor().tree("control").call("selection").str(), "");
  EXPECT_EQ(shown(), summary);
  EXPECT_EQ(inspector().content().current.title, kRevisionSummaryTitle);

  // A new load forgets the stored content: a PDF never carries the old conclusion under new names.
  probe().load("Rev01", testing::report_scenario(testing::kAllEntries).rev01);
  EXPECT_TRUE(inspector().content().current.chunks.empty());
  EXPECT_FALSE(inspector().content().revision_summary_report.has_value());
  if (themed()) {
    EXPECT_EQ(testing::state_of(inspector().pdf_button()), "disabled");
  }
}

// The PDF command: nothing to export gives the notice; a cancelled save dialog writes nothing; a chosen
// file gets the shown content with the row's mark in its title, the status names it, and the file opens
// on request; an opener that fails is a warning of its own while the export stays done.
TEST_P(InspectorTest, PdfCommandWritesTheShownContent) {
  build();
  testing::FileDialogStub files;
  testing::FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  {
    testing::DialogWatcher dialogs;
    inspector().export_inspector_to_pdf();
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"PDF", "Сначала выполните сравнение ревизий."}}));
    EXPECT_TRUE(files.requests().empty());
  }

  show_scenario();
  select("Б-1");
  const std::string status_before = probe().context().status_text();
  inspector().export_inspector_to_pdf();  // cancelled
  ASSERT_EQ(files.requests().size(), 1u);
  EXPECT_EQ(files.requests()[0].title, "Сохранить PDF Инспектора");
  EXPECT_EQ(files.requests()[0].initial_file, "Заключение_инспектора_по_марке_Б-1.pdf");
  EXPECT_EQ(probe().context().status_text(), status_before);

  const fs::path path = dir_.path() / "заключение.pdf";
  files.choose(path.string());
  {
    testing::DialogWatcher dialogs;
    if (themed()) {
      testing::press(inspector().pdf_button());
    } else {
      inspector().export_inspector_to_pdf();
    }
    pump_until(*interp_, [&] { return !dialogs.seen.empty(); }, 3000);
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"PDF сформирован", "Заключение Инспектора сохранено."}}));
  }
  // The PDF was written while the window was busy; the next task waits until that is over.
  ASSERT_TRUE(pump_until(*interp_, [&] { return !probe().state().busy; }, 3000));
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(probe().context().status_text(), pdf_ready_status(path.string()));
  EXPECT_EQ(opener.targets, (std::vector<std::string>{path.string()}));

  const testing::PdfFile pdf = testing::read_pdf(read_file(path));
  std::string all;
  for (const auto& [num, body] : pdf.objs) {
    if (body.find("/Length") == std::string::npos) continue;
    std::string data;
    try {
      data = testing::stream_data(body);
    } catch (const std::exception&) {
      continue;
    }
    for (const testing::PdfText& t : testing::page_texts(data)) all += t.text + "\n";
  }
  EXPECT_NE(all.find("Б-1"), std::string::npos);
  EXPECT_NE(all.find("1500"), std::string::npos);

  // The opener fails: the export is done all the same, the failure is a warning of its own.
  opener.fail = true;
  files.choose((dir_.path() / "второе.pdf").string());
  {
    testing::DialogWatcher dialogs;
    inspector().export_inspector_to_pdf();
    pump_until(*interp_, [&] { return dialogs.seen.size() >= 2; }, 3000);
    EXPECT_EQ(dialogs.seen, (std::vector<SeenDialog>{{"PDF сформирован", "Заключение Инспектора сохранено."},
                                                     {"PDF", "Не удалось открыть файл:\nno handler"}}));
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "второе.pdf"));
  EXPECT_EQ(probe().context().status_text(), pdf_ready_status((dir_.path() / "второе.pdf").string()));
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, InspectorTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const auto& info) { return std::string(tk::widget_set_name(info.param)); });

}  // namespace
}  // namespace zelpan
