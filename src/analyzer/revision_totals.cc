// The mass and area totals of a whole revision and the tests that tell a total column from a per-piece
// one. Masses and areas of a revision are summed over the totals of each item (all its pieces), never over
// per-piece values, so that a BOM carrying one figure twice ("1 шт" and "всех") counts it once.
#include <cmath>
#include <unordered_map>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "analyzer/item_reads.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

constexpr std::string_view kMtoProfile = "kmd_mto_aveva";

bool changed_number(const FieldDelta& fd) { return fd.delta_num && std::fabs(*fd.delta_num) >= 1e-9; }

bool has_number(const FieldDelta& fd) { return fd.old_num.has_value() || fd.new_num.has_value(); }

// What the area totals need to know of one column header; a pure function of the header and the profile.
struct ColumnNote {
  bool akz_candidate = false;  // a total-scope header without a per-piece word: its meaning decides
  bool painting_qty = false;   // a "painting qty" header without a per-piece word
  bool ogz_total = false;      // a fire-protection total column
};

ColumnNote column_note(std::string_view header, std::string_view profile_id) {
  const std::string nk = _norm(header);
  ColumnNote note;
  if (nk.empty()) return note;
  const bool per_item = _is_per_item_scope(nk);
  const bool total = _is_total_scope(nk);
  note.akz_candidate = total && !per_item;
  note.painting_qty = contains(nk, "painting qty") && !per_item;
  const bool fire_total =
      (starts_with(nk, "s[м2] под огз") && total) ||
      (profile_id == kMtoProfile && has_any_token(nk, FIRE_PROTECTION_MARKS) && has_any_token(nk, AREA_QUANTITY_MARKS));
  note.ogz_total = fire_total && !has_any_token(nk, PRIMER_MARKS) && !per_item;
  return note;
}

// The notes of the columns of each header table met during one sum. The items of one read share one
// table, so a revision's headers are normalised once instead of once per item; the memo lives only as long
// as the sum that made it.
class ColumnNotes {
 public:
  explicit ColumnNotes(std::string_view profile_id) : profile_id_(profile_id) {}

  // One note per position of raw.
  const std::vector<ColumnNote>& of(const RawFields& raw) {
    const HeaderTable* table = raw.table().get();
    auto it = by_table_.find(table);
    if (it == by_table_.end()) {
      std::vector<ColumnNote> notes;
      notes.reserve(raw.size());
      for (std::size_t i = 0; i < raw.size(); ++i) notes.push_back(column_note(raw.key_at(i), profile_id_));
      it = by_table_.emplace(table, std::move(notes)).first;
    }
    return it->second;
  }

 private:
  std::string_view profile_id_;
  std::unordered_map<const HeaderTable*, std::vector<ColumnNote>> by_table_;
};

double item_ogz_total(const BomItem* item, ColumnNotes& notes) {
  const RawFields& raw = item_raw_fields(item);
  if (!raw.empty()) {
    const std::vector<ColumnNote>& note = notes.of(raw);
    double sum = 0.0;
    bool found = false;
    for (std::size_t i = 0; i < raw.size() && i < note.size(); ++i) {
      if (!note[i].ogz_total) continue;
      if (const std::optional<double> v = _to_float(raw.value_at(i))) {
        sum += *v;
        found = true;
      }
    }
    if (found) return sum;
  }
  // Read like the coating area, so that a decimal comma ("12,5") counts.
  return item_number(item, "ogz_area_total").value_or(0.0);
}

}  // namespace

// ---- Item totals ------------------------------------------------------------------------------------------

double BlockImpactAnalyzer::_sum_revision_weight(const ItemList& items) {
  double total = 0.0;
  for (const ItemPtr& item : items) {
    const std::optional<double> weight = _extract_preferred_weight(item.get()).first;
    if (weight) total += *weight;
  }
  return total;
}

namespace {

// The corrosion-protection total of one item, with the column notes of the sum it belongs to.
template <class Resolve>
double item_akz_total(const BomItem* item, std::string_view profile_id, ColumnNotes& notes, Resolve&& resolve) {
  const RawFields& raw = item_raw_fields(item);
  if (!raw.empty()) {
    const std::vector<ColumnNote>& note = notes.of(raw);
    const std::size_t n = std::min(raw.size(), note.size());
    double sum = 0.0;
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
      if (!note[i].akz_candidate) continue;
      const Value& value = raw.value_at(i);
      const FieldSemanticsPtr sem = resolve(raw.key_at(i), value);
      if (!sem || sem->canonical != "akz_area") continue;
      if (const std::optional<double> v = _to_float(value)) {
        sum += *v;
        found = true;
      }
    }
    if (found) return sum;
    if (profile_id == kMtoProfile) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!note[i].painting_qty) continue;
        if (const std::optional<double> v = _to_float(raw.value_at(i))) {
          sum += *v;
          found = true;
        }
      }
      if (found) return sum;
    }
  }
  const std::optional<double> akz = item_number(item, "akz_area_total");
  if (akz && *akz != 0.0) return *akz;
  if (!contains(_norm(item_attribute(item, "coating_type")), "акз")) return 0.0;
  const std::optional<double> area = item_number(item, "area_total");
  return area && *area != 0.0 ? *area : 0.0;
}

}  // namespace

double BlockImpactAnalyzer::_extract_item_akz_total(const BomItem* item, std::string_view profile_id) const {
  ColumnNotes notes(profile_id);
  return item_akz_total(item, profile_id, notes, [&](std::string_view header, const Value& value) {
    return resolve_semantics(header, profile_id, value, value);
  });
}

double BlockImpactAnalyzer::_extract_item_ogz_total(const BomItem* item, std::string_view profile_id) {
  ColumnNotes notes(profile_id);
  return item_ogz_total(item, notes);
}

double BlockImpactAnalyzer::_sum_revision_akz_values(const ItemList& items, std::string_view profile_id) const {
  ColumnNotes notes(profile_id);
  auto resolve = [&](std::string_view header, const Value& value) {
    return resolve_semantics(header, profile_id, value, value);
  };
  double total = 0.0;
  for (const ItemPtr& item : items) total += item_akz_total(item.get(), profile_id, notes, resolve);
  return total;
}

double BlockImpactAnalyzer::_sum_revision_ogz_values(const ItemList& items, std::string_view profile_id) {
  ColumnNotes notes(profile_id);
  double total = 0.0;
  for (const ItemPtr& item : items) total += item_ogz_total(item.get(), notes);
  return total;
}

// ---- Field tests and finders ------------------------------------------------------------------------------

bool BlockImpactAnalyzer::_revision_has_qty_only_mass_effect(const AnalysisReport& analysis) {
  const BlockResult* mass = analysis.block(2);
  if (!mass || !mass->affected) return false;
  const BlockResult* rework = analysis.block(3);
  if (rework && rework->affected) return false;
  const FieldDelta* qty = _find_qty_fd(analysis.block(1));
  if (!qty || !qty->delta_num || *qty->delta_num == 0.0) return false;
  bool total_seen = false;
  for (const FieldDelta& fd : mass->fields) {
    if (!changed_number(fd)) continue;
    if (!_is_total_mass_field(fd)) return false;  // a changed per-piece mass is a change of its own
    total_seen = true;
  }
  return total_seen;
}

bool BlockImpactAnalyzer::_is_total_mass_field(const FieldDelta& fd) {
  const std::string nf = _norm(fd.field);
  if (fd.label == LABEL_TOTAL_WEIGHT) return !has_any_token(nf, TOTAL_MASS_PER_PIECE_MARKS);
  if (fd.label == LABEL_WEIGHT) return _is_total_scope(nf) || contains(nf, "1000");
  if (fd.label == LABEL_WELD_WEIGHT || fd.label == LABEL_NET_WEIGHT) return _is_total_scope(nf);
  return has_any_token(nf, TOTAL_MASS_MARKS) && !_is_per_item_scope(nf);
}

const FieldDelta* BlockImpactAnalyzer::_find_revision_total_mass_fd(const BlockResult* blk) {
  if (!blk) return nullptr;
  const FieldDelta* best = nullptr;
  int best_score = 0;
  for (const FieldDelta& fd : blk->fields) {
    if (!changed_number(fd) || !_is_total_mass_field(fd)) continue;
    const std::string nf = _norm(fd.field);
    int score = 0;
    if (fd.label == LABEL_TOTAL_WEIGHT) score += 5;
    if (_is_total_scope(nf)) score += 3;
    if (contains(nf, "итого") || contains(nf, "total") || contains(nf, "gross")) score += 2;
    if (!best || score > best_score) {
      best = &fd;
      best_score = score;
    }
  }
  return best;
}

bool BlockImpactAnalyzer::_is_total_area_field(const FieldDelta& fd) { return _is_total_scope(_norm(fd.field)); }

bool BlockImpactAnalyzer::_is_revision_akz_total_field(const FieldDelta& fd, std::string_view profile_id) {
  if (profile_id == kMtoProfile && contains(_norm(fd.field), "painting qty")) return true;
  return _is_total_area_field(fd);
}

bool BlockImpactAnalyzer::_is_revision_ogz_total_field(const FieldDelta& fd, std::string_view profile_id) {
  if (profile_id == kMtoProfile) {
    const std::string nf = _norm(fd.field);
    if (has_any_token(nf, FIRE_PROTECTION_MARKS) && has_any_token(nf, AREA_QUANTITY_MARKS)) return true;
  }
  return _is_total_area_field(fd);
}

const FieldDelta* BlockImpactAnalyzer::_find_revision_total_akz_fd(const BlockResult* blk,
                                                                   std::string_view profile_id) {
  if (!blk) return nullptr;
  for (const FieldDelta& fd : blk->fields) {
    if (has_number(fd) && _is_revision_akz_total_field(fd, profile_id)) return &fd;
  }
  return nullptr;
}

const FieldDelta* BlockImpactAnalyzer::_find_revision_total_ogz_fd(const BlockResult* blk,
                                                                   std::string_view profile_id) {
  if (!blk) return nullptr;
  for (const FieldDelta& fd : blk->fields) {
    if (has_number(fd) && starts_with(fd.label, "S[м2] под ОГЗ") && _is_revision_ogz_total_field(fd, profile_id)) {
      return &fd;
    }
  }
  return nullptr;
}

}  // namespace zelpan
