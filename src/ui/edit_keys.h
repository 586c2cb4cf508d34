// The window-wide edit keys on Tk: copy, paste, cut and select-all from the keyboard in every entry, text
// and table of the application, under the Latin, Russian and Greek layouts, with the clipboard actions
// they carry out, and the read-only texts (selectable and copyable, never changed by the user).
//
// What a key means, where it applies and what a read-only text lets through are decided without Tk
// (view/edit_keys.h, view/edit_actions.h, view/readonly_text.h); this layer answers those rules' look-ups,
// binds the handlers and acts on the widgets. The handlers are bound beside everything already bound:
// for the whole application ("all"), for the classes Entry, TEntry, Text and Treeview (so widgets made
// later are served too) and for every widget that exists at installation. A handler that acts answers
// "break", so an action happens once however many levels carry it; the paste and cut of Tk's own class
// bindings come after the window's, which replaces them whenever it acts.
//
// The read-only and guard marks are kept on the interpreter, per widget path, so every window and every
// binding of one application sees the same marks. No data value ever becomes part of a Tcl script. Every
// handler catches everything. The event-loop thread only.
#pragma once

#include <string>
#include <string_view>

#include "tk/interp.h"
#include "tk/widget.h"
#include "view/edit_actions.h"

namespace zelpan {

// Installs every edit-key binding of the application of `root` (once per interpreter) and binds the
// widgets under `root` that exist now. `themed`: the themed widget set is in use (its entries and text
// boxes are unwrapped to their inner Entry and Text).
void _install_copy_support(const tk::Widget& root, bool themed);

// Carries `action` out on the entry, text or table at `path`; true when it acted.
bool _dispatch_edit_action(tk::Interp& interp, EditAction action, const std::string& path);

// Puts `text` on the clipboard; false for an empty text (the clipboard keeps what it held) or a failure.
bool _copy_to_clipboard(tk::Interp& interp, std::string_view text);
// The clipboard's text, or "" when it holds none.
std::string _clipboard_get_text(tk::Interp& interp);

// True for a widget marked read-only or in the "disabled" state.
bool _widget_is_readonly(tk::Interp& interp, const std::string& path);

// The text widget a read-only operation acts on: the inner Text of a themed text box, else the widget.
tk::Widget _insp_text_widget(const tk::Widget& widget);

// Marks the text read-only (no caret, the arrow pointer) or editable again. Each step on its own; nothing
// is thrown.
void _set_text_readonly(const tk::Widget& widget, bool readonly);

// Binds, once per text widget, the filter that swallows every key and paste that would change a
// read-only text and lets navigation, select-all and copy through. Nothing is thrown.
void _install_readonly_text_guard(const tk::Widget& widget);

}  // namespace zelpan
