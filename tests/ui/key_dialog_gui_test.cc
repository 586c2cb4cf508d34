// The key dialog on a real window, in both widget sets: its title, chips and presets, the live preview
// (the current key, the three statistics lines, the verdict in its colour), the key returned in header
// order, the warning on an empty key, cancel and the close box; and its monitor-columns mode: opened from
// the window after a comparison, with the locked columns, the change counts, "Выбрать измененные",
// "По умолчанию", the way to key mode and back, and the chosen columns applied to the monitor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/live_window.h"
#include "support/gui/key_dialog_watch.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/report_scenario.h"
#include "support/temp_dir.h"
#include "tk/themed.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "view/key_rules.h"
#include "view/key_statistics.h"

namespace zelpan {
namespace {

using testing::press;
using testing::pump;
using testing::SeenDialog;
using testing::shown_text;
using tk::WidgetSet;

class KeyDialogTest : public testing::LiveWindowTest {
 protected:
  void SetUp() override {
    open({});
    pump(*interp_, 50);
    scenario_ = testing::report_scenario(testing::kAllEntries);
  }

  KeyDialog& keys() { return probe().keys(); }
  const RunState& state() { return probe().state(); }
  static std::string text(const OpenKeyDialog& d, const std::string& name) { return shown_text(d.widgets.at(name)); }
  static std::string colour(const OpenKeyDialog& d) { return tk::option_text(d.widgets.at("warning_value"), "-foreground"); }
  static std::string mode_button_state(const OpenKeyDialog& d) {
    return tk::option_text(d.widgets.at("monitor_mode_button"), "-state");
  }
  // The texts of the check boxes in the list, in list order.
  static std::vector<std::string> boxes(const OpenKeyDialog& d) {
    std::vector<std::string> out;
    for (const tk::Widget& w : testing::descendants(d.widgets.at("mid"))) {
      const std::string cls = w.winfo_text("class");
      if (cls == "TCheckbutton" || (cls == "Canvas" && !shown_text(w).empty())) out.push_back(shown_text(w));
    }
    return out;
  }
  void load_scenario() {
    probe().load("Rev01", scenario_.rev01, "/data/rev01.xlsx", testing::scenario_headers());
    probe().load("Rev02", scenario_.rev02, "/data/rev02.xlsx", testing::scenario_headers());
  }
  void compare_scenario() {
    ASSERT_TRUE(probe().show_comparison(scenario_.rev01, scenario_.rev02,
                                        std::make_shared<const ComparisonResult>(scenario_.result), {"Марка"},
                                        testing::scenario_headers()));
  }
  std::vector<std::string> headings() {
    std::vector<std::string> out = testing::tree_headings(probe().monitor().tree("control"));
    for (std::string& h : out) h = h.substr(0, h.rfind(' '));
    return out;
  }

  testing::ReportScenario scenario_;
};

// Key mode: the opening's texts, the preview after every change, the presets, the empty-key warning and
// the confirmed key in header order.
TEST_P(KeyDialogTest, KeyModeRatesTheTickedKeyAndReturnsItInHeaderOrder) {
  load_scenario();
  const std::vector<std::string> headers = testing::scenario_headers();
  const std::string one_line = "Rev01: строк 4, ключей 4, дублей 0, пустых 0\nRev02: строк 4, ключей 4, дублей 0, пустых 0\n"
                               "Совпадут групп: 3 | Только Rev01: 1 | Только Rev02: 1";
  std::vector<std::string> seen;
  testing::DialogWatcher warnings;
  testing::KeyDialogWatcher watcher([&](const OpenKeyDialog& d) {
    EXPECT_EQ(text(d, "title_label"), "Состав ключа");
    EXPECT_EQ(text(d, "left_title"), "Текущий ключ");
    EXPECT_EQ(text(d, "selected_value"), "Марка");
    EXPECT_EQ(text(d, "preview_value"), one_line);
    EXPECT_EQ(colour(d), kKeyVerdictGreen);
    EXPECT_EQ(text(d, "warning_value"),
              "Ключ надёжный. Можно сравнивать ревизии.\nСистема выбрала стабильные поля. Остальные колонки будут "
              "сравнены автоматически.");
    EXPECT_EQ(boxes(d), headers);
    EXPECT_EQ(mode_button_state(d), "disabled");  // no comparison yet
    EXPECT_EQ(d.widgets.at("btn_changed").winfo_text("manager"), "");

    press(d.widgets.at("btn_clear"));
    EXPECT_EQ(text(d, "selected_value"), "—");
    EXPECT_EQ(colour(d), kKeyVerdictRed);
    EXPECT_EQ(text(d, "warning_value"), "Ключ не выбран.\nНажмите «Рекомендованный» или выберите стабильные поля.");
    press(d.widgets.at("btn_ok"));  // nothing ticked: a warning, and the dialog stays
    EXPECT_TRUE(d.window.exists());

    press(d.widgets.at("btn_saved"));
    EXPECT_EQ(text(d, "selected_value"), "Номер чертежа");
    EXPECT_NE(colour(d), kKeyVerdictGreen);  // a drawing number repeats: not a reliable key
    press(d.widgets.at("btn_recommended"));
    EXPECT_EQ(text(d, "selected_value"), key_fields_text(_recommended_key_fields("km_kmd", headers)));

    testing::tick_only(d, {"Марка", "№"});
    EXPECT_EQ(text(d, "selected_value"), "№ + Марка");
    seen.push_back(d.window.title());
    press(d.widgets.at("btn_ok"));
  });
  const KeyFieldsAnswer answer =
      keys()._ask_key_fields_selection(headers, {"Марка"}, "ZELPAN-TRV", "km_kmd", {"Номер чертежа"});
  EXPECT_EQ(answer.fields, (std::vector<std::string>{"№", "Марка"}));
  EXPECT_FALSE(answer.monitor_columns);
  EXPECT_EQ(seen, std::vector<std::string>{"Состав ключа — ZELPAN-TRV"});
  EXPECT_EQ(warnings.seen, (std::vector<SeenDialog>{{"Нет выбора", "Выберите хотя бы одну колонку для ключа."}}));
}

// Cancel, the close box and a list without headers answer no key; a repeated header is listed once; the
// title falls back to the profile id and then to "BOM".
TEST_P(KeyDialogTest, CancelCloseBoxAndEmptyListsAnswerNoKey) {
  load_scenario();
  {
    testing::KeyDialogWatcher watcher([](const OpenKeyDialog& d) { press(d.widgets.at("btn_cancel")); });
    EXPECT_TRUE(keys()._ask_key_fields_selection({"Марка", "№"}, {"Марка"}).fields.empty());
    EXPECT_EQ(watcher.titles, std::vector<std::string>{"Состав ключа — BOM"});
  }
  {
    std::vector<std::string> listed;
    testing::KeyDialogWatcher watcher([&](const OpenKeyDialog& d) {
      listed = boxes(d);
      testing::send_close_request(d.window);
    });
    EXPECT_TRUE(keys()._ask_key_fields_selection({"Марка", "", "Марка", "№"}, {"Марка"}, "", "generic").fields.empty());
    EXPECT_EQ(watcher.titles, std::vector<std::string>{"Состав ключа — generic"});
    EXPECT_EQ(listed, (std::vector<std::string>{"Марка", "№"}));
  }
  {
    testing::KeyDialogWatcher watcher([](const OpenKeyDialog& d) { press(d.widgets.at("btn_cancel")); });
    EXPECT_TRUE(keys()._ask_key_fields_selection({"", ""}, {}).fields.empty());
    EXPECT_TRUE(watcher.titles.empty());
  }
}

// The monitor-columns mode opened from the window: its title and disabled mode button, the locked and
// counted columns, "Выбрать измененные" applied to the monitor; "По умолчанию" brings the profile's
// columns back; "Отмена" changes nothing.
TEST_P(KeyDialogTest, MonitorColumnsModeAppliesTheChosenColumns) {
  compare_scenario();
  const std::vector<std::string> profile_headings = headings();
  {
    testing::KeyDialogWatcher watcher([&](const OpenKeyDialog& d) {
      EXPECT_EQ(text(d, "title_label"), "Колонки монитора");
      EXPECT_EQ(text(d, "monitor_mode_button"), "Колонки монитора");
      EXPECT_EQ(mode_button_state(d), "disabled");
      EXPECT_EQ(text(d, "selected_value"), "Статус + Марка");
      EXPECT_EQ(boxes(d), (std::vector<std::string>{"Статус  (обязательно)", "Марка  (ключ)",
                                                    "Номер чертежа  ·  1 изм.", "Вес итого, кг  ·  1 изм.", "№",
                                                    "Кол-во", "Изм."}));
      const std::string preview = text(d, "preview_value");
      EXPECT_EQ(preview.rfind("Выбрано колонок: ", 0), 0u) << preview;
      EXPECT_EQ(preview.substr(preview.find('\n') + 1),
                "Полей с изменениями: 2\nЕсли значение изменилось между ревизиями, монитор покажет его как "
                "«было→стало».\nПоля ключа и статус обязательны для идентификации строки.");
      EXPECT_EQ(text(d, "warning_value"),
                "Настройка влияет только на главный монитор. Инспектор, Excel и PDF не меняются.");
      EXPECT_EQ(d.widgets.at("btn_changed").winfo_text("manager"), "pack");
      press(d.widgets.at("btn_saved"));  // "Выбрать все"
      press(d.widgets.at("btn_changed"));
      EXPECT_NE(text(d, "preview_value").find("Выбрано колонок: 5\n"), std::string::npos);
      // A locked column stays chosen: its box is disabled, and "Очистить" keeps it.
      press(testing::key_dialog_box(d, "Марка  (ключ)"));
      EXPECT_NE(text(d, "preview_value").find("Выбрано колонок: 5\n"), std::string::npos);
      press(d.widgets.at("btn_ok"));
    });
    keys()._open_monitor_columns_from_main();
    EXPECT_EQ(watcher.titles, std::vector<std::string>{"Колонки монитора — ZELPAN-TRV"});
  }
  EXPECT_EQ(state().monitor_selected_columns,
            (std::vector<std::string>{"status", "raw::Марка", "raw::Номер чертежа", "raw::Вес итого, кг", "changes"}));
  EXPECT_EQ(probe().context().status_text(), "Колонки монитора применены");
  pump(*interp_, 50);
  EXPECT_EQ(headings(), (std::vector<std::string>{"Статус", "Марка", "Номер чертежа", "Вес итого, кг", "Изм."}));

  // The next opening shows the chosen set; "Отмена" keeps it.
  {
    testing::KeyDialogWatcher watcher([](const OpenKeyDialog& d) {
      EXPECT_NE(text(d, "preview_value").find("Выбрано колонок: 5\n"), std::string::npos);
      press(d.widgets.at("btn_clear"));
      press(d.widgets.at("btn_cancel"));
    });
    keys()._open_monitor_columns_from_main();
  }
  EXPECT_EQ(state().monitor_selected_columns->size(), 5u);

  // "По умолчанию": the profile's own columns again.
  {
    testing::KeyDialogWatcher watcher([](const OpenKeyDialog& d) { press(d.widgets.at("btn_recommended")); });
    keys()._open_monitor_columns_from_main();
  }
  EXPECT_FALSE(state().monitor_selected_columns.has_value());
  pump(*interp_, 50);
  EXPECT_EQ(headings(), profile_headings);
}

// From key mode while a comparison is shown: the monitor-columns mode and back, each with its own texts;
// confirming there answers the monitor-columns answer instead of a key.
TEST_P(KeyDialogTest, KeyModeReachesTheMonitorColumnsModeAndBack) {
  compare_scenario();
  testing::KeyDialogWatcher watcher([](const OpenKeyDialog& d) {
    EXPECT_EQ(mode_button_state(d), "normal");
    EXPECT_EQ(text(d, "monitor_mode_button"), "Управление колонками монитора");
    press(d.widgets.at("monitor_mode_button"));
    EXPECT_EQ(d.window.title(), "Колонки монитора — ZELPAN-TRV");
    EXPECT_EQ(text(d, "monitor_mode_button"), "Состав ключа");
    EXPECT_EQ(text(d, "btn_ok"), "Подтвердить выбор");
    press(d.widgets.at("monitor_mode_button"));
    EXPECT_EQ(d.window.title(), "Состав ключа — ZELPAN-TRV");
    EXPECT_EQ(text(d, "btn_ok"), "Сравнить ревизии");
    EXPECT_EQ(text(d, "selected_value"), "Марка");  // the key's ticks survive the visit
    EXPECT_EQ(d.widgets.at("btn_changed").winfo_text("manager"), "");
    press(d.widgets.at("monitor_mode_button"));
    press(d.widgets.at("btn_ok"));
  });
  const KeyFieldsAnswer answer =
      keys()._ask_key_fields_selection(testing::scenario_headers(), {"Марка"}, "ZELPAN-TRV", "km_kmd");
  EXPECT_TRUE(answer.monitor_columns);
  EXPECT_TRUE(answer.fields.empty());
  EXPECT_TRUE(state().monitor_selected_columns.has_value());
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, KeyDialogTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const auto& info) { return std::string(tk::widget_set_name(info.param)); });

}  // namespace
}  // namespace zelpan
