#include "comparator/bom_comparator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <span>

#include "core/app_logging.h"
#include "core/numbers.h"
#include "core/parallel.h"
#include "core/text.h"
#include "models/mark_item.h"

namespace zelpan {

namespace {

const Logger& comparator_log() {
  static const Logger log = get_logger("comparator.bom_comparator");
  return log;
}

const Value& none_value() {
  static const Value none;
  return none;
}

// ---- Text helpers -------------------------------------------------------------------------------------

bool all_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Runs of two or more U+0020 become one; other white space inside the text stays.
void squeeze_spaces(std::string& s) {
  if (s.find("  ") == std::string::npos) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ' && out > 0 && s[out - 1] == ' ') continue;
    s[out++] = s[i];
  }
  s.resize(out);
}

// The text of a list of names as the debug line shows it: ['a', 'b'].
std::string names_repr(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += '\'';
    for (char c : names[i]) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
      }
    }
    out += '\'';
  }
  out += ']';
  return out;
}

// A plain whole number ("-"? digits ("." zeros)?) rewritten in canonical digits: no leading zeros, no
// fraction, no sign on zero. Done on the text, so long serials and article numbers stay exact.
bool canonical_whole_number(std::string& t) {
  std::size_t i = 0;
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) i = 1;
  const std::size_t digits_begin = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  const std::size_t digits_end = i;
  if (digits_end == digits_begin) return false;
  if (i < t.size()) {
    if (t[i] != '.') return false;
    ++i;
    if (i == t.size()) return false;
    while (i < t.size() && t[i] == '0') ++i;
    if (i != t.size()) return false;
  }
  std::size_t first = digits_begin;
  while (first + 1 < digits_end && t[first] == '0') ++first;
  std::string digits = t.substr(first, digits_end - first);
  t = (negative && digits != "0") ? "-" + digits : digits;
  return true;
}

// ---- Numbers as the comparison reads them ---------------------------------------------------------------

// Integers and booleans compare as integers, doubles as doubles.
struct NumberView {
  bool is_int = false;
  std::int64_t i = 0;
  double d = 0.0;
};

bool number_view(const Value& v, NumberView& out) {
  switch (v.kind()) {
    case Value::Kind::kInt:
      out.is_int = true;
      out.i = v.as_int();
      out.d = static_cast<double>(out.i);
      return true;
    case Value::Kind::kBool:
      out.is_int = true;
      out.i = v.as_bool() ? 1 : 0;
      out.d = static_cast<double>(out.i);
      return true;
    case Value::Kind::kDouble:
      out.is_int = false;
      out.d = v.as_double();
      return true;
    default: return false;
  }
}

constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63

// Rounds to 6 decimal places exactly as writing "%.6f" and reading it back would. The direct arithmetic
// is used only where it cannot land on the other side of a tie; everything else takes the text road.
double round6(double d) {
  if (!std::isfinite(d)) return d;
  const double y = d * 1e6;
  if (std::fabs(y) < 4398046511104.0) {  // 2^42: the product's error stays below 2^-11
    const double fl = std::floor(y);
    const double frac = y - fl;
    if (std::fabs(frac - 0.5) > 1e-3) return (frac < 0.5 ? fl : fl + 1.0) / 1e6;
  }
  return round_half_even(d, 6);
}

// The signature form of one value; see Signature.
Value canonical_value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kBool: return Value(static_cast<std::int64_t>(v.as_bool() ? 1 : 0));
    case Value::Kind::kDouble: {
      const double r = round6(v.as_double());
      if (is_integral(r) && r > -kInt64Limit && r < kInt64Limit) return Value(static_cast<std::int64_t>(r));
      return Value(r);
    }
    default: return v;
  }
}

std::size_t mix(std::size_t h, std::size_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

std::size_t value_hash(const Value& v) {
  const std::size_t kind = static_cast<std::size_t>(v.kind());
  switch (v.kind()) {
    case Value::Kind::kInt: return mix(kind, std::hash<std::int64_t>{}(v.as_int()));
    case Value::Kind::kDouble: return mix(kind, std::hash<double>{}(v.as_double()));
    case Value::Kind::kText: return mix(kind, std::hash<std::string_view>{}(v.as_text()));
    case Value::Kind::kBool: return mix(kind, v.as_bool() ? 1 : 0);
    case Value::Kind::kDateTime: {
      const DateTime& t = v.as_datetime();
      std::size_t h = kind;
      for (int part : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.microsecond}) {
        h = mix(h, static_cast<std::size_t>(part));
      }
      return h;
    }
    case Value::Kind::kNone: break;
  }
  return kind;
}

std::string mark_text(const Value& v) {
  if (v.is_none()) return {};
  if (v.is_text()) return v.as_text();
  return to_text(v);
}

std::string mark_of(const BomItem& it) {
  // A plain record holds its mark as text: read it without the look-up by name.
  if (const auto* record = dynamic_cast<const MarkItem*>(&it)) return record->mark;
  return mark_text(it.get_attribute("mark"));
}

std::string display_mark(const std::string& mark, std::size_t idx) {
  if (idx <= 1) return mark;
  return mark + "  (#" + std::to_string(idx) + ")";
}

// The item's profile id for the semantic look-ups; "" when it has none.
std::string profile_of(const BomItem& it) {
  const Value v = it.get_attribute("profile_id");
  if (v.is_text()) return v.as_text();
  if (is_blank(v)) return {};
  return to_text(v);
}

std::string norm_key_value(const Value& value, bool keep_case) {
  if (value.is_none()) return {};
  std::string text;
  const double d = value.is_double() ? value.as_double() : 0.0;
  if (value.is_double() && std::isfinite(d)) {
    const double whole = std::nearbyint(d);
    Value v;
    if (std::fabs(d - whole) <= 1e-9) {
      v = (whole > -kInt64Limit && whole < kInt64Limit) ? Value(static_cast<std::int64_t>(whole))
                                                         : Value(format_fixed(whole, 0));
    } else {
      v = Value(round_half_even(d, 6));
    }
    text = BOMComparator::_norm(v, keep_case);
  } else {
    text = BOMComparator::_norm(value, keep_case);
  }
  std::replace(text.begin(), text.end(), ',', '.');
  canonical_whole_number(text);
  return text;
}

// Appends the entry of one item; built in its place in the list, which the comparison has reserved.
// From this many common keys on, the matching runs on several threads, each
// taking runs of kKeysPerRun keys.
constexpr std::size_t kParallelKeys = 4096;
constexpr std::size_t kKeysPerRun = 1024;
// From this many items on, a revision's row keys are made on several threads.
constexpr std::size_t kParallelItems = 8192;

void add_entry(EntryList& list, const std::string& key, const ItemPtr& item, std::size_t position,
               std::string_view status, bool split = false) {
  std::string mark = mark_of(*item);  // may raise: the list then stays as it was
  ComparisonEntry& e = list.emplace_back();
  e.key = key;
  e.mark = std::move(mark);
  if (position <= 1) {
    e.mark_display = e.mark;
  } else {
    e.mark_display = display_mark(e.mark, position);
  }
  e.item = item;
  e.status = status;
  e.replacement_split = split;
}

}  // namespace

// ---- Signature ----------------------------------------------------------------------------------------

bool Signature::operator==(const Signature& other) const {
  if (hash != other.hash || values.size() != other.values.size()) return false;
  if (names != other.names && !(names && other.names && *names == *other.names)) return false;
  return values == other.values;
}

// The compared fields of one item as the comparison reads them: by position over the selection's names
// when the item reads them so, else the item's own map of get_significant_fields. Reused from item to item.
class BOMComparator::ItemFields {
 public:
  // `selected` is what get_significant_fields is asked with; `selection` is made from it.
  void read(const BomItem& it, const FieldSelection& selection, const std::vector<std::string>* selected) {
    names_ = &selection.names();
    positional_ = it.significant_values(selection, values_);
    if (!positional_) map_ = it.get_significant_fields(selected);
  }

  bool positional() const { return positional_; }
  // The selection's names when positional.
  const std::vector<std::string>* names() const { return names_; }
  std::size_t size() const { return positional_ ? values_.size() : map_.size(); }
  const std::string& name(std::size_t k) const { return positional_ ? (*names_)[k] : map_.items()[k].first; }
  const Value& value(std::size_t k) const { return positional_ ? values_[k] : map_.items()[k].second; }
  const Value* find(const std::string& name) const {
    if (!positional_) return map_.find(name);
    for (std::size_t k = 0; k < names_->size(); ++k) {
      if ((*names_)[k] == name) return &values_[k];
    }
    return nullptr;
  }

 private:
  const std::vector<std::string>* names_ = nullptr;
  bool positional_ = false;
  FieldValues values_;
  FieldMap map_;
};

namespace {

// A FieldMap read like ItemFields.
struct MapFields {
  const FieldMap& map;
  std::size_t size() const { return map.size(); }
  const std::string& name(std::size_t k) const { return map.items()[k].first; }
  const Value& value(std::size_t k) const { return map.items()[k].second; }
  const Value* find(const std::string& name) const { return map.find(name); }
};

}  // namespace

// Turns compared fields into signatures. Items of one read name their fields in the same order, so the
// sorted order is worked out once per distinct name list and reused while the next item matches it.
class BOMComparator::LayoutCache {
 public:
  Signature make(const ItemFields& fields) {
    const Layout& layout = layout_for(fields);
    Signature sig;
    sig.names = layout.sorted;
    sig.values.reserve(layout.order.size());
    std::size_t h = layout.names_hash;
    for (std::size_t pos : layout.order) {
      sig.values.push_back(canonical_value(fields.value(pos)));
      h = mix(h, value_hash(sig.values.back()));
    }
    sig.hash = h;
    return sig;
  }

 private:
  struct Layout {
    std::vector<std::string> given;  // the names in the item's own order
    std::vector<std::size_t> order;  // positions in the item's order, sorted by name
    std::shared_ptr<const std::vector<std::string>> sorted;
    std::size_t names_hash = 0;
    const std::vector<std::string>* selection_names = nullptr;  // set when made for positional fields
  };

  static bool same_names(const Layout& layout, const ItemFields& fields) {
    if (fields.positional() && layout.selection_names == fields.names()) return true;
    if (layout.given.size() != fields.size()) return false;
    for (std::size_t i = 0; i < layout.given.size(); ++i) {
      if (fields.name(i) != layout.given[i]) return false;
    }
    return true;
  }

  const Layout& layout_for(const ItemFields& fields) {
    if (last_ && same_names(*last_, fields)) return *last_;
    for (const auto& layout : layouts_) {
      if (same_names(*layout, fields)) return *(last_ = layout.get());
    }
    auto layout = std::make_unique<Layout>();
    if (fields.positional()) layout->selection_names = fields.names();
    for (std::size_t i = 0; i < fields.size(); ++i) layout->given.push_back(fields.name(i));
    layout->order.resize(layout->given.size());
    std::iota(layout->order.begin(), layout->order.end(), std::size_t{0});
    std::sort(layout->order.begin(), layout->order.end(),
              [&](std::size_t a, std::size_t b) { return layout->given[a] < layout->given[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(layout->order.size());
    for (std::size_t pos : layout->order) sorted.push_back(layout->given[pos]);
    auto interned = sorted_names_.find(sorted);
    if (interned == sorted_names_.end()) {
      auto shared = std::make_shared<const std::vector<std::string>>(sorted);
      interned = sorted_names_.emplace(std::move(sorted), std::move(shared)).first;
    }
    layout->sorted = interned->second;
    std::size_t h = layout->order.size();
    for (const std::string& name : *layout->sorted) h = mix(h, std::hash<std::string>{}(name));
    layout->names_hash = h;
    layouts_.push_back(std::move(layout));
    return *(last_ = layouts_.back().get());
  }

  std::vector<std::unique_ptr<Layout>> layouts_;
  std::map<std::vector<std::string>, std::shared_ptr<const std::vector<std::string>>> sorted_names_;
  const Layout* last_ = nullptr;
};

// ---- Header positions of key fields --------------------------------------------------------------------

struct BOMComparator::HeaderCache {
  // The key statistics ask for the row key of every item on the event loop; the header a key field names
  // is found once per header list instead of once per item.
  static constexpr std::size_t kMaxTables = 8;
  static constexpr std::size_t kMaxFieldModes = 256;

  struct TableEntry {
    std::shared_ptr<const HeaderTable> table;  // kept alive so that its address cannot be reused
    std::unordered_map<std::string, std::ptrdiff_t> positions;
    std::vector<std::string> normalised_keys;  // filled at the first look-up that needs it
  };
  std::vector<TableEntry> tables;  // most recently used first
  std::unordered_map<std::string, bool> keep_case;
  // A revision's keys are made on several threads, each of which looks its key fields up here once per
  // header table.
  std::mutex mu;
};

struct BOMComparator::KeyPlan {
  struct Field {
    std::string name;
    bool keep_case = false;
    // The items of one read share their header table: the column found for the last table is reused.
    // A plan lives only while its items do, so the address cannot be taken by another table meanwhile.
    mutable const HeaderTable* last_table = nullptr;
    mutable std::ptrdiff_t last_index = -1;
  };
  std::vector<Field> fields;
};

BOMComparator::BOMComparator() : cache_(std::make_unique<HeaderCache>()) {}
BOMComparator::~BOMComparator() = default;

std::ptrdiff_t BOMComparator::header_index(const std::shared_ptr<const HeaderTable>& table,
                                           std::string_view field_name) const {
  std::lock_guard<std::mutex> lock(cache_->mu);
  auto& tables = cache_->tables;
  auto found = std::find_if(tables.begin(), tables.end(), [&](const auto& e) { return e.table == table; });
  if (found == tables.end()) {
    if (tables.size() >= HeaderCache::kMaxTables) tables.pop_back();
    tables.insert(tables.begin(), HeaderCache::TableEntry{table, {}, {}});
    found = tables.begin();
  } else if (found != tables.begin()) {
    std::rotate(tables.begin(), found, found + 1);
    found = tables.begin();
  }
  HeaderCache::TableEntry& entry = *found;
  const std::string name(field_name);
  if (auto hit = entry.positions.find(name); hit != entry.positions.end()) return hit->second;

  std::ptrdiff_t index = table->index_of(field_name);
  if (index < 0) {
    const auto& keys = table->keys();
    if (entry.normalised_keys.size() != keys.size()) {
      entry.normalised_keys.clear();
      for (const std::string& k : keys) entry.normalised_keys.push_back(_norm(Value(k)));
    }
    const std::string wanted = _norm(Value(name));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (entry.normalised_keys[i] == wanted) {
        index = static_cast<std::ptrdiff_t>(i);
        break;
      }
    }
  }
  entry.positions.emplace(name, index);
  return index;
}

Value BOMComparator::_get_field_value(const BomItem& it, std::string_view field_name) const {
  if (field_name.empty()) return Value();
  const RawFields& raw = it.raw_fields();
  if (const auto& table = raw.table()) {
    const std::ptrdiff_t i = header_index(table, field_name);
    if (i >= 0 && static_cast<std::size_t>(i) < raw.size()) return raw.value_at(static_cast<std::size_t>(i));
  }
  return it.get_attribute(field_name);
}

BOMComparator::KeyPlan BOMComparator::key_plan(const std::vector<std::string>& key_fields) const {
  KeyPlan plan;
  std::lock_guard<std::mutex> lock(cache_->mu);
  for (const std::string& name : key_fields) {
    auto hit = cache_->keep_case.find(name);
    if (hit == cache_->keep_case.end()) {
      if (cache_->keep_case.size() >= HeaderCache::kMaxFieldModes) cache_->keep_case.clear();
      hit = cache_->keep_case.emplace(name, _is_case_sensitive_key_field(name)).first;
    }
    plan.fields.push_back({name, hit->second});
  }
  return plan;
}

const Value* BOMComparator::read_key_value(const BomItem& it, const KeyPlan& plan, std::size_t k,
                                           Value& holder) const {
  const KeyPlan::Field& field = plan.fields[k];
  const RawFields& raw = it.raw_fields();
  if (const auto& table = raw.table()) {
    if (table.get() != field.last_table) {
      field.last_index = header_index(table, field.name);
      field.last_table = table.get();
    }
    const std::ptrdiff_t i = field.last_index;
    if (i >= 0 && static_cast<std::size_t>(i) < raw.size()) return &raw.value_at(static_cast<std::size_t>(i));
  }
  holder = it.get_attribute(field.name);
  return &holder;
}

std::string BOMComparator::make_row_key(const BomItem& it, const KeyPlan& plan) const {
  if (plan.fields.empty()) return _fallback_row_key(it);
  std::string key;
  bool any = false;
  Value holder;
  for (std::size_t k = 0; k < plan.fields.size(); ++k) {
    const std::string part = norm_key_value(*read_key_value(it, plan, k, holder), plan.fields[k].keep_case);
    if (part.empty()) continue;
    if (any) key += '|';
    key += part;
    any = true;
  }
  return any ? key : _fallback_row_key(it);
}

std::string BOMComparator::_make_row_key(const BomItem& it, const std::vector<std::string>& key_fields) const {
  return make_row_key(it, key_plan(key_fields));
}

std::vector<std::string> BOMComparator::row_keys(const ItemList& items, const std::vector<std::string>& key_fields) const {
  const KeyPlan plan = key_plan(key_fields);
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const ItemPtr& item : items) {
    if (!item) {
      keys.emplace_back();
      continue;
    }
    try {
      keys.push_back(make_row_key(*item, plan));
    } catch (const std::exception&) {
      keys.emplace_back();
    }
  }
  return keys;
}

void BOMComparator::visit_key_values(std::span<const ItemPtr> items, const std::string& field,
                                     const std::function<void(std::size_t, const Value*)>& visit) const {
  const KeyPlan plan = key_plan({field});
  Value holder;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Value* value = nullptr;
    if (items[i]) {
      try {
        value = read_key_value(*items[i], plan, 0, holder);
      } catch (const std::exception&) {
        value = nullptr;
      }
    }
    visit(i, value);
  }
}

std::string BOMComparator::_norm_key_part(const Value& value, bool keep_case) { return norm_key_value(value, keep_case); }

std::string BOMComparator::_norm_key_value(const Value& value, std::string_view field_name) {
  return norm_key_value(value, _is_case_sensitive_key_field(field_name));
}

bool BOMComparator::_is_case_sensitive_key_field(std::string_view field_name) {
  if (field_name.empty()) return false;
  static constexpr std::string_view kTokens[] = {"марк", "mark", "позиц", "position", "tag", "designation", "обознач"};
  const std::string name = _normalized_field_name(field_name);
  for (std::string_view token : kTokens) {
    if (name.find(token) != std::string::npos) return true;
  }
  return false;
}

std::string BOMComparator::_normalized_field_name(std::string_view field_name) {
  return _norm(Value(field_name), false);
}

std::string BOMComparator::_norm(const Value& s, bool preserve_case) {
  if (s.is_none()) return {};
  std::string converted;
  std::string_view text;
  if (s.is_text()) {
    text = s.as_text();
  } else {
    converted = to_text(s);
    text = converted;
  }
  if (all_ascii(text)) {
    std::string out(trim(text));
    if (!preserve_case) {
      for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    squeeze_spaces(out);
    return out;
  }
  std::string spaced;
  if (text.find("\xC2\xA0") != std::string_view::npos) {
    spaced = replace_all(text, "\xC2\xA0", " ");
    text = spaced;
  }
  const std::string_view trimmed = trim(text);
  std::string out;
  if (preserve_case) {
    out = trimmed.find("Ё") == std::string_view::npos ? std::string(trimmed) : replace_all(trimmed, "Ё", "Е");
  } else {
    out = to_lower(trimmed);
    if (out.find("ё") != std::string::npos) out = replace_all(out, "ё", "е");
  }
  squeeze_spaces(out);
  return out;
}

std::string BOMComparator::_fallback_row_key(const BomItem& it) {
  static constexpr std::string_view kParts[] = {"dp", "mark", "element_name", "axis"};
  std::string key;
  for (std::string_view name : kParts) {
    const std::string part = _norm(it.get_attribute(name), name == "mark");
    if (part.empty()) continue;
    if (!key.empty()) key += '|';
    key += part;
  }
  return key;
}

std::string BOMComparator::_mark_disp(const BomItem& it, std::size_t idx) { return display_mark(mark_of(it), idx); }

// ---- Loading ------------------------------------------------------------------------------------------

void BOMComparator::load_revision(const ItemList& items, int revision_num, const std::vector<std::string>& key_fields) {
  const KeyPlan plan = key_plan(key_fields);
  // The row keys are each item's own: a large revision makes them on several threads, each with a copy
  // of the plan (it remembers the last header table it met). The first failure in item order is the one
  // raised, as on one thread. An item without a key stays "" and is skipped below.
  std::vector<std::string> keys(items.size());
  constexpr std::size_t kSlice = 2048;
  const std::size_t slices = (items.size() + kSlice - 1) / kSlice;
  std::vector<std::exception_ptr> failures(slices);
  run_parallel(slices, threads_for(items.size(), kParallelItems), [&](std::size_t slice) {
    const KeyPlan local = plan;
    const std::size_t end = std::min(items.size(), (slice + 1) * kSlice);
    try {
      for (std::size_t i = slice * kSlice; i < end; ++i) {
        const ItemPtr& item = items[i];
        if (!item || (key_fields.empty() && mark_of(*item).empty())) continue;
        keys[i] = make_row_key(*item, local);
      }
    } catch (...) {
      failures[slice] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  RevisionIndex index;
  index.reserve(items.size());
  std::int64_t indexed = 0;
  std::int64_t skipped = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (keys[i].empty()) {
      ++skipped;
      continue;
    }
    index[std::move(keys[i])].push_back(items[i]);
    ++indexed;
  }
  const std::size_t key_count = index.size();
  if (revision_num == 1) {
    rev01_items_ = std::move(index);
    rev01_key_fields_ = key_fields;
    rev01_total_ = indexed;
  } else {
    rev02_items_ = std::move(index);
    rev02_key_fields_ = key_fields;
    rev02_total_ = indexed;
  }
  comparator_log()->debug("Rev{}: загружено {} элементов ({} ключей, пропущено {}, key_fields={})", revision_num,
                          indexed, key_count, skipped, key_fields.empty() ? std::string("fallback") : names_repr(key_fields));
}

// ---- Field changes and the replacement rule ----------------------------------------------------------------

namespace {

// `profile` gives the profile id for the semantic look-ups; it is asked only once a field differs.
// Old and new are field lists read like ItemFields (size, name, value, find).
template <class OldFields, class NewFields, class ProfileFn>
FieldChangeList changes_between(const OldFields& old_fields, const NewFields& new_fields, ProfileFn&& profile) {
  FieldChangeList changes;
  std::optional<std::string> profile_id;
  const std::size_t old_count = old_fields.size();
  const std::size_t new_count = new_fields.size();
  for (std::size_t k = 0; k < old_count; ++k) {
    const std::string& name = old_fields.name(k);
    const Value& old_value = old_fields.value(k);
    // Both items usually list the same fields in the same order (often the very same names).
    const Value* found = nullptr;
    if (k < new_count) {
      const std::string& new_name = new_fields.name(k);
      if (&new_name == &name || new_name == name) found = &new_fields.value(k);
    }
    if (!found) found = new_fields.find(name);
    const Value& new_value = found ? *found : none_value();
    Value diff;
    NumberView a;
    NumberView b;
    if (number_view(old_value, a) && number_view(new_value, b)) {
      if (a.is_int && b.is_int) {
        std::int64_t d = 0;
        if (!__builtin_sub_overflow(b.i, a.i, &d)) {
          if (d == 0) continue;
          diff = Value(d);
        } else {
          diff = Value(b.d - a.d);
        }
      } else {
        const double d = b.d - a.d;
        if (std::fabs(d) <= 0.001) continue;
        diff = Value(d);
      }
    } else if (values_equal(old_value, new_value)) {
      continue;
    }
    if (!profile_id) profile_id = profile();
    auto change = std::make_shared<FieldChange>();
    change->field = name;
    change->old_value = old_value;
    change->new_value = new_value;
    change->diff = std::move(diff);
    change->semantic = resolve_field_semantics(Value(name), *profile_id, old_value, new_value);
    enrich_change(*change, *profile_id);
    changes.push_back(std::move(change));
  }
  return changes;
}

// The profile id of a pair: the Rev01 item's, else the Rev02 item's.
std::string pair_profile(const BomItem& old_item, const BomItem& new_item) {
  std::string profile = profile_of(old_item);
  return profile.empty() ? profile_of(new_item) : profile;
}

}  // namespace

FieldChangeList field_changes(const FieldMap& old_fields, const FieldMap& new_fields, std::string_view profile_id) {
  return changes_between(MapFields{old_fields}, MapFields{new_fields}, [&] { return std::string(profile_id); });
}

bool should_split_as_replacement(std::size_t old_field_count, std::size_t new_field_count,
                                 const FieldChangeList& changes) {
  if (changes.empty()) return false;
  const std::size_t total = std::max(old_field_count, new_field_count);
  const std::size_t changed = changes.size();
  if (total == 0) return false;
  const double ratio = static_cast<double>(changed) / static_cast<double>(total);
  std::size_t structural = 0;
  for (const FieldChangePtr& change : changes) {
    const int block = change && change->semantic ? change->semantic->block_id : 0;
    if (block == 1 || block == 3) ++structural;
  }
  if (total >= 5 && changed >= 4 && ratio >= 0.8) return true;
  return total >= 3 && changed == total && structural >= 2;
}

const std::vector<std::string>* BOMComparator::selected() const {
  return selected_fields_ ? &*selected_fields_ : nullptr;
}

// What one comparison reads items with: its selection, and field buffers and signature layouts reused
// from item to item.
struct BOMComparator::Reading {
  explicit Reading(const std::vector<std::string>* selected_fields)
      : selected(selected_fields), selection(selected_fields) {}

  const std::vector<std::string>* selected;
  FieldSelection selection;
  ItemFields old_fields;
  ItemFields new_fields;
  LayoutCache layouts;
};

FieldChangeList BOMComparator::_get_changes(const BomItem& item01, const BomItem& item02) const {
  Reading reading(selected());
  reading.old_fields.read(item01, reading.selection, reading.selected);
  reading.new_fields.read(item02, reading.selection, reading.selected);
  return changes_between(reading.old_fields, reading.new_fields, [&] { return pair_profile(item01, item02); });
}

bool BOMComparator::_should_split_as_replacement(const BomItem& old_item, const BomItem& new_item,
                                                 const FieldChangeList& changes) const {
  if (changes.empty()) return false;
  Reading reading(selected());
  reading.old_fields.read(old_item, reading.selection, reading.selected);
  reading.new_fields.read(new_item, reading.selection, reading.selected);
  return should_split_as_replacement(reading.old_fields.size(), reading.new_fields.size(), changes);
}

Signature BOMComparator::_signature(const BomItem& it) const {
  Reading reading(selected());
  reading.old_fields.read(it, reading.selection, reading.selected);
  return reading.layouts.make(reading.old_fields);
}

// ---- Matching ----------------------------------------------------------------------------------------------

void BOMComparator::add_pair(const std::string& key, const ItemPtr& o, std::size_t i, const ItemPtr& n,
                             std::size_t j, const ItemFields& old_fields, const ItemFields& new_fields,
                             Matches& out) const {
  FieldChangeList changes = changes_between(old_fields, new_fields, [&] { return pair_profile(*o, *n); });
  if (changes.empty()) {
    add_entry(out.unchanged, key, o, i + 1, kStatusUnchanged);
  } else if (should_split_as_replacement(old_fields.size(), new_fields.size(), changes)) {
    add_entry(out.removed, key, o, i + 1, kStatusRemoved, true);
    add_entry(out.added, key, n, j + 1, kStatusAdded, true);
  } else {
    ComparisonEntry e;
    e.key = key;
    e.mark = mark_of(*o);
    e.mark_display = display_mark(e.mark, i + 1);
    e.item_old = o;
    e.item_new = n;
    e.changes = std::move(changes);
    e.status = std::string(kStatusChanged);
    out.changed.push_back(std::move(e));
  }
}

void BOMComparator::match_common_key(const std::string& key, const ItemList& old_items, const ItemList& new_items,
                                     Reading& reading, Matches& out) const {
  ItemFields& old_fields = reading.old_fields;
  ItemFields& new_fields = reading.new_fields;
  const auto read = [&](ItemFields& fields, const ItemPtr& item) {
    fields.read(*item, reading.selection, reading.selected);
  };
  // One item on each side, by far the common case: equal signatures imply that no field differs, so the
  // pair's field comparison alone decides, with the same entry either way.
  if (old_items.size() == 1 && new_items.size() == 1) {
    read(old_fields, old_items[0]);
    read(new_fields, new_items[0]);
    add_pair(key, old_items[0], 0, new_items[0], 0, old_fields, new_fields, out);
    return;
  }

  // Signature pass: each Rev02 item takes the first still free Rev01 item with an equal signature. The
  // Rev01 items are bucketed by signature, each bucket a queue of free positions in file order, so the
  // pass stays linear however many items share the key.
  struct Bucket {
    std::vector<std::size_t> free;
    std::size_t head = 0;
  };
  struct SigPtrHash {
    std::size_t operator()(const Signature* s) const { return s->hash; }
  };
  struct SigPtrEq {
    bool operator()(const Signature* a, const Signature* b) const { return *a == *b; }
  };
  std::vector<Signature> old_sigs;
  old_sigs.reserve(old_items.size());
  for (const ItemPtr& o : old_items) {
    read(old_fields, o);
    old_sigs.push_back(reading.layouts.make(old_fields));
  }
  std::unordered_map<const Signature*, Bucket, SigPtrHash, SigPtrEq> buckets;
  buckets.reserve(old_items.size());
  for (std::size_t i = 0; i < old_sigs.size(); ++i) buckets[&old_sigs[i]].free.push_back(i);

  std::vector<char> old_used(old_items.size(), 0);
  std::vector<char> new_used(new_items.size(), 0);
  for (std::size_t j = 0; j < new_items.size(); ++j) {
    read(new_fields, new_items[j]);
    const Signature sig = reading.layouts.make(new_fields);
    auto hit = buckets.find(&sig);
    if (hit == buckets.end() || hit->second.head == hit->second.free.size()) continue;
    const std::size_t i = hit->second.free[hit->second.head++];
    old_used[i] = 1;
    new_used[j] = 1;
    add_entry(out.unchanged, key, old_items[i], i + 1, kStatusUnchanged);
  }
  old_sigs.clear();
  buckets.clear();

  std::vector<std::size_t> old_left;
  std::vector<std::size_t> new_left;
  for (std::size_t i = 0; i < old_items.size(); ++i) {
    if (!old_used[i]) old_left.push_back(i);
  }
  for (std::size_t j = 0; j < new_items.size(); ++j) {
    if (!new_used[j]) new_left.push_back(j);
  }
  const std::size_t pairs = std::min(old_left.size(), new_left.size());
  for (std::size_t p = 0; p < pairs; ++p) {
    const ItemPtr& o = old_items[old_left[p]];
    const ItemPtr& n = new_items[new_left[p]];
    read(old_fields, o);
    read(new_fields, n);
    add_pair(key, o, old_left[p], n, new_left[p], old_fields, new_fields, out);
  }
  for (std::size_t p = pairs; p < new_left.size(); ++p) {
    add_entry(out.added, key, new_items[new_left[p]], new_left[p] + 1, kStatusAdded);
  }
  for (std::size_t p = pairs; p < old_left.size(); ++p) {
    add_entry(out.removed, key, old_items[old_left[p]], old_left[p] + 1, kStatusRemoved);
  }
}

ComparisonResult BOMComparator::compare(const std::vector<std::string>& selected_fields) {
  run_compare(selected_fields);
  return get_results();
}

ComparisonResult BOMComparator::compare_and_take(const std::vector<std::string>& selected_fields) {
  run_compare(selected_fields);
  ComparisonResult r = get_results_counts();
  r.added = std::move(added_);
  r.removed = std::move(removed_);
  r.changed = std::move(changed_);
  r.unchanged = std::move(unchanged_);
  added_ = EntryList();
  removed_ = EntryList();
  changed_ = EntryList();
  unchanged_ = EntryList();
  return r;
}

void BOMComparator::run_compare(const std::vector<std::string>& selected_fields) {
  if (selected_fields.empty()) {
    selected_fields_.reset();
  } else {
    selected_fields_ = selected_fields;
  }
  added_ = EntryList();
  removed_ = EntryList();
  changed_ = EntryList();
  unchanged_ = EntryList();

  // Both indexes as one list sorted by key: a key of both revisions comes out as two neighbours.
  // std::string orders by unsigned bytes, which for UTF-8 is code-point order.
  // The first eight bytes of each key, packed big-endian, settle most comparisons without a visit to the
  // key text itself.
  struct KeyRef {
    std::uint64_t prefix;
    const std::string* key;
    const ItemList* items;
    bool rev02;
  };
  const auto prefix_of = [](const std::string& key) {
    std::uint64_t p = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      p = (p << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    }
    return p;
  };
  std::vector<KeyRef> keys;
  keys.reserve(rev01_items_.size() + rev02_items_.size());
  for (const auto& kv : rev01_items_) keys.push_back({prefix_of(kv.first), &kv.first, &kv.second, false});
  for (const auto& kv : rev02_items_) keys.push_back({prefix_of(kv.first), &kv.first, &kv.second, true});
  // No two references are equal under this order (a key is once in each index), so a sort on several
  // threads gives the one order there is. Most comparisons visit the key texts, which lie all over memory.
  const std::size_t threads =
      match_threads_ != 0 ? match_threads_ : threads_for(keys.size(), kParallelKeys);
  parallel_stable_sort(keys.begin(), keys.end(), [](const KeyRef& a, const KeyRef& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = a.key->compare(*b.key);
    return c != 0 ? c < 0 : a.rev02 < b.rev02;
  }, threads, kParallelKeys);
  struct CommonKey {
    const std::string* key;
    const ItemList* old_items;
    const ItemList* new_items;
  };
  std::vector<CommonKey> common;
  std::size_t new_only_items = 0;
  std::size_t old_only_items = 0;
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!keys[k].rev02 && k + 1 < keys.size() && keys[k + 1].rev02 && *keys[k + 1].key == *keys[k].key) {
      common.push_back({keys[k].key, keys[k].items, keys[k + 1].items});
      keys[k].items = nullptr;
      keys[++k].items = nullptr;
    } else {
      (keys[k].rev02 ? new_only_items : old_only_items) += keys[k].items->size();
    }
  }
  added_.reserve(new_only_items);
  removed_.reserve(old_only_items);
  unchanged_.reserve(static_cast<std::size_t>(std::min(rev01_total_, rev02_total_)));

  for (const KeyRef& ref : keys) {
    if (!ref.items || !ref.rev02) continue;
    for (std::size_t j = 0; j < ref.items->size(); ++j) {
      add_entry(added_, *ref.key, (*ref.items)[j], j + 1, kStatusAdded);
    }
  }
  for (const KeyRef& ref : keys) {
    if (!ref.items || ref.rev02) continue;
    for (std::size_t i = 0; i < ref.items->size(); ++i) {
      add_entry(removed_, *ref.key, (*ref.items)[i], i + 1, kStatusRemoved);
    }
  }
  // The items lie wherever their reader put them, so walking the keys in order waits on memory for nearly
  // every item. The next keys' lists, their buffers, the items and their raw cells are fetched ahead in
  // stages, each stage reading only what the previous one brought in.
  constexpr std::size_t kAhead = 4;
  const auto fetch_lists = [](const CommonKey& c) {
    __builtin_prefetch(c.old_items);
    __builtin_prefetch(c.new_items);
  };
  const auto fetch_buffers = [](const CommonKey& c) {
    __builtin_prefetch(c.old_items->data());
    __builtin_prefetch(c.new_items->data());
  };
  const auto fetch_items = [](const CommonKey& c) {
    if (!c.old_items->empty()) __builtin_prefetch(c.old_items->front().get());
    if (!c.new_items->empty()) __builtin_prefetch(c.new_items->front().get());
  };
  const auto fetch_cells = [](const CommonKey& c) {
    for (const ItemList* items : {c.old_items, c.new_items}) {
      if (items->empty()) continue;
      const std::span<const Value> cells = items->front()->raw_fields().values();
      const char* begin = reinterpret_cast<const char*>(cells.data());
      const char* end = reinterpret_cast<const char*>(cells.data() + cells.size());
      for (const char* p = begin; p < end; p += 64) __builtin_prefetch(p);
    }
  };
  // Each key is matched on its own: a large comparison matches runs of keys on several threads, each
  // with a reading of its own, and joins their entries in key order, so every list comes out as one
  // thread would have made it. A run stops at its first failure; the failure of the earliest run is the
  // one raised, as on one thread.
  const std::size_t runs = (common.size() + kKeysPerRun - 1) / kKeysPerRun;
  std::vector<Matches> matches(runs);
  std::vector<std::exception_ptr> failures(runs);
  const std::size_t match_threads =
      match_threads_ != 0 ? match_threads_ : threads_for(common.size(), kParallelKeys);
  run_parallel(runs, match_threads, [&](std::size_t run) {
    Reading reading(selected());
    const std::size_t end = std::min(common.size(), (run + 1) * kKeysPerRun);
    try {
      for (std::size_t k = run * kKeysPerRun; k < end; ++k) {
        if (k + 4 * kAhead < end) fetch_lists(common[k + 4 * kAhead]);
        if (k + 3 * kAhead < end) fetch_buffers(common[k + 3 * kAhead]);
        if (k + 2 * kAhead < end) fetch_items(common[k + 2 * kAhead]);
        if (k + kAhead < end) fetch_cells(common[k + kAhead]);
        const CommonKey& c = common[k];
        match_common_key(*c.key, *c.old_items, *c.new_items, reading, matches[run]);
      }
    } catch (...) {
      failures[run] = std::current_exception();
    }
  });
  // The runs' entries are appended run by run up to the first run that failed. Each list is sized once and
  // the runs move their entries into their own stretch of it side by side: 100,000 entries moved one after
  // another into a growing list cost a noticeable part of the comparison.
  std::size_t joined = runs;
  for (std::size_t run = 0; run < runs; ++run) {
    if (failures[run]) {
      joined = run + 1;
      break;
    }
  }
  const std::pair<EntryList*, EntryList Matches::*> lists[] = {{&added_, &Matches::added},
                                                                 {&removed_, &Matches::removed},
                                                                 {&changed_, &Matches::changed},
                                                                 {&unchanged_, &Matches::unchanged}};
  for (const auto& [into_list, list] : lists) {
    EntryList& into = *into_list;
    std::vector<std::size_t> offsets(joined + 1, into.size());
    for (std::size_t run = 0; run < joined; ++run) offsets[run + 1] = offsets[run] + (matches[run].*list).size();
    into.resize(offsets[joined]);
    run_parallel(joined, match_threads, [&](std::size_t run) {
      std::move((matches[run].*list).begin(), (matches[run].*list).end(),
                into.begin() + static_cast<std::ptrdiff_t>(offsets[run]));
    });
  }
  if (joined > 0 && failures[joined - 1]) std::rethrow_exception(failures[joined - 1]);

  comparator_log()->info("Сравнение: +{} добавлено, -{} удалено, ✎{} изменено, ={} без изменений", added_.size(),
                         removed_.size(), changed_.size(), unchanged_.size());
}

ComparisonResult BOMComparator::get_results() const {
  ComparisonResult r = get_results_counts();
  r.added = added_;
  r.removed = removed_;
  r.changed = changed_;
  r.unchanged = unchanged_;
  return r;
}

ComparisonResult BOMComparator::get_results_counts() const {
  ComparisonResult r;
  r.stats.total_rev01 = rev01_total_;
  r.stats.total_rev02 = rev02_total_;
  r.stats.added_count = static_cast<std::int64_t>(added_.size());
  r.stats.removed_count = static_cast<std::int64_t>(removed_.size());
  r.stats.changed_count = static_cast<std::int64_t>(changed_.size());
  r.stats.unchanged_count = static_cast<std::int64_t>(unchanged_.size());
  return r;
}

}  // namespace zelpan
