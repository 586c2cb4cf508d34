/*
 * Builds draw items as complete records, so that a drawing can be compared or sent on without a
 * canvas. The builders share one pattern: fixed options first, in a set order, then the optional
 * or caller-given ones. That order matters, because two items are equal only when their option
 * vectors match element by element. Lookup by name goes through the same vector from the front.
 */
#include "view/draw_list.h"

#include <utility>

namespace zelpan {

const char* draw_kind_name(DrawKind kind) {
  switch (kind) {
    case DrawKind::kLine:
      return "line";
    case DrawKind::kRectangle:
      return "rectangle";
    case DrawKind::kOval:
      return "oval";
    case DrawKind::kPolygon:
      return "polygon";
    case DrawKind::kText:
      return "text";
  }
  // Reached only by a value outside the enumeration, which then still gets a valid item type.
  return "line";
}

// The first match wins, so a name carried twice shows its earlier value. The pointer leads into
// this item's own vector and is good only while the item lives and its options stay unchanged.
const std::string* DrawItem::option(std::string_view name) const {
  for (const DrawOption& o : options) {
    if (o.name == name) return &o.value;
  }
  return nullptr;
}

DrawItem line_item(std::vector<double> coords, std::string_view fill, int width) {
  return {DrawKind::kLine, std::move(coords), {{"fill", std::string(fill)}, {"width", std::to_string(width)}}, {}, {}};
}

DrawItem rectangle_item(double x1, double y1, double x2, double y2, std::string_view fill, std::string_view outline) {
  return {
      DrawKind::kRectangle, {x1, y1, x2, y2}, {{"fill", std::string(fill)}, {"outline", std::string(outline)}}, {}, {}};
}

DrawItem oval_item(double x1, double y1, double x2, double y2, std::string_view fill, std::string_view outline,
                   std::optional<int> width) {
  DrawItem item{
      DrawKind::kOval, {x1, y1, x2, y2}, {{"fill", std::string(fill)}, {"outline", std::string(outline)}}, {}, {}};
  // Without a width the item carries no such option at all, and option("width") gives null.
  if (width) item.options.push_back({"width", std::to_string(*width)});
  return item;
}

DrawItem polygon_item(std::vector<double> coords, std::string_view fill, std::string_view outline,
                      std::optional<int> width) {
  DrawItem item{
      DrawKind::kPolygon, std::move(coords), {{"fill", std::string(fill)}, {"outline", std::string(outline)}}, {}, {}};
  if (width) item.options.push_back({"width", std::to_string(*width)});
  return item;
}

DrawItem text_item(double x, double y, std::string_view text, std::string_view fill, DrawFont font,
                   std::string_view anchor, std::vector<DrawOption> options) {
  DrawItem item{DrawKind::kText,
                {x, y},
                {{"text", std::string(text)}, {"fill", std::string(fill)}, {"anchor", std::string(anchor)}},
                std::move(font),
                {}};
  // Extras follow text, fill and anchor. One that repeats such a name is appended as well, not
  // merged, and option() still finds the built-in one.
  for (DrawOption& o : options) item.options.push_back(std::move(o));
  return item;
}

DrawItem _round_rect(double x1, double y1, double x2, double y2, double r, std::vector<DrawOption> options) {
  // The points run clockwise from the top left. For (0, 0) to (100, 50) with r 10 they begin (10,
  // 0), (90, 0), (100, 0), (100, 10), so the smoothed corner bends from (95, 0) to (100, 5). The
  // radius is used as given; the points keep their order along a side only while r is at most half
  // of it.
  DrawItem item{DrawKind::kPolygon,
                {x1 + r, y1, x2 - r, y1, x2, y1, x2, y1 + r, x2, y2 - r, x2, y2,  //
                 x2 - r, y2, x1 + r, y2, x1, y2, x1, y2 - r, x1, y1 + r, x1, y1},
                {{"smooth", "1"}},
                {},
                {}};
  bool has_fill = false;
  for (DrawOption& o : options) {
    // The name has to be read before the next line moves the option away. A fill given as ""
    // counts as given, so no second one is added.
    has_fill = has_fill || o.name == "fill";
    item.options.push_back(std::move(o));
  }
  if (!has_fill) item.options.push_back({"fill", ""});
  return item;
}

}  // namespace zelpan
