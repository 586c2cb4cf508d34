#include "ui/main_window.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/opener.h"
#include "support/gui/gui_support.h"
#include "support/temp_dir.h"
#include "tk/app_icon.h"
#include "tk/dialogs.h"
#include "tk/themed.h"
#include "tk/widget_set.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::click;
using testing::pump;
using testing::pump_until;
using tk::WidgetSet;

constexpr std::string_view kContacts = R"({"website": "https://www.example.org/trv",
  "support_email": "  help@example.org ", "support_phone": "+7 000 000-00-00", "support_telegram": "@zelpan"})";

class FakeOpener : public platform::Opener {
 public:
  void open(const std::string& target) override {
    targets.push_back(target);
    if (fail) throw platform::OpenError("no handler");
  }
  std::vector<std::string> targets;
  bool fail = false;
};

std::vector<tk::Widget> descendants(const tk::Widget& w) {
  std::vector<tk::Widget> out;
  for (const std::string& path : w.interp().call({"winfo", "children", w.path()}).strings()) {
    const tk::Widget child(w.interp(), path);
    out.push_back(child);
    const std::vector<tk::Widget> below = descendants(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

// What a widget shows as text: a label's or button's text, or the text items of a canvas joined.
std::string shown_text(const tk::Widget& w) {
  const std::string cls = w.winfo_text("class");
  if (cls == "Canvas") {
    std::string text;
    for (const tk::Obj& id : w.call("find", {"all"}).elements()) {
      if (w.call("type", {id}).str() == "text") text += w.call("itemcget", {id, "-text"}).str();
    }
    return text;
  }
  if (cls == "Label" || cls == "TLabel" || cls == "TButton" || cls == "Button" || cls == "TCheckbutton" ||
      cls == "TRadiobutton") {
    return w.cget("-text").str();
  }
  return {};
}

tk::Widget find_by_text(const tk::Widget& top, const std::string& text) {
  for (const tk::Widget& w : descendants(top)) {
    if (shown_text(w) == text) return w;
  }
  return {};
}

// A ttk control is invoked (it acts on release); a themed one is pressed.
void press(const tk::Widget& w) {
  const std::string cls = w.winfo_text("class");
  if (cls == "TButton" || cls == "TCheckbutton" || cls == "TRadiobutton") {
    w.call("invoke");
  } else {
    click(w);
  }
}

// A key pressed in `w`: Tk hands key events to the focus window, so the focus is moved there first (the
// X server confirms it asynchronously).
void press_key(const tk::Widget& w, std::string_view key) {
  tk::Interp& interp = w.interp();
  interp.call({"focus", "-force", w.path()});
  pump_until(interp, [&] { return interp.call({"focus"}).str() == w.path(); }, 2000);
  interp.call({"event", "generate", w.path(), key});
}

std::vector<tk::Window> toplevels_titled(tk::Interp& interp, const std::string& title) {
  std::vector<tk::Window> out;
  for (const std::string& path : interp.call({"winfo", "children", "."}).strings()) {
    const tk::Window w(interp, path);
    if (w.winfo_text("class") == "ZELPAN-TRV" && w.title() == title) out.push_back(w);
  }
  return out;
}

// The stacking position of a window among its siblings (higher is in front).
std::ptrdiff_t stacking(const tk::Widget& w) {
  const std::vector<std::string> siblings =
      w.interp().call({"winfo", "children", w.winfo_text("parent")}).strings();
  return std::find(siblings.begin(), siblings.end(), w.path()) - siblings.begin();
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

class MainWindowTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void build(std::optional<std::string_view> contacts = std::nullopt, const std::string& display = {}) {
    if (contacts) testing::write_bytes(dir_ / "contacts.json", std::string(*contacts));
    tk::select_widget_set(GetParam());
    interp_ = testing::new_interp(display);
    const WidgetSet set = tk::choose_widget_set(*interp_);
    ASSERT_EQ(set, GetParam());
    root_ = set == WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
    window_ = std::make_unique<MainWindow>(root_, set, dir_.path());
    settle(150);
  }

  void TearDown() override {
    set_dialog_observer(nullptr);
    window_.reset();
    interp_.reset();
  }

  bool themed() const { return GetParam() == WidgetSet::kThemed; }
  // Lets the event loop run for `ms`, then finishes every pending map, layout and redraw.
  void settle(int ms) {
    pump(*interp_, ms);
    interp_->update();
  }
  MainWindow& w() { return *window_; }

  testing::TempDir dir_;
  std::unique_ptr<tk::Interp> interp_;
  tk::Window root_;
  std::unique_ptr<MainWindow> window_;
};

// A fresh window: its frame, palette, state fields, results shell, totals bar and footer; a screenshot of
// it on a 24-bit screen of its own (saved in <build>/screenshots); then the close request ends the loop.
TEST_P(MainWindowTest, FreshWindowHasItsWholeStateAndClosesOnRequest) {
  const std::string display = testing::private_display();
  build(kContacts, display);
  apply_window_icon(root_, fs::path(ZELPAN_SOURCE_DIR) / "data" / "ZELPAN-TRV_RT.ico");

  EXPECT_EQ(root_.title(), "ZELPAN-TRV - Анализ изменений ревизий - КМД");
  EXPECT_EQ(root_.winfo("width"), 1660);
  EXPECT_EQ(root_.winfo("height"), 860);
  EXPECT_EQ(root_.wm("minsize").strings(), (std::vector<std::string>{"1280", "820"}));
  EXPECT_EQ(w()._window_minsize, (std::pair<int, int>{1280, 820}));
  EXPECT_EQ(root_.cget("-bg").str(), "#0d0c0b");
  EXPECT_EQ(w().MUTED, w().FG);
  EXPECT_EQ(w().ACCENT_HI, w().ACCENT);
  EXPECT_EQ(w().BORDER, "#7fa2cb");

  EXPECT_EQ(w().app_version, "1.8.0");
  EXPECT_EQ(w().support_email, "help@example.org");
  EXPECT_EQ(w().matching_schema_path, dir_.path() / "matching_schemas.json");
  ASSERT_NE(w().profile_registry, nullptr);
  EXPECT_NO_THROW(w().profile_registry->get("km_kmd"));
  EXPECT_EQ(w().file_path_rev01->get(), "");
  EXPECT_TRUE(w().rev01_items.empty() && w().rev02_headers.empty());
  EXPECT_FALSE(w().rev01_profile_id || w().default_profile_id || w().selected_key_fields || w().last_results);
  EXPECT_EQ(w()._active_display_id, "km_kmd");
  EXPECT_EQ(w()._monitor_sort.at("control"), MainWindow::MonitorSort{});
  EXPECT_EQ(w()._monitor_sort.at("full"), MainWindow::MonitorSort{});
  EXPECT_EQ(w()._busy_indicator_mode, "idle");
  EXPECT_EQ(w()._busy_min_duration_ms, 450);
  EXPECT_EQ(w()._search_filter_delay_ms, 180);
  EXPECT_TRUE(w()._close_hook_installed);
  EXPECT_FALSE(interp_->call({"bind", ".", "<Key-F1>"}).str().empty());

  // The results shell: the control table in front, every filter reset, the PDF button disabled or absent.
  EXPECT_EQ(w()._current_mode, "control");
  EXPECT_EQ(w()._flt_status->get(), "all");
  EXPECT_EQ(w()._flt_search->get(), "");
  EXPECT_EQ(w()._flt_only_weight->get(), "0");
  ASSERT_EQ(w()._flt_status_vars.size(), 4u);
  for (const auto& [code, var] : w()._flt_status_vars) EXPECT_EQ(var->get(), "0") << code;
  EXPECT_GT(stacking(w()._table_frames.at("control")), stacking(w()._table_frames.at("full")));
  for (const char* mode : {"control", "full"}) {
    EXPECT_EQ(w()._tab_state.at(mode).status, w()._flt_status);
    EXPECT_EQ(w()._tab_state.at(mode).only_weight, w()._flt_only_weight);
    EXPECT_EQ(w()._trees.at(mode).insp.path(), w()._trees.at("control").insp.path());
    EXPECT_EQ(w()._trees.at(mode).tree.call("children", {""}).str(), "");
  }
  ASSERT_EQ(w()._results_control_widgets.size(), 9u);
  EXPECT_EQ(w()._results_control_widgets[0].path(), w()._btn_mode_control.path());
  EXPECT_EQ(w()._results_control_widgets[2].path(), w()._results_filter_radios[0].path());
  EXPECT_EQ(w()._results_control_widgets[7].path(), w()._flt_only_weight_widget.path());
  EXPECT_EQ(w()._results_control_widgets[8].path(), w()._flt_search_widget.path());
  EXPECT_EQ(shown_text(w()._results_filter_radios[0]), "Все");
  EXPECT_EQ(shown_text(w()._results_filter_radios[4]), "Без изменений");
  if (themed()) {
    EXPECT_EQ(w().pdf_btn.cget("-state").str(), "disabled");
  } else {
    EXPECT_TRUE(w().pdf_btn.empty());
  }

  // Totals bar and footer: empty totals; version, web site and support at the right edge, legend below.
  EXPECT_EQ(shown_text(w().totals_label), "");
  EXPECT_EQ(shown_text(w().counts_label), "");
  std::vector<std::string> line;
  for (const std::string& path : interp_->call({"pack", "slaves", w().footer_topline.path()}).strings()) {
    line.push_back(shown_text(tk::Widget(*interp_, path)));
  }
  EXPECT_EQ(line, (std::vector<std::string>{"Версия 1.8.0", " • ", "example.org", " • ", "Поддержка"}));
  EXPECT_EQ(w().footer_support_link.cget("-cursor").str(), "hand2");
  EXPECT_EQ(descendants(w().footer_legend_host).empty(), false);
  if (themed()) {
    EXPECT_EQ(w().totals_bar.winfo("height"), 68);
    EXPECT_EQ(interp_->call({"grid", "propagate", w().totals_bar.path()}).str(), "0");
  }

  // Screenshots of the window, of the help window and of the support window over it.
  const std::string name(tk::widget_set_name(GetParam()));
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "main_window_" + name)));
  w().open_help_window();
  settle(150);
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "help_window_" + name)));
  press_key(w()._help_dialog, "<Escape>");
  w().open_support_window();
  settle(150);
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "support_window_" + name)));
  press_key(w()._support_dialog, "<Escape>");
  EXPECT_TRUE(w()._support_dialog.empty() && w()._help_dialog.empty());

  // A question over the window, and its screenshot.
  fs::path dialog_shot;
  set_dialog_observer([&](const OpenDialog& d) {
    const OpenDialog::Button yes = d.buttons.front();
    d.interp->after(400, [&, yes] {
      dialog_shot = testing::screenshot(display, "dialog_" + name);
      click(yes.widget);
    });
  });
  const bool answer = ask_yes_no(&root_, "Сравнение ревизий",
                                 "Профили Rev01 и Rev02 различаются. Всё равно сравнить ревизии?",
                                 "Rev01: КМД (km_kmd) — 1 248 строк\nRev02: ведомость металлопроката — 1 251 строка");
  set_dialog_observer(nullptr);
  EXPECT_TRUE(answer);
  EXPECT_TRUE(fs::exists(dialog_shot));

  interp_->after(50, [&] { testing::send_close_request(root_); });
  interp_->run();
  EXPECT_FALSE(interp_->root_alive());
}

TEST_P(MainWindowTest, SwitchingModesRaisesTheChosenTableAndKeepsTheFilters) {
  build();
  w()._flt_status_vars.at("added")->set("1");
  w()._flt_search->set("Б-1");
  const tk::Widget control = w()._table_frames.at("control");
  const tk::Widget full = w()._table_frames.at("full");

  press(w()._btn_mode_full);
  EXPECT_EQ(w()._current_mode, "full");
  EXPECT_GT(stacking(full), stacking(control));
  press(w()._btn_mode_control);
  EXPECT_EQ(w()._current_mode, "control");
  EXPECT_GT(stacking(control), stacking(full));
  // Any mode other than "control" is the condensed one.
  w()._switch_mode("x");
  EXPECT_EQ(w()._current_mode, "full");
  EXPECT_GT(stacking(full), stacking(control));
  w()._switch_mode("");
  EXPECT_EQ(w()._current_mode, "full");

  EXPECT_EQ(w()._flt_status_vars.at("added")->get(), "1");
  EXPECT_EQ(w()._flt_search->get(), "Б-1");
  EXPECT_EQ(w()._tab_state.at("full").search->get(), "Б-1");

  // The filter controls act on the shared variables.
  press(w()._results_filter_radios[0]);
  EXPECT_EQ(w()._flt_status->get(), "all");
  EXPECT_EQ(w()._flt_status_vars.at("added")->get(), "0");
  press(w()._results_filter_radios[2]);  // "Добавлено"
  EXPECT_EQ(w()._flt_status_vars.at("added")->get(), "1");
  EXPECT_EQ(w()._flt_status->get(), "custom");
}

TEST_P(MainWindowTest, SecondShellResetsTheFiltersWithFreshVariables) {
  build();
  const std::shared_ptr<tk::Variable> old_status = w()._flt_status;
  const std::string old_tree = w()._trees.at("control").tree.path();
  w()._flt_only_weight->set("1");
  w()._switch_mode("full");

  w()._init_results_shell();
  EXPECT_NE(w()._flt_status, old_status);
  EXPECT_EQ(w()._flt_status->get(), "all");
  EXPECT_EQ(w()._flt_only_weight->get(), "0");
  EXPECT_EQ(w()._current_mode, "control");
  EXPECT_EQ(w()._results_control_widgets.size(), 9u);
  EXPECT_NE(w()._trees.at("control").tree.path(), old_tree);
  EXPECT_EQ(w()._tab_state.at("full").status, w()._flt_status);
  EXPECT_TRUE(w()._ui_rows.empty());
}

// Key presses need the input focus, which is one per X server: these tests take a server of their own.
TEST_P(MainWindowTest, HelpWindowIsSingleCentredAndClosesWithEscape) {
  build(kContacts, testing::private_display());
  EXPECT_EQ(w().open_help_window(), tk::Flow::kBreak);
  EXPECT_EQ(w().open_help_window(), tk::Flow::kBreak);
  settle(50);
  std::vector<tk::Window> open = toplevels_titled(*interp_, "Справка — ZELPAN-TRV");
  ASSERT_EQ(open.size(), 1u);
  const tk::Window help = open.front();
  EXPECT_EQ(help.path(), w()._help_dialog.path());
  EXPECT_EQ(help.geometry(), "1020x720+" + std::to_string(root_.winfo("rootx") + 320) + "+" +
                                 std::to_string(root_.winfo("rooty") + 70));
  EXPECT_EQ(help.wm("minsize").strings(), (std::vector<std::string>{"920", "640"}));
  EXPECT_EQ(help.wm("transient").str(), ".");
  EXPECT_EQ(interp_->call({"grab", "current"}).str(), help.path());
  // A hidden help window comes back with the next request (a transient window is hidden, not iconified).
  help.wm("withdraw");
  settle(20);
  w().open_help_window();
  settle(20);
  EXPECT_EQ(help.wm("state").str(), "normal");
  EXPECT_EQ(toplevels_titled(*interp_, "Справка — ZELPAN-TRV").size(), 1u);

  if (themed()) {
    // Eight section cards in four rows, the left column on PANEL and the right on CARD; the status card
    // in row 4 across both columns.
    const std::vector<MainWindow::HelpSection> sections = w()._help_sections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const tk::Widget title = find_by_text(help, sections[i].title);
      ASSERT_FALSE(title.empty()) << sections[i].title;
      const tk::Widget card(*interp_, title.winfo_text("parent"));
      const std::vector<std::string> info = interp_->call({"grid", "info", card.path()}).strings();
      EXPECT_EQ(info[5], std::to_string(i / 2)) << sections[i].title;  // -row
      EXPECT_EQ(info[3], std::to_string(i % 2)) << sections[i].title;  // -column
      EXPECT_EQ(card.cget("-bg").str(), i % 2 == 0 ? w().PANEL : w().CARD);
      EXPECT_FALSE(find_by_text(help, sections[i].body).empty());
    }
    const tk::Widget status = find_by_text(help, "Статусы на мониторе");
    ASSERT_FALSE(status.empty());
    const std::vector<std::string> info =
        interp_->call({"grid", "info", status.winfo_text("parent")}).strings();
    EXPECT_EQ(info[5], "4");
    EXPECT_EQ(info[7], "2");  // -columnspan
    EXPECT_FALSE(find_by_text(help, "Актуальные версии: example.org").empty());
    EXPECT_FALSE(find_by_text(help, "Инспектор производства").empty());
  } else {
    tk::Widget text;
    for (const tk::Widget& d : descendants(help)) {
      if (d.winfo_text("class") == "Text") text = d;
    }
    ASSERT_FALSE(text.empty());
    const std::string content = text.call("get", {"1.0", "end-1c"}).str();
    EXPECT_TRUE(content.starts_with("Назначение\nZELPAN-TRV — это рабочий монитор"));
    EXPECT_NE(content.find("решение по технологии изготовления.\n\nСтатусы на мониторе\n• Добавлено: Позиция"),
              std::string::npos);
    EXPECT_NE(content.find("обеих ревизиях.\n\nF1 — открыть справку"), std::string::npos);
    EXPECT_TRUE(content.ends_with("\nАктуальные версии и материалы: https://www.example.org/trv"));
    EXPECT_EQ(text.cget("-state").str(), "disabled");
  }

  // Escape in any widget of the window closes it; the next F1 builds a new one.
  const tk::Widget inner = descendants(help).back();
  press_key(inner, "<Escape>");
  settle(20);
  EXPECT_FALSE(help.exists());
  EXPECT_TRUE(w()._help_dialog.empty());
  EXPECT_EQ(interp_->call({"grab", "current"}).str(), "");

  press_key(root_, "<F1>");
  settle(20);
  open = toplevels_titled(*interp_, "Справка — ZELPAN-TRV");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open.front().path(), help.path());
  testing::send_close_request(open.front());
  settle(50);
  EXPECT_TRUE(w()._help_dialog.empty());
  EXPECT_TRUE(toplevels_titled(*interp_, "Справка — ZELPAN-TRV").empty());
}

TEST_P(MainWindowTest, SupportWindowShowsTheContactsAndActsOnThem) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  const std::string hostile = testing::hostile_texts().front();
  build(R"({"website": "https://www.example.org/trv", "support_email": "  help@example.org ",
            "support_phone": "+7 000 000-00-00", "support_telegram": ")" + hostile + R"("})",
        testing::private_display());
  w()._active_display_id = "hardware_bom";

  EXPECT_EQ(w().open_support_window(), tk::Flow::kBreak);
  EXPECT_EQ(w().open_support_window(), tk::Flow::kBreak);
  settle(50);
  std::vector<tk::Window> open = toplevels_titled(*interp_, "Поддержка — ZELPAN-TRV");
  ASSERT_EQ(open.size(), 1u);
  const tk::Window support = open.front();
  support.wm("withdraw");
  settle(20);
  w().open_support_window();
  settle(20);
  EXPECT_EQ(support.wm("state").str(), "normal");
  EXPECT_EQ(toplevels_titled(*interp_, "Поддержка — ZELPAN-TRV").size(), 1u);
  EXPECT_EQ(support.geometry(), "640x390+" + std::to_string(root_.winfo("rootx") + 510) + "+" +
                                    std::to_string(root_.winfo("rooty") + 235));
  EXPECT_EQ(support.wm("resizable").strings(), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(support.wm("minsize").strings(), (std::vector<std::string>{"600", "340"}));

  // Contact lines in their order, texts shown as they are.
  EXPECT_FALSE(find_by_text(support, "Телефон: +7 000 000-00-00\nПочта: help@example.org\nTelegram: " + hostile).empty());
  EXPECT_FALSE(fs::exists(testing::trap_file()));
  EXPECT_FALSE(find_by_text(support, "Поддержка ZELPAN-TRV").empty());
  EXPECT_EQ(find_by_text(support, "Кнопка ниже откроет почтовый клиент с готовой темой письма и шаблоном описания "
                                  "проблемы.")
                .empty(),
            !themed());

  // Buttons from left to right: themed in reading order, plain in the reverse.
  const tk::Widget write = find_by_text(support, "Написать письмо");
  const tk::Widget copy = find_by_text(support, "Скопировать почту");
  const tk::Widget close = find_by_text(support, "Закрыть");
  ASSERT_FALSE(write.empty() || copy.empty() || close.empty());
  const long long xw = write.winfo("rootx");
  const long long xc = copy.winfo("rootx");
  const long long xz = close.winfo("rootx");
  if (themed()) {
    EXPECT_TRUE(xw < xc && xc < xz);
  } else {
    EXPECT_TRUE(xz < xc && xc < xw);
  }

  // The mail link: trimmed address, encoded subject and body (a blank is %20, a line feed %0A).
  press(write);
  ASSERT_EQ(opener.targets.size(), 1u);
  const std::string link = opener.targets[0];
  const std::string head = "mailto:help@example.org?subject=";
  ASSERT_TRUE(link.starts_with(head + "ZELPAN-TRV%20%E2%80%94%20")) << link;
  const std::size_t body_at = link.find("&body=");
  ASSERT_NE(body_at, std::string::npos);
  EXPECT_EQ(link.find_first_of(" \n+"), std::string::npos);
  EXPECT_EQ(percent_decode(link.substr(head.size(), body_at - head.size())),
            "ZELPAN-TRV — вопрос по программному обеспечению");
  EXPECT_EQ(percent_decode(link.substr(body_at + 6)),
            "Здравствуйте.\n\nВерсия программы: 1.8.0\nПрофиль ведомости: hardware_bom\n"
            "Сайт: https://www.example.org/trv\n\nОписание вопроса:\n\nКакие ведомости сравнивались:\n1) \n2) \n\n"
            "Что ожидалось:\n\nЧто получилось:\n\nПри необходимости приложите к письму ведомости и скриншот.\n");

  press(copy);
  EXPECT_EQ(tk::get_clipboard(*interp_), "help@example.org");
  EXPECT_EQ(w()._runtime_status_text, "Почта поддержки скопирована: help@example.org");
  EXPECT_EQ(root_.title(), "ZELPAN-TRV - Анализ изменений ревизий - КМД");

  press(close);
  settle(20);
  EXPECT_FALSE(support.exists());
  EXPECT_TRUE(w()._support_dialog.empty());

  // Escape closes a new window too.
  w().open_support_window();
  settle(20);
  const tk::Window again = w()._support_dialog;
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again.path(), support.path());
  press_key(again, "<Escape>");
  settle(20);
  EXPECT_FALSE(again.exists());
  EXPECT_TRUE(w()._support_dialog.empty());
}

TEST_P(MainWindowTest, WithoutContactsNothingEmptyIsShownOrUsed) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  build();
  std::vector<std::string> line;
  for (const std::string& path : interp_->call({"pack", "slaves", w().footer_topline.path()}).strings()) {
    line.push_back(shown_text(tk::Widget(*interp_, path)));
  }
  EXPECT_EQ(line, (std::vector<std::string>{"Версия 1.8.0", " • ", "Поддержка"}));
  EXPECT_EQ(w()._support_mail_body().find("Сайт"), std::string::npos);

  int dialogs = 0;
  set_dialog_observer([&](const OpenDialog& d) {
    ++dialogs;
    d.window.destroy();
  });
  w().open_support_window();
  settle(20);
  tk::set_clipboard(*interp_, "прежнее");
  press(find_by_text(w()._support_dialog, "Написать письмо"));
  press(find_by_text(w()._support_dialog, "Скопировать почту"));
  EXPECT_TRUE(opener.targets.empty());
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(tk::get_clipboard(*interp_), "прежнее");
  EXPECT_EQ(w()._open_program_website(), tk::Flow::kBreak);
  EXPECT_TRUE(opener.targets.empty());
}

TEST_P(MainWindowTest, MailThatCannotBeOpenedNamesTheAddressAsStored) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  build(R"({"support_email": " help@example.org?cc=all@example.org "})");
  std::vector<std::pair<std::string, std::string>> shown;
  set_dialog_observer([&](const OpenDialog& d) {
    shown.emplace_back(shown_text(d.title), shown_text(d.message));
    d.interp->after(0, [b = d.buttons.front().widget] { click(b); });
  });
  // An address that would add fields to the link is never put into one. (The settings file's texts come
  // trimmed; the message names the address as the window holds it.)
  EXPECT_EQ(w()._open_support_email(), tk::Flow::kBreak);
  EXPECT_TRUE(opener.targets.empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Поддержка ZELPAN-TRV");
  EXPECT_EQ(shown[0].second, "Почтовый клиент не открылся. Напишите на help@example.org?cc=all@example.org.");

  // A mail program that cannot be started gives the same message.
  w().support_email = " help@example.org";
  opener.fail = true;
  w()._open_support_email();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].second, "Почтовый клиент не открылся. Напишите на  help@example.org.");
  EXPECT_EQ(opener.targets.size(), 1u);
}

TEST_P(MainWindowTest, FooterLinksOpenTheSiteAndTheSupportWindow) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  build(kContacts);
  click(w().footer_site_link);
  EXPECT_EQ(opener.targets, std::vector<std::string>{"https://www.example.org/trv"});
  EXPECT_TRUE(w()._support_dialog.empty());
  click(w().footer_support_link);
  settle(20);
  EXPECT_FALSE(w()._support_dialog.empty());
  EXPECT_EQ(w()._support_dialog.title(), "Поддержка — ZELPAN-TRV");
}

TEST_P(MainWindowTest, MinimumHeightFollowsATallTotalsBar) {
  build();
  interp_->call({"grid", "propagate", w().totals_bar.path(), 0});
  interp_->call({"pack", "propagate", w().totals_bar.path(), 0});
  w().totals_bar.configure({{"-height", 400}});
  w()._refresh_window_minsize();
  EXPECT_EQ(w()._window_minsize, (std::pair<int, int>{1280, 920}));
  EXPECT_EQ(root_.wm("minsize").strings(), (std::vector<std::string>{"1280", "920"}));
}

TEST_P(MainWindowTest, StylesAndFactoriesFollowTheWidgetSet) {
  build();
  auto lookup = [&](const char* style, const char* option, std::vector<std::string> state = {}) {
    return interp_->call({"ttk::style", "lookup", style, option, state}).str();
  };
  EXPECT_EQ(interp_->call({"ttk::style", "theme", "use"}).str(), "clam");
  EXPECT_EQ(lookup("Treeview.Heading", "-background"), themed() ? "#242B36" : "#171B22");
  EXPECT_EQ(lookup("Treeview.Heading", "-background", {"active"}), "#171B22");
  // The disabled compare button differs from the enabled one in face and text.
  EXPECT_EQ(lookup("Compare.TButton", "-background", {"disabled"}), "#24272d");
  EXPECT_EQ(lookup("Compare.TButton", "-foreground", {"disabled"}), "#6f7782");
  EXPECT_EQ(lookup("Compare.TButton", "-background"), w().ACCENT);
  EXPECT_EQ(lookup("Compare.TButton", "-foreground"), "#FBF9F9");
  EXPECT_EQ(lookup("Compare.TButton", "-background", {"pressed"}), w().ACCENT_HI);
  // Pointer over a disabled button: it stays disabled-looking.
  EXPECT_EQ(lookup("Compare.TButton", "-background", {"disabled", "active"}), "#24272d");
  EXPECT_EQ(lookup("Treeview", "-background", {"selected"}), "#2f5aa6");
  EXPECT_EQ(lookup("Treeview", "-rowheight"), "26");
  EXPECT_EQ(interp_->call({"ttk::style", "layout", "Treeview"}).str(), "Treeview.treearea -sticky nswe");
  EXPECT_EQ(lookup("Sash", "-sashthickness"), "6");

  // Themed widgets only on a themed container, and only in the themed set.
  const tk::Widget plain_frame = root_.create("ttk::frame");
  const tk::Widget themed_frame = tk::themed::Frame(root_);
  tk::Variable text(*interp_, "C:/rev01.xlsx");
  int runs = 0;
  const tk::Widget on_plain = w()._mk_button(plain_frame, "Обзор", [&] { ++runs; }, {{"-width", 12}});
  EXPECT_EQ(on_plain.winfo_text("class"), "TButton");
  on_plain.call("invoke");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(w()._mk_entry(plain_frame, text).winfo_text("class"), "TEntry");
  if (themed()) {
    const tk::Widget on_themed =
        w()._mk_button(themed_frame, "Обзор", [&] { ++runs; }, {{"-width", 90}, {"-corner_radius", 10}});
    EXPECT_EQ(on_themed.winfo_text("class"), "Canvas");
    EXPECT_EQ(on_themed.cget("-width").as_int(), 90);
    const tk::Widget entry = w()._mk_entry(themed_frame, text, {{"-height", 30}});
    EXPECT_EQ(entry.winfo_text("class"), "Frame");
    EXPECT_THROW(w()._mk_button(themed_frame, "x", nullptr, {{"-style", "Action.TButton"}}), std::invalid_argument);
  } else {
    EXPECT_EQ(w()._mk_button(themed_frame, "Обзор", nullptr).winfo_text("class"), "TButton");
    EXPECT_THROW(w()._mk_button(themed_frame, "x", nullptr, {{"-corner_radius", 10}}), tk::TclError);
  }
}

TEST_P(MainWindowTest, GuardedWidgetStateAndStatusIgnoreWhatIsMissing) {
  build();
  EXPECT_NO_THROW(w()._safe_widget_state(tk::Widget(), "normal"));
  const tk::Widget gone = root_.create("frame");
  gone.destroy();
  EXPECT_NO_THROW(w()._safe_widget_state(gone, "normal"));
  w()._safe_widget_state(w()._flt_only_weight_widget, "disabled");
  EXPECT_EQ(w()._flt_only_weight_widget.cget("-state").str(), "disabled");
  if (themed()) {
    w()._safe_widget_state(w().pdf_btn, "normal");
    EXPECT_EQ(w().pdf_btn.cget("-state").str(), "normal");
  }

  w()._set_status(std::nullopt);
  EXPECT_EQ(w()._runtime_status_text, "");
  w()._set_status("  Rev01 загружена \n");
  EXPECT_EQ(w()._runtime_status_text, "Rev01 загружена");
  EXPECT_EQ(root_.title(), "ZELPAN-TRV - Анализ изменений ревизий - КМД");
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, MainWindowTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

// The warm-up is scheduled once, 900 ms after construction, and starts the worker process with the
// "warmup" task; when the window is busy then, it is skipped. Closing the window stops the worker.
TEST(MainWindowWarmUpTest, StartsTheWorkerOnceUnlessBusyAndCloseStopsIt) {
  tk::select_widget_set(WidgetSet::kPlain);
  testing::TempDir dir;
  auto interp = testing::new_interp();
  const tk::Window root(*interp, ".");
  MainWindow window(root, WidgetSet::kPlain, dir.path(), {.worker_executable = testing::program_path()});
  pump(*interp, 700);
  EXPECT_TRUE(window._task_worker_warmup_job.pending());
  EXPECT_FALSE(window.task_client->has_worker());
  EXPECT_TRUE(pump_until(*interp, [&] { return window.task_client->has_worker(); }, 3000));
  EXPECT_TRUE(window.task_client->task_worker_preloaded());
  EXPECT_FALSE(window._task_worker_warmup_job.pending());
  EXPECT_TRUE(pump_until(*interp, [&] { return window.task_client->pending_task_ids().empty(); }, 10000));

  window._shutdown_task_worker();
  EXPECT_FALSE(window.task_client->has_worker());
  window._ui_busy = true;
  window._warmup_task_worker();
  EXPECT_FALSE(window.task_client->has_worker());

  window._ui_busy = false;
  window._warmup_task_worker();
  EXPECT_TRUE(window.task_client->has_worker());
  const std::optional<std::int64_t> pid = window.task_client->worker_pid();
  ASSERT_TRUE(pid);
  interp->after(50, [&] { testing::send_close_request(root); });
  interp->run();
  EXPECT_FALSE(window.task_client->has_worker());
  EXPECT_NE(::kill(static_cast<pid_t>(*pid), 0), 0);  // gone and reaped
}

}  // namespace
}  // namespace zelpan
