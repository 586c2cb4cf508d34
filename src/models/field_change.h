// The records of one changed field that the comparison, the semantic events, the impact analysis and the
// reports share: what a header means (FieldSemantics), what a change means (SemanticEvent) and the change
// itself (FieldChange). Plain data; the functions that fill them live in semantics/ and comparator/.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <cereal/types/memory.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>

#include "core/value.h"

namespace zelpan {

// The meaning of one header. block_id: 0 reference data, 1 identification and documentation, 2 mass,
// 3 rework, 4 coating, 5 fire protection. Fields missing in a table entry are empty (block 0).
struct FieldSemantics {
  std::string canonical;
  int block_id = 0;
  std::string label;
  std::string unit;
  std::string group;

  bool operator==(const FieldSemantics&) const = default;
  // True when every field is empty (block 0): such a record says nothing.
  bool empty() const {
    return canonical.empty() && block_id == 0 && label.empty() && unit.empty() && group.empty();
  }

  template <class Archive>
  void serialize(Archive& ar) {
    ar(canonical, block_id, label, unit, group);
  }
};

using FieldSemanticsPtr = std::shared_ptr<const FieldSemantics>;

// What one changed field means. A new record per call; nothing is shared between events.
struct SemanticEvent {
  std::string event_id;   // "weight_change", "doc_revision", "field_change" ...
  std::string canonical;  // "" without semantics
  std::string label;
  int block_id = 1;  // 1 identification and documentation, 2 mass, 3 rework, 4 coating, 5 fire protection
  std::string group;
  std::string unit;
  bool actionable = true;
  int priority = 70;
  std::string direction = "changed";  // "same", "increase", "decrease" or "changed"
  std::optional<double> delta;        // Rev02 minus Rev01 when both read as numbers

  bool operator==(const SemanticEvent&) const = default;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(event_id, canonical, label, block_id, group, unit, actionable, priority, direction, delta);
  }
};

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

using FieldChangePtr = std::shared_ptr<FieldChange>;
using FieldChangeList = std::vector<FieldChangePtr>;

}  // namespace zelpan
