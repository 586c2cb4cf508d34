// The inspector's step guide before the first comparison: load revision 01, load revision 02, check the
// comparison key, press the compare button, and the keyboard hints. It follows which revisions are loaded;
// it is shown in place of a conclusion and never stored for the PDF export. Pure functions; any thread.
#pragma once

#include "analyzer/inspector_content.h"
#include "view/run_state.h"

namespace zelpan {

// What the guide depends on: which revisions are loaded (hold items).
struct PrecompareGuideState {
  bool rev01_loaded = false;
  bool rev02_loaded = false;
};

PrecompareGuideState precompare_guide_state(const RunState& state);

// The guide as a new chunk list: the heading and step 1 (ticked once revision 01 is loaded); with revision
// 01 step 2 (ticked once revision 02 is loaded, else followed by a line on the matching); with revision 02
// steps 3 and 4 and the keyboard hints. 4, 7, 16 or 18 elements.
InspectorContent _build_precompare_guide_chunks(const PrecompareGuideState& state);

}  // namespace zelpan
