/*
 * Checks which columns, headings and widths a table of compared items shows. A profile holds a
 * control view and a full view; it comes from a fixed table by id, or is built from a list of
 * column ids chosen by the user. The tests follow that path: the table and its invariants, the
 * choice of an id from two revisions, the default column list made from loaded headers, the custom
 * profile, and the lookup that picks one of them from the run state. The last two tests cover the
 * layout comparison, which tells whether a table on screen can be kept.
 */
#include "view/display_profiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "view/run_state.h"

namespace zelpan {
namespace {

// Follows the order of the columns, so a test compares the headings as they would stand from left
// to right, whatever order the heading map has.
std::vector<std::string> headings_of(const DisplayView& view) {
  std::vector<std::string> out;
  for (const std::string& id : view.columns) out.push_back(view.headings.at(id));
  return out;
}

std::vector<int> widths_of(const DisplayView& view) {
  std::vector<int> out;
  for (const std::string& id : view.columns) out.push_back(view.widths.at(id).width);
  return out;
}

TEST(DisplayProfilesTest, TableHoldsFourProfilesWithTheirViews) {
  const auto& table = _DISPLAY_PROFILES();
  std::vector<std::string> ids;
  for (const auto& [id, profile] : table) ids.push_back(id);
  // The ids are compared in iteration order, which is not alphabetical: the table has to keep the
  // order in which its profiles were entered.
  EXPECT_EQ(ids, (std::vector<std::string>{"km_kmd", "kmd_mto_aveva", "hardware_bom", "grating_fasteners"}));

  const DisplayProfile& km = table.at("km_kmd");
  EXPECT_EQ(km.label, "МК");
  EXPECT_EQ(km.kpi_label, "Вес со сваркой (Всех)");
  EXPECT_EQ(km.control.columns, (std::vector<std::string>{"status", "dp", "mark", "drawing", "qty_old", "qty_new",
                                                          "wt_pi_cmp", "wt_tot_cmp", "lkp", "fire", "changes"}));
  EXPECT_EQ(headings_of(km.full), (std::vector<std::string>{"Статус", "Марка", "Элемент", "Кол-во (шт) 01",
                                                            "Кол-во (шт) 02", "Вес итого (свар) 01",
                                                            "Вес итого (свар) 02", "Изм."}));
  EXPECT_EQ(widths_of(km.control), (std::vector<int>{110, 70, 240, 170, 90, 90, 120, 120, 120, 90, 240}));

  const DisplayProfile& mto = table.at("kmd_mto_aveva");
  EXPECT_EQ(headings_of(mto.control)[6], "Вес, кг");
  EXPECT_EQ(mto.full.columns[5], "wt_tot_old");

  const DisplayProfile& hw = table.at("hardware_bom");
  EXPECT_EQ(hw.label, "Метизы");
  EXPECT_EQ(hw.kpi_label, "Вес (Всех +3%)");
  // The two views word the same weight differently, "+3% 01" here and "01 +3%" in the full view,
  // so one heading cannot be reused for the other.
  EXPECT_EQ(headings_of(hw.control)[7], "Вес, кг +3% 01");
  EXPECT_EQ(headings_of(hw.full)[5], "Вес, кг 01 +3%");
  EXPECT_EQ(widths_of(hw.full), (std::vector<int>{110, 200, 280, 100, 100, 130, 130, 240}));

  const DisplayProfile& gr = table.at("grating_fasteners");
  EXPECT_EQ(gr.label, "Крепёж настила");
  EXPECT_EQ(gr.control.columns, (std::vector<std::string>{"status", "gr_kit", "mark", "qty_old", "qty_new", "wt_each",
                                                          "wt_tot_old", "wt_tot_new", "hw_coating", "changes"}));
  EXPECT_EQ(headings_of(gr.control)[2], "Крепёж");
}

TEST(DisplayProfilesTest, EveryViewKeepsTheTableInvariants) {
  for (const auto& [id, profile] : _DISPLAY_PROFILES()) {
    for (const DisplayView* view : {&profile.control, &profile.full}) {
      SCOPED_TRACE(id);
      // Guards the front and back calls below, which are undefined on an empty vector. Two columns
      // at least also mean that "status" and "changes" are separate ones.
      ASSERT_GE(view->columns.size(), 2u);
      EXPECT_EQ(view->columns.front(), "status");
      EXPECT_EQ(view->columns.back(), "changes");
      for (const std::string& col : view->columns) {
        ASSERT_TRUE(view->headings.contains(col)) << col;
        const ColumnWidth& w = view->widths.at(col);
        if (col == "status") {
          // The status column alone is left-aligned and keeps its width; the others are centred
          // and share the spare room.
          EXPECT_EQ(w, (ColumnWidth{110, "w", false}));
        } else {
          EXPECT_EQ(w.anchor, "center");
          EXPECT_TRUE(w.stretch);
        }
      }
    }
  }
}

TEST(DisplayProfilesTest, DetectionPrefersRev01) {
  struct Case {
    std::optional<std::string> rev01;
    std::optional<std::string> rev02;
    std::string id;
  };
  // An id that is not in the table counts as no id, so it does not block the other revision:
  // "km_kmd_simple" is passed over and "grating_fasteners" wins. When neither is known the result
  // is "km_kmd".
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "km_kmd"},
      {"hardware_bom", "km_kmd", "hardware_bom"},
      {"km_kmd_simple", "grating_fasteners", "grating_fasteners"},
      {"piping", "piping", "km_kmd"},
      {"", "kmd_mto_aveva", "kmd_mto_aveva"},
      {"Hardware_BOM", std::nullopt, "km_kmd"},  // ids compare exactly
  };
  for (const Case& c : cases) EXPECT_EQ(_detect_display_profile(c.rev01, c.rev02), c.id);
  RunState state;
  // Only the second revision gets an id, so the overload that takes the state must fall through to
  // it.
  state.rev02.profile_id = "hardware_bom";
  EXPECT_EQ(_detect_display_profile(state), "hardware_bom");
}

TEST(DisplayProfilesTest, RawIdsAndLoadedHeaders) {
  // The id is the prefix plus the header untouched, outer blanks included, so that the header can
  // be read back from the id exactly.
  EXPECT_EQ(_raw_monitor_col_id(" Марка "), "raw:: Марка ");
  EXPECT_EQ(_raw_monitor_header("raw:: Марка "), " Марка ");
  EXPECT_EQ(_raw_monitor_header("raw::"), "");
  EXPECT_EQ(_raw_monitor_header(""), "");
  // Headers of the second list come first, then those of the first list that are new. Blanks at
  // the ends are cut before comparing, and an empty header is dropped.
  EXPECT_EQ(_all_loaded_headers({"Марка", "Вес"}, {"Марка", "  Кол-во ", ""}),
            (std::vector<std::string>{"Марка", "Кол-во", "Вес"}));
  // Only the ends are trimmed: inner spacing and case make different headers.
  EXPECT_EQ(_all_loaded_headers({"Марка  А", "марка а"}, {"Марка А"}),
            (std::vector<std::string>{"Марка А", "Марка  А", "марка а"}));
}

// A stand-in for the key rules' header look-up: the first header whose lower-case text contains every token.
std::optional<std::string> contains_all(const std::vector<std::string>& headers, const std::vector<std::string>& tokens) {
  // Returns on the first match, so the order of the headers decides between two that fit.
  for (const std::string& h : headers) {
    const std::string lower = to_lower(h);
    // Starts as true, so an empty token list matches the first header. Only the header is lowered,
    // so tokens have to arrive in lower case.
    bool all = true;
    for (const std::string& t : tokens) all = all && contains(lower, t);
    if (all) return h;
  }
  return std::nullopt;
}

TEST(DisplayProfilesTest, DefaultColumnsTakeKeysThenOneColumnPerGroup) {
  const std::vector<std::string> headers = {"DP", "Марка", "Drawing name", "Номер черт.", "Кол-во", "Вес, кг",
                                            "Тип ЛКП", "RAL", "Огнезащита"};
  // The empty key and the key that no header carries are skipped. "Номер черт." is taken although
  // "Drawing name" stands earlier, so the wording looked for outranks the position of the header.
  // RAL gets no column beside "Тип ЛКП".
  EXPECT_EQ(_default_monitor_column_ids(headers, {"DP", "Марка", "", "Нет такого"}, contains_all),
            (std::vector<std::string>{"status", "raw::DP", "raw::Марка", "raw::Номер черт.", "raw::Кол-во",
                                      "raw::Вес, кг", "raw::Тип ЛКП", "raw::Огнезащита", "changes"}));
  // "drawing name" is taken when no header holds "черт"; a key that is the drawing column stands once.
  EXPECT_EQ(_default_monitor_column_ids({"Drawing name", "Drawing"}, {"Drawing name"}, contains_all),
            (std::vector<std::string>{"status", "raw::Drawing name", "changes"}));
  // With no keys and no header that fits a group, only the two fixed end columns remain.
  EXPECT_EQ(_default_monitor_column_ids({"Описание"}, {}, contains_all), (std::vector<std::string>{"status", "changes"}));
  // A key listed twice gives one column; a repeated id would clash in the maps that are keyed by
  // column id.
  EXPECT_EQ(_default_monitor_column_ids({"A"}, {"A", "A"}, contains_all),
            (std::vector<std::string>{"status", "raw::A", "changes"}));

  RunState state;
  state.rev01.headers = {"Марка", "Вес"};
  state.rev02.headers = {"Кол-во", "Марка"};
  // The key column leads, then the group columns, found in the headers of both revisions together:
  // "Кол-во" is loaded only in the second and "Вес" only in the first.
  state.selected_key_fields = std::vector<std::string>{"Марка"};
  EXPECT_EQ(_default_monitor_column_ids(state, contains_all),
            (std::vector<std::string>{"status", "raw::Марка", "raw::Кол-во", "raw::Вес", "changes"}));
}

TEST(DisplayProfilesTest, CustomProfileServesBothModes) {
  const std::vector<std::string> chosen = {"status", "raw::Марка сборки", "raw::Примечание", "raw::Масса",
                                           "raw::Наименование профиля", "qty_old", "changes"};
  // The second argument supplies what the chosen columns cannot: the caption of the weight total
  // still comes from "hardware_bom", while the label is the custom one.
  const DisplayProfile custom = _build_custom_monitor_profile(&chosen, "hardware_bom");
  EXPECT_EQ(custom.label, "Поля ВОМ");
  EXPECT_EQ(custom.kpi_label, "Вес (Всех +3%)");
  EXPECT_EQ(custom.control.columns, chosen);
  EXPECT_TRUE(same_table_layout(custom.control, custom.full));
  // A raw column is headed by its own header text. An id without the prefix, such as "qty_old",
  // has no header to show and stands as it is, while "status" and "changes" keep their fixed
  // headings.
  EXPECT_EQ(headings_of(custom.control), (std::vector<std::string>{"Статус", "Марка сборки", "Примечание", "Масса",
                                                                   "Наименование профиля", "qty_old", "Изм."}));
  // Widths of raw columns depend on the header text: "Примечание" gets 260, the two naming columns
  // 220, and "Масса" the 140 that "qty_old" has as well.
  EXPECT_EQ(widths_of(custom.control), (std::vector<int>{110, 220, 260, 140, 220, 140, 220}));
  EXPECT_EQ(custom.control.widths.at("status"), (ColumnWidth{110, "w", false}));
  EXPECT_EQ(custom.control.widths.at("raw::Масса"), (ColumnWidth{140, "center", true}));

  // An empty list and a null pointer both mean that nothing was chosen, so the profile of the
  // given id comes back, or "km_kmd" when that id is unknown.
  const std::vector<std::string> none;
  EXPECT_EQ(_build_custom_monitor_profile(&none, "grating_fasteners").label, "Крепёж настила");
  EXPECT_EQ(_build_custom_monitor_profile(nullptr, "unknown").label, "МК");
}

TEST(DisplayProfilesTest, ProfileInForce) {
  RunState state;
  EXPECT_EQ(_get_display_profile(state).control.columns, _DISPLAY_PROFILES().at("km_kmd").control.columns);
  state.active_display_id = "unknown";
  EXPECT_EQ(_get_display_profile(state).control.columns, _DISPLAY_PROFILES().at("km_kmd").control.columns);
  state.active_display_id = "hardware_bom";
  // A chosen column set outranks the active id, which now only serves as the base. The list need
  // not end in "changes"; it is taken over as given.
  state.monitor_selected_columns = std::vector<std::string>{"status", "raw::Марка"};
  EXPECT_EQ(_get_display_profile(state).label, "Поля ВОМ");
  EXPECT_EQ(_get_display_profile(state).full.columns, (std::vector<std::string>{"status", "raw::Марка"}));
  // A given id never yields the custom profile.
  EXPECT_EQ(_get_display_profile(state, "kmd_mto_aveva").control.columns,
            _DISPLAY_PROFILES().at("kmd_mto_aveva").control.columns);
  // An empty id counts as none, so the active "hardware_bom" supplies the caption.
  EXPECT_EQ(kpi_caption(_get_display_profile(state, "")), "Вес (Всех +3%)");
  // The optional holds a value here, but an empty one, and that must act like no choice at all;
  // otherwise the table would have no columns.
  state.monitor_selected_columns = std::vector<std::string>{};
  EXPECT_EQ(_get_display_profile(state).label, "Метизы");
}

TEST(DisplayProfilesTest, LayoutComparisonSeesIdsHeadingsAndWidths) {
  const DisplayView& km_full = _DISPLAY_PROFILES().at("km_kmd").full;
  EXPECT_TRUE(same_table_layout(km_full, km_full));
  EXPECT_FALSE(same_table_layout(km_full, _DISPLAY_PROFILES().at("kmd_mto_aveva").full));
  // The same ids under other headings still need a new table.
  const std::vector<std::string> ids = {"status", "mark", "changes"};
  DisplayView renamed = _build_custom_monitor_profile(&ids, "km_kmd").control;
  // Both variants below start from this copy and differ from it in one entry, so each comparison
  // can fail for one reason only.
  const DisplayView original = renamed;
  renamed.headings.set("mark", "Крепёж");
  EXPECT_FALSE(same_table_layout(original, renamed));
  DisplayView wider = original;
  wider.widths.set("mark", ColumnWidth{400, "center", true});
  EXPECT_FALSE(same_table_layout(original, wider));
}

TEST(DisplayProfilesTest, CustomSetWithTheProfilesIdsIsAnotherTable) {
  // A custom set of exactly the profile's control ids still differs from the profile's tables, so a reload
  // under a custom set can never keep the profile's headings.
  RunState state;
  // Taken before the custom set goes into the state, since the same call would return the custom
  // profile afterwards.
  const DisplayProfile table = _get_display_profile(state);
  state.monitor_selected_columns = table.control.columns;
  const DisplayProfile custom = _get_display_profile(state);
  EXPECT_EQ(custom.control.columns, table.control.columns);
  // The ids are equal, so the difference must come from headings or widths. The "changes" column
  // alone shows it: 240 wide in this table, 220 in a custom profile.
  EXPECT_FALSE(same_table_layout(custom.control, table.control));
  EXPECT_FALSE(same_table_layout(custom.full, table.full));
  EXPECT_FALSE(same_table_layouts(custom, table));
  EXPECT_TRUE(same_table_layouts(table, _get_display_profile(RunState{})));
}

}  // namespace
}  // namespace zelpan
