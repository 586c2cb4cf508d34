/*
 * Checks the texts of a monitor row's coating and fire resistance cells. The lowest step turns an
 * old and a new value into an "old→new" pair and decides whether they differ as shown; another
 * shortens a coating system. The cell functions build on such texts: a changed row shows its field
 * changes, at times joined by the item's own coating system, while rows of other statuses show the
 * base item's values. Which parts a changed row's coating cell shows also depends on the profile
 * found on its items.
 */
#include "view/coating_cells.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_change.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::field_change;
using testing::RawCells;

// Takes the changes by value: the moves below empty this copy, so a case table passed in keeps its
// changes for the failure message.
MonitorRow changed_row(std::vector<FieldChange> changes) {
  MonitorRow row;
  row.status = "changed";
  row.raw_status = "changed";
  for (FieldChange& c : changes) row.changes.push_back(std::make_shared<FieldChange>(std::move(c)));
  return row;
}

MonitorRow row_of(std::string status) {
  MonitorRow row;
  row.status = std::move(status);
  return row;
}

class CoatingCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

// A plain TEST, outside the fixture: these functions get bare values and no field names to
// resolve.
TEST(CoatingPairTest, PairTextAndChange) {
  struct Case {
    Value old_v;
    Value new_v;
    std::string pair;
    bool changed;
  };
  // Both sides are normalised before they are compared: blanks become "-", a leading apostrophe
  // and leading zeros go, a decimal comma becomes a point and numbers keep three decimals, so
  // 12.3456 shows as 12.346. Letter case, the kind of dash and ё against е change the shown text
  // but do not count as a difference.
  const std::vector<Case> cases = {
      {Value(), Value(5), "-→5", true},
      {Value("'0012"), Value("12"), "12→12", false},
      {Value("RAL 9006"), Value("RAL 7035"), "RAL 9006→RAL 7035", true},
      {Value("RAL 9006"), Value("ral 9006"), "RAL 9006→ral 9006", false},
      {Value(" "), Value("-"), "-→-", false},
      {Value(), Value(""), "-→-", false},
      {Value(1.25), Value("1,250"), "1.25→1.25", false},
      {Value("12.3456"), Value(), "12.346→-", true},
      {Value("5"), Value(5.0), "5→5", false},
      {Value("1–2"), Value("1-2"), "1–2→1-2", false},
      {Value("ё"), Value("е"), "ё→е", false},
      {Value("a→b"), Value("a→b"), "a→b→a→b", true},  // the split falls at the first arrow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_text(c.old_v) + " / " + to_text(c.new_v));
    EXPECT_EQ(_monitor_pair_text(c.old_v, c.new_v), c.pair);
    // The comparison works on the joined text: "a→b" against itself reads "a→b→a→b", which splits
    // into "a" and "b→a→b" and so counts as changed.
    EXPECT_EQ(_monitor_pair_changed(c.old_v, c.new_v), c.changed);
  }
}

TEST(CoatingPairTest, CompactCoatingSystem) {
  // Parts between slashes are trimmed, and dashes beside a real part are dropped. A lone number is
  // no system and gives an empty text, yet "120 / 80" stays as two parts. For dashes alone the
  // spacing matters: "-/-/-" gives nothing, "- / -" comes back as it was.
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value("Грунт ГФ-021 / Эмаль ПФ-115"), "Грунт ГФ-021/Эмаль ПФ-115"},
      {Value("'АКЗ-1 / - / —"), "АКЗ-1"},
      {Value("120 / 80"), "120/80"},
      {Value("0,12"), ""},
      {Value("-/-/-"), ""},
      {Value("- / -"), "- / -"},
      {Value("—"), "—"},
      {Value("/"), ""},
      {Value(), ""},
      {Value(0), ""},
      {Value(false), ""},
      {Value(12.5), ""},
      {Value("  "), ""},
  };
  for (const auto& [raw, shortened] : cases) EXPECT_EQ(_compact_coating_system_value(raw), shortened) << to_text(raw);
}

TEST_F(CoatingCellsTest, CoatingCellOfAChangedRow) {
  const auto other = fake_item({{"profile_id", Value("km_kmd")}});
  // The profile is the first one found on the old, the new and the base item.
  const auto mto_new = fake_item({{"profile_id", Value(" KMD_MTO_AVEVA ")}},
                                 RawCells{{"RAL", Value("RAL 7035")}, {"Coating system", Value("Грунт / Эмаль Б")}});
  // Without a RAL cell, this item's coating system can stand in the cell even when the system
  // itself did not change.
  const auto mto_system_only = fake_item({{"profile_id", Value("kmd_mto_aveva")}},
                                         RawCells{{"Coating system", Value("Грунт / Эмаль Б")}});
  const FieldChange colour = field_change("RAL", Value("RAL 9006"), Value("RAL 7035"));
  const FieldChange system = field_change("Coating system", Value("Грунт / Эмаль А"), Value("Грунт / Эмаль Б"));
  struct Case {
    const char* what;
    std::vector<FieldChange> changes;
    // Borrowed from the local items above, which outlive the table.
    const BomItem* new_item;
    std::string cell;
  };
  // A colour pair shows RAL once, in front, and strips it from both values. With the MTO profile a
  // system change follows the colour after "; "; with the other profile the colour stands alone. A
  // system that is equal but for case shows its new value without an arrow. A colour equal as
  // shown gives no pair, but an area still does, as in 12→12.
  const std::vector<Case> cases = {
      {"colour", {colour}, other.get(), "RAL 9006→7035"},
      {"colour, MTO: the item's colour is no system", {colour}, mto_new.get(), "RAL 9006→7035"},
      {"colour and system", {colour, system}, other.get(), "RAL 9006→7035"},
      {"colour and system, MTO", {colour, system}, mto_new.get(), "RAL 9006→7035; Грунт/Эмаль А→Грунт/Эмаль Б"},
      {"system equal but for case", {field_change("Coating system", Value("Грунт / Эмаль"), Value("грунт / эмаль"))},
       other.get(), "грунт/эмаль"},
      {"colour equal as shown", {field_change("RAL", Value("9006"), Value("9006.0"))}, other.get(), ""},
      {"colour equal as shown, MTO", {field_change("RAL", Value("9006"), Value("9006.0"))}, mto_system_only.get(),
       "Грунт/Эмаль Б"},
      {"area", {field_change("Площадь под АКЗ", Value(10.5), Value(12))}, other.get(), "АКЗ 10.5→12 м²"},
      {"area equal as shown still shows", {field_change("Площадь под АКЗ", Value(12), Value("12,0"))}, other.get(),
       "АКЗ 12→12 м²"},
      {"painted area", {field_change("Painting qty", Value(3), Value(4))}, other.get(), "S 3→4 м²"},
      {"area, MTO: the system shows instead", {field_change("Площадь под АКЗ", Value(10.5), Value(12))},
       mto_system_only.get(), "Грунт/Эмаль Б"},
      {"colour from nothing", {field_change("RAL", Value(), Value("RAL 5015"))}, other.get(), "RAL -→5015"},
      {"two colours: the later wins",
       {colour, field_change("Цвет покрытия", Value("РАЛ 1000"), Value("РАЛ 2000"))}, other.get(), "RAL 1000→2000"},
      {"notes pass the colour test", {field_change("General notes", Value("a"), Value("b"))}, other.get(),
       "RAL a→b"},
      {"no coating change", {field_change("Кол-во", Value(1), Value(2))}, other.get(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MonitorRow row = changed_row(c.changes);
    // The same item serves as old, new and base, so the order of the profile search cannot affect
    // these cases; RowProfileIsTheOldItemsFirst covers it.
    EXPECT_EQ(_lkp_change_value(row, c.new_item, c.new_item, c.new_item), c.cell);
  }
}

TEST_F(CoatingCellsTest, RowProfileIsTheOldItemsFirst) {
  const auto plain = fake_item({{"profile_id", Value("km_kmd")}});
  const auto mto = fake_item({{"profile_id", Value("kmd_mto_aveva")}}, RawCells{{"Coating system", Value("Эмаль")}});
  const MonitorRow row = changed_row({field_change("RAL", Value("1000"), Value("2000"))});
  // The old item's profile wins, so the coating system of the new and base items stays out.
  EXPECT_EQ(_lkp_change_value(row, plain.get(), mto.get(), mto.get()), "RAL 1000→2000");
  // With no old item the search moves on to the new one, whose MTO profile adds the unchanged
  // system after the colour.
  EXPECT_EQ(_lkp_change_value(row, nullptr, mto.get(), mto.get()), "RAL 1000→2000; Эмаль");
}

TEST_F(CoatingCellsTest, StoredSemanticsDecideOverTheHeader) {
  // The header says nothing of coating, so only the stored semantics can bring this change into
  // the cell. They are filled by position: a new order of the members would shift the values.
  FieldChange c = field_change("Колонка 7", Value("A"), Value("B"),
                               std::make_shared<const FieldSemantics>(FieldSemantics{"coating_system", 4, "", "", "coating"}));
  const MonitorRow row = changed_row({c});
  // All three items may be null; the cell then rests on the row's changes alone.
  EXPECT_EQ(_lkp_change_value(row, nullptr, nullptr, nullptr), "A→B");
}

TEST_F(CoatingCellsTest, OtherRowsShowTheItemsOwnValues) {
  // The colour is stored as a bare number; the cell adds the RAL prefix itself.
  const auto item = fake_item({{"fire_resistance", Value("R45")}}, RawCells{{"RAL", Value(9006)}});
  for (const char* status : {"added", "removed", "unchanged"}) {
    const MonitorRow row = row_of(status);
    EXPECT_EQ(_lkp_change_value(row, nullptr, nullptr, item.get()), "RAL 9006") << status;
    EXPECT_EQ(_fire_change_value(row, nullptr, nullptr, item.get()), "R45") << status;
    // Without a base item there is no value to show, and the cell stays empty.
    EXPECT_EQ(_lkp_change_value(row, nullptr, nullptr, nullptr), "") << status;
    EXPECT_EQ(_fire_change_value(row, nullptr, nullptr, nullptr), "") << status;
  }
}

TEST_F(CoatingCellsTest, FireCellOfAChangedRow) {
  const auto item = fake_item({{"fire_resistance", Value("R45")}});
  struct Case {
    std::vector<FieldChange> changes;
    std::string cell;
  };
  // A missing old value reads "нет" here, not "-" as in the coating pairs. A change that is equal
  // but for case is passed over and the next one is tried, so "R 30" to "r 30" does not hide
  // R30→R60. When both sides are blank the cell is empty.
  const std::vector<Case> cases = {
      {{field_change("Предел огнестойкости", Value("R15"), Value("R45"))}, "R15→R45"},
      {{field_change("Предел огнестойкости", Value(), Value("R30"))}, "нет→R30"},
      {{field_change("Предел огнестойкости", Value(""), Value())}, ""},
      {{field_change("Предел огнестойкости", Value("R 30"), Value("r 30"))}, ""},
      {{field_change("Предел огнестойкости", Value("R 30"), Value("r 30")),
        field_change("Fire resistance", Value("R30"), Value("R60"))},
       "R30→R60"},
      {{field_change("Кол-во", Value(1), Value(2))}, ""},  // known fire resistance, but no change of it
  };
  for (const Case& c : cases) {
    const MonitorRow row = changed_row(c.changes);
    // The item's own R45 is on hand in each case, but a changed row does not fall back to it.
    EXPECT_EQ(_fire_change_value(row, item.get(), item.get(), item.get()), c.cell) << c.changes.front().field;
  }
}

}  // namespace
}  // namespace zelpan
