// The window-wide edit keys without the toolkit: which edit action a key event asks for, in the Latin,
// Russian and Greek keyboard layouts alike, and which widget it applies to. Control+A, C, V and X are
// recognised by the key's code first (the physical key, the same in every layout), then by the letter the
// key types in any of the three layouts; Control+Insert, Shift+Insert and Shift+Delete have bindings of
// their own. The widget is the nearest entry, text or table at or above the widget the key went to, else
// above the focus widget, else above the widget under the pointer; a themed entry or text box stands for
// its inner Entry or Text. Paste and cut are refused (the key is swallowed) on a read-only widget.
//
// The toolkit side answers a few look-ups about its widgets through EditKeyHost and carries the action
// out; the handlers here return true where the binding must answer "break". Widgets are named by their
// path. The event-loop thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "view/edit_actions.h"

namespace zelpan {

// The fields of a key event as the toolkit gives them (%W, %s, %K, %A, %k); virtual events give "??" for
// the numbers.
struct KeyEventFields {
  std::string widget;   // path of the widget the event went to; "" for none
  std::string state;    // modifier state, a decimal integer
  std::string keysym;   // key name ("c", "C", "Cyrillic_es", "Return")
  std::string text;     // the character the key types ("с"), possibly empty
  std::string keycode;  // a decimal integer; "" when the event has none
};

// The key codes of the keys A, C, V and X on the display; -1 for a key it does not have (never matches).
struct EditActionKeyCodes {
  int select_all = -1;
  int copy = -1;
  int paste = -1;
  int cut = -1;
};

// The codes Windows reports for those keys (its virtual-key codes). X displays have codes of their own,
// looked up from the keysyms "a", "c", "v" and "x".
inline constexpr EditActionKeyCodes kWindowsEditKeyCodes{65, 67, 86, 88};

// The bindings with an action of their own, in binding order.
struct DirectEditKey {
  std::string_view sequence;
  EditAction action;
};
inline constexpr std::array<DirectEditKey, 3> kDirectEditKeys = {{
    {"<Control-Insert>", EditAction::kCopy},
    {"<Shift-Insert>", EditAction::kPaste},
    {"<Shift-Delete>", EditAction::kCut},
}};

// The widget classes that get the key bindings, in binding order.
inline constexpr std::array<std::string_view, 4> kEditKeyClasses = {"Entry", "TEntry", "Text", "Treeview"};

// Control is held: bit 4 of the state; a state that is no integer counts as not held.
bool _event_has_control_modifier(const KeyEventFields& event);

// The edit action of a key press: none without Control; else the action whose key code the event carries;
// else the first action (select all, copy, paste, cut) one of whose letters is the keysym or the character
// (each trimmed and case-folded): "a" "ф" "α", "c" "с" "ψ", "v" "м" "ω", "x" "ч" "χ", and the X keysym
// names of the Cyrillic and Greek letters ("Cyrillic_es", "Greek_psi", ...). None otherwise.
std::optional<EditAction> _detect_edit_action(const KeyEventFields& event, const EditActionKeyCodes& codes);

// What the edit keys ask of the toolkit. Every look-up may throw; a throw counts as "no answer".
class EditKeyHost {
 public:
  virtual ~EditKeyHost() = default;
  // The toolkit class of the widget ("Entry", "TEntry", "Text", "Treeview", "Frame", ...).
  virtual std::optional<std::string> widget_class(const std::string& path) const = 0;
  // The parent of the widget; none for the root window. By default taken from the path (".a.b" -> ".a").
  virtual std::optional<std::string> widget_parent(const std::string& path) const;
  // The inner Entry or Text of a themed entry or text box, while the themed widget set is in use; none
  // for every other widget.
  virtual std::optional<std::string> themed_inner(const std::string& path) const = 0;
  // The widget holding the keyboard focus, and the widget under the mouse pointer; none when there is none.
  virtual std::optional<std::string> focus_widget() const = 0;
  virtual std::optional<std::string> widget_under_pointer() const = 0;
  // _widget_is_readonly of the widget (its read-only mark and its "state" option).
  virtual bool is_readonly(const std::string& path) const = 0;
  // Carries the action out on the widget (an entry, text or table); true when it acted.
  virtual bool dispatch(EditAction action, const std::string& path) = 0;
};

// The parent of a toolkit path: ".a.b" -> ".a", ".a" -> "."; none for "." and for "".
std::optional<std::string> tk_path_parent(std::string_view path);

// The inner widget of a themed entry or text box, else the widget itself.
std::string _unwrap_copy_widget(const EditKeyHost& host, const std::string& path);

// Whether the widget is an entry, a text or a table.
bool _widget_supports_selection(const EditKeyHost& host, const std::string& path);

// The nearest selectable widget at or above `path` (each step unwrapped first); none when the climb reaches
// the root window, meets a widget twice or cannot read a parent.
std::optional<std::string> _coerce_copy_widget(const EditKeyHost& host, const std::string& path);

// The widget an edit action applies to: the coerced event widget, else the coerced focus widget, else the
// coerced widget under the pointer (the focus and the pointer are asked only when needed).
std::optional<std::string> _find_copy_source_widget(const EditKeyHost& host, const std::string& event_widget);

// The <KeyPress> handler: true ("break") when the recognised action was carried out or refused (paste or
// cut on a read-only widget). Without an action nothing is looked up.
bool _handle_global_edit_keypress(EditKeyHost& host, const KeyEventFields& event, const EditActionKeyCodes& codes);

// The handler of a direct edit key (kDirectEditKeys) for the event's widget: the same rules with a fixed
// action.
bool handle_direct_edit_key(EditKeyHost& host, EditAction action, const std::string& event_widget);

}  // namespace zelpan
