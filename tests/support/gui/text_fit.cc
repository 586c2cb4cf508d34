/*
 * Measures texts with Tk's own font commands and compares them with the boxes they are drawn in.
 * For buttons, caption_of() reduces three kinds of widget to one Caption, from which the needed
 * size is computed and compared with the widget's size. For tables, headings are compared with
 * column widths. For canvases, one pass in item order collects cards and texts, so each text is
 * judged against what was drawn before it. Sizes are in pixels, and geometry must be settled
 * before a check runs.
 */
#include "support/gui/text_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "support/gui/window_probes.h"
#include "support/text_box.h"
#include "tk/rounded_button.h"

namespace zelpan::testing {

namespace {

// What a button's size must hold: the text in its font, plus the padding counted once on each
// side.
struct Caption {
  std::string text;
  tk::Obj font;
  long long pad_x = 0;  // on each side
  long long pad_y = 0;
};

std::string class_of(const tk::Widget& w) { return w.interp().call({"winfo", "class", w.path()}).str(); }

// The name of the last component of a path: "btn3" for ".a.b.btn3".
std::string leaf(const std::string& path) { return path.substr(path.find_last_of('.') + 1); }

// A ttk style's padding as left, top, right, bottom.
std::vector<long long> padding(tk::Interp& interp, const std::string& style) {
  // Fills in omitted values as ttk does: right follows left and bottom follows top. So "6 3"
  // becomes 6, 3, 6, 3, and no padding at all becomes four zeros.
  std::vector<long long> p;
  for (const tk::Obj& v : interp.call({"ttk::style", "lookup", style, "-padding"}).elements()) p.push_back(v.as_int());
  if (p.empty()) return {0, 0, 0, 0};
  if (p.size() == 1) return {p[0], p[0], p[0], p[0]};
  if (p.size() == 2) return {p[0], p[1], p[0], p[1]};
  if (p.size() == 3) return {p[0], p[1], p[2], p[1]};
  return {p[0], p[1], p[2], p[3]};
}

std::optional<Caption> caption_of(const tk::Widget& w) {
  tk::Interp& interp = w.interp();
  const std::string cls = class_of(w);
  // A canvas counts as a button only if its own name starts with "btn" and it holds a text item;
  // the first text found is the caption. Other canvases give nullopt and are left to
  // canvas_text_problems().
  if (cls == "Canvas" && leaf(w.path()).rfind("btn", 0) == 0) {
    for (const tk::Obj& id : w.call("find", {"all"}).elements()) {
      if (w.call("type", {id}).str() != "text") continue;
      return Caption{w.call("itemcget", {id, "-text"}).str(), w.call("itemcget", {id, "-font"}), tk::kCaptionPadX,
                     tk::kCaptionPadY};
    }
    return std::nullopt;
  }
  if (cls == "TButton") {
    std::string style = w.cget("-style").str();
    // An empty -style means the widget uses the style named after its class.
    if (style.empty()) style = "TButton";
    tk::Obj font = interp.call({"ttk::style", "lookup", style, "-font"});
    if (font.str().empty()) font = tk::Obj::text("TkDefaultFont");
    const std::vector<long long> p = padding(interp, style);
    // Unequal sides count with the smaller one: left 4 and right 8 give 4 on each side.
    return Caption{w.cget("-text").str(), font, std::min(p[0], p[2]), std::min(p[1], p[3])};
  }
  if (cls == "Button") {
    // A Tk button draws its border and focus ring outside -padx and -pady, so both add to the
    // space needed on each side.
    const long long frame = w.cget("-bd").as_int() + w.cget("-highlightthickness").as_int();
    return Caption{w.cget("-text").str(), w.cget("-font"), w.cget("-padx").as_int() + frame,
                   w.cget("-pady").as_int() + frame};
  }
  return std::nullopt;
}

std::vector<tk::Widget> self_and_below(const tk::Widget& top) {
  std::vector<tk::Widget> all = {top};
  for (const tk::Widget& w : descendants(top)) all.push_back(w);
  return all;
}

TextBox bbox(const tk::Widget& canvas, long long id) {
  const std::vector<tk::Obj> v = canvas.call("bbox", {id}).elements();
  // Tk returns an empty list for an item that covers nothing; the result is then a default box.
  if (v.size() != 4) return {};
  return {v[0].as_double(), v[1].as_double(), v[2].as_double(), v[3].as_double()};
}

// Cards are recognised by being smoothed polygons. An absent, empty, "0" or "false" option means a
// plain polygon.
bool smoothed(const CanvasItem& item) {
  const auto it = item.options.find("smooth");
  return item.type == "polygon" && it != item.options.end() && it->second != "0" && it->second != "false" &&
         !it->second.empty();
}

std::string quoted(const std::string& text) {
  // Line breaks become '|' so that each fault stays on one line.
  std::string one_line = text;
  std::replace(one_line.begin(), one_line.end(), '\n', '|');
  return "\"" + one_line + "\"";
}

}  // namespace

std::size_t buttons_below(const tk::Widget& top) {
  std::size_t n = 0;
  for (const tk::Widget& w : self_and_below(top)) n += caption_of(w).has_value() ? 1 : 0;
  return n;
}

std::vector<std::string> clipped_captions(const tk::Widget& top, bool given) {
  std::vector<std::string> out;
  tk::Interp& interp = top.interp();
  for (const tk::Widget& w : self_and_below(top)) {
    const std::optional<Caption> c = caption_of(w);
    if (!c || c->text.empty()) continue;
    long long text_w = 0;
    // The widest line decides the width: lines of 40 and 62 pixels with a padding of 10 need 62 +
    // 20 = 82. For the height, one line break means two lines, so a line height of 15 with a
    // padding of 4 needs 30 + 8 = 38.
    for (const std::string& line : interp.call({"split", c->text, "\n"}).strings()) {
      text_w = std::max(text_w, interp.call({"font", "measure", c->font, line}).as_int());
    }
    const long long lines = static_cast<long long>(std::count(c->text.begin(), c->text.end(), '\n')) + 1;
    const long long line_h = interp.call({"font", "metrics", c->font, "-linespace"}).as_int();
    const long long need_w = text_w + 2 * c->pad_x;
    const long long need_h = lines * line_h + 2 * c->pad_y;
    std::ostringstream fault;
    // The requested size is checked first, and a button reports at most one fault. The size
    // actually given is looked at only for mapped buttons, since an unmapped one may not have been
    // laid out yet.
    const long long req_w = w.winfo("reqwidth"), req_h = w.winfo("reqheight");
    if (req_w < need_w || req_h < need_h) {
      fault << w.path() << " " << quoted(c->text) << " asks for " << req_w << "x" << req_h << ", needs " << need_w
            << "x" << need_h;
    } else if (given && w.winfo("ismapped") != 0 && (w.winfo("width") < need_w || w.winfo("height") < need_h)) {
      fault << w.path() << " " << quoted(c->text) << " was given " << w.winfo("width") << "x" << w.winfo("height")
            << ", needs " << need_w << "x" << need_h;
    }
    if (!fault.str().empty()) out.push_back(fault.str());
  }
  return out;
}

std::vector<std::string> clipped_headings(const tk::Widget& tree) {
  std::vector<std::string> out;
  tk::Interp& interp = tree.interp();
  tk::Obj font = interp.call({"ttk::style", "lookup", "Treeview.Heading", "-font"});
  if (font.str().empty()) font = tk::Obj::text("TkHeadingFont");
  const std::vector<long long> pad = padding(interp, "Treeview.Heading");
  std::vector<std::string> columns = tree.cget("-displaycolumns").strings();
  // "#all" stands for every data column in its defined order. The tree column #0 is in neither
  // list, so its heading is not measured.
  if (columns.size() == 1 && columns[0] == "#all") columns = tree.cget("-columns").strings();
  for (const std::string& id : columns) {
    const std::string heading = tree.call("heading", {id, "-text"}).str();
    const long long need = interp.call({"font", "measure", font, heading}).as_int() + pad[0] + pad[2];
    const long long width = tree.call("column", {id, "-width"}).as_int();
    if (width < need) {
      out.push_back(tree.path() + " column " + id + " " + quoted(heading) + " is " + std::to_string(width) +
                    " pixels wide, needs " + std::to_string(need));
    }
  }
  return out;
}

std::vector<std::string> canvas_text_problems(const tk::Widget& canvas) {
  const std::vector<CanvasItem> items = canvas_items(canvas);
  // Ends up just past the last stippled rectangle: with one at index 12 the check starts at 13,
  // and without one at 0.
  std::size_t first = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto stipple = items[i].options.find("stipple");
    if (items[i].type == "rectangle" && stipple != items[i].options.end() && !stipple->second.empty()) first = i + 1;
  }
  const TextBox whole{0, 0, static_cast<double>(canvas.winfo("width")), static_cast<double>(canvas.winfo("height"))};
  struct Text {
    std::string text;
    TextBox box;
  };
  std::vector<Text> texts;
  std::vector<TextBox> cards;
  std::vector<std::string> out;
  for (std::size_t i = first; i < items.size(); ++i) {
    const CanvasItem& item = items[i];
    if (smoothed(item)) {
      cards.push_back(bbox(canvas, item.id));
      continue;
    }
    if (item.type != "text" || item.options.at("text").empty()) continue;
    const Text t{item.options.at("text"), bbox(canvas, item.id)};
    const TextBox* card = &whole;
    // Searching backwards finds the card drawn last, so a small card on top of a larger one wins.
    // The text's anchor point decides which card it belongs to, even if its box sticks out.
    for (auto c = cards.rbegin(); c != cards.rend(); ++c) {
      if (c->holds(item.coords[0], item.coords[1])) {
        card = &*c;
        break;
      }
    }
    if (!t.box.inside(*card)) {
      std::ostringstream fault;
      fault << quoted(t.text) << " " << t.box << " runs out of " << (card == &whole ? "the canvas " : "its card ")
            << *card;
      out.push_back(fault.str());
    }
    // Comparing only with earlier texts reports each overlapping pair once. Texts on different
    // cards are compared too.
    for (const Text& other : texts) {
      if (t.box.overlaps(other.box)) {
        std::ostringstream fault;
        fault << quoted(t.text) << " " << t.box << " overlaps " << quoted(other.text) << " " << other.box;
        out.push_back(fault.str());
      }
    }
    texts.push_back(t);
  }
  return out;
}

}  // namespace zelpan::testing
