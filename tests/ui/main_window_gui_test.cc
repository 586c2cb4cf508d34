#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/gui/gui_support.h"
#include "tk/themed.h"
#include "tk/widget_set.h"
#include "utils/app_icon.h"
#include "utils/dialogs.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::click;
using testing::private_display;
using testing::pump;
using testing::screenshot;
using tk::WidgetSet;

class MainWindowTest : public ::testing::TestWithParam<WidgetSet> {};

// The window on a 24-bit screen of its own, in the widget set under test: its frame, a screenshot of it
// and of a question over it (both saved in <build>/screenshots), then the close request ends the loop.
TEST_P(MainWindowTest, WindowFrameDialogOverItAndClose) {
  tk::select_widget_set(GetParam());
  const std::string display = private_display();
  auto interp = testing::new_interp(display);
  const WidgetSet set = tk::choose_widget_set(*interp);
  ASSERT_EQ(set, GetParam());
  tk::Window root = set == WidgetSet::kThemed ? tk::themed::make_root(*interp) : tk::Window(*interp, ".");
  apply_window_icon(root, fs::path(ZELPAN_SOURCE_DIR) / "data" / "ZELPAN-TRV_RT.ico");
  MainWindow window(root, set);
  pump(*interp, 300);

  EXPECT_EQ(root.title(), "ZELPAN-TRV - Анализ изменений ревизий - КМД");
  EXPECT_EQ(root.winfo("width"), 1660);
  EXPECT_EQ(root.winfo("height"), 860);
  EXPECT_EQ(root.wm("minsize").strings(), (std::vector<std::string>{"1280", "820"}));
  EXPECT_EQ(root.cget("-bg").str(), "#0d0c0b");
  const std::string name(tk::widget_set_name(set));
  EXPECT_TRUE(fs::exists(screenshot(display, "main_window_" + name)));

  fs::path dialog_shot;
  set_dialog_observer([&](const OpenDialog& d) {
    const OpenDialog::Button yes = d.buttons.front();
    d.interp->after(400, [&, yes] {
      dialog_shot = screenshot(display, "dialog_" + name);
      click(yes.widget);
    });
  });
  const bool answer = ask_yes_no(&root, "Сравнение ревизий",
                                 "Профили Rev01 и Rev02 различаются. Всё равно сравнить ревизии?",
                                 "Rev01: КМД (km_kmd) — 1 248 строк\nRev02: ведомость металлопроката — 1 251 строка");
  set_dialog_observer(nullptr);
  EXPECT_TRUE(answer);
  EXPECT_TRUE(fs::exists(dialog_shot));

  interp->after(50, [&] { testing::send_close_request(root); });
  interp->run();
  EXPECT_FALSE(interp->root_alive());
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, MainWindowTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

}  // namespace
}  // namespace zelpan
