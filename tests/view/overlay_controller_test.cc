/*
 * Drives the controller of the overlay on an empty monitor with two fake canvases and a scheduler
 * moved by hand. RunState::last_results decides the mode: while it is null the canvases are shown
 * and redrawn by a 60 ms tick, and once it is set they are hidden and the tick stops. Drawing
 * records the rectangles of cards and buttons, and the tests aim their clicks and pointer moves at
 * these. A canvas must therefore be created, and so drawn, before a test can click on it.
 */
#include "view/overlay_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/manual_scheduler.h"

namespace zelpan {
namespace {

// What one fake canvas saw.
struct CanvasLog {
  // Set to false to play a canvas whose widget is gone. The controller has to ask before each use,
  // since it is not told.
  bool exists = true;
  // Both canvases keep this size in all tests, and measured values such as the panel width of 588
  // belong to it.
  long long w = 1400;
  long long h = 800;
  bool fail_show = false;
  bool fail_draw = false;
  int shows = 0;
  int hides = 0;
  int draws = 0;
  int focuses = 0;
  std::vector<std::string> cursors;
};

// The controller owns the canvas and destroys it when its mode is created again. The counters live
// in a shared log, so a test can still read them after that.
class FakeCanvas : public OverlayCanvasSink {
 public:
  explicit FakeCanvas(std::shared_ptr<CanvasLog> log) : log_(std::move(log)) {}
  bool exists() override { return log_->exists; }
  std::pair<long long, long long> size() override { return {log_->w, log_->h}; }
  void show() override {
    // Throws before counting, so shows holds successful calls only. draw() does the same.
    if (log_->fail_show) throw std::runtime_error("cannot grid");
    ++log_->shows;
  }
  void hide() override { ++log_->hides; }
  void draw(const DrawList& items) override {
    if (log_->fail_draw) throw std::runtime_error("cannot draw");
    // Holds for every draw in every test: the controller may hide a canvas, but it must not draw
    // an empty list on it.
    EXPECT_FALSE(items.empty());
    ++log_->draws;
  }
  void set_cursor(std::string_view cursor) override { log_->cursors.emplace_back(cursor); }
  void focus() override { ++log_->focuses; }

 private:
  std::shared_ptr<CanvasLog> log_;
};

struct Point {
  double x, y;
};

// Dividing by 2.0 keeps the half pixel when a side has an odd length.
Point centre(const OverlayRect& r) { return {(r.x1 + r.x2) / 2.0, (r.y1 + r.y2) / 2.0}; }

class OverlayControllerTest : public ::testing::Test {
 protected:
  void create(const std::string& mode, const std::shared_ptr<CanvasLog>& log) {
    overlay->_create_empty_monitor_overlay(mode, std::make_unique<FakeCanvas>(log));
  }
  // The order matters for the counts: control exists already when full is created, so it is
  // synchronised twice and full once.
  void create_both() {
    create("control", control);
    create("full", full);
  }
  // An empty result is enough, as the controller looks only at whether a result is held, not at
  // its lists. The overlay does not react until the next synchronising, tick or click.
  void hold_result() { state.last_results = std::make_shared<ComparisonResult>(); }

  // Looks the card up in the rectangles recorded by the last draw of control, so control must
  // exist. An unknown id fails the test and returns an empty rectangle, which lets the test run on
  // to its end.
  OverlayRect strip_card(std::string_view id) const {
    for (const HelpCardHit& hit : overlay->hits("control")->help_card_rects) {
      if (hit.id == id) return hit.rect;
    }
    ADD_FAILURE() << id;
    return {};
  }
  bool click(Point p) { return overlay->_on_empty_monitor_canvas_click("control", p.x, p.y); }
  bool click_card(std::string_view id) { return click(centre(strip_card(id))); }
  const OverlayHits& hits() const { return *overlay->hits("control"); }
  int draws() const { return control->draws + full->draws; }

  RunState state;
  testing::ManualScheduler scheduler;
  // Declared after the state and the scheduler, so it is destroyed before them: its destructor
  // cancels the pending tick and needs the scheduler alive. The scheduler is passed twice because
  // it serves as timer and as clock, which keeps ticks and opening times in step.
  std::unique_ptr<EmptyMonitorOverlayController> overlay =
      std::make_unique<EmptyMonitorOverlayController>(state, scheduler, scheduler);
  std::shared_ptr<CanvasLog> control = std::make_shared<CanvasLog>();
  std::shared_ptr<CanvasLog> full = std::make_shared<CanvasLog>();
};

// --- Lifecycle and animation ---------------------------------------------------------------------------

TEST_F(OverlayControllerTest, BeforeAnyCanvasSynchronisingDoesNothing) {
  // A card can be opened before any canvas exists. With no canvas, synchronising leaves early, so
  // even a held result does not close the card.
  overlay->_open_empty_monitor_help_card("control", "load");
  hold_result();
  overlay->_sync_empty_monitor_overlay();
  EXPECT_EQ(overlay->help().active, "load");  // not cleared
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(OverlayControllerTest, CreatingShowsDrawsAndRunsOneClock) {
  create_both();
  // Each creation synchronises every canvas that exists by then.
  EXPECT_EQ(control->shows, 2);
  EXPECT_EQ(control->draws, 2);
  EXPECT_EQ(full->shows, 1);
  EXPECT_EQ(full->draws, 1);
  EXPECT_EQ(scheduler.pending_delays(), std::vector<std::int64_t>{60});
  // Synchronising while visible lays out and redraws again, but never sets a second timer.
  overlay->_sync_empty_monitor_overlay();
  overlay->_sync_empty_monitor_overlay();
  // Two shows from creation and two from the extra calls give 4. For full it is one draw and two
  // more, 3.
  EXPECT_EQ(control->shows, 4);
  EXPECT_EQ(full->draws, 3);
  EXPECT_EQ(scheduler.pending(), 1u);
  EXPECT_TRUE(overlay->animation_pending());
}

// Each tick adds 0.045 to the phase and sets the next timer, so exactly one timer is pending after
// any number of ticks.
TEST_F(OverlayControllerTest, EachTickAdvancesThePhaseAndRedrawsEveryCanvas) {
  create_both();
  const int control_draws = control->draws, full_draws = full->draws;
  scheduler.advance(60);
  EXPECT_DOUBLE_EQ(overlay->phase(), 0.045);
  EXPECT_EQ(control->draws, control_draws + 1);
  EXPECT_EQ(full->draws, full_draws + 1);
  EXPECT_EQ(scheduler.pending_delays(), std::vector<std::int64_t>{60});
  scheduler.advance(60 * 9);
  // Ten additions of 0.045 carry rounding errors, so the sum is compared with a tolerance, unlike
  // the single step above.
  EXPECT_NEAR(overlay->phase(), 0.45, 1e-12);
  EXPECT_EQ(control->draws, control_draws + 10);
  EXPECT_EQ(scheduler.pending(), 1u);
}

TEST_F(OverlayControllerTest, AResultHidesClosesTheCardAndStopsTheClock) {
  create_both();
  // One tick has run at 60 ms and the next is due at 120 ms, so the clock is running when the
  // result arrives.
  scheduler.advance(100);
  ASSERT_TRUE(click_card("pdf"));
  const std::optional<double> opened_at = overlay->help().opened_at;
  hold_result();  // even one whose lists are all empty
  overlay->_sync_empty_monitor_overlay();
  EXPECT_EQ(control->hides, 1);
  EXPECT_EQ(full->hides, 1);
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_FALSE(overlay->animation_pending());
  EXPECT_FALSE(overlay->help().active.has_value());
  EXPECT_FALSE(overlay->help().hover.has_value());
  EXPECT_FALSE(overlay->help().source_rect.has_value());
  EXPECT_EQ(overlay->help().opened_at, opened_at);  // kept
  const int before = draws();
  // Time for ten ticks. A timer left behind would show up here as extra draws.
  scheduler.advance(600);
  EXPECT_EQ(draws(), before);

  // A load forgets the result: the overlay shows again with its clock, the card stays closed.
  state.last_results.reset();
  overlay->_sync_empty_monitor_overlay();
  EXPECT_EQ(full->shows, 2);
  EXPECT_EQ(scheduler.pending(), 1u);
  EXPECT_FALSE(overlay->help().active.has_value());
}

TEST_F(OverlayControllerTest, ATickThatFindsAResultHidesAndSetsNoTimer) {
  create_both();
  // No synchronising follows, so the pending tick is the first to see the result. It must hide the
  // canvases before it touches the phase or draws.
  hold_result();
  const int before = draws();
  scheduler.advance(60);
  EXPECT_EQ(control->hides, 1);
  EXPECT_EQ(full->hides, 1);
  EXPECT_EQ(draws(), before);
  EXPECT_EQ(overlay->phase(), 0.0);
  EXPECT_EQ(scheduler.pending(), 0u);
}

// Creation synchronises too and takes the hiding branch straight away, so the canvas is never
// shown for a moment first and no clock is started.
TEST_F(OverlayControllerTest, ACanvasCreatedWhileAResultIsHeldIsHiddenAtOnce) {
  hold_result();
  create("control", control);
  EXPECT_EQ(control->shows, 0);
  EXPECT_EQ(control->hides, 1);
  EXPECT_EQ(control->draws, 0);
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(OverlayControllerTest, CreatingAModeAgainReplacesItsCanvasAndClearsTheHover) {
  create_both();
  const OverlayRect load = strip_card("load");
  overlay->_on_empty_monitor_canvas_motion("control", centre(load).x, centre(load).y);
  ASSERT_EQ(overlay->help().hover, "load");
  auto rebuilt = std::make_shared<CanvasLog>();
  create("control", rebuilt);
  // The hover belonged to the canvas that was replaced. Kept, it would highlight a card on the new
  // canvas with no pointer over it.
  EXPECT_FALSE(overlay->help().hover.has_value());
  const int old_draws = control->draws;
  scheduler.advance(60);
  EXPECT_EQ(control->draws, old_draws);  // the replaced canvas is no longer drawn
  EXPECT_EQ(rebuilt->draws, 2);          // at its creation and at the tick
  EXPECT_NE(overlay->hits("full"), nullptr);
  EXPECT_EQ(scheduler.pending(), 1u);
}

// One bad canvas must not hold up the other or the clock. A canvas that no longer exists gets no
// call to draw or hide. One whose show() throws stays registered, so it is still hidden when a
// result arrives.
TEST_F(OverlayControllerTest, DestroyedAndFailingCanvasesAreSkipped) {
  create_both();
  control->exists = false;  // its table was rebuilt
  full->fail_show = true;
  const int control_draws = control->draws;
  overlay->_sync_empty_monitor_overlay();
  scheduler.advance(60);
  EXPECT_EQ(control->draws, control_draws);
  EXPECT_EQ(scheduler.pending(), 1u);
  hold_result();
  overlay->_sync_empty_monitor_overlay();
  EXPECT_EQ(control->hides, 0);
  EXPECT_EQ(full->hides, 1);
}

TEST_F(OverlayControllerTest, TheClockStopsWhenATimerCannotBeSet) {
  scheduler.set_failing(true);
  // Creation survives a timer that cannot be set. animation_pending() has to be false afterwards,
  // otherwise the next synchronising would take the clock for running and not start it.
  create_both();
  EXPECT_FALSE(overlay->animation_pending());
  scheduler.set_failing(false);
  overlay->_sync_empty_monitor_overlay();
  EXPECT_TRUE(overlay->animation_pending());
  // A tick whose next timer cannot be set leaves the clock stopped too.
  scheduler.set_failing(true);
  // The timer set earlier still fires. Only setting the following one fails.
  scheduler.advance(60);
  EXPECT_FALSE(overlay->animation_pending());
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(OverlayControllerTest, ARedrawThatFailsEndsTheTickWithoutANextOne) {
  create_both();
  control->fail_draw = true;
  // Unlike synchronising, the tick does not catch the error: it leaves through advance() before a
  // next timer is set.
  EXPECT_THROW(scheduler.advance(60), std::runtime_error);
  EXPECT_FALSE(overlay->animation_pending());
  // Synchronising ignores a canvas that fails and starts the clock again.
  overlay->_sync_empty_monitor_overlay();
  EXPECT_TRUE(overlay->animation_pending());
}

// A timer left in the scheduler would call into a controller that no longer exists.
TEST_F(OverlayControllerTest, DestroyingTheControllerCancelsItsTick) {
  create_both();
  overlay.reset();
  EXPECT_EQ(scheduler.pending(), 0u);
}

// --- Help cards: clicks, paging, keys ------------------------------------------------------------------

TEST_F(OverlayControllerTest, AClickOnAStripCardOpensItOnBothCanvases) {
  create_both();
  // Moves the clock to 0.03 s without reaching the first tick at 0.06 s, so the opening time
  // differs from zero and from the tick times.
  scheduler.advance(30);
  const OverlayRect filters = strip_card("filters");
  const int control_draws = control->draws, full_draws = full->draws;
  EXPECT_TRUE(click(centre(filters)));
  EXPECT_EQ(overlay->help().active, "filters");
  EXPECT_EQ(overlay->help().source_rect, filters);
  EXPECT_EQ(overlay->help().opened_at, 0.03);
  EXPECT_EQ(control->focuses, 1);  // Left, Right and Escape now reach the canvas
  EXPECT_EQ(full->focuses, 0);
  EXPECT_EQ(control->draws, control_draws + 1);
  EXPECT_EQ(full->draws, full_draws + 1);
  // The first frame shows the panel on the strip card; from 0.2 s on it stands at its target.
  EXPECT_EQ(hits().help_panel_rect, filters);
  EXPECT_EQ(overlay->hits("full")->help_panel_rect, filters);
  // The clock is now at 0.09 s and the last frame was drawn at 0.06 s, 0.03 s after the opening:
  // the panel has left the strip card and is growing upwards.
  scheduler.advance(60);
  const OverlayRect growing = *hits().help_panel_rect;
  EXPECT_LT(growing.y1, filters.y1);
  // The last frame is now the one of 0.24 s, 0.21 s after the opening, which is past the 0.2 s of
  // growth. The frame of 0.30 s further down must show the same rectangle.
  scheduler.advance(180);
  const OverlayRect target = *hits().help_panel_rect;
  EXPECT_EQ(target.x2 - target.x1, 588);
  scheduler.advance(60);
  EXPECT_EQ(hits().help_panel_rect, target);
}

TEST_F(OverlayControllerTest, ClicksWhileACardIsOpen) {
  create_both();
  ASSERT_TRUE(click_card("load"));
  // The card was opened at time 0, so the tick at 0.24 s draws it at full size and its rectangles
  // stay put for the clicks below.
  scheduler.advance(240);  // fully grown
  const OverlayRect panel = *hits().help_panel_rect;

  // On the body of the card: swallowed, nothing changes, nothing is redrawn.
  const int before = draws();
  EXPECT_TRUE(click({double(panel.x1), double(panel.y2)}));  // the edge belongs to the card
  EXPECT_TRUE(click({panel.x1 + 40.0, panel.y1 + 200.0}));
  EXPECT_EQ(overlay->help().active, "load");
  EXPECT_EQ(draws(), before);

  // The buttons lie inside the panel and take the click first.
  EXPECT_TRUE(click(centre(*hits().help_next_rect)));
  EXPECT_EQ(overlay->help().active, "compare");
  EXPECT_FALSE(overlay->help().source_rect.has_value());  // paged: no strip card to grow from
  EXPECT_EQ(overlay->help().opened_at, scheduler.monotonic_seconds());
  // Each click redraws and records the buttons anew, so the rectangle is read again for every
  // click. Two steps back from "compare" pass "load" and wrap to "use", the last card.
  EXPECT_TRUE(click(centre(*hits().help_prev_rect)));
  EXPECT_TRUE(click(centre(*hits().help_prev_rect)));
  EXPECT_EQ(overlay->help().active, "use");
  EXPECT_TRUE(click(centre(*hits().help_close_rect)));
  EXPECT_FALSE(overlay->help().active.has_value());
  EXPECT_FALSE(hits().help_panel_rect.has_value());

  // Outside the card a click closes it, and a click on another strip card does not open that one.
  ASSERT_TRUE(click_card("load"));
  EXPECT_TRUE(click({2, 2}));
  EXPECT_FALSE(overlay->help().active.has_value());
  ASSERT_TRUE(click_card("load"));
  scheduler.advance(240);
  // The click counts as handled although it only closes the open card. It takes a second click on
  // the same place to open "use".
  EXPECT_TRUE(click_card("use"));
  EXPECT_FALSE(overlay->help().active.has_value());
  EXPECT_TRUE(click_card("use"));
  EXPECT_EQ(overlay->help().active, "use");
}

// False means that no card was open and the key was not used, so it can go on to other bindings.
// Without a card these calls must not redraw either.
TEST_F(OverlayControllerTest, PagingWrapsAndKeysWithoutACardPassOn) {
  create_both();
  const int before = draws();
  EXPECT_FALSE(overlay->_navigate_empty_monitor_help_card(1));
  EXPECT_FALSE(overlay->_navigate_empty_monitor_help_card(-1));
  EXPECT_FALSE(overlay->_close_empty_monitor_help_card());
  EXPECT_EQ(draws(), before);

  overlay->_open_empty_monitor_help_card("control", "use");
  EXPECT_TRUE(overlay->_navigate_empty_monitor_help_card(1));
  EXPECT_EQ(overlay->help().active, "load");
  EXPECT_TRUE(overlay->_navigate_empty_monitor_help_card(-1));
  EXPECT_EQ(overlay->help().active, "use");
  // Escape closes once; a second Escape (the root window's binding) finds nothing to do.
  EXPECT_TRUE(overlay->_close_empty_monitor_help_card());
  EXPECT_FALSE(overlay->_close_empty_monitor_help_card());
}

// Ids are compared exactly: "PDF" is not "pdf". An unknown id must neither take the focus nor
// cause a redraw.
TEST_F(OverlayControllerTest, OpeningAnUnknownCardChangesNothing) {
  create_both();
  const int before = draws();
  overlay->_open_empty_monitor_help_card("control", "PDF");
  EXPECT_FALSE(overlay->help().active.has_value());
  EXPECT_EQ(control->focuses, 0);
  EXPECT_EQ(draws(), before);
}

TEST_F(OverlayControllerTest, AClickWhileAResultIsHeldPassesOn) {
  create_both();
  const OverlayRect load = strip_card("load");
  // No synchronising has run since the result arrived, so the click has to look at the state
  // itself and cannot count on the canvas being hidden already.
  hold_result();
  EXPECT_FALSE(click(centre(load)));
  EXPECT_FALSE(overlay->help().active.has_value());
  // And a click beside every card passes on too.
  state.last_results.reset();
  EXPECT_FALSE(click({2, 2}));
}

// --- Pointer motion --------------------------------------------------------------------------------------

TEST_F(OverlayControllerTest, MotionHighlightsTheCardUnderThePointer) {
  create_both();
  const OverlayRect columns = strip_card("columns");
  int before = control->draws;
  overlay->_on_empty_monitor_canvas_motion("control", centre(columns).x, centre(columns).y);
  EXPECT_EQ(overlay->help().hover, "columns");
  EXPECT_EQ(control->cursors.back(), "hand2");
  EXPECT_EQ(control->draws, before + 1);
  const int full_draws = full->draws;

  // Within the same card nothing is redrawn, also just outside its resting outline (the hovered card
  // is recorded grown by 2 pixels at phase 0).
  before = control->draws;
  overlay->_on_empty_monitor_canvas_motion("control", columns.x1 - 2, columns.y1 - 2);
  EXPECT_EQ(overlay->help().hover, "columns");
  EXPECT_EQ(control->draws, before);
  EXPECT_EQ(full->draws, full_draws);  // only the canvas under the pointer

  overlay->_on_empty_monitor_canvas_motion("control", 2, 2);
  EXPECT_FALSE(overlay->help().hover.has_value());
  EXPECT_EQ(control->cursors.back(), "arrow");
  EXPECT_EQ(control->draws, before + 1);

  // Leaving clears the highlight with one redraw; leaving without one only resets the cursor.
  overlay->_on_empty_monitor_canvas_motion("control", centre(columns).x, centre(columns).y);
  before = control->draws;
  overlay->_on_empty_monitor_canvas_leave("control");
  EXPECT_FALSE(overlay->help().hover.has_value());
  EXPECT_EQ(control->draws, before + 1);
  const std::size_t cursors = control->cursors.size();
  overlay->_on_empty_monitor_canvas_leave("control");
  EXPECT_EQ(control->draws, before + 1);
  EXPECT_EQ(control->cursors.size(), cursors + 1);
  EXPECT_EQ(control->cursors.back(), "arrow");
}

TEST_F(OverlayControllerTest, MotionOverAnOpenCard) {
  create_both();
  ASSERT_TRUE(click_card("load"));
  scheduler.advance(240);
  // Nothing below may redraw: over an open card motion changes only the cursor, a hand on the
  // buttons and an arrow on the body of the card.
  const int before = control->draws;
  overlay->_on_empty_monitor_canvas_motion("control", centre(*hits().help_close_rect).x,
                                           centre(*hits().help_close_rect).y);
  EXPECT_EQ(control->cursors.back(), "hand2");
  overlay->_on_empty_monitor_canvas_motion("control", centre(*hits().help_next_rect).x,
                                           centre(*hits().help_next_rect).y);
  EXPECT_EQ(control->cursors.back(), "hand2");
  overlay->_on_empty_monitor_canvas_motion("control", hits().help_panel_rect->x1 + 40.0,
                                           hits().help_panel_rect->y1 + 200.0);
  EXPECT_EQ(control->cursors.back(), "arrow");
  // Strip cards under an open card are not hovered.
  const OverlayRect use = strip_card("use");
  overlay->_on_empty_monitor_canvas_motion("control", centre(use).x, centre(use).y);
  EXPECT_EQ(control->cursors.back(), "arrow");
  EXPECT_FALSE(overlay->help().hover.has_value());
  EXPECT_EQ(control->draws, before);
}

}  // namespace
}  // namespace zelpan
