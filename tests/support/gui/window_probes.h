// Probes of widgets for the window tests: what a widget shows, its state, the widgets of a window found
// by their text, the rows of a table, the tagged ranges of a text and the items of a canvas; pressing a
// widget and sending it a key; and stand-in results for tests that only need one to exist.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "tk/interp.h"
#include "tk/widget.h"

namespace zelpan::testing {

// The window only asks whether a result and monitor rows exist: empty ones will do. Each call gives the
// same object, so tests can check that the window still holds it.
std::shared_ptr<const ComparisonResult> some_result();
std::shared_ptr<const MonitorRow> some_row();

// A widget's "-state" option.
std::string state_of(const tk::Widget& w);

// What a widget shows: a label's, button's, check box's or radio button's text, or the text items of a
// canvas (a themed widget) joined; "" for other kinds.
std::string shown_text(const tk::Widget& w);

// Every widget below `w`, depth first in Tk's order of children.
std::vector<tk::Widget> descendants(const tk::Widget& w);
// The first widget below `top` that shows `text`; an empty handle when none does.
tk::Widget find_by_text(const tk::Widget& top, std::string_view text);
// The top-level windows of the program's class titled `title`.
std::vector<tk::Window> toplevels_titled(tk::Interp& interp, std::string_view title);
// The stacking position of a window among its siblings (higher is in front).
std::ptrdiff_t stacking(const tk::Widget& w);

// Presses a widget as a user would: a ttk control is invoked (it acts on release), anything else (a
// themed widget drawn on a canvas) gets a pointer click.
void press(const tk::Widget& w);
// A key pressed in `w`, given as an event sequence ("<Escape>", "<Control-c>"): the focus is moved there
// first, since Tk hands key events to the focus window.
void press_key(const tk::Widget& w, std::string_view sequence);
// A key press in `w` with an X keysym name, a modifier state (4: Control) and, when not -1, a key code;
// delivered to `w` directly, whatever has the focus.
void send_keysym(const tk::Widget& w, std::string_view keysym, int state = 0, int keycode = -1);

// A table's rows in display order: each row's values in the order of its columns.
std::vector<std::vector<std::string>> tree_rows(const tk::Widget& tree);
// A table's column headings in display order.
std::vector<std::string> tree_headings(const tk::Widget& tree);

// The ranges of a text widget that carry `tag`, as the text they cover.
std::vector<std::string> text_tag_ranges(const tk::Widget& text, std::string_view tag);

// One canvas item: its id, type, coordinates and configured options (name without "-" to value).
struct CanvasItem {
  long long id = 0;
  std::string type;
  std::vector<double> coords;
  std::map<std::string, std::string> options;
};
// The items of a canvas in stacking order (bottom first).
std::vector<CanvasItem> canvas_items(const tk::Widget& canvas);

}  // namespace zelpan::testing
