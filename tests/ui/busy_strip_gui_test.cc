// The busy strip of a real window in both widget sets on the window's virtual clock (the animation's step
// and period, the flashes, resizing), and a screenshot of the strip in motion whose pixels show the
// segments where the geometry puts them. The geometry itself is tested in view/busy_strip_test.cc.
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
#include "support/gui/window_probes.h"
#include "ui/busy_state.h"
#include "view/busy_strip.h"

namespace zelpan {

// Found by argument-dependent lookup in the record's own namespace.
std::ostream& operator<<(std::ostream& os, const BusyStripLine& l) {
  return os << "{ink " << static_cast<int>(l.ink) << ", " << l.x0 << ".." << l.x1 << " at " << l.y << "}";
}

namespace {

namespace fs = std::filesystem;
using Ink = BusyStripInk;
using Line = BusyStripLine;
using testing::TimedWindow;
using tk::WidgetSet;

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
  // A window whose start-up jobs (the pane layout, the guide) are done.
  void build(const std::string& display = {}) {
    tw_ = std::make_unique<TimedWindow>(GetParam(), display);
    tw_->time().advance(1000);
  }
  void SetUp() override { build(); }
  void TearDown() override { tw_.reset(); }

  BusyState& busy() { return tw_->probe().busy(); }
  const tk::Widget& strip() { return busy().strip(); }
  testing::ManualScheduler& time() { return tw_->time(); }
  long long canvas_width() { return strip().winfo("width"); }
  // What the canvas should show now, by the geometry and the palette.
  std::vector<Drawn> expected() {
    std::vector<Drawn> out;
    for (const Line& l :
         _busy_strip_lines(busy().strip_mode(), canvas_width(), strip().winfo("height"), busy().strip_phase())) {
      const auto y = static_cast<double>(l.y);
      out.push_back({{l.x0, y, l.x1, y}, busy()._busy_strip_colour(l.ink)});
    }
    return out;
  }

  std::unique_ptr<TimedWindow> tw_;
};

// The strip sits between the file panel and the results, 4 pixels high, with the palette's colours.
TEST_P(BusyStripTest, FourPixelStripUnderTheFilePanelInThePalette) {
  const tk::Widget canvas = strip();
  const tk::Widget holder(tw_->interp(), canvas.winfo_text("parent"));
  EXPECT_EQ(canvas.winfo_text("class"), "Canvas");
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
  // The results follow the strip: the split pane lies below the third slave.
  EXPECT_EQ(tw_->probe().shell().paned().path().rfind(order[2] + ".", 0), 0u);
  EXPECT_EQ(interp.call({"dict", "get", info, "-pady"}).str(), "3 5");
  EXPECT_EQ(interp.call({"dict", "get", info, "-fill"}).str(), "x");

  EXPECT_EQ(busy()._busy_strip_colour(Ink::kBase), "#4f637a");
  EXPECT_EQ(busy()._busy_strip_colour(Ink::kSegment0), "#5477b6");
  EXPECT_EQ(busy()._busy_strip_colour(Ink::kSegment1), "#aac1dc");
  EXPECT_EQ(busy()._busy_strip_colour(Ink::kSegment2), "#5b81ba");
  EXPECT_EQ(busy()._busy_strip_colour(Ink::kSuccess), "#4fd186");
  EXPECT_EQ(busy()._busy_strip_colour(Ink::kError), "#ff6b6b");

  const double right = static_cast<double>(canvas_width() - 2);
  EXPECT_EQ(drawn(canvas), (std::vector<Drawn>{{{2, 2, right, 2}, "#4f637a"}}));
}

// Busy: one frame at once (phase 14), then a step of 14 pixels every 45 ms, redrawn each time.
TEST_P(BusyStripTest, AnimationStepsFourteenPixelsEvery45Ms) {
  busy()._set_busy_indicator_mode("busy");
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0);
  EXPECT_EQ(drawn(strip()), expected());
  EXPECT_EQ(drawn(strip()).size(), 2u);
  EXPECT_TRUE(busy().strip_tick_pending());
  EXPECT_FALSE(busy().flash_pending());
  time().advance(44);
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0);
  time().advance(1);
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 28.0);
  time().advance(45 * 60);
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0 * 62);
  EXPECT_EQ(drawn(strip()), expected());
  EXPECT_EQ(drawn(strip()).size(), 4u);  // 868 pixels in: all three segments show
  EXPECT_TRUE(busy().strip_tick_pending());
  EXPECT_FALSE(busy().flash_pending());

  // A tick in another mode redraws once and sets no next tick.
  busy()._set_busy_indicator_mode("idle");
  busy()._animate_busy_indicator();
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 14.0 * 62);
  EXPECT_EQ(drawn(strip()).size(), 1u);
  EXPECT_FALSE(busy().strip_tick_pending() || busy().flash_pending());
}

// A flash shows its colour over the base line for 700 ms, then the strip rests on its own.
TEST_P(BusyStripTest, FlashesReturnToIdleAfter700Ms) {
  for (const char* mode : {"success", "error"}) {
    SCOPED_TRACE(mode);
    busy()._set_busy_indicator_mode("busy");
    time().advance(450);
    busy()._set_busy_indicator_mode(mode);
    const std::vector<Drawn> flash = drawn(strip());
    ASSERT_EQ(flash.size(), 2u);
    EXPECT_EQ(flash[1].fill, std::string(mode) == "success" ? "#4fd186" : "#ff6b6b");
    EXPECT_EQ(flash, expected());
    EXPECT_TRUE(busy().flash_pending());
    EXPECT_FALSE(busy().strip_tick_pending());
    time().advance(699);
    EXPECT_EQ(busy().strip_mode(), mode);
    time().advance(1);
    EXPECT_EQ(busy().strip_mode(), "idle");
    EXPECT_EQ(drawn(strip()), expected());
    EXPECT_EQ(drawn(strip()).size(), 1u);
    EXPECT_FALSE(busy().strip_tick_pending() || busy().flash_pending());
  }
  // Ending with "idle" takes the segments away and shows no flash.
  busy()._set_busy_indicator_mode("busy");
  busy()._set_busy_indicator_mode("idle");
  EXPECT_EQ(drawn(strip()).size(), 1u);
  EXPECT_FALSE(busy().strip_tick_pending() || busy().flash_pending());
}

// A resize redraws at the new width with the same phase; the segment sizes follow the width.
TEST_P(BusyStripTest, ResizeRedrawsAtTheNewWidthWithTheSamePhase) {
  busy()._set_busy_indicator_mode("busy");
  time().advance(45 * 40);
  const double phase = busy().strip_phase();
  const long long before = canvas_width();
  tw_->probe().root().geometry("1400x860");
  tw_->update();
  ASSERT_LT(canvas_width(), before);
  EXPECT_DOUBLE_EQ(busy().strip_phase(), phase);
  EXPECT_EQ(drawn(strip()), expected());
}

// Without a canvas the mode changes still keep the phase and the timers.
TEST_P(BusyStripTest, WithoutCanvasModesOnlyManageTheTimers) {
  strip().destroy();
  busy()._set_busy_indicator_mode("busy");
  time().advance(90);
  EXPECT_DOUBLE_EQ(busy().strip_phase(), 42.0);
  busy()._set_busy_indicator_mode("error");
  EXPECT_TRUE(busy().flash_pending());
  EXPECT_FALSE(busy().strip_tick_pending());
}

// A busy window on a screen of its own: the screenshot's pixels on the strip's line carry each segment's
// colour in the middle of where the geometry puts it, and the base line's colour between them.
TEST_P(BusyStripTest, ScreenshotShowsTheSegmentsInMotion) {
  const std::string display = testing::private_display();
  tw_.reset();
  build(display);
  tw_->update();
  busy()._begin_busy();
  const long long width = canvas_width();
  ASSERT_GT(width, 1000);
  // A phase with all three segments on the strip.
  const BusyStripMetrics m = _busy_strip_metrics(width);
  const double target = 2.0 * static_cast<double>(m.segment + m.gap) + 0.6 * static_cast<double>(m.segment);
  while (busy().strip_phase() < target) time().advance(45);
  tw_->update();
  const std::vector<Line> lines =
      _busy_strip_lines("busy", width, 4, busy().strip_phase());
  ASSERT_EQ(lines.size(), 4u);

  const fs::path shot =
      testing::screenshot(display, std::string("busy_strip_") + std::string(tk::widget_set_name(GetParam())));
  tk::Interp& interp = tw_->interp();
  const std::string image = interp.call({"image", "create", "photo", "-file", shot.string()}).str();
  const long long left = strip().winfo("rootx");
  const long long top = strip().winfo("rooty");
  auto pixel = [&](double x, long long y) {
    char hex[8];
    const std::vector<tk::Obj> rgb =
        interp.call({image, "get", left + static_cast<long long>(x), top + y}).elements();
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", static_cast<int>(rgb.at(0).as_int()),
                  static_cast<int>(rgb.at(1).as_int()), static_cast<int>(rgb.at(2).as_int()));
    return std::string(hex);
  };
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(pixel((lines[i].x0 + lines[i].x1) / 2, 2), busy()._busy_strip_colour(lines[i].ink)) << lines[i];
  }
  // Between the leading segment and the one behind it lies the bare base line.
  EXPECT_EQ(pixel((lines[1].x0 + lines[2].x1) / 2, 2), busy()._busy_strip_colour(Ink::kBase));
  interp.call({"image", "delete", image});
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, BusyStripTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

}  // namespace
}  // namespace zelpan
