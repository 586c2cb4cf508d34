#include "view/search_field.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/text.h"

namespace zelpan {

int search_filter_delay_ms(std::optional<int> configured_ms, bool immediate) {
  if (immediate) return 0;
  const int configured = configured_ms.value_or(0) == 0 ? kSearchFilterDelayMs : *configured_ms;
  return std::max(kSearchFilterMinDelayMs, configured);
}

bool _search_has_value(std::string_view text) { return !trim(text).empty(); }

SearchIconSpec _get_search_icon_spec(bool icon_font_available) {
  if (icon_font_available) return SearchIconSpec{"\uE721", "Segoe Fluent Icons", 17};
  return SearchIconSpec{"\u2315", "DejaVu Sans Mono", 17};
}

int search_entry_height(int box_height) { return std::max(32, box_height - 6); }

// The timer of the pending run, and a generation that tells a timer which could not be cancelled that it
// no longer counts.
struct SearchDebounce::Pending {
  bool armed = false;
  Scheduler::Handle handle = 0;
  std::uint64_t generation = 0;
};

SearchDebounce::SearchDebounce(Scheduler& scheduler, std::optional<int> delay_ms)
    : scheduler_(scheduler), delay_ms_(delay_ms), pending_(std::make_shared<Pending>()) {}

SearchDebounce::~SearchDebounce() { cancel(); }

bool SearchDebounce::pending() const { return pending_->armed; }

void SearchDebounce::cancel() {
  Pending& p = *pending_;
  ++p.generation;
  if (!p.armed) return;
  p.armed = false;
  try {
    scheduler_.cancel(p.handle);
  } catch (...) {
    // The stale timer finds its generation gone and does nothing.
  }
}

void SearchDebounce::_schedule_search_callback(std::function<void()> callback, bool immediate) {
  if (!callback) return;
  cancel();
  const std::uint64_t generation = pending_->generation;
  auto run = [weak = std::weak_ptr<Pending>(pending_), generation, callback = std::move(callback)] {
    const std::shared_ptr<Pending> p = weak.lock();
    if (!p || p->generation != generation) return;
    p->armed = false;
    try {
      callback();
    } catch (...) {
      // A failed filter run leaves the field and the timer usable; the next key release tries again.
    }
  };
  try {
    pending_->handle = scheduler_.after(search_filter_delay_ms(delay_ms_, immediate), run);
    pending_->armed = true;
  } catch (...) {
    run();
  }
}

}  // namespace zelpan
