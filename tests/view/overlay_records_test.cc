/*
 * Checks the rules that decide when the empty-monitor overlay shows, which texts it carries and
 * whether a point hits a rectangle. The two revision flags select the texts, and a run state is
 * reduced to those flags by whether each revision's item list holds anything. Visibility depends
 * separately on whether a result is stored, and the hit test works on plain coordinates.
 */
#include "view/overlay_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace zelpan {
namespace {

TEST(EmptyMonitorStateTest, TextsFollowTheLoadedRevisions) {
  const std::string waiting_title = "СИСТЕМА ОЖИДАЕТ РЕВИЗИИ";
  const std::string waiting_sub = "Загрузите две ведомости для анализа изменений.";
  struct Case {
    bool rev01, rev02;
    EmptyMonitorState state;
  };
  const std::vector<Case> cases = {
      {true,
       true,
       {true, true, "ФАЙЛЫ ГОТОВЫ К СРАВНЕНИЮ",
        "Запустите сравнение ревизий \u2014 монитор сформирует таблицу изменений.", "READY"}},
      {true,
       false,
       {true, false, "БАЗОВАЯ РЕВИЗИЯ ПРИНЯТА", "Rev01 загружена. Ожидается актуальная Rev02.", "REV01 OK"}},
      // Rev02 alone keeps its flag for the card but the texts of no revision.
      {false, true, {false, true, waiting_title, waiting_sub, "STANDBY"}},
      {false, false, {false, false, waiting_title, waiting_sub, "STANDBY"}},
  };
  for (const Case& c : cases) {
    // The whole record is compared, so a wrong flag fails even where the texts match; a failure
    // prints the flags as digits, such as 10 for Rev01 alone.
    EXPECT_EQ(_empty_monitor_state(c.rev01, c.rev02), c.state) << c.rev01 << c.rev02;
  }
}

TEST(EmptyMonitorStateTest, ReadFromTheRunState) {
  RunState state;
  EXPECT_EQ(_empty_monitor_state(state).center_state, "STANDBY");
  // A null entry is enough: being loaded means a non-empty list, so the entries must not be
  // dereferenced.
  state.rev02.items.push_back(nullptr);
  const EmptyMonitorState only_rev02 = _empty_monitor_state(state);
  EXPECT_FALSE(only_rev02.rev01_loaded);
  EXPECT_TRUE(only_rev02.rev02_loaded);
  EXPECT_EQ(only_rev02.center_state, "STANDBY");
  // Rev02's entry is still in place, so this goes straight to READY without passing REV01 OK.
  state.rev01.items.push_back(nullptr);
  EXPECT_EQ(_empty_monitor_state(state).center_state, "READY");
}

TEST(EmptyMonitorStateTest, AnyResultHidesTheOverlay) {
  RunState state;
  EXPECT_TRUE(_empty_monitor_visible(state));
  // A comparison that found nothing at all is still a result.
  state.last_results = std::make_shared<ComparisonResult>();
  EXPECT_FALSE(_empty_monitor_visible(state));
  // Visibility is worked out afresh from the state, so dropping the result brings the overlay
  // back.
  state.last_results.reset();
  EXPECT_TRUE(_empty_monitor_visible(state));
}

TEST(OverlayRectTest, PointInRectCountsEveryEdgeAndNeverNormalises) {
  const OverlayRect r{10, 20, 30, 40};
  struct Case {
    double x, y;
    std::optional<OverlayRect> rect;
    bool inside;
  };
  // Coordinates must be compared as fractions: cutting 40.5 down to 40 would put that point on the
  // bottom edge and count it as inside.
  const std::vector<Case> cases = {
      {20, 30, r, true},     // inside
      {10, 30, r, true},     // left edge
      {30, 30, r, true},     // right edge
      {20, 20, r, true},     // top edge
      {20, 40, r, true},     // bottom edge
      {10, 20, r, true},     // corner
      {9.5, 30, r, false},   // just left of it
      {20, 40.5, r, false},  // just below it
      {31, 30, r, false},
      {20, 30, OverlayRect{30, 20, 10, 40}, false},  // reversed x: contains nothing
      {20, 30, OverlayRect{10, 40, 30, 20}, false},  // reversed y
      {20, 30, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_point_in_rect(c.x, c.y, c.rect), c.inside) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace zelpan
