// A draw list: canvas items as plain records, made by pure drawing functions and sent to a Tk canvas by a
// thin emitter. Each item is what one canvas `create` call takes: the item type, its coordinates and its
// options by name. Tk's defaults are never relied on: a polygon without fill carries fill "", and a
// rectangle or oval without outline carries outline "". Plain data; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan {

enum class DrawKind { kLine, kRectangle, kOval, kPolygon, kText };

// The canvas item type: "line", "rectangle", "oval", "polygon", "text".
const char* draw_kind_name(DrawKind kind);

// One option of `create`: its name without the leading "-" and its value as Tk reads it ("" for none).
struct DrawOption {
  std::string name;
  std::string value;
  bool operator==(const DrawOption&) const = default;
};

// A text item's font: the emitter turns it into the -font option, resolving the family to the one the
// display has.
struct DrawFont {
  std::string family;
  int size = 10;  // points
  bool bold = false;
  bool operator==(const DrawFont&) const = default;
};

struct DrawItem {
  DrawKind kind = DrawKind::kLine;
  std::vector<double> coords;  // x, y pairs; fractions go to the canvas as they are
  std::vector<DrawOption> options;
  std::optional<DrawFont> font;  // text items only
  // When not empty: the options to create the item with instead, should the canvas refuse `options`
  // (a stipple pattern the platform cannot draw).
  std::vector<DrawOption> fallback_options;

  // The value of an option, or null when the item does not carry it.
  const std::string* option(std::string_view name) const;
  bool operator==(const DrawItem&) const = default;
};

using DrawList = std::vector<DrawItem>;

// Builders of the items the drawings use. Widths are line widths in pixels.
DrawItem line_item(std::vector<double> coords, std::string_view fill, int width);
DrawItem rectangle_item(double x1, double y1, double x2, double y2, std::string_view fill,
                        std::string_view outline = "");
DrawItem oval_item(double x1, double y1, double x2, double y2, std::string_view fill, std::string_view outline = "",
                   std::optional<int> width = std::nullopt);
DrawItem polygon_item(std::vector<double> coords, std::string_view fill, std::string_view outline,
                      std::optional<int> width = std::nullopt);
// A text at (x, y), anchored there by `anchor`; `options` adds width, justify and the like.
DrawItem text_item(double x, double y, std::string_view text, std::string_view fill, DrawFont font,
                   std::string_view anchor = "center", std::vector<DrawOption> options = {});

// A rounded rectangle from (x1, y1) to (x2, y2): one smoothed polygon through twelve points, so that the
// sides run straight and each corner bends from r / 2 before the corner point to r / 2 after it. The
// options (fill, outline, width) follow the smoothing; fill "" is added when they give none.
DrawItem _round_rect(double x1, double y1, double x2, double y2, double r, std::vector<DrawOption> options);

}  // namespace zelpan
