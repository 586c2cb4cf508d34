// Passive section diagnostics: the designation and length found in an item, its recognition by the
// steel-section layer, the theoretical mass and its deviation from the BOM weight. Nothing here changes a
// risk or a text of the analysis; a failure of the steel layer (no catalogue) only leaves a note.
#include <cmath>
#include <deque>
#include <exception>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "analyzer/item_reads.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

// A length below 100 in absolute value (and not 0) is written in metres.
double metre_rule(double v) {
  const double a = std::fabs(v);
  // The sign survives: 6.5 gives 6500 and -6.5 gives -6500, while 100 and above pass through as
  // millimetres. Zero is returned unchanged.
  return (a > 0 && a < 100) ? v * 1000.0 : v;
}

// Tries the two fields in the order given. A missing, zero or negative value in the first lets the
// second speak, so a result, when there is one, is strictly positive and can serve as a divisor.
std::optional<double> first_positive(const BomItem* item, std::string_view a, std::string_view b) {
  for (std::string_view name : {a, b}) {
    const std::optional<double> v = item_number(item, name);
    if (v && *v > 0) return v;
  }
  return std::nullopt;
}

}  // namespace

// The named attributes are asked first; the raw columns are scanned by header only when that read
// gives none. The result is trimmed, and an empty string stands for "no designation".
std::string BlockImpactAnalyzer::_extract_profile_text(const BomItem* item) {
  if (!item) return {};
  const Value found =
      _read_item_attr(item, {"main_profile", "profile", "material_description", "material_description_detail"});
  // Whatever was found ends the search here, even if trimming leaves nothing, so the raw columns
  // cannot override an attribute.
  if (!found.is_none()) return std::string(trim(to_text(found)));
  const RawFields& raw = item_raw_fields(item);
  std::vector<std::size_t> preferred;
  std::vector<std::size_t> fallback;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string nk = _norm(raw.key_at(i));
    // This test has to precede the next one: a header such as "главный профиль" also contains
    // "профиль" and would otherwise land among the fallbacks.
    if (contains(nk, "главн") && contains(nk, "проф")) {
      preferred.push_back(i);
    } else if (contains(nk, "профиль") || contains(nk, "profile") || contains(nk, "material description detail")) {
      fallback.push_back(i);
    }
  }
  // Main-profile columns go ahead of the general ones; within each group the column order of the
  // item is kept.
  preferred.insert(preferred.end(), fallback.begin(), fallback.end());
  for (std::size_t i : preferred) {
    const Value& v = raw.value_at(i);
    // A cell of blanks counts as filled and ends the search with an empty text.
    if (!is_empty_value(v)) return std::string(trim(to_text(v)));
  }
  return {};
}

// Returns millimetres, with the metre rule applied to whichever source answers. Zero and negative
// numbers count as found and are passed on.
std::optional<double> BlockImpactAnalyzer::_extract_length_mm(const BomItem* item) {
  if (!item) return std::nullopt;
  const Value found = _read_item_attr(item, {"length", "length_mm", "main_length", "main_element_length"});
  // An attribute that does not convert to a number does not end the search; the raw columns are
  // tried next.
  if (const std::optional<double> v = _to_float(found)) return metre_rule(*v);
  const RawFields& raw = item_raw_fields(item);
  std::deque<std::size_t> candidates;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string nk = _norm(raw.key_at(i));
    // "длина главного" also contains "длина", so it is tested first. With a general column A
    // followed by main-element columns B and C, the order tried is C, B, A.
    if (contains(nk, "длина главного")) {
      candidates.push_front(i);  // a later main-element length column is tried before an earlier one
    } else if (contains(nk, "length") || contains(nk, "lenght") || contains(nk, "длина")) {
      candidates.push_back(i);
    }
  }
  for (std::size_t i : candidates) {
    // Unlike the designation search, a cell that does not convert is skipped and the next
    // candidate is tried.
    if (const std::optional<double> v = _to_float(raw.value_at(i))) return metre_rule(*v);
  }
  return std::nullopt;
}

// Fills quantity, length and BOM weights before looking at the designation, so these figures are
// present even when there is no profile text. A null item gives an empty text and leaves at the
// early return.
ProfileSideDiagnostics BlockImpactAnalyzer::_profile_side_diagnostics(const BomItem* item) const {
  ProfileSideDiagnostics side;
  const std::string raw_profile = _extract_profile_text(item);
  side.quantity = item ? item_number(item, "quantity") : std::nullopt;
  side.length_mm = _extract_length_mm(item);
  if (item) {
    side.bom_weight_total_kg = first_positive(item, "total_weight_total", "weight_total");
    side.bom_weight_per_item_kg = first_positive(item, "total_weight_per_item", "weight_per_item");
    const std::optional<double>& qty = side.quantity;
    // The per-item weight is derived only when the BOM gives none: a total of 1200 kg for 4 pieces
    // gives 300 kg. The test on quantity guards the division.
    if (!side.bom_weight_per_item_kg && side.bom_weight_total_kg && qty && *qty > 0) {
      side.bom_weight_per_item_kg = *side.bom_weight_total_kg / *qty;
    }
  }
  // Stored before recognition is tried, so that if it throws, the raw text is still there for the
  // comparison and notes of _build_profile_diagnostics.
  side.profile.match.raw = raw_profile;
  if (raw_profile.empty()) return side;

  bool recognised = false;
  try {
    steel::ProfileMatch match = steel::normalize_profile(Value(raw_profile), *steel_catalog());
    // Both flags must be read before the match is moved from below.
    side.profile.is_recognized = match.is_recognized();
    side.profile.is_confident = match.is_confident();
    side.profile.match = std::move(match);
    // Means that normalisation finished without an exception. It does not depend on is_recognized,
    // so the mass estimate is also attempted for a match whose flag is false.
    recognised = true;
  } catch (const std::exception& e) {
    side.profile.match.notes = {std::string("Ошибка нормализации профиля: ") + e.what()};
  }

  // The mass is estimated from the recognised match; a designation that could not be recognised has no
  // theoretical mass either.
  if (recognised) {
    const std::optional<double>& qty = side.quantity;
    steel::ProfileMassArgs args;
    args.length_mm = steel::loose_number(side.length_mm);
    // A missing or zero quantity is estimated as one piece, which keeps the total from vanishing.
    args.quantity = (qty && *qty != 0) ? Value(*qty) : Value(1);
    try {
      side.theoretical_weight_total_kg = steel::estimate_mass_from_profile(side.profile.match, args);
    } catch (const std::exception&) {
      // A failed estimate leaves the mass empty and adds no note; the recognition result stays as
      // it is.
      side.theoretical_weight_total_kg.reset();
    }
    if (side.theoretical_weight_total_kg) {
      const double total = *side.theoretical_weight_total_kg;
      // With no positive quantity to divide by, the total itself serves as the per-item mass.
      side.theoretical_weight_per_item_kg = (qty && *qty > 0) ? total / *qty : total;
    }
  }
  if (side.theoretical_weight_total_kg && side.bom_weight_total_kg && *side.bom_weight_total_kg != 0) {
    const double bom = *side.bom_weight_total_kg;
    // Signed and relative to the BOM: 1050 kg calculated against 1000 kg gives +5, and 950 kg
    // gives -5. A result that is not finite is dropped.
    const double pct = (*side.theoretical_weight_total_kg - bom) / bom * 100.0;
    if (std::isfinite(pct)) side.mass_deviation_pct = pct;
  }
  return side;
}

ProfileDiagnostics BlockImpactAnalyzer::_build_profile_diagnostics(const BomItem* old_item,
                                                                   const BomItem* new_item) const {
  ProfileDiagnostics diag;
  diag.old_side = _profile_side_diagnostics(old_item);
  diag.new_side = _profile_side_diagnostics(new_item);
  const steel::ProfileMatch& old_match = diag.old_side.profile.match;
  const steel::ProfileMatch& new_match = diag.new_side.profile.match;
  // Normalised designations decide as soon as one side has one, so two spellings with the same
  // normal form are no change, while a designation on one side alone is. Raw texts are compared
  // only when neither side was normalised.
  if (!old_match.designation_norm.empty() || !new_match.designation_norm.empty()) {
    diag.profile_changed = old_match.designation_norm != new_match.designation_norm;
  } else if (!old_match.raw.empty() || !new_match.raw.empty()) {
    diag.profile_changed = old_match.raw != new_match.raw;
  }
  const std::pair<const char*, const ProfileSideDiagnostics*> sides[] = {{"old", &diag.old_side},
                                                                          {"new", &diag.new_side}};
  for (const auto& [label, side] : sides) {
    if (!side->profile.match.raw.empty() && !side->profile.is_recognized) {
      diag.notes.push_back(std::string(label) + ": профиль не распознан: " + side->profile.match.raw);
    }
    // The bound is strict and works in both directions: a deviation of exactly 3% gives no note,
    // while 3.5% and -3.5% do. The note keeps the sign.
    if (side->theoretical_weight_total_kg && side->mass_deviation_pct && std::fabs(*side->mass_deviation_pct) > 3.0) {
      diag.notes.push_back(std::string(label) + ": расчетная масса отличается от массы ВОМ на " +
                           _fmt(side->mass_deviation_pct, 1) + "%");
    }
  }
  return diag;
}

}  // namespace zelpan
