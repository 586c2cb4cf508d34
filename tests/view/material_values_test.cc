#include "view/material_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::RawCells;

class MaterialValuesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

TEST_F(MaterialValuesTest, MaterialFromAttributesThenHeaderWords) {
  const RawCells grade_column = {{"Материал", Value(" ")}, {"Марка стали", Value("  С345 ")}};
  EXPECT_EQ(_material_value(fake_item({{"material", Value(" S355 ")}}, grade_column).get()), "S355");
  EXPECT_EQ(_material_value(fake_item({{"material", Value("")}, {"steel_grade", Value("C245")}}).get()), "C245");
  // A blank "Материал" column is all the first word set sees; the second finds the grade.
  EXPECT_EQ(_material_value(fake_item({}, grade_column).get()), "С345");
  // Only the first column holding "материал" counts for that set.
  const RawCells two = {{"Материал", Value()}, {"Материал 2", Value("09Г2С")}};
  EXPECT_EQ(_material_value(fake_item({}, two).get()), "");
  EXPECT_EQ(_material_value(fake_item({}, RawCells{{"Сталь", Value("Ст3")}}).get()), "Ст3");
  EXPECT_EQ(_material_value(nullptr), "");
}

TEST_F(MaterialValuesTest, ColourColumnsGiveRalDesignations) {
  EXPECT_EQ(_lkp_value(fake_item({}, RawCells{{"RAL", Value(9006)}}).get()), "RAL 9006");
  EXPECT_EQ(_lkp_value(fake_item({}, RawCells{{"RAL", Value("ral 9006")}}).get()), "ral 9006");
  EXPECT_EQ(_lkp_value(fake_item({}, RawCells{{"RAL", Value("RAL9006")}}).get()), "RAL RAL9006");
  EXPECT_EQ(_lkp_value(fake_item({}, RawCells{{"RAL", Value("РАЛ 9006")}}).get()), "RAL РАЛ 9006");
  // "ral" inside a longer word matches as well.
  EXPECT_EQ(_lkp_value(fake_item({}, RawCells{{"General notes", Value("x")}}).get()), "RAL x");
}

TEST_F(MaterialValuesTest, SemanticPassTakesTheFirstCoatingColumn) {
  struct Case {
    RawCells cells;
    std::string coating;
  };
  const std::vector<Case> cases = {
      {{{"Марка", Value("A")}, {"Площадь под АКЗ", Value(12.5)}}, "АКЗ 12.5 м²"},
      {{{"Площадь под АКЗ", Value(12.0)}}, "АКЗ 12 м²"},
      // The painted area stands before a colour column that only its meaning reveals.
      {{{"Painting qty", Value("7,25")}, {"Colour", Value("7035")}}, "S 7.25 м²"},
      {{{"Colour", Value("7035")}}, "RAL 7035"},
      {{{"Тип покрытия", Value("'Грунт / Эмаль")}}, "Грунт/Эмаль"},
      // A coating system of digits only ends the search empty.
      {{{"Тип покрытия", Value("120")}, {"Colour", Value("7035")}}, ""},
      // Empty cells are passed over in both passes.
      {{{"RAL", Value()}, {"Colour", Value(" ")}, {"Площадь под АКЗ", Value()}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells.front().first);
    EXPECT_EQ(_lkp_value(fake_item({}, c.cells).get()), c.coating);
  }
  EXPECT_EQ(_lkp_value(nullptr), "");
}

}  // namespace
}  // namespace zelpan
