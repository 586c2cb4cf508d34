// One revision as a reader leaves it (ParsedRevision): its items, headers, messages and the profile facts,
// and how items cross a process boundary as plain MarkItem records. The worker's parse task answers with
// it; the window's own readers give it too.
//
// Written, the items are a list of MarkItem records (an item of another kind as its record), so that one
// plain archive carries them; read back, every item is a MarkItem. Any thread.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <cereal/cereal.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>

#include "models/bom_item.h"
#include "models/mark_item.h"
#include "parser/bom_profile.h"

namespace zelpan {

// One item as a plain MarkItem record: a MarkItem is copied unchanged, any other item is rebuilt from its
// attributes as _normalize_items_for_ipc does.
MarkItem mark_item_record(const BomItem& item);

// An item list written as a std::vector<MarkItem> would be (a size, then the records) without copying the
// MarkItem records; an item of another kind goes as its record. Writing a null item throws
// std::invalid_argument.
template <class Archive>
void save_item_records(Archive& ar, const ItemList& items) {
  ar(cereal::make_size_tag(static_cast<cereal::size_type>(items.size())));
  for (const ItemPtr& item : items) {
    if (!item) throw std::invalid_argument("null item in a revision's item list");
    if (const auto* record = dynamic_cast<const MarkItem*>(item.get())) {
      ar(*record);
    } else {
      ar(mark_item_record(*item));
    }
  }
}

// Reads such a list back; every item is a MarkItem. The loop is capped by the bytes the message holds, not
// by the count it claims. Texts of equal content among the records' cells and extra attributes are kept
// once, shared by the records.
template <class Archive>
void load_item_records(Archive& ar, ItemList& items) {
  cereal::size_type count = 0;
  ar(cereal::make_size_tag(count));
  items.clear();
  TextPool pool;
  const TextPool::Use use(&pool);
  for (cereal::size_type i = 0; i < count; ++i) {
    auto record = std::make_shared<MarkItem>();
    ar(*record);
    for (auto& entry : record->extra) pool.share(entry.second);
    items.push_back(std::move(record));
  }
}

// The six values of one revision read, in the order the load commands take them apart. The worker's parse
// task fills it with MarkItem records; the window's own readers also with MarkItemAdapter views of rows
// read through a profile, and with the generic reader's MarkItems.
//
// Written, the items are a list of MarkItem records (an item of another kind as its record), so that the
// worker's answer is one plain archive; read back, every item is a MarkItem.
struct ParsedRevision {
  ItemList items;                           // the rows in file order
  std::vector<std::string> headers;         // the column headers the reader found, in column order
  std::vector<std::string> errors;          // the reader's messages for the user
  std::optional<std::string> profile_id;    // the profile the rows were read with; none for the fixed layout
  std::optional<std::string> profile_name;  // its name, else its id; "legacy" for the fixed layout
  // "high", "low" (a message says "неуверенно"), "legacy"; from the window's readers also "generic" (the
  // generic reader) and "none" (no reader gave rows).
  std::string confidence;

  template <class Archive>
  void save(Archive& ar) const {
    save_item_records(ar, items);
    ar(headers, errors, profile_id, profile_name, confidence);
  }
  template <class Archive>
  void load(Archive& ar) {
    load_item_records(ar, items);
    ar(headers, errors, profile_id, profile_name, confidence);
  }
};

// The profile facts of a revision read through `profile`, set on `parsed` from its messages: the profile's
// id (without one `fallback_id`, and without that "auto"), its name (without one that id), and confidence
// "low" when a message holds "неуверенно" in any letter case, else "high".
void set_profile_facts(ParsedRevision& parsed, const ProfilePtr& profile, const std::string& fallback_id = {});

// Items as plain MarkItem records, same length and order: a MarkItem is copied unchanged; any other item
// becomes a MarkItem built from its public attributes (_iter_public_attr_names; a name whose read throws
// is skipped), its row number and its raw cells (which carry the raw headers with them).
std::vector<MarkItem> _normalize_items_for_ipc(const ItemList& items);

// The public attribute names of an item, each once: for an adapter view its 23 attributes and the stored
// attributes of the row it wraps; for a profile-read row "row_number" and "profile_id"; for any other
// item "row_number" (a MarkItem is never asked: it is taken over whole). The raw cells ("raw_fields",
// "raw_headers") travel as RawFields and are not listed.
std::vector<std::string> _iter_public_attr_names(const BomItem& item);

}  // namespace zelpan
