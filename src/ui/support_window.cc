// The support window (contacts, a prepared e-mail, copying the address) and the web-site link. Contacts
// come from the contact settings; whatever is empty is left out. Links reach the desktop only through the
// platform layer, and only as http, https or mailto links.
#include <exception>
#include <string>

#include "core/text.h"
#include "platform/opener.h"
#include "tk/dialogs.h"
#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/main_window.h"
#include "ui/widget_factory.h"

namespace zelpan {

namespace {

constexpr std::string_view kSupportTitle = "Поддержка ZELPAN-TRV";
constexpr std::string_view kSupportLead =
    "Если ведомость обработана некорректно или есть вопрос по работе программы, отправьте письмо разработчику. "
    "Желательно приложить ведомости и скриншот.";

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool has_space_or_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_utf8(text, pos);
    if (is_control(cp) || is_space(cp)) return true;
  }
  return false;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The scheme of a text that starts like "scheme:", or "" (RFC 3986: a letter, then letters, digits, "+-.").
std::string scheme_of(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return {};
  }
  return ascii_lower(text.substr(0, colon));
}

}  // namespace

// ---- Texts and links ----

std::string MainWindow::_percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> MainWindow::_support_mailto_link(std::string_view address, std::string_view subject,
                                                            std::string_view body) {
  // "?" and "&" would start or add link fields (a copy recipient, another body), white space and control
  // characters would break the link: such an address is not put into a link at all.
  if (address.empty() || address.find_first_of("?&") != std::string_view::npos || has_space_or_control(address)) {
    return std::nullopt;
  }
  return "mailto:" + std::string(address) + "?subject=" + _percent_encode(subject) + "&body=" + _percent_encode(body);
}

std::optional<std::string> MainWindow::_website_link(std::string_view website) {
  const std::string_view text = trim(website);
  if (text.empty() || has_space_or_control(text)) return std::nullopt;
  const std::string scheme = scheme_of(text);
  if (scheme == "http" || scheme == "https") {
    if (!text.substr(scheme.size()).starts_with("://") || text.size() <= scheme.size() + 3) return std::nullopt;
    return std::string(text);
  }
  // "example.org" and "example.org:8080" are host names; "javascript:", "file:" and the like are not.
  if (!scheme.empty()) {
    const std::string_view rest = text.substr(scheme.size() + 1);
    const bool port = !rest.empty() && rest.front() >= '0' && rest.front() <= '9';
    if (!port) return std::nullopt;
  }
  if (text.find("://") != std::string_view::npos || text.front() == '/') return std::nullopt;
  return "https://" + std::string(text);
}

std::string MainWindow::_website_domain(std::string_view website) {
  std::string_view text = trim(website);
  if (const std::size_t sep = text.find("://"); sep != std::string_view::npos) text.remove_prefix(sep + 3);
  text = text.substr(0, text.find_first_of("/?#"));
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) text.remove_prefix(at + 1);
  if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos && text.find(']') == std::string_view::npos) {
    text = text.substr(0, colon);
  }
  if (ascii_lower(text.substr(0, 4)) == "www.") text.remove_prefix(4);
  return std::string(text);
}

std::string MainWindow::_program_website() const { return _website_link(contact_settings.website).value_or(""); }

std::string MainWindow::_support_contact_lines() const {
  std::vector<std::string> lines;
  const std::string_view phone = trim(support_phone);
  const std::string_view email = trim(support_email);
  const std::string_view telegram = trim(support_telegram);
  if (!phone.empty()) lines.push_back("Телефон: " + std::string(phone));
  if (!email.empty()) lines.push_back("Почта: " + std::string(email));
  if (!telegram.empty()) lines.push_back("Telegram: " + std::string(telegram));
  return join(lines, "\n");
}

std::string MainWindow::_support_mail_subject() const { return "ZELPAN-TRV — вопрос по программному обеспечению"; }

std::string MainWindow::_support_mail_body() const {
  const std::string_view version = trim(app_version);
  const std::string_view profile = trim(_active_display_id);
  const std::string site = _program_website();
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
  for (const std::string& line : lines) body += line + "\n";
  return body;
}

// ---- Actions ----

tk::Flow MainWindow::_open_support_email() {
  const std::string_view address = trim(support_email);
  if (address.empty()) return tk::Flow::kBreak;
  try {
    const std::optional<std::string> link =
        _support_mailto_link(address, _support_mail_subject(), _support_mail_body());
    if (!link) throw platform::OpenError("адрес почты не годится для ссылки: " + std::string(address));
    platform::open_link(*link);
  } catch (const std::exception& e) {
    logger()->warn("Не удалось открыть почтовый клиент: {}", e.what());
    try {
      show_info(&root, kSupportTitle, "Почтовый клиент не открылся. Напишите на " + support_email + ".");
    } catch (const std::exception&) {
    }
  }
  return tk::Flow::kBreak;
}

void MainWindow::_copy_support_email() {
  const std::string address(trim(support_email));
  if (address.empty()) return;
  try {
    tk::set_clipboard(root.interp(), address);
    _set_status("Почта поддержки скопирована: " + address);
  } catch (const std::exception&) {
  }
}

tk::Flow MainWindow::_open_program_website() {
  const std::string site = _program_website();
  if (site.empty()) return tk::Flow::kBreak;
  try {
    platform::open_link(site);
  } catch (const std::exception& e) {
    logger()->debug("Не удалось открыть сайт программы: {}", e.what());
  }
  return tk::Flow::kBreak;
}

// ---- The window ----

tk::Flow MainWindow::open_support_window() {
  if (!_support_dialog.empty() && _support_dialog.exists()) {
    try {
      _support_dialog.wm("deiconify");
      _support_dialog.interp().call({"raise", _support_dialog.path()});
      _support_dialog.focus_force();
      return tk::Flow::kBreak;
    } catch (const std::exception&) {
      _support_dialog = {};
    }
  }

  const tk::Window dlg = widget_factory(widget_set).toplevel(root, BG);
  _support_dialog = dlg;
  dlg.title("Поддержка — ZELPAN-TRV");
  try {
    dlg.resizable(false, false);
    dlg.minsize(600, 340);
  } catch (const std::exception&) {
  }
  _center_dialog(dlg, 640, 390);
  dlg.interp().try_call({"wm", "transient", dlg.path(), root.path()});
  dlg.grab();

  const std::function<void()> close_support = guarded([dlg](MainWindow& w) {
    dlg.grab_release();
    dlg.destroy();
    w._support_dialog = {};
  });
  try {
    dlg.protocol("WM_DELETE_WINDOW", close_support);
    dlg.bind("<Escape>", close_support, true);
  } catch (const std::exception&) {
  }

  if (_has_themed()) {
    _build_support_dialog_themed(dlg, close_support);
  } else {
    _build_support_dialog_plain(dlg, close_support);
  }
  return tk::Flow::kBreak;
}

void MainWindow::_build_support_dialog_themed(const tk::Window& dialog, const std::function<void()>& on_close) {
  namespace themed = tk::themed;
  tk::Interp& interp = dialog.interp();
  const std::string transparent(themed::kTransparent);
  auto font = [&](int size, std::initializer_list<std::string_view> styles = {}) {
    return tk::font(interp, "Segoe UI", size, styles);
  };

  const themed::Frame outer(dialog, {.fill = transparent});
  outer.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 18}, {"-pady", 18}});
  outer.grid_columnconfigure(0, {{"-weight", 1}});
  const themed::Frame card(outer, {.fill = PANEL, .border_width = 1, .border_color = BORDER, .corner_radius = 18});
  card.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  card.grid_columnconfigure(0, {{"-weight", 1}});

  struct Row {
    std::string text;
    std::string colour;
    tk::Obj font;
    int wrap;
    int above;
    int below;
  };
  const Row rows[] = {
      {std::string(kSupportTitle), FG, font(20, {"bold"}), 0, 20, 8},
      {std::string(kSupportLead), "#D6E4FF", font(13), 560, 0, 16},
      {_support_contact_lines(), "#EAF2FF", font(14, {"bold"}), 0, 0, 18},
      {"Кнопка ниже откроет почтовый клиент с готовой темой письма и шаблоном описания проблемы.", "#BFD0EA",
       font(12), 560, 0, 18},
  };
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
  buttons.grid_columnconfigure(0, {{"-weight", 1}});
  struct SupportButton {
    const char* caption;
    std::function<void()> action;
    int width;
    std::string fill;
    std::string hover;
  };
  const SupportButton entries[] = {
      {"Написать письмо", guarded([](MainWindow& w) { w._open_support_email(); }), 170, ACCENT, ACCENT_HI},
      {"Скопировать почту", guarded([](MainWindow& w) { w._copy_support_email(); }), 160, CARD, "#2c3544"},
      {"Закрыть", on_close, 120, CARD, "#2c3544"},
  };
  int column = 1;
  for (const SupportButton& entry : entries) {
    themed::Button(buttons, entry.caption, entry.action,
                   {.width = entry.width, .height = 34, .fill = entry.fill, .hover = entry.hover, .font = font(12, {"bold"})})
        .grid({{"-row", 0}, {"-column", column++}, {"-sticky", "e"}, {"-padx", tk::list({8, 0})}});
  }
}

void MainWindow::_build_support_dialog_plain(const tk::Window& dialog, const std::function<void()>& on_close) {
  tk::Interp& interp = dialog.interp();
  const tk::Widget frame = dialog.create("ttk::frame", {{"-padding", 18}}, "body");
  frame.pack({{"-fill", "both"}, {"-expand", true}});
  frame.create("ttk::label", {{"-text", kSupportTitle}, {"-font", tk::font(interp, "Segoe UI", 18, {"bold"})}}, "title")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({0, 10})}});
  frame.create("ttk::label", {{"-text", kSupportLead}, {"-wraplength", 560}, {"-justify", "left"}}, "lead")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({0, 14})}});
  frame.create("ttk::label",
               {{"-text", _support_contact_lines()},
                {"-font", tk::font(interp, "Segoe UI", 12, {"bold"})},
                {"-justify", "left"}},
               "contacts")
      .pack({{"-anchor", "w"}, {"-pady", tk::list({0, 18})}});
  const tk::Widget row = frame.create("ttk::frame", {}, "buttons");
  row.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-pady", tk::list({16, 0})}});
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"Написать письмо", guarded([](MainWindow& w) { w._open_support_email(); })},
      {"Скопировать почту", guarded([](MainWindow& w) { w._copy_support_email(); })},
      {"Закрыть", on_close},
  };
  // Packed against the right edge in this order: the first stands rightmost.
  for (const auto& [caption, action] : entries) {
    const tk::Widget button = row.create("ttk::button", {{"-text", caption}}, "btn");
    button.configure({{"-command", interp.add_command(action, button.path())}});
    button.pack({{"-side", "right"}, {"-padx", tk::list({8, 0})}});
  }
}

}  // namespace zelpan
