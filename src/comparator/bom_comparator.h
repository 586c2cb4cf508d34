// Revision comparison records. For now only the record of one changed field, which the comparison builds
// and the semantic-event layer (utils/semantic_events.h) enriches; the comparator itself joins this header
// later. Plain data: copyable, serialisable, owned by whoever holds it.
#pragma once

#include <optional>
#include <string>

#include "core/value.h"
#include "utils/field_semantics.h"
#include "utils/semantic_events.h"

namespace zelpan {

// One differing field of a changed pair of items.
struct FieldChange {
  std::string field;  // the compared field name: a header text or a default display header
  Value old_value;    // the Rev01 value (none, number or text)
  Value new_value;    // the Rev02 value; none when the Rev02 item has no such field
  Value diff;         // new minus old when both are numbers, otherwise none
  FieldSemanticsPtr semantic;                   // the field's meaning; null when it has none
  std::optional<SemanticEvent> semantic_event;  // set by enrich_change

  template <class Archive>
  void serialize(Archive& ar) {
    ar(field, old_value, new_value, diff, semantic, semantic_event);
  }
};

}  // namespace zelpan
