// The kinds of widget of the two widget sets behind one interface, for builders whose layout is the same in
// both sets and only the kinds of widget differ (the footer line, the windows of the help and support
// dialogs, the file panel's entries and buttons). The themed factory makes widgets of the themed layer; the plain one makes Tk's styled (ttk)
// widgets and classic top-level windows. The event-loop thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tk/widget.h"
#include "tk/widget_set.h"

namespace zelpan {

struct LabelLook {
  std::string text;
  std::string colour;  // the text colour (plain set: the foreground)
  int size = 11;       // points, in the set's own family
  std::vector<std::string_view> styles{};  // "bold", "underline"
  std::string anchor{};   // empty: the kind's default
  std::string justify{};  // empty: the kind's default
  std::string cursor{};   // empty: the default cursor
  std::string style{};    // plain set: the ttk style; empty: "TLabel"
};

class WidgetFactory {
 public:
  virtual ~WidgetFactory() = default;
  virtual tk::WidgetSet set() const = 0;
  // The family the set writes its texts in: "Segoe UI" (themed) or "Arial" (plain).
  virtual std::string_view family() const = 0;
  // A frame without a fill of its own.
  virtual tk::Widget frame(const tk::Widget& parent) const = 0;
  virtual tk::Widget label(const tk::Widget& parent, const LabelLook& look) const = 0;
  // A top-level window owned by `parent`'s window, its background `background`. The plain set ignores a
  // failure to set the background.
  virtual tk::Window toplevel(const tk::Widget& parent, std::string_view background) const = 0;
};

const WidgetFactory& widget_factory(tk::WidgetSet set);

// A themed button when `set` is the themed set and `parent` is a themed container, else a ttk button.
// Options by name: for a themed button "-width", "-height", "-corner_radius", "-fg_color",
// "-hover_color", "-text_color", "-font", "-state"; for a ttk button any ttk::button option. An option
// the resulting kind does not take throws (std::invalid_argument or TclError). Not placed.
tk::Widget _mk_button(tk::WidgetSet set, const tk::Widget& parent, std::string_view text,
                      std::function<void()> command, const tk::Options& options = {});
// The same for an entry bound to `textvariable` (themed: "-width", "-height", "-corner_radius",
// "-border_width", "-fg_color", "-border_color", "-text_color", "-placeholder_text", "-font").
// REQUIRES: `textvariable` outlives the entry.
tk::Widget _mk_entry(tk::WidgetSet set, const tk::Widget& parent, tk::Variable& textvariable,
                     const tk::Options& options = {});

}  // namespace zelpan
