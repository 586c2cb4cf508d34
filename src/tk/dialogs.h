// The program's modal message dialog and its shortcuts. show_zelpan_dialog shows a badge with the
// product name, a title, a coloured disc with the glyph of the message's kind, the message, an optional
// muted detail and a row of buttons, and returns the key of the button that closed it. It needs no main
// window: without a live parent it makes its own root window, runs its own event loop until it closes
// and leaves nothing behind. Both widget sets show the same layout, colours, texts, keys and results.
// Return and Escape do nothing; the dialog ends by a button or by the window manager's close request.
// Every text is passed to Tk as a value, never as script.
//
// The event-loop thread only. The calls return when the dialog has closed; meanwhile the event loop
// keeps serving the rest of the program (only input to other windows is held by the grab).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/rounded_button.h"
#include "tk/widget.h"
#include "tk/widget_set.h"

namespace zelpan {

// The dialogs' own palette (the main window has its own).
namespace dialogs {
inline constexpr std::string_view BG = "#0d0c0b";
inline constexpr std::string_view PANEL = "#171B22";
inline constexpr std::string_view FG = "#FBF9F9";
inline constexpr std::string_view MUTED = "#C9D3E0";
inline constexpr std::string_view BORDER = "#314563";
inline constexpr std::string_view ACCENT = "#2f5aa6";
inline constexpr std::string_view ACCENT_HI = "#3f6ec2";
inline constexpr std::string_view DANGER = "#e05b5b";
inline constexpr std::string_view WARNING = "#f0b44c";
inline constexpr std::string_view SUCCESS = "#35b779";
inline constexpr std::string_view SECONDARY = "#2B3341";
inline constexpr std::string_view SECONDARY_HI = "#374255";
}  // namespace dialogs

// One button as the caller gives it: a key alone (its label comes from the table of known keys, or is the
// key itself) or a key with its label.
struct ButtonSpec {
  ButtonSpec(const char* key) : key(key ? key : "") {}
  ButtonSpec(std::string key) : key(std::move(key)) {}
  ButtonSpec(std::string key, std::string label) : key(std::move(key)), label(std::move(label)) {}

  std::string key;
  std::optional<std::string> label;
};

// The label of a known key ("ok" "OK", "yes" "Да", "no" "Нет", "cancel" "Отмена", "close" "Закрыть",
// "open" "Открыть файл", "retry" "Повторить", "exit" "Выход"); any other key is its own label. Exact case.
std::string button_label(std::string_view key);

// (key, label) pairs in order; an empty list gives the single pair ("ok", "OK").
std::vector<std::pair<std::string, std::string>> normalize_buttons(const std::vector<ButtonSpec>& buttons);

// The glyph and disc colour of a kind of message, in any letter case: "info" and "question" "?" on
// ACCENT, "success" "✓" on SUCCESS, "warning" "!" on WARNING, "error" "×" on DANGER; any other kind
// (and the empty text) takes the row of "info".
struct KindMeta {
  std::string_view glyph;
  std::string_view colour;
};
KindMeta kind_meta(std::string_view kind);

struct DialogOptions {
  std::string kind = "info";
  std::vector<ButtonSpec> buttons = {"ok"};
  // The key returned when the window is closed without a button; empty: the key of the last button.
  std::string default_key{};
  // A muted second text, shown only when not empty.
  std::string detail{};
  // The window's width in pixels (0: the width its content asks for); more where its title row or its row
  // of buttons asks for more in the font in use.
  int min_width = 520;
  // The texts wrap at max_width − 130 pixels.
  int max_width = 700;
};

// Shows the dialog and returns the key of the chosen button, or the default key when the window was
// closed (or the chosen key is empty). `parent` may be null or a destroyed window: the dialog then opens
// with its own root window, centred on the screen; over a live parent it is a transient window centred
// over it. An empty title shows "ZELPAN-TRV". Cosmetic steps (title, icon, always-on-top for the first
// 250 ms, placement, grab) ignore their failures; a failure to create the windows is thrown (TclError).
std::string show_zelpan_dialog(const tk::Widget* parent, std::string_view title, std::string_view message,
                               const DialogOptions& options = {});

// Shortcuts. The three message dialogs show one "OK" button and return "ok".
std::string show_info(const tk::Widget* parent, std::string_view title, std::string_view message,
                      std::string_view detail = {});
std::string show_warning(const tk::Widget* parent, std::string_view title, std::string_view message,
                         std::string_view detail = {});
std::string show_error(const tk::Widget* parent, std::string_view title, std::string_view message,
                       std::string_view detail = {});
// "Да" and "Нет"; true exactly for "Да" (closing the window counts as "Нет").
bool ask_yes_no(const tk::Widget* parent, std::string_view title, std::string_view message,
                std::string_view detail = {});
// The success notice for a written file, with its path as the detail line, 620 px wide with texts wrapping
// at 630 px; "Открыть файл" and "OK"; true exactly for "Открыть файл". Opening is the caller's next step.
bool show_file_ready(const tk::Widget* parent, std::string_view title, std::string_view message,
                     std::string_view file_path);

// Opens a file with its associated application (platform/opener.h): an empty path does nothing; a path
// where nothing exists, or an opener that cannot start, throws platform::OpenError. Does not wait.
void open_path(std::string_view path);

// What a test sees of an open dialog: called once the dialog is built, placed and modal, before it waits.
struct OpenDialog {
  struct Button {
    std::string key;
    std::string label;
    bool primary = false;
    int width = 0;
    tk::TkRoundedButton widget;
  };
  tk::Interp* interp = nullptr;
  tk::Window window;
  tk::WidgetSet widget_set = tk::WidgetSet::kPlain;
  bool created_root = false;
  std::string default_key;
  tk::Widget badge;
  tk::Widget title;
  tk::Widget glyph;
  tk::Widget message;
  std::optional<tk::Widget> detail;
  std::vector<Button> buttons;  // left to right, in the order the caller gave them
  // The timer that takes the always-on-top attribute away again.
  tk::TimerHandle topmost_reset;
};

// Installs (or, with an empty function, removes) the observer of every dialog that opens. For tests.
void set_dialog_observer(std::function<void(const OpenDialog&)> observer);

}  // namespace zelpan
