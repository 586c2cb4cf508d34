/*
 * Shows a modal message window and returns the key of the button that closed it.
 * show_zelpan_dialog finds or creates an interpreter and window, lets Builder lay out the parts in
 * plain or themed widgets, fits the size, and then waits until the window is destroyed. Button and
 * close handlers share one result string with the waiting call and write to it before they destroy
 * the window, so the answer is ready when the wait ends. Without a live parent the dialog owns a
 * private interpreter, released after the wait. The show_ and ask_ functions are presets over this
 * one path.
 */
#include "tk/dialogs.h"

#include <algorithm>
#include <memory>

#include "core/text.h"
#include "platform/opener.h"
#include "tk/app_icon.h"
#include "tk/fonts.h"
#include "tk/themed.h"

namespace zelpan {

namespace {

using namespace dialogs;
using tk::WidgetSet;

// Badge text, and also the window title when the caller passes an empty one.
constexpr std::string_view kProductName = "ZELPAN-TRV";
constexpr std::string_view kBadgeText = "#D8E6FF";
constexpr std::string_view kBadgeFill = "#1d2f4f";
constexpr std::string_view kGlyphColour = "#FFFFFF";
// How long the dialog stays above all other windows before it returns to normal stacking.
constexpr int kTopmostMs = 250;

struct KnownButton {
  std::string_view key;
  std::string_view label;
};

// Default labels only; a label given in the ButtonSpec wins over this table.
constexpr KnownButton kButtonLabels[] = {
    {"ok", "OK"},         {"yes", "Да"},          {"no", "Нет"},             {"cancel", "Отмена"},
    {"close", "Закрыть"}, {"open", "Открыть файл"}, {"retry", "Повторить"}, {"exit", "Выход"},
};

struct KnownKind {
  std::string_view kind;
  KindMeta meta;
};

// The first entry doubles as the fallback for unknown kinds in kind_meta, so "info" has to stay at
// the front.
constexpr KnownKind kKindMeta[] = {
    {"info", {"?", ACCENT}},       {"question", {"?", ACCENT}}, {"success", {"\u2713", SUCCESS}},
    {"warning", {"!", WARNING}},   {"error", {"\u00d7", DANGER}},
};

// Buttons with these keys get the accent colours and a bold font. The choice depends on the key,
// not on the label or on which button is the default.
constexpr std::string_view kPrimaryKeys[] = {"ok", "yes", "retry", "open"};

// A function-local static is built on first use, so the observer can be set at any point of
// start-up without depending on initialisation order.
std::function<void(const OpenDialog&)>& observer() {
  static std::function<void(const OpenDialog&)> fn;
  return fn;
}

// The parent when it is given and its window still exists; any failure while asking counts as none.
std::optional<tk::Widget> get_parent_root(const tk::Widget* parent) {
  if (parent == nullptr || parent->empty()) return std::nullopt;
  try {
    if (parent->exists()) return *parent;
  } catch (...) {
  }
  return std::nullopt;
}

// Sizes and places the window: `width` (else its requested width) by its requested height, centred over
// the parent but never left of or above its top-left corner, or centred on the screen.
void center(const tk::Window& window, const tk::Widget* parent, int width, int height) {
  // A width or height of 0 means "use what the window asks for". Pending layout is flushed first,
  // since the requested sizes are out of date until Tk has processed it. Errors are swallowed:
  // placement is cosmetic and the dialog must still appear.
  try {
    window.interp().update_idletasks();
    const long long w = width != 0 ? width : window.winfo("reqwidth");
    const long long h = height != 0 ? height : window.winfo("reqheight");
    long long x = 0;
    long long y = 0;
    if (const std::optional<tk::Widget> over = get_parent_root(parent)) {
      // With a parent at 100 that is 1000 wide and a dialog of 600, x is 100 + 200 = 300. With a
      // parent only 400 wide the offset would be -100, so it is held at 0 and x stays 100.
      x = over->winfo("rootx") + std::max(0LL, (over->winfo("width") - w) / 2);
      y = over->winfo("rooty") + std::max(0LL, (over->winfo("height") - h) / 2);
    } else {
      x = std::max(0LL, (window.winfo("screenwidth") - w) / 2);
      y = std::max(0LL, (window.winfo("screenheight") - h) / 2);
    }
    // The plus sign is written even before a negative coordinate, as a parent on a monitor to the
    // left can produce. Tk reads "+-50" as 50 pixels beyond the left edge, whereas "-50" would
    // measure from the right edge.
    window.geometry(std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y));
  } catch (...) {
  }
}

// The texts wrap at max_width − 130 pixels, but in a window of fixed width the text column may be
// narrower than that: a longer line would run past the window's edge and be cut off. There the texts
// wrap at the column's width instead. True when a wrap length changed (the height changes with it).
bool keep_texts_inside(const tk::Widget& text_box, const OpenDialog& view, int wrap) {
  // Needs the window already set to its final width, otherwise the measured column is not the one
  // the user sees. In show_file_ready the wrap is 760 - 130 = 630 while the window is set to 620,
  // so the column is the tighter limit.
  try {
    text_box.interp().update_idletasks();
    const long long room = text_box.winfo("width");
    // Tk reports a width of 1 for a widget not laid out yet; wrapping at that would put nearly
    // every character on its own line. A column at least as wide as the wrap needs no change.
    if (room <= 1 || room >= wrap) return false;
    view.message.configure({{"-wraplength", room}});
    if (view.detail) view.detail->configure({{"-wraplength", room}});
    return true;
  } catch (...) {
    return false;
  }
}

// A window of fixed width whose title row or row of buttons asks for more in the font in use (a wide
// stand-in font) takes the width it asks for: its texts already wrap within the narrower column.
void widen_to_rows(const tk::Window& window, const tk::Widget* parent, int width) {
  // Has to run after keep_texts_inside. Before the texts are rewrapped, their long lines would
  // count in the requested width and widen the window needlessly. Height 0 makes center ask for
  // the height again.
  try {
    window.interp().update_idletasks();
    const long long asked = window.winfo("reqwidth");
    if (asked > width) center(window, parent, static_cast<int>(asked), 0);
  } catch (...) {
  }
}

// Builds the parts of the dialog in the widget set chosen for the process; both sets give the same layout.
class Builder {
 public:
  // Keeps only a reference to the interpreter, so a Builder must not outlive it.
  Builder(WidgetSet set, tk::Interp& interp) : set_(set), interp_(interp) {}

  tk::Obj font(int size, bool bold) const {
    return bold ? tk::font(interp_, "Segoe UI", size, {"bold"}) : tk::font(interp_, "Segoe UI", size);
  }

  // The card, laid in the window (plain) or in an outer frame that fills the window (themed).
  tk::Widget card(const tk::Window& window) const {
    if (set_ == WidgetSet::kThemed) {
      const tk::themed::Frame outer(window, {.fill = std::string(BG), .corner_radius = 0});
      outer.pack({{"-fill", "both"}, {"-expand", true}});
      const tk::themed::Frame card(outer, {.fill = std::string(PANEL),
                                           .border_width = 1,
                                           .border_color = std::string(BORDER),
                                           .corner_radius = 18});
      card.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 18}, {"-pady", 18}});
      return card;
    }
    // The highlight ring serves as a one-pixel border. Both of its colours are set alike so that
    // the border looks the same whether or not the frame has the focus.
    const tk::Widget card = window.create("frame", {{"-bg", PANEL},
                                                   {"-highlightthickness", 1},
                                                   {"-highlightbackground", BORDER},
                                                   {"-highlightcolor", BORDER},
                                                   {"-bd", 0}});
    card.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 18}, {"-pady", 18}});
    return card;
  }

  // A frame that shows the card's panel colour.
  tk::Widget panel(const tk::Widget& parent) const {
    // The themed frame has no fill of its own, so the card's colour shows through; the plain frame
    // has to repeat that colour.
    if (set_ == WidgetSet::kThemed) {
      return tk::themed::Frame(parent, {.fill = std::string(tk::themed::kTransparent), .corner_radius = 0});
    }
    return parent.create("frame", {{"-bg", PANEL}, {"-bd", 0}, {"-highlightthickness", 0}});
  }

  tk::Widget badge(const tk::Widget& parent) const {
    if (set_ == WidgetSet::kThemed) {
      return tk::themed::Label(parent, {.text = std::string(kProductName),
                                        .text_color = std::string(kBadgeText),
                                        .fill = std::string(kBadgeFill),
                                        .corner_radius = 11,
                                        .font = font(11, true),
                                        .padx = 12,
                                        .pady = 4});
    }
    return parent.create("label", {{"-text", kProductName},
                                    {"-fg", kBadgeText},
                                    {"-bg", kBadgeFill},
                                    {"-padx", 12},
                                    {"-pady", 4},
                                    {"-font", font(11, true)}});
  }

  // A text on the panel: the title, the message or the detail.
  tk::Widget text(const tk::Widget& parent, std::string_view text, std::string_view colour, tk::Obj text_font,
                  int wraplength, bool block) const {
    // Message and detail pass block = true to get left alignment and a wrap length. The title
    // passes false and 0, so it stays on one line and can make the header ask for more width than
    // the window has.
    if (set_ == WidgetSet::kThemed) {
      return tk::themed::Label(parent, {.text = std::string(text),
                                        .text_color = std::string(colour),
                                        .font = std::move(text_font),
                                        .wraplength = wraplength,
                                        .justify = "left",
                                        .anchor = block ? "w" : "center"});
    }
    tk::Options options = {{"-text", text}, {"-bg", PANEL}, {"-fg", colour}, {"-font", text_font}};
    if (block) {
      options.push_back({"-wraplength", wraplength});
      options.push_back({"-justify", "left"});
      options.push_back({"-anchor", "w"});
    }
    return parent.create("label", options);
  }

  // The themed badge is 42 by 42 with radius 21, half its side, which makes a circle. For a plain
  // text label Tk counts -width in characters and -height in lines, so 3 and 1 are not pixels.
  tk::Widget glyph(const tk::Widget& parent, const KindMeta& meta) const {
    if (set_ == WidgetSet::kThemed) {
      return tk::themed::Label(parent, {.text = std::string(meta.glyph),
                                        .text_color = std::string(kGlyphColour),
                                        .fill = std::string(meta.colour),
                                        .corner_radius = 21,
                                        .font = font(19, true),
                                        .width = 42,
                                        .height = 42});
    }
    return parent.create("label", {{"-text", meta.glyph},
                                   {"-width", 3},
                                   {"-height", 1},
                                   {"-bg", meta.colour},
                                   {"-fg", kGlyphColour},
                                   {"-font", font(19, true)}});
  }

  // Both widget sets return the same button type, which lets OpenDialog store them without knowing
  // the set. Only the font size differs in the options: 12 for themed and 10 for plain.
  tk::TkRoundedButton button(const tk::Widget& parent, std::string_view label, std::function<void()> command,
                             int width, bool primary) const {
    const std::string fill(primary ? ACCENT : SECONDARY);
    const std::string hover(primary ? ACCENT_HI : SECONDARY_HI);
    if (set_ == WidgetSet::kThemed) {
      return tk::themed::Button(parent, label, std::move(command),
                                {.width = width,
                                 .height = 34,
                                 .corner_radius = 14,
                                 .fill = fill,
                                 .hover = hover,
                                 .text_color = std::string(FG),
                                 .font = font(12, primary)});
    }
    return tk::TkRoundedButton(parent, label, std::move(command),
                               {.width = width,
                                .height = 34,
                                .radius = 14,
                                .fill = fill,
                                .hover = hover,
                                .text_color = std::string(FG),
                                .font = font(10, primary)});
  }

 private:
  WidgetSet set_;
  tk::Interp& interp_;
};

}  // namespace

// An unknown key is shown as it is, so a button with the key "skip" and no label reads "skip".
std::string button_label(std::string_view key) {
  for (const KnownButton& known : kButtonLabels) {
    if (known.key == key) return std::string(known.label);
  }
  return std::string(key);
}

// Keeps the caller's order and any duplicate keys. A label that is present is used even when it is
// empty. The result always holds at least one pair, which show_zelpan_dialog relies on when it
// takes the last one.
std::vector<std::pair<std::string, std::string>> normalize_buttons(const std::vector<ButtonSpec>& buttons) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(buttons.size());
  for (const ButtonSpec& button : buttons) {
    pairs.emplace_back(button.key, button.label ? *button.label : button_label(button.key));
  }
  if (pairs.empty()) pairs.emplace_back("ok", "OK");
  return pairs;
}

// Matching ignores case, so "ERROR" finds "error". Anything unknown is shown as "info" and is not
// treated as a failure.
KindMeta kind_meta(std::string_view kind) {
  const std::string lowered = to_lower(kind);
  for (const KnownKind& known : kKindMeta) {
    if (known.kind == lowered) return known.meta;
  }
  return kKindMeta[0].meta;
}

std::string show_zelpan_dialog(const tk::Widget* parent, std::string_view title, std::string_view message,
                               const DialogOptions& options) {
  const std::vector<std::pair<std::string, std::string>> specs = normalize_buttons(options.buttons);
  // Without an explicit default the last button's key is used, so the buttons {"yes", "no"} alone
  // would give "no". The given key is not checked against the buttons.
  const std::string default_key = options.default_key.empty() ? specs.back().first : options.default_key;
  // Shared because the handlers stored in the interpreter need it as well as this call. It starts
  // as the default, so a window destroyed by some other route, such as together with its parent,
  // still gives an answer.
  const auto result = std::make_shared<std::string>(default_key);
  const KindMeta meta = kind_meta(options.kind);
  const std::string shown_title = title.empty() ? std::string(kProductName) : std::string(title);

  // The window: a top-level over a live parent, or a root window of the dialog's own.
  const std::optional<tk::Widget> parent_root = get_parent_root(parent);
  std::unique_ptr<tk::Interp> own_interp;
  tk::Interp* interp = nullptr;
  WidgetSet set = WidgetSet::kPlain;
  tk::Window dlg;
  if (!parent_root) {
    // When no widget set has been chosen yet, the choice below may still turn out themed. The dark
    // mode is therefore set before the root window is made, and skipped only if the plain set is
    // already fixed.
    const std::optional<WidgetSet> chosen = tk::chosen_widget_set();
    if (!chosen || *chosen == WidgetSet::kThemed) {
      try {
        tk::themed::set_appearance_mode("dark");
      } catch (...) {
      }
    }
    own_interp = tk::Interp::create();
    interp = own_interp.get();
    set = tk::choose_widget_set(*interp);
    dlg = set == WidgetSet::kThemed ? tk::themed::make_root(*interp) : tk::Window(*interp, ".");
  } else {
    // A dialog over a parent must live in the parent's interpreter, since a Tk window cannot
    // belong to a top-level of another one.
    interp = &parent_root->interp();
    set = tk::choose_widget_set(*interp);
    dlg = set == WidgetSet::kThemed ? tk::themed::make_toplevel(*parent_root)
                                    : tk::Window::create_toplevel(*parent_root);
  }
  dlg.configure({{"-bg", BG}});

  OpenDialog view;
  // Window settings: cosmetic, the first failure ends the step.
  try {
    dlg.title(shown_title);
    dlg.resizable(false, false);
    apply_window_icon(dlg);
    if (parent_root) dlg.transient(*parent_root);
    try {
      dlg.attribute("-topmost", true);
      // The user may close the dialog before the 250 ms have passed, so the timer checks that the
      // window still exists.
      view.topmost_reset = interp->after(kTopmostMs, [dlg] {
        if (dlg.exists()) dlg.attribute("-topmost", false);
      });
    } catch (...) {
    }
  } catch (...) {
  }

  const Builder build(set, *interp);
  // The 130 pixels are set aside for what surrounds the text: paddings, the card's border and the
  // glyph column.
  const int wrap = options.max_width - 130;
  view.interp = interp;
  view.window = dlg;
  view.widget_set = set;
  // Tells the observer whether this dialog runs in its own root window or over a parent.
  view.created_root = !parent_root;
  view.default_key = default_key;

  const tk::Widget card = build.card(dlg);
  const tk::Widget header = build.panel(card);
  header.pack({{"-fill", "x"}, {"-padx", 22}, {"-pady", tk::list({18, 8})}});
  view.badge = build.badge(header);
  view.badge.pack({{"-side", "left"}});
  view.title = build.text(header, shown_title, FG, build.font(16, true), 0, false);
  view.title.pack({{"-side", "left"}, {"-padx", tk::list({14, 0})}});

  const tk::Widget body = build.panel(card);
  body.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 22}, {"-pady", tk::list({8, 10})}});
  view.glyph = build.glyph(body, meta);
  view.glyph.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "n"}, {"-padx", tk::list({0, 14})}, {"-pady", tk::list({2, 0})}});
  const tk::Widget text_box = build.panel(body);
  text_box.grid({{"-row", 0}, {"-column", 1}, {"-sticky", "nsew"}});
  // All spare width goes to the text column and none to the glyph, so the width of text_box is the
  // true limit that keep_texts_inside measures.
  body.grid_columnconfigure(1, {{"-weight", 1}});
  view.message = build.text(text_box, message, FG, build.font(13, false), wrap, true);
  view.message.pack({{"-anchor", "w"}, {"-fill", "x"}});
  // With no detail, view.detail stays unset, and keep_texts_inside tests for that before it
  // touches it.
  if (!options.detail.empty()) {
    view.detail = build.text(text_box, options.detail, MUTED, build.font(11, false), wrap, true);
    view.detail->pack({{"-anchor", "w"}, {"-fill", "x"}, {"-pady", tk::list({10, 0})}});
  }

  const tk::Widget row = build.panel(card);
  row.pack({{"-fill", "x"}, {"-padx", 22}, {"-pady", tk::list({4, 20})}});
  // Packed from the right edge in reverse order, so that on screen they stand in the caller's order.
  for (auto it = specs.rbegin(); it != specs.rend(); ++it) {
    // Copied for the handler, which runs long after this loop has ended.
    const std::string key = it->first;
    const bool primary = std::find(std::begin(kPrimaryKeys), std::end(kPrimaryKeys), key) != std::end(kPrimaryKeys);
    // The wider size belongs to the "open" key, whose default label is the longest in the table. A
    // custom label under another key still gets 116.
    const int width = key == "open" ? 144 : 116;
    tk::TkRoundedButton button = build.button(
        row, it->second,
        [result, dlg, key] {
          *result = key;
          // The key is stored before this point because destroying the window ends wait_window,
          // after which the waiting call reads the result.
          dlg.grab_release();
          dlg.destroy();
        },
        width, primary);
    button.pack({{"-side", "right"}, {"-padx", tk::list({10, 0})}});
    // Inserting at the front undoes the reversed loop, so view.buttons is in the caller's order,
    // as on screen.
    view.buttons.insert(view.buttons.begin(), OpenDialog::Button{key, it->second, primary, width, button});
  }

  try {
    // The title bar's close button counts as the default answer: in ask_yes_no that is "no".
    // Setting a handler replaces Tk's own, so the window must be destroyed here explicitly.
    dlg.protocol("WM_DELETE_WINDOW", [result, dlg, default_key] {
      *result = default_key;
      dlg.grab_release();
      dlg.destroy();
    });
  } catch (...) {
  }

  const tk::Widget* over = parent_root ? &*parent_root : nullptr;
  // The order matters. The first call gives the window its real width, then the texts are wrapped
  // to the resulting column, then the window is placed again because its height changed, and last
  // it is widened if a row still does not fit. With min_width 0 the window takes its requested
  // width and the later steps are skipped.
  center(dlg, over, options.min_width, 0);
  if (options.min_width != 0 && keep_texts_inside(text_box, view, wrap)) center(dlg, over, options.min_width, 0);
  if (options.min_width != 0) widen_to_rows(dlg, over, options.min_width);
  try {
    // The focus is forced only when the grab was obtained. Without a grab the dialog still works
    // but does not block the other windows.
    if (dlg.grab()) dlg.focus_force();
  } catch (...) {
  }

  // Called when the dialog is complete but before the wait, the last moment at which code outside
  // can reach its widgets. An exception from the observer does not stop the dialog.
  if (observer()) {
    try {
      observer()(view);
    } catch (...) {
    }
  }
  // Events keep being processed during this call, so the handlers above run inside it. A private
  // interpreter may be released only afterwards.
  interp->wait_window(dlg.path());
  own_interp.reset();
  // A button whose key is empty leaves an empty result, which is reported as the default key.
  return result->empty() ? default_key : *result;
}

std::string show_info(const tk::Widget* parent, std::string_view title, std::string_view message,
                      std::string_view detail) {
  // With a single button the default is "ok" too, so closing the window and pressing the button
  // return the same key.
  return show_zelpan_dialog(parent, title, message, {.kind = "info", .buttons = {"ok"}, .detail = std::string(detail)});
}

std::string show_warning(const tk::Widget* parent, std::string_view title, std::string_view message,
                         std::string_view detail) {
  return show_zelpan_dialog(parent, title, message,
                            {.kind = "warning", .buttons = {"ok"}, .detail = std::string(detail)});
}

std::string show_error(const tk::Widget* parent, std::string_view title, std::string_view message,
                       std::string_view detail) {
  return show_zelpan_dialog(parent, title, message,
                            {.kind = "error", .buttons = {"ok"}, .detail = std::string(detail)});
}

// True only for an explicit "yes"; closing the window gives the default "no" and therefore false.
bool ask_yes_no(const tk::Widget* parent, std::string_view title, std::string_view message,
                std::string_view detail) {
  return show_zelpan_dialog(parent, title, message,
                            {.kind = "question",
                             .buttons = {"yes", "no"},
                             .default_key = "no",
                             .detail = std::string(detail)}) == "yes";
}

// Only reports the choice: true means the user pressed the open button, and opening the file is
// left to the caller. The path is shown as the detail text.
bool show_file_ready(const tk::Widget* parent, std::string_view title, std::string_view message,
                     std::string_view file_path) {
  return show_zelpan_dialog(parent, title, message,
                            {.kind = "success",
                             .buttons = {{"open", "Открыть файл"}, {"ok", "OK"}},
                             .default_key = "ok",
                             .detail = std::string(file_path),
                             .min_width = 620,
                             .max_width = 760}) == "open";
}

void open_path(std::string_view path) { platform::open_path(path); }

// Replaces any earlier observer. An empty function switches observing off, since the dialog tests
// it before calling.
void set_dialog_observer(std::function<void(const OpenDialog&)> fn) { observer() = std::move(fn); }

}  // namespace zelpan
