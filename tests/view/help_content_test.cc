/*
 * Checks that the two accents passed in reach their own help sections while the last section keeps
 * a fixed colour, and that multi-line bodies and the status entries come through complete.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "view/help_content.h"

namespace zelpan {
namespace {

TEST(HelpContentTest, SectionsTakeTheirAccentsAndKeepTheirLineBreaks) {
  const std::vector<HelpSection> sections = _help_sections("#111111", "#222222");
  ASSERT_EQ(sections.size(), 8u);
  EXPECT_EQ(sections[0].title, "Назначение");
  EXPECT_EQ(sections[1].accent, "#111111");
  EXPECT_EQ(sections[4].accent, "#222222");
  EXPECT_EQ(sections[7].accent, "#E05252");
  // Four newlines with none at the end make five lines of text.
  for (std::size_t i : {1u, 4u}) {
    EXPECT_EQ(std::count(sections[i].body.begin(), sections[i].body.end(), '\n'), 4) << i;
    EXPECT_NE(sections[i].body.back(), '\n');
  }
  const std::vector<HelpStatusItem> statuses = _help_status_items();
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[3].title, "Без изменений");
  EXPECT_EQ(statuses[1].colour, "#ff6b6b");
}

}  // namespace
}  // namespace zelpan
