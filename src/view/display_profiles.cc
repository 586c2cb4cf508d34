/*
 * Holds the fixed column layouts of the monitor's tables and works out which one applies. Literal
 * column lists become views, the views become a table built once, and the profile functions look
 * ids up in it, falling back to the default entry. A non-empty list of chosen columns replaces the
 * entry by a profile built on the spot, unless the caller names a display id. The header functions
 * merge the headers of both revisions and propose a column set of raw ids, which the custom
 * profile turns back into headings. The RunState overloads unpack the state and pass it on.
 */
#include "view/display_profiles.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_set>

#include "core/text.h"
#include "view/key_rules.h"
#include "view/monitor_numbers.h"
#include "view/run_state.h"

namespace zelpan {

namespace {

// One literal row of a column list. The views are only read while make_view runs, which copies
// both texts into strings of its own.
struct ColumnDef {
  std::string_view id;
  std::string_view heading;
  int width;
};

// "status" is left-aligned and fixed; every other column is centred and stretches.
DisplayView make_view(std::initializer_list<ColumnDef> columns) {
  DisplayView view;
  // Each id goes into the ordered list and into both maps, so a view made here has a heading and a
  // width for every column it lists.
  for (const ColumnDef& c : columns) {
    const std::string id(c.id);
    view.columns.push_back(id);
    view.headings.set(id, std::string(c.heading));
    view.widths.set(id, c.id == "status" ? ColumnWidth{c.width, "w", false} : ColumnWidth{c.width, "center", true});
  }
  return view;
}

// The initialisers are positional: label, KPI label, control view, full view. Both views have the
// same type, so swapping them would still compile and would exchange the detailed and the
// condensed table. The keys are what the revisions' profile ids are compared with, and
// _DEFAULT_DISPLAY must stay among them because table_entry falls back to it.
OrderedMap<std::string, DisplayProfile> build_table() {
  OrderedMap<std::string, DisplayProfile> table;
  // The control view has one column for each compared weight ("wt_pi_cmp", "wt_tot_cmp"); the full
  // view shows the total weight of the two revisions in separate columns.
  table.set("km_kmd", DisplayProfile{"МК", "Вес со сваркой (Всех)",
                                     make_view({{"status", "Статус", 110},
                                                {"dp", "DP", 70},
                                                {"mark", "Марка", 240},
                                                {"drawing", "№ черт.", 170},
                                                {"qty_old", "Кол-во (шт) 01", 90},
                                                {"qty_new", "Кол-во (шт) 02", 90},
                                                {"wt_pi_cmp", "Вес / шт", 120},
                                                {"wt_tot_cmp", "Вес / все", 120},
                                                {"lkp", "ЛКП", 120},
                                                {"fire", "ОГЗ.", 90},
                                                {"changes", "Изм.", 240}}),
                                     make_view({{"status", "Статус", 110},
                                                {"mark", "Марка", 240},
                                                {"element", "Элемент", 260},
                                                {"qty_old", "Кол-во (шт) 01", 100},
                                                {"qty_new", "Кол-во (шт) 02", 100},
                                                {"wt_full_old", "Вес итого (свар) 01", 160},
                                                {"wt_full_new", "Вес итого (свар) 02", 160},
                                                {"changes", "Изм.", 260}})});
  // Differs from "km_kmd" in the weights: the control view has no "wt_pi_cmp", and the full view
  // uses "wt_tot_old" and "wt_tot_new" in place of "wt_full_old" and "wt_full_new".
  table.set("kmd_mto_aveva", DisplayProfile{"МК", "Вес со сваркой (Всех)",
                                            make_view({{"status", "Статус", 110},
                                                       {"dp", "DP", 70},
                                                       {"mark", "Марка", 240},
                                                       {"drawing", "№ черт.", 170},
                                                       {"qty_old", "Кол-во (шт) 01", 90},
                                                       {"qty_new", "Кол-во (шт) 02", 90},
                                                       {"wt_tot_cmp", "Вес, кг", 120},
                                                       {"lkp", "ЛКП", 120},
                                                       {"fire", "ОГЗ.", 90},
                                                       {"changes", "Изм.", 240}}),
                                            make_view({{"status", "Статус", 110},
                                                       {"mark", "Марка", 240},
                                                       {"element", "Элемент", 260},
                                                       {"qty_old", "Кол-во (шт) 01", 100},
                                                       {"qty_new", "Кол-во (шт) 02", 100},
                                                       {"wt_tot_old", "Вес, кг 01", 130},
                                                       {"wt_tot_new", "Вес, кг 02", 130},
                                                       {"changes", "Изм.", 260}})});
  // Both views keep old and new weight apart, and the coating column is "hw_coating", not "lkp".
  // The full view leaves out standard, strength class and coating, and widens "mark" from 220 to
  // 280.
  table.set("hardware_bom", DisplayProfile{"Метизы", "Вес (Всех +3%)",
                                           make_view({{"status", "Статус", 110},
                                                      {"hw_kit", "Комплект", 200},
                                                      {"mark", "Наименование", 220},
                                                      {"hw_standard", "Стандарт", 190},
                                                      {"hw_strength", "Класс прочн.", 90},
                                                      {"qty_old", "Кол-во +3% 01", 80},
                                                      {"qty_new", "Кол-во +3% 02", 80},
                                                      {"wt_tot_old", "Вес, кг +3% 01", 100},
                                                      {"wt_tot_new", "Вес, кг +3% 02", 100},
                                                      {"hw_coating", "Покрытие", 110},
                                                      {"changes", "Изм.", 180}}),
                                           make_view({{"status", "Статус", 110},
                                                      {"hw_kit", "Комплект", 200},
                                                      {"mark", "Наименование", 280},
                                                      {"qty_old", "Кол-во +3% 01", 100},
                                                      {"qty_new", "Кол-во +3% 02", 100},
                                                      {"wt_tot_old", "Вес, кг 01 +3%", 130},
                                                      {"wt_tot_new", "Вес, кг 02 +3%", 130},
                                                      {"changes", "Изм.", 240}})});
  // Only the control view has "wt_each" and "hw_coating"; "gr_kit" and "mark" keep the same
  // widths, 300 and 400, in both views.
  table.set("grating_fasteners", DisplayProfile{"Крепёж настила", "Вес (Всех +3%)",
                                                make_view({{"status", "Статус", 110},
                                                           {"gr_kit", "Комплект", 300},
                                                           {"mark", "Крепёж", 400},
                                                           {"qty_old", "Кол-во +3% 01", 80},
                                                           {"qty_new", "Кол-во +3% 02", 80},
                                                           {"wt_each", "Вес 1 шт", 90},
                                                           {"wt_tot_old", "Вес, кг 01 +3%", 100},
                                                           {"wt_tot_new", "Вес, кг 02 +3%", 100},
                                                           {"hw_coating", "Покрытие", 120},
                                                           {"changes", "Изм.", 180}}),
                                                make_view({{"status", "Статус", 110},
                                                           {"gr_kit", "Комплект", 300},
                                                           {"mark", "Крепёж", 400},
                                                           {"qty_old", "Кол-во +3% 01", 100},
                                                           {"qty_new", "Кол-во +3% 02", 100},
                                                           {"wt_tot_old", "Вес, кг 01 +3%", 130},
                                                           {"wt_tot_new", "Вес, кг 02 +3%", 130},
                                                           {"changes", "Изм.", 240}})});
  return table;
}

// An unknown or empty id gives the default entry instead of an error. The reference points into
// the static table, so it stays valid after the call.
const DisplayProfile& table_entry(std::string_view id) {
  const OrderedMap<std::string, DisplayProfile>& table = _DISPLAY_PROFILES();
  if (const DisplayProfile* p = table.find(std::string(id))) return *p;
  return table.at(std::string(_DEFAULT_DISPLAY));
}

bool is_table_key(const std::optional<std::string>& id) {
  // The test for a value comes first because dereferencing an empty optional is undefined
  // behaviour.
  return id && !id->empty() && _DISPLAY_PROFILES().contains(*id);
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return contains(text, w); });
}

int raw_column_width(std::string_view header) {
  const std::string nh = norm_h_text(header);
  // The order of the tests decides when several words occur: a normalised header holding both
  // "марка" and "примеч" gets 220, not 260.
  if (contains_any(nh, {"марка", "mark", "черт", "drawing", "наименование", "profile"})) return 220;
  if (contains_any(nh, {"примеч", "comment", "description"})) return 260;
  return 140;
}

// The column groups of the default column set, each an ordered list of word lists.
const std::vector<std::vector<std::vector<std::string>>>& default_column_groups() {
  // The outer level is one group per proposed column, the middle level its alternatives in order
  // of preference, the inner level words that must match together. {"drawing", "name"} stands
  // before {"drawing"} so that the narrower match is tried first.
  static const std::vector<std::vector<std::vector<std::string>>> kGroups = {
      {{"черт"}, {"drawing", "name"}, {"drawing"}},
      {{"кол"}, {"qty"}, {"quantity"}},
      {{"вес"}, {"weight"}},
      {{"лкп"}, {"акз"}, {"coating", "system"}, {"painting", "system"}, {"ral"}},
      {{"огз"}, {"огне"}, {"fire"}},
  };
  return kGroups;
}

}  // namespace

const OrderedMap<std::string, DisplayProfile>& _DISPLAY_PROFILES() {
  // A function-local static is initialised on the first call, and C++ makes that safe when several
  // threads arrive at once. It also avoids depending on the order in which source files initialise
  // their globals.
  static const OrderedMap<std::string, DisplayProfile> kTable = build_table();
  return kTable;
}

std::string _detect_display_profile(const std::optional<std::string>& rev01_profile_id,
                                    const std::optional<std::string>& rev02_profile_id) {
  // Rev01 wins when both ids are known: "hardware_bom" with "km_kmd" gives "hardware_bom". An id
  // the table lacks is no error, it just passes the choice on.
  if (is_table_key(rev01_profile_id)) return *rev01_profile_id;
  if (is_table_key(rev02_profile_id)) return *rev02_profile_id;
  return std::string(_DEFAULT_DISPLAY);
}

std::string _detect_display_profile(const RunState& state) {
  return _detect_display_profile(state.rev01.profile_id, state.rev02.profile_id);
}

std::string _raw_monitor_col_id(std::string_view header) {
  return std::string(_RAW_MONITOR_PREFIX) + std::string(header);
}

std::string _raw_monitor_header(std::string_view col_id) {
  // substr would throw std::out_of_range for an id shorter than the prefix. An id that is exactly
  // "raw::" gives "" as well.
  if (col_id.size() <= _RAW_MONITOR_PREFIX.size()) return {};
  return std::string(col_id.substr(_RAW_MONITOR_PREFIX.size()));
}

std::vector<std::string> _all_loaded_headers(const std::vector<std::string>& rev01_headers,
                                             const std::vector<std::string>& rev02_headers) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  // The order of this list sets the order of the result: Rev02 {"A", "B"} and Rev01 {"C", " A"}
  // give A, B, C.
  for (const std::vector<std::string>* list : {&rev02_headers, &rev01_headers}) {
    for (const std::string& header : *list) {
      std::string text(trim(header));
      // The insertion tests and records in one step. It stores a copy, so moving the text into the
      // result afterwards leaves the set intact.
      if (text.empty() || !seen.insert(text).second) continue;
      out.push_back(std::move(text));
    }
  }
  return out;
}

std::vector<std::string> _all_loaded_headers(const RunState& state) {
  return _all_loaded_headers(state.rev01.headers, state.rev02.headers);
}

std::vector<std::string> _default_monitor_column_ids(const std::vector<std::string>& headers,
                                                     const std::vector<std::string>& key_fields,
                                                     const HeaderLike& header_like) {
  std::vector<std::string> out = {"status"};
  const auto add = [&out](std::string id) {
    // A key field can also be the header that a group finds. The second add of the same id then
    // does nothing, and the column keeps its earlier place.
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(std::move(id));
  };
  const auto is_header = [&headers](const std::string& h) {
    return std::find(headers.begin(), headers.end(), h) != headers.end();
  };
  for (const std::string& key : key_fields) {
    // Key fields are matched exactly against the headers; one that is not among them is dropped,
    // as a raw column stands for a source header.
    if (!key.empty() && is_header(key)) add(_raw_monitor_col_id(key));
  }
  for (const std::vector<std::vector<std::string>>& group : default_column_groups()) {
    for (const std::vector<std::string>& words : group) {
      const std::optional<std::string> found =
          header_like ? header_like(headers, words)
                      : _header_like(headers, std::vector<std::string_view>(words.begin(), words.end()));
      // An answer that is not literally one of the headers does not settle the group; the next
      // word list gets its turn.
      if (found && is_header(*found)) {
        add(_raw_monitor_col_id(*found));
        // Leaves only the loop over word lists, so the next group still runs. It is also reached
        // when add skipped a repeat: a group whose header is already a key column contributes no
        // second choice.
        break;
      }
    }
  }
  add("changes");
  return out;
}

std::vector<std::string> _default_monitor_column_ids(const RunState& state, const HeaderLike& header_like) {
  static const std::vector<std::string> kNoKeys;
  // Unset key fields count as an empty list, which leaves only the group columns between "status"
  // and "changes".
  return _default_monitor_column_ids(_all_loaded_headers(state),
                                     state.selected_key_fields ? *state.selected_key_fields : kNoKeys, header_like);
}

DisplayProfile _build_custom_monitor_profile(const std::vector<std::string>* monitor_selected_columns,
                                             std::string_view active_display_id) {
  if (!monitor_selected_columns || monitor_selected_columns->empty()) return table_entry(active_display_id);
  // The headings map doubles as the record of ids already taken, so every branch of the loop has
  // to set a heading or a repeat would slip through.
  DisplayView view;
  for (const std::string& id : *monitor_selected_columns) {
    if (view.headings.contains(id)) continue;  // a repeated id would give the table two columns of one id
    view.columns.push_back(id);
    if (id == "status") {
      view.headings.set(id, "Статус");
      view.widths.set(id, ColumnWidth{110, "w", false});
    } else if (id == "changes") {
      view.headings.set(id, "Изм.");
      view.widths.set(id, ColumnWidth{220, "center", true});
    } else if (starts_with(id, _RAW_MONITOR_PREFIX)) {
      // For "raw::Марка" the heading is "Марка", and the width is chosen from the words of that
      // header.
      const std::string header = _raw_monitor_header(id);
      view.headings.set(id, header);
      view.widths.set(id, ColumnWidth{raw_column_width(header), "center", true});
    } else {
      // A table id such as "qty_old" also lands here and shows the id itself as its heading, since
      // the display-profile table is not consulted for columns.
      view.headings.set(id, id);
      view.widths.set(id, ColumnWidth{140, "center", true});
    }
  }
  // The look-up gets no column list and an explicit display id. Either one keeps it on the table
  // path, so the two functions do not call each other without end.
  return DisplayProfile{"Поля ВОМ", kpi_caption(_get_display_profile(active_display_id, nullptr, active_display_id)),
                        view, view};
}

DisplayProfile _get_display_profile(std::string_view active_display_id,
                                    const std::vector<std::string>* monitor_selected_columns,
                                    std::optional<std::string_view> display_id) {
  // What counts is whether a display id was passed, not whether it holds text: even "" rules out
  // the custom profile.
  if (!display_id && monitor_selected_columns && !monitor_selected_columns->empty()) {
    return _build_custom_monitor_profile(monitor_selected_columns, active_display_id);
  }
  // An empty display id falls back to the active one, so "" with the active id "hardware_bom"
  // gives the "hardware_bom" entry even while columns are chosen.
  std::string_view id = display_id && !display_id->empty() ? *display_id : active_display_id;
  if (id.empty()) id = _DEFAULT_DISPLAY;
  return table_entry(id);
}

DisplayProfile _get_display_profile(const RunState& state, std::optional<std::string_view> display_id) {
  // The pointer refers into the caller's state and is used only during this call; the profile is
  // returned by value and keeps no tie to it.
  const std::vector<std::string>* chosen =
      state.monitor_selected_columns ? &*state.monitor_selected_columns : nullptr;
  return _get_display_profile(state.active_display_id, chosen, display_id);
}

std::string kpi_caption(const DisplayProfile& profile) {
  return profile.kpi_label.empty() ? std::string(kDefaultKpiLabel) : profile.kpi_label;
}

bool same_table_layout(const DisplayView& a, const DisplayView& b) {
  // Once the id lists are equal, the ids of one view serve for looking up both. Map entries for
  // ids outside the list are not compared.
  if (a.columns != b.columns) return false;
  for (const std::string& id : a.columns) {
    const std::string* ha = a.headings.find(id);
    const std::string* hb = b.headings.find(id);
    const ColumnWidth* wa = a.widths.find(id);
    const ColumnWidth* wb = b.widths.find(id);
    // The null comparison has to come first: after it a non-null ha implies a non-null hb, so both
    // may be dereferenced. An entry absent on both sides counts as equal.
    if ((ha == nullptr) != (hb == nullptr) || (ha && *ha != *hb)) return false;
    if ((wa == nullptr) != (wb == nullptr) || (wa && !(*wa == *wb))) return false;
  }
  return true;
}

// Labels and KPI labels are left out, so two profiles that differ only in their caption count as
// the same layout.
bool same_table_layouts(const DisplayProfile& a, const DisplayProfile& b) {
  return same_table_layout(a.control, b.control) && same_table_layout(a.full, b.full);
}

}  // namespace zelpan
