#include "view/item_lookups.h"

#include <array>
#include <cstddef>
#include <utility>

#include "core/text.h"
#include "semantics/field_semantics.h"
#include "view/monitor_numbers.h"

namespace zelpan {

namespace {

// Whether the trimmed text of a value is empty.
bool blank_text(const Value& v) { return trim(item_value_text(v)).empty(); }

std::string trimmed_text(const Value& v) { return std::string(trim(item_value_text(v))); }

// The first of two weight attributes that is present and reads as non-zero.
std::optional<double> first_nonzero(const BomItem& item, std::string_view first, std::string_view second) {
  for (std::string_view name : {first, second}) {
    const Value v = item.get_attribute(name);
    if (v.is_none()) continue;
    const double d = _safe_float(v);
    if (d != 0.0) return d;
  }
  return std::nullopt;
}

// An attribute read where none, "", zero and false all count as empty; "" for those, else the trimmed text.
std::string attribute_text(const BomItem& item, std::string_view name) {
  const Value v = item.get_attribute(name);
  if (is_blank(v)) return {};
  return trimmed_text(v);
}

// Something made from a header table, made once per table and thread: every row of a revision shares
// one table, and a few tables are in use at a time. The table is kept alive with what was made from it,
// so that its address cannot be reused by another.
template <class T, class Make>
std::shared_ptr<const T> per_header_table(const std::shared_ptr<const HeaderTable>& table, Make&& make) {
  struct Entry {
    std::shared_ptr<const HeaderTable> table;
    std::shared_ptr<const T> made;
  };
  thread_local std::array<Entry, 4> cache;
  thread_local std::size_t next = 0;
  for (const Entry& e : cache) {
    if (e.table == table) return e.made;
  }
  Entry& slot = cache[next];
  next = (next + 1) % cache.size();
  slot = Entry{table, std::make_shared<const T>(make(*table))};
  return slot.made;
}

// The meaning of each column of a header table whose values cannot change it; a column whose values can
// (notes-like, material-like) is resolved with each value. The resolver keeps an answer once given (its
// own memo does too), so one look-up per table serves every row.
struct ColumnMeanings {
  std::vector<FieldSemanticsPtr> fixed;
  std::vector<bool> by_value;
};

std::shared_ptr<const ColumnMeanings> column_meanings(const std::shared_ptr<const HeaderTable>& table) {
  return per_header_table<ColumnMeanings>(table, [](const HeaderTable& t) {
    ColumnMeanings m;
    for (const std::string& key : t.keys()) {
      const Value header(key);
      const bool by_value = header_meaning_reads_values(header);
      m.by_value.push_back(by_value);
      m.fixed.push_back(by_value ? nullptr : resolve_field_semantics(header));
    }
    return m;
  });
}

// The trimmed text of the first non-blank source column whose field semantics are `canonical`.
std::string semantic_column_text(const BomItem& item, std::string_view canonical) {
  const RawFields& raw = item.raw_fields();
  const std::shared_ptr<const ColumnMeanings> meanings =
      raw.table() ? column_meanings(raw.table()) : std::shared_ptr<const ColumnMeanings>();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const Value& value = raw.value_at(i);
    const bool known = meanings && i < meanings->fixed.size() && !meanings->by_value[i];
    const FieldSemanticsPtr sem =
        known ? meanings->fixed[i] : resolve_field_semantics(Value(raw.key_at(i)), {}, value, value);
    if (!sem || sem->canonical != canonical || blank_text(value)) continue;
    return trimmed_text(value);
  }
  return {};
}

template <class Words>
std::string get_raw_words(const BomItem* item, const Words& key_substrs) {
  if (!item) return {};
  const RawFields& raw = item->raw_fields();
  if (raw.empty()) return {};
  const std::shared_ptr<const std::vector<std::string>> keys = normalised_raw_keys(raw);
  for (std::size_t i = 0; i < raw.size() && i < keys->size(); ++i) {
    const std::string& header = (*keys)[i];
    bool all = true;
    for (std::string_view word : key_substrs) {
      if (!contains(header, word)) {
        all = false;
        break;
      }
    }
    if (all) return trimmed_text(raw.value_at(i));
  }
  return {};
}

}  // namespace

std::string item_value_text(const Value& v) {
  if (v.is_none()) return {};
  return v.is_text() ? v.as_text() : to_text(v);
}

std::shared_ptr<const std::vector<std::string>> normalised_raw_keys(const RawFields& raw) {
  static const auto kNone = std::make_shared<const std::vector<std::string>>();
  if (!raw.table()) return kNone;
  return per_header_table<std::vector<std::string>>(raw.table(), [](const HeaderTable& table) {
    std::vector<std::string> keys;
    keys.reserve(table.keys().size());
    for (const std::string& key : table.keys()) keys.push_back(norm_h_text(key));
    return keys;
  });
}

double _resolve_weight_total(const BomItem* item) {
  if (!item) return 0.0;
  return first_nonzero(*item, "total_weight_total", "weight_total").value_or(0.0);
}

double _resolve_weight_per_item(const BomItem* item) {
  if (!item) return 0.0;
  if (const std::optional<double> each = first_nonzero(*item, "total_weight_per_item", "weight_per_item")) {
    return *each;
  }
  const double total = _resolve_weight_total(item);
  const double quantity = _safe_float(item->get_attribute("quantity"));
  if (total > 0 && quantity > 0) return total / quantity;
  return 0.0;
}

std::string _get_raw(const BomItem* item, std::initializer_list<std::string_view> key_substrs) {
  return get_raw_words(item, key_substrs);
}

std::string _get_raw(const BomItem* item, const std::vector<std::string_view>& key_substrs) {
  return get_raw_words(item, key_substrs);
}

std::string _fire_resistance(const BomItem* item) {
  if (!item) return {};
  Value v = item->get_attribute("fire_resistance");
  if (is_blank(v)) v = item->get_attribute("fire_rating");
  if (!is_blank(v) && !blank_text(v)) return trimmed_text(v);
  std::string found = _get_raw(item, {"предел", "огне"});
  if (!found.empty()) return found;
  return semantic_column_text(*item, "fire_limit");
}

std::string _drawing_number(const BomItem* item) {
  if (!item) return {};
  std::string found = attribute_text(*item, "drawing_number");
  if (!found.empty()) return found;
  found = semantic_column_text(*item, "drawing_number");
  if (!found.empty()) return found;
  static const std::vector<std::vector<std::string_view>> kWordGroups = {
      {"номер", "черт"}, {"наименование", "черт"}, {"shop", "drawing", "name"}, {"drawing", "name"}};
  for (const std::vector<std::string_view>& words : kWordGroups) {
    found = _get_raw(item, words);
    if (!found.empty()) return found;
  }
  return {};
}

std::string _dp(const BomItem* item) {
  if (!item) return {};
  std::string found = attribute_text(*item, "dp");
  if (!found.empty()) return found;
  found = _get_raw(item, {"dp"});
  if (!found.empty()) return found;
  return _get_raw(item, {"position"});
}

}  // namespace zelpan
