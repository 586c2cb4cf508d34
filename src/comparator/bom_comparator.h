// Revision comparison: BOMComparator indexes the items of two revisions of a bill of materials by row key,
// pairs them and produces a ComparisonResult of added, removed, changed and unchanged entries with the
// field changes of every changed pair.
//
// Ownership: the comparator and its results refer to the items (ItemPtr); they never copy or change them.
// FieldChange records are shared and mutable (FieldChangePtr): later steps enrich them in place, and every
// copy of a result sees those edits. A ComparisonResult is a value: a later compare() never touches a
// result handed out before.
//
// Crossing a process boundary: every record has a cereal serialize function. Items travel as cereal
// polymorphic shared pointers, so a concrete item type can be archived once it has its own serialize
// function and is registered, in one source file that includes the archives it is written with:
//   CEREAL_REGISTER_TYPE(zelpan::MarkItem)
//   CEREAL_REGISTER_POLYMORPHIC_RELATION(zelpan::BomItem, zelpan::MarkItem)
// Shared pointers stay shared within one archive (an item or a change listed twice is written once).
//
// Threads: a comparator belongs to one thread at a time. Even its const methods update a small cache
// (header positions and key-field modes), so two threads must not share one comparator. Results are plain
// data and may be read from any thread. A large comparison matches its keys on several threads of its own
// (see set_match_threads), with the result one thread gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cereal/types/memory.hpp>
#include <cereal/types/optional.hpp>
#include <cereal/types/polymorphic.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>

#include "core/value.h"
#include "models/bom_item.h"
#include "models/field_change.h"
#include "semantics/field_semantics.h"
#include "semantics/semantic_events.h"

namespace zelpan {

inline constexpr std::string_view kStatusAdded = "added";
inline constexpr std::string_view kStatusRemoved = "removed";
inline constexpr std::string_view kStatusChanged = "changed";
inline constexpr std::string_view kStatusUnchanged = "unchanged";

// One line of a comparison result.
struct ComparisonEntry {
  std::string key;           // the row key the entry's item or items were indexed under
  std::string mark;          // the item's mark as read ("" without one); the Rev01 item's for "changed"
  std::string mark_display;  // the mark, with "  (#n)" for the n-th item (n >= 2) of its key
  ItemPtr item;              // "added": the Rev02 item; "removed", "unchanged": the Rev01 item
  ItemPtr item_old;          // "changed" only: the Rev01 item
  ItemPtr item_new;          // "changed" only: the Rev02 item
  FieldChangeList changes;   // "changed" only: non-empty, in the order of the compared fields
  std::string status;        // one of the kStatus texts
  // True only on the removed and the added entry made from one pair that differs so much that it is
  // reported as one item replaced by another under the same key.
  bool replacement_split = false;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(key, mark, mark_display, item, item_old, item_new, changes, status, replacement_split);
  }
};

using EntryList = std::vector<ComparisonEntry>;

struct ComparisonStats {
  std::int64_t total_rev01 = 0;  // items indexed for Rev01 (items skipped for want of a key are left out)
  std::int64_t total_rev02 = 0;
  std::int64_t added_count = 0;
  std::int64_t removed_count = 0;
  std::int64_t changed_count = 0;
  std::int64_t unchanged_count = 0;

  bool operator==(const ComparisonStats&) const = default;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(total_rev01, total_rev02, added_count, removed_count, changed_count, unchanged_count);
  }
};

// Every indexed Rev01 item is in exactly one removed, changed or unchanged entry and every indexed Rev02
// item in exactly one added, changed or unchanged entry, so total_rev01 = removed + changed + unchanged
// and total_rev02 = added + changed + unchanged.
struct ComparisonResult {
  EntryList added;
  EntryList removed;
  EntryList changed;
  EntryList unchanged;
  ComparisonStats stats;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(added, removed, changed, unchanged, stats);
  }
};

// What two items are compared by when the matching looks for identical items: the compared fields sorted
// by name, floating-point values rounded to 6 places, whole numbers (also true and false, and doubles
// that are whole after rounding) as integers. Equal signatures mean equal names and equal values; a text
// never equals a number, none equals only none. A value that is not a number (NaN) never matches.
struct Signature {
  std::shared_ptr<const std::vector<std::string>> names;  // sorted by code point
  std::vector<Value> values;                              // in the order of `names`
  std::size_t hash = 0;

  bool operator==(const Signature& other) const;
};

class BOMComparator {
 public:
  // Row key -> the items of one revision with that key, in the order they were given (file order).
  using RevisionIndex = std::unordered_map<std::string, ItemList>;

  BOMComparator();
  ~BOMComparator();
  BOMComparator(const BOMComparator&) = delete;
  BOMComparator& operator=(const BOMComparator&) = delete;

  // Indexes one revision: 1 means Rev01, any other number Rev02. Replaces that revision's index and key
  // fields. Without key fields an item without a mark is skipped; an item whose row key is empty is
  // skipped too (skipped items are only counted in the debug line). Errors raised by an item pass through.
  void load_revision(const ItemList& items, int revision_num = 1, const std::vector<std::string>& key_fields = {});

  // Matches the two indexes and returns the result; an empty list compares the items' default fields.
  // Replaces the comparator's entry lists (results handed out earlier keep theirs). Errors raised by an
  // item or by the semantic lookups pass through; the lists then hold what was made so far.
  ComparisonResult compare(const std::vector<std::string>& selected_fields = {});

  // compare() for a comparator that is done once its result is out (the worker's): the result takes the
  // entry lists over instead of copying them, and the comparator keeps none.
  ComparisonResult compare_and_take(const std::vector<std::string>& selected_fields = {});

  // The entry lists of the last comparison (empty before one) with statistics counted now.
  ComparisonResult get_results() const;

  const RevisionIndex& rev01_items() const { return rev01_items_; }
  const RevisionIndex& rev02_items() const { return rev02_items_; }
  const std::vector<std::string>& rev01_key_fields() const { return rev01_key_fields_; }
  const std::vector<std::string>& rev02_key_fields() const { return rev02_key_fields_; }
  // The threads the matching of a comparison may use: 0 (the default) for several on a large comparison
  // where the process may use several cores, 1 for the caller's thread alone.
  void set_match_threads(std::size_t threads) { match_threads_ = threads; }

  const EntryList& added() const { return added_; }
  const EntryList& removed() const { return removed_; }
  const EntryList& changed() const { return changed_; }
  const EntryList& unchanged() const { return unchanged_; }
  // The compared fields of the last comparison; none before one and when it used the default fields.
  const std::optional<std::vector<std::string>>& selected_fields() const { return selected_fields_; }

  // ---- Row keys. They read no comparison state, so any comparator, even an empty one, computes them.

  // The row key: the non-empty normalised key values joined by "|", or the fallback key when there are
  // no key fields or every key value is empty. Empty when the row cannot be indexed.
  std::string _make_row_key(const BomItem& it, const std::vector<std::string>& key_fields = {}) const;
  // The row keys of a whole list with one key plan: the texts _make_row_key gives each item, in item
  // order; a null item, or one whose key cannot be built (its reading throws), gets "".
  std::vector<std::string> row_keys(const ItemList& items, const std::vector<std::string>& key_fields = {}) const;
  // The value one key field reads from every item of a list, in item order, as _make_row_key reads it:
  // visit(index, value), with null for a null item or one whose reading throws. The value is valid only
  // during the call. With _norm_key_part it gives an item's key part without building the whole key.
  void visit_key_values(std::span<const ItemPtr> items, const std::string& field,
                        const std::function<void(std::size_t, const Value*)>& visit) const;
  // The value of one key field: the raw cell under exactly that header, else under the first header that
  // normalises to the same text, else the item's attribute of that name (none when absent).
  Value _get_field_value(const BomItem& it, std::string_view field_name) const;
  // One key part: whole doubles as integers, other doubles rounded to 6 places; text-normalised with the
  // field's case mode; "," read as "."; a plain whole number ("007", "12,000", "-0") in canonical digits.
  static std::string _norm_key_value(const Value& value, std::string_view field_name = {});
  // The same for a field whose case mode is known (keep_case = _is_case_sensitive_key_field of its name).
  static std::string _norm_key_part(const Value& value, bool keep_case);
  // True when the key field's name contains "марк", "mark", "позиц", "position", "tag", "designation" or
  // "обознач": marks and designations keep their case in keys.
  static bool _is_case_sensitive_key_field(std::string_view field_name);
  static std::string _normalized_field_name(std::string_view field_name);
  // The key's text normalisation: text form, no-break spaces as spaces, trimmed, "Ё" as "Е" when keeping
  // case, else lower case with "ё" as "е"; runs of spaces as one. None gives "".
  static std::string _norm(const Value& s, bool preserve_case = false);
  // dp, mark (case kept), element name and axis, each text-normalised, non-empty ones joined by "|".
  static std::string _fallback_row_key(const BomItem& it);
  // The mark at position 1 of its key, "mark  (#n)" from position 2 on.
  static std::string _mark_disp(const BomItem& it, std::size_t idx);

  // ---- Matching and field changes, with the compared fields of the last compare() (none before one).

  Signature _signature(const BomItem& it) const;
  // The differing compared fields of a pair, enriched with semantics and events, in the Rev01 order.
  FieldChangeList _get_changes(const BomItem& item01, const BomItem& item02) const;
  // True when the pair differs so broadly that it is reported as a removal and an addition.
  bool _should_split_as_replacement(const BomItem& old_item, const BomItem& new_item,
                                    const FieldChangeList& changes) const;

 private:
  // The matching behind compare(): fills the entry lists.
  void run_compare(const std::vector<std::string>& selected_fields);
  // A result with the statistics of the last comparison and no entries.
  ComparisonResult get_results_counts() const;
  struct HeaderCache;
  struct KeyPlan;
  class LayoutCache;
  class ItemFields;
  struct Reading;

  KeyPlan key_plan(const std::vector<std::string>& key_fields) const;
  std::string make_row_key(const BomItem& it, const KeyPlan& plan) const;
  // The value the plan's k-th key field reads from an item: its raw cell, else the attribute (kept in
  // `holder`).
  const Value* read_key_value(const BomItem& it, const KeyPlan& plan, std::size_t k, Value& holder) const;
  std::ptrdiff_t header_index(const std::shared_ptr<const HeaderTable>& table, std::string_view field_name) const;
  const std::vector<std::string>* selected() const;
  // The entries the matching of some keys gives, in key order within each list.
  struct Matches {
    EntryList added;
    EntryList removed;
    EntryList changed;
    EntryList unchanged;
  };
  void match_common_key(const std::string& key, const ItemList& old_items, const ItemList& new_items,
                        Reading& reading, Matches& out) const;
  void add_pair(const std::string& key, const ItemPtr& o, std::size_t i, const ItemPtr& n, std::size_t j,
                const ItemFields& old_fields, const ItemFields& new_fields, Matches& out) const;

  RevisionIndex rev01_items_;
  RevisionIndex rev02_items_;
  std::int64_t rev01_total_ = 0;
  std::int64_t rev02_total_ = 0;
  std::vector<std::string> rev01_key_fields_;
  std::vector<std::string> rev02_key_fields_;
  EntryList added_;
  EntryList removed_;
  EntryList changed_;
  EntryList unchanged_;
  std::optional<std::vector<std::string>> selected_fields_;
  std::unique_ptr<HeaderCache> cache_;
  std::size_t match_threads_ = 0;
};

// The field changes between two sets of compared fields (name -> value, Rev01 order), with `profile_id`
// ("" for none) for the semantic lookups. Numbers differing by at most 0.001 count as equal.
FieldChangeList field_changes(const FieldMap& old_fields, const FieldMap& new_fields, std::string_view profile_id);

// The replacement rule over the compared-field counts of the two items and the pair's changes.
bool should_split_as_replacement(std::size_t old_field_count, std::size_t new_field_count,
                                 const FieldChangeList& changes);

}  // namespace zelpan
