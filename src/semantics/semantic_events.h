// Semantic events of field changes and the short Russian texts built from them.
// For one changed field (a FieldChange of the revision comparison) the event says what happened: an event
// id, the canonical field, a label, an impact block, whether the change calls for action, a priority
// (smaller first) and, for numbers, the delta and its direction. Change texts and summaries read the events.
//
// The FieldChange and SemanticEvent records live in models/field_change.h: the comparison, the analysis
// and the reports share them.
// Only constant tables live here; every function may run on any thread. enrich_change and enrich_changes
// write only into the change records they are given, which the caller owns. Semantics are resolved with
// the process-wide resolver of field_semantics.h (memoised there).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "models/field_change.h"

namespace zelpan {

// ---- Events -------------------------------------------------------------------------------------------

// The event of one change. Uses the change's own semantics, or resolves them (with `profile_id`, empty for
// none, and the old and new values) when it carries none; never writes the change.
SemanticEvent semantic_event_for_change(const FieldChange& change, std::string_view profile_id = {});

// Stores the event under `semantic_event` (replacing any earlier one), then, when the change carries no
// semantics, the resolved semantics under `semantic` (null when none are found). Returns the same change.
FieldChange& enrich_change(FieldChange& change, std::string_view profile_id = {});

// enrich_change on every change, in order; returns the same list.
std::vector<FieldChange>& enrich_changes(std::vector<FieldChange>& changes, std::string_view profile_id = {});

// The stored event's actionable flag; without a stored event one is computed (no profile) and not stored.
bool is_actionable_change(const FieldChange& change);

// Copies of the actionable changes, in their order.
std::vector<FieldChange> actionable_changes(const std::vector<FieldChange>& changes);

// ---- Change texts -------------------------------------------------------------------------------------

// The event label of a change ("Масса"); with values also the old and the new value and, for numbers, the
// signed change: "Масса: 100 → 102.5 кг (+2.5 кг)".
std::string event_display(const FieldChange& change, bool with_values = false);

// The changes of one item as one line, smallest priority first, one entry per distinct text, at most
// `limit` entries and then " (+n)" for the n left out; "" when there is nothing to say.
std::string summarize_events(const std::vector<FieldChange>& changes, bool actionable_only = false,
                             std::size_t limit = 6, bool with_values = false);

// Helpers shared by the event and text code; exposed for tests.
namespace semantic_events_internal {

// The header key of the event layer: the text of the value (blank gives ""), trimmed, lower case, "ё" as
// "е", no-break spaces as blanks. Inner runs of white space stay as they are.
std::string norm(const Value& value);

// A number from a cell: numbers and booleans as they are; a text trimmed, with no-break spaces, blanks and
// apostrophes removed and "," read as ".", then a plain decimal ("1 234,5" -> 1234.5, "1'200" -> 1200,
// "1,234.5" -> none). None, "" and anything else give none.
std::optional<double> num(const Value& value);

// The number in fixed point, 0 decimals under "шт" and 3 otherwise (ties to even), with trailing zeros and
// a trailing point cut: 12.5, 12, 0.
std::string fmt_num(double value, std::string_view unit = {});

// True under the units whose empty cells count as 0 ("шт", "м²", "мм", "кг").
bool empty_means_zero_unit(std::string_view unit);
// The number of a cell under a unit: num(), or 0 when the unit reads empty cells ("", "—", "-", "none",
// "None") as 0 and the cell is one.
std::optional<double> num_under_unit(const Value& value, std::string_view unit);

}  // namespace semantic_events_internal

}  // namespace zelpan
