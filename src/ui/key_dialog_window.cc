/*
 * Builds the modal key dialog, runs it until its window is gone and returns the answer. One shared
 * Dialog object holds the named widgets, the ticks and the button actions; the themed and the
 * plain layout register their widgets under the same names, so the mode code works on either. The
 * key mode and the monitor-columns mode use the same widgets: a switch rewrites the captions,
 * replaces the actions and redraws the list of check boxes. Layouts must be built before actions,
 * modes and the size fit are applied. Commands hold the state weakly, and a window that closes
 * without a stored result counts as cancelled.
 */
#include "ui/key_dialog_window.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "core/text.h"
#include "tk/dialogs.h"
#include "tk/fonts.h"
#include "tk/themed.h"
#include "tk/themed_controls.h"
#include "ui/widget_factory.h"
#include "view/display_profiles.h"
#include "view/key_statistics.h"
#include "worker/background_tasks.h"

namespace zelpan {

namespace {

constexpr std::string_view kKeyHint = "Система выбрала ключ сопоставления строк между ревизиями. Обычно менять его не нужно.";
constexpr std::string_view kMonitorHint =
    "Выберите столбцы, которые нужно показать в главном мониторе. Если значение изменилось между ревизиями, "
    "программа покажет его в формате «было→стало».";
constexpr std::string_view kMonitorRule = "Настройка влияет только на главный монитор. Инспектор, Excel и PDF не меняются.";
constexpr std::string_view kMonitorIconColour = "#5aa7ff";
constexpr std::string_view kChangedColour = "#e6c15a";
constexpr std::string_view kToolFill = "#253042";
constexpr std::string_view kToolHover = "#2c3b53";
// The starting size and the least size in pixels. fit_to_rows() may raise the least width, and it
// falls back on the starting size while Tk cannot yet report a real one.
constexpr int kDialogWidth = 900;
constexpr int kDialogHeight = 660;
constexpr int kDialogMinWidth = 820;
constexpr int kDialogMinHeight = 600;

// A function-local static gives one shared slot that is constructed on first use. An empty
// function means that nobody observes.
std::function<void(const OpenKeyDialog&)>& observer() {
  static std::function<void(const OpenKeyDialog&)> instance;
  return instance;
}

// The state of one opening; its commands share it.
struct Dialog {
  WindowContext& ctx;
  // Must stay declared before the model: members are initialised in declaration order, and the
  // model is built from setup.request after the parameter has been moved in here.
  KeyDialogSetup setup;
  // The key mode's state: the headers, the ticks, the presets, the title and the statistics.
  // Owned apart so that it can be freed on a thread of its own once the dialog is closed.
  std::unique_ptr<KeyDialogModel> owned_model;
  // Refers to the object behind owned_model. run_key_dialog() gives that object away at its end,
  // and this reference must not be used afterwards.
  KeyDialogModel& model;
  bool themed = false;
  std::string mode = "key";
  // The ticks of the monitor columns by id. They live apart from the check boxes, so they survive
  // a switch to the key mode and back; the key ticks are kept by the model in the same way.
  std::map<std::string, bool> monitor_selected;
  // The Tk variables behind the check boxes, by header here and by column id below. Each map is
  // refilled whenever its list is drawn.
  std::map<std::string, std::shared_ptr<tk::Variable>> key_vars;
  std::map<std::string, std::shared_ptr<tk::Variable>> monitor_vars;
  // Stays empty until a confirmation or a reset to the default columns. Cancel and the window's
  // close button leave it so, which gives an answer without fields.
  std::optional<KeyFieldsAnswer> result;
  tk::Window dlg;
  // Both layouts fill the same names, except "chips", which only the themed one has.
  std::map<std::string, tk::Widget> widgets;
  // The themed buttons by name, to redraw their captions.
  std::map<std::string, tk::TkRoundedButton> themed_buttons;
  // What each button does now: a mode switch changes the action, not the command Tk holds.
  std::map<std::string, std::function<void()>> actions;
  // Set by the themed layout only; while it is null, set_warn_border() does nothing.
  std::shared_ptr<tk::themed::Frame> warn_card;

  Dialog(WindowContext& c, KeyDialogSetup s)
      : ctx(c),
        setup(std::move(s)),
        owned_model(std::make_unique<KeyDialogModel>(setup.request)),
        model(*owned_model),
        themed(c._has_themed()) {}

  // An unknown name gives a shared empty widget, not an exception. It is static because the
  // function returns a reference, which must not point to a temporary.
  const tk::Widget& w(const std::string& name) const {
    static const tk::Widget kNone;
    const auto it = widgets.find(name);
    return it == widgets.end() ? kNone : it->second;
  }
  tk::Obj font(int size, std::initializer_list<std::string_view> styles = {}) const {
    return tk::font(ctx.interp(), "Segoe UI", size, styles);
  }
};

using DialogPtr = std::shared_ptr<Dialog>;

// ---- Small widget steps that ignore their failures ----

void set_text(const tk::Widget& widget, std::string_view text) { tk::set_option_quietly(widget, "-text", text); }

// The text colour of a label of either set ("-foreground" serves the Tk and the ttk label alike).
void set_text_colour(const tk::Widget& widget, std::string_view colour) {
  tk::set_option_quietly(widget, "-foreground", colour);
}

void set_caption(Dialog& d, const std::string& name, std::string_view caption) {
  // A themed button takes its caption through its own handle, anything else through the plain
  // "-text" option. The return after the catch keeps a failed themed button from falling through
  // to the plain way.
  if (const auto it = d.themed_buttons.find(name); it != d.themed_buttons.end()) {
    try {
      it->second.configure({{"-text", caption}});
    } catch (const std::exception&) {
    }
    return;
  }
  set_text(d.w(name), caption);
}

// A button of the dialog whose action the dialog may change later.
tk::Widget make_button(const DialogPtr& dp, const tk::Widget& parent, const std::string& name, std::string_view caption,
                       int width, int height, bool primary = false) {
  Dialog& d = *dp;
  // The button keeps this command, so a strong reference in it would keep the whole state alive as
  // long as the command exists.
  const std::weak_ptr<Dialog> weak = dp;
  const std::function<void()> run = [weak, name] {
    if (const DialogPtr live = weak.lock()) {
      // The action is looked up by name at each click, so a mode switch takes effect without
      // touching the button. A missing or empty action makes the click do nothing.
      const auto it = live->actions.find(name);
      if (it != live->actions.end() && it->second) {
        const std::function<void()> action = it->second;  // the action may replace itself
        action();
      }
    }
  };
  tk::Widget button;
  if (d.themed) {
    const Palette& p = d.ctx.palette();
    // The size, the fill and the bold primary font matter for the themed button only; the plain
    // layout passes zeros and gets the ttk button's natural size.
    const tk::themed::Button b(parent, caption, run,
                               {.width = width,
                                .height = height,
                                .corner_radius = 10,
                                .fill = primary ? p.ACCENT : std::string(kToolFill),
                                .hover = primary ? std::string("#4b8cf0") : std::string(kToolHover),
                                .font = primary ? d.font(12, {"bold"}) : d.font(11)});
    d.themed_buttons.insert_or_assign(name, b);
    button = b;
  } else {
    button = tk::ttk_button(parent, {{"-text", caption}}, run);
  }
  d.widgets[name] = button;
  return button;
}

void draw_key_icon(Dialog& d, const tk::Widget& canvas, std::string_view colour) {
  try {
    const std::string background = d.ctx.palette().CARD.empty() ? std::string(kKeyIconBackground) : d.ctx.palette().CARD;
    // Everything drawn earlier is removed first, since the icon is redrawn after each tick and the
    // shapes would otherwise pile up on the canvas.
    canvas.call("delete", {"all"});
    canvas.configure({{"-bg", background}, {"-highlightthickness", 0}});
    for (const KeyIconShape& shape : _key_icon_shapes(colour, background)) {
      switch (shape.kind) {
        case KeyIconShape::Kind::kOval:
        case KeyIconShape::Kind::kRectangle:
          canvas.call("create", {shape.kind == KeyIconShape::Kind::kOval ? "oval" : "rectangle", shape.x0, shape.y0,
                                 shape.x1, shape.y1, "-outline", shape.outline, "-fill", shape.fill, "-width",
                                 shape.width});
          break;
        case KeyIconShape::Kind::kLine:
          // A Tk canvas line has no "-outline" option, so the shape's outline colour is given as
          // its fill.
          canvas.call("create", {"line", shape.x0, shape.y0, shape.x1, shape.y1, "-fill", shape.outline, "-width",
                                 shape.width, "-capstyle", "round"});
          break;
      }
    }
  } catch (const std::exception&) {
  }
}

void set_warn_border(Dialog& d, std::string_view colour) {
  if (!d.warn_card) return;
  try {
    d.warn_card->set_border(colour, 1);
  } catch (const std::exception&) {
  }
}

void clear_mid(Dialog& d) {
  const tk::Widget& mid = d.w("mid");
  if (mid.empty()) return;
  std::vector<std::string> children;
  try {
    // The children are asked from Tk, so the list needs no bookkeeping of its own; the paths are
    // read in full before the first one is destroyed.
    children = d.ctx.interp().call({"winfo", "children", mid.path()}).strings();
  } catch (const std::exception&) {
    return;
  }
  for (const std::string& child : children) {
    // Each child has its own try block, so one that fails to go does not keep the others on the
    // screen under the new list.
    try {
      tk::Widget(d.ctx.interp(), child).destroy();
    } catch (const std::exception&) {
    }
  }
}

// Two columns, the first filled top to bottom before the second.
void place_checkbox(const tk::Widget& box, std::size_t idx, std::size_t total) {
  // The total is needed besides the index because the length of the first column depends on how
  // many boxes there are.
  const KeyCheckboxCell cell = _place_checkbox(idx, total);
  box.grid({{"-row", cell.row}, {"-column", cell.column}, {"-sticky", "w"}, {"-padx", tk::list({6, 18})},
            {"-pady", 2}});
}

// A check box in the list, bound to `var`; `command` runs after a click.
tk::Widget make_checkbox(Dialog& d, const std::string& text, const std::shared_ptr<tk::Variable>& var,
                         std::function<void()> command, bool disabled, std::string_view colour = {}) {
  const tk::Widget& mid = d.w("mid");
  if (d.themed) {
    tk::themed::CheckBoxOptions o{.text = text, .variable = var, .command = std::move(command), .font = d.font(11)};
    // The colour is set for the disabled state too, so that a locked column with changes is
    // highlighted like a free one.
    if (!colour.empty()) {
      o.text_color = std::string(colour);
      o.text_color_disabled = std::string(colour);
    }
    if (disabled) o.state = "disabled";
    return tk::themed::CheckBox(mid, std::move(o));
  }
  // Tk gets only the variable's name, so someone must keep the variable alive as long as the box:
  // the callers store it in key_vars or monitor_vars. The values "1" and "0" are those the click
  // handlers compare with.
  const tk::Widget box = mid.create(
      "ttk::checkbutton", {{"-text", text}, {"-variable", var->name()}, {"-onvalue", "1"}, {"-offvalue", "0"}}, "chk");
  // The command is registered after the box is created because the registration takes the box's
  // path.
  box.configure({{"-command", d.ctx.interp().add_command(std::move(command), box.path())}});
  if (disabled) tk::set_option_quietly(box, "-state", "disabled");
  return box;
}

// The dialog's least width holds its row of buttons (and the themed chips with the mode button) whatever
// the captions measure in the font in use; a window narrower than that is widened. Cosmetic.
void fit_to_rows(Dialog& d) {
  try {
    tk::Interp& interp = d.ctx.interp();
    // Pending geometry work is done first; until then the requested widths may not reflect the
    // captions just set.
    interp.update_idletasks();
    long long need = d.w("tools").winfo("reqwidth");
    if (d.themed) {
      if (!d.w("chips").empty()) need = std::max(need, d.w("chips").winfo("reqwidth"));
      // This adds 2 * 30 + 2 = 62 pixels. A button row asking for 860 needs 922, so the least
      // width becomes 922 and a window 900 wide is widened to it; a row asking for 700 needs 762
      // and the least width stays 820.
      need += 2 * (16 + 14) + 2;  // the rows' margins in the shell, the shell's in the window, its border
    } else {
      need += 2 * 10;  // the shell's padding
    }
    const long long min_w = std::max<long long>(kDialogMinWidth, need);
    interp.call({"wm", "minsize", d.dlg.path(), min_w, kDialogMinHeight});
    long long width = d.dlg.winfo("width");
    // Tk reports a size of 1 for a window that has not been laid out, so that value is not taken
    // as a real width.
    if (width <= 1) width = kDialogWidth;  // not mapped yet: the width it was given
    // The window is only ever widened here, with its height kept; a width the user has already
    // enlarged is left alone.
    if (width < min_w) {
      long long height = d.dlg.winfo("height");
      if (height <= 1) height = kDialogHeight;
      interp.call({"wm", "geometry", d.dlg.path(), std::to_string(min_w) + "x" + std::to_string(height)});
    }
  } catch (const std::exception&) {
  }
}

// ---- Key mode ----

void refresh_key_preview(Dialog& d) {
  // The fallback is prepared before the statistics run. If they throw, the assignment does not
  // happen, and the dialog still shows the ticked fields with the colour of a default verdict.
  KeyPreview preview;
  preview.selected_text = key_fields_text(d.model.current_key_fields());
  preview.color = key_verdict_color(KeyVerdict{});
  try {
    if (d.setup.preview) preview = d.setup.preview(d.model);
  } catch (const std::exception& e) {
    WindowContext::logger()->debug("Не удалось посчитать статистику ключа: {}", e.what());
  }
  set_text(d.w("selected_value"), preview.selected_text);
  set_text(d.w("warning_value"), preview.verdict_text);
  // The verdict text, the card's border and the icon share one colour, so the three must be
  // updated together.
  set_text_colour(d.w("warning_value"), preview.color);
  set_warn_border(d, preview.color);
  draw_key_icon(d, d.w("key_canvas"), preview.color);
  set_text(d.w("preview_value"), preview.stats_text);
}

void apply_key_set(Dialog& d, const std::vector<std::string>& fields) {
  // The model changes first and the boxes are then set from it, so they show what the model holds
  // and not what was asked for. Setting the variable of a ttk check button does not run its
  // command, hence the explicit refresh afterwards.
  d.model.apply_key_set(fields);
  for (const auto& [header, var] : d.key_vars) var->set(d.model.is_selected(header) ? "1" : "0");
  refresh_key_preview(d);
}

void render_key_checkboxes(const DialogPtr& dp) {
  Dialog& d = *dp;
  // Drops the variables of the previous drawing; the commands of the old boxes hold their own
  // references until clear_mid() has removed the boxes.
  d.key_vars.clear();
  clear_mid(d);
  const std::weak_ptr<Dialog> weak = dp;
  const std::vector<std::string>& headers = d.model.headers();
  for (std::size_t idx = 0; idx < headers.size(); ++idx) {
    const std::string& h = headers[idx];
    // The start value comes from the model, so ticks made before a visit to the monitor-columns
    // mode are back after it.
    auto var = std::make_shared<tk::Variable>(d.ctx.interp(), d.model.is_selected(h) ? "1" : "0");
    d.key_vars[h] = var;
    // Although h is a reference, the capture copies the string, so the handler does not depend on
    // the model's header list. The variable is held strongly and the dialog weakly.
    const tk::Widget box = make_checkbox(d, h, var, [weak, h, var] {
      if (const DialogPtr live = weak.lock()) {
        live->model.set_selected(h, var->get() == "1");
        refresh_key_preview(*live);
      }
    }, false);
    place_checkbox(box, idx, headers.size());
  }
  // One refresh after the loop is enough, and it also replaces the texts that the other mode left
  // in the preview.
  refresh_key_preview(d);
}

void on_ok_key(Dialog& d) {
  // Without a key to confirm, the user gets a warning and the dialog stays open with its ticks.
  const std::optional<std::vector<std::string>> key = d.model.confirm();
  if (!key) {
    const auto [title, message] = key_confirm_warning();
    show_warning(&d.dlg, title, message);
    return;
  }
  // The result is stored before the window goes, because its destruction ends the wait in
  // run_key_dialog(). The false marks a key answer, as opposed to a monitor-columns answer.
  d.result = KeyFieldsAnswer{*key, false};
  d.dlg.destroy();
}

// ---- Monitor-columns mode ----

std::vector<std::string> current_monitor_columns(const Dialog& d) {
  // Two passes put the locked columns first and then the ticked ones, both in entry order and
  // without repeats. With the entries status (locked), name (ticked), code (locked) the result is
  // status, code, name.
  std::vector<std::string> out;
  auto add = [&out](const std::string& id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const MonitorColumnEntry& e : d.setup.monitor_entries) {
    if (e.locked) add(e.id);
  }
  for (const MonitorColumnEntry& e : d.setup.monitor_entries) {
    const auto it = d.monitor_selected.find(e.id);
    if (it != d.monitor_selected.end() && it->second) add(e.id);
  }
  return out;
}

void refresh_monitor_preview(Dialog& d) {
  const std::vector<std::string> vals = current_monitor_columns(d);
  std::vector<std::string> locked_labels;
  // Counts the fields with changes among all entries, ticked or not, while the number of chosen
  // columns above it covers locked and ticked ones only.
  long long with_changes = 0;
  for (const MonitorColumnEntry& e : d.setup.monitor_entries) {
    if (e.locked) locked_labels.push_back(e.label.empty() ? e.id : e.label);
    if (e.change_count > 0) ++with_changes;
  }
  // The label that shows the key in the other mode lists the locked columns here.
  set_text(d.w("selected_value"), locked_labels.empty() ? std::string("Статус") : join(locked_labels, " + "));
  set_text(d.w("preview_value"), "Выбрано колонок: " + _fmt_num(static_cast<long long>(vals.size())) +
                                     "\nПолей с изменениями: " + _fmt_num(with_changes) +
                                     "\nЕсли значение изменилось между ревизиями, монитор покажет его как «было→стало»."
                                     "\nПоля ключа и статус обязательны для идентификации строки.");
  set_text(d.w("warning_value"), kMonitorRule);
  // The label and the border may still carry the verdict colour of the key mode, so both are set
  // back to neutral colours.
  set_text_colour(d.w("warning_value"), d.ctx.palette().MUTED);
  set_warn_border(d, d.ctx.palette().BORDER);
  draw_key_icon(d, d.w("key_canvas"), kMonitorIconColour);
}

void apply_monitor_ids(Dialog& d, const std::vector<std::string>& ids) {
  // The given ids replace the whole choice: an unlocked column missing from them is unticked, a
  // locked one stays ticked in any case, and an id without an entry is ignored.
  const std::set<std::string> chosen(ids.begin(), ids.end());
  for (const MonitorColumnEntry& e : d.setup.monitor_entries) {
    const bool ticked = e.locked || chosen.count(e.id) > 0;
    d.monitor_selected[e.id] = ticked;
    // A column has a variable only once the monitor list has been drawn; the tick itself is stored
    // either way.
    if (const auto it = d.monitor_vars.find(e.id); it != d.monitor_vars.end()) it->second->set(ticked ? "1" : "0");
  }
  refresh_monitor_preview(d);
}

void render_monitor_checkboxes(const DialogPtr& dp) {
  Dialog& d = *dp;
  d.monitor_vars.clear();
  clear_mid(d);
  const std::weak_ptr<Dialog> weak = dp;
  const std::size_t total = d.setup.monitor_entries.size();
  for (std::size_t idx = 0; idx < total; ++idx) {
    const MonitorColumnEntry& e = d.setup.monitor_entries[idx];
    std::string caption = e.label.empty() ? e.id : e.label;
    // A negative count is treated as zero, so it adds neither a number nor a highlight to the
    // caption.
    const long long count = std::max(0LL, static_cast<long long>(e.change_count));
    if (count > 0) caption += "  ·  " + _fmt_num(count) + " изм.";
    // The caption grows in a fixed order: the label, the number of changes if there are some, then
    // the mark of a locked column. A locked column other than "status" is marked as a key field.
    if (e.locked) caption += e.id == "status" ? "  (обязательно)" : "  (ключ)";
    auto var = std::make_shared<tk::Variable>(d.ctx.interp(), d.monitor_selected[e.id] ? "1" : "0");
    d.monitor_vars[e.id] = var;
    // The id and the lock flag are copied for the handler, which runs long after this turn of the
    // loop.
    const std::string id = e.id;
    const bool locked = e.locked;
    const tk::Widget box = make_checkbox(d, caption, var, [weak, id, var, locked] {
      const DialogPtr live = weak.lock();
      if (!live) return;
      // The box of a locked column is created disabled; should its command run all the same, the
      // tick is put back.
      if (locked) {
        var->set("1");
        live->monitor_selected[id] = true;
      } else {
        live->monitor_selected[id] = var->get() == "1";
      }
      refresh_monitor_preview(*live);
    }, locked, count > 0 && d.themed ? kChangedColour : std::string_view());
    place_checkbox(box, idx, total);
  }
  refresh_monitor_preview(d);
}

void monitor_reset_default(Dialog& d) {
  // Unlike the other presets, this one does not just change ticks: it applies the default columns
  // at once and closes the dialog. The empty id list goes with the reset flag.
  if (d.setup.apply_monitor_columns) d.setup.apply_monitor_columns({}, true);
  // Reached only if the callback has returned normally; after an exception there is no result and
  // the window stays open.
  d.result = KeyFieldsAnswer{{}, true};
  // Applying the columns can bring up an error box with its own event handling, so the window may
  // be gone by now.
  if (d.dlg.exists()) d.dlg.destroy();
}

void on_ok_monitor(Dialog& d) {
  const std::vector<std::string> vals = current_monitor_columns(d);
  // Possible only when no entry is locked, since locked columns are in the list whatever the ticks
  // say.
  if (vals.empty()) {
    show_warning(&d.dlg, "Нет выбора", "Выберите хотя бы одну колонку монитора.");
    return;
  }
  // The columns are applied while the dialog is still open; the answer then carries no fields,
  // only the mark that the columns were handled.
  if (d.setup.apply_monitor_columns) d.setup.apply_monitor_columns(vals, false);
  d.result = KeyFieldsAnswer{{}, true};
  if (d.dlg.exists()) d.dlg.destroy();
}

// ---- The switch between the modes ----

void set_key_actions(const DialogPtr& dp);
// Declared ahead because switch_mode() installs these actions and the actions in turn call
// switch_mode().
void set_monitor_actions(const DialogPtr& dp);

void switch_mode(const DialogPtr& dp, std::string_view new_mode) {
  Dialog& d = *dp;
  if (new_mode == "monitor") {
    // Checked before anything is changed, so a refused switch leaves the key mode complete on the
    // screen.
    if (!d.setup.monitor_available) {
      show_warning(&d.dlg, "Колонки монитора", "Сначала выполните сравнение ревизий.");
      return;
    }
    d.mode = "monitor";
    // The captions are cosmetic: a failure among them must not stop the actions and the list from
    // being switched below.
    try {
      d.dlg.title("Колонки монитора — ZELPAN-TRV");
      set_text(d.w("title_label"), "Колонки монитора");
      set_text(d.w("subtitle_label"), kMonitorHint);
      set_text(d.w("left_title"), "Обязательные поля");
      set_text(d.w("right_title"), "Настройка отображения");
      set_text(d.w("warn_title"), "Правило показа");
      set_text(d.w("list_title"), "Столбцы монитора");
      set_caption(d, "btn_recommended", "По умолчанию");
      set_caption(d, "btn_saved", "Выбрать все");
      set_caption(d, "btn_clear", "Очистить");
    } catch (const std::exception&) {
    }
    try {
      set_caption(d, "btn_changed", "Выбрать измененные");
      // The layouts create this button without placing it. It is packed here directly behind the
      // clear button and taken out again on the way back to the key mode.
      d.w("btn_changed").pack({{"-side", "left"}, {"-padx", tk::list({6, 0})}, {"-after", d.w("btn_clear").path()}});
    } catch (const std::exception&) {
    }
    set_caption(d, "btn_ok", "Подтвердить выбор");
    try {
      // When the dialog was opened for the columns alone, there is no way to the key mode, so its
      // switch is disabled and set_monitor_actions() gives it no action.
      if (d.setup.request.monitor_only) {
        set_caption(d, "monitor_mode_button", "Колонки монитора");
        WindowContext::_safe_widget_state(d.w("monitor_mode_button"), "disabled");
      } else {
        set_caption(d, "monitor_mode_button", "Состав ключа");
        WindowContext::_safe_widget_state(d.w("monitor_mode_button"), "normal");
      }
    } catch (const std::exception&) {
    }
    // The same buttons get the actions of this mode before its list is drawn; otherwise "btn_ok"
    // would still confirm a key.
    set_monitor_actions(dp);
    render_monitor_checkboxes(dp);
    // The new captions and the extra button change the width of the row, so the least width is
    // worked out again.
    fit_to_rows(d);
    return;
  }
  // Any mode name other than "monitor" ends up here.
  d.mode = "key";
  try {
    d.dlg.title(d.model.title());
    set_text(d.w("title_label"), "Состав ключа");
    set_text(d.w("subtitle_label"), kKeyHint);
    set_text(d.w("left_title"), "Текущий ключ");
    set_text(d.w("right_title"), "Техническая диагностика");
    set_text(d.w("warn_title"), "Проверка ключа");
    set_text(d.w("list_title"), "Колонки ключа");
    set_caption(d, "btn_recommended", "Рекомендованный");
    set_caption(d, "btn_saved", "Сохраненный");
    set_caption(d, "btn_clear", "Очистить");
  } catch (const std::exception&) {
  }
  // Hiding a button that is not packed does nothing, and a failure is ignored.
  d.ctx.interp().try_call({"pack", "forget", d.w("btn_changed").path()});
  set_caption(d, "btn_ok", "Сравнить ревизии");
  set_caption(d, "monitor_mode_button", "Управление колонками монитора");
  WindowContext::_safe_widget_state(d.w("monitor_mode_button"), d.setup.monitor_available ? "normal" : "disabled");
  set_key_actions(dp);
  render_key_checkboxes(dp);
  fit_to_rows(d);
}

void set_key_actions(const DialogPtr& dp) {
  // These actions are stored in the Dialog itself. A strong reference in them would form a cycle,
  // and the state would never be freed.
  const std::weak_ptr<Dialog> weak = dp;
  auto with = [weak](std::function<void(const DialogPtr&)> fn) {
    return [weak, fn = std::move(fn)] {
      // The strong reference taken here keeps the state alive until the action returns, even when
      // the action destroys the window.
      if (const DialogPtr live = weak.lock()) fn(live);
    };
  };
  Dialog& d = *dp;
  d.actions["btn_recommended"] = with([](const DialogPtr& l) { apply_key_set(*l, l->model.recommended_preset()); });
  d.actions["btn_saved"] = with([](const DialogPtr& l) { apply_key_set(*l, l->model.saved_preset()); });
  // An empty list unticks every header; confirming is then up to the model, which may refuse.
  d.actions["btn_clear"] = with([](const DialogPtr& l) { apply_key_set(*l, {}); });
  d.actions["btn_ok"] = with([](const DialogPtr& l) { on_ok_key(*l); });
  d.actions["monitor_mode_button"] = with([](const DialogPtr& l) { switch_mode(l, "monitor"); });
}

void set_monitor_actions(const DialogPtr& dp) {
  const std::weak_ptr<Dialog> weak = dp;
  auto with = [weak](std::function<void(const DialogPtr&)> fn) {
    return [weak, fn = std::move(fn)] {
      if (const DialogPtr live = weak.lock()) fn(live);
    };
  };
  Dialog& d = *dp;
  // The button names stay those of the key mode while the meaning changes: "btn_recommended"
  // resets to the default columns and "btn_saved" ticks them all.
  d.actions["btn_recommended"] = with([](const DialogPtr& l) { monitor_reset_default(*l); });
  d.actions["btn_saved"] = with([](const DialogPtr& l) {
    std::vector<std::string> all;
    for (const MonitorColumnEntry& e : l->setup.monitor_entries) all.push_back(e.id);
    apply_monitor_ids(*l, all);
  });
  // Clearing keeps the locked columns, so the list never loses the fields that identify a row.
  d.actions["btn_clear"] = with([](const DialogPtr& l) {
    std::vector<std::string> locked;
    for (const MonitorColumnEntry& e : l->setup.monitor_entries) {
      if (e.locked) locked.push_back(e.id);
    }
    apply_monitor_ids(*l, locked);
  });
  d.actions["btn_ok"] = with([](const DialogPtr& l) { on_ok_monitor(*l); });
  if (d.setup.request.monitor_only) {
    // An empty function, which the button's command tests for before calling.
    d.actions["monitor_mode_button"] = nullptr;
  } else {
    d.actions["monitor_mode_button"] = with([](const DialogPtr& l) { switch_mode(l, "key"); });
  }
}

// ---- Layouts ----

void build_themed(const DialogPtr& dp) {
  namespace themed = tk::themed;
  // The pack order gives the layout from top to bottom. The button row is packed before the
  // expanding list, so in a low window the list gives up space before the buttons do.
  Dialog& d = *dp;
  const Palette& p = d.ctx.palette();
  const std::string transparent(themed::kTransparent);
  // The margin of 14, the border of 1 and the inner margin of 16 on the rows are repeated as
  // numbers in fit_to_rows(); change them together.
  const themed::Frame shell(d.dlg, {.fill = p.PANEL, .border_width = 1, .border_color = p.BORDER, .corner_radius = 16});
  shell.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 14}, {"-pady", 14}});

  const themed::Frame head(shell, {.fill = transparent});
  head.pack({{"-fill", "x"}, {"-padx", 16}, {"-pady", tk::list({16, 8})}});
  // The texts set here are those of the key mode. They must be complete, because an opening in
  // that mode does not go through switch_mode().
  d.widgets["title_label"] = themed::Label(head, {.text = "Состав ключа", .font = d.font(18, {"bold"})});
  d.widgets["title_label"].pack({{"-anchor", "w"}});
  d.widgets["subtitle_label"] = themed::Label(
      head, {.text = std::string(kKeyHint), .text_color = p.MUTED, .font = d.font(12), .wraplength = 820, .justify = "left"});
  d.widgets["subtitle_label"].pack({{"-anchor", "w"}, {"-pady", tk::list({6, 0})}});

  const themed::Frame chips(shell, {.fill = transparent});
  chips.pack({{"-fill", "x"}, {"-padx", 16}, {"-pady", tk::list({0, 8})}});
  // Registered so that fit_to_rows() can measure this row; the mode button in it has a long
  // caption.
  d.widgets["chips"] = chips;
  const auto chip = [&](const std::string& text) {
    return themed::Label(chips, {.text = text,
                                 .fill = std::string(kToolFill),
                                 .corner_radius = 12,
                                 .font = d.font(11, {"bold"}),
                                 .padx = 10,
                                 .pady = 4});
  };
  chip(d.model.profile_chip_text()).pack({{"-side", "left"}});
  chip(d.model.header_count_chip_text()).pack({{"-side", "left"}, {"-padx", tk::list({8, 0})}});
  {
    const std::weak_ptr<Dialog> weak = dp;
    const themed::Button mode_button(chips, "Управление колонками монитора",
                                     [weak] {
                                       if (const DialogPtr live = weak.lock()) {
                                         // The action is copied before the call because
                                         // switch_mode() replaces this very entry while it runs.
                                         // An entry not set yet comes out as an empty function.
                                         const std::function<void()> action = live->actions["monitor_mode_button"];
                                         if (action) action();
                                       }
                                     },
                                     {.width = 300,
                                      .height = 30,
                                      .corner_radius = 12,
                                      .fill = std::string(kToolFill),
                                      .hover = std::string(kToolHover),
                                      .font = d.font(11),
                                      .state = d.setup.monitor_available ? "normal" : "disabled"});
    d.themed_buttons.insert_or_assign("monitor_mode_button", mode_button);
    d.widgets["monitor_mode_button"] = mode_button;
    mode_button.pack({{"-side", "right"}});
  }

  const themed::Frame cards(shell, {.fill = transparent});
  cards.pack({{"-fill", "x"}, {"-padx", 16}, {"-pady", tk::list({0, 8})}});
  const themed::Frame left(cards, {.fill = p.CARD, .corner_radius = 12});
  left.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  const themed::Frame right(cards, {.fill = p.CARD, .corner_radius = 12});
  right.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}, {"-padx", tk::list({10, 0})}});
  d.widgets["left_title"] = themed::Label(left, {.text = "Текущий ключ", .font = d.font(12, {"bold"})});
  d.widgets["left_title"].pack({{"-anchor", "w"}, {"-padx", 12}, {"-pady", tk::list({10, 4})}});
  const themed::Frame key_row(left, {.fill = transparent});
  key_row.pack({{"-fill", "x"}, {"-padx", 12}, {"-pady", tk::list({0, 10})}});
  d.widgets["selected_value"] =
      themed::Label(key_row, {.text = "—", .font = d.font(12), .wraplength = 260, .justify = "left", .anchor = "w"});
  d.widgets["selected_value"].pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", true}, {"-anchor", "w"}});
  d.widgets["key_canvas"] =
      key_row.create("canvas", {{"-width", 132}, {"-height", 76}, {"-bg", p.CARD}, {"-highlightthickness", 0}}, "icon");
  d.widgets["key_canvas"].pack({{"-side", "right"}, {"-padx", tk::list({8, 0})}});
  d.widgets["right_title"] = themed::Label(right, {.text = "Техническая диагностика", .font = d.font(12, {"bold"})});
  d.widgets["right_title"].pack({{"-anchor", "w"}, {"-padx", 12}, {"-pady", tk::list({10, 4})}});
  d.widgets["preview_value"] =
      themed::Label(right, {.text = "", .font = d.font(11), .wraplength = 390, .justify = "left", .anchor = "w"});
  d.widgets["preview_value"].pack({{"-anchor", "w"}, {"-padx", 12}, {"-pady", tk::list({0, 10})}});

  // Kept with its themed type besides the entry in the widget map, because changing the border
  // needs the frame's own method.
  d.warn_card = std::make_shared<themed::Frame>(
      shell, themed::FrameOptions{.fill = p.CARD, .border_width = 1, .border_color = p.BORDER, .corner_radius = 12});
  d.widgets["warn_card"] = *d.warn_card;
  d.warn_card->pack({{"-fill", "x"}, {"-padx", 16}, {"-pady", tk::list({0, 8})}});
  d.widgets["warn_title"] = themed::Label(*d.warn_card, {.text = "Проверка ключа", .font = d.font(12, {"bold"})});
  d.widgets["warn_title"].pack({{"-anchor", "w"}, {"-padx", 12}, {"-pady", tk::list({10, 4})}});
  d.widgets["warning_value"] =
      themed::Label(*d.warn_card, {.text = "", .font = d.font(11), .wraplength = 820, .justify = "left", .anchor = "w"});
  d.widgets["warning_value"].pack({{"-anchor", "w"}, {"-padx", 12}, {"-pady", tk::list({0, 10})}});

  const themed::Frame tools(shell, {.fill = transparent});
  tools.pack({{"-fill", "x"}, {"-padx", 16}, {"-pady", tk::list({0, 6})}});
  d.widgets["tools"] = tools;
  make_button(dp, tools, "btn_recommended", "Рекомендованный", 130, 34).pack({{"-side", "left"}});
  make_button(dp, tools, "btn_saved", "Сохраненный", 120, 34).pack({{"-side", "left"}, {"-padx", 6}});
  make_button(dp, tools, "btn_clear", "Очистить", 100, 34).pack({{"-side", "left"}});
  // Created but not packed: only the monitor-columns mode shows it.
  make_button(dp, tools, "btn_changed", "Выбрать измененные", 150, 34);
  // With "-side right" the first one packed sits outermost, so the cancel button is at the edge
  // and the confirm button to its left.
  make_button(dp, tools, "btn_cancel", "Отмена", 100, 34).pack({{"-side", "right"}});
  make_button(dp, tools, "btn_ok", "Сравнить ревизии", 170, 34, true).pack({{"-side", "right"}, {"-padx", tk::list({0, 8})}});

  d.widgets["list_title"] = themed::Label(shell, {.text = "Колонки ключа", .font = d.font(12, {"bold"})});
  d.widgets["list_title"].pack({{"-anchor", "w"}, {"-padx", 16}});
  const themed::ScrollableFrame mid(shell, {.height = 320, .fill = p.PANEL, .corner_radius = 10});
  mid.pack({{"-fill", "both"}, {"-expand", true}, {"-padx", 16}, {"-pady", tk::list({6, 10})}});
  try {
    // Equal weights let both columns of check boxes share the spare width.
    mid.grid_columnconfigure(0, {{"-weight", 1}});
    mid.grid_columnconfigure(1, {{"-weight", 1}});
  } catch (const std::exception&) {
  }
  d.widgets["mid"] = mid;
}

void build_plain(const DialogPtr& dp) {
  // The same widget names as in the themed layout, made of ttk widgets in a single column; the
  // shell's padding of 10 is the one fit_to_rows() counts.
  Dialog& d = *dp;
  tk::Interp& interp = d.ctx.interp();
  const tk::Obj caption = tk::font(interp, "Arial", 10, {"bold"});
  const tk::Widget shell = d.dlg.create("ttk::frame", {{"-padding", 10}}, "shell");
  shell.pack({{"-fill", "both"}, {"-expand", true}});
  d.widgets["title_label"] =
      shell.create("ttk::label", {{"-text", "Состав ключа"}, {"-font", tk::font(interp, "Arial", 12, {"bold"})}}, "title");
  d.widgets["title_label"].pack({{"-anchor", "w"}});
  d.widgets["subtitle_label"] =
      shell.create("ttk::label", {{"-text", kKeyHint}, {"-wraplength", 800}, {"-justify", "left"}}, "hint");
  d.widgets["subtitle_label"].pack({{"-anchor", "w"}, {"-pady", tk::list({6, 8})}});
  {
    const std::weak_ptr<Dialog> weak = dp;
    d.widgets["monitor_mode_button"] = tk::ttk_button(shell, {{"-text", "Управление колонками монитора"}}, [weak] {
      if (const DialogPtr live = weak.lock()) {
        const std::function<void()> action = live->actions["monitor_mode_button"];
        if (action) action();
      }
    });
    if (!d.setup.monitor_available) tk::set_option_quietly(d.widgets["monitor_mode_button"], "-state", "disabled");
    d.widgets["monitor_mode_button"].pack({{"-anchor", "e"}, {"-pady", tk::list({0, 6})}});
  }
  d.widgets["left_title"] = shell.create("ttk::label", {{"-text", "Текущий ключ"}, {"-font", caption}}, "left");
  d.widgets["left_title"].pack({{"-anchor", "w"}});
  d.widgets["selected_value"] =
      shell.create("ttk::label", {{"-text", "—"}, {"-wraplength", 780}, {"-justify", "left"}}, "key");
  d.widgets["selected_value"].pack({{"-anchor", "w"}, {"-pady", tk::list({0, 6})}});
  // The plain layout shows no key icon: its surface is never placed.
  d.widgets["key_canvas"] = shell.create("canvas", {{"-width", 1}, {"-height", 1}, {"-highlightthickness", 0}}, "icon");
  d.widgets["right_title"] = shell.create("ttk::label", {{"-text", "Техническая диагностика"}, {"-font", caption}}, "right");
  d.widgets["right_title"].pack({{"-anchor", "w"}});
  d.widgets["preview_value"] =
      shell.create("ttk::label", {{"-text", ""}, {"-wraplength", 780}, {"-justify", "left"}}, "stats");
  d.widgets["preview_value"].pack({{"-anchor", "w"}, {"-pady", tk::list({0, 6})}});
  // There is no separate card here, so the name stands for the shell. The dialog's warn_card
  // pointer stays null and no border is coloured.
  d.widgets["warn_card"] = shell;
  d.widgets["warn_title"] = shell.create("ttk::label", {{"-text", "Проверка ключа"}, {"-font", caption}}, "warn");
  d.widgets["warn_title"].pack({{"-anchor", "w"}});
  d.widgets["warning_value"] =
      shell.create("ttk::label", {{"-text", ""}, {"-wraplength", 780}, {"-justify", "left"}}, "verdict");
  d.widgets["warning_value"].pack({{"-anchor", "w"}, {"-pady", tk::list({0, 8})}});

  const tk::Widget tools = shell.create("ttk::frame", {}, "tools");
  tools.pack({{"-fill", "x"}, {"-pady", tk::list({0, 6})}});
  d.widgets["tools"] = tools;
  make_button(dp, tools, "btn_recommended", "Рекомендованный", 0, 0).pack({{"-side", "left"}});
  make_button(dp, tools, "btn_saved", "Сохраненный", 0, 0).pack({{"-side", "left"}, {"-padx", 6}});
  make_button(dp, tools, "btn_clear", "Очистить", 0, 0).pack({{"-side", "left"}});
  make_button(dp, tools, "btn_changed", "Выбрать измененные", 0, 0);
  make_button(dp, tools, "btn_cancel", "Отмена", 0, 0).pack({{"-side", "right"}});
  make_button(dp, tools, "btn_ok", "Сравнить ревизии", 0, 0).pack({{"-side", "right"}, {"-padx", 6}});

  d.widgets["list_title"] = shell.create("ttk::label", {{"-text", "Колонки ключа"}, {"-font", caption}}, "list");
  d.widgets["list_title"].pack({{"-anchor", "w"}});
  const tk::Widget wrapper = shell.create("ttk::frame", {}, "wrap");
  wrapper.pack({{"-fill", "both"}, {"-expand", true}});
  // A ttk frame cannot scroll, so the list is a frame placed as a window item on a canvas, and the
  // canvas is what scrolls.
  const tk::Widget canvas =
      wrapper.create("canvas", {{"-bg", d.ctx.palette().BG}, {"-highlightthickness", 0}}, "canvas");
  const tk::Widget vsb = wrapper.create("ttk::scrollbar", {{"-orient", "vertical"}}, "vsb");
  // The two are linked both ways: the canvas tells the bar its visible part, and the bar moves the
  // canvas.
  canvas.configure({{"-yscrollcommand", tk::list({vsb.path(), "set"})}});
  vsb.configure({{"-command", tk::list({canvas.path(), "yview"})}});
  canvas.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  vsb.pack({{"-side", "right"}, {"-fill", "y"}});
  const tk::Widget inner = canvas.create("ttk::frame", {}, "inner");
  canvas.call("create", {"window", 0, 0, "-window", inner.path(), "-anchor", "nw"});
  // The frame changes its size with each list drawn, and the scroll region must follow it, or part
  // of a longer list could not be reached.
  inner.bind("<Configure>", [canvas](tk::CallArgs&) {
    canvas.interp().try_call({canvas.path(), "configure", "-scrollregion", canvas.call("bbox", {"all"})});
    return tk::Flow::kContinue;
  });
  // The check boxes go into the inner frame, so clear_mid() empties the list and leaves the canvas
  // and the bar in place.
  d.widgets["mid"] = inner;
}

}  // namespace

// Replaces the previous observer; an empty function switches the observation off.
void set_key_dialog_observer(std::function<void(const OpenKeyDialog&)> fn) { observer() = std::move(fn); }

KeyFieldsAnswer run_key_dialog(WindowContext& ctx, KeyDialogSetup setup) {
  const auto dp = std::make_shared<Dialog>(ctx, std::move(setup));
  Dialog& d = *dp;
  // With an empty model no window is opened, and the caller gets the same answer as after a
  // cancel.
  if (d.model.empty()) return {};
  for (const MonitorColumnEntry& e : d.setup.monitor_entries) {
    // Each entry gets its tick before anything is drawn; locked ones are ticked whether or not the
    // caller listed them.
    d.monitor_selected[e.id] = e.locked || d.setup.initial_monitor_ids.count(e.id) > 0;
  }

  d.dlg = widget_factory(ctx.widget_set()).toplevel(ctx.root(), ctx.palette().BG);
  d.dlg.title(d.model.title());
  // The window manager calls are made so that a failure is ignored: the dialog works without its
  // preferred size or its tie to the main window.
  ctx.interp().try_call(
      {"wm", "geometry", d.dlg.path(), std::to_string(kDialogWidth) + "x" + std::to_string(kDialogHeight)});
  ctx.interp().try_call({"wm", "minsize", d.dlg.path(), kDialogMinWidth, kDialogMinHeight});
  ctx.interp().try_call({"wm", "transient", d.dlg.path(), ctx.root().path()});
  if (d.themed) {
    build_themed(dp);
  } else {
    build_plain(dp);
  }
  const std::weak_ptr<Dialog> weak = dp;
  // Only closes the window; the missing result makes it a cancel. This action and the next one are
  // the same in both modes, so no mode switch replaces them.
  d.actions["btn_cancel"] = [weak] {
    if (const DialogPtr live = weak.lock()) live->dlg.destroy();
  };
  d.actions["btn_changed"] = [weak] {
    const DialogPtr live = weak.lock();
    if (!live) return;
    std::vector<std::string> ids;
    for (const MonitorColumnEntry& e : live->setup.monitor_entries) {
      // Takes the locked columns, those with at least one change, and the "changes" column even
      // when its own count is 0. Other ticks are lost, since the ids replace the choice.
      if (e.locked || e.change_count > 0 || e.id == "changes") ids.push_back(e.id);
    }
    apply_monitor_ids(*live, ids);
  };
  // Installed for either opening; a start in the monitor-columns mode overwrites them in
  // switch_mode().
  set_key_actions(dp);
  // A request for the monitor-columns mode without a usable comparison opens in the key mode.
  if (d.setup.request.initial_mode == "monitor" && d.setup.monitor_available) {
    switch_mode(dp, "monitor");
  } else {
    render_key_checkboxes(dp);
    fit_to_rows(d);
  }
  // From here on the application's pointer input goes to the dialog, which makes it modal; the
  // window is fully built by then.
  d.dlg.grab();

  // Called while the dialog is open and before the wait, with handles to its widgets, so an
  // observer can operate it or even close it.
  if (observer()) {
    OpenKeyDialog view{d.dlg, ctx.widget_set(), d.widgets};
    observer()(view);
  }
  // Tk reports an error when asked to wait for a window that no longer exists, hence the check.
  if (d.dlg.exists()) ctx.interp().wait_window(d.dlg.path());
  // The widgets and their commands are gone; the state goes with the last reference.
  KeyFieldsAnswer answer = d.result.value_or(KeyFieldsAnswer{});
  d.actions.clear();
  // What the statistics read for this opening (every ticked field of both revisions, and a reading thread
  // that may still run) and the preview's copies of the item lists take tens of milliseconds to free on a
  // large pair: a thread of its own frees them, so that the comparison starts in the same turn.
  auto garbage = std::make_shared<std::pair<std::unique_ptr<KeyDialogModel>, std::function<KeyPreview(KeyDialogModel&)>>>(
      std::move(d.owned_model), std::move(d.setup.preview));
  // From here d.model must not be used. The shared pointer makes the lambda copyable although the
  // model's owner is not, and the reset inside it frees the data in the thread's own run.
  try {
    start_background_thread([garbage = std::move(garbage)]() mutable { garbage.reset(); });
  } catch (const std::system_error&) {
    // No thread: the lambda that was to run it is gone, and with it the last reference.
  }
  return answer;
}

}  // namespace zelpan
