/*
 * Computes the widths of the results pane and the position of its sash from measured sizes,
 * without touching a window.
 */
#include "view/pane_layout.h"

#include <algorithm>

namespace zelpan {

// Widths only grow: a pane of 420 with a row of 400 asking for 450 needs 470.
ResultsPaneWidths _widen_results_pane(ResultsPaneWidths widths, long long pane_width, long long row_width,
                                      long long row_asks) {
  if (pane_width <= 1) return widths;
  // The pane keeps what lies beside the row (its padding and border) and gives the row what it asks.
  const auto needed = static_cast<int>(std::min<long long>(pane_width - row_width + row_asks, 1LL << 20));
  widths.right_pref = std::max(widths.right_pref, needed);
  widths.right_min = std::max(widths.right_min, needed);
  return widths;
}

std::optional<long long> _results_sash_target(long long paned_width, long long root_width,
                                              const ResultsPaneWidths& widths) {
  long long width = paned_width;
  if (width <= 120) width = std::max(width, root_width - 28);
  if (width <= 120) return std::nullopt;
  // With width 1000, left_min 600, right_pref 450 and right_min 300, the right pane gets 400.
  const long long left_over = width - widths.left_min;
  long long right = widths.right_pref;
  if (left_over < widths.right_pref) right = left_over >= widths.right_min ? left_over : widths.right_min;
  return std::max(280LL, width - right);
}

}  // namespace zelpan
