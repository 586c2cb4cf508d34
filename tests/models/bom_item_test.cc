#include "models/bom_item.h"

#include <gtest/gtest.h>

namespace zelpan {
namespace {

TEST(RawFieldsTest, DuplicateHeaderKeepsFirstPlaceAndRightHandValue) {
  auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"марка", "масса", "марка", "ral"});
  const RawFields row = RawFields::from_columns(table, {Value("A-1"), Value(12.5), Value("A-2")});
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row.key_at(0), "марка");
  EXPECT_EQ(*row.find("марка"), Value("A-2"));
  EXPECT_EQ(*row.find("масса"), Value(12.5));
  EXPECT_TRUE(row.find("ral")->is_none());  // the row is shorter than the header list
  EXPECT_EQ(row.find("нет"), nullptr);
  EXPECT_EQ(table->headers().size(), 4u);
}

}  // namespace
}  // namespace zelpan
