#include "view/pane_layout.h"

#include <algorithm>

namespace zelpan {

std::optional<long long> _results_sash_target(long long paned_width, long long root_width,
                                              const ResultsPaneWidths& widths) {
  long long width = paned_width;
  if (width <= 120) width = std::max(width, root_width - 28);
  if (width <= 120) return std::nullopt;
  const long long left_over = width - widths.left_min;
  long long right = widths.right_pref;
  if (left_over < widths.right_pref) right = left_over >= widths.right_min ? left_over : widths.right_min;
  return std::max(280LL, width - right);
}

}  // namespace zelpan
