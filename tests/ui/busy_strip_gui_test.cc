// The busy strip: its geometry as a table, then the strip of a real window in both widget sets on the
// window's virtual clock (the animation's step and period, the flashes, resizing), and a screenshot of the
// strip in motion whose pixels show the segments where the geometry puts them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/gui/gui_support.h"
#include "support/gui/timed_window.h"
#include "ui/main_window.h"

namespace zelpan {

// Found by argument-dependent lookup in the record's own namespace.
std::ostream& operator<<(std::ostream& os, const MainWindow::BusyStripLine& l) {
  return os << "{ink " << static_cast<int>(l.ink) << ", " << l.x0 << ".." << l.x1 << " at " << l.y << "}";
}

namespace {

namespace fs = std::filesystem;
using Ink = MainWindow::BusyStripInk;
using Line = MainWindow::BusyStripLine;
using testing::TimedWindow;
using tk::WidgetSet;

TEST(BusyStripGeometryTest, SegmentGapAndTravelFollowTheWidth) {
  struct Case {
    long long width;
    MainWindow::BusyStripMetrics metrics;
  };
  const std::vector<Case> cases = {
      {4, {72, 54, 328}},         // the narrowest strip keeps the minimum sizes
      {400, {72, 54, 724}},       //
      {456, {72, 54, 780}},       // 72.96 is still 72
      {457, {73, 54, 784}},       // the segment grows with the width, the gap not yet
      {1000, {160, 99, 1678}},    //
      {1600, {256, 158, 2684}},   //
      {1920, {307, 190, 3221}},   // int(1920 * 0.16) and int(307 * 0.62), fractions dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindow::_busy_strip_metrics(c.width), c.metrics) << c.width;
  }
}

TEST(BusyStripGeometryTest, LinesOfOneFrame) {
  struct Case {
    const char* name;
    const char* mode;
    long long width, height;
    double phase;
    std::vector<Line> lines;
  };
  const std::vector<Case> cases = {
      {"idle: the base line alone", "idle", 400, 4, 300, {{Ink::kBase, 2, 398, 2}}},
      {"success over the base line", "success", 400, 4, 300, {{Ink::kBase, 2, 398, 2}, {Ink::kSuccess, 2, 398, 2}}},
      {"error over the base line", "error", 400, 4, 0, {{Ink::kBase, 2, 398, 2}, {Ink::kError, 2, 398, 2}}},
      {"first busy frame: the leading segment enters", "busy", 400, 4, 14,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 14, 2}}},
      {"all three segments, the trailing one clipped at the left", "busy", 400, 4, 300,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 228, 300, 2}, {Ink::kSegment1, 102, 174, 2},
        {Ink::kSegment2, 2, 48, 2}}},
      {"the leading segment has left", "busy", 400, 4, 500,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment1, 302, 374, 2}, {Ink::kSegment2, 176, 248, 2}}},
      {"the trailing segment clipped at the right", "busy", 400, 4, 700,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment2, 376, 398, 2}}},
      {"at the full travel the strip is empty again", "busy", 400, 4, 724, {{Ink::kBase, 2, 398, 2}}},
      {"the phase wraps after the travel", "busy", 400, 4, 724 + 14, {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 14, 2}}},
      {"fractions of a pixel stay", "busy", 400, 4, 20.5, {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 20.5, 2}}},
      {"a wide strip", "busy", 1600, 4, 1000,
       {{Ink::kBase, 2, 1598, 2}, {Ink::kSegment0, 744, 1000, 2}, {Ink::kSegment1, 330, 586, 2},
        {Ink::kSegment2, 2, 172, 2}}},
      {"a canvas not laid out yet counts as 4 pixels", "busy", 1, 1, 14,
       {{Ink::kBase, 2, 2, 2}, {Ink::kSegment0, 2, 2, 2}}},
      {"a taller canvas draws at half its height", "idle", 400, 11, 0, {{Ink::kBase, 2, 398, 5}}},
      {"any other mode draws the segments", "other", 400, 4, 14, {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 14, 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindow::_busy_strip_lines(c.mode, c.width, c.height, c.phase), c.lines) << c.name;
  }
}

// One line item of the canvas as drawn.
struct Drawn {
  std::vector<double> coords;
  std::string fill;
  bool operator==(const Drawn&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  os << d.fill << " [";
  for (double c : d.coords) os << " " << c;
  return os << " ]";
}

std::vector<Drawn> drawn(const tk::Widget& canvas) {
  std::vector<Drawn> out;
  for (const tk::Obj& id : canvas.call("find", {"all"}).elements()) {
    EXPECT_EQ(canvas.call("type", {id}).str(), "line");
    EXPECT_EQ(canvas.call("itemcget", {id, "-width"}).as_double(), 2.0);
    EXPECT_EQ(canvas.call("itemcget", {id, "-capstyle"}).str(), "round");
    Drawn d;
    for (const tk::Obj& c : canvas.call("coords", {id}).elements()) d.coords.push_back(c.as_double());
    d.fill = canvas.call("itemcget", {id, "-fill"}).str();
    out.push_back(d);
  }
  return out;
}

class BusyStripTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void build(const std::string& display = {}) { tw_ = std::make_unique<TimedWindow>(GetParam(), display); }
  void SetUp() override { build(); }
  void TearDown() override { tw_.reset(); }

  MainWindow& w() { return tw_->w(); }
  testing::ManualScheduler& time() { return tw_->time(); }
  long long canvas_width() { return w().busy_indicator.winfo("width"); }
  // What the canvas should show now, by the geometry and the palette.
  std::vector<Drawn> expected() {
    std::vector<Drawn> out;
    for (const Line& l : MainWindow::_busy_strip_lines(w()._busy_indicator_mode, canvas_width(),
                                                       w().busy_indicator.winfo("height"), w()._busy_indicator_phase)) {
      const auto y = static_cast<double>(l.y);
      out.push_back({{l.x0, y, l.x1, y}, w()._busy_strip_colour(l.ink)});
    }
    return out;
  }

  std::unique_ptr<TimedWindow> tw_;
};

// The strip sits between the file panel and the results, 4 pixels high, with the palette's colours.
TEST_P(BusyStripTest, FourPixelStripUnderTheFilePanelInThePalette) {
  const tk::Widget holder = w().busy_indicator_holder;
  const tk::Widget canvas = w().busy_indicator;
  EXPECT_EQ(canvas.winfo_text("class"), "Canvas");
  EXPECT_EQ(canvas.winfo_text("parent"), holder.path());
  EXPECT_EQ(canvas.winfo("height"), 4);
  EXPECT_EQ(holder.winfo("height"), 4);
  EXPECT_EQ(canvas.cget("-highlightthickness").as_int(), 0);
  EXPECT_EQ(canvas.cget("-bd").as_int(), 0);
  EXPECT_EQ(canvas.cget("-relief").str(), "flat");
  EXPECT_EQ(canvas.cget("-bg").str(), "#0d0c0b");
  EXPECT_EQ(canvas.winfo("width"), holder.winfo("width"));
  tk::Interp& interp = tw_->interp();
  const tk::Obj info = interp.call({"pack", "info", holder.path()});
  const std::string main_frame = holder.winfo_text("parent");
  std::vector<std::string> order = interp.call({"pack", "slaves", main_frame}).strings();
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1], holder.path());
  EXPECT_EQ(order[2], w().result_frame.path());
  EXPECT_EQ(interp.call({"dict", "get", info, "-pady"}).str(), "3 5");
  EXPECT_EQ(interp.call({"dict", "get", info, "-fill"}).str(), "x");

  EXPECT_EQ(w()._busy_strip_colour(Ink::kBase), "#4f637a");
  EXPECT_EQ(w()._busy_strip_colour(Ink::kSegment0), "#5477b6");
  EXPECT_EQ(w()._busy_strip_colour(Ink::kSegment1), "#aac1dc");
  EXPECT_EQ(w()._busy_strip_colour(Ink::kSegment2), "#5b81ba");
  EXPECT_EQ(w()._busy_strip_colour(Ink::kSuccess), "#4fd186");
  EXPECT_EQ(w()._busy_strip_colour(Ink::kError), "#ff6b6b");

  const double right = static_cast<double>(canvas_width() - 2);
  EXPECT_EQ(drawn(canvas), (std::vector<Drawn>{{{2, 2, right, 2}, "#4f637a"}}));
}

// Busy: one frame at once (phase 14), then a step of 14 pixels every 45 ms, redrawn each time.
TEST_P(BusyStripTest, AnimationStepsFourteenPixelsEvery45Ms) {
  w()._set_busy_indicator_mode("busy");
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0);
  EXPECT_EQ(drawn(w().busy_indicator), expected());
  EXPECT_EQ(drawn(w().busy_indicator).size(), 2u);
  EXPECT_EQ(time().pending_delays(), (std::vector<std::int64_t>{45}));
  time().advance(44);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0);
  time().advance(1);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 28.0);
  time().advance(45 * 60);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0 * 62);
  EXPECT_EQ(drawn(w().busy_indicator), expected());
  EXPECT_EQ(drawn(w().busy_indicator).size(), 4u);  // 868 pixels in: all three segments show
  EXPECT_EQ(time().pending(), 1u);

  // A tick that finds another mode redraws once and stops.
  w()._busy_indicator_mode = "idle";
  time().advance(45);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 14.0 * 62);
  EXPECT_EQ(drawn(w().busy_indicator).size(), 1u);
  EXPECT_EQ(time().pending(), 0u);
}

// A flash shows its colour over the base line for 700 ms, then the strip rests on its own.
TEST_P(BusyStripTest, FlashesReturnToIdleAfter700Ms) {
  for (const char* mode : {"success", "error"}) {
    SCOPED_TRACE(mode);
    w()._set_busy_indicator_mode("busy");
    time().advance(450);
    w()._set_busy_indicator_mode(mode);
    const std::vector<Drawn> flash = drawn(w().busy_indicator);
    ASSERT_EQ(flash.size(), 2u);
    EXPECT_EQ(flash[1].fill, std::string(mode) == "success" ? "#4fd186" : "#ff6b6b");
    EXPECT_EQ(flash, expected());
    EXPECT_EQ(time().pending_delays(), (std::vector<std::int64_t>{700}));
    time().advance(699);
    EXPECT_EQ(w()._busy_indicator_mode, mode);
    time().advance(1);
    EXPECT_EQ(w()._busy_indicator_mode, "idle");
    EXPECT_EQ(drawn(w().busy_indicator), expected());
    EXPECT_EQ(drawn(w().busy_indicator).size(), 1u);
    EXPECT_EQ(time().pending(), 0u);
  }
  // Ending with "idle" takes the segments away and shows no flash.
  w()._set_busy_indicator_mode("busy");
  w()._set_busy_indicator_mode("idle");
  EXPECT_EQ(drawn(w().busy_indicator).size(), 1u);
  EXPECT_EQ(time().pending(), 0u);
}

// A resize redraws at the new width with the same phase; the segment sizes follow the width.
TEST_P(BusyStripTest, ResizeRedrawsAtTheNewWidthWithTheSamePhase) {
  w()._set_busy_indicator_mode("busy");
  time().advance(45 * 40);
  const double phase = w()._busy_indicator_phase;
  const long long before = canvas_width();
  w().root.geometry("1400x860");
  tw_->update();
  ASSERT_LT(canvas_width(), before);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, phase);
  EXPECT_EQ(drawn(w().busy_indicator), expected());
}

// Without a canvas the mode changes still keep the phase and the timers.
TEST_P(BusyStripTest, WithoutCanvasModesOnlyManageTheTimers) {
  const tk::Widget canvas = w().busy_indicator;
  w().busy_indicator = tk::Widget();
  w()._set_busy_indicator_mode("busy");
  time().advance(90);
  EXPECT_DOUBLE_EQ(w()._busy_indicator_phase, 42.0);
  w()._set_busy_indicator_mode("error");
  EXPECT_EQ(time().pending_delays(), (std::vector<std::int64_t>{700}));
  EXPECT_EQ(drawn(canvas).size(), 1u);  // the idle frame drawn at creation
}

// A busy window on a screen of its own: the screenshot's pixels on the strip's line carry each segment's
// colour in the middle of where the geometry puts it, and the base line's colour between them.
TEST_P(BusyStripTest, ScreenshotShowsTheSegmentsInMotion) {
  const std::string display = testing::private_display();
  tw_.reset();
  build(display);
  tw_->update();
  w()._begin_busy();
  const long long width = canvas_width();
  ASSERT_GT(width, 1000);
  // A phase with all three segments on the strip.
  const MainWindow::BusyStripMetrics m = MainWindow::_busy_strip_metrics(width);
  const double target = 2.0 * static_cast<double>(m.segment + m.gap) + 0.6 * static_cast<double>(m.segment);
  while (w()._busy_indicator_phase < target) time().advance(45);
  tw_->update();
  const std::vector<Line> lines =
      MainWindow::_busy_strip_lines("busy", width, 4, w()._busy_indicator_phase);
  ASSERT_EQ(lines.size(), 4u);

  const fs::path shot =
      testing::screenshot(display, std::string("busy_strip_") + std::string(tk::widget_set_name(GetParam())));
  tk::Interp& interp = tw_->interp();
  const std::string image = interp.call({"image", "create", "photo", "-file", shot.string()}).str();
  const long long left = w().busy_indicator.winfo("rootx");
  const long long top = w().busy_indicator.winfo("rooty");
  auto pixel = [&](double x, long long y) {
    char hex[8];
    const std::vector<tk::Obj> rgb =
        interp.call({image, "get", left + static_cast<long long>(x), top + y}).elements();
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(rgb.at(0).as_int()),
                  static_cast<int>(rgb.at(1).as_int()), static_cast<int>(rgb.at(2).as_int()));
    return std::string(hex);
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(pixel((lines[i].x0 + lines[i].x1) / 2, 2), w()._busy_strip_colour(lines[i].ink)) << lines[i];
  }
  // Between the leading segment and the one behind it lies the bare base line.
  EXPECT_EQ(pixel((lines[1].x0 + lines[2].x1) / 2, 2), w()._busy_strip_colour(Ink::kBase));
  interp.call({"image", "delete", image});
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, BusyStripTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

}  // namespace
}  // namespace zelpan
