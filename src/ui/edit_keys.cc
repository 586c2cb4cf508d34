/*
 * Gives Tk entries, text boxes and tables the same copy, paste, cut and select-all keys, and keeps
 * marked text boxes from being edited. _install_copy_support binds handlers on "all", on the
 * widget classes and on the widgets that exist at the call. A handler asks its questions through a
 * TkEditKeyHost and acts through _dispatch_edit_action, which chooses a function by the kind of
 * widget. The read-only mark lives on the interpreter: _set_text_readonly writes it, while paste,
 * cut and the guard read it. Handler errors are swallowed and the event goes on to Tk.
 */
#include "ui/edit_keys.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tk/keys.h"
#include "tk/themed.h"
#include "view/edit_keys.h"
#include "view/readonly_text.h"

namespace zelpan {

namespace {

// The marks kept on the interpreter: Tcl arrays indexed by widget path.
std::string readonly_slot(const std::string& path) { return "zelpan_readonly(" + path + ")"; }
// Kept apart from the read-only mark: it records that the guard is bound, and stays set when the
// text is made writable again.
std::string guard_slot(const std::string& path) { return "zelpan_readonly_guard(" + path + ")"; }
constexpr std::string_view kInstalledFlag = "zelpan_edit_keys_installed";

// Only the value "1" counts as set; a variable that is missing or cannot be read means no mark.
bool mark_of(tk::Interp& interp, const std::string& slot) {
  try {
    const std::optional<std::string> value = interp.get_var(slot);
    return value && *value == "1";
  } catch (const std::exception&) {
    return false;
  }
}

void set_mark(tk::Interp& interp, const std::string& slot, bool on) {
  try {
    interp.set_var(slot, on ? "1" : "0");
  } catch (const std::exception&) {
  }
}

// Binds a key handler beside the bindings present; it reads the widget, the modifier state, the keysym,
// the character and the key code of the event.
void bind_key_handler(tk::Interp& interp, const std::string& tag, std::string_view sequence, tk::Handler handler,
                      std::string_view owner) {
  // The order of these substitutions is the order in which key_fields reads its arguments, so the
  // two must be changed together.
  interp.bind(tag, sequence, std::move(handler), {"%W", "%s", "%K", "%A", "%k"}, true, owner);
}

KeyEventFields key_fields(const tk::CallArgs& args) {
  return {args.text(0), args.text(1), args.text(2), args.text(3), args.text(4)};
}

// What one application's handlers share: whether the themed set is in use and the display's edit key codes.
struct EditKeysState {
  // Held by reference in every handler that shares this state, so the interpreter must outlive the
  // bindings.
  tk::Interp& interp;
  bool themed = false;
  EditActionKeyCodes codes{};
};

// A short-lived view of the state, made for each event. Its Tk calls are not guarded here: an
// error, such as a widget destroyed meanwhile, passes up to the handler's catch.
class TkEditKeyHost final : public EditKeyHost {
 public:
  explicit TkEditKeyHost(EditKeysState& state) : s_(state) {}

  std::optional<std::string> widget_class(const std::string& path) const override {
    return s_.interp.call({"winfo", "class", path}).str();
  }
  std::optional<std::string> themed_inner(const std::string& path) const override {
    // Without the themed set there is no inner widget to look for, and the Tk query is spared.
    if (!s_.themed) return std::nullopt;
    return tk::themed::inner_widget(s_.interp, path);
  }
  std::optional<std::string> focus_widget() const override {
    std::string path = s_.interp.call({"focus"}).str();
    // Tk answers with an empty string when no window of the application has the focus; callers get
    // none rather than an empty path.
    if (path.empty()) return std::nullopt;
    return path;
  }
  std::optional<std::string> widget_under_pointer() const override {
    const std::vector<std::string> xy = s_.interp.call({"winfo", "pointerxy", "."}).strings();
    if (xy.size() != 2) return std::nullopt;
    std::string path = s_.interp.call({"winfo", "containing", xy[0], xy[1]}).str();
    // An empty path means that the pointer is over no window of this application.
    if (path.empty()) return std::nullopt;
    return path;
  }
  bool is_readonly(const std::string& path) const override { return _widget_is_readonly(s_.interp, path); }
  bool dispatch(EditAction action, const std::string& path) override {
    return _dispatch_edit_action(s_.interp, action, path);
  }

 private:
  EditKeysState& s_;
};

// The action is detected from the event alone before a host is made, so ordinary typing causes no
// Tk calls here. A handled key returns kBreak, which keeps the bindings further along the widget's
// tags from doing the action a second time.
tk::Handler keypress_handler(const std::shared_ptr<EditKeysState>& state) {
  return [state](tk::CallArgs& args) {
    try {
      const KeyEventFields event = key_fields(args);
      const std::optional<EditAction> action = _detect_edit_action(event, state->codes);
      if (!action) return tk::Flow::kContinue;
      TkEditKeyHost host(*state);
      return _handle_global_edit_keypress(host, event, state->codes) ? tk::Flow::kBreak : tk::Flow::kContinue;
    } catch (...) {
      return tk::Flow::kContinue;
    }
  };
}

// The action is fixed by the binding, so only the first argument, the widget path, is read. That
// lets the virtual events below share this handler although they pass nothing but %W.
tk::Handler direct_key_handler(const std::shared_ptr<EditKeysState>& state, EditAction action) {
  return [state, action](tk::CallArgs& args) {
    try {
      TkEditKeyHost host(*state);
      return handle_direct_edit_key(host, action, args.text(0)) ? tk::Flow::kBreak : tk::Flow::kContinue;
    } catch (...) {
      return tk::Flow::kContinue;
    }
  };
}

// Binds the key press and the three direct keys on one tag (a widget path, a class or "all"), each on its
// own: one Tk refuses is skipped.
void bind_edit_keys(const std::shared_ptr<EditKeysState>& state, const std::string& tag, bool direct,
                    bool keypress, std::string_view owner) {
  tk::Interp& interp = state->interp;
  if (keypress) {
    try {
      bind_key_handler(interp, tag, "<KeyPress>", keypress_handler(state), owner);
    } catch (const std::exception&) {
    }
  }
  if (!direct) return;
  for (const DirectEditKey& key : kDirectEditKeys) {
    try {
      bind_key_handler(interp, tag, key.sequence, direct_key_handler(state, key.action), owner);
    } catch (const std::exception&) {
    }
  }
}

// Every widget that exists now, a widget before its children, with the inner widget of a themed entry or
// text box; a branch whose children cannot be listed is left.
void bind_widget_tree(const std::shared_ptr<EditKeysState>& state, const std::string& path) {
  bind_edit_keys(state, path, true, true, path);
  if (state->themed) {
    if (const std::optional<std::string> inner = tk::themed::inner_widget(state->interp, path)) {
      bind_edit_keys(state, *inner, true, true, *inner);
    }
  }
  std::vector<std::string> children;
  try {
    children = state->interp.call({"winfo", "children", path}).strings();
  } catch (const std::exception&) {
    return;
  }
  for (const std::string& child : children) bind_widget_tree(state, child);
}

// ---- The actions on each kind of widget ----

std::string call_text(tk::Interp& interp, std::initializer_list<tk::Arg> words) { return interp.call(words).str(); }

bool entry_has_selection(tk::Interp& interp, const std::string& e) {
  return interp.call({e, "selection", "present"}).as_bool();
}

// The entry's own selected text, by its indices (the X selection may belong to another widget).
std::string entry_selected_text(tk::Interp& interp, const std::string& e) {
  // Tk's sel.last is the index after the last selected character, while "string range" includes
  // its end, hence the minus one. With BCD selected in ABCDEF the indices are 1 and 4, and the
  // range 1 to 3 gives BCD. Without a selection the index call throws.
  const long long first = interp.call({e, "index", "sel.first"}).as_int();
  const long long last = interp.call({e, "index", "sel.last"}).as_int();
  const tk::Obj text = interp.call({e, "get"});
  return interp.call({"string", "range", text, first, last - 1}).str();
}

// Copies the selection, or the whole entry when nothing is selected or the selection cannot be
// read. An empty entry gives false and leaves the clipboard alone.
bool copy_from_entry(tk::Interp& interp, const std::string& e) {
  std::optional<std::string> selected;
  try {
    if (entry_has_selection(interp, e)) selected = entry_selected_text(interp, e);
  } catch (const std::exception&) {
  }
  if (selected) return _copy_to_clipboard(interp, *selected);
  try {
    return _copy_to_clipboard(interp, call_text(interp, {e, "get"}));
  } catch (const std::exception&) {
    return false;
  }
}

bool text_has_selection(tk::Interp& interp, const std::string& t) {
  return !interp.call({t, "tag", "ranges", "sel"}).elements().empty();
}

bool copy_from_text(tk::Interp& interp, const std::string& t) {
  std::optional<std::string> selected;
  try {
    if (text_has_selection(interp, t)) selected = call_text(interp, {t, "get", "sel.first", "sel.last"});
  } catch (const std::exception&) {
  }
  if (selected) return _copy_to_clipboard(interp, *selected);
  try {
    // Tk keeps a newline of its own at the end of a text widget; "end-1c" leaves it out of the
    // copy.
    return _copy_to_clipboard(interp, call_text(interp, {t, "get", "1.0", "end-1c"}));
  } catch (const std::exception&) {
    return false;
  }
}

// Copies the selected rows, or the focused row when none is selected. A failure to list the
// selection is not caught here; _dispatch_edit_action turns it into false.
bool copy_from_treeview(tk::Interp& interp, const std::string& tree) {
  std::vector<std::string> columns;
  try {
    columns = interp.call({tree, "cget", "-columns"}).strings();
  } catch (const std::exception&) {
  }
  const std::vector<std::string> selection = interp.call({tree, "selection"}).strings();
  std::optional<std::string> focus;
  if (selection.empty()) {
    try {
      std::string f = call_text(interp, {tree, "focus"});
      if (!f.empty()) focus = std::move(f);
    } catch (const std::exception&) {
    }
  }
  const std::vector<std::string> items = table_copy_items(selection, focus);
  if (items.empty()) return false;
  std::vector<CopiedTableRow> rows;
  for (const std::string& item : items) {
    CopiedTableRow row;
    try {
      row.values = interp.call({tree, "item", item, "-values"}).strings();
    } catch (const std::exception&) {
    }
    // A row without values is read cell by cell. A cell that cannot be read stays empty but keeps
    // its place, so the cells after it do not shift into the wrong column.
    if (row.values.empty()) {
      for (const std::string& column : columns) {
        std::string cell;
        try {
          cell = call_text(interp, {tree, "set", item, column});
        } catch (const std::exception&) {
        }
        row.cells.push_back(std::move(cell));
      }
    }
    rows.push_back(std::move(row));
  }
  return _copy_to_clipboard(interp, table_copy_text(rows));
}

// Replaces the selection with the clipboard text, or inserts at the caret. With BCD selected in
// ABCDEF, pasting xy deletes 1 to 4, sets `at` to 1 and leaves AxyEF with the caret at 3.
bool paste_into_entry(tk::Interp& interp, const std::string& e) {
  if (_widget_is_readonly(interp, e)) return false;
  const std::string payload = _clipboard_get_text(interp);
  if (payload.empty()) return false;
  long long at = 0;
  try {
    at = interp.call({e, "index", "insert"}).as_int();
  } catch (const std::exception&) {
  }
  try {
    if (entry_has_selection(interp, e)) {
      const long long first = interp.call({e, "index", "sel.first"}).as_int();
      const long long last = interp.call({e, "index", "sel.last"}).as_int();
      interp.call({e, "delete", first, last});
      // Set only after the deletion went through; if that failed, the text goes in at the caret
      // position read before.
      at = first;
    }
  } catch (const std::exception&) {
  }
  try {
    // With the caret at the insertion point, the entry moves it past the inserted text.
    interp.try_call({e, "icursor", at});
    interp.call({e, "insert", at, payload});
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// No index is worked out here as for an entry: Tk keeps the "insert" mark in step with the
// deletion, and the text goes in at that mark.
bool paste_into_text(tk::Interp& interp, const std::string& t) {
  if (_widget_is_readonly(interp, t)) return false;
  const std::string payload = _clipboard_get_text(interp);
  if (payload.empty()) return false;
  try {
    if (text_has_selection(interp, t)) interp.call({t, "delete", "sel.first", "sel.last"});
  } catch (const std::exception&) {
  }
  try {
    interp.call({t, "insert", "insert", payload});
  } catch (const std::exception&) {
    return false;
  }
  // Scrolls to the caret after a long paste; a refusal does not undo the success.
  interp.try_call({t, "see", "insert"});
  return true;
}

bool cut_from_entry(tk::Interp& interp, const std::string& e) {
  if (_widget_is_readonly(interp, e)) return false;
  try {
    // Unlike copying, cutting never falls back to the whole content: without a selection nothing
    // is removed.
    if (!entry_has_selection(interp, e)) return false;
    // The text and both indices are read before the deletion, which removes the selection they
    // depend on.
    const std::string text = entry_selected_text(interp, e);
    const long long first = interp.call({e, "index", "sel.first"}).as_int();
    const long long last = interp.call({e, "index", "sel.last"}).as_int();
    interp.call({e, "delete", first, last});
    return _copy_to_clipboard(interp, text);
  } catch (const std::exception&) {
    return false;
  }
}

bool cut_from_text(tk::Interp& interp, const std::string& t) {
  if (_widget_is_readonly(interp, t)) return false;
  try {
    if (!text_has_selection(interp, t)) return false;
    // Read first, because sel.first and sel.last no longer exist once the selected text is
    // deleted.
    const std::string text = call_text(interp, {t, "get", "sel.first", "sel.last"});
    interp.call({t, "delete", "sel.first", "sel.last"});
    return _copy_to_clipboard(interp, text);
  } catch (const std::exception&) {
    return false;
  }
}

bool select_all_in_entry(tk::Interp& interp, const std::string& e) {
  try {
    interp.call({e, "selection", "range", 0, "end"});
    interp.call({e, "icursor", "end"});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool select_all_in_text(tk::Interp& interp, const std::string& t) {
  try {
    // Stops short of the newline Tk keeps at the end, so a selection copied afterwards does not
    // gain an extra line.
    interp.call({t, "tag", "add", "sel", "1.0", "end-1c"});
    interp.call({t, "mark", "set", "insert", "end-1c"});
  } catch (const std::exception&) {
    return false;
  }
  interp.try_call({t, "see", "insert"});
  return true;
}

// Selects the direct children of the tree's root, so rows nested under them are not included. The
// first row gets the focus and is scrolled into view; an empty table gives false.
bool select_all_in_treeview(tk::Interp& interp, const std::string& tree) {
  std::vector<std::string> rows;
  try {
    rows = interp.call({tree, "children", ""}).strings();
  } catch (const std::exception&) {
  }
  if (rows.empty()) return false;
  try {
    interp.call({tree, "selection", "set", rows});
    interp.call({tree, "focus", rows.front()});
    interp.call({tree, "see", rows.front()});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void _install_copy_support(const tk::Widget& root, bool themed) {
  tk::Interp& interp = root.interp();
  auto state = std::make_shared<EditKeysState>(EditKeysState{interp, themed, {}});
  try {
    // On a failure the key codes keep their initial values and the bindings are still installed.
    state->codes = tk::edit_key_codes(interp);
  } catch (const std::exception&) {
  }
  // The application-wide and class bindings go in once per interpreter; a later window only binds its own
  // widgets.
  if (!mark_of(interp, std::string(kInstalledFlag))) {
    set_mark(interp, std::string(kInstalledFlag), true);
    // The order of these calls does not decide which handler runs first. Tk follows the widget's
    // own tags, by default the widget, its class, its window and then "all", and a kBreak ends
    // that walk.
    bind_edit_keys(state, "all", true, false, {});
    for (std::string_view cls : kEditKeyClasses) bind_edit_keys(state, std::string(cls), true, true, {});
    bind_edit_keys(state, "all", false, true, {});
    // Tk's own class bindings paste and cut on the Latin layout's keys (<<Paste>>, <<Cut>>), on X11
    // without replacing the selection; the window's paste and cut go ahead of them, so an action is the
    // same in every layout and happens once.
    for (std::string_view cls : {"Entry", "TEntry", "Text"}) {
      for (const auto& [sequence, action] : {std::pair{"<<Paste>>", EditAction::kPaste},
                                             std::pair{"<<Cut>>", EditAction::kCut}}) {
        try {
          interp.bind_first(cls, sequence, direct_key_handler(state, action), {"%W"});
        } catch (const std::exception&) {
        }
      }
    }
  }
  // Outside the once-only block, so each window gets its own widgets bound. Widgets created after
  // this call are reached through the class and "all" bindings only.
  bind_widget_tree(state, root.path());
}

// Returns true only when an action was carried out; an unknown class, an action the widget does
// not serve and any error all give false.
bool _dispatch_edit_action(tk::Interp& interp, EditAction action, const std::string& path) {
  if (path.empty()) return false;
  try {
    const std::optional<EditWidgetKind> kind = edit_widget_kind(interp.call({"winfo", "class", path}).str());
    // The two-way choices for paste and cut below treat whatever is not an entry as a text box, so
    // they rely on this test to turn tables away.
    if (!kind || !edit_action_served(action, *kind)) return false;
    switch (action) {
      case EditAction::kCopy:
        return *kind == EditWidgetKind::kEntry  ? copy_from_entry(interp, path)
               : *kind == EditWidgetKind::kText ? copy_from_text(interp, path)
                                                : copy_from_treeview(interp, path);
      case EditAction::kPaste:
        return *kind == EditWidgetKind::kEntry ? paste_into_entry(interp, path) : paste_into_text(interp, path);
      case EditAction::kCut:
        return *kind == EditWidgetKind::kEntry ? cut_from_entry(interp, path) : cut_from_text(interp, path);
      case EditAction::kSelectAll:
        return *kind == EditWidgetKind::kEntry  ? select_all_in_entry(interp, path)
               : *kind == EditWidgetKind::kText ? select_all_in_text(interp, path)
                                                : select_all_in_treeview(interp, path);
    }
  } catch (...) {
  }
  return false;
}

bool _copy_to_clipboard(tk::Interp& interp, std::string_view text) {
  // An empty text is refused, so copying nothing does not wipe what the clipboard holds.
  if (text.empty()) return false;
  try {
    // No full update here: a key handler must not run the whole event loop.
    tk::set_clipboard(interp, text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// An unreadable clipboard and one without text look the same to callers: both give an empty
// string, on which the paste functions stop.
std::string _clipboard_get_text(tk::Interp& interp) {
  try {
    return tk::get_clipboard(interp).value_or("");
  } catch (const std::exception&) {
    return {};
  }
}

// Combines the mark with the widget's own -state, which is passed as none when it cannot be read.
// The mark is stored under the inner path of a themed widget, so `path` must be that inner path
// for the mark to be found.
bool _widget_is_readonly(tk::Interp& interp, const std::string& path) {
  std::optional<std::string> state;
  try {
    state = interp.call({path, "cget", "-state"}).str();
  } catch (const std::exception&) {
  }
  return ::zelpan::_widget_is_readonly(mark_of(interp, readonly_slot(path)), state);
}

tk::Widget _insp_text_widget(const tk::Widget& widget) {
  if (widget.empty()) return widget;
  if (const std::optional<std::string> inner = tk::themed::inner_widget(widget.interp(), widget.path())) {
    return tk::Widget(widget.interp(), *inner);
  }
  return widget;
}

// Sets the mark and the look, and leaves -state alone. Keys are held back only if
// _install_readonly_text_guard has been called for the widget too; the two calls may come in
// either order.
void _set_text_readonly(const tk::Widget& widget, bool readonly) {
  const tk::Widget target = _insp_text_widget(widget);
  if (target.empty()) return;
  tk::Interp& interp = target.interp();
  set_mark(interp, readonly_slot(target.path()), readonly);
  const ReadonlyTextLook look = readonly_text_look(readonly);
  interp.try_call({target.path(), "configure", "-insertwidth", look.insertwidth});
  interp.try_call({target.path(), "configure", "-cursor", look.cursor});
}

void _install_readonly_text_guard(const tk::Widget& widget) {
  const tk::Widget target = _insp_text_widget(widget);
  if (target.empty() || !target.exists()) return;
  tk::Interp& interp = target.interp();
  // The handler would be added beside the one already there, so a second call for the same widget
  // must stop here.
  if (mark_of(interp, guard_slot(target.path()))) return;
  EditActionKeyCodes codes;
  try {
    codes = tk::edit_key_codes(interp);
  } catch (const std::exception&) {
  }
  const std::string text_path = target.path();
  // The codes are copied into the handler, while the mark is read anew on each event. Switching a
  // text between read-only and writable therefore needs no new binding.
  const tk::Handler guard = [&interp, codes, text_path](tk::CallArgs& args) {
    try {
      KeyEventFields event = key_fields(args);
      const std::string widget = event.widget.empty() ? text_path : event.widget;
      // The event may name the outer themed widget, but the mark is kept under the inner one, so
      // the path is resolved before the lookup.
      const std::string path = tk::themed::inner_widget(interp, widget).value_or(widget);
      return _readonly_guard_swallows(event, mark_of(interp, readonly_slot(path)), codes) ? tk::Flow::kBreak
                                                                                       : tk::Flow::kContinue;
    } catch (...) {
      return tk::Flow::kContinue;
    }
  };
  try {
    // Bound on the widget's own tag, which Tk by default visits before the Text class, so a
    // swallowed key never reaches the binding that would insert it.
    for (std::string_view sequence : kReadonlyGuardSequences) {
      bind_key_handler(interp, text_path, sequence, guard, text_path);
    }
  } catch (const std::exception&) {
  }
  set_mark(interp, guard_slot(text_path), true);
}

}  // namespace zelpan
