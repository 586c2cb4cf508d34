/*
 * Takes a key event through three steps: recognise the action, find the widget, then refuse or
 * dispatch. The direct keys come with their action and join at the second step. Look-ups on the
 * host run through one wrapper that turns an exception into an empty answer, so a failing widget
 * query moves the search on or ends it without an error reaching the event loop. No state is kept
 * between events.
 */
#include "view/edit_keys.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <set>

#include "core/numbers.h"
#include "core/text.h"

namespace zelpan {

namespace {

// What the keys A, C, V and X type in the Latin, Russian and Greek layouts, and the X keysym names of the
// Cyrillic and Greek letters (X reports those names, not the letters, as the keysym), all case-folded.
struct EditKeyLetters {
  EditAction action;
  // Compared byte for byte with folded input, so an entry with a capital letter would not match.
  std::array<std::string_view, 5> names;
};

constexpr std::array<EditKeyLetters, 4> kEditKeyLetters = {{
    {EditAction::kSelectAll, {"a", "ф", "α", "cyrillic_ef", "greek_alpha"}},
    {EditAction::kCopy, {"c", "с", "ψ", "cyrillic_es", "greek_psi"}},
    {EditAction::kPaste, {"v", "м", "ω", "cyrillic_em", "greek_omega"}},
    {EditAction::kCut, {"x", "ч", "χ", "cyrillic_che", "greek_chi"}},
}};

// Tested as a bit, since other modifiers may be set too: state 20 is 16 + 4 and counts as held, 16
// does not.
constexpr int kControlMask = 4;

std::optional<std::int64_t> event_integer(std::string_view text) { return parse_integer(text); }

// Full case folding; plain ASCII folds by itself.
std::string fold_case(std::string_view s) {
  // The cast matters where char is signed: bytes of non-ASCII letters would be negative and pass
  // as below 0x80.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // Malformed UTF-8 becomes replacement characters here, so a broken key text merely matches no
  // letter.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

int code_of(const EditActionKeyCodes& codes, EditAction action) {
  switch (action) {
    case EditAction::kSelectAll: return codes.select_all;
    case EditAction::kCopy: return codes.copy;
    case EditAction::kPaste: return codes.paste;
    case EditAction::kCut: return codes.cut;
  }
  return -1;
}

// The result type is that of the call and must be constructible from {}, which for an optional
// means none. Only exceptions derived from std::exception are absorbed; others pass through.
template <typename F>
auto ask(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception&) {
    return {};
  }
}

// The result tells the binding whether the key is used up. Without a widget it is false and the
// key goes on. The read-only test has to precede the dispatch, as nothing here stops a paste or
// cut once it is sent. If that test throws, the widget counts as writable; if the dispatch throws,
// the key counts as unused.
bool act_on(EditKeyHost& host, EditAction action, const std::optional<std::string>& widget) {
  if (!widget) return false;
  const bool readonly = ask([&] { return std::optional<bool>(host.is_readonly(*widget)); }).value_or(false);
  if (_edit_action_refused(action, readonly)) return true;  // swallowed: the read-only widget stays as it is
  return ask([&] { return std::optional<bool>(host.dispatch(action, *widget)); }).value_or(false);
}

}  // namespace

bool _event_has_control_modifier(const KeyEventFields& event) {
  const std::optional<std::int64_t> state = event_integer(event.state);
  return state && (*state & kControlMask) != 0;
}

std::optional<EditAction> _detect_edit_action(const KeyEventFields& event, const EditActionKeyCodes& codes) {
  if (!_event_has_control_modifier(event)) return std::nullopt;
  // A missing or unreadable code becomes -1, the same value that marks a key the display lacks.
  // The test for code >= 0 below keeps those two from matching each other.
  const std::int64_t keycode = event_integer(event.keycode).value_or(-1);
  for (const EditKeyLetters& row : kEditKeyLetters) {
    const int code = code_of(codes, row.action);
    if (code >= 0 && code == keycode) return row.action;
  }
  // Holds one or two folded names, or none when both fields are blank; equal ones fall together,
  // as with keysym "C" and text "c".
  std::set<std::string> names;
  for (std::string_view name : {std::string_view(event.keysym), std::string_view(event.text)}) {
    const std::string_view trimmed = trim(name);
    if (!trimmed.empty()) names.insert(fold_case(trimmed));
  }
  // Row order settles a conflict between the two names: keysym "c" with text "ф" gives select all,
  // because that row is tried first.
  for (const EditKeyLetters& row : kEditKeyLetters) {
    for (std::string_view letter : row.names) {
      if (names.count(std::string(letter)) > 0) return row.action;
    }
  }
  return std::nullopt;
}

std::optional<std::string> tk_path_parent(std::string_view path) {
  if (path.empty() || path == ".") return std::nullopt;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // A dot at position 0 means a child of the root, whose path is "." and not the empty text before
  // the dot.
  return dot == 0 ? std::string(".") : std::string(path.substr(0, dot));
}

std::optional<std::string> EditKeyHost::widget_parent(const std::string& path) const { return tk_path_parent(path); }

std::string _unwrap_copy_widget(const EditKeyHost& host, const std::string& path) {
  std::optional<std::string> inner = ask([&] { return host.themed_inner(path); });
  return inner && !inner->empty() ? *inner : path;
}

bool _widget_supports_selection(const EditKeyHost& host, const std::string& path) {
  const std::optional<std::string> cls = ask([&] { return host.widget_class(path); });
  return cls && edit_widget_kind(*cls).has_value();
}

// Climbs from the unwrapped widget, not from its wrapper, which is why visited widgets are
// remembered. Suppose ".box" unwraps to ".box.entry" and that inner widget is of no selectable
// class: its parent is ".box", which unwraps to ".box.entry" again. The failed insert then ends
// the climb with none instead of looping forever.
std::optional<std::string> _coerce_copy_widget(const EditKeyHost& host, const std::string& path) {
  std::set<std::string> seen;
  std::optional<std::string> current = path;
  while (current && !current->empty()) {
    const std::string widget = _unwrap_copy_widget(host, *current);
    if (!seen.insert(widget).second) return std::nullopt;
    if (_widget_supports_selection(host, widget)) return widget;
    current = ask([&] { return host.widget_parent(widget); });
  }
  return std::nullopt;
}

std::optional<std::string> _find_copy_source_widget(const EditKeyHost& host, const std::string& event_widget) {
  // An event widget that leads to nothing selectable does not end the search; the focus is tried
  // next.
  if (!event_widget.empty()) {
    if (std::optional<std::string> found = _coerce_copy_widget(host, event_widget)) return found;
  }
  // Member pointers put off each query until its turn, so the pointer position is asked for only
  // when the focus gave no usable widget. The calls still reach the host's overrides.
  for (auto query : {&EditKeyHost::focus_widget, &EditKeyHost::widget_under_pointer}) {
    const std::optional<std::string> candidate = ask([&] { return (host.*query)(); });
    if (!candidate || candidate->empty()) continue;
    if (std::optional<std::string> found = _coerce_copy_widget(host, *candidate)) return found;
  }
  return std::nullopt;
}

bool _handle_global_edit_keypress(EditKeyHost& host, const KeyEventFields& event, const EditActionKeyCodes& codes) {
  const std::optional<EditAction> action = _detect_edit_action(event, codes);
  if (!action) return false;
  return act_on(host, *action, _find_copy_source_widget(host, event.widget));
}

// Control is not tested here: the binding has already matched the keys, and two of the three
// direct keys use Shift.
bool handle_direct_edit_key(EditKeyHost& host, EditAction action, const std::string& event_widget) {
  return act_on(host, action, _find_copy_source_widget(host, event_widget));
}

}  // namespace zelpan
