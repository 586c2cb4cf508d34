// Bindings on the parts of a widget (canvas items, treeview tags, text tags) and the command of a
// treeview heading. They follow the rule of Interp::bind: Tk holds only a generated command name and
// checked %-codes, and which item, tag or column a handler is about travels in its C++ closure, never in
// the script. Each command goes with its widget: it is deleted when the widget is destroyed.
//
// Tk runs a widget's item bindings before the bindings of the widget's bind tags: canvas items in the
// order "all", the item's tags in their order, the item's id; text tags from the lowest priority to the
// highest; treeview tags in the order of the row's -tags. A handler returning Flow::kBreak skips the item
// bindings still to come for that event, but never the widget's own (window, class, "all") bindings.
//
// REQUIRES: the widget exists; the event-loop thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>

#include "tk/interp.h"
#include "tk/widget.h"

namespace zelpan::tk {

// `canvas bind tag_or_id sequence script`: mouse events reach the item under the pointer, key events the
// canvas's focus item. `add` keeps the earlier bindings of the tag and sequence. Throws
// std::invalid_argument for a bad %-code, TclError when Tk refuses the item or the sequence.
void bind_canvas_item(const Widget& canvas, std::string_view tag_or_id, std::string_view sequence, Handler handler,
                      std::initializer_list<std::string_view> percent_codes = {}, bool add = false);

// `tree tag bind tag sequence script`: button and motion events reach the tags of the row under the
// pointer, key and virtual events those of the focus row; Tk takes no other events here. Tk's treeview
// knows no "+" for tag bindings, so `add` appends to the earlier binding itself; it throws
// std::logic_error when that binding was not made here. Otherwise throws as bind_canvas_item.
void bind_tree_tag(const Widget& tree, std::string_view tag, std::string_view sequence, Handler handler,
                   std::initializer_list<std::string_view> percent_codes = {}, bool add = false);

// `text tag bind tag sequence script`: mouse and key events reach the tags of the character under the
// pointer. `add` keeps the earlier bindings of the tag and sequence. Throws as bind_canvas_item.
void bind_text_tag(const Widget& text, std::string_view tag, std::string_view sequence, Handler handler,
                   std::initializer_list<std::string_view> percent_codes = {}, bool add = false);

// `tree heading column -command cmd`: `fn` runs when the heading is clicked. A command the column had
// before is replaced (it stays registered until the tree goes). Throws TclError for an unknown column.
void set_heading_command(const Widget& tree, std::string_view column, std::function<void()> fn);

}  // namespace zelpan::tk
