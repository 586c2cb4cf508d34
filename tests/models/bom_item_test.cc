/*
 * Lays rows of cells over a shared header table and checks how keys are looked up, then sends rows
 * through a binary archive and back. The rows refer to one table through a shared pointer, and the
 * archive must restore that sharing. Equal cell texts are shared as well, but only while a text
 * pool is in use during the read.
 */
#include "models/bom_item.h"

#include <gtest/gtest.h>

#include <sstream>

#include <cereal/archives/binary.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/vector.hpp>

namespace zelpan {
namespace {

TEST(RawFieldsTest, DuplicateHeaderKeepsFirstPlaceAndRightHandValue) {
  auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"марка", "масса", "марка", "ral"});
  const RawFields row = RawFields::from_columns(table, {Value("A-1"), Value(12.5), Value("A-2")});
  // Four headers with one repeated give three keys. The repeat writes "A-2" over "A-1" yet stays
  // at place 0.
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row.key_at(0), "марка");
  EXPECT_EQ(*row.find("марка"), Value("A-2"));
  EXPECT_EQ(*row.find("масса"), Value(12.5));
  // A known header without a cell gives a none value; an unknown header gives a null pointer.
  EXPECT_TRUE(row.find("ral")->is_none());  // the row is shorter than the header list
  EXPECT_EQ(row.find("нет"), nullptr);
  EXPECT_EQ(table->headers().size(), 4u);
}

// Rows read back while a pool is in use keep each distinct text once; without one every text is its own.
TEST(RawFieldsTest, RowsReadThroughAPoolShareEqualTexts) {
  auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"марка", "наименование", "масса"});
  const std::vector<RawFields> rows = {
      RawFields::from_columns(table, {Value("Б-1"), Value("Балка двутавровая"), Value(12.5)}),
      RawFields::from_columns(table, {Value("Б-2"), Value("Балка двутавровая"), Value(7)}),
      RawFields::from_columns(table, {Value("Б-1"), Value(), Value("Балка двутавровая")}),
  };
  std::ostringstream out;
  {
    cereal::BinaryOutputArchive ar(out);
    ar(rows);
  }
  for (const bool pooled : {false, true}) {
    SCOPED_TRACE(pooled);
    std::vector<RawFields> back;
    TextPool pool;
    {
      // The pool is in use only for this block, so it covers the read and nothing after it; a null
      // pointer stands for reading without a pool.
      const TextPool::Use use(pooled ? &pool : nullptr);
      std::istringstream in(out.str());
      cereal::BinaryInputArchive ar(in);
      ar(back);
    }
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_TRUE(std::equal(back[r].values().begin(), back[r].values().end(), rows[r].values().begin(),
                             rows[r].values().end()));
      EXPECT_EQ(back[r].table(), back[0].table());
    }
    // Compares the addresses of the texts, since their contents are equal in both rounds. Sharing
    // does not depend on the column: row 0 column 1 and row 2 column 2 hold the same text.
    const auto same = [](const Value& a, const Value& b) { return &a.as_text() == &b.as_text(); };
    EXPECT_EQ(same(back[0].value_at(1), back[1].value_at(1)), pooled);
    EXPECT_EQ(same(back[0].value_at(1), back[2].value_at(2)), pooled);
    EXPECT_EQ(same(back[0].value_at(0), back[2].value_at(0)), pooled);
    EXPECT_FALSE(same(back[0].value_at(0), back[1].value_at(0)));
  }
  EXPECT_EQ(TextPool::current(), nullptr);
}

}  // namespace
}  // namespace zelpan
