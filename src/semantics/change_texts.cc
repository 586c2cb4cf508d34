// Change texts and event summaries: the short Russian lines built from semantic events.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/numbers.h"
#include "core/text.h"
#include "models/field_change.h"
#include "semantics/semantic_events.h"

namespace zelpan {

namespace semantic_events_internal {

// Pieces ("шт") are printed whole, every other unit with up to three decimals and no trailing
// zeros: 12.500 becomes "12.5" and 3.000 becomes "3".
std::string fmt_num(double value, std::string_view unit) {
  std::string s = format_fixed(value, unit == "шт" ? 0 : 3);
  // Zeros are cut only behind a decimal point; without this check 100 pieces would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    // When all decimals were zeros the bare point is left over and goes too.
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

}  // namespace semantic_events_internal

namespace {

using semantic_events_internal::fmt_num;
using semantic_events_internal::norm;
using semantic_events_internal::num_under_unit;

// A value as the change texts show it: blank gives "", otherwise the trimmed text form.
std::string shown_text(const Value& v) { return is_blank(v) ? std::string() : std::string(trim(to_text(v))); }

// Priority of a change for sorting: its stored event's, with none and 0 counting as 70. Missing events
// are not computed here, so an unenriched change sorts in the middle.
int stored_priority(const FieldChange& change) {
  if (!change.semantic_event || change.semantic_event->priority == 0) return 70;
  return change.semantic_event->priority;
}

}  // namespace

// Unlike stored_priority, this computes the event when none is stored, so an unenriched change
// still gets its proper label and unit.
std::string event_display(const FieldChange& change, bool with_values) {
  const SemanticEvent ev = change.semantic_event ? *change.semantic_event : semantic_event_for_change(change);
  const std::string_view chosen = !ev.label.empty() ? std::string_view(ev.label)
                                  : !change.field.empty() ? std::string_view(change.field)
                                                          : std::string_view("Поле");
  const std::string label(trim(chosen));
  if (!with_values) return label;

  const std::string& unit = ev.unit;
  const auto old_num = num_under_unit(change.old_value, unit);
  const auto new_num = num_under_unit(change.new_value, unit);
  // Both sides must read as numbers under the unit; if only one does, both are shown as text
  // below.
  if (old_num && new_num) {
    const double delta = *new_num - *old_num;
    const std::string unit_suffix = unit.empty() ? std::string() : " " + unit;
    std::string delta_part;
    // Differences up to 0.001 count as noise and get no bracket. From 10 to 12.5 with unit "кг"
    // the line ends in "10 → 12.5 кг (+2.5 кг)"; a minus sign comes from the number itself.
    if (std::fabs(delta) > 0.001) {
      delta_part = " (" + std::string(delta > 0 ? "+" : "") + fmt_num(delta, unit) + unit_suffix + ")";
    }
    return label + ": " + fmt_num(*old_num, unit) + " → " + fmt_num(*new_num, unit) + unit_suffix + delta_part;
  }
  const std::string old_text = shown_text(change.old_value);
  const std::string new_text = shown_text(change.new_value);
  // With one side blank the arrow stays, so an added or a removed value remains visible.
  if (old_text.empty() && new_text.empty()) return label;
  return label + ": " + old_text + " → " + new_text;
}

std::string summarize_events(const std::vector<FieldChange>& changes, bool actionable_only, std::size_t limit,
                             bool with_values) {
  // Pointers into the caller's vector avoid copying the changes while sorting.
  std::vector<const FieldChange*> work;
  for (const FieldChange& change : changes) {
    if (!actionable_only || is_actionable_change(change)) work.push_back(&change);
  }
  // Lower numbers come first, and the stable sort keeps the input order among equals. Sorting
  // precedes the removal of duplicates, so a repeated text keeps its most urgent place.
  std::stable_sort(work.begin(), work.end(), [](const FieldChange* a, const FieldChange* b) {
    return stored_priority(*a) < stored_priority(*b);
  });

  std::vector<std::string> texts;
  std::unordered_set<std::string> seen;
  for (const FieldChange* change : work) {
    std::string text = event_display(*change, with_values);
    // Texts equal after norm count as one; the first spelling is the one shown.
    std::string key = norm(Value(text));
    if (key.empty() || !seen.insert(std::move(key)).second) continue;
    texts.push_back(std::move(text));
  }
  if (texts.empty()) return {};
  if (texts.size() <= limit) return join(texts, ", ");
  // The count covers distinct texts, not changes: five texts with a limit of three give three and
  // " (+2)".
  const std::size_t left_out = texts.size() - limit;
  texts.resize(limit);
  return join(texts, ", ") + " (+" + std::to_string(left_out) + ")";
}

}  // namespace zelpan
