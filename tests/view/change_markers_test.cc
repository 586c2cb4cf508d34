/*
 * Checks how a monitor row becomes a short text of change labels. The statuses added, removed and
 * unchanged give a fixed text, empty for the last; a changed row gathers the labels of its field
 * changes, drops repeats and sorts them by rank. A label comes from the semantics stored with the
 * change and, where these are absent or give none, from the column header.
 */
#include "view/change_markers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/field_change.h"
#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using testing::field_change;

FieldSemanticsPtr meaning(std::string canonical, std::string group = {}) {
  FieldSemantics s;
  s.canonical = std::move(canonical);
  s.group = std::move(group);
  s.block_id = 1;
  return std::make_shared<const FieldSemantics>(s);
}

MonitorRow row_with(std::string status, std::vector<FieldChange> changes = {}) {
  MonitorRow row;
  row.status = std::move(status);
  // The list came in by value, so moving out of it leaves the caller's changes whole.
  for (FieldChange& c : changes) row.changes.push_back(std::make_shared<FieldChange>(std::move(c)));
  return row;
}

// The values 1 and 2 differ, so the change is a real one whatever meaning it carries.
FieldChange with_meaning(std::string canonical, std::string group = {}, std::string field = "Колонка") {
  return field_change(std::move(field), Value(1), Value(2), meaning(std::move(canonical), std::move(group)));
}

// googletest calls SetUp before each test of the fixture, so a test that relies on this directory
// has to be a TEST_F.
class ChangeMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

TEST_F(ChangeMarkersTest, RowTexts) {
  EXPECT_EQ(_short_change_markers(row_with("added")), "Новая");
  EXPECT_EQ(_short_change_markers(row_with("removed")), "Удалена");
  EXPECT_EQ(_short_change_markers(row_with("unchanged")), "");
  // A changed row without field changes still gets a general text, not a blank.
  EXPECT_EQ(_short_change_markers(row_with("changed")), "Изм.");
  // Each label once, in rank order.
  EXPECT_EQ(_short_change_markers(row_with("changed", {with_meaning("quantity"), with_meaning("weight_total"),
                                                       with_meaning("mark"), with_meaning("quantity")})),
            "Марка, Кол, Вес");
  // Repeats are dropped by label, not by meaning: two different groups give the same label here,
  // and it shows once.
  EXPECT_EQ(_short_change_markers(row_with("changed", {with_meaning("x", "meta"), with_meaning("y", "reference")})),
            "Док.");
}

TEST_F(ChangeMarkersTest, MarkersLeaveTheSharedChangesAsTheyAre) {
  // This change carries no semantics, so the label has to be worked out from the header. The row
  // holds its changes by shared pointer; storing the result in them would alter them for every
  // other holder.
  const MonitorRow row = row_with("changed", {field_change("Масса", Value(1), Value(2))});
  EXPECT_EQ(_short_change_markers(row), "Вес");
  EXPECT_EQ(row.changes.front()->semantic, nullptr);
  EXPECT_FALSE(row.changes.front()->semantic_event.has_value());
}

TEST_F(ChangeMarkersTest, SemanticRules) {
  struct Case {
    const char* canonical;
    const char* group;
    const char* label;
  };
  // The group can outrank the canonical name: weight_total gives "Вес" without a group, as in
  // RowTexts, but "Док." in the group reference.
  const Case cases[] = {
      {"reference_structure", "", "Док."},  {"weight_total", "reference", "Док."},
      {"drawing_revision", "", "Рев."},     {"other", "revision", "Рев."},
      {"dp", "", "DP"},                     {"drawing_number", "", "Черт."},
      {"weld_weight", "", "Вес"},           {"weight_net", "", "Вес"},
      {"dimensions", "", "Габ."},           {"main_profile", "", "Проф."},
      {"material", "", "Мат."},             {"steel_grade", "", "Сталь"},
      {"length", "", "Длина"},              {"package_thickness", "", "Пакет"},
      {"primer_area", "", "Пл. АКЗ"},       {"unpainted_area", "", "Пл. ЛКП"},
      {"ral", "", "ЛКП"},                   {"fire_limit", "", "ОГЗ"},
      {"fire_area", "", "Пл. ОГЗ"},         {"system_id", "identity", "Док."},
  };
  for (const Case& c : cases) {
    // The header says "вес" but the semantics decide.
    EXPECT_EQ(short_change_label(with_meaning(c.canonical, c.group, "Вес")), c.label) << c.canonical;
  }
  // Semantics that give no label leave it to the header.
  EXPECT_EQ(short_change_label(with_meaning("notes", "other", "Вес")), "Вес");
}

TEST_F(ChangeMarkersTest, HeaderRules) {
  // Where a header fits several rules, their order decides: "кол-во" alone is "Кол", but with "под
  // акз" it is "Пл. АКЗ", and "фактич. вес листа" goes to "Габ." although it names a weight. A
  // bare "rev" is "Док."; with a word before it or a number after it, "Рев.". The empty header
  // ends at "Док.".
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"фактич. вес листа", "Габ."},
      {"длина главного элемента", "Длина"},
      {"вес 1 п/м отправочной марки, кг", "Док."},
      {"масса сварки", "Вес"},
      {"rev", "Док."},
      {"drawing rev", "Рев."},
      {"rev. 2", "Рев."},
      {"тип огз", "Пл. ОГЗ"},
      {"painting qty (m2)", "Пл. АКЗ"},
      {"кол-во под акз", "Пл. АКЗ"},
      {"кол-во", "Кол"},
      {"система лкп", "ЛКП"},
      {"fire resistance", "ОГЗ"},
      {"weight per meter", "Док."},
      {"dp 2", "DP"},
      {"номер", "Черт."},
      {"mark no", "Марка"},
      {"", "Док."},
  };
  for (const auto& [nf, label] : cases) EXPECT_EQ(header_change_label(nf), label) << nf;
}

TEST_F(ChangeMarkersTest, WithoutStoredSemanticsTheHeaderIsResolved) {
  EXPECT_EQ(short_change_label(field_change("Кол-во", Value(1), Value(2))), "Кол");
  EXPECT_EQ(short_change_label(field_change("", Value(1), Value(2))), "Док.");
  // The rank sets a label's place in the joined text; an unknown label gets 999 and so sorts
  // behind this one.
  EXPECT_EQ(change_label_rank("Пл. АКЗ"), 128);
  EXPECT_EQ(change_label_rank("???"), 999);
}

}  // namespace
}  // namespace zelpan
