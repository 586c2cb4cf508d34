// Checks that the window's texts fit the boxes they are shown in, measured with the fonts Tk really draws
// them in: every button's caption with its padding, and every text of a drawing canvas inside its card
// and clear of the others. Each check returns one readable line per fault; none when everything fits.
#pragma once

#include <string>
#include <vector>

#include "tk/widget.h"

namespace zelpan::testing {

// Every button below `top` (included): the rounded buttons drawn on canvases (both widget sets), ttk
// buttons and Tk buttons. A button fails when the width it asks for is less than its caption's measured
// width plus its padding on both sides, or its height less than a line of its font plus its padding; with
// `given` also when a mapped button was given less than that by its geometry manager.
std::vector<std::string> clipped_captions(const tk::Widget& top, bool given = true);

// Every column of a table (ttk::treeview) narrower than its heading measured in the heading font with the
// heading's padding on both sides.
std::vector<std::string> clipped_headings(const tk::Widget& tree);

// How many buttons clipped_captions looks at below `top`, so that a test can tell it saw them.
std::size_t buttons_below(const tk::Widget& top);

// The texts of a drawing canvas: two whose boxes (the canvas's own bbox) overlap, or one that does not lie
// inside its card, the last rounded shape drawn before it that holds the text's anchor point (or the
// canvas, for a text outside every card). While a veil covers the canvas (a stippled rectangle over it), the
// texts under the veil are left out: they are hidden by the panel drawn over it.
std::vector<std::string> canvas_text_problems(const tk::Widget& canvas);

}  // namespace zelpan::testing
