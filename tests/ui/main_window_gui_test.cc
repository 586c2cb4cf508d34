/*
 * Builds the real main window on a Tk interpreter, once per widget set, and checks what a user
 * would see and trigger: fresh state, table modes, filters, help and support windows, footer
 * links, styles and status. The fixture writes the contact settings into a temporary folder,
 * constructs the window on it and lets the event loop settle; the tests then press widgets, send
 * keys or set variables and read the results back through a probe. Tests that follow links install
 * a fake opener first, so targets are recorded and not opened. Message dialogs are answered by an
 * observer, which has to be set before the dialog opens. The last test stands apart from the
 * fixture and follows a worker process from warm-up to close.
 */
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
#include "support/gui/dialog_watch.h"
#include "support/gui/gui_support.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "support/temp_dir.h"
#include "tk/app_icon.h"
#include "tk/dialogs.h"
#include "ui/widget_factory.h"
#include "view/help_content.h"
#include "tk/themed.h"
#include "tk/widget_set.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::click;
using testing::descendants;
using testing::find_by_text;
using testing::press;
using testing::press_key;
using testing::pump;
using testing::pump_until;
using testing::shown_text;
using testing::stacking;
using testing::toplevels_titled;
using tk::WidgetSet;

// The blanks round the mail address are part of the check: the window must hold and use the
// address without them.
constexpr std::string_view kContacts = R"({"website": "https://www.example.org/trv",
  "support_email": "  help@example.org ", "support_phone": "+7 000 000-00-00", "support_telegram": "@zelpan"})";

using testing::FakeOpener;

// Turns each % and its two hex digits into one byte and copies the rest, a plus sign included. In
// "a%20b" the escape at index 1 gives a blank, i moves to 3 and the loop step to 4, the b. The
// bytes of a multi-byte character come out in order, so %E2%80%94 is a dash again. A % without two
// characters after it is copied as it is.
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
  // The contacts file is written before the window is constructed on that folder; without contacts
  // no file is written at all. The assertion in here leaves just this method when it fails, not
  // the test, so window_ would then still be null. May be called again after window_ and interp_
  // have been reset.
  void build(std::optional<std::string_view> contacts = std::nullopt, const std::string& display = {}) {
    if (contacts) testing::write_bytes(dir_ / "contacts.json", std::string(*contacts));
    tk::select_widget_set(GetParam());
    interp_ = testing::new_interp(display);
    const WidgetSet set = tk::choose_widget_set(*interp_);
    // A set other than the requested one would let the test run under the wrong name, so this ends
    // the setup before a window exists.
    ASSERT_EQ(set, GetParam());
    root_ = set == WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
    window_ = std::make_unique<MainWindow>(root_, set, dir_.path());
    settle(150);
  }

  // The observer goes first because it may hold references to locals of the test body, which are
  // gone by now. The window goes before the interpreter that its widgets live in.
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
  // The probe is a temporary, made anew for each call. The references that the accessors below
  // pass on must therefore belong to the window's own parts, and they end when window_ is reset.
  testing::WindowProbe probe() { return testing::WindowProbe(*window_); }
  WindowContext& ctx() { return probe().context(); }
  const Palette& palette() { return ctx().palette(); }
  const RunState& state() { return probe().state(); }
  Monitor& monitor() { return probe().monitor(); }
  ResultsShell& shell() { return probe().shell(); }
  Footer& footer() { return probe().footer(); }
  HelpWindow& help() { return probe().help(); }
  SupportWindow& support() { return probe().support(); }
  // The shell's controls: 0 and 1 the mode buttons, 2 "Все", 3 to 6 the status check boxes, 7 the
  // weight-only filter, 8 the search entry.
  const tk::Widget& control(std::size_t i) { return shell().control_widgets().at(i); }

  // Members are destroyed in reverse order, so the folder outlives the interpreter and the window
  // even when TearDown has not reset them.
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
  EXPECT_EQ(probe().window_minsize(), (std::pair<int, int>{1280, 820}));
  EXPECT_EQ(root_.cget("-bg").str(), "#0d0c0b");
  EXPECT_EQ(palette().MUTED, palette().FG);
  EXPECT_EQ(palette().ACCENT_HI, palette().ACCENT);
  EXPECT_EQ(palette().BORDER, "#7fa2cb");

  EXPECT_EQ(ctx().app_version(), "1.8.0");
  EXPECT_EQ(ctx().contact_settings().support_email, "help@example.org");
  EXPECT_EQ(probe().keys().matching_schema_path(), dir_.path() / "matching_schemas.json");
  ASSERT_NE(ctx().profile_registry(), nullptr);
  EXPECT_NO_THROW(ctx().profile_registry()->get("km_kmd"));
  EXPECT_EQ(probe().file_panel().path_variable("Rev01").get(), "");
  EXPECT_TRUE(state().rev01.items.empty() && state().rev02.headers.empty());
  EXPECT_FALSE(state().rev01.profile_id || state().default_profile_id || state().selected_key_fields || state().last_results);
  EXPECT_EQ(state().active_display_id, "km_kmd");
  EXPECT_EQ(monitor().sort("control"), MonitorSortState{});
  EXPECT_EQ(monitor().sort("full"), MonitorSortState{});
  EXPECT_EQ(probe().busy().strip_mode(), "idle");
  EXPECT_EQ(probe().busy().minimum_ms(), 450);
  EXPECT_EQ(monitor().search_delay_ms(), 180);
  EXPECT_TRUE(probe().close_hook_installed());
  EXPECT_FALSE(interp_->call({"bind", ".", "<Key-F1>"}).str().empty());

  // The results shell: the control table in front, every filter reset, the PDF button disabled or absent.
  EXPECT_EQ(monitor().current_mode(), "control");
  EXPECT_EQ(monitor().filters().status->get(), "all");
  EXPECT_EQ(monitor().filters().search->get(), "");
  EXPECT_EQ(monitor().filters().only_weight->get(), "0");
  ASSERT_EQ(monitor().filters().status_checks.size(), 4u);
  for (const auto& [code, var] : monitor().filters().status_checks) EXPECT_EQ(var->get(), "0") << code;
  // A greater stacking value means nearer to the front. Both tables exist all the time and a mode
  // change raises one of them, so this order decides which one is seen.
  EXPECT_GT(stacking(monitor().table_frame("control")), stacking(monitor().table_frame("full")));
  for (const char* mode : {"control", "full"}) {
    EXPECT_EQ(monitor().tree(mode).call("children", {""}).str(), "");
    // The headings of the default profile's columns, each with the unsorted mark.
    const std::vector<std::string> headings = testing::tree_headings(monitor().tree(mode));
    ASSERT_GT(headings.size(), 2u);
    EXPECT_EQ(headings.front(), "Статус ↕");
    EXPECT_EQ(headings.back(), "Изм. ↕");
  }
  ASSERT_EQ(shell().control_widgets().size(), 9u);
  EXPECT_EQ(control(0).path(), shell().mode_button("control").path());
  EXPECT_EQ(control(1).path(), shell().mode_button("full").path());
  EXPECT_EQ(shown_text(control(2)), "Все");
  EXPECT_EQ(shown_text(control(6)), "Без изменений");
  EXPECT_EQ(shown_text(control(7)), "Только изменение по весу");
  // The entry is tied to the filter by the variable's name: typing changes the shared search text
  // without any further call.
  EXPECT_EQ(tk::option_text(control(8), "-textvariable"), monitor().filters().search->name());
  EXPECT_EQ(probe().inspector().text().winfo_text("class"), "Text");
  if (themed()) {
    // The two widget sets differ here: the themed one has the button but keeps it disabled while
    // there is nothing to save, and the plain one has no button, so the handle is empty.
    EXPECT_EQ(probe().inspector().pdf_button().cget("-state").str(), "disabled");
  } else {
    EXPECT_TRUE(probe().inspector().pdf_button().empty());
  }

  // Totals bar and footer: empty totals; version, web site and support at the right edge, legend below.
  EXPECT_EQ(shown_text(footer().totals_label()), "");
  EXPECT_EQ(shown_text(footer().counts_label()), "");
  std::vector<std::string> line;
  // Tk lists packed children in packing order, so the comparison below checks the order of the
  // texts and the separators between them as well as their wording.
  for (const std::string& path : interp_->call({"pack", "slaves", footer().footer_topline().path()}).strings()) {
    line.push_back(shown_text(tk::Widget(*interp_, path)));
  }
  EXPECT_EQ(line, (std::vector<std::string>{"Версия 1.8.0", " • ", "example.org", " • ", "Поддержка"}));
  EXPECT_EQ(footer().footer_support_link().cget("-cursor").str(), "hand2");
  EXPECT_EQ(descendants(footer().footer_legend_host()).empty(), false);
  if (themed()) {
    EXPECT_EQ(footer().totals_bar().winfo("height"), 68);
    // With propagation off the bar does not shrink or grow to fit its labels, which is what holds
    // the 68 pixels while both texts are still empty.
    EXPECT_EQ(interp_->call({"grid", "propagate", footer().totals_bar().path()}).str(), "0");
  }

  // Screenshots of the window, of the help window and of the support window over it.
  const std::string name(tk::widget_set_name(GetParam()));
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "main_window_" + name)));
  help().open_help_window();
  settle(150);
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "help_window_" + name)));
  press_key(help().dialog(), "<Escape>");
  support().open_support_window();
  settle(150);
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "support_window_" + name)));
  press_key(support().dialog(), "<Escape>");
  EXPECT_TRUE(support().dialog().empty() && help().dialog().empty());

  // A question over the window, and its screenshot.
  fs::path dialog_shot;
  // The question does not return before it is answered, so the answer has to be arranged from
  // inside. The observer sets a timer, which fires while the dialog waits, takes the screenshot
  // and clicks the first button. The button is copied into the timer's callback because the dialog
  // description is at hand just for the observer's own call.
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

  // The request is queued first because run() blocks; it returns once the root window is gone, and
  // a close that did not end the loop would hang the test here.
  interp_->after(50, [&] { testing::send_close_request(root_); });
  interp_->run();
  EXPECT_FALSE(interp_->root_alive());
}

TEST_P(MainWindowTest, SwitchingModesRaisesTheChosenTableAndKeepsTheFilters) {
  build();
  const MonitorFilterState& filters = monitor().filters();
  // Both values differ from the reset state, so a mode change that rebuilt or cleared the filters
  // would show in the checks further down.
  filters.status_checks.at("added")->set("1");
  filters.search->set("Б-1");
  const tk::Widget control_table = monitor().table_frame("control");
  const tk::Widget full_table = monitor().table_frame("full");

  press(shell().mode_button("full"));
  EXPECT_EQ(monitor().current_mode(), "full");
  EXPECT_GT(stacking(full_table), stacking(control_table));
  press(shell().mode_button("control"));
  EXPECT_EQ(monitor().current_mode(), "control");
  EXPECT_GT(stacking(control_table), stacking(full_table));
  // Any mode other than "control" is the condensed one.
  shell()._switch_mode("x");
  EXPECT_EQ(monitor().current_mode(), "full");
  EXPECT_GT(stacking(full_table), stacking(control_table));
  shell()._switch_mode("");
  EXPECT_EQ(monitor().current_mode(), "full");

  // Both modes share the filters.
  EXPECT_EQ(filters.status_checks.at("added")->get(), "1");
  EXPECT_EQ(filters.search->get(), "Б-1");

  // The filter controls act on the shared variables.
  press(control(2));  // "Все"
  // "Все" and the check boxes exclude each other: pressing it clears the boxes and sets the status
  // to "all", and ticking a box afterwards turns the status to "custom".
  EXPECT_EQ(filters.status->get(), "all");
  EXPECT_EQ(filters.status_checks.at("added")->get(), "0");
  press(control(4));  // "Добавлено"
  EXPECT_EQ(filters.status_checks.at("added")->get(), "1");
  EXPECT_EQ(filters.status->get(), "custom");
}

TEST_P(MainWindowTest, SecondShellResetsTheFiltersWithFreshVariables) {
  build();
  // Holding the old variable keeps it alive, so the new one cannot be given the same address and
  // the pointer comparison below is a real proof that it was replaced.
  const std::shared_ptr<tk::Variable> old_status = monitor().filters().status;
  const std::string old_tree = monitor().tree("control").path();
  // The weight filter and the mode are moved off their defaults first; otherwise the reset would
  // not be visible.
  monitor().filters().only_weight->set("1");
  shell()._switch_mode("full");

  const tk::Widget frame = root_.create("frame");
  frame.grid({{"-row", 2}, {"-column", 0}, {"-sticky", "nsew"}});
  shell()._init_results_shell(frame);
  settle(50);
  EXPECT_NE(monitor().filters().status, old_status);
  EXPECT_EQ(monitor().filters().status->get(), "all");
  EXPECT_EQ(monitor().filters().only_weight->get(), "0");
  EXPECT_EQ(monitor().current_mode(), "control");
  // Nine and not eighteen: the list of controls is replaced by the second shell, not added to. The
  // tests address controls by index, so leftovers in front would shift them all.
  EXPECT_EQ(shell().control_widgets().size(), 9u);
  EXPECT_NE(monitor().tree("control").path(), old_tree);
  // The new controls work on the new variables.
  press(control(7));
  EXPECT_EQ(monitor().filters().only_weight->get(), "1");
}

// Key presses need the input focus, which is one per X server: these tests take a server of their own.
TEST_P(MainWindowTest, HelpWindowIsSingleCentredAndClosesWithEscape) {
  build(kContacts, testing::private_display());
  EXPECT_EQ(help().open_help_window(), tk::Flow::kBreak);
  // The second request must find the open window and leave it as the single one; the count of
  // windows with this title is checked below.
  EXPECT_EQ(help().open_help_window(), tk::Flow::kBreak);
  settle(50);
  std::vector<tk::Window> open = toplevels_titled(*interp_, "Справка — ZELPAN-TRV");
  ASSERT_EQ(open.size(), 1u);
  // This local hides the fixture's help() for the rest of the test, hence the this-> where the
  // method is meant.
  const tk::Window help = open.front();
  EXPECT_EQ(help.path(), this->help().dialog().path());
  // The dialog is centred over the window: (1660 - 1020) / 2 = 320 and (860 - 720) / 2 = 70. The
  // window's position is read from Tk because it is not fixed by the test.
  EXPECT_EQ(help.geometry(), "1020x720+" + std::to_string(root_.winfo("rootx") + 320) + "+" +
                                 std::to_string(root_.winfo("rooty") + 70));
  EXPECT_EQ(help.wm("minsize").strings(), (std::vector<std::string>{"920", "640"}));
  EXPECT_EQ(help.wm("transient").str(), ".");
  // The grab sends the pointer input of the whole program to the help window, so the main window
  // cannot be used until it closes.
  EXPECT_EQ(interp_->call({"grab", "current"}).str(), help.path());
  // A hidden help window comes back with the next request (a transient window is hidden, not iconified).
  help.wm("withdraw");
  settle(20);
  this->help().open_help_window();
  settle(20);
  EXPECT_EQ(help.wm("state").str(), "normal");
  EXPECT_EQ(toplevels_titled(*interp_, "Справка — ZELPAN-TRV").size(), 1u);

  if (themed()) {
    // Eight section cards in four rows, the left column on PANEL and the right on CARD; the status card
    // in row 4 across both columns.
    const std::vector<HelpSection> sections = _help_sections(palette().ACCENT, palette().BORDER);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      // The cards have no handle of their own, so each is found through its title label, whose
      // parent it is.
      const tk::Widget title = find_by_text(help, sections[i].title);
      ASSERT_FALSE(title.empty()) << sections[i].title;
      const tk::Widget card(*interp_, title.winfo_text("parent"));
      // Tk answers with pairs of option and value, beginning -in, -column, -row, -columnspan; the
      // values are therefore at 1, 3, 5 and 7. Section 5 must be in row 5 / 2 = 2 and column 5 % 2
      // = 1.
      const std::vector<std::string> info = interp_->call({"grid", "info", card.path()}).strings();
      EXPECT_EQ(info[5], std::to_string(i / 2)) << sections[i].title;  // -row
      EXPECT_EQ(info[3], std::to_string(i % 2)) << sections[i].title;  // -column
      EXPECT_EQ(card.cget("-bg").str(), i % 2 == 0 ? palette().PANEL : palette().CARD);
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
    // A Tk text widget ends with a line feed of its own; "end-1c" leaves it out, without which the
    // check of the last line would fail.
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
  EXPECT_TRUE(this->help().dialog().empty());
  // A grab left behind by the closed window would keep the main window from taking input.
  EXPECT_EQ(interp_->call({"grab", "current"}).str(), "");

  press_key(root_, "<F1>");
  settle(20);
  open = toplevels_titled(*interp_, "Справка — ZELPAN-TRV");
  ASSERT_EQ(open.size(), 1u);
  // A new path shows that a second window was built and the destroyed one was not reused. It is
  // then closed by a close request, the other way out, which must clear the stored dialog too.
  EXPECT_NE(open.front().path(), help.path());
  testing::send_close_request(open.front());
  settle(50);
  EXPECT_TRUE(this->help().dialog().empty());
  EXPECT_TRUE(toplevels_titled(*interp_, "Справка — ZELPAN-TRV").empty());
}

TEST_P(MainWindowTest, SupportWindowShowsTheContactsAndActsOnThem) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  const std::string hostile = testing::hostile_texts().front();
  // The text goes into the JSON without escaping, so a quote or a backslash in it would change
  // what the settings file says.
  build(R"({"website": "https://www.example.org/trv", "support_email": "  help@example.org ",
            "support_phone": "+7 000 000-00-00", "support_telegram": ")" + hostile + R"("})",
        testing::private_display());
  // The profile shown is moved away from the default km_kmd so that the mail body below proves it
  // names the current one.
  w().comparison_arrived({.display_id = "hardware_bom"});

  EXPECT_EQ(this->support().open_support_window(), tk::Flow::kBreak);
  EXPECT_EQ(this->support().open_support_window(), tk::Flow::kBreak);
  settle(50);
  std::vector<tk::Window> open = toplevels_titled(*interp_, "Поддержка — ZELPAN-TRV");
  ASSERT_EQ(open.size(), 1u);
  const tk::Window support = open.front();
  support.wm("withdraw");
  settle(20);
  this->support().open_support_window();
  settle(20);
  EXPECT_EQ(support.wm("state").str(), "normal");
  EXPECT_EQ(toplevels_titled(*interp_, "Поддержка — ZELPAN-TRV").size(), 1u);
  EXPECT_EQ(support.geometry(), "640x390+" + std::to_string(root_.winfo("rootx") + 510) + "+" +
                                    std::to_string(root_.winfo("rooty") + 235));
  EXPECT_EQ(support.wm("resizable").strings(), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(support.wm("minsize").strings(), (std::vector<std::string>{"600", "340"}));

  // Contact lines in their order, texts shown as they are.
  EXPECT_FALSE(find_by_text(support, "Телефон: +7 000 000-00-00\nПочта: help@example.org\nTelegram: " + hostile).empty());
  // The trap file must not exist after the text has been put on a label: contact texts are data
  // and may not be run as a script.
  EXPECT_FALSE(fs::exists(testing::trap_file()));
  EXPECT_FALSE(find_by_text(support, "Поддержка ZELPAN-TRV").empty());
  // The hint about the mail button belongs to the themed window alone, so the search must come
  // back empty in the plain set.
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
  // The escapes stand for a blank, a dash and a blank, which keeps the link plain ASCII.
  ASSERT_TRUE(link.starts_with(head + "ZELPAN-TRV%20%E2%80%94%20")) << link;
  const std::size_t body_at = link.find("&body=");
  ASSERT_NE(body_at, std::string::npos);
  // Checked on the raw link because decoding would hide it: a plus sign used for a blank would
  // pass through percent_decode as a plus.
  EXPECT_EQ(link.find_first_of(" \n+"), std::string::npos);
  EXPECT_EQ(percent_decode(link.substr(head.size(), body_at - head.size())),
            "ZELPAN-TRV — вопрос по программному обеспечению");
  // The 6 skips "&body=". The decoded text must hold the program version, the profile set above
  // and the site, each on its own line.
  EXPECT_EQ(percent_decode(link.substr(body_at + 6)),
            "Здравствуйте.\n\nВерсия программы: 1.8.0\nПрофиль ведомости: hardware_bom\n"
            "Сайт: https://www.example.org/trv\n\nОписание вопроса:\n\nКакие ведомости сравнивались:\n1) \n2) \n\n"
            "Что ожидалось:\n\nЧто получилось:\n\nПри необходимости приложите к письму ведомости и скриншот.\n");

  press(copy);
  EXPECT_EQ(tk::get_clipboard(*interp_), "help@example.org");
  EXPECT_EQ(ctx().status_text(), "Почта поддержки скопирована: help@example.org");
  // The status text is kept apart from the window title, which must not change with it.
  EXPECT_EQ(root_.title(), "ZELPAN-TRV - Анализ изменений ревизий - КМД");

  press(close);
  settle(20);
  EXPECT_FALSE(support.exists());
  EXPECT_TRUE(this->support().dialog().empty());

  // Escape closes a new window too.
  this->support().open_support_window();
  settle(20);
  const tk::Window again = this->support().dialog();
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again.path(), support.path());
  press_key(again, "<Escape>");
  settle(20);
  EXPECT_FALSE(again.exists());
  EXPECT_TRUE(this->support().dialog().empty());
}

TEST_P(MainWindowTest, WithoutContactsNothingEmptyIsShownOrUsed) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  build();
  std::vector<std::string> line;
  for (const std::string& path : interp_->call({"pack", "slaves", footer().footer_topline().path()}).strings()) {
    line.push_back(shown_text(tk::Widget(*interp_, path)));
  }
  // With no site configured its separator goes as well, so no two bullets stand next to each
  // other.
  EXPECT_EQ(line, (std::vector<std::string>{"Версия 1.8.0", " • ", "Поддержка"}));
  EXPECT_EQ(support()._support_mail_body().find("Сайт"), std::string::npos);

  int dialogs = 0;
  // No message is expected. One that came anyway would wait for an answer, so the observer counts
  // it and destroys its window, and the count fails the test instead of a hang.
  set_dialog_observer([&](const OpenDialog& d) {
    ++dialogs;
    d.window.destroy();
  });
  support().open_support_window();
  settle(20);
  // A known text is put on the clipboard first: if the copy button wrote an empty address, the
  // check below would see the text gone.
  tk::set_clipboard(*interp_, "прежнее");
  press(find_by_text(support().dialog(), "Написать письмо"));
  press(find_by_text(support().dialog(), "Скопировать почту"));
  EXPECT_TRUE(opener.targets.empty());
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(tk::get_clipboard(*interp_), "прежнее");
  EXPECT_EQ(support()._open_program_website(), tk::Flow::kBreak);
  EXPECT_TRUE(opener.targets.empty());
}

TEST_P(MainWindowTest, MailThatCannotBeOpenedNamesTheAddressAsStored) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  build(R"({"support_email": " help@example.org?cc=all@example.org "})");
  std::vector<std::pair<std::string, std::string>> shown;
  // The texts are copied while the dialog is open, since its widgets are gone afterwards. The
  // click is put on the event queue so that it comes when the dialog is already waiting for its
  // answer.
  set_dialog_observer([&](const OpenDialog& d) {
    shown.emplace_back(shown_text(d.title), shown_text(d.message));
    d.interp->after(0, [b = d.buttons.front().widget] { click(b); });
  });
  // An address that would add fields to the link is never put into one. (The settings file's texts come
  // trimmed; the message names the address as the window holds it.)
  EXPECT_EQ(support()._open_support_email(), tk::Flow::kBreak);
  EXPECT_TRUE(opener.targets.empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Поддержка ZELPAN-TRV");
  EXPECT_EQ(shown[0].second, "Почтовый клиент не открылся. Напишите на help@example.org?cc=all@example.org.");

  // A mail program that cannot be started gives the same message.
  window_.reset();
  interp_.reset();
  build(R"({"support_email": " help@example.org"})");
  opener.fail = true;
  support()._open_support_email();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].second, "Почтовый клиент не открылся. Напишите на help@example.org.");
  // The one target is from the failed start: the fake records an attempt before it fails, and the
  // refused address above never got as far as the opener.
  EXPECT_EQ(opener.targets.size(), 1u);
}

TEST_P(MainWindowTest, FooterLinksOpenTheSiteAndTheSupportWindow) {
  FakeOpener opener;
  platform::ScopedOpener scoped(opener);
  build(kContacts);
  click(footer().footer_site_link());
  EXPECT_EQ(opener.targets, std::vector<std::string>{"https://www.example.org/trv"});
  // The site link and the support link stand side by side in the footer; a click on the first must
  // not reach the second.
  EXPECT_TRUE(this->support().dialog().empty());
  click(footer().footer_support_link());
  settle(20);
  EXPECT_FALSE(support().dialog().empty());
  EXPECT_EQ(support().dialog().title(), "Поддержка — ZELPAN-TRV");
}

TEST_P(MainWindowTest, MinimumHeightFollowsATallTotalsBar) {
  build();
  const tk::Widget bar = footer().totals_bar();
  // Without this the bar would take its height from its contents again, and the 400 pixels set
  // below would have no effect.
  interp_->call({"grid", "propagate", bar.path(), 0});
  interp_->call({"pack", "propagate", bar.path(), 0});
  bar.configure({{"-height", 400}});
  // The minimum is worked out anew on this call. A bar of 400 pixels lifts the height from 820 to
  // 920, so the rest of the window keeps its room, and the width stays at 1280.
  probe().refresh_window_minsize();
  EXPECT_EQ(probe().window_minsize(), (std::pair<int, int>{1280, 920}));
  EXPECT_EQ(root_.wm("minsize").strings(), (std::vector<std::string>{"1280", "920"}));
}

TEST_P(MainWindowTest, StylesAndFactoriesFollowTheWidgetSet) {
  build();
  // Asks the style database what a widget in the given state would get, with no widget needed. An
  // empty state list gives the normal look.
  auto lookup = [&](const char* style, const char* option, std::vector<std::string> state = {}) {
    return interp_->call({"ttk::style", "lookup", style, option, state}).str();
  };
  EXPECT_EQ(interp_->call({"ttk::style", "theme", "use"}).str(), "clam");
  EXPECT_EQ(lookup("Treeview.Heading", "-background"), themed() ? "#242B36" : "#171B22");
  EXPECT_EQ(lookup("Treeview.Heading", "-background", {"active"}), "#171B22");
  // The disabled compare button differs from the enabled one in face and text.
  EXPECT_EQ(lookup("Compare.TButton", "-background", {"disabled"}), "#24272d");
  EXPECT_EQ(lookup("Compare.TButton", "-foreground", {"disabled"}), "#6f7782");
  EXPECT_EQ(lookup("Compare.TButton", "-background"), palette().ACCENT);
  EXPECT_EQ(lookup("Compare.TButton", "-foreground"), "#FBF9F9");
  EXPECT_EQ(lookup("Compare.TButton", "-background", {"pressed"}), palette().ACCENT_HI);
  // Pointer over a disabled button: it stays disabled-looking.
  EXPECT_EQ(lookup("Compare.TButton", "-background", {"disabled", "active"}), "#24272d");
  EXPECT_EQ(lookup("Treeview", "-background", {"selected"}), "#2f5aa6");
  EXPECT_EQ(lookup("Treeview", "-rowheight"), "26");
  // The layout holds the tree area alone, without the field and padding elements of the standard
  // one, so no border is drawn round the table.
  EXPECT_EQ(interp_->call({"ttk::style", "layout", "Treeview"}).str(), "Treeview.treearea -sticky nswe");
  EXPECT_EQ(lookup("Sash", "-sashthickness"), "6");

  // Themed widgets only on a themed container, and only in the themed set.
  const tk::Widget plain_frame = root_.create("ttk::frame");
  const tk::Widget themed_frame = tk::themed::Frame(root_);
  tk::Variable text(*interp_, "C:/rev01.xlsx");
  int runs = 0;
  // The container decides as well as the set: on a ttk frame even the themed set gives a ttk
  // button, where the width of 12 counts characters. On a themed frame the button is a canvas and
  // its width of 90 is in pixels.
  const tk::Widget on_plain = _mk_button(GetParam(), plain_frame, "Обзор", [&] { ++runs; }, {{"-width", 12}});
  EXPECT_EQ(on_plain.winfo_text("class"), "TButton");
  on_plain.call("invoke");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(_mk_entry(GetParam(), plain_frame, text).winfo_text("class"), "TEntry");
  if (themed()) {
    const tk::Widget on_themed =
        _mk_button(GetParam(), themed_frame, "Обзор", [&] { ++runs; }, {{"-width", 90}, {"-corner_radius", 10}});
    EXPECT_EQ(on_themed.winfo_text("class"), "Canvas");
    EXPECT_EQ(on_themed.cget("-width").as_int(), 90);
    const tk::Widget entry = _mk_entry(GetParam(), themed_frame, text, {{"-height", 30}});
    EXPECT_EQ(entry.winfo_text("class"), "Frame");
    // The options of the two kinds do not mix. A ttk style is refused by the themed button before
    // it gets to Tcl, while the plain button passes the corner radius on and Tcl itself rejects
    // it, hence the different exceptions.
    EXPECT_THROW(_mk_button(GetParam(), themed_frame, "x", nullptr, {{"-style", "Action.TButton"}}), std::invalid_argument);
  } else {
    EXPECT_EQ(_mk_button(GetParam(), themed_frame, "Обзор", nullptr).winfo_text("class"), "TButton");
    EXPECT_THROW(_mk_button(GetParam(), themed_frame, "x", nullptr, {{"-corner_radius", 10}}), tk::TclError);
  }
}

TEST_P(MainWindowTest, GuardedWidgetStateAndStatusIgnoreWhatIsMissing) {
  build();
  EXPECT_NO_THROW(WindowContext::_safe_widget_state(tk::Widget(), "normal"));
  // The handle still holds the path of the destroyed widget, so it is not empty; configuring it
  // would be a Tcl error, which the guarded call must swallow.
  const tk::Widget gone = root_.create("frame");
  gone.destroy();
  EXPECT_NO_THROW(WindowContext::_safe_widget_state(gone, "normal"));
  WindowContext::_safe_widget_state(control(7), "disabled");
  EXPECT_EQ(control(7).cget("-state").str(), "disabled");
  if (themed()) {
    WindowContext::_safe_widget_state(probe().inspector().pdf_button(), "normal");
    EXPECT_EQ(probe().inspector().pdf_button().cget("-state").str(), "normal");
  }

  // No text clears the status, and blanks and line feeds round a text are cut off, as the next
  // case shows.
  ctx()._set_status(std::nullopt);
  EXPECT_EQ(ctx().status_text(), "");
  ctx()._set_status("  Rev01 загружена \n");
  EXPECT_EQ(ctx().status_text(), "Rev01 загружена");
  EXPECT_EQ(root_.title(), "ZELPAN-TRV - Анализ изменений ревизий - КМД");
}

// Runs each fixture test twice. The widget set's name becomes part of the test name, so it has to
// be unique and made of letters, digits or underscores, or the test framework rejects it.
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
  const testing::WindowProbe probe(window);
  TaskClient& client = probe.worker().client();
  // 700 ms is short of the 900 ms delay, so the warm-up must still be pending and no process
  // started.
  pump(*interp, 700);
  EXPECT_TRUE(client.warmup_pending());
  EXPECT_FALSE(client.has_worker());
  EXPECT_TRUE(pump_until(*interp, [&] { return client.has_worker(); }, 3000));
  EXPECT_TRUE(client.task_worker_preloaded());
  EXPECT_FALSE(client.warmup_pending());
  // Waits until the warm-up task has been answered, so that the shutdown below meets an idle
  // worker and not one in the middle of a task.
  EXPECT_TRUE(pump_until(*interp, [&] { return client.pending_task_ids().empty(); }, 10000));

  probe.worker()._shutdown_task_worker();
  EXPECT_FALSE(client.has_worker());
  probe.busy()._begin_busy();
  // The scheduled warm-up is used up by now, so the method is called directly: once while busy,
  // where it must do nothing, and once after the busy state ends, where it must start a new worker
  // although one ran before.
  probe.worker()._warmup_task_worker();
  EXPECT_FALSE(client.has_worker());

  probe.busy()._finish_busy_state("idle");
  probe.worker()._warmup_task_worker();
  EXPECT_TRUE(client.has_worker());
  // The process id is taken while the worker runs, for the check after the window is closed.
  const std::optional<std::int64_t> pid = client.worker_pid();
  ASSERT_TRUE(pid);
  interp->after(50, [&] { testing::send_close_request(root); });
  interp->run();
  EXPECT_FALSE(client.has_worker());
  // Signal 0 sends nothing and just tests whether the process exists. A worker that had ended but
  // was not waited for would still count as existing, so a failing call shows both that it ended
  // and that it was collected.
  EXPECT_NE(::kill(static_cast<pid_t>(*pid), 0), 0);  // gone and reaped
}

}  // namespace
}  // namespace zelpan
