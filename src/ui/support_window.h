// The support window (contacts, a prepared e-mail, copying the address) and the program's web-site link.
// Contacts come from the contact settings; whatever is empty is left out. Links reach the desktop only
// through the platform layer, and only as http, https or mailto links. The event-loop thread only.
#pragma once

#include <functional>
#include <string>

#include "tk/interp.h"
#include "tk/widget.h"
#include "ui/window_context.h"

namespace zelpan {

class SupportWindow {
 public:
  explicit SupportWindow(WindowContext& ctx);
  SupportWindow(const SupportWindow&) = delete;
  SupportWindow& operator=(const SupportWindow&) = delete;

  // Opens the modal support window, or brings the open one to the front. Returns kBreak.
  tk::Flow open_support_window();
  // The open support window; empty when none is open.
  const tk::Window& dialog() const { return support_dialog_; }

  // The contact lines of the support window: "Телефон: ", "Почта: ", "Telegram: " for the non-empty ones.
  std::string _support_contact_lines() const;
  std::string _support_mail_subject() const;
  // The mail's body: version, the monitor's display profile, the web site (when set) and the questions.
  std::string _support_mail_body() const;
  // Opens the mail program with the prepared mail; when that fails, says where to write instead.
  tk::Flow _open_support_email();
  // Copies the support address to the clipboard and says so in the status text.
  void _copy_support_email();
  // Opens the program's web site; nothing without one.
  tk::Flow _open_program_website();

 private:
  void _build_support_dialog_themed(const tk::Window& dialog, const std::function<void()>& on_close);
  void _build_support_dialog_plain(const tk::Window& dialog, const std::function<void()>& on_close);

  WindowContext& ctx_;
  tk::Window support_dialog_;
};

}  // namespace zelpan
