/*
 * Puts up real dialogs under both widget sets and checks what they show, where they stand and
 * which key they return. A show call blocks until the dialog is answered, so an observer installed
 * beforehand receives the open dialog, copies its state into a Seen and starts a timer that clicks
 * a button or asks the window to close. The expectations then run on the copied values, after the
 * widgets have gone. The observer is state shared by the tests: it must be set before the show
 * call and cleared afterwards. The last tests check button lists, kinds and path opening without a
 * dialog.
 */
#include "tk/dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/opener.h"
#include "support/gui/gui_support.h"
#include "support/temp_dir.h"
#include "tk/rounded_button.h"
#include "tk/themed.h"
#include "tk/widget_set.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using namespace dialogs;
using testing::click;
using testing::hostile_texts;
using testing::new_interp;
using testing::pump;
using testing::send_close_request;
using testing::trap_file;
using tk::WidgetSet;

// ---- reading what a dialog shows, in either widget set ----

tk::Obj first_item(const tk::Widget& canvas, std::string_view type) {
  // Tk lists canvas items from the bottom of the stacking order up, so the lowest item of the type
  // wins when there are several.
  for (const tk::Obj& id : canvas.call("find", {"all"}).elements()) {
    if (canvas.call("type", {id}).str() == type) return id;
  }
  // A canvas without such an item gives an empty object, not an error.
  return {};
}

// The Tk class decides how the readers below ask: drawn widgets keep text and colours in canvas
// items, the others in their own options.
bool is_canvas(const tk::Widget& w) { return w.winfo_text("class") == "Canvas"; }

// A canvas has no -text option, so the caption comes from its lowest text item.
std::string text_of(const tk::Widget& w) {
  return is_canvas(w) ? w.call("itemcget", {first_item(w, "text"), "-text"}).str() : w.cget("-text").str();
}

// For a text item -fill is the colour of the letters, which a plain widget calls -fg.
std::string text_colour_of(const tk::Widget& w) {
  return is_canvas(w) ? w.call("itemcget", {first_item(w, "text"), "-fill"}).str() : w.cget("-fg").str();
}

// The polygon is the shape drawn behind the caption. The canvas's own -bg would give the colour
// around that shape instead.
std::string fill_of(const tk::Widget& w) {
  return is_canvas(w) ? w.call("itemcget", {first_item(w, "polygon"), "-fill"}).str() : w.cget("-bg").str();
}

// The font is split as a Tcl list, so a family name with a space in it stays one element: {Segoe
// UI} 12 bold gives three.
std::vector<std::string> font_of(const tk::Widget& w) {
  return (is_canvas(w) ? w.call("itemcget", {first_item(w, "text"), "-font"}) : w.cget("-font")).strings();
}

// Looks for a whole list element, so a family whose name merely contains the word does not count
// as bold.
bool bold(const tk::Widget& w) {
  const std::vector<std::string> f = font_of(w);
  return std::find(f.begin(), f.end(), "bold") != f.end();
}

// Pixels, with x and y as the window's place on the screen. A part that could not be read stays 0.
struct Geometry {
  long long w = 0, h = 0, x = 0, y = 0;
};

// Tk computes layout in idle callbacks. Without running them first, a new window could still
// report a size from before its content was laid out.
Geometry geometry_of(const tk::Window& window) {
  window.interp().update_idletasks();
  Geometry g;
  // "520x240+340+310" gives w 520, h 240, x 340 and y 310. A window left of the screen reads
  // "+-5", which %lld after the literal plus takes as -5.
  std::sscanf(window.geometry().c_str(), "%lldx%lld+%lld+%lld", &g.w, &g.h, &g.x, &g.y);
  return g;
}

// Plain copies of what an open dialog showed. They hold no widget handles, so they can be checked
// after the dialog has been destroyed.
struct Seen {
  std::string window_title, heading, badge, glyph, glyph_fill, message, message_colour;
  bool has_detail = false;
  std::string detail, detail_colour;
  long long message_wrap = 0;
  long long message_reqwidth = 0, message_width = 0;  // what the message asks for and what it has
  std::vector<std::string> keys, labels, fills;
  // Each button's width as drawn, as the layout gives it, and as its caption needs (the width given, or
  // the caption's measured width with its padding where that is more).
  std::vector<long long> widths, xs, given_widths, fitted_widths;
  std::vector<bool> bolds;
  Geometry geometry;
  long long reqwidth = 0, reqheight = 0;
  bool created_root = false;
  bool topmost = false;
  std::string transient_for;
  std::string default_key;
  WidgetSet set = WidgetSet::kPlain;
};

// Must run while the dialog is open, since nearly every value is asked from a live widget. It
// fills a new Seen each time, so a test may reuse one variable without button lists piling up.
Seen look(const OpenDialog& d) {
  Seen s;
  s.set = d.widget_set;
  s.created_root = d.created_root;
  s.default_key = d.default_key;
  s.window_title = d.window.title();
  s.heading = text_of(d.title);
  s.badge = text_of(d.badge);
  s.glyph = text_of(d.glyph);
  s.glyph_fill = fill_of(d.glyph);
  s.message = text_of(d.message);
  s.message_colour = text_colour_of(d.message);
  s.message_wrap = d.message.cget("-wraplength").as_int();
  s.has_detail = d.detail.has_value();
  if (d.detail) {
    s.detail = text_of(*d.detail);
    s.detail_colour = text_colour_of(*d.detail);
  }
  // Button positions are read in the loop below, so the pending layout has to be finished first.
  d.interp->update_idletasks();
  for (const OpenDialog::Button& b : d.buttons) {
    s.keys.push_back(b.key);
    s.labels.push_back(b.widget.text());
    s.fills.push_back(fill_of(b.widget));
    s.widths.push_back(b.widget.cget("-width").as_int());
    s.given_widths.push_back(b.width);
    long long caption_w = 0;
    // The caption is measured in the font its text item really uses, so the result follows
    // whichever family is installed on the machine.
    for (const tk::Obj& id : b.widget.call("find", {"all"}).elements()) {
      if (b.widget.call("type", {id}).str() != "text") continue;
      caption_w = d.interp->call({"font", "measure", b.widget.call("itemcget", {id, "-font"}), b.widget.text()}).as_int();
    }
    // The given width is a minimum: 116 stays 116 for a short caption, while a caption measuring
    // 130 needs 130 plus the padding on both sides.
    s.fitted_widths.push_back(std::max<long long>(b.width, caption_w + 2 * tk::kCaptionPadX));
    s.xs.push_back(b.widget.winfo("x"));
    s.bolds.push_back(bold(b.widget));
    // Checked here, so each dialog that passes through look() has its button captions tested for
    // colour, whatever else the test is about.
    EXPECT_EQ(text_colour_of(b.widget), FG);
  }
  s.geometry = geometry_of(d.window);
  s.message_reqwidth = d.message.winfo("reqwidth");
  s.message_width = d.message.winfo("width");
  s.reqwidth = d.window.winfo("reqwidth");
  s.reqheight = d.window.winfo("reqheight");
  s.topmost = d.window.attribute("-topmost").as_bool();
  s.transient_for = d.window.wm("transient").str();
  return s;
}

// How the test answers a dialog once it is up.
struct Answer {
  // kPress clicks the button with this key. kClose sends the window a close request and ignores
  // the key.
  enum Kind { kPress, kClose } kind;
  std::string key;
};

Answer press(std::string key) { return {Answer::kPress, std::move(key)}; }
Answer close_window() { return {Answer::kClose, {}}; }

// Shows a dialog through `show`, looks at it when it is up and answers it; returns what `show` returned.
template <class Show>
auto answered(Show show, const Answer& answer, Seen* seen = nullptr,
              std::function<void(const OpenDialog&)> extra = nullptr) {
  // The closure copies the answer and the `seen` pointer, so the Seen itself has to outlive the
  // show call.
  set_dialog_observer([=](const OpenDialog& d) {
    if (seen) *seen = look(d);
    if (extra) extra(d);
    // The timer fires after this observer has returned, so it works on its own copies of the
    // window and button handles.
    const tk::Window window = d.window;
    std::vector<OpenDialog::Button> buttons = d.buttons;
    // Answering from a timer lets the dialog finish opening and enter its event loop, as it would
    // with a user.
    d.interp->after(30, [=] {
      if (answer.kind == Answer::kClose) {
        send_close_request(window);
        return;
      }
      // Keys are compared exactly. If no button carries the key, nothing is clicked and nothing
      // here ends the dialog, so the test would hang.
      for (const OpenDialog::Button& b : buttons) {
        if (b.key == answer.key) click(b.widget);
      }
    });
  });
  // Blocks until the timer above has answered. The observer is removed only afterwards, so that it
  // does not see dialogs shown later by other means.
  auto result = show();
  set_dialog_observer(nullptr);
  return result;
}

// Each TEST_P runs once for the themed and once for the plain set. The fixture owns the
// interpreter that the parent window lives in.
class DialogTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  // The set is selected before parent() creates an interpreter, because the root window is built
  // according to it.
  void SetUp() override { tk::select_widget_set(GetParam()); }
  // Clears an observer that a test installed by itself, or that stayed behind when a show call
  // threw.
  void TearDown() override { set_dialog_observer(nullptr); }

  // A main window of the chosen set, placed where the test says.
  tk::Window parent(const std::string& geometry = "900x600+200+100") {
    // A second call replaces the interpreter, and with it the windows made in the earlier one.
    interp_ = new_interp();
    // The root follows what choose_widget_set answers for this interpreter, not the test parameter
    // directly.
    const WidgetSet set = tk::choose_widget_set(*interp_);
    root_ = set == WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
    root_.geometry(geometry);
    // The new size and position take effect through the event loop. Dialogs are centred on the
    // parent's geometry, so it has to be settled before a test shows one.
    interp_->update();
    pump(*interp_, 20);
    return root_;
  }

  // root_ is only a handle into this interpreter. It is declared second and so is destroyed first.
  std::unique_ptr<tk::Interp> interp_;
  tk::Window root_;
};

// The lambda may capture by reference because answered() calls it before returning. The default
// title and message suit tests that look at something else.
std::string show(const tk::Widget* parent, const DialogOptions& options, const Answer& answer, Seen* seen = nullptr,
                 std::string_view title = "Заголовок", std::string_view message = "Сообщение") {
  return answered([&] { return show_zelpan_dialog(parent, title, message, options); }, answer, seen);
}

TEST_P(DialogTest, EmptyButtonListGivesOneOkThatIsAlsoTheDefault) {
  const tk::Window root = parent();
  Seen seen;
  // The window is closed without a click, so the returned "ok" is the default key taken from the
  // filled-in button.
  EXPECT_EQ(show(&root, {.buttons = {}}, close_window(), &seen), "ok");
  EXPECT_EQ(seen.keys, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(seen.default_key, "ok");
  EXPECT_EQ(seen.set, GetParam());
}

TEST_P(DialogTest, YesNoStandLeftToRightAndClosingMeansNo) {
  const tk::Window root = parent();
  Seen seen;
  // No default key is given here. Closing has to give "no" because of the button list, so that
  // dismissing a question never counts as consent.
  EXPECT_EQ(show(&root, {.kind = "question", .buttons = {"yes", "no"}}, close_window(), &seen), "no");
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"Да", "Нет"}));
  ASSERT_EQ(seen.xs.size(), 2u);
  EXPECT_LT(seen.xs[0], seen.xs[1]);
  // The primary button is told apart twice, by the accent fill and by a bold caption. The other
  // one has neither.
  EXPECT_EQ(seen.fills, (std::vector<std::string>{std::string(ACCENT), std::string(SECONDARY)}));
  EXPECT_EQ(seen.bolds, (std::vector<bool>{true, false}));
  EXPECT_EQ(show(&root, {.buttons = {"yes", "no"}}, press("yes")), "yes");
}

TEST_P(DialogTest, ButtonTableWidthsPrimaryAndUnknownKeys) {
  const tk::Window root = parent();
  Seen seen;
  // A pair carries its own caption, while a bare string gets one looked up from its key. The two
  // forms may be mixed in a list.
  EXPECT_EQ(show(&root, {.buttons = {{"open", "Открыть файл"}, {"ok", "OK"}}}, press("open"), &seen), "open");
  EXPECT_EQ(seen.given_widths, (std::vector<long long>{144, 116}));
  // The drawn width may exceed the 144 or 116 given when the installed font runs wide, so it is
  // compared with the fitted width and not with those numbers.
  EXPECT_EQ(seen.widths, seen.fitted_widths);
  EXPECT_EQ(seen.fills, (std::vector<std::string>{std::string(ACCENT), std::string(ACCENT)}));
  EXPECT_EQ(seen.bolds, (std::vector<bool>{true, true}));

  // "later" is not a known key: it serves as its own caption, gets the ordinary width and
  // secondary fill, and is still returned when pressed.
  EXPECT_EQ(show(&root, {.buttons = {"retry", "cancel", "close", "exit", "later"}}, press("later"), &seen), "later");
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"Повторить", "Отмена", "Закрыть", "Выход", "later"}));
  EXPECT_EQ(seen.given_widths, (std::vector<long long>(5, 116)));
  EXPECT_EQ(seen.widths, seen.fitted_widths);
  EXPECT_EQ(seen.fills, (std::vector<std::string>{std::string(ACCENT), std::string(SECONDARY), std::string(SECONDARY),
                                                  std::string(SECONDARY), std::string(SECONDARY)}));
  // A label lookup is exact: "OK" as a key is not "ok".
  EXPECT_EQ(show(&root, {.buttons = {"OK"}}, press("OK"), &seen), "OK");
  // The caption "OK" looks the same as for the known key, so only the secondary fill shows that
  // the lookup failed.
  EXPECT_EQ(seen.fills, (std::vector<std::string>{std::string(SECONDARY)}));

  // The empty key returns the default key.
  EXPECT_EQ(show(&root, {.buttons = {{"", "Пусто"}, "no"}, .default_key = "cancel"}, press(""), &seen), "cancel");
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"Пусто", "Нет"}));
}

TEST_P(DialogTest, KindsInAnyCaseChooseGlyphAndDisc) {
  const tk::Window root = parent();
  struct Case {
    std::string kind;
    std::string glyph;
    std::string_view fill;
  };
  // Letter case does not matter, and an unknown or empty kind falls back to the look of "info"
  // instead of failing.
  const Case cases[] = {
      {"info", "?", ACCENT},    {"Question", "?", ACCENT},      {"SUCCESS", "\u2713", SUCCESS},
      {"WARNING", "!", WARNING}, {"error", "\u00d7", DANGER},    {"fatal", "?", ACCENT},
      {"", "?", ACCENT},
  };
  for (const Case& c : cases) {
    Seen seen;
    show(&root, {.kind = c.kind}, press("ok"), &seen);
    EXPECT_EQ(seen.glyph, c.glyph) << c.kind;
    EXPECT_EQ(seen.glyph_fill, c.fill) << c.kind;
  }
}

TEST_P(DialogTest, TitleFallsBackToTheProductNameAndTheBadgeAlwaysShowsIt) {
  const tk::Window root = parent();
  Seen seen;
  // An empty title is replaced in both the window's title bar and the heading. With a title given,
  // only the badge keeps the product name.
  show(&root, {}, press("ok"), &seen, "");
  EXPECT_EQ(seen.window_title, "ZELPAN-TRV");
  EXPECT_EQ(seen.heading, "ZELPAN-TRV");
  EXPECT_EQ(seen.badge, "ZELPAN-TRV");
  show(&root, {}, press("ok"), &seen, "Ошибка загрузки");
  EXPECT_EQ(seen.window_title, "Ошибка загрузки");
  EXPECT_EQ(seen.heading, "Ошибка загрузки");
  EXPECT_EQ(seen.badge, "ZELPAN-TRV");
}

TEST_P(DialogTest, DetailOnlyWhenGivenAndTextsWrapAtMaxWidthLess130) {
  const tk::Window root = parent();
  const std::string long_text =
      "Профили Rev01 и Rev02 различаются: строки будут сопоставлены по ключу, выбранному для Rev01, "
      "и часть столбцов может не участвовать в сравнении.";
  Seen seen;
  // The default maximum of 700 less 130 gives 570. Setting min_width to 0 takes away the fixed
  // window width, which would otherwise narrow the wrap further.
  show(&root, {.min_width = 0}, press("ok"), &seen, "Заголовок", long_text);
  EXPECT_FALSE(seen.has_detail);
  EXPECT_EQ(seen.message_colour, FG);
  EXPECT_EQ(seen.message_wrap, 570);
  // A wider maximum moves the wrap with it: 800 less 130 is 670.
  show(&root, {.detail = "Строка 12: пустая марка", .min_width = 0, .max_width = 800}, press("ok"), &seen);
  ASSERT_TRUE(seen.has_detail);
  EXPECT_EQ(seen.detail, "Строка 12: пустая марка");
  EXPECT_EQ(seen.detail_colour, MUTED);
  EXPECT_EQ(seen.message_wrap, 670);
}

// The window is exactly 520 px wide, which leaves the text column less than the 570 px wrap length: the
// texts wrap at the column's width, so that no line runs past the window's edge.
TEST_P(DialogTest, LongTextsStayInsideTheFixedWidth) {
  const tk::Window root = parent();
  const std::string long_text =
      "Профили Rev01 и Rev02 различаются: строки будут сопоставлены по ключу, выбранному для Rev01, "
      "и часть столбцов может не участвовать в сравнении.";
  Seen seen;
  show(&root, {.detail = long_text}, press("ok"), &seen, "Заголовок", long_text);
  EXPECT_EQ(seen.geometry.w, 520);
  EXPECT_LT(seen.message_wrap, 570);
  // A label that asks for more than it has would be cut off at the edge, so this is the actual
  // test that the text fits.
  EXPECT_LE(seen.message_reqwidth, seen.message_width);
  // The height follows the wrapped text. A height settled before wrapping would differ from what
  // the layout now asks for.
  EXPECT_EQ(seen.geometry.h, seen.reqheight);
}

TEST_P(DialogTest, OverAParentTheDialogIsCentredButNeverLeftOrAboveIt) {
  const tk::Window root = parent("1000x700+100+80");
  Seen seen;
  show(&root, {}, press("ok"), &seen);
  EXPECT_EQ(seen.geometry.w, 520);
  // 100 + (1000 - 520) / 2 puts the left edge at 340. Vertically, a dialog 240 high would start at
  // 80 + (700 - 240) / 2 = 310.
  EXPECT_EQ(seen.geometry.x, 100 + (1000 - 520) / 2);
  EXPECT_EQ(seen.geometry.y, 80 + (700 - seen.geometry.h) / 2);
  EXPECT_FALSE(seen.created_root);
  EXPECT_EQ(seen.transient_for, ".");

  // The parent is now smaller than the dialog. Centring a dialog 400 wide would give 50 + (300 -
  // 400) / 2 = 0, so the position is held at the parent's own corner, 50 and 60.
  root.geometry("300x100+50+60");
  interp_->update();
  show(&root, {.min_width = 0}, press("ok"), &seen);
  EXPECT_EQ(seen.geometry.w, seen.reqwidth);
  EXPECT_EQ(seen.geometry.x, 50);
  EXPECT_EQ(seen.geometry.y, 60);
  EXPECT_EQ(interp_->call({"winfo", "children", "."}).str(), "");  // nothing of the dialogs is left
}

// Without a live parent the dialog makes its own root window, centred on the screen, and nothing of it
// remains once it has closed.
TEST_P(DialogTest, WithoutParentTheDialogHasItsOwnRootAndLeavesNothing) {
  // Other root windows may exist in the process, so the counts are compared with this one and not
  // with fixed numbers.
  const int roots = tk::live_root_windows();
  int roots_while_open = 0;
  Seen seen;
  // The extra callback runs inside the observer, while the dialog is up. That is the one moment
  // when its root can be counted.
  const std::string key = answered(
      [] { return show_zelpan_dialog(nullptr, "", "Без родителя", {.buttons = {"yes", "no"}}); }, close_window(),
      &seen, [&](const OpenDialog&) { roots_while_open = tk::live_root_windows(); });
  EXPECT_EQ(key, "no");
  EXPECT_TRUE(seen.created_root);
  EXPECT_EQ(roots_while_open, roots + 1);
  EXPECT_EQ(tk::live_root_windows(), roots);
  EXPECT_EQ(seen.geometry.w, 520);
  // A parent that has been destroyed counts as none.
  const tk::Window root = parent();
  const tk::Window gone = tk::Window::create_toplevel(root);
  gone.destroy();
  // The pointer is not null here, but the window behind it has gone. The dialog must check that
  // the window exists, not only that it was given one.
  show(&gone, {}, press("ok"), &seen);
  EXPECT_TRUE(seen.created_root);
  const long long screen_w = root.winfo("screenwidth");
  const long long screen_h = root.winfo("screenheight");
  // On a screen 1280 wide x is 380. On one narrower than the dialog the difference is negative,
  // and x stays at 0.
  EXPECT_EQ(seen.geometry.x, std::max(0LL, (screen_w - 520) / 2));
  EXPECT_EQ(seen.geometry.y, std::max(0LL, (screen_h - seen.geometry.h) / 2));
}

TEST_P(DialogTest, ReturnAndEscapeDoNothing) {
  const tk::Window root = parent();
  bool open_after_keys = false;
  // The test sets its own observer because answered() would click at once, and the keys have to be
  // tried before any click.
  set_dialog_observer([&](const OpenDialog& d) {
    const tk::Window window = d.window;
    const OpenDialog::Button yes = d.buttons.front();
    d.interp->after(20, [&, window, yes] {
      // Each key goes to the window and to the first button, since a binding on either could close
      // the dialog.
      for (const char* key : {"Return", "Escape", "KP_Enter"}) {
        window.interp().call({"event", "generate", window.path(), "<KeyPress>", "-keysym", key});
        window.interp().call({"event", "generate", yes.widget.path(), "<KeyPress>", "-keysym", key});
      }
      // The wait gives a handler set off by the keys time to close the window before its existence
      // is checked. The click then ends the dialog.
      window.interp().after(30, [&, window, yes] {
        open_after_keys = window.exists();
        click(yes.widget);
      });
    });
  });
  EXPECT_EQ(show_zelpan_dialog(&root, "Вопрос", "Удалить?", {.buttons = {"yes", "no"}}), "yes");
  EXPECT_TRUE(open_after_keys);
}

// Without a window manager (Xvfb) Tk's request to drop the attribute has nobody to act on it, so the test
// looks at the request: the attribute is set when the window appears, and the timer that clears it runs
// 250 ms later, also when the dialog is gone by then.
TEST_P(DialogTest, AlwaysOnTopForTheFirst250MillisecondsOnly) {
  const tk::Window root = parent();
  bool topmost_when_shown = false;
  bool reset_pending_at_first = false;
  bool reset_pending_later = true;
  set_dialog_observer([&](const OpenDialog& d) {
    const tk::Window window = d.window;
    const OpenDialog::Button ok = d.buttons.front();
    // The handle is copied so that the timer can still be asked about after the observer returns.
    const tk::TimerHandle reset = d.topmost_reset;
    reset_pending_at_first = reset.pending();
    d.interp->after(100, [&, window] { topmost_when_shown = window.attribute("-topmost").as_bool(); });
    // The two timers stand on either side of the 250 ms: at 100 the attribute is still set, at 300
    // the reset must have run.
    d.interp->after(300, [&, ok, reset] {
      reset_pending_later = reset.pending();
      click(ok.widget);
    });
  });
  show_info(&root, "Готово", "Файл сохранён");
  EXPECT_TRUE(topmost_when_shown);
  EXPECT_TRUE(reset_pending_at_first);
  EXPECT_FALSE(reset_pending_later);

  // An exception in a timer handler ends up in the log, so an unchanged log size shows that the
  // late timer coped with the missing window.
  const std::size_t log_size = testing::test_log().size();
  show(&root, {}, press("ok"));  // closed at once; its timer fires on a window that is gone
  // The dialog closes after about 30 ms, so another 300 ms is enough for its 250 ms timer to fire.
  pump(*interp_, 300);
  EXPECT_EQ(testing::test_log().size(), log_size);
}

TEST_P(DialogTest, HostileTextsAreShownAndReturnedUnchanged) {
  const tk::Window root = parent();
  const std::vector<std::string> texts = hostile_texts();
  const std::string title = texts[10];
  const std::string message = texts[0] + " " + texts[1];
  const std::string detail = texts[4] + texts[2];
  // The same text serves as key and, being a bare string, as caption, so it travels through both
  // paths. The other button has a separate text for each.
  const std::string key = texts[0];
  Seen seen;
  const std::string result = answered(
      [&] {
        return show_zelpan_dialog(&root, title, message,
                                  {.buttons = {{texts[3], texts[9]}, key}, .detail = detail});
      },
      press(key), &seen);
  EXPECT_EQ(result, key);
  EXPECT_EQ(seen.window_title, title);
  EXPECT_EQ(seen.heading, title);
  EXPECT_EQ(seen.message, message);
  EXPECT_EQ(seen.detail, detail);
  EXPECT_EQ(seen.keys, (std::vector<std::string>{texts[3], key}));
  EXPECT_EQ(seen.labels, (std::vector<std::string>{texts[9], key}));
  interp_->update();
  // The trap file would appear if a command embedded in one of the texts had been run.
  EXPECT_FALSE(fs::exists(trap_file()));
}

TEST_P(DialogTest, ShortcutsFixKindButtonsAndResults) {
  const tk::Window root = parent();
  Seen seen;
  // The shortcuts pass no button list or kind from outside, so glyph, fill and captions show what
  // each of them fixed.
  EXPECT_EQ(answered([&] { return show_info(&root, "Инфо", "Текст", "Подробности"); }, press("ok"), &seen), "ok");
  EXPECT_EQ(seen.glyph, "?");
  EXPECT_EQ(seen.detail, "Подробности");
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(seen.given_widths, (std::vector<long long>{116}));
  EXPECT_EQ(seen.widths, seen.fitted_widths);
  EXPECT_EQ(answered([&] { return show_info(&root, "Инфо", "Текст"); }, close_window(), &seen), "ok");
  EXPECT_FALSE(seen.has_detail);
  EXPECT_EQ(answered([&] { return show_warning(&root, "Внимание", "Текст"); }, close_window(), &seen), "ok");
  EXPECT_EQ(seen.glyph_fill, WARNING);
  EXPECT_EQ(answered([&] { return show_error(&root, "Ошибка", "Текст"); }, press("ok"), &seen), "ok");
  EXPECT_EQ(seen.glyph_fill, DANGER);

  // Only "yes" gives true. The "no" button and closing the window are not told apart by the
  // caller.
  EXPECT_TRUE(answered([&] { return ask_yes_no(&root, "Вопрос", "Продолжить?"); }, press("yes"), &seen));
  EXPECT_EQ(seen.glyph_fill, ACCENT);
  EXPECT_FALSE(answered([&] { return ask_yes_no(&root, "Вопрос", "Продолжить?"); }, press("no")));
  EXPECT_FALSE(answered([&] { return ask_yes_no(&root, "Вопрос", "Продолжить?"); }, close_window()));

  const std::string path = "/tmp/Отчёт сравнения.xlsx";
  // True means that the open button was pressed. OK and closing the window both give false.
  EXPECT_TRUE(answered([&] { return show_file_ready(&root, "Экспорт", "Файл сохранён", path); }, press("open"), &seen));
  EXPECT_EQ(seen.glyph, "\u2713");
  EXPECT_EQ(seen.glyph_fill, SUCCESS);
  EXPECT_EQ(seen.detail, path);
  EXPECT_EQ(seen.labels, (std::vector<std::string>{"Открыть файл", "OK"}));
  EXPECT_EQ(seen.geometry.w, 620);
  EXPECT_LE(seen.message_wrap, 630);
  EXPECT_LE(seen.message_reqwidth, seen.message_width);
  EXPECT_FALSE(answered([&] { return show_file_ready(&root, "Экспорт", "Файл сохранён", path); }, press("ok")));
  // An empty path leaves out the detail line altogether, instead of showing a blank one.
  EXPECT_FALSE(answered([&] { return show_file_ready(&root, "Экспорт", "Файл сохранён", ""); }, close_window(), &seen));
  EXPECT_FALSE(seen.has_detail);
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, DialogTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           // The name becomes part of each test's name, which makes it plain in
                           // the output which widget set failed.
                           return std::string(tk::widget_set_name(info.param));
                         });

TEST(DialogButtonsTest, NormalizeAndLabels) {
  EXPECT_EQ(normalize_buttons({}), (std::vector<std::pair<std::string, std::string>>{{"ok", "OK"}}));
  // Order and keys are kept as given. "Yes" differs from "yes" only in case, yet stays a separate
  // button captioned by its own key.
  EXPECT_EQ(normalize_buttons({"yes", {"open", "Открыть"}, "Yes", "x"}),
            (std::vector<std::pair<std::string, std::string>>{{"yes", "Да"}, {"open", "Открыть"}, {"Yes", "Yes"},
                                                              {"x", "x"}}));
  EXPECT_EQ(button_label("open"), "Открыть файл");
  EXPECT_EQ(kind_meta("ErRoR").glyph, "\u00d7");
}

// Records targets instead of starting a program, so the test can see exactly what would have been
// opened.
class FakeOpener : public platform::Opener {
 public:
  void open(const std::string& target) override { targets.push_back(target); }
  std::vector<std::string> targets;
};

TEST(DialogOpenPathTest, EmptyDoesNothingMissingFailsExistingOpens) {
  FakeOpener fake;
  // Declared after the fake, so it is destroyed first and the replacement ends while the fake
  // still exists.
  platform::ScopedOpener scoped(fake);
  testing::TempDir dir;
  testing::write_bytes(dir / "BOM_Compare_Result.xlsx", "x");
  open_path("");
  // The missing file is refused before the opener is reached, which is why the list below holds
  // one target and not two.
  EXPECT_THROW(open_path((dir / "нет.xlsx").string()), platform::OpenError);
  open_path((dir / "BOM_Compare_Result.xlsx").string());
  EXPECT_EQ(fake.targets, (std::vector<std::string>{(dir / "BOM_Compare_Result.xlsx").string()}));
}

}  // namespace
}  // namespace zelpan
