#include "view/overlay_controller.h"

#include <cmath>
#include <exception>

#include "view/overlay_help_cards.h"
#include "view/overlay_scene.h"

namespace zelpan {

EmptyMonitorOverlayController::EmptyMonitorOverlayController(const RunState& state, Scheduler& scheduler,
                                                             const Clock& clock, OverlayPalette palette)
    : state_(state), scheduler_(scheduler), clock_(clock), palette_(std::move(palette)) {}

EmptyMonitorOverlayController::~EmptyMonitorOverlayController() { _stop_empty_monitor_animation(); }

EmptyMonitorOverlayController::Entry* EmptyMonitorOverlayController::entry(std::string_view mode) {
  for (Entry& e : overlays_) {
    if (e.mode == mode) return &e;
  }
  return nullptr;
}

const OverlayHits* EmptyMonitorOverlayController::hits(std::string_view mode) const {
  for (const Entry& e : overlays_) {
    if (e.mode == mode) return &e.hits;
  }
  return nullptr;
}

bool EmptyMonitorOverlayController::live(Entry& e) {
  if (!e.canvas) return false;
  try {
    return e.canvas->exists();
  } catch (const std::exception&) {
    return false;
  }
}

void EmptyMonitorOverlayController::_create_empty_monitor_overlay(std::string_view mode,
                                                                  std::unique_ptr<OverlayCanvasSink> canvas) {
  help_.hover.reset();
  if (Entry* e = entry(mode)) {
    e->canvas = std::move(canvas);
    e->hits = {};
  } else {
    overlays_.push_back({std::string(mode), std::move(canvas), {}});
  }
  _sync_empty_monitor_overlay();
}

void EmptyMonitorOverlayController::_sync_empty_monitor_overlay() {
  if (overlays_.empty()) return;
  const bool visible = _empty_monitor_visible(state_);
  for (Entry& e : overlays_) {
    // A canvas whose table was rebuilt stays in the list until its mode gets a new one.
    if (!live(e)) continue;
    try {
      if (visible) {
        e.canvas->show();
        _draw_empty_monitor_overlay(e.mode);
      } else {
        e.canvas->hide();
      }
    } catch (const std::exception&) {
      // One canvas failing must not keep the others from following the state.
    }
  }
  if (visible) {
    _ensure_empty_monitor_animation();
  } else {
    // A result closes an open card; the opening time stays as it was.
    help_.active.reset();
    help_.hover.reset();
    help_.source_rect.reset();
    _stop_empty_monitor_animation();
  }
}

void EmptyMonitorOverlayController::_ensure_empty_monitor_animation() {
  if (anim_job_ != 0) return;
  try {
    anim_job_ = scheduler_.after(kTickMs, [this] { _animate_empty_monitor_overlay(); });
  } catch (const std::exception&) {
    anim_job_ = 0;
  }
}

void EmptyMonitorOverlayController::_stop_empty_monitor_animation() {
  if (anim_job_ != 0) {
    try {
      scheduler_.cancel(anim_job_);
    } catch (const std::exception&) {
      // The handle is dropped anyway; a timer that still fires finds a result and stops.
    }
  }
  anim_job_ = 0;
}

void EmptyMonitorOverlayController::_animate_empty_monitor_overlay() {
  anim_job_ = 0;
  if (!_empty_monitor_visible(state_)) {
    _sync_empty_monitor_overlay();
    return;
  }
  // The phase wraps after about 37 hours of display, long before a double loses the 0.045 steps.
  phase_ = std::fmod(phase_ + kPhaseStep, 100000.0);
  std::vector<std::string> modes;
  for (const Entry& e : overlays_) modes.push_back(e.mode);
  for (const std::string& mode : modes) _draw_empty_monitor_overlay(mode);
  _ensure_empty_monitor_animation();
}

void EmptyMonitorOverlayController::_draw_empty_monitor_overlay(std::string_view mode) {
  Entry* e = entry(mode);
  if (e == nullptr || !e->canvas) return;
  std::pair<long long, long long> size;
  try {
    if (!e->canvas->exists()) return;
    size = e->canvas->size();
  } catch (const std::exception&) {
    return;
  }
  const OverlayFrame frame{size.first,         size.second, phase_, _empty_monitor_state(state_), help_,
                           clock_.monotonic_seconds(), &e->canvas->text_measure()};
  OverlayDrawing drawing = zelpan::_draw_empty_monitor_overlay(frame, palette_);
  e->canvas->draw(drawing.items);
  e->hits = std::move(drawing.hits);
}

void EmptyMonitorOverlayController::redraw_all() {
  std::vector<std::string> modes;
  for (const Entry& e : overlays_) modes.push_back(e.mode);
  for (const std::string& mode : modes) _draw_empty_monitor_overlay(mode);
}

void EmptyMonitorOverlayController::_open_empty_monitor_help_card(std::string_view mode, std::string_view card_id,
                                                                  std::optional<OverlayRect> source_rect) {
  if (!_empty_monitor_help_card_by_id(card_id)) return;
  help_.active = std::string(card_id);
  help_.hover.reset();
  help_.opened_at = clock_.monotonic_seconds();
  help_.source_rect = source_rect;
  if (Entry* e = entry(mode); e != nullptr && live(*e)) {
    try {
      e->canvas->focus();
    } catch (const std::exception&) {
      // Without the focus the keys do not page, but the mouse still does.
    }
  }
  redraw_all();
}

bool EmptyMonitorOverlayController::_close_empty_monitor_help_card() {
  if (!help_.has_active()) return false;
  help_.active.reset();
  help_.hover.reset();
  help_.source_rect.reset();
  redraw_all();
  return true;
}

bool EmptyMonitorOverlayController::_navigate_empty_monitor_help_card(int direction) {
  if (!help_.has_active()) return false;
  const std::optional<std::string> next = _help_card_after(*help_.active, direction);
  if (!next) return false;
  help_.active = *next;
  help_.opened_at = clock_.monotonic_seconds();
  // A paged-to card has no strip card to grow from: it shows at full size at once.
  help_.source_rect.reset();
  redraw_all();
  return true;
}

bool EmptyMonitorOverlayController::_on_empty_monitor_canvas_click(std::string_view mode, double x, double y) {
  if (!_empty_monitor_visible(state_)) return false;
  const Entry* e = entry(mode);
  const OverlayHits hits = e != nullptr ? e->hits : OverlayHits{};
  if (help_.has_active()) {
    // The buttons lie inside the panel, so they are tested first.
    if (_point_in_rect(x, y, hits.help_close_rect)) return _close_empty_monitor_help_card();
    if (_point_in_rect(x, y, hits.help_prev_rect)) return _navigate_empty_monitor_help_card(-1);
    if (_point_in_rect(x, y, hits.help_next_rect)) return _navigate_empty_monitor_help_card(1);
    if (_point_in_rect(x, y, hits.help_panel_rect)) return true;
    // Outside the open card a click only closes it, also over another strip card.
    return _close_empty_monitor_help_card();
  }
  for (const HelpCardHit& hit : hits.help_card_rects) {
    if (_point_in_rect(x, y, hit.rect)) {
      _open_empty_monitor_help_card(mode, hit.id, hit.rect);
      return true;
    }
  }
  return false;
}

void EmptyMonitorOverlayController::_on_empty_monitor_canvas_motion(std::string_view mode, double x, double y) {
  Entry* e = entry(mode);
  if (e == nullptr || !e->canvas) return;
  const char* cursor = "arrow";
  std::optional<std::string> hovered;
  if (help_.has_active()) {
    const OverlayHits& h = e->hits;
    if (_point_in_rect(x, y, h.help_close_rect) || _point_in_rect(x, y, h.help_prev_rect) ||
        _point_in_rect(x, y, h.help_next_rect)) {
      cursor = "hand2";
    }
  } else {
    for (const HelpCardHit& hit : e->hits.help_card_rects) {
      if (_point_in_rect(x, y, hit.rect)) {
        cursor = "hand2";
        hovered = hit.id;
        break;
      }
    }
  }
  try {
    e->canvas->set_cursor(cursor);
  } catch (const std::exception&) {
    // A cursor is a hint; the hover highlight below still follows the pointer.
  }
  if (hovered != help_.hover) {
    help_.hover = std::move(hovered);
    _draw_empty_monitor_overlay(mode);
  }
}

void EmptyMonitorOverlayController::_on_empty_monitor_canvas_leave(std::string_view mode) {
  if (Entry* e = entry(mode); e != nullptr && e->canvas) {
    try {
      e->canvas->set_cursor("arrow");
    } catch (const std::exception&) {
      // As for motion.
    }
  }
  if (help_.hover) {
    help_.hover.reset();
    _draw_empty_monitor_overlay(mode);
  }
}

}  // namespace zelpan
