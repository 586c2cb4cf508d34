/*
 * Shows one support dialog with the contact details and buttons to write a mail, copy the address
 * or close. Opening it either brings the existing window forward or creates a new one, and the
 * stored dialog handle decides which. The body is built with themed or plain widgets, and both
 * builders share the same contact text, actions and close callback. The mail action gathers
 * subject and body from the context, turns them into a link and hands it to the system, falling
 * back to a message with the address. Closing releases the grab, destroys the window and clears
 * the handle, so the next opening starts afresh.
 */
#include "ui/support_window.h"

#include <exception>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/opener.h"
#include "tk/dialogs.h"
#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/widget_factory.h"
#include "view/contact_links.h"

namespace zelpan {

namespace {

constexpr std::string_view kSupportTitle = "Поддержка ZELPAN-TRV";
constexpr std::string_view kSupportLead =
    "Если ведомость обработана некорректно или есть вопрос по работе программы, отправьте письмо разработчику. "
    "Желательно приложить ведомости и скриншот.";

}  // namespace

SupportWindow::SupportWindow(WindowContext& ctx) : ctx_(ctx) {}

// Contacts that are blank after trimming get no line. With only a mail address and Telegram set,
// the result is two lines with one line break between them and none at the end; with nothing set
// it is an empty string.
std::string SupportWindow::_support_contact_lines() const {
  std::vector<std::string> lines;
  const std::string_view phone = trim(ctx_.contact_settings().support_phone);
  const std::string_view email = trim(ctx_.contact_settings().support_email);
  const std::string_view telegram = trim(ctx_.contact_settings().support_telegram);
  if (!phone.empty()) lines.push_back("Телефон: " + std::string(phone));
  if (!email.empty()) lines.push_back("Почта: " + std::string(email));
  if (!telegram.empty()) lines.push_back("Telegram: " + std::string(telegram));
  return join(lines, "\n");
}

std::string SupportWindow::_support_mail_subject() const { return "ZELPAN-TRV — вопрос по программному обеспечению"; }

// Builds the letter as a form to fill in. A missing version or profile is replaced by a
// placeholder text, but a missing website drops its line altogether, so the body has 16 lines
// without a site and 17 with one. Empty entries in the lists are the blank lines of the form.
std::string SupportWindow::_support_mail_body() const {
  const std::string_view version = trim(ctx_.app_version());
  const std::string_view profile = trim(ctx_.state().active_display_id);
  const std::string site = ctx_._program_website();
  std::vector<std::string> lines = {
      "Здравствуйте.",
      "",
      "Версия программы: " + (version.empty() ? std::string("не определена") : std::string(version)),
      "Профиль ведомости: " + (profile.empty() ? std::string("не определён") : std::string(profile)),
  };
  if (!site.empty()) lines.push_back("Сайт: " + site);
  for (const char* line : {"", "Описание вопроса:", "", "Какие ведомости сравнивались:", "1) ", "2) ", "",
                           "Что ожидалось:", "", "Что получилось:", "",
                           "При необходимости приложите к письму ведомости и скриншот."}) {
    lines.emplace_back(line);
  }
  std::string body;
  // Every line is terminated, the last one included, unlike the contact lines, which are only
  // separated.
  for (const std::string& line : lines) body += line + "\n";
  return body;
}

// ---- Actions ----

tk::Flow SupportWindow::_open_support_email() {
  // Without an address there is nothing to open, so the action ends quietly before any link is
  // built.
  const std::string_view address = trim(ctx_.contact_settings().support_email);
  if (address.empty()) return tk::Flow::kBreak;
  try {
    const std::optional<std::string> link =
        _support_mailto_link(address, _support_mail_subject(), _support_mail_body());
    // An address that yields no link is raised as an error here, so it ends in the same log entry
    // and message as a mail client that fails to open.
    if (!link) throw platform::OpenError("адрес почты не годится для ссылки: " + std::string(address));
    platform::open_link(*link);
  } catch (const std::exception& e) {
    WindowContext::logger()->warn("Не удалось открыть почтовый клиент: {}", e.what());
    // The message box is itself a Tk call and may fail. The cause is already in the log by then,
    // so this second failure is dropped rather than thrown out of the button's command.
    try {
      show_info(&ctx_.root(), kSupportTitle, "Почтовый клиент не открылся. Напишите на " + ctx_.contact_settings().support_email + ".");
    } catch (const std::exception&) {
    }
  }
  return tk::Flow::kBreak;
}

void SupportWindow::_copy_support_email() {
  const std::string address(trim(ctx_.contact_settings().support_email));
  if (address.empty()) return;
  try {
    // The status line is written only after the clipboard has taken the address. If the copy
    // throws, the status stays as it was and no success is claimed.
    tk::set_clipboard(ctx_.interp(), address);
    ctx_._set_status("Почта поддержки скопирована: " + address);
  } catch (const std::exception&) {
  }
}

// A failure to open the site leaves only a debug entry in the log; unlike the mail action, it
// shows the user no message.
tk::Flow SupportWindow::_open_program_website() {
  const std::string site = ctx_._program_website();
  if (site.empty()) return tk::Flow::kBreak;
  try {
    platform::open_link(site);
  } catch (const std::exception& e) {
    WindowContext::logger()->debug("Не удалось открыть сайт программы: {}", e.what());
  }
  return tk::Flow::kBreak;
}

// ---- The window ----

tk::Flow SupportWindow::open_support_window() {
  // A filled handle is not enough: the Tk window may have been destroyed by a route other than the
  // close callback, so its existence is checked as well. If either test fails, a new window is
  // built.
  if (!support_dialog_.empty() && support_dialog_.exists()) {
    try {
      // The window is mapped again before it is raised and focused, since raising alone does not
      // bring back an iconified window.
      support_dialog_.wm("deiconify");
      support_dialog_.interp().call({"raise", support_dialog_.path()});
      support_dialog_.focus_force();
      return tk::Flow::kBreak;
    } catch (const std::exception&) {
      // If the old window cannot be brought forward, its handle is forgotten and control falls
      // through to building a new dialog.
      support_dialog_ = {};
    }
  }

  const tk::Window dlg = widget_factory(ctx_.widget_set()).toplevel(ctx_.root(), ctx_.palette().BG);
  support_dialog_ = dlg;
  dlg.title("Поддержка — ZELPAN-TRV");
  try {
    // These limits are optional: if the window manager calls fail, the dialog is still built and
    // usable.
    dlg.resizable(false, false);
    dlg.minsize(600, 340);
  } catch (const std::exception&) {
  }
  // The opening size of 640 by 390 lies above the minimum of 600 by 340. The text wrap width in
  // the builders is matched to this width, so change them together.
  ctx_._center_dialog(dlg, 640, 390);
  dlg.interp().try_call({"wm", "transient", dlg.path(), ctx_.root().path()});
  dlg.grab();

  // One callback serves the title bar, the Escape key and the close button. It holds its own copy
  // of the window handle because it runs long after this method has returned. The grab is released
  // before the window is destroyed, and the member is cleared last so that the next opening does
  // not find a dead window.
  const std::function<void()> close_support = ctx_.guarded([this, dlg] {
    dlg.grab_release();
    dlg.destroy();
    support_dialog_ = {};
  });
  try {
    dlg.protocol("WM_DELETE_WINDOW", close_support);
    dlg.bind("<Escape>", close_support, true);
  } catch (const std::exception&) {
  }

  if (ctx_._has_themed()) {
    _build_support_dialog_themed(dlg, close_support);
  } else {
    _build_support_dialog_plain(dlg, close_support);
  }
  return tk::Flow::kBreak;
}

// Lays out a rounded card inside a transparent frame that provides the outer margin. The card is a
// one-column grid: the text rows come first and the button row sits below them.
void SupportWindow::_build_support_dialog_themed(const tk::Window& dialog, const std::function<void()>& on_close) {
  const Palette& p = ctx_.palette();
  namespace themed = tk::themed;
  tk::Interp& interp = dialog.interp();
  const std::string transparent(themed::kTransparent);
  auto font = [&](int size, std::initializer_list<std::string_view> styles = {}) {
    return tk::font(interp, "Segoe UI", size, styles);
  };

  const themed::Frame outer(dialog, {.fill = transparent});
  outer.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 18}, {"-pady", 18}});
  outer.grid_columnconfigure(0, {{"-weight", 1}});
  const themed::Frame card(outer, {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER, .corner_radius = 18});
  card.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  card.grid_columnconfigure(0, {{"-weight", 1}});

  // One text row of the card. A wrap of 0 leaves the text unwrapped, and above and below are the
  // vertical gaps in pixels. The wrap of 560 is what remains of the 640 window after 18 on each
  // side for the frame and 22 on each side for the label: 640 - 36 - 44 = 560.
  struct Row {
    std::string text;
    std::string colour;
    tk::Obj font;
    int wrap;
    int above;
    int below;
  };
  const Row rows[] = {
      {std::string(kSupportTitle), p.FG, font(20, {"bold"}), 0, 20, 8},
      {std::string(kSupportLead), "#D6E4FF", font(13), 560, 0, 16},
      {_support_contact_lines(), "#EAF2FF", font(14, {"bold"}), 0, 0, 18},
      {"Кнопка ниже откроет почтовый клиент с готовой темой письма и шаблоном описания проблемы.", "#BFD0EA",
       font(12), 560, 0, 18},
  };
  // The counter gives the four texts rows 0 to 3. The button row below is fixed at 4, so adding a
  // text means moving that number too.
  int row_index = 0;
  for (const Row& row : rows) {
    themed::Label(card, {.text = row.text,
                         .text_color = row.colour,
                         .font = row.font,
                         .wraplength = row.wrap,
                         .justify = "left",
                         .anchor = "w"})
        .grid({{"-row", row_index++}, {"-column", 0}, {"-sticky", "w"}, {"-padx", 22},
               {"-pady", tk::list({row.above, row.below})}});
  }

  const themed::Frame buttons(card, {.fill = transparent});
  buttons.grid({{"-row", 4}, {"-column", 0}, {"-sticky", "ew"}, {"-padx", 22}, {"-pady", tk::list({0, 22})}});
  // Column 0 stays empty and takes all spare width, which pushes the buttons to the right edge.
  buttons.grid_columnconfigure(0, {{"-weight", 1}});
  struct SupportButton {
    const char* caption;
    std::function<void()> action;
    int width;
    std::string fill;
    std::string hover;
  };
  // The close callback was wrapped when it was created and is passed on as it is, while the other
  // two actions are wrapped here. Their lambdas discard the flow result, which a button command
  // has no use for.
  const SupportButton entries[] = {
      {"Написать письмо", ctx_.guarded([this] { _open_support_email(); }), 170, p.ACCENT, p.ACCENT_HI},
      {"Скопировать почту", ctx_.guarded([this] { _copy_support_email(); }), 160, p.CARD, "#2c3544"},
      {"Закрыть", on_close, 120, p.CARD, "#2c3544"},
  };
  // Numbering starts after the empty stretching column. The buttons ask for 170 + 160 + 120 plus
  // three gaps of 8, 474 in all, which fits the 560 available.
  int column = 1;
  for (const SupportButton& entry : entries) {
    themed::Button(buttons, entry.caption, entry.action,
                   {.width = entry.width, .height = 34, .fill = entry.fill, .hover = entry.hover, .font = font(12, {"bold"})})
        .grid({{"-row", 0}, {"-column", column++}, {"-sticky", "e"}, {"-padx", tk::list({8, 0})}});
  }
}

// Builds the same content from ttk widgets, stacked by pack instead of a grid. It has no line
// explaining the mail button, and colours come from the ttk styles rather than from the palette
// directly.
void SupportWindow::_build_support_dialog_plain(const tk::Window& dialog, const std::function<void()>& on_close) {
  tk::Interp& interp = dialog.interp();
  const tk::Widget frame = dialog.create("ttk::frame", {{"-padding", 18}}, "body");
  frame.pack({{"-fill", "both"}, {"-expand", true}});
  frame.create("ttk::label", {{"-text", kSupportTitle}, {"-font", tk::font(interp, "Segoe UI", 18, {"bold"})}}, "title")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({0, 10})}});
  frame.create("ttk::label", {{"-text", kSupportLead}, {"-wraplength", 560}, {"-justify", "left"}}, "lead")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({0, 14})}});
  // The text is read once, while the dialog is being built. A window that is merely raised again
  // keeps the contacts it was opened with.
  frame.create("ttk::label",
               {{"-text", _support_contact_lines()},
                {"-font", tk::font(interp, "Segoe UI", 12, {"bold"})},
                {"-justify", "left"}},
               "contacts")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({0, 18})}});
  const tk::Widget row = frame.create("ttk::frame", {}, "buttons");
  // The row is packed against the bottom, so spare height collects between the contacts and the
  // buttons.
  row.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", tk::list({16, 0})}});
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"Написать письмо", ctx_.guarded([this] { _open_support_email(); })},
      {"Скопировать почту", ctx_.guarded([this] { _copy_support_email(); })},
      {"Закрыть", on_close},
  };
  // Packed against the right edge in this order: the first stands rightmost.
  for (const auto& [caption, action] : entries) {
    // The gap is on the left of each button only, so the rightmost one stays flush with the
    // frame's edge.
    tk::ttk_button(row, {{"-text", caption}}, action).pack({{"-side", "right"}, {"-padx", tk::list({8, 0})}});
  }
}

}  // namespace zelpan
