#include "support/gui/window_probes.h"

#include <algorithm>

#include "support/gui/gui_support.h"

namespace zelpan::testing {

std::shared_ptr<const ComparisonResult> some_result() {
  static const auto result = std::make_shared<const ComparisonResult>();
  return result;
}

std::shared_ptr<const MonitorRow> some_row() {
  static const auto row = std::make_shared<const MonitorRow>();
  return row;
}

std::string state_of(const tk::Widget& w) { return w.cget("-state").str(); }

// The Tk class decides where the text is read. Canvas texts are joined in stacking order with no
// separator, so items "OK" and "1" give "OK1".
std::string shown_text(const tk::Widget& w) {
  const std::string cls = w.winfo_text("class");
  if (cls == "Canvas") {
    std::string text;
    for (const tk::Obj& id : w.call("find", {"all"}).elements()) {
      if (w.call("type", {id}).str() == "text") text += w.call("itemcget", {id, "-text"}).str();
    }
    return text;
  }
  if (cls == "Label" || cls == "TLabel" || cls == "TButton" || cls == "Button" || cls == "TCheckbutton" ||
      cls == "TRadiobutton") {
    return w.cget("-text").str();
  }
  return {};
}

// Each child is added before its own subtree, and `w` itself is left out: children a and b, with x
// inside a, give a, x, b.
std::vector<tk::Widget> descendants(const tk::Widget& w) {
  std::vector<tk::Widget> out;
  for (const std::string& path : w.interp().call({"winfo", "children", w.path()}).strings()) {
    const tk::Widget child(w.interp(), path);
    out.push_back(child);
    const std::vector<tk::Widget> below = descendants(child);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

// The match is exact and case-sensitive. An empty `text` matches the first widget that shows
// nothing, including kinds for which `shown_text` has no text to read.
tk::Widget find_by_text(const tk::Widget& top, std::string_view text) {
  for (const tk::Widget& w : descendants(top)) {
    if (shown_text(w) == text) return w;
  }
  return {};
}

// Looks only at direct children of the root window, so neither the root itself nor a window
// created under another toplevel is returned.
std::vector<tk::Window> toplevels_titled(tk::Interp& interp, std::string_view title) {
  std::vector<tk::Window> out;
  for (const std::string& path : interp.call({"winfo", "children", "."}).strings()) {
    const tk::Window w(interp, path);
    if (w.winfo_text("class") == "ZELPAN-TRV" && w.title() == title) out.push_back(w);
  }
  return out;
}

std::ptrdiff_t stacking(const tk::Widget& w) {
  // Tk lists children from the lowest to the highest, which makes the index in this list the
  // stacking position.
  const std::vector<std::string> siblings = w.interp().call({"winfo", "children", w.winfo_text("parent")}).strings();
  return std::find(siblings.begin(), siblings.end(), w.path()) - siblings.begin();
}

void press(const tk::Widget& w) {
  const std::string cls = w.winfo_text("class");
  if (cls == "TButton" || cls == "TCheckbutton" || cls == "TRadiobutton") {
    w.call("invoke");
    return;
  }
  // A widget that acts on its own <Button-1> binding (the themed buttons and check boxes) has that binding
  // run as the click would run it. Synthesised presses go through Tk's pointer grab, which after a few
  // presses whose handlers opened modal dialogs sends the next press to the wrong window.
  const std::string script = w.interp().call({"bind", w.path(), "<Button-1>"}).str();
  // A script with a percent sign expects Tk to fill in event fields, which a plain `eval` does not
  // do. Such a script, like a missing one, leaves the press to `click` below.
  if (!script.empty() && script.find('%') == std::string::npos) {
    // The pointer enters first, as it would before a real press, so handlers bound to entering
    // have run before the press script.
    w.interp().call({"event", "generate", w.path(), "<Enter>", "-x", 5, "-y", 5});
    w.interp().call({"eval", script});
    return;
  }
  click(w);
}

void press_key(const tk::Widget& w, std::string_view sequence) {
  tk::Interp& interp = w.interp();
  interp.call({"focus", "-force", w.path()});
  // The X server confirms the focus asynchronously.
  pump_until(interp, [&] { return interp.call({"focus"}).str() == w.path(); }, 2000);
  interp.call({"event", "generate", w.path(), sequence});
}

void send_keysym(const tk::Widget& w, std::string_view keysym, int state, int keycode) {
  // A negative key code leaves the option out altogether, so Tk is given only the keysym. With
  // "-when now" the handlers run before this call returns.
  if (keycode >= 0) {
    w.interp().call({"event", "generate", w.path(), "<KeyPress>", "-keysym", keysym, "-state", state, "-keycode",
                     keycode, "-when", "now"});
  } else {
    w.interp().call({"event", "generate", w.path(), "<KeyPress>", "-keysym", keysym, "-state", state, "-when", "now"});
  }
}

std::vector<std::vector<std::string>> tree_rows(const tk::Widget& tree) {
  std::vector<std::vector<std::string>> rows;
  // The empty item is the invisible root of the tree, so only its direct children are listed;
  // nested rows are not. Values come in the order of "-columns", even when the table displays its
  // columns in another order.
  for (const tk::Obj& item : tree.call("children", {""}).elements()) {
    rows.push_back(tree.call("item", {item, "-values"}).strings());
  }
  return rows;
}

std::vector<std::string> tree_headings(const tk::Widget& tree) {
  std::vector<std::string> headings;
  for (const tk::Obj& column : tree.call("cget", {"-displaycolumns"}).elements()) {
    const std::string id = column.str();
    // "#all" stands for every column in the order of definition, so the headings come from
    // "-columns" instead. Otherwise, display columns b, a give the heading of b first.
    if (id == "#all") {
      for (const tk::Obj& c : tree.call("cget", {"-columns"}).elements()) {
        headings.push_back(tree.call("heading", {c, "-text"}).str());
      }
      return headings;
    }
    headings.push_back(tree.call("heading", {column, "-text"}).str());
  }
  return headings;
}

std::vector<std::string> text_tag_ranges(const tk::Widget& text, std::string_view tag) {
  std::vector<std::string> out;
  const std::vector<tk::Obj> bounds = text.call("tag", {"ranges", tag}).elements();
  // The reply is a flat list of start and end indices: four bounds make two ranges, read at i = 0
  // and i = 2. An unused tag gives an empty list and no texts.
  for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) out.push_back(text.call("get", {bounds[i], bounds[i + 1]}).str());
  return out;
}

std::vector<CanvasItem> canvas_items(const tk::Widget& canvas) {
  std::vector<CanvasItem> items;
  for (const tk::Obj& id : canvas.call("find", {"all"}).elements()) {
    CanvasItem item;
    item.id = id.as_int();
    item.type = canvas.call("type", {id}).str();
    for (const tk::Obj& v : canvas.call("coords", {id}).elements()) item.coords.push_back(v.as_double());
    for (const tk::Obj& option : canvas.call("itemconfigure", {id}).elements()) {
      const std::vector<tk::Obj> parts = option.elements();
      // Tk describes an option by five parts: name, database name, class, default and current
      // value. Shorter descriptions are skipped, and part 4, the current value, is kept, so
      // "-fill" is stored as "fill" with its present colour.
      if (parts.size() < 5) continue;
      std::string name = parts[0].str();
      if (!name.empty() && name.front() == '-') name.erase(0, 1);
      item.options[name] = parts[4].str();
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace zelpan::testing
