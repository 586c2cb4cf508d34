/*
 * Turns the monitor's column ids into the ordered column plan of the workbook.
 * sort_monitor_columns settles the order and build_columns then keeps it, so sorting has to come
 * first. Both resolve source headers through header_index, which lets a spelling that differs only
 * before normalising still find its revision. The plan stores the key-field decision in the column
 * type and the delta verdict beside it, so later steps can work from the plan without the headers.
 */
#include "exporter/selection_plan.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/text.h"
#include "view/display_profiles.h"
#include "view/monitor_numbers.h"

namespace zelpan::excel_selection {

namespace {

// The monitor columns that merge into one fixed pair each, whichever of them the monitor shows.
struct ColumnGroup {
  std::array<std::string_view, 3> members;  // "" pads a group of two
  std::string_view id;
  std::string_view label;
};
// The id stands for the group whichever member was shown: a monitor with "qty_new" alone still
// plans "qty_old". It must be one of the group's own members.
constexpr std::array<ColumnGroup, 3> kGroups = {{
    {{"qty_old", "qty_new", ""}, "qty_old", "Количество"},
    {{"wt_tot_old", "wt_tot_new", "wt_tot_cmp"}, "wt_tot_cmp", "Вес всего"},
    {{"wt_pi_cmp", "wt_each", ""}, "wt_pi_cmp", "Вес 1 шт."},
}};

const ColumnGroup* group_of(std::string_view col_id) {
  // Without this test an empty id would match the "" that pads the first group.
  if (col_id.empty()) return nullptr;
  for (const ColumnGroup& g : kGroups) {
    // Returns the address of the table entry, which build_columns compares to tell whether a group
    // is already placed.
    if (std::find(g.members.begin(), g.members.end(), col_id) != g.members.end()) return &g;
  }
  return nullptr;
}

// Tokens of the delta rule, matched as plain substrings of the normalised text. "id" also matches inside
// "width" and "mm" inside "comment": the rule is deliberately simple, and a false "no difference" costs
// less than adding up numbers that identify something.
constexpr std::array<std::string_view, 26> kIdentityTokens = {
    "номер", "number", "no ", " n ", "№",    "ревиз", "revision", " rev",     "rev ",  "черт",  "drawing", "draw",  "код",
    "code",  "guid",   "id",  "марка", "mark", "позиция", "position", "ral", "цвет", "color", "colour", "node", "tag"};
// Each of these is also a measure token, so a text holding one passes the delta rule. A token
// added here alone would lift the identity veto without granting a difference.
constexpr std::array<std::string_view, 6> kQuantityTokens = {"кол", "qty", "quantity", "count", "pcs", "шт"};
constexpr std::array<std::string_view, 35> kMeasureTokens = {
    "кол",    "qty",  "quantity", "count", "amount", "pcs",     "шт",    "вес",    "weight", "mass",   "massa", "кг",
    "kg",     "тонн", "ton",      "свар",  "weld",   "площад",  "area",  "м2",     "м²",     "m2",     "mq",    "длина",
    "length", "ширина", "width",  "высота", "height", "толщина", "thick", "diameter", "диаметр", "мм", "mm"};

template <std::size_t N>
bool has_any(std::string_view text, const std::array<std::string_view, N>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [text](std::string_view t) { return contains(text, t); });
}

}  // namespace

std::optional<std::size_t> header_index(std::string_view header, const std::vector<std::string>& headers) {
  if (header.empty()) return std::nullopt;
  // The exact pass covers the whole list before the normalised one starts, so an exact header
  // further right wins over an earlier one that is equal only after normalising.
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (headers[i] == header) return i;
  }
  const std::string wanted = norm_h_text(header);
  // A header that normalises to nothing would otherwise match any other header that does the same.
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (norm_h_text(headers[i]) == wanted) return i;
  }
  return std::nullopt;
}

ColumnOrigin raw_origin(std::string_view header, const SelectionSources& sources) {
  // Rev02 is asked first, so a header present in both revisions counts as Rev02's.
  if (header_index(header, sources.rev02_headers)) return ColumnOrigin::kRev02;
  if (header_index(header, sources.rev01_headers)) return ColumnOrigin::kRev01Only;
  return ColumnOrigin::kUnknown;
}

bool is_key_field(std::string_view header, const SelectionSources& sources) {
  // The name must equal a key field exactly, whereas the origin test also accepts the normalised
  // form.
  return std::find(sources.key_fields.begin(), sources.key_fields.end(), header) != sources.key_fields.end() &&
         raw_origin(header, sources) != ColumnOrigin::kRev01Only;
}

std::vector<std::string> sort_monitor_columns(const std::vector<std::string>& columns, const SelectionSources& sources) {
  std::vector<std::string> leading;
  std::vector<std::string> trailing;
  // (rank, index in the revision's headers or position, position) and the id.
  std::vector<std::pair<std::tuple<int, std::size_t, std::size_t>, std::string>> raw;
  for (std::size_t pos = 0; pos < columns.size(); ++pos) {
    const std::string& id = columns[pos];
    if (starts_with(id, _RAW_MONITOR_PREFIX)) {
      const std::string header = _raw_monitor_header(id);
      // Rank 2 is the default for headers found in neither revision. With Rev02 headers A, B and
      // Rev01 headers B, C, the ids for C, X, B, A get the keys (1,1,0), (2,1,1), (0,1,2), (0,0,3)
      // and come out as A, B, C, X.
      std::tuple<int, std::size_t, std::size_t> key{2, pos, pos};
      if (const auto i = header_index(header, sources.rev02_headers)) {
        key = {0, *i, pos};
      } else if (const auto j = header_index(header, sources.rev01_headers)) {
        key = {1, *j, pos};
      }
      raw.emplace_back(key, id);
    } else if (raw.empty()) {
      leading.push_back(id);
    } else {
      trailing.push_back(id);
    }
  }
  if (raw.empty()) return columns;
  // The position closes each key, so two ids that resolve to the same header keep their given
  // order.
  std::stable_sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out = std::move(leading);
  for (auto& entry : raw) out.push_back(std::move(entry.second));
  out.insert(out.end(), std::make_move_iterator(trailing.begin()), std::make_move_iterator(trailing.end()));
  return out;
}

std::vector<ExcelSelectionColumn> build_columns(const std::vector<std::string>& columns,
                                                const OrderedMap<std::string, std::string>& headings,
                                                const SelectionSources& sources) {
  std::vector<ExcelSelectionColumn> plan;
  std::vector<const ColumnGroup*> placed;
  for (const std::string& id : columns) {
    const std::string* heading = headings.find(id);
    const std::string label = heading ? *heading : id;
    if (const ColumnGroup* g = group_of(id)) {
      // A later member of a placed group adds nothing: "qty_old", "mark", "qty_new" plan the
      // quantity pair and then the mark.
      if (std::find(placed.begin(), placed.end(), g) != placed.end()) continue;
      placed.push_back(g);
      plan.push_back({ExcelSelectionColumn::Type::kPair, std::string(g->id), std::string(g->label), true,
                      ColumnOrigin::kNone});
    } else if (starts_with(id, _RAW_MONITOR_PREFIX)) {
      const std::string header = _raw_monitor_header(id);
      const ColumnOrigin origin = raw_origin(header, sources);
      // The same rule as is_key_field, applied to the origin already found. The two must stay in
      // step, because pair_for_column uses is_key_field when given an id and this column type when
      // given a plan entry.
      const bool key = origin != ColumnOrigin::kRev01Only &&
                       std::find(sources.key_fields.begin(), sources.key_fields.end(), header) != sources.key_fields.end();
      plan.push_back({key ? ExcelSelectionColumn::Type::kSingle : ExcelSelectionColumn::Type::kPair, id, label,
                      delta_allowed(header, id), origin});
    } else {
      plan.push_back({ExcelSelectionColumn::Type::kSingle, id, label, false, ColumnOrigin::kNone});
    }
  }
  return plan;
}

bool delta_allowed(std::string_view label, std::string_view col_id) {
  std::string text(label);
  // Label and id are searched as one text, so a token in either counts for both.
  text += ' ';
  text += col_id;
  const std::string norm = norm_h_text(text);
  // A text with "код" and "кг" is refused here; with "код" and "шт" it passes, as the quantity
  // token outweighs the identity one. With no token at all the last line returns false.
  if (has_any(norm, kIdentityTokens) && !has_any(norm, kQuantityTokens)) return false;
  return has_any(norm, kMeasureTokens);
}

}  // namespace zelpan::excel_selection
