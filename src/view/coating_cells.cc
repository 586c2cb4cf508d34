/*
 * Composes the coating and fire cells of a monitor row. A row whose status is not "changed" shows
 * the current value of its base item; a changed row is read from its list of changes, recognised
 * by canonical name or by words of the normalised header. Both cells write a change as old and new
 * text around an arrow, through the same pair helpers, so display and comparison treat the sides
 * alike. No state is kept between calls.
 */
#include "view/coating_cells.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "view/change_markers.h"
#include "view/display_text.h"
#include "view/item_lookups.h"
#include "view/material_values.h"
#include "view/monitor_numbers.h"
#include "view/monitor_search.h"

namespace zelpan {

namespace {

constexpr std::string_view kArrow = "→";
constexpr std::string_view kMtoProfile = "kmd_mto_aveva";

constexpr std::string_view kColourWords[] = {"ral", "рал", "цвет финишного покрытия", "цвет покрытия"};
constexpr std::string_view kSystemWords[] = {"painting system", "coating system", "тип лкп"};
constexpr std::string_view kFireWords[] = {"предел огнестойкости", "fire resistance", "огнестойк"};

bool any_of_words(std::string_view text, std::span<const std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

// The text after trimming and dropping one leading apostrophe (Excel's text marker).
std::string_view strip_text_marker(std::string_view text) {
  // The result is a view into the caller's text, which must outlive it. The second trim removes
  // blanks behind the apostrophe: " ' RAL 9003" gives "RAL 9003".
  text = trim(text);
  if (starts_with(text, "'")) text = trim(text.substr(1));
  return text;
}

Value pair_side(const Value& v) {
  // None is passed on as none rather than turned into text, so that _disp still sees an absent
  // value.
  if (v.is_none()) return v;
  const std::string text = item_value_text(v);
  return Value(strip_text_marker(text));
}

// Only digits, points and commas (and at least one of them).
bool only_number_marks(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',';
  });
}

// An empty part counts as a dash, so a doubled slash leaves no gap: "A//B" is later joined as
// "A/B".
bool is_dash_part(std::string_view part) { return part.empty() || part == "—" || part == "-"; }

// Strips ASCII blanks and slashes from both ends.
std::string_view strip_blanks_and_slashes(std::string_view text) {
  const auto edge = [](char c) { return c == ' ' || c == '/'; };
  while (!text.empty() && edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && edge(text.back())) text.remove_suffix(1);
  return text;
}

// The canonical name of a change's meaning, or none.
std::optional<std::string> change_canonical(const FieldChange& change) {
  const FieldSemanticsPtr sem = change_semantics(change);
  if (!sem) return std::nullopt;
  return sem->canonical;
}

bool is_canonical(const std::optional<std::string>& canonical, std::initializer_list<std::string_view> names) {
  // A change without semantics matches no name here, which leaves the decision to the header
  // words.
  return canonical && std::find(names.begin(), names.end(), *canonical) != names.end();
}

// The profile id of the first of the items that has one, trimmed and lower-cased.
std::string item_profile(std::initializer_list<const BomItem*> items) {
  for (const BomItem* item : items) {
    if (!item) continue;
    const std::string text(trim(item_value_text(item->get_attribute("profile_id"))));
    if (!text.empty()) return to_lower(text);
  }
  return {};
}

}  // namespace

std::string _monitor_pair_text(const Value& old_val, const Value& new_val) {
  return _disp(pair_side(old_val)) + std::string(kArrow) + _disp(pair_side(new_val));
}

bool _monitor_pair_changed(const Value& old_val, const Value& new_val) {
  // The sides are compared as they would be displayed, not as raw values: "'RAL 9003" against "RAL
  // 9003" is no change, because the apostrophe is dropped first.
  const std::string pair = _monitor_pair_text(old_val, new_val);
  const std::size_t at = pair.find(kArrow);
  const std::string_view left = std::string_view(pair).substr(0, at);
  // The arrow takes several bytes in UTF-8, so the right side starts after its full size, not one
  // byte on.
  const std::string_view right = std::string_view(pair).substr(at + kArrow.size());
  return norm_q_text(left) != norm_q_text(right);
}

std::string _compact_coating_system_value(const Value& raw) {
  if (is_blank(raw)) return {};
  const std::string whole = item_value_text(raw);
  const std::string_view text = strip_text_marker(whole);
  if (text.empty()) return {};
  // Every "/" splits, whatever blanks stand around it; the parts are trimmed anyway.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    const std::string_view part = trim(text.substr(start, slash == std::string_view::npos ? slash : slash - start));
    // Only a part that is nothing but a dash is dropped; hyphens inside a name stay. "A-1 / - / B"
    // becomes "A-1/B".
    if (!is_dash_part(part)) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (!parts.empty()) {
    std::string joined = join(parts, "/");
    // A value such as "120,5" names no system and yields an empty text; a slash between two
    // numbers is enough to keep them.
    return only_number_marks(joined) ? std::string() : joined;
  }
  // Reached when each part was blank or a dash. The longer pattern must go first: removing "-/-"
  // from "-/-/-" would leave "/-", and so a stray dash.
  const std::string rest_text = replace_all(replace_all(text, "-/-/-", ""), "-/-", "");
  const std::string_view rest = strip_blanks_and_slashes(rest_text);
  return only_number_marks(rest) ? std::string() : std::string(rest);
}

std::string _lkp_change_value(const MonitorRow& row, const BomItem* old, const BomItem* new_item,
                              const BomItem* base) {
  if (row.status != "changed") return base ? _lkp_value(base) : std::string();
  std::string ral_value;
  std::string system_value;
  // The old item's profile decides if it has one, then the new item's, then the base's. The id
  // arrives lower-cased, so the constant must be lower case too.
  const bool is_mto = item_profile({old, new_item, base}) == kMtoProfile;

  for (const FieldChangePtr& change : row.changes) {
    if (!change) continue;
    const std::string nf = norm_h_text(change->field);
    const std::optional<std::string> canonical = change_canonical(*change);
    // Colour is tested before system, so a change that fits both counts as a colour. Among several
    // differing colour changes the last one wins.
    if (is_canonical(canonical, {"coating_color", "ral"}) || any_of_words(nf, kColourWords)) {
      if (!_monitor_pair_changed(change->old_value, change->new_value)) continue;
      const std::string pair = _monitor_pair_text(change->old_value, change->new_value);
      // The prefix is taken off both sides and put back once: "RAL 9003→RAL 7035" becomes "RAL
      // 9003→7035".
      ral_value = "RAL " + replace_all(replace_all(pair, "RAL ", ""), "РАЛ ", "");
    } else if (is_canonical(canonical, {"coating_system"}) || any_of_words(nf, kSystemWords)) {
      const std::string old_sys = _compact_coating_system_value(change->old_value);
      const std::string new_sys = _compact_coating_system_value(change->new_value);
      // A pair is shown only when both sides name a system and differ. If just the new side does,
      // or both agree, it stands alone; an empty new side leaves the value found so far.
      if (!old_sys.empty() && !new_sys.empty() && norm_q_text(old_sys) != norm_q_text(new_sys)) {
        system_value = old_sys + std::string(kArrow) + new_sys;
      } else if (!new_sys.empty()) {
        system_value = new_sys;
      }
    }
  }

  // With this profile the cell names the system even when only the colour changed. is_mto implies
  // that at least one item exists, so the fallback item is not null.
  if (system_value.empty() && is_mto) {
    const BomItem* fallback_item = new_item ? new_item : (base ? base : old);
    system_value = _lkp_value(fallback_item);
    // A text that starts with "RAL " is a colour, and joined below it would show a second colour
    // in the system's place.
    if (starts_with(to_upper(system_value), "RAL ")) system_value.clear();
  }

  std::string area_value;
  // Areas fill the cell only when neither colour nor system was found, the fallback above
  // included; the first area change in row order is taken.
  if (ral_value.empty() && system_value.empty()) {
    for (const FieldChangePtr& change : row.changes) {
      if (!change) continue;
      const std::optional<std::string> canonical = change_canonical(*change);
      if (is_canonical(canonical, {"akz_area"})) {
        area_value = "АКЗ " + _monitor_pair_text(change->old_value, change->new_value) + " м²";
        break;
      }
      if (is_canonical(canonical, {"painting_qty"})) {
        area_value = "S " + _monitor_pair_text(change->old_value, change->new_value) + " м²";
        break;
      }
    }
  }

  // Only this profile shows both parts, as in "RAL 9003→7035; A→B"; for other profiles a colour
  // change hides the system.
  if (!ral_value.empty() && !system_value.empty() && is_mto) return ral_value + "; " + system_value;
  if (!ral_value.empty()) return ral_value;
  if (!system_value.empty()) return system_value;
  return area_value;
}

std::string _fire_change_value(const MonitorRow& row, const BomItem* /*old*/, const BomItem* /*new_item*/,
                               const BomItem* base) {
  if (row.status != "changed") return base ? _fire_resistance(base) : std::string();
  // Missing sides become "нет" before the comparison, so a limit that is newly set or removed has
  // a word on its empty side, while two missing sides compare equal and are skipped.
  const auto side = [](const Value& v) { return v.is_none() || (v.is_text() && v.as_text().empty()) ? Value("нет") : v; };
  for (const FieldChangePtr& change : row.changes) {
    if (!change) continue;
    const std::string nf = norm_h_text(change->field);
    if (!is_canonical(change_canonical(*change), {"fire_limit"}) && !any_of_words(nf, kFireWords)) continue;
    const Value old_v = side(change->old_value);
    const Value new_v = side(change->new_value);
    if (!_monitor_pair_changed(old_v, new_v)) continue;
    // The first differing change ends the search, unlike the colour and system loop, where later
    // changes overwrite earlier ones.
    return _monitor_pair_text(old_v, new_v);
  }
  return {};
}

}  // namespace zelpan
