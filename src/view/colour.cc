#include "view/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/text.h"

namespace zelpan {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::array<int, 3> _hex_to_rgb(std::string_view value) {
  std::string_view text = trim(value);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // A malformed colour falls back to the border colour rather than failing a redraw; six characters are
  // taken as meant to be a colour, so bad digits there are the caller's error.
  if (cp_length(text) != 6) text = "7fa2cb";
  if (text.size() != 6) throw std::invalid_argument("not a hexadecimal colour: " + std::string(value));
  std::array<int, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    const int hi = hex_digit(text[2 * i]);
    const int lo = hex_digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("not a hexadecimal colour: " + std::string(value));
    rgb[i] = hi * 16 + lo;
  }
  return rgb;
}

std::string _mix_hex(std::string_view base, std::string_view target, double t) {
  // A fraction that is not a number blends all the way.
  t = std::isnan(t) ? 1.0 : std::max(0.0, std::min(1.0, t));
  const std::array<int, 3> a = _hex_to_rgb(base);
  const std::array<int, 3> b = _hex_to_rgb(target);
  char out[8];
  int channels[3];
  for (std::size_t i = 0; i < 3; ++i) {
    channels[i] = static_cast<int>(std::trunc(a[i] + (b[i] - a[i]) * t));
  }
  std::snprintf(out, sizeof out, "#%02x%02x%02x", channels[0], channels[1], channels[2]);
  return out;
}

}  // namespace zelpan
