// Sorting the changed fields of an item into the five blocks: field semantics first, then compound
// headers that name a quantity, a weight or an area, then the pattern tables, then a weight-keyword
// fallback. Every change with a header lands in exactly one block; nothing is filtered or merged.
#include <string>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "core/text.h"

namespace zelpan {

using namespace impact;

namespace {

// Callers pass only ids 1 to 5, either from the scan in classify_change or from
// _disambiguate_compound, so the default branch stands for block 5. Any other id would silently
// read the block 5 table.
const PatternTable& table_of_block(int block_id) {
  switch (block_id) {
    case 1:
      return BLOCK_1_PATTERNS;
    case 2:
      return BLOCK_2_PATTERNS;
    case 3:
      return BLOCK_3_PATTERNS;
    case 4:
      return BLOCK_4_PATTERNS;
    default:
      return BLOCK_5_PATTERNS;
  }
}

// The label a compound header gets in its forced block when no row of that block's table fits.
std::string_view generic_label(int block_id) {
  // _disambiguate_compound yields only 1, 2 or 4, so the default branch is the quantity header of
  // block 1. A new forced block needs its own case here, or its changes would be labelled as
  // quantities.
  switch (block_id) {
    case 2:
      return LABEL_WEIGHT;
    case 4:
      return LABEL_COATING_AREA;
    default:
      return LABEL_QTY;
  }
}

template <std::size_t N>
bool any_token(std::string_view nf, const std::array<std::string_view, N>& tokens) {
  for (std::string_view t : tokens) {
    if (contains(nf, t)) return true;
  }
  return false;
}

// The largest start of the last occurrence of any token, or -1 when none occurs.
template <std::size_t N>
long last_position(std::string_view nf, const std::array<std::string_view, N>& tokens) {
  // Both keyword sets are measured in the same normalised string, so the offsets can be compared
  // directly. -1 sorts below every real position, including a token at the very start (0).
  long last = -1;
  for (std::string_view t : tokens) {
    const std::size_t pos = nf.rfind(t);
    if (pos != std::string_view::npos && static_cast<long>(pos) > last) last = static_cast<long>(pos);
  }
  return last;
}

// The text of a cell as the classification reads it: none, "" and zero give "", the rest its text form,
// trimmed.
std::string cell_text(const Value& v) { return std::string(trim(blank_text(v))); }

// The token is compared as a whole with the normalised field name or label; on a hit, the label
// and unit overwrite those of the delta.
struct GeometryEntry {
  std::string_view token;
  std::string_view label;
  std::string_view unit;
};
constexpr GeometryEntry kGeometry[] = {{"высота", "Высота", "мм"}, {"ширина", "Ширина", "мм"}};

}  // namespace

// The two items are not read: each change already carries its old and new value. Changes are
// handled in list order, which becomes the order of fields inside each block.
void BlockImpactAnalyzer::_classify_changes(AnalysisReport& report, const std::vector<FieldChange>& changes,
                                            const BomItem*, const BomItem*, const CallContext& ctx) const {
  for (const FieldChange& change : changes) classify_change(report, change, ctx);
}

void BlockImpactAnalyzer::_classify_changes(AnalysisReport& report, const FieldChangeList& changes,
                                            const BomItem*, const BomItem*, const CallContext& ctx) const {
  // This overload takes pointers and skips null entries; the rest go through the same path as the
  // plain list.
  for (const FieldChangePtr& change : changes) {
    if (change) classify_change(report, *change, ctx);
  }
}

// The stages run from the most specific knowledge to the least, and the first one that accepts the
// change returns. Reordering them would move fields between blocks.
void BlockImpactAnalyzer::classify_change(AnalysisReport& report, const FieldChange& change,
                                          const CallContext& ctx) const {
  const std::string raw_field(trim(change.field));
  if (raw_field.empty()) return;
  const std::string nf = _norm(raw_field);
  const std::string old_val = cell_text(change.old_value);
  const std::string new_val = cell_text(change.new_value);

  // Semantics already attached to the change win over a lookup. The lookup gets the untrimmed cell
  // values rather than the texts made above, since those texts no longer tell a zero from a blank.
  FieldSemanticsPtr semantics = change.semantic;
  if (!semantics || semantics->empty()) {
    semantics = resolve_semantics(raw_field, ctx.profile_id, change.old_value, change.new_value);
  }
  if (semantics && !semantics->empty()) {
    // Semantics decide whatever their block: reference data (block 0) and unknown ids file under block 1.
    const int id = (semantics->block_id >= 1 && semantics->block_id <= 5) ? semantics->block_id : 1;
    BlockResult* blk = report.block(id);
    if (!blk) blk = report.block(1);
    if (!blk) return;
    blk->affected = true;
    std::string label = semantics->label.empty() ? raw_field : semantics->label;
    // The generic reference label would make all such rows look alike, so the header itself is
    // shown instead.
    if (_norm(semantics->group) == "reference" && label == "Справочные данные") label = raw_field;
    // The id of the block actually used is passed, not the requested one, because the unit guess
    // depends on it and the report may have fallen back to block 1.
    blk->fields.push_back(_make_field_delta(raw_field, label, old_val, new_val, blk->block_id, semantics->unit));
    return;
  }

  // This must precede the table scan, which tries block 1 first and could let a row there claim a
  // header that also names a weight or an area.
  if (const std::optional<int> forced = _disambiguate_compound(nf)) {
    BlockResult* blk = report.block(*forced);
    if (!blk) return;
    const std::optional<std::string_view> label = _match_patterns(nf, table_of_block(*forced));
    blk->affected = true;
    blk->fields.push_back(
        _make_field_delta(raw_field, label ? *label : generic_label(*forced), old_val, new_val, *forced));
    return;
  }

  bool placed = false;
  // Blocks are tried in ascending order, so a header matching rows in both block 2 and block 4
  // files under 2.
  for (int id = 1; id <= 5 && !placed; ++id) {
    const std::optional<std::string_view> label = _match_patterns(nf, table_of_block(id));
    if (!label) continue;
    // Set before the report is asked for the block: a match ends the search even if the report has
    // no such block, and the keyword fallback is then skipped.
    placed = true;
    if (BlockResult* blk = report.block(id)) {
      blk->affected = true;
      blk->fields.push_back(_make_field_delta(raw_field, *label, old_val, new_val, id));
    }
  }
  if (placed) return;

  // Here the cell texts are stored as they are, with no numbers, unit or delta. Finders that need
  // a numeric delta therefore pass over these fields.
  const bool weight = any_token(nf, _WEIGHT_KW);
  if (BlockResult* blk = report.block(weight ? 2 : 1)) {
    blk->affected = true;
    FieldDelta fd;
    fd.field = raw_field;
    fd.label = weight ? std::string(LABEL_WEIGHT) : raw_field;
    fd.old_value = old_val;
    fd.new_value = new_val;
    blk->fields.push_back(std::move(fd));
  }
}

// Works on an already classified report: for this one profile it moves height and width rows from
// block 1 to block 3. Only label and unit are rewritten; the stored values and delta stay as
// classification left them.
void BlockImpactAnalyzer::_repair_geometry_classification(AnalysisReport& report, const CallContext& ctx) {
  if (ctx.profile_id != "km_kmd_simple") return;
  BlockResult* b1 = report.block(1);
  BlockResult* b3 = report.block(3);
  if (!b1 || !b3 || b1->fields.empty()) return;
  std::vector<FieldDelta> stayed;
  bool moved = false;
  for (FieldDelta& fd : b1->fields) {
    const std::string nf_field = _norm(fd.field);
    const std::string nf_label = _norm(fd.label);
    const GeometryEntry* hit = nullptr;
    for (const GeometryEntry& g : kGeometry) {
      // Equality, not a substring test: "высота" moves, while a longer header that merely contains
      // the word stays in block 1.
      if (g.token == nf_field || g.token == nf_label) {
        hit = &g;
        break;
      }
    }
    if (!hit) {
      stayed.push_back(std::move(fd));
      continue;
    }
    fd.label = std::string(hit->label);
    fd.unit = std::string(hit->unit);
    b3->fields.push_back(std::move(fd));
    moved = true;
  }
  // Must run even when nothing moved, because the loop has already moved the staying fields out of
  // the block; returning earlier would leave it with hollow entries.
  b1->fields = std::move(stayed);
  if (!moved) return;
  // A block emptied by the move must not keep a risk or conclusion that described the fields it
  // lost.
  if (b1->fields.empty()) {
    b1->affected = false;
    b1->risk_tag.clear();
    b1->risk_weight = 0;
    b1->conclusion.clear();
    b1->details.clear();
  }
  b3->affected = true;
}

std::optional<int> BlockImpactAnalyzer::_disambiguate_compound(std::string_view nf) {
  const bool area = any_token(nf, _AREA_KW);
  // An area header naming fire protection is not forced into block 4; it goes on to the quantity
  // and weight test and then usually to the tables.
  if (area && !contains(nf, "огз") && !contains(nf, "fire")) return 4;
  const bool qty = any_token(nf, _QTY_KW);
  const bool weight = any_token(nf, _WEIGHT_KW);
  // One kind of keyword alone is no conflict, so the tables decide. With both present, a weight
  // keyword last starting at 4 and a quantity keyword at 12 give block 1; equal positions also
  // give 1.
  if (!qty || !weight) return std::nullopt;
  // The keyword that comes last in the header wins.
  return last_position(nf, _WEIGHT_KW) > last_position(nf, _QTY_KW) ? 2 : 1;
}

std::optional<std::string_view> BlockImpactAnalyzer::_match_patterns(std::string_view nf,
                                                                     const PatternTable& patterns) {
  // Row order is priority. A row fits when all tokens of at least one of its alternatives occur in
  // the header, in any order.
  for (const PatternRow& row : patterns) {
    for (const auto& alternative : row.alternatives) {
      bool all = true;
      for (std::string_view token : alternative) {
        if (!contains(nf, token)) {
          all = false;
          break;
        }
      }
      if (all) return row.label;
    }
  }
  return std::nullopt;
}

FieldDelta BlockImpactAnalyzer::_make_field_delta(std::string_view raw_field, std::string_view label,
                                                  const std::string& old_val, const std::string& new_val,
                                                  int block_id, std::string_view forced_unit) {
  std::string unit = forced_unit.empty() ? _guess_unit(label, block_id) : std::string(forced_unit);
  // _guess_unit never returns metres, so this only corrects a unit supplied by the semantics when
  // the header itself says millimetres.
  if (unit == "м" && contains(_norm(raw_field), "mm")) unit = "мм";
  std::optional<double> old_num = _to_float(old_val);
  std::optional<double> new_num = _to_float(new_val);
  // These cells hold codes or names, not amounts: going from 9003 to 7035 would otherwise report a
  // change of -1968.
  if (label == LABEL_COATING_COLOR || label == LABEL_RAL || label == LABEL_COATING_TYPE) {
    old_num.reset();
    new_num.reset();
  }
  if (unit == "шт" || unit == "м²" || unit == "мм" || unit == "кг") {
    // An empty or dashed cell of a counted, area, length or mass column counts as zero.
    auto zero_if_dash = [](std::optional<double>& num, const std::string& text) {
      const std::string_view t = trim(text);
      // This also restores real zeros, which cell_text turned into "": a count going from 0 to 5
      // gets a delta of 5. Other unparsed text keeps no number, so no delta is formed.
      if (!num && (t.empty() || t == "—" || t == "-")) num = 0.0;
    };
    zero_if_dash(old_num, old_val);
    zero_if_dash(new_num, new_val);
  }
  std::optional<double> delta;
  if (old_num && new_num) delta = *new_num - *old_num;

  FieldDelta fd;
  fd.field = std::string(raw_field);
  fd.label = std::string(label);
  fd.old_num = old_num;
  fd.new_num = new_num;
  // Revisions return before delta and unit are set, so a step from 1 to 2 is never counted as an
  // amount.
  if (_is_revision_field(label, raw_field)) {
    fd.old_value = _fmt_revision_value(Value(old_val), old_num);
    fd.new_value = _fmt_revision_value(Value(new_val), new_num);
    return fd;
  }
  auto display = [&](const std::string& raw, const std::optional<double>& num) {
    const Value v(raw);
    std::optional<std::string> special = _display_special_value(label, v, num, unit);
    return special ? std::move(*special) : _display_value(v, num, unit);
  };
  fd.old_value = display(old_val, old_num);
  fd.new_value = display(new_val, new_num);
  fd.delta_num = delta;
  // The display lambda holds the unit by reference, so it may be moved out only after both values
  // are formatted.
  fd.unit = std::move(unit);
  return fd;
}

// Tests run in order and the first hit wins, so area marks beat length marks, and a count label in
// block 2 gives pieces, not the block's default kilograms.
std::string BlockImpactAnalyzer::_guess_unit(std::string_view label, int block_id) {
  const std::string nl = _norm(label);
  if (contains(nl, "м2") || contains(nl, "mq") || contains(nl, "s[") || contains(nl, "площад")) return "м²";
  if (contains(nl, "mm") || contains(nl, "мм")) return "мм";
  if (contains(nl, "вес") && (contains(nl, "кг") || block_id == 2 || block_id == 3)) return "кг";
  if (contains(nl, "кол") || contains(nl, "qty")) return "шт";
  if (contains(nl, "длина")) return "мм";
  if (block_id == 2) return "кг";
  // The shorter stem catches abbreviations such as "площ.", which the first test misses, but only
  // in these two blocks.
  if ((block_id == 4 || block_id == 5) && (contains(nl, "s[") || contains(nl, "м2") || contains(nl, "площ"))) {
    return "м²";
  }
  return {};
}

}  // namespace zelpan
