/*
 * Renders the icon by supersampling: draw_app_icon lays a grid of sample points over each pixel,
 * drops those outside the rounded background, blends the shapes that cover the rest and averages
 * the result. Shapes are kept in unit coordinates, so one list serves every size. foreground()
 * fixes the paint order, and inside() is the single hit test for background and shapes alike.
 */
#include "platform/icon_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelpan::platform {

namespace {

struct Rgb {
  double r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 1: 0x4A7BD0 gives 74/255, 123/255 and 208/255.
constexpr Rgb rgb(unsigned hex) {
  return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

// A shape in unit coordinates (0..1 across the icon) with a flat colour; the background alone is shaded.
struct Shape {
  enum class Kind { kRoundRect, kCircle, kTriangle } kind;
  std::array<double, 6> p;  // rect: x1 y1 x2 y2 radius; circle: cx cy r; triangle: three points
  Rgb colour;
  double alpha;
};

bool inside(const Shape& s, double x, double y) {
  switch (s.kind) {
    case Shape::Kind::kRoundRect: {
      const double r = s.p[4];
      // The clamp finds the nearest point of the rectangle shrunk by r on all sides; lying within
      // r of that point is what rounds the corners. std::clamp needs low <= high, so r may be at
      // most half the shorter side: a bar from 0.24 to 0.29 with r = 0.02 leaves 0.26 to 0.27.
      const double cx = std::clamp(x, s.p[0] + r, s.p[2] - r);
      const double cy = std::clamp(y, s.p[1] + r, s.p[3] - r);
      if (x < s.p[0] || x > s.p[2] || y < s.p[1] || y > s.p[3]) return false;
      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
    }
    case Shape::Kind::kCircle:
      return (x - s.p[0]) * (x - s.p[0]) + (y - s.p[1]) * (y - s.p[1]) <= s.p[2] * s.p[2];
    case Shape::Kind::kTriangle: {
      auto edge = [&](int a, int b) {
        // Cross product of the edge a→b with the vector from a to the point; its sign tells on
        // which side of the edge the point lies.
        return (s.p[2 * b] - s.p[2 * a]) * (y - s.p[2 * a + 1]) - (s.p[2 * b + 1] - s.p[2 * a + 1]) * (x - s.p[2 * a]);
      };
      const double e0 = edge(0, 1), e1 = edge(1, 2), e2 = edge(2, 0);
      // Accepting either sign lets callers list the corners clockwise or anticlockwise; zero
      // counts as inside, so the edges belong to the triangle.
      return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
    }
  }
  return false;
}

Shape round_rect(double x1, double y1, double x2, double y2, double r, unsigned hex, double alpha = 1.0) {
  return {Shape::Kind::kRoundRect, {x1, y1, x2, y2, r, 0}, rgb(hex), alpha};
}

Shape circle(double cx, double cy, double r, unsigned hex) {
  return {Shape::Kind::kCircle, {cx, cy, r, 0, 0, 0}, rgb(hex), 1.0};
}

Shape triangle(double x1, double y1, double x2, double y2, double x3, double y3, unsigned hex) {
  return {Shape::Kind::kTriangle, {x1, y1, x2, y2, x3, y3}, rgb(hex), 1.0};
}

// Everything above the background, back to front.
std::vector<Shape> foreground() {
  // Later entries are blended over earlier ones, so moving a line changes what hides what.
  std::vector<Shape> shapes;
  // Back sheet: the base revision.
  shapes.push_back(round_rect(0.17, 0.15, 0.61, 0.69, 0.045, 0xC9D3E0));
  shapes.push_back(round_rect(0.24, 0.24, 0.54, 0.29, 0.02, 0x8EA0BB));
  shapes.push_back(round_rect(0.24, 0.34, 0.50, 0.39, 0.02, 0x8EA0BB));
  // Front sheet: the new revision, with a dark edge that parts it from the back sheet.
  shapes.push_back(round_rect(0.345, 0.295, 0.825, 0.855, 0.055, 0x1D2F4F, 0.75));
  shapes.push_back(round_rect(0.36, 0.31, 0.81, 0.84, 0.045, 0xFBF9F9));
  shapes.push_back(round_rect(0.43, 0.40, 0.74, 0.455, 0.02, 0x9FB0C8));
  shapes.push_back(round_rect(0.43, 0.50, 0.70, 0.555, 0.02, 0x9FB0C8));
  shapes.push_back(round_rect(0.40, 0.59, 0.77, 0.665, 0.025, 0xF0B44C));  // the changed row
  shapes.push_back(round_rect(0.43, 0.71, 0.66, 0.765, 0.02, 0x9FB0C8));
  // Badge: a green disc with a white delta.
  shapes.push_back(circle(0.25, 0.76, 0.135, 0x0D0C0B));
  // The radius is 0.02 less than that of the dark disc beneath, which leaves a dark ring showing.
  shapes.push_back(circle(0.25, 0.76, 0.115, 0x35B779));
  shapes.push_back(triangle(0.25, 0.685, 0.318, 0.81, 0.182, 0.81, 0xFFFFFF));
  return shapes;
}

}  // namespace

RgbaImage draw_app_icon(int size) {
  // Sizes out of range are clamped, not refused: 0 or a negative size gives a one-pixel image, so
  // the divisions by size below never meet zero.
  size = std::clamp(size, 1, 1024);
  // Small icons get 64 samples a pixel for finer edge steps; larger ones get 16, which limits the
  // work.
  const int n = size <= 64 ? 8 : 4;  // samples per pixel side
  // Only the geometry is used; the colour 0 is never read, as the fill comes from the top and
  // bottom colours.
  const Shape background = round_rect(0.03, 0.03, 0.97, 0.97, 0.2, 0);
  const Rgb top = rgb(0x4A7BD0), bottom = rgb(0x1D2F4F);
  const std::vector<Shape> shapes = foreground();

  RgbaImage image;
  image.width = size;
  image.height = size;
  image.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums over the samples
      for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
          const double x = (px + (sx + 0.5) / n) / size;
          const double y = (py + (sy + 0.5) / n) / size;
          if (!inside(background, x, y)) continue;
          // Runs from 0 at the background's upper edge (0.03) to 1 at its lower edge (0.97), 0.94
          // being its height.
          const double t = std::clamp((y - 0.03) / 0.94, 0.0, 1.0);
          Rgb c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t};
          for (const Shape& s : shapes) {
            if (!inside(s, x, y)) continue;
            // An alpha of 1 replaces the colour so far; 0.75 moves it three quarters of the way.
            c = {c.r + (s.colour.r - c.r) * s.alpha, c.g + (s.colour.g - c.g) * s.alpha,
                 c.b + (s.colour.b - c.b) * s.alpha};
          }
          r += c.r;
          g += c.g;
          b += c.b;
          a += 1;
        }
      }
      const std::size_t at = (static_cast<std::size_t>(py) * size + px) * 4;
      // The pixel is already transparent from the assign above, and dividing by a would be 0/0.
      if (a == 0) continue;
      // Dividing by the samples hit, not by all of them, gives straight colour, so edge pixels do
      // not darken. With 16 of 64 samples hit, the colour is the mean of those 16 and alpha is
      // 16/64 * 255, rounded to 64.
      image.rgba[at] = static_cast<std::uint8_t>(std::lround(r / a * 255));
      image.rgba[at + 1] = static_cast<std::uint8_t>(std::lround(g / a * 255));
      image.rgba[at + 2] = static_cast<std::uint8_t>(std::lround(b / a * 255));
      image.rgba[at + 3] = static_cast<std::uint8_t>(std::lround(a / (n * n) * 255));
    }
  }
  return image;
}

std::vector<RgbaImage> app_icon_images() {
  std::vector<RgbaImage> images;
  for (int size : kAppIconSizes) images.push_back(draw_app_icon(size));
  return images;
}

}  // namespace zelpan::platform
