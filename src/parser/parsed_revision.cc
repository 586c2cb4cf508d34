#include "parser/parsed_revision.h"

#include <algorithm>
#include <exception>
#include <span>
#include <typeinfo>
#include <utility>

#include "core/text.h"
#include "parser/compat.h"
#include "parser/universal_bom_item.h"

namespace zelpan {

namespace {

// A reader message holding this word (in any letter case) makes the read doubtful.
constexpr std::string_view kDoubtWord = "неуверенно";

bool same_type(const std::type_info* a, const std::type_info* b) {
  return a == nullptr || b == nullptr ? a == b : *a == *b;
}

}  // namespace

void set_profile_facts(ParsedRevision& parsed, const ProfilePtr& profile, const std::string& fallback_id) {
  std::string id = profile ? profile->profile_id : std::string();
  if (id.empty()) id = fallback_id.empty() ? std::string("auto") : fallback_id;
  parsed.profile_name = profile && !profile->name.empty() ? profile->name : id;
  parsed.profile_id = std::move(id);
  bool doubtful = false;
  for (const std::string& message : parsed.errors) doubtful = doubtful || contains(to_lower(message), kDoubtWord);
  parsed.confidence = doubtful ? "low" : "high";
}

std::vector<std::string> _iter_public_attr_names(const BomItem& item) {
  std::vector<std::string> names;
  if (const auto* view = dynamic_cast<const MarkItemAdapter*>(&item)) {
    for (const auto& mapping : MarkItemAdapter::FIELD_MAP) names.emplace_back(mapping.attribute);
    // A view keeps no attributes of its own beyond these: the stored ones are those of the row it wraps.
    for (std::string& name : _iter_public_attr_names(*view->source())) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
  }
  names.emplace_back("row_number");
  if (dynamic_cast<const UniversalBOMItem*>(&item) != nullptr) names.emplace_back("profile_id");
  return names;
}

MarkItem mark_item_record(const BomItem& item) {
  if (const auto* record = dynamic_cast<const MarkItem*>(&item)) return *record;
  // The record of an item that is not one is built as for a whole list (with a non-owning pointer).
  const ItemList one = {ItemPtr(std::shared_ptr<const BomItem>(), &item)};
  return std::move(_normalize_items_for_ipc(one).front());
}

std::vector<MarkItem> _normalize_items_for_ipc(const ItemList& items) {
  std::vector<MarkItem> out;
  out.reserve(items.size());
  std::vector<std::pair<std::string, Value>> fields;
  // The attribute names depend on the kinds of item (and of the row an adapter view wraps) alone.
  const std::type_info* names_for = nullptr;
  const std::type_info* names_for_source = nullptr;
  std::vector<std::string> names;
  for (const ItemPtr& item : items) {
    if (const auto* record = dynamic_cast<const MarkItem*>(item.get())) {
      out.push_back(*record);
      continue;
    }
    const BomItem& it = *item;
    const auto* view = dynamic_cast<const MarkItemAdapter*>(&it);
    // A view of a profile-read row, the common case, has its record made directly: the same attributes
    // as below, without looking each up by name.
    if (view != nullptr && dynamic_cast<const UniversalBOMItem*>(view->source().get()) != nullptr) {
      out.push_back(view->to_mark_item());
      continue;
    }
    const std::type_info* source_type = view != nullptr ? &typeid(*view->source()) : nullptr;
    if (!same_type(names_for, &typeid(it)) || !same_type(names_for_source, source_type)) {
      names = _iter_public_attr_names(it);
      names_for = &typeid(it);
      names_for_source = source_type;
    }
    fields.clear();
    for (const std::string& name : names) {
      // The row number is the item's own, given to the record below.
      if (name == "row_number") continue;
      try {
        Value value = item->get_attribute(name);
        fields.emplace_back(name, std::move(value));
      } catch (const std::exception&) {
        // An attribute that cannot be read is left out; the record gives it its default.
      }
    }
    // Every attribute arrives on the record, extra ones ("length", "profile_id") included.
    out.emplace_back(std::span<const std::pair<std::string, Value>>(fields), item->row_number(), item->raw_fields());
  }
  return out;
}

}  // namespace zelpan
