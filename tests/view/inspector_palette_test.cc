/*
 * Checks the inspector's tag styles, its legend, its separator widths and the state that holds the
 * current conclusion. The legend test looks its colours up in the same style table that the first
 * test ties to the tag vocabulary, so a colour changed in one place but not the other makes it
 * fail. The state tests need no widget and work on plain values.
 */
#include "view/inspector_palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/inspector_state.h"

namespace zelpan {
namespace {

TEST(InspectorPaletteTest, TagsConfiguredInVocabularyOrderExceptSummaryNegative) {
  // The table has one entry fewer than the vocabulary and the loop compares by index, so the tag
  // without a style must stand last in kInspectorTags.
  ASSERT_EQ(kInspectorTagStyles.size() + 1, kInspectorTags.size());
  for (std::size_t i = 0; i < kInspectorTagStyles.size(); ++i) EXPECT_EQ(kInspectorTagStyles[i].tag, kInspectorTags[i]);
  EXPECT_EQ(inspector_tag_style(inspector_tag::kSummaryNegative), nullptr);

  // Risk words and positive figures take the box's 14-point font; headings and details their own 11 points.
  for (std::string_view tag : {inspector_tag::kRiskCritical, inspector_tag::kRiskHigh, inspector_tag::kRiskInfo,
                               inspector_tag::kSummaryPositive}) {
    EXPECT_FALSE(inspector_tag_style(tag)->font.has_value()) << tag;
  }
  const InspectorTagStyle* detail = inspector_tag_style(inspector_tag::kDetailText);
  EXPECT_EQ(detail->colour, "#C0C8D4");
  EXPECT_EQ(detail->font->size, 11);
  EXPECT_FALSE(detail->font->bold);
  EXPECT_EQ(inspector_tag_style(inspector_tag::kRiskHigh)->colour, "#D98C3B");
  EXPECT_EQ(inspector_tag_style(inspector_tag::kSummaryHeader)->colour, kInspectorForeground);
  EXPECT_TRUE(inspector_tag_style(inspector_tag::kBlockFire)->font->bold);
}

TEST(InspectorPaletteTest, LegendRepeatsTheBlockTitleColours) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < _LEGEND_DATA.size(); ++i) {
    labels.push_back(legend_label_text(_LEGEND_DATA[i]));
    const InspectorTagStyle* style = inspector_tag_style(kLegendBlockTags[i]);
    // Stops the test before the next line would dereference a missing style.
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(_LEGEND_DATA[i].colour, style->colour) << labels.back();
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"1 Документация", "2 Масса", "3 Переработка", "4 Покрытие",
                                              "5 Огнезащита"}));
  EXPECT_EQ(_LEGEND_DATA[2].colour, "#E05252");
}

TEST(InspectorPaletteTest, SeparatorWidths) {
  // At insertion 30 comes off the width, with a floor of 100: 500 gives 470 and 1 gives 100. Zero
  // gives 270, as a width of 300 would.
  EXPECT_EQ(_sep_width_at_insert(1), 100);  // before the box is laid out
  EXPECT_EQ(_sep_width_at_insert(0), 270);
  EXPECT_EQ(_sep_width_at_insert(std::nullopt), 280);
  EXPECT_EQ(_sep_width_at_insert(500), 470);
  // On resize the same 30 comes off but the floor is 40: 60 would leave 30 and is raised, while
  // 430 gives 400.
  EXPECT_EQ(_sep_width_on_resize(60), 40);
  EXPECT_EQ(_sep_width_on_resize(10), 40);
  EXPECT_EQ(_sep_width_on_resize(430), 400);
}

TEST(InspectorStateTest, ClearForgetsTheConclusionAndTheSummary) {
  InspectorContentState state;
  EXPECT_FALSE(state.can_export());
  state.store({{InspectorChunk::sep()}, "Заключение инспектора по марке Б-1", "Заключение по выбранной марке",
               AnalysisReport{}});
  // Kept apart from the stored conclusion, so clear() has to reset both.
  state.revision_summary_report = RevisionSummaryReport{};
  EXPECT_TRUE(state.can_export());
  state.clear();
  EXPECT_FALSE(state.can_export());
  EXPECT_TRUE(state.current.title.empty());
  EXPECT_TRUE(state.current.mode.empty());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(state.current.report));
  EXPECT_FALSE(state.revision_summary_report.has_value());
}

TEST(InspectorStateTest, ProfileIdPrefersRevisionOne) {
  RunState run;
  EXPECT_EQ(inspector_profile_id(run), std::nullopt);
  run.rev02.profile_id = "hardware_bom";
  run.rev01.profile_id = "";
  // An empty rev01 id counts as absent, so the id of rev02 is taken.
  EXPECT_EQ(inspector_profile_id(run), "hardware_bom");
  run.rev01.profile_id = "km_kmd";
  EXPECT_EQ(inspector_profile_id(run), "km_kmd");
  run.rev01.profile_id = std::nullopt;
  run.rev02.profile_id = "";
  EXPECT_EQ(inspector_profile_id(run), std::nullopt);
}

}  // namespace
}  // namespace zelpan
