// Finders of particular field deltas (quantity, total mass, primary coating area, colour), the area scope
// by which per-piece and total columns of one area are counted once, and the risk bands of area changes.
#include <algorithm>
#include <cmath>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "core/regex.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

// The bound is strict and the sign is ignored; a delta without a number never counts as a change.
bool numeric_change(const FieldDelta& fd, double above) { return fd.delta_num && std::fabs(*fd.delta_num) > above; }

// The first candidate is the choice; a later one replaces it only with a strictly higher score.
template <class Score>
const FieldDelta* best_scored(const BlockResult& blk, bool (*candidate)(const FieldDelta&), Score score) {
  // The null check, not the initial 0, admits the first candidate, so negative scores work: for
  // -10, -10, 4 the first is taken, the second ties and is ignored, and the third replaces it.
  // Null comes back only when no field is a candidate.
  const FieldDelta* choice = nullptr;
  int best = 0;
  for (const FieldDelta& fd : blk.fields) {
    if (!candidate(fd)) continue;
    const int s = score(fd);
    if (!choice || s > best) {
      choice = &fd;
      best = s;
    }
  }
  return choice;
}

// The delta piece of a transition: " (" + delta + ")" when the delta has a numeric change.
std::string delta_piece(const FieldDelta& fd) {
  const std::string d = fd.delta_display();
  return d.empty() ? std::string() : " (" + d + ")";
}

}  // namespace

// Labels are compared exactly and the first match in block order is returned. The pointer, like
// those of the other finders, refers into the block's own field list, so it is valid only until
// that list is changed or rebuilt.
const FieldDelta* BlockImpactAnalyzer::_find_fd(const BlockResult& blk, std::string_view label) {
  for (const FieldDelta& fd : blk.fields) {
    if (fd.label == label) return &fd;
  }
  return nullptr;
}

// One pass suffices: a field with the allowance returns at once, while the clean and the first
// quantity are merely remembered in case no such field follows.
const FieldDelta* BlockImpactAnalyzer::_find_qty_fd(const BlockResult* blk) {
  if (!blk) return nullptr;
  const FieldDelta* preferred_clean = nullptr;
  const FieldDelta* fallback = nullptr;
  for (const FieldDelta& fd : blk->fields) {
    if (fd.label != LABEL_QTY) continue;
    const std::string nf = _norm(fd.field);
    // The quantity with the 3 % allowance wins, then the clean quantity, then the first one.
    if (contains(nf, "+3%") || contains(nf, "+3")) return &fd;
    if (contains(nf, "чист") && !preferred_clean) preferred_clean = &fd;
    if (!fallback) fallback = &fd;
  }
  return preferred_clean ? preferred_clean : fallback;
}

// A delta of zero still qualifies here; only fields with no numeric delta are left out. A field
// "total weight" labelled as total weight scores at least 4 + 3 + 2 = 9, while a plain "weight"
// under another label gets 3.
const FieldDelta* BlockImpactAnalyzer::_find_mass_fd(const BlockResult* blk) {
  if (!blk) return nullptr;
  return best_scored(
      *blk, [](const FieldDelta& fd) { return fd.delta_num.has_value(); },
      [](const FieldDelta& fd) {
        const std::string nf = _norm(fd.field);
        int score = 0;
        if (fd.label == LABEL_TOTAL_WEIGHT) score += 4;
        if (contains(nf, "weight(kg)") || contains(nf, "gross weight") || contains(nf, "total weight") ||
            nf == "weight") {
          score += 3;
        }
        if (contains(nf, "итого") || contains(nf, "total") || contains(nf, "gross")) score += 2;
        if (_is_total_scope(nf)) score += 1;
        return score;
      });
}

// Unlike the mass finder, this one demands a real change, not just a number.
const FieldDelta* BlockImpactAnalyzer::_find_primary_coating_fd(const BlockResult* blk) {
  if (!blk) return nullptr;
  return best_scored(
      *blk, [](const FieldDelta& fd) { return fd.delta_num && std::fabs(*fd.delta_num) >= 1e-9; },
      [](const FieldDelta& fd) {
        const std::string nf = _norm(fd.field);
        int score = 0;
        if (fd.label == LABEL_PAINTED_AREA && contains(nf, "painting qty")) score += 5;
        if (fd.label == LABEL_AKZ_AREA) score += 4;
        if (fd.label == LABEL_UNPAINTED_AREA) score += 3;
        // The scope weight of 10 exceeds what label and name can add together (5 + 2 + 1 = 8), so
        // a field of total scope alone beats those without it. A painted area with "painting qty"
        // scores 7, or -3 when it is per piece. Keep that margin when adding scores.
        if (_is_total_scope(nf)) score += 10;
        if (_is_per_item_scope(nf)) score -= 10;
        if (contains(nf, "painting qty")) score += 2;
        if (contains(nf, "coating system")) score += 1;
        return score;
      });
}

const FieldDelta* BlockImpactAnalyzer::_find_coating_color_fd(const BlockResult* blk) {
  if (!blk) return nullptr;
  // Label order outranks block order: RAL is consulted only when the first coating colour field is
  // absent or unchanged. Display texts are compared, since colour cells that hold text carry no
  // numbers.
  for (std::string_view label : {LABEL_COATING_COLOR, LABEL_RAL}) {
    const FieldDelta* fd = _find_fd(*blk, label);
    if (fd && fd->old_value != fd->new_value) return fd;
  }
  return nullptr;
}

// Removing the scope words gives the columns of one area a common key: "площадь 1 шт" and "площадь
// всего" both reduce to "площадь". The label is part of the key, so differently labelled areas
// never merge.
std::pair<std::string, std::string> BlockImpactAnalyzer::_area_scope_key(const FieldDelta& fd) {
  static const Regex scope_words("1" + std::string(kSpaceClass) + "*шт\\.?|1шт|1" + std::string(kSpaceClass) +
                                     "*pc|1pc|per" + std::string(kSpaceClass) + "+item|на" +
                                     std::string(kSpaceClass) + "*1|всех|всего|all|total",
                                 Regex::kCaseless);
  const std::string nf = _norm(fd.field);
  std::string base;
  try {
    base = scope_words.replace(nf, " ");
  } catch (const RegexError&) {
    // If the replacement fails, the full name serves as key; columns then share a group only when
    // their whole names agree.
    base = nf;
  }
  return {fd.label, collapse_space(base)};
}

bool BlockImpactAnalyzer::_is_area_fd(const FieldDelta& fd) {
  // Any one sign is enough, so a field whose unit came from its semantics counts as an area even
  // if its label does not say so.
  return fd.unit == "м²" || starts_with(fd.label, "S[м2]") || contains(_norm(fd.label), "площад");
}

std::vector<const FieldDelta*> BlockImpactAnalyzer::_effective_area_fields(const BlockResult* blk) {
  std::vector<const FieldDelta*> selected;
  if (!blk) return selected;
  // Groups keep the order in which their keys first appear; members keep block order.
  std::vector<std::pair<std::pair<std::string, std::string>, std::vector<const FieldDelta*>>> groups;
  for (const FieldDelta& fd : blk->fields) {
    // Unchanged fields are dropped before grouping. A total column that did not change therefore
    // cannot represent its area, and a changed per-piece column of the same group stands in for
    // it.
    if (fd.label == LABEL_FIRE_LIMIT || !numeric_change(fd, 1e-9) || !_is_area_fd(fd)) continue;
    auto key = _area_scope_key(fd);
    // A linear search over a vector keeps the first-seen order that a sorted map would lose.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
    if (it == groups.end()) {
      groups.push_back({std::move(key), {&fd}});
    } else {
      it->second.push_back(&fd);
    }
  }
  // Each area counts once: its total columns, else its columns without a per-piece scope, else all.
  for (const auto& [key, members] : groups) {
    // With a per-piece change of 0.5 and a total change of 50 in one group, only the 50 is
    // selected; taking both would count the same area twice.
    std::vector<const FieldDelta*> totals;
    std::vector<const FieldDelta*> non_per_item;
    for (const FieldDelta* fd : members) {
      const std::string nf = _norm(fd->field);
      if (_is_total_scope(nf)) totals.push_back(fd);
      if (!_is_per_item_scope(nf)) non_per_item.push_back(fd);
    }
    const std::vector<const FieldDelta*>& chosen =
        !totals.empty() ? totals : (!non_per_item.empty() ? non_per_item : members);
    selected.insert(selected.end(), chosen.begin(), chosen.end());
  }
  return selected;
}

BlockImpactAnalyzer::AreaDeltaStats BlockImpactAnalyzer::_area_delta_stats(const BlockResult* blk) {
  AreaDeltaStats stats;
  stats.fields = _effective_area_fields(blk);
  for (const FieldDelta* fd : stats.fields) {
    // Absolute values keep a loss in one area from cancelling a gain in another.
    const double change = fd->delta_num ? std::fabs(*fd->delta_num) : 0.0;
    stats.total_abs += change;
    stats.max_abs = std::max(stats.max_abs, change);
    const double old_base = fd->old_num ? std::fabs(*fd->old_num) : 0.0;
    // An area that was zero before has no percentage, so it is judged by its absolute change
    // alone. Otherwise an old 200 with a change of 10 gives 5 %. The two maxima may come from
    // different fields.
    if (old_base > 1e-9) stats.max_pct = std::max(stats.max_pct, change / old_base * 100.0);
  }
  return stats;
}

// Limits are exclusive: a change equal to a limit falls into the next band. Without changed area
// fields, or with a null block, both measures are 0.
BlockImpactAnalyzer::Risk BlockImpactAnalyzer::_risk_for_area_delta(const BlockResult* blk,
                                                                   bool consequence_if_medium) {
  const AreaDeltaStats stats = _area_delta_stats(blk);
  // Both measures at once: the band reached is the higher of the band of each measure alone.
  if (stats.max_abs < AREA_INFO_MAX_M2 && stats.max_pct < AREA_INFO_MAX_PCT) return {RISK_INFO, 1};
  if (stats.max_abs < AREA_MEDIUM_MAX_M2 && stats.max_pct < AREA_MEDIUM_MAX_PCT) {
    // The flag lowers only the middle band, from weight 3 to 2; the other bands ignore it.
    return consequence_if_medium ? Risk{RISK_CONSEQUENCE, 2} : Risk{RISK_MEDIUM, 3};
  }
  if (stats.max_abs < AREA_HIGH_MAX_M2 && stats.max_pct < AREA_HIGH_MAX_PCT) return {RISK_HIGH, 4};
  return {RISK_CRITICAL, 5};
}

bool BlockImpactAnalyzer::_is_minor_fire_area_change(const BlockResult* blk) {
  if (!blk || !blk->affected) return false;
  // A change of the fire limit itself is never minor, however small the area change beside it.
  if (_find_fd(*blk, LABEL_FIRE_LIMIT)) return false;
  return _risk_for_area_delta(blk).word == RISK_INFO;
}

bool BlockImpactAnalyzer::_is_minor_coating_change(const BlockResult* blk) {
  // The affected flag is not consulted here, unlike in the fire variant: a null block simply has
  // no area fields and is rated on zero measures.
  return _risk_for_area_delta(blk).word == RISK_INFO;
}

// The affected flag alone is not enough, since a block may hold only reformatted values or fields
// filed without numbers. At least one delta must exceed 1e-6 in either direction.
bool BlockImpactAnalyzer::_has_effective_mass_change(const AnalysisReport& report) {
  const BlockResult* mass = report.block(2);
  if (!mass || !mass->affected) return false;
  for (const FieldDelta& fd : mass->fields) {
    if (numeric_change(fd, 1e-6)) return true;
  }
  return false;
}

std::string BlockImpactAnalyzer::_fmt_transition(const FieldDelta* fd, std::optional<std::string_view> label,
                                                 bool value_unit) {
  // A missing field gives an empty string, so a finder's result can be passed in unchecked.
  if (!fd) return {};
  std::string out;
  if (label && !label->empty()) {
    out += *label;
    out += ": ";
  }
  out += fd->old_value;
  out += " → ";
  out += fd->new_value;
  // The unit appears once, after the new value, as in "Высота: 100 → 120 мм", followed by the
  // delta piece if there is one.
  if (value_unit && !fd->unit.empty()) {
    out += ' ';
    out += fd->unit;
  }
  out += delta_piece(*fd);
  return out;
}

std::string BlockImpactAnalyzer::_fmt_qty_transition(const FieldDelta* qty_fd) {
  if (!qty_fd) return {};
  // The numbers are parsed again from the display texts and printed without decimals. The unit is
  // fixed to pieces, whatever the field's own unit is.
  return _fmt(_to_float(qty_fd->old_value), 0) + " → " + _fmt(_to_float(qty_fd->new_value), 0) + " шт." +
         delta_piece(*qty_fd);
}

}  // namespace zelpan
