/*
 * Finds the monitor row behind a table selection and turns it into the inspector's text. A row's
 * own changes are filtered, deduplicated and sorted; when none remain, a fixed list of item
 * comparisons stands in for them. analyze_row_for_inspector hands the result to the analyzer, and
 * row_inspector_content puts the row's header chunks before those of the formatted report. No
 * state is kept between the two calls, so the caller has to pass the same row, profile and
 * look-ups to both, or the header and the conclusion could disagree. Look-up functions that are
 * not set are tolerated.
 */
#include "view/row_inspector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <tuple>
#include <utility>
#include <variant>

#include "core/numbers.h"
#include "core/text.h"
#include "semantics/field_semantics.h"
#include "view/display_text.h"
#include "view/monitor_numbers.h"
#include "view/monitor_search.h"

namespace zelpan {

namespace {

// Unused places hold empty tokens, which the search has to skip.
struct PriorityGroup {
  std::array<std::string_view, 5> tokens;
};

// Tried in order; the first group with a token in the header wins, even when a later one matches too.
constexpr std::array<PriorityGroup, 10> kPriorityGroups = {{
    {{"материал"}},
    {{"длина", "габарит", "bxhxl", "профиль"}},
    {{"кол", "qty"}},
    {{"вес нетто", "net weight"}},
    {{"вес сварки", "weld"}},
    {{"вес итого", "вес со свар", "weight total"}},
    {{"огне", "огз"}},
    {{"painting", "coating system", "mq", "м²", "м2"}},
    {{"лкп", "акз", "ral"}},
    {{"dp", "черт", "марка"}},
}};

// The item comparisons used when none of a changed row's own changes is left to show.
enum class FallbackRead { kMaterial, kLkp, kFireResistance, kAttribute };
// `attribute` is read for kAttribute alone and stays empty for the other kinds.
struct FallbackLine {
  std::string_view label;
  FallbackRead read;
  std::string_view attribute;
};
// The order here is not the order shown: fallback_changes sorts its lines by _field_priority. The
// labels are therefore also what the priority tokens are matched against, and a new wording can
// move a line.
constexpr std::array<FallbackLine, 10> kFallbackLines = {{
    {"Материал", FallbackRead::kMaterial, {}},
    {"Количество", FallbackRead::kAttribute, "quantity"},
    {"Вес нетто [кг] 1 шт.", FallbackRead::kAttribute, "weight_per_item"},
    {"Вес нетто [кг] всех", FallbackRead::kAttribute, "weight_total"},
    {"Вес сварки 1% [кг] 1 шт.", FallbackRead::kAttribute, "weld_per_item"},
    {"Вес сварки 1% [кг] всех", FallbackRead::kAttribute, "weld_total"},
    {"Вес со сваркой [кг] 1 шт.", FallbackRead::kAttribute, "total_weight_per_item"},
    {"Вес со сваркой [кг] всех", FallbackRead::kAttribute, "total_weight_total"},
    {"ЛКП", FallbackRead::kLkp, {}},
    {"Предел огнестойкости", FallbackRead::kFireResistance, {}},
}};

// A missing item and a look-up that was not set both read as the empty text, so the callers need
// no checks.
std::string item_text(const InspectorItemLookups::ItemText& fn, const BomItem* item) {
  if (!item || !fn) return {};
  return fn(*item);
}

// A fallback value before display: the look-ups give the empty text for a missing item, the attributes none.
Value fallback_value(const FallbackLine& line, const BomItem* item, const InspectorItemLookups& lookups) {
  switch (line.read) {
    case FallbackRead::kMaterial:
      return Value(item_text(lookups.material_value, item));
    case FallbackRead::kLkp:
      return Value(item_text(lookups.lkp_value, item));
    case FallbackRead::kFireResistance:
      return Value(item_text(lookups.fire_resistance, item));
    case FallbackRead::kAttribute:
      break;
  }
  return item ? item->get_attribute(line.attribute) : Value();
}

FieldChange inspector_change(std::string field, std::string old_text, std::string new_text,
                             FieldSemanticsPtr semantic) {
  FieldChange c;
  c.field = std::move(field);
  c.old_value = Value(std::move(old_text));
  c.new_value = Value(std::move(new_text));
  c.semantic = std::move(semantic);
  return c;
}

void sort_by_field_order(std::vector<FieldChange>& changes) {
  std::vector<std::pair<std::pair<int, std::string>, FieldChange>> keyed;
  keyed.reserve(changes.size());
  for (FieldChange& c : changes) {
    // The key is complete before the change is moved, since std::move is only a cast and the pair
    // is built inside emplace_back.
    keyed.emplace_back(std::make_pair(_field_priority(c.field), norm_h_text(c.field)), std::move(c));
  }
  // Only the key is compared: by priority, then by header text. Changes with equal keys, such as
  // one field with two different value pairs, stay in the order they came in.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  changes.clear();
  for (auto& [key, c] : keyed) changes.push_back(std::move(c));
}

std::vector<FieldChange> fallback_changes(const MonitorRow& row, const InspectorItemLookups& lookups) {
  std::vector<FieldChange> out;
  for (const FallbackLine& line : kFallbackLines) {
    const Value old_raw = fallback_value(line, row.item_old.get(), lookups);
    const Value new_raw = fallback_value(line, row.item_new.get(), lookups);
    std::string old_text = _disp(old_raw);
    std::string new_text = _disp(new_raw);
    // The displayed texts decide, not the raw values: two values that look the same to the reader
    // after normalising give no line.
    if (norm_q_text(old_text) == norm_q_text(new_text)) continue;
    // The semantics get the raw values, while the change itself carries the display texts.
    FieldSemanticsPtr semantic = lookups.semantics ? lookups.semantics(line.label, old_raw, new_raw)
                                                   : resolve_field_semantics(Value(line.label), {}, old_raw, new_raw);
    out.push_back(inspector_change(std::string(line.label), std::move(old_text), std::move(new_text),
                                   std::move(semantic)));
  }
  sort_by_field_order(out);
  return out;
}

InspectorChunk line_chunk(std::string text) {
  text += '\n';
  return InspectorChunk::chunk({InspectorSegment(std::move(text))});
}

InspectorChunk tagged_line(std::string text, std::string_view tag) {
  text += '\n';
  return InspectorChunk::chunk({InspectorSegment(std::move(text), tag)});
}

std::string value_text(const Value& v) {
  if (v.is_none()) return {};
  return v.is_text() ? v.as_text() : to_text(v);
}

// Points into `section`, so it is valid only as long as that is; null for a section of another
// kind.
const std::vector<TitlePart>* title_parts_of(const InspectorSection& section) {
  if (const auto* b = std::get_if<BlockSection>(&section)) return &b->title_parts;
  if (const auto* s = std::get_if<SummarySection>(&section)) return &s->title_parts;
  return nullptr;
}

}  // namespace

// A position written after the first colon of the row id goes first, the table index second. For
// the id "x:12" in a list of 12 rows the position is out of range, so the index decides; an index
// out of range gives null.
MonitorRowPtr _selected_monitor_row(std::string_view first_id, std::optional<std::ptrdiff_t> table_index,
                                    const MonitorRowList* rows) {
  if (!rows) return nullptr;
  const auto at = [rows](std::int64_t pos) -> MonitorRowPtr {
    if (pos < 0 || static_cast<std::uint64_t>(pos) >= rows->size()) return nullptr;
    return (*rows)[static_cast<std::size_t>(pos)];
  };
  if (const std::size_t colon = first_id.find(':'); colon != std::string_view::npos) {
    if (const auto pos = parse_integer(first_id.substr(colon + 1))) {
      if (MonitorRowPtr row = at(*pos)) return row;
    }
  }
  if (table_index) return at(*table_index);
  return nullptr;
}

int _field_priority(std::string_view name) {
  const std::string nf = norm_h_text(name);
  for (std::size_t g = 0; g < kPriorityGroups.size(); ++g) {
    for (std::string_view token : kPriorityGroups[g].tokens) {
      // An empty token must be skipped: every text contains it, so the first group's padding would
      // give each field priority 0.
      if (!token.empty() && contains(nf, token)) return static_cast<int>(g);
    }
  }
  // Higher than the last group index, 9, so unknown fields go after the known ones.
  return 99;
}

std::vector<FieldChange> _filtered_changes_for_inspector(const MonitorRow& row, const InspectorItemLookups& lookups) {
  // Rows of another status have no field changes to list; the analyzer still gets their items and
  // the status.
  if (row.status != kStatusChanged) return {};
  std::vector<FieldChange> out;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const FieldChangePtr& change : row.changes) {
    if (!change) continue;
    std::string field(trim(change->field));
    if (field.empty()) continue;
    std::string old_text = _disp(change->old_value);
    std::string new_text = _disp(change->new_value);
    std::string old_q = norm_q_text(old_text);
    std::string new_q = norm_q_text(new_text);
    if (old_q == new_q) continue;
    // A change is dropped only when the header and both values repeat. A field listed twice as 5 →
    // 6 appears once, but 5 → 6 and 5 → 7 both stay.
    if (!seen.emplace(norm_h_text(field), std::move(old_q), std::move(new_q)).second) continue;
    out.push_back(inspector_change(std::move(field), std::move(old_text), std::move(new_text), change->semantic));
  }
  // The row may carry no changes, or only ones that look equal once displayed; comparing the items
  // can still find a difference, or come back empty too.
  if (out.empty()) return fallback_changes(row, lookups);
  sort_by_field_order(out);
  return out;
}

AnalysisReport analyze_row_for_inspector(const MonitorRow& row, const std::optional<std::string>& profile_id,
                                         const BlockImpactAnalyzer& analyzer, const InspectorItemLookups& lookups) {
  const std::vector<FieldChange> changes = _filtered_changes_for_inspector(row, lookups);
  return analyzer.analyze(row.item_old.get(), row.item_new.get(), changes, row.status, profile_id.value_or(""));
}

InspectorContent _row_header_chunks(const MonitorRow& row, const std::optional<std::string>& profile_id,
                                    const InspectorItemLookups& lookups) {
  const BomItem* old_item = row.item_old.get();
  const BomItem* new_item = row.item_new.get();
  // The new item describes the row where there is one; a row with only the old item falls back to
  // it. With neither it is null, which the reads below allow for.
  const BomItem* base = new_item ? new_item : old_item;
  const std::string profile = profile_id.value_or("");
  const auto kit = [&](std::string_view column) {
    return lookups.extract_cell ? lookups.extract_cell(column, row, old_item, new_item, base) : std::string();
  };

  InspectorContent chunks;
  chunks.push_back(line_chunk("Статус: " + row.status_text));
  if (profile == "hardware_bom" || profile == "grating_fasteners") {
    const bool hardware = profile == "hardware_bom";
    chunks.push_back(line_chunk((hardware ? "Наименование: " : "Крепёж: ") + row.mark));
    const std::string kit_text = kit(hardware ? "hw_kit" : "gr_kit");
    if (!kit_text.empty()) chunks.push_back(line_chunk("Комплект: " + kit_text));
    // Fastener rows end here: they have neither the DP and drawing line nor the element line.
    return chunks;
  }
  chunks.push_back(line_chunk("Марка: " + row.mark));
  chunks.push_back(
      line_chunk("DP: " + item_text(lookups.dp, base) + "  |  Чертёж: " + item_text(lookups.drawing_number, base)));
  const std::string element = base ? std::string(trim(value_text(base->get_attribute("element_name")))) : "";
  if (!element.empty() && element != "-") chunks.push_back(line_chunk("Элемент: " + element));
  return chunks;
}

InspectorContent row_section_chunks(const std::vector<InspectorSection>& sections) {
  InspectorContent chunks;
  for (const InspectorSection& section : sections) {
    chunks.push_back(InspectorChunk::sep());
    std::vector<InspectorSegment> title;
    if (const std::vector<TitlePart>* parts = title_parts_of(section)) {
      for (const TitlePart& part : *parts) title.emplace_back(part.text, part.tag);
    }
    // The line feed is added even with no title parts, so a section of another kind shows as a
    // rule and an empty line.
    title.emplace_back("\n");
    chunks.push_back(InspectorChunk::chunk(std::move(title)));

    if (const auto* block = std::get_if<BlockSection>(&section)) {
      chunks.push_back(tagged_line(block->conclusion, inspector_tag::kDetailText));
      for (const InspectorField& f : block->fields) {
        // With a delta of "+5" the line ends in "  (+5)"; with none the brackets are left out as
        // well.
        std::string delta = f.delta.empty() ? std::string() : "  (" + f.delta + ")";
        chunks.push_back(InspectorChunk::chunk({
            InspectorSegment(f.label + ": " + f.old_value + " → "),
            InspectorSegment(f.new_value, inspector_tag::kChangedNew),
            InspectorSegment(std::move(delta) + "\n"),
        }));
      }
      for (const std::string& detail : block->details) {
        chunks.push_back(tagged_line(detail, inspector_tag::kDetailText));
      }
    } else if (const auto* summary = std::get_if<SummarySection>(&section)) {
      chunks.push_back(tagged_line(summary->text, inspector_tag::kDetailText));
    }
  }
  return chunks;
}

std::string row_inspector_title(std::string_view mark, const std::optional<std::string>& profile_id) {
  const std::string_view title_mark = trim(mark);
  // Tested before the profile, so a blank mark gives the short title for any profile.
  if (title_mark.empty()) return "Заключение инспектора";
  const std::string profile = profile_id.value_or("");
  std::string title = profile == "hardware_bom"        ? "Заключение инспектора по метизу "
                      : profile == "grating_fasteners" ? "Заключение инспектора по крепежу "
                                                       : "Заключение инспектора по марке ";
  title += title_mark;
  return title;
}

InspectorStoredContent row_inspector_content(const MonitorRow& row, const std::optional<std::string>& profile_id,
                                             AnalysisReport report, const InspectorFormatter& formatter,
                                             const InspectorItemLookups& lookups) {
  InspectorStoredContent content;
  content.chunks = _row_header_chunks(row, profile_id, lookups);
  // The formatter has to read the report before it is moved into the content at the end.
  InspectorContent sections = row_section_chunks(formatter.format_full(report));
  content.chunks.insert(content.chunks.end(), std::make_move_iterator(sections.begin()),
                        std::make_move_iterator(sections.end()));
  content.title = row_inspector_title(row.mark, profile_id);
  content.mode = std::string(kRowInspectorMode);
  content.report = std::move(report);
  return content;
}

}  // namespace zelpan
