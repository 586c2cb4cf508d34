#include "parser/compat.h"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"
#include "models/mark_item.h"
#include "parser/universal_bom_item.h"

namespace zelpan {

namespace compat {

std::optional<double> to_float(const Value& v) {
  if (is_empty_value(v)) return std::nullopt;
  if (v.is_number() || v.is_bool()) return v.number();
  const std::string text = to_text(v);
  const std::string s = strip_number_separators(trim(text));
  if (s.empty()) return std::nullopt;
  return parse_decimal(s, false);
}

}  // namespace compat

namespace {

enum Field : std::size_t { kMark = 0, kDp = 1, kAreaTotal = 19, kAkzAreaTotal = 20 };
static_assert(MarkItemAdapter::FIELD_MAP[kMark].attribute == "mark");
static_assert(MarkItemAdapter::FIELD_MAP[kDp].attribute == "dp");
static_assert(MarkItemAdapter::FIELD_MAP[kAreaTotal].attribute == "area_total");
static_assert(MarkItemAdapter::FIELD_MAP[kAkzAreaTotal].attribute == "akz_area_total");

std::ptrdiff_t field_index(std::string_view name) {
  static const std::unordered_map<std::string_view, std::ptrdiff_t> index = [] {
    std::unordered_map<std::string_view, std::ptrdiff_t> m;
    for (std::size_t i = 0; i < MarkItemAdapter::FIELD_MAP.size(); ++i) {
      m.emplace(MarkItemAdapter::FIELD_MAP[i].attribute, static_cast<std::ptrdiff_t>(i));
    }
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

Value optional_number(const std::optional<double>& d) { return d ? Value(*d) : Value(); }

// Every name the adapter reads from its source: the candidates of FIELD_MAP in order, then the names of the
// derived values. A name is known by its position here.
struct SourceNames {
  std::vector<std::string_view> names;
  std::array<std::array<std::size_t, 4>, MarkItemAdapter::kFieldCount> candidates{};
  std::size_t coating_system1 = 0;
  std::size_t coating_system2 = 0;
  std::size_t painting = 0;
  std::size_t primary_key_value = 0;
  std::size_t primary_key = 0;

  SourceNames() {
    for (std::size_t i = 0; i < MarkItemAdapter::FIELD_MAP.size(); ++i) {
      for (std::size_t c = 0; c < 4; ++c) candidates[i][c] = id(MarkItemAdapter::FIELD_MAP[i].candidates[c]);
    }
    coating_system1 = id("coating_system1_qty_mq");
    coating_system2 = id("coating_system2_qty_mq");
    painting = id("painting_qty_mq");
    primary_key_value = id("primary_key_value");
    primary_key = id("primary_key");
  }
  std::size_t id(std::string_view name) {
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end()) return static_cast<std::size_t>(found - names.begin());
    names.push_back(name);
    return names.size() - 1;
  }
};

const SourceNames& source_names() {
  static const SourceNames names;
  return names;
}

// Reads the source's attributes by name position. The fields of a profile-read row are found by their
// place in the row's layout, which the rows of one read share: the places are worked out once per layout
// (per thread), not once per row and name.
class SourceReader {
 public:
  explicit SourceReader(const BomItem& src) : src_(src), row_(dynamic_cast<const UniversalBOMItem*>(&src)) {
    if (!row_) return;
    thread_local LayoutPlaces places;
    if (places.layout != row_->layout()) {
      const SourceNames& names = source_names();
      places.layout = row_->layout();
      places.index.assign(names.names.size(), kNoField);
      for (std::size_t k = 0; k < names.names.size(); ++k) {
        const std::string_view name = names.names[k];
        // The item's own values and the reader's "_" entries are left to get_attribute.
        if (name.empty() || name.starts_with('_') || name == "row_number" || name == "profile_id" ||
            name == "primary_key_value") {
          places.index[k] = kAsked;
        } else {
          places.index[k] = places.layout->names->index_of(name);
        }
      }
    }
    index_ = &places.index;
  }

  Value get(std::size_t id) const {
    if (index_) {
      const std::ptrdiff_t i = (*index_)[id];
      if (i >= 0) return row_->field_at(static_cast<std::size_t>(i));
      if (i == kNoField) return Value();
    }
    return src_.get_attribute(source_names().names[id]);
  }

 private:
  static constexpr std::ptrdiff_t kNoField = -1;
  static constexpr std::ptrdiff_t kAsked = -2;
  struct LayoutPlaces {
    std::shared_ptr<const FieldLayout> layout;  // kept alive, so that its address cannot be reused meanwhile
    std::vector<std::ptrdiff_t> index;          // per source name: the field's place, or a code above
  };

  const BomItem& src_;
  const UniversalBOMItem* row_;
  const std::vector<std::ptrdiff_t>* index_ = nullptr;
};

}  // namespace

MarkItemAdapter::MarkItemAdapter(ItemPtr item) : src_(std::move(item)) {
  const SourceNames& names = source_names();
  const SourceReader src(*src_);
  for (std::size_t i = 0; i < FIELD_MAP.size(); ++i) {
    const FieldMapping& m = FIELD_MAP[i];
    Value v;
    for (std::size_t c = 0; c < m.candidates.size(); ++c) {
      if (m.candidates[c].empty()) break;
      v = src.get(names.candidates[i][c]);
      if (!is_empty_value(v)) break;
    }
    values_[i] = m.is_float ? optional_number(compat::to_float(v)) : std::move(v);
  }

  // Two coating systems, when either is given, make the anticorrosion area.
  double akz_sum = 0.0;
  bool akz_given = false;
  for (std::size_t system : {names.coating_system1, names.coating_system2}) {
    const std::optional<double> d = compat::to_float(src.get(system));
    if (d && *d != 0.0) {
      akz_sum += *d;
      akz_given = true;
    }
  }
  if (akz_given) values_[kAkzAreaTotal] = Value(akz_sum);

  if (is_blank(values_[kAreaTotal])) {
    values_[kAreaTotal] = optional_number(compat::to_float(src.get(names.painting)));
  }

  if (is_blank(values_[kMark])) {
    std::string mark;
    for (std::size_t name : {names.primary_key_value, names.primary_key}) {
      const Value v = src.get(name);
      if (!is_blank(v)) {
        mark = to_text(v);
        break;
      }
    }
    values_[kMark] = Value(std::move(mark));
  }

  if (values_[kDp].is_none()) values_[kDp] = Value("");
}

Value MarkItemAdapter::get_attribute(std::string_view name) const {
  const std::ptrdiff_t i = field_index(name);
  if (i >= 0) return values_[static_cast<std::size_t>(i)];
  if (const Value* cell = raw_fields().find(name)) return *cell;
  return src_->get_attribute(name);
}

FieldMap MarkItemAdapter::get_significant_fields(const std::vector<std::string>* selected_fields) const {
  // A profile-read item has no comparison values of its own: the adapter computes them.
  if (!dynamic_cast<const UniversalBOMItem*>(src_.get())) return src_->get_significant_fields(selected_fields);
  const FieldSelection selection(selected_fields);
  FieldValues values;
  significant_values(selection, values);
  return field_map_of(selection, values);
}

bool MarkItemAdapter::significant_values(const FieldSelection& selection, FieldValues& out) const {
  if (!dynamic_cast<const UniversalBOMItem*>(src_.get())) return src_->significant_values(selection, out);
  return raw_or_attribute_values(*this, selection, out);
}

namespace {

// The record of a view from its mapped values (moved from) and, for a profile-read source, its profile id.
MarkItem record_of(std::span<Value, MarkItemAdapter::kFieldCount> mapped, std::optional<Value> profile_id,
                   std::int64_t row_number, const RawFields& raw) {
  // The field names are the same for every view of one kind of source: resolved once.
  static const auto plan_of = [](bool with_profile) {
    std::vector<std::string> names;
    for (const MarkItemAdapter::FieldMapping& m : MarkItemAdapter::FIELD_MAP) names.emplace_back(m.attribute);
    if (with_profile) names.emplace_back("profile_id");
    return MarkItem::FieldPlan(std::move(names));
  };
  static const MarkItem::FieldPlan kPlan = plan_of(false);
  static const MarkItem::FieldPlan kPlanWithProfile = plan_of(true);
  std::array<Value, MarkItemAdapter::kFieldCount + 1> values;
  std::move(mapped.begin(), mapped.end(), values.begin());
  if (profile_id) values[MarkItemAdapter::kFieldCount] = std::move(*profile_id);
  const MarkItem::FieldPlan& plan = profile_id ? kPlanWithProfile : kPlan;
  MarkItem record(plan, std::span<Value>(values.data(), plan.size()), row_number, raw);
  // An extra attribute that is none reads as none when it is absent too: a revision's records need not carry
  // one entry per empty column each.
  std::size_t filled = 0;
  for (const auto& entry : record.extra) filled += entry.second.is_none() ? 0 : 1;
  if (filled < record.extra.size()) {
    FieldMap kept;
    kept.reserve(filled);
    for (auto& [name, value] : record.extra) {
      if (!value.is_none()) kept.set(name, std::move(value));
    }
    record.extra = std::move(kept);
  }
  return record;
}

}  // namespace

MarkItem MarkItemAdapter::to_mark_item() const& { return MarkItemAdapter(*this).to_mark_item(); }

MarkItem MarkItemAdapter::to_mark_item() && {
  std::optional<Value> profile_id;
  if (dynamic_cast<const UniversalBOMItem*>(src_.get())) profile_id = get_attribute("profile_id");
  return record_of(values_, std::move(profile_id), row_number(), raw_fields());
}

FieldMap MarkItemAdapter::attributes() const {
  FieldMap out;
  out.reserve(FIELD_MAP.size());
  for (std::size_t i = 0; i < FIELD_MAP.size(); ++i) out.set(std::string(FIELD_MAP[i].attribute), values_[i]);
  return out;
}

}  // namespace zelpan
