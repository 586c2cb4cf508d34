/*
 * Assembles a small comparison by hand, with items, entries, statistics and metadata that agree
 * with each other, without running a comparator. Each bit of `parts` adds one kind of entry
 * through the helpers, which fill the revisions and the result together. The totals are taken from
 * the revisions at the end, so they must stay after the last entry.
 */
#include "support/report_scenario.h"

#include <memory>

#include "steel/steel_profiles.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"

namespace zelpan::testing {

const std::vector<std::string>& scenario_headers() {
  // These names must match the cell names in `scenario_item` and the field names in the changes
  // and metadata, since all of them refer to columns by text.
  static const std::vector<std::string> headers = {"№", "Марка", "Номер чертежа", "Вес итого, кг", "Кол-во"};
  return headers;
}

ItemPtr scenario_item(const std::string& mark, const std::string& drawing, double mass, int number) {
  // The same values are given twice, once under internal field names and once under column
  // headers. The quantity is fixed at 1, so the mass is the only number that varies besides the
  // row number.
  return fake_item({{"mark", mark}, {"total_weight_total", mass}, {"quantity", 1}},
                   {{"№", number}, {"Марка", mark}, {"Номер чертежа", drawing}, {"Вес итого, кг", mass}, {"Кол-во", 1}});
}

namespace {

// `diff` stays empty for a change that has no numeric difference, such as a new drawing number.
FieldChangePtr change(const std::string& field, Value old_value, Value new_value, Value diff = {}) {
  auto c = std::make_shared<FieldChange>();
  c->field = field;
  c->old_value = std::move(old_value);
  c->new_value = std::move(new_value);
  c->diff = std::move(diff);
  return c;
}

ComparisonEntry entry(const std::string& status, const std::string& mark) {
  ComparisonEntry e;
  // The key equals the mark because "Марка" is the only key field in the metadata.
  e.key = mark;
  e.mark = mark;
  e.mark_display = mark;
  e.status = status;
  return e;
}

// Puts one changed item, its two revisions and its field change into the scenario.
void add_changed(ReportScenario& s, const std::string& mark, const ItemPtr& old_item, const ItemPtr& new_item,
                 FieldChangePtr field_change) {
  s.rev01.push_back(old_item);
  s.rev02.push_back(new_item);
  ComparisonEntry e = entry("changed", mark);
  e.item_old = old_item;
  e.item_new = new_item;
  e.changes = {std::move(field_change)};
  s.result.changed.push_back(e);
  // Counted here with the entry, so the statistic cannot drift from the list.
  ++s.result.stats.changed_count;
}

}  // namespace

ReportScenario report_scenario(unsigned parts) {
  use_temp_field_semantics_dir();
  ReportScenario s;
  ComparisonStats& st = s.result.stats;
  if (parts & kUnchangedEntry) {
    // One object serves both revisions, so the two sides cannot differ.
    const ItemPtr it = scenario_item("Б-5", "Ч-5", 50, 5);
    s.rev01.push_back(it);
    s.rev02.push_back(it);
    ComparisonEntry e = entry("unchanged", "Б-5");
    e.item = it;
    s.result.unchanged.push_back(e);
    ++st.unchanged_count;
  }
  if (parts & kInfoEntry) {
    // Only the drawing changes, from "Ч-1" to "Ч-2"; the mass stays at 200. When both changed
    // entries are asked for, this one comes before "Б-1" in the list.
    add_changed(s, "Б-2", scenario_item("Б-2", "Ч-1", 200, 2), scenario_item("Б-2", "Ч-2", 200, 2),
                change("Номер чертежа", "Ч-1", "Ч-2"));
  }
  if (parts & kActionEntry) {
    // The difference is new minus old: 1500 - 100 = 1400. It is written by hand and has to follow
    // any change of the two masses.
    add_changed(s, "Б-1", scenario_item("Б-1", "Ч-1", 100, 1), scenario_item("Б-1", "Ч-1", 1500, 1),
                change("Вес итого, кг", 100.0, 1500.0, 1400.0));
  }
  if (parts & kAddedEntry) {
    const ItemPtr it = scenario_item("Б-3", "Ч-3", 300, 3);
    s.rev02.push_back(it);
    ComparisonEntry e = entry("added", "Б-3");
    e.item = it;
    s.result.added.push_back(e);
    ++st.added_count;
  }
  if (parts & kRemovedEntry) {
    const ItemPtr it = scenario_item("Б-4", "Ч-4", 400, 4);
    s.rev01.push_back(it);
    ComparisonEntry e = entry("removed", "Б-4");
    e.item = it;
    s.result.removed.push_back(e);
    ++st.removed_count;
  }
  // With all five parts each revision holds four items: three shared marks, plus the removed one
  // in the first or the added one in the second. With no parts both totals are 0, and the metadata
  // is still filled.
  st.total_rev01 = static_cast<std::int64_t>(s.rev01.size());
  st.total_rev02 = static_cast<std::int64_t>(s.rev02.size());
  s.meta.rev01_path = "/data/Rev01.xlsx";
  s.meta.rev02_path = "C:\\data\\Rev02.xlsx";
  s.meta.rev01_headers = scenario_headers();
  s.meta.rev02_headers = scenario_headers();
  s.meta.key_fields = std::vector<std::string>{"Марка"};
  // Every scenario header except the key.
  s.meta.selected_fields = std::vector<std::string>{"№", "Номер чертежа", "Вес итого, кг", "Кол-во"};
  s.meta.rev01_profile_id = "km_kmd";
  s.meta.rev02_profile_id = "km_kmd";
  return s;
}

const BlockImpactAnalyzer& scenario_analyzer() {
  // Must precede the analyzer's construction on the first call. It runs on later calls too, while
  // the analyzer itself is built once.
  use_temp_field_semantics_dir();
  static const BlockImpactAnalyzer analyzer([] {
    BlockImpactAnalyzer::Services s;
    s.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
    return s;
  }());
  return analyzer;
}

}  // namespace zelpan::testing
