// What the inspector keeps between displays: the content it showed last as a conclusion (a row's or the
// whole revision's), which the PDF command exports, and the revision summary of the last comparison, built
// once per comparison and reused by every later display. The pre-compare guide and plain messages are never
// stored. Plain data owned by the inspector; the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "analyzer/impact_records.h"
#include "analyzer/inspector_content.h"
#include "view/run_state.h"

namespace zelpan {

// One stored conclusion: the chunks that were handed to the renderer, the title (the PDF's title and file
// name), the caption of the kind of content (the PDF's "mode") and the report behind it.
struct InspectorStoredContent {
  InspectorContent chunks;
  std::string title;
  std::string mode;
  std::variant<std::monostate, AnalysisReport, RevisionSummaryReport> report;
};

struct InspectorContentState {
  InspectorStoredContent current;
  // The summary of the last comparison; none before the first one, after a failed build and after a load.
  std::optional<RevisionSummaryReport> revision_summary_report;

  // A display of a row or of the revision summary replaces the stored content.
  void store(InspectorStoredContent content) { current = std::move(content); }
  // After a successful load: nothing stored, no summary, so the PDF button goes off until the next
  // conclusion is shown (a PDF would otherwise carry the old conclusion under the new files' names).
  void clear() {
    current = InspectorStoredContent{};
    revision_summary_report.reset();
  }
  // Whether there is a conclusion to export; the PDF button's state follows it.
  bool can_export() const { return !current.chunks.empty(); }
};

// The profile id under which the inspector reads the comparison: Rev01's when it is not empty, else Rev02's,
// else none.
std::optional<std::string> inspector_profile_id(const RunState& state);

}  // namespace zelpan
