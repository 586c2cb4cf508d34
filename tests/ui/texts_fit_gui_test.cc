// The window's texts fit the fonts the display really has, in both widget sets and at the window's
// minimum size (1280 x 820), its first size (1660 x 860) and a large one (1920 x 1050): every button of
// the main window, of the key dialog in both modes and of every message dialog the program opens holds its
// caption with its padding; no table column is narrower than its heading; the footer shows the whole
// totals line clear of the block legend; and on the
// empty monitor's overlay, in each load state and with each help card open, no two texts overlap and every
// text lies inside its card. The tests also save screenshots of the overlay, the key dialog and the
// compared window at the three sizes in <build>/screenshots.
//
// The test command runs them once in the fonts of the machine and once in each interface font the window
// may be drawn in (tests/CMakeLists.txt); a run that names a font first makes sure the window is drawn in
// it. Run them alone with `ctest -R TextsFit`.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/bom_workbook_generator.h"
#include "support/fake_bom_item.h"
#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/key_dialog_watch.h"
#include "support/gui/live_window.h"
#include "support/gui/text_fit.h"
#include "support/gui/timed_window.h"
#include "support/gui/window_font.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/temp_dir.h"
#include "tk/dialogs.h"
#include "tk/fonts.h"
#include "tk/widget_set.h"
#include "view/overlay_help_cards.h"
#include "worker/worker_tasks.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::press;
using testing::pump;
using testing::pump_until;
using tk::WidgetSet;

struct WindowSize {
  int w, h;
  std::string name() const { return std::to_string(w) + "x" + std::to_string(h); }
};
const std::vector<WindowSize> kSizes = {{1280, 820}, {1660, 860}, {1920, 1050}};

std::string set_name(WidgetSet set) { return std::string(tk::widget_set_name(set)); }

// The faults of a check, one per line, for a failure message.
std::string lines(const std::vector<std::string>& faults) {
  std::string out;
  for (const std::string& f : faults) out += "\n  " + f;
  return out;
}

// ---- The overlay ----

class TextsFitOverlayTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void SetUp() override {
    const std::string fault = testing::use_named_window_font(testing::private_display());
    ASSERT_TRUE(fault.empty()) << fault;
  }
  void TearDown() override { tw_.reset(); }

  // A fresh window on a screen of its own with the revisions of one load state.
  void open_with(bool rev01, bool rev02) {
    tw_.reset();
    tw_ = std::make_unique<testing::TimedWindow>(GetParam(), testing::private_display());
    if (rev01) tw_->probe().load("Rev01", {testing::fake_item()});
    if (rev02) tw_->probe().load("Rev02", {testing::fake_item()});
  }
  void resize(const WindowSize& size) {
    tw_->probe().root().geometry(size.name());
    tw_->update();
    tw_->time().advance(60);
    tw_->update();
  }
  EmptyMonitorOverlayController& controller() { return tw_->probe().overlay().controller(); }
  tk::Widget canvas() { return tw_->probe().overlay().canvas("control"); }
  // The family Tk draws the overlay's text `text` in; empty when no such text is drawn.
  std::string drawn_family(const std::string& text) {
    for (const testing::CanvasItem& item : testing::canvas_items(canvas())) {
      if (item.type != "text" || item.options.at("text") != text) continue;
      return tw_->interp().call({"font", "actual", item.options.at("font"), "-family"}).str();
    }
    return {};
  }

  std::unique_ptr<testing::TimedWindow> tw_;
};

TEST_P(TextsFitOverlayTest, TextsFitTheirCardsInEveryLoadStateAndWithEveryCardOpen) {
  struct State {
    bool rev01, rev02;
    const char* name;
  };
  const State states[] = {{false, false, "nothing loaded"},
                          {true, false, "Rev01 loaded"},
                          {false, true, "Rev02 loaded"},
                          {true, true, "both loaded"}};
  const std::string display = testing::private_display();
  for (const State& state : states) {
    open_with(state.rev01, state.rev02);
    for (const WindowSize& size : kSizes) {
      resize(size);
      const std::string where = std::string(state.name) + " at " + size.name();
      ASSERT_GT(canvas().winfo("width"), 400) << where;
      if (const std::string named = testing::named_window_font(); !named.empty()) {
        ASSERT_EQ(drawn_family("МОНИТОР ИЗМЕНЕНИЙ"), named) << where;
      }
      const std::vector<std::string> faults = testing::canvas_text_problems(canvas());
      EXPECT_TRUE(faults.empty()) << where << lines(faults);
      if (!state.rev01 && !state.rev02) {
        testing::screenshot(display, "overlay_" + set_name(GetParam()) + "_" + size.name());
      }
      // Every card opened (drawn at its place at once: no strip card to grow from).
      for (const std::string& id : _empty_monitor_help_card_ids()) {
        controller()._open_empty_monitor_help_card("control", id);
        tw_->update();
        const std::vector<std::string> open = testing::canvas_text_problems(canvas());
        EXPECT_TRUE(open.empty()) << where << ", card " << id << lines(open);
        if (!state.rev01 && !state.rev02 && (id == "compare" || id == "key")) {
          const std::string card = id == "key" ? "key_" : "";
          testing::screenshot(display, "overlay_card_" + card + set_name(GetParam()) + "_" + size.name());
        }
        controller()._close_empty_monitor_help_card();
      }
    }
  }
}

// The widest stand-in the display may fall back to draws the overlay without a fault either.
TEST_P(TextsFitOverlayTest, TextsFitInTheWidestStandIn) {
  tk::override_stand_in("Segoe UI", "DejaVu Sans");
  open_with(true, false);
  for (const WindowSize& size : kSizes) {
    resize(size);
    const std::vector<std::string> faults = testing::canvas_text_problems(canvas());
    EXPECT_TRUE(faults.empty()) << size.name() << lines(faults);
    for (const std::string& id : _empty_monitor_help_card_ids()) {
      controller()._open_empty_monitor_help_card("control", id);
      tw_->update();
      const std::vector<std::string> open = testing::canvas_text_problems(canvas());
      EXPECT_TRUE(open.empty()) << size.name() << ", card " << id << lines(open);
      controller()._close_empty_monitor_help_card();
    }
  }
  tk::override_stand_in("Segoe UI", "");
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, TextsFitOverlayTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) { return set_name(info.param); });

// ---- The window on its road: buttons, key dialog, footer, message dialogs ----

constexpr int kRows = 60;

class TextsFitRoadTest : public testing::LiveWindowTest {
 protected:
  void SetUp() override {
    const std::string fault = testing::use_named_window_font(testing::private_display());
    ASSERT_TRUE(fault.empty()) << fault;
    open_with_worker();
    bench::write_km_kmd_revision_pair(files_ / "КМД_rev01.xlsx", files_ / "КМД_rev02.xlsx", kRows);
  }

  const RunState& state() { return probe().state(); }
  void resize(const WindowSize& size) {
    root_.geometry(size.name());
    interp_->update();
    pump(*interp_, 420);  // the pane layout follows a resize after 35 ms, the themed shell's after 360 ms
    interp_->update();
  }
  void load(std::string_view revision, const fs::path& path) {
    files_dialog_.choose(path.string());
    revision == "Rev01" ? probe().file_panel().load_rev01() : probe().file_panel().load_rev02();
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy; }, 30000));
  }
  // The buttons of the main window hold their captions at every size.
  void check_window_buttons(const std::string& when) {
    for (const WindowSize& size : kSizes) {
      resize(size);
      const std::vector<std::string> faults = testing::clipped_captions(root_);
      EXPECT_TRUE(faults.empty()) << when << " at " << size.name() << lines(faults);
    }
  }
  // The whole totals line is shown: its label got the width it asks for and no legend stands over it.
  void check_footer(const std::string& where) {
    const Footer& footer = probe().footer();
    const tk::Widget& totals = footer.totals_label();
    EXPECT_GE(totals.winfo("width"), totals.winfo("reqwidth")) << where << ": the totals line is cut";
    const tk::Widget& legend = footer.footer_legend_host();
    const long long tx1 = totals.winfo("rootx"), tx2 = tx1 + totals.winfo("reqwidth");
    const long long ty1 = totals.winfo("rooty"), ty2 = ty1 + totals.winfo("height");
    const long long lx1 = legend.winfo("rootx"), lx2 = lx1 + legend.winfo("width");
    const long long ly1 = legend.winfo("rooty"), ly2 = ly1 + legend.winfo("height");
    const bool overlap = tx1 < lx2 && lx1 < tx2 && ty1 < ly2 && ly1 < ty2;
    EXPECT_FALSE(overlap) << where << ": the legend (" << lx1 << ".." << lx2 << ", " << ly1 << ".." << ly2
                          << ") stands over the totals line (" << tx1 << ".." << tx2 << ", " << ty1 << ".." << ty2
                          << ")";
  }
  // The key dialog's buttons hold their captions, and the dialog holds its row of buttons.
  void check_key_dialog(const OpenKeyDialog& d, const std::string& when) {
    interp_->update();
    const std::vector<std::string> faults = testing::clipped_captions(d.window);
    EXPECT_TRUE(faults.empty()) << when << lines(faults);
    const tk::Widget& tools = d.widgets.at("tools");
    EXPECT_GE(tools.winfo("width"), tools.winfo("reqwidth")) << when << ": the row of buttons is cut";
  }

  testing::TempDir files_;
  testing::FileDialogStub files_dialog_;
};

TEST_P(TextsFitRoadTest, ButtonsDialogsAndTheFooterHoldTheirTexts) {
  const std::string display = testing::private_display();
  const std::string set = set_name(GetParam());
  check_window_buttons("before loading");
  EXPECT_GE(testing::buttons_below(root_), 3u);
  load("Rev01", files_ / "КМД_rev01.xlsx");
  load("Rev02", files_ / "КМД_rev02.xlsx");
  check_window_buttons("with both revisions loaded");

  // The key dialog in key mode, over the window at each size.
  {
    testing::KeyDialogWatcher keys([&](const OpenKeyDialog& d) {
      for (const WindowSize& size : kSizes) {
        resize(size);
        check_key_dialog(d, "key mode over " + size.name());
        testing::screenshot(display, "key_dialog_" + set + "_" + size.name());
      }
      press(d.widgets.at("btn_ok"));
    });
    press(probe().file_panel().compare_button());
    ASSERT_TRUE(pump_until(*interp_, [&] { return !state().busy && state().last_results; }, 60000));
    ASSERT_EQ(keys.opened.size(), 1u);
  }
  ASSERT_TRUE(pump_until(*interp_, [&] { return !probe().monitor().fill_in_progress(); }, 20000));

  // The compared window: its buttons, its footer, and a screenshot at each size.
  for (const WindowSize& size : kSizes) {
    resize(size);
    const std::vector<std::string> faults = testing::clipped_captions(root_);
    EXPECT_TRUE(faults.empty()) << "compared at " << size.name() << lines(faults);
    for (const char* mode : {"control", "full"}) {
      const std::vector<std::string> headings = testing::clipped_headings(probe().monitor().tree(mode));
      EXPECT_TRUE(headings.empty()) << mode << " table at " << size.name() << lines(headings);
    }
    check_footer("compared at " + size.name());
    testing::screenshot(display, "compared_" + set + "_" + size.name());
  }

  // The key dialog in its monitor-columns mode, and back in key mode.
  {
    testing::KeyDialogWatcher keys([&](const OpenKeyDialog& d) {
      check_key_dialog(d, "monitor-columns mode");
      testing::screenshot(display, "key_dialog_columns_" + set);
      press(d.widgets.at("monitor_mode_button"));
      check_key_dialog(d, "key mode after the monitor-columns mode");
      press(d.widgets.at("btn_cancel"));
    });
    press(probe().file_panel().compare_button());
    ASSERT_TRUE(pump_until(*interp_, [&] { return keys.opened.size() == 1 && !keys.opened[0].window.exists(); },
                           20000));
  }

  // Every kind of message dialog the program opens.
  {
    int checked = 0;
    testing::DialogWatcher dialogs([&](const OpenDialog& d) {
      interp_->update();
      const std::vector<std::string> faults = testing::clipped_captions(d.window);
      EXPECT_TRUE(faults.empty()) << d.window.title() << lines(faults);
      EXPECT_GE(d.window.winfo("width"), d.window.winfo("reqwidth")) << d.window.title();
      if (++checked == 5) testing::screenshot(display, "file_ready_dialog_" + set);
      press(d.buttons.front().widget);
    });
    show_info(&root_, "Информация", "Сообщение для проверки.");
    show_warning(&root_, "Нет выбора", "Выберите хотя бы одну колонку для ключа.");
    show_error(&root_, "Ошибка сравнения", "Не удалось выполнить сравнение:\nФоновая задача завершилась с ошибкой.");
    ask_yes_no(&root_, "Разные типы ведомостей", "Продолжить?");
    show_file_ready(&root_, "Excel сформирован", "Файл сохранен.", (files_ / "BOM_Compare_Result.xlsx").string());
    EXPECT_EQ(checked, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, TextsFitRoadTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) { return set_name(info.param); });

}  // namespace
}  // namespace zelpan
