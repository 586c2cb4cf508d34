#include "tk/fonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/text.h"

namespace zelpan::tk {

namespace {

constexpr std::string_view kUiFamily = "Segoe UI";
constexpr std::string_view kLastResort = "DejaVu Sans";

// Sans-serif interface families that can stand in for "Segoe UI", in order of preference where two
// measure alike. DejaVu Sans, installed everywhere the program runs, closes the list.
constexpr std::string_view kUiCandidates[] = {
    "Selawik",  "Liberation Sans", "Arimo", "Noto Sans", "Open Sans",  "Carlito",
    "PT Sans",  "Roboto",          "Lato",  "Ubuntu",    "Cantarell",  "DejaVu Sans",
};

// What a stand-in must draw itself rather than borrow from another font: the Russian alphabet and the
// signs the window's texts use (dashes, quotes, arrows, the multiplication and minus signs, bullets, Δ, №).
constexpr std::u32string_view kRequiredSigns = U"—–«»→←↓×•·Δ−№…";

// Captions of the window that decide its widths.
constexpr std::string_view kSample[] = {
    "Рекомендованный", "Сохраненный",  "Сравнить ревизии", "Управление колонками монитора",
    "АКТУАЛЬНАЯ РЕВИЗИЯ", "файл не загружен", "Загрузить Rev01 / Rev02", "Открыть файл",
    "Выгрузить PDF",   "Итого: Вес со сваркой (Всех)",
};

std::map<std::string, std::string, std::less<>>& overrides() {
  static std::map<std::string, std::string, std::less<>> instance;
  return instance;
}

// The display's families, lower-cased; read once per process (every window shares one display).
const std::set<std::string>& families(Interp& interp) {
  static std::optional<std::set<std::string>> known;
  if (!known) {
    known.emplace();
    for (const std::string& family : interp.call({"font", "families"}).strings()) known->insert(to_lower(family));
  }
  return *known;
}

bool installed(Interp& interp, std::string_view family) { return families(interp).count(to_lower(family)) > 0; }

// True when fontconfig has a face of `family` that holds every letter of the Russian alphabet and every
// required sign. Without fontconfig's answer the family counts as covering them.
bool covers_window_text(std::string_view family) {
  if (FcInit() == FcFalse) return true;
  FcCharSet* chars = FcCharSetCreate();
  for (char32_t c = U'А'; c <= U'я'; ++c) FcCharSetAddChar(chars, c);
  FcCharSetAddChar(chars, U'Ё');
  FcCharSetAddChar(chars, U'ё');
  for (char32_t c : kRequiredSigns) FcCharSetAddChar(chars, c);
  const std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddCharSet(pattern, FC_CHARSET, chars);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* found = FcFontList(nullptr, pattern, objects);
  const bool covers = found != nullptr && found->nfont > 0;
  if (found != nullptr) FcFontSetDestroy(found);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(chars);
  return covers;
}

double em_per_char(Interp& interp, std::string_view family) {
  // A size in pixels (negative in Tk) keeps the figure independent of the display's resolution.
  const Obj probe = Obj::list(std::vector<Obj>{Obj::text(family), Obj::integer(-100)});
  double width = 0;
  std::size_t chars = 0;
  for (std::string_view caption : kSample) {
    width += static_cast<double>(measure_text(interp, probe, caption));
    chars += cp_length(caption);
  }
  return width / 100.0 / static_cast<double>(chars);
}

const std::string& ui_stand_in(Interp& interp) {
  static std::optional<std::string> chosen;
  if (!chosen) {
    const std::vector<FamilyWidth> candidates = stand_in_candidates(interp);
    chosen = candidates.empty() ? std::string(kLastResort) : candidates.front().family;
  }
  return *chosen;
}

std::string stand_in_for(Interp& interp, std::string_view family) {
  if (family == kUiFamily) return ui_stand_in(interp);
  if (family == "Arial") return "Liberation Sans";
  return std::string(family);
}

// The characters every face of `family` holds, as fontconfig lists them; null when it lists no face. Kept
// for the life of the process, like the other measurements.
const FcCharSet* held_by_every_face(const std::string& family) {
  static std::map<std::string, FcCharSet*> known;
  if (const auto it = known.find(family); it != known.end()) return it->second;
  FcCharSet* common = nullptr;
  if (FcInit() != FcFalse) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    FcFontSet* faces = FcFontList(nullptr, pattern, objects);
    for (int i = 0; faces != nullptr && i < faces->nfont; ++i) {
      FcCharSet* chars = nullptr;
      if (FcPatternGetCharSet(faces->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch) continue;
      FcCharSet* next = common == nullptr ? FcCharSetCopy(chars) : FcCharSetIntersect(common, chars);
      if (common != nullptr) FcCharSetDestroy(common);
      common = next;
    }
    if (faces != nullptr) FcFontSetDestroy(faces);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  known.emplace(family, common);
  return common;
}

struct MeasureKey {
  std::string font;
  std::string text;
  bool operator<(const MeasureKey& other) const {
    return std::tie(font, text) < std::tie(other.font, other.text);
  }
};

}  // namespace

std::vector<FamilyWidth> stand_in_candidates(Interp& interp) {
  std::vector<FamilyWidth> out;
  for (std::string_view family : kUiCandidates) {
    if (!installed(interp, family) || !covers_window_text(family)) continue;
    out.push_back({std::string(family), em_per_char(interp, family)});
  }
  // A stable sort keeps the order of preference between families that measure alike.
  std::stable_sort(out.begin(), out.end(), [](const FamilyWidth& a, const FamilyWidth& b) {
    return std::abs(a.em_per_char - kDesignEmPerChar) < std::abs(b.em_per_char - kDesignEmPerChar);
  });
  return out;
}

void override_stand_in(std::string_view family, std::string stand_in) {
  if (stand_in.empty()) {
    overrides().erase(std::string(family));
  } else {
    overrides()[std::string(family)] = std::move(stand_in);
  }
}

std::string resolve_family(Interp& interp, std::string_view family) {
  // An override names the family to draw even where the original is installed.
  if (const auto it = overrides().find(family); it != overrides().end()) return it->second;
  if (installed(interp, family)) return std::string(family);
  return stand_in_for(interp, family);
}

Obj font(Interp& interp, std::string_view family, int size, std::initializer_list<std::string_view> styles) {
  return font(interp, family, size, std::vector<std::string_view>(styles));
}

Obj font(Interp& interp, std::string_view family, int size, const std::vector<std::string_view>& styles) {
  std::vector<Obj> parts = {Obj::text(resolve_family(interp, family)), Obj::integer(size)};
  for (std::string_view style : styles) parts.push_back(Obj::text(style));
  return Obj::list(parts);
}

int measure_text(Interp& interp, const Obj& font, std::string_view text) {
  static std::map<MeasureKey, int> widths;
  MeasureKey key{font.str(), std::string(text)};
  if (const auto it = widths.find(key); it != widths.end()) return it->second;
  const int width = static_cast<int>(interp.call({"font", "measure", font, text}).as_int());
  widths.emplace(std::move(key), width);
  return width;
}

FontMetrics font_metrics(Interp& interp, const Obj& font) {
  static std::map<std::string, FontMetrics> known;
  const std::string key = font.str();
  if (const auto it = known.find(key); it != known.end()) return it->second;
  const std::vector<Obj> values = interp.call({"font", "metrics", font}).elements();
  FontMetrics m;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    const std::string name = values[i].str();
    const int v = static_cast<int>(values[i + 1].as_int());
    if (name == "-ascent") m.ascent = v;
    if (name == "-descent") m.descent = v;
    if (name == "-linespace") m.linespace = v;
  }
  known.emplace(key, m);
  return m;
}

LineExtent line_extent(Interp& interp, const Obj& font, std::string_view text) {
  static std::map<MeasureKey, LineExtent> extents;
  static std::map<std::string, std::string> own_families;
  static std::map<std::pair<std::string, char32_t>, FontMetrics> drawn_by;
  MeasureKey key{font.str(), std::string(text)};
  if (const auto it = extents.find(key); it != extents.end()) return it->second;
  const FontMetrics own = font_metrics(interp, font);
  auto family = own_families.find(key.font);
  if (family == own_families.end()) {
    family = own_families.emplace(key.font, interp.call({"font", "actual", font, "-family"}).str()).first;
  }
  const FcCharSet* held = held_by_every_face(family->second);
  int ascent = own.ascent;
  int descent = own.descent;
  for (char32_t c : to_u32(text)) {
    if (is_space(c) || (held != nullptr && FcCharSetHasChar(held, c) != FcFalse)) continue;
    auto face = drawn_by.find({key.font, c});
    if (face == drawn_by.end()) {
      // Tk names the face that draws the character; its metrics at the same size and style are the line
      // it draws on.
      const Obj actual = interp.call({"font", "actual", font, "--", from_u32(std::u32string(1, c))});
      face = drawn_by.emplace(std::pair(key.font, c), font_metrics(interp, actual)).first;
    }
    ascent = std::max(ascent, face->second.ascent);
    descent = std::max(descent, face->second.descent);
  }
  // Tk centres the line of the font's own face on the anchor, its baseline `own.ascent` below its top.
  const double top = -(own.ascent + own.descent) / 2.0;
  const LineExtent extent{-(top + own.ascent - ascent), top + own.ascent + descent};
  extents.emplace(std::move(key), extent);
  return extent;
}

}  // namespace zelpan::tk
