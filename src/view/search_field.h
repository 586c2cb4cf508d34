// The monitor's search field without its widgets: when the clear control "✕" shows, which icon the field
// draws, the look constants of both widget sets, and the debounce that turns a burst of key releases and
// text changes into one filter run. Every request restarts one timer (the delay is never under 80 ms);
// clearing the field asks for a run on the next turn of the event loop instead, replacing any pending
// request. At most one run is pending per debounce; the window keeps one for all its search fields.
//
// The debounce's timers go through the window's scheduler; the event-loop thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/scheduler.h"

namespace zelpan {

// The delay when none is configured, and the shortest one.
inline constexpr int kSearchFilterDelayMs = 180;
inline constexpr int kSearchFilterMinDelayMs = 80;

// The delay of a request: 0 ms when `immediate`; otherwise max(80, `configured_ms`), a missing or zero
// setting counting as 180.
int search_filter_delay_ms(std::optional<int> configured_ms, bool immediate);

// Whether the field holds a search: its text trimmed of white space is not empty. The clear control shows
// exactly then; a field of blanks shows none. Neither widget set shows a placeholder text.
bool _search_has_value(std::string_view text);

// The magnifier at the left of the field.
struct SearchIconSpec {
  std::string glyph;
  std::string family;
  int size = 17;
  bool operator==(const SearchIconSpec&) const = default;
};

// The icon font's magnifier (U+E721 in "Segoe Fluent Icons") when the display has that font, else the
// magnifier sign "⌕" (U+2315) in "DejaVu Sans Mono", which ships beside the stand-in of "Segoe UI".
SearchIconSpec _get_search_icon_spec(bool icon_font_available);

// Sizes and colours of the field.
struct SearchFieldLook {
  static constexpr std::string_view kClearText = "✕";
  static constexpr std::string_view kClearColour = "#B35A00";
  static constexpr std::string_view kFontFamily = "Segoe UI";
  static constexpr int kEntryFontSize = 12;
  static constexpr int kClearFontSize = 18;  // bold
  static constexpr int kThemedBoxHeight = 42;  // what the results shell asks for
  static constexpr int kClearSize = 28;        // the themed clear button, square
  static constexpr int kIconWidth = 28;        // the themed icon label
};

// The height of the themed entry inside a box `box_height` pixels high: max(32, box_height - 6).
int search_entry_height(int box_height);

// One pending filter run at most. Not copyable: the pending timer refers to it.
class SearchDebounce {
 public:
  // REQUIRES: the scheduler outlives the debounce. `delay_ms` as for search_filter_delay_ms.
  explicit SearchDebounce(Scheduler& scheduler, std::optional<int> delay_ms = kSearchFilterDelayMs);
  ~SearchDebounce();
  SearchDebounce(const SearchDebounce&) = delete;
  SearchDebounce& operator=(const SearchDebounce&) = delete;

  // Cancels any pending run and asks for one run of `callback` after the delay (0 ms when `immediate`).
  // The run forgets its timer before it calls `callback`, which may therefore request again; whatever the
  // callback throws is dropped. When the timer cannot be set, the callback runs at once. A null callback
  // changes nothing.
  void _schedule_search_callback(std::function<void()> callback, bool immediate = false);
  // Cancels the pending run, if any.
  void cancel();
  bool pending() const;

 private:
  struct Pending;
  Scheduler& scheduler_;
  std::optional<int> delay_ms_;
  std::shared_ptr<Pending> pending_;
};

}  // namespace zelpan
