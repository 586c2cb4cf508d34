// The empty-monitor overlay on a real window in both widget sets, on the window's own clock: it covers
// both tables while no result is held, animates, opens a help card from the strip, pages it with the arrow
// keys and closes it with Escape, hides when a comparison arrives and comes back when the result is
// forgotten; and a screenshot of it with a card open.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/gui/gui_support.h"
#include "support/gui/timed_window.h"
#include "support/gui/window_probe.h"
#include "support/gui/window_probes.h"
#include "tk/fonts.h"
#include "tk/tk_text_measure.h"
#include "view/overlay_help_cards.h"
#include "view/overlay_records.h"
#include "view/overlay_scene.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using tk::WidgetSet;

class OverlayTest : public ::testing::TestWithParam<WidgetSet> {
 protected:
  void build(const std::string& display = {}) {
    tw_ = std::make_unique<testing::TimedWindow>(GetParam(), display);
    tw_->time().advance(1000);
    tw_->update();
  }
  void TearDown() override { tw_.reset(); }

  EmptyMonitorOverlay& overlay() { return tw_->probe().overlay(); }
  EmptyMonitorOverlayController& controller() { return overlay().controller(); }
  tk::Widget canvas(const std::string& mode) { return overlay().canvas(mode); }
  bool mapped(const tk::Widget& w) { return w.winfo("ismapped") != 0; }
  std::string canvas_text(const std::string& mode) { return testing::shown_text(canvas(mode)); }
  // A click at the centre of a rectangle of the last frame.
  void click_at(const std::string& mode, const OverlayRect& r) {
    tw_->interp().call({"event", "generate", canvas(mode).path(), "<ButtonPress-1>", "-x", (r.x1 + r.x2) / 2, "-y",
                        (r.y1 + r.y2) / 2});
  }

  std::unique_ptr<testing::TimedWindow> tw_;
};

// Key presses need the input focus, which is one per X server: this test takes a server of its own.
TEST_P(OverlayTest, CoversTheTablesUntilAResultArrivesAndOpensTheHelpCards) {
  build(testing::private_display());
  for (const char* mode : {"control", "full"}) {
    ASSERT_FALSE(canvas(mode).empty()) << mode;
    EXPECT_FALSE(testing::canvas_items(canvas(mode)).empty()) << mode;
  }
  EXPECT_TRUE(mapped(canvas("control")));
  EXPECT_TRUE(controller().animation_pending());
  EXPECT_NE(canvas_text("control").find(_empty_monitor_state(false, false).title), std::string::npos);

  // One tick of the animation clock moves the phase and redraws.
  const double phase = controller().phase();
  tw_->time().advance(60);
  EXPECT_NEAR(controller().phase(), phase + 0.045, 1e-12);

  // A loaded revision changes the splash's texts.
  tw_->probe().load("Rev02", {testing::fake_item()});
  tw_->time().advance(60);
  EXPECT_NE(canvas_text("control").find(_empty_monitor_state(false, true).title), std::string::npos);

  // A click on the first card of the strip opens it; the arrows page, Escape on the window closes it.
  const OverlayHits* hits = controller().hits("control");
  ASSERT_NE(hits, nullptr);
  ASSERT_FALSE(hits->help_card_rects.empty());
  const std::string first = hits->help_card_rects.front().id;
  click_at("control", hits->help_card_rects.front().rect);
  ASSERT_TRUE(controller().help().active.has_value());
  EXPECT_EQ(*controller().help().active, first);
  testing::press_key(canvas("control"), "<KeyPress-Right>");
  EXPECT_EQ(*controller().help().active, *_help_card_after(first, 1));
  testing::press_key(canvas("control"), "<KeyPress-Left>");
  EXPECT_EQ(*controller().help().active, first);
  testing::press_key(tw_->probe().root(), "<KeyPress-Escape>");
  EXPECT_FALSE(controller().help().active.has_value());

  // A comparison hides both overlays and stops the clock; forgetting it brings them back.
  tw_->w().comparison_arrived({.result = testing::some_result()});
  tw_->update();
  EXPECT_FALSE(mapped(canvas("control")));
  EXPECT_FALSE(controller().animation_pending());
  tw_->w().forget_result();
  tw_->update();
  EXPECT_TRUE(mapped(canvas("control")));
  EXPECT_TRUE(controller().animation_pending());
}

// A tick changes the coordinates and colours of a frame, not its items: the canvas keeps its items and
// updates them in place. After ticks, a resize and a help card opened and closed, it holds exactly what a
// cleared canvas given the frame's whole drawing holds.
TEST_P(OverlayTest, TicksUpdateTheItemsInPlaceAndShowTheWholeFrame) {
  build();
  const tk::Widget shown = canvas("control");
  // The moving grid gains or loses a line now and then: those frames are drawn anew, every other keeps
  // the canvas's items.
  const auto items_now = [&] {
    std::vector<std::pair<long long, std::string>> out;
    for (const testing::CanvasItem& item : testing::canvas_items(shown)) out.emplace_back(item.id, item.type);
    return out;
  };
  int kept = 0;
  for (int tick = 0; tick < 10; ++tick) {
    const auto before = items_now();
    tw_->time().advance(60);
    tw_->update();
    const auto after = items_now();
    bool same_kinds = before.size() == after.size();
    for (std::size_t i = 0; same_kinds && i < before.size(); ++i) same_kinds = before[i].second == after[i].second;
    if (!same_kinds) continue;
    EXPECT_EQ(after, before) << "tick " << tick;
    ++kept;
  }
  EXPECT_GE(kept, 5);

  // The same frame drawn whole on a fresh canvas of the same size, through plain create calls.
  const auto drawn_whole = [&] {
    tk::Interp& interp = tw_->interp();
    const Palette& p = tw_->probe().context().palette();
    const tk::TkTextMeasure measure(interp);
    const OverlayFrame frame{shown.winfo("width"), shown.winfo("height"), controller().phase(),
                             _empty_monitor_state(tw_->probe().state()), controller().help(),
                             tw_->probe().context().clock().monotonic_seconds(), &measure};
    const OverlayDrawing drawing = _draw_empty_monitor_overlay(
        frame, OverlayPalette{.PANEL = p.PANEL, .BG = p.BG, .BORDER = p.BORDER, .ACCENT = p.ACCENT});
    const tk::Widget fresh = tw_->probe().root().create("canvas", {});
    for (const DrawItem& item : drawing.items) {
      std::vector<tk::Obj> words = {tk::Obj::text(fresh.path()), tk::Obj::text("create"),
                                    tk::Obj::text(draw_kind_name(item.kind))};
      for (double c : item.coords) words.push_back(tk::Obj::real(c));
      for (const DrawOption& o : item.options) {
        words.push_back(tk::Obj::text("-" + o.name));
        words.push_back(tk::Obj::text(o.value));
      }
      if (item.font) {
        words.push_back(tk::Obj::text("-font"));
        words.push_back(item.font->bold ? tk::font(interp, item.font->family, item.font->size, {"bold"})
                                        : tk::font(interp, item.font->family, item.font->size));
      }
      interp.call(words);
    }
    std::vector<testing::CanvasItem> items = testing::canvas_items(fresh);
    fresh.destroy();
    return items;
  };
  const auto same_items = [&](const char* when) {
    const std::vector<testing::CanvasItem> expected = drawn_whole();
    const std::vector<testing::CanvasItem> actual = testing::canvas_items(shown);
    ASSERT_EQ(actual.size(), expected.size()) << when;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(actual[i].type, expected[i].type) << when << ", item " << i;
      EXPECT_EQ(actual[i].coords, expected[i].coords) << when << ", item " << i;
      // "current" marks the item under the pointer, which only the shown canvas has.
      std::map<std::string, std::string> options = actual[i].options;
      options["tags"] = expected[i].options.at("tags");
      EXPECT_EQ(options, expected[i].options) << when << ", item " << i;
    }
  };
  same_items("after ten ticks");

  tw_->probe().root().geometry("1400x900");
  tw_->update();
  tw_->time().advance(60);
  tw_->update();
  same_items("after a resize");

  const OverlayHits* hits = controller().hits("control");
  ASSERT_NE(hits, nullptr);
  ASSERT_FALSE(hits->help_card_rects.empty());
  click_at("control", hits->help_card_rects.front().rect);
  tw_->time().advance(400);  // the card has grown to its place
  tw_->update();
  same_items("with a card open");
  controller()._close_empty_monitor_help_card();
  tw_->time().advance(60);
  tw_->update();
  same_items("after the card closed");
}

TEST_P(OverlayTest, ScreenshotWithAnOpenCard) {
  const std::string display = testing::private_display();
  build(display);
  const OverlayHits* hits = controller().hits("control");
  ASSERT_NE(hits, nullptr);
  ASSERT_GE(hits->help_card_rects.size(), 3u);
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "overlay_" + std::string(tk::widget_set_name(GetParam())))));
  click_at("control", hits->help_card_rects[2].rect);
  tw_->time().advance(400);  // the card has grown to its place
  tw_->update();
  EXPECT_TRUE(fs::exists(testing::screenshot(display, "overlay_card_" + std::string(tk::widget_set_name(GetParam())))));
}

INSTANTIATE_TEST_SUITE_P(BothWidgetSets, OverlayTest, ::testing::Values(WidgetSet::kThemed, WidgetSet::kPlain),
                         [](const ::testing::TestParamInfo<WidgetSet>& info) {
                           return std::string(tk::widget_set_name(info.param));
                         });

}  // namespace
}  // namespace zelpan
