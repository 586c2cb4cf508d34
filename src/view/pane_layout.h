// Where the sash of the results' split pane goes: the inspector on the right keeps its preferred width
// while the tables on the left keep their minimum, and gives way down to its own minimum when the window
// is narrow; both widths grow where a row of the right pane asks for more in the font in use. Pure
// functions; any thread.
#pragma once

#include <optional>

namespace zelpan {

struct ResultsPaneWidths {
  int left_min = 620;    // the tables
  int right_pref = 340;  // the inspector
  int right_min = 332;
};

// `widths` with the right pane's preferred and minimum widths raised, where needed, so that a row of it
// that is `row_width` pixels wide while the pane takes `pane_width` of the split (its sash included) gets
// the `row_asks` pixels it asks for (a row of a caption and buttons side by side, whose buttons grew to
// their captions). Unchanged while the pane is not laid out (1 pixel or less).
ResultsPaneWidths _widen_results_pane(ResultsPaneWidths widths, long long pane_width, long long row_width,
                                      long long row_asks);

// The sash position for a split pane `paned_width` pixels wide; a pane of 120 pixels or less (not laid
// out yet) is measured as the root window's width less 28. None while even that is 120 pixels or less.
// Never left of 280.
std::optional<long long> _results_sash_target(long long paned_width, long long root_width,
                                              const ResultsPaneWidths& widths = {});

}  // namespace zelpan
