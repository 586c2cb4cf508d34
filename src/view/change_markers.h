// The text of the monitor's "changes" column: for a changed row the short Russian labels of its changed
// fields ("Кол", "Вес", "Пл. ЛКП" ...), each once, in a fixed label order, joined by ", "; "Новая" for an
// added row, "Удалена" for a removed one. A field's label comes from its semantics (canonical field and
// group) when they give one, else from words of its normalised header.
//
// Pure functions: the rows and their changes are only read. The event-loop thread (the semantics look-up
// is memoised and thread-safe).
#pragma once

#include <string>
#include <string_view>

#include "comparator/monitor_rows.h"
#include "models/field_change.h"

namespace zelpan {

// The meaning of a changed field: the change's own semantics when present and not empty, else those
// resolved for its header with its old and new values (no profile); null when it has none.
FieldSemanticsPtr change_semantics(const FieldChange& change);

// The label of one changed field (never empty): the first semantic rule that holds, else the first header
// rule on the _norm_h form of its header ("Док." when nothing else holds).
std::string short_change_label(const FieldChange& change);

// The header rules alone, on an already normalised header.
std::string header_change_label(std::string_view nf);

// The rank of a label in the column's order ("Рев." 10 ... "Док." 160); 999 for any other label.
int change_label_rank(std::string_view label);

// The "changes" cell of a row: "Новая" (added), "Удалена" (removed); else the labels of its changes in
// rank order (ties in order of first appearance) joined by ", "; "Изм." for a changed row without any
// label; "" otherwise.
std::string _short_change_markers(const MonitorRow& row);

}  // namespace zelpan
