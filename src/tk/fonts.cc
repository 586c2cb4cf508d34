#include "tk/fonts.h"

#include <optional>
#include <set>
#include <vector>

#include "core/text.h"

namespace zelpan::tk {

namespace {

struct Fallback {
  std::string_view family;
  std::string_view stand_in;
};

constexpr Fallback kFallbacks[] = {
    {"Segoe UI", "DejaVu Sans"},
    {"Arial", "Liberation Sans"},
};

// The display's families, lower-cased; read once per process (every window shares one display).
const std::set<std::string>& families(Interp& interp) {
  static std::optional<std::set<std::string>> known;
  if (!known) {
    known.emplace();
    for (const std::string& family : interp.call({"font", "families"}).strings()) known->insert(to_lower(family));
  }
  return *known;
}

}  // namespace

std::string resolve_family(Interp& interp, std::string_view family) {
  for (const Fallback& f : kFallbacks) {
    if (f.family != family) continue;
    return families(interp).count(to_lower(family)) ? std::string(family) : std::string(f.stand_in);
  }
  return std::string(family);
}

Obj font(Interp& interp, std::string_view family, int size, std::initializer_list<std::string_view> styles) {
  return font(interp, family, size, std::vector<std::string_view>(styles));
}

Obj font(Interp& interp, std::string_view family, int size, const std::vector<std::string_view>& styles) {
  std::vector<Obj> parts = {Obj::text(resolve_family(interp, family)), Obj::integer(size)};
  for (std::string_view style : styles) parts.push_back(Obj::text(style));
  return Obj::list(parts);
}

}  // namespace zelpan::tk
