// The whole-revision summary as the inspector shows it while no monitor row is selected: the summary of the
// last comparison (built once per comparison), and its content: the status and both revisions' counts and
// weights, the weight and quantity deltas and the changed, added and removed counts, one line group per shown
// impact block and the closing conclusion, as tagged chunks with the title and caption the PDF export uses.
// Pure functions; the analysis reads the process-wide services, which are safe on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/inspector_formatter.h"
#include "view/inspector_state.h"
#include "view/run_state.h"

namespace zelpan {

inline constexpr std::string_view kRevisionSummaryTitle = "Общая сводка изменений ревизии";
inline constexpr std::string_view kRevisionSummaryMode = "Общая сводка ревизии";
// The log line of a failed summary analysis (logged with its trace; no summary is kept).
inline constexpr std::string_view kRevisionSummaryBuildError = "Ошибка при подготовке сводки инспектора по ревизии";
// The log line of a failed summary display at the end of a table fill.
inline constexpr std::string_view kRevisionSummaryShowError = "Ошибка при показе сводки инспектора";

// The summary of the comparison in `state`: none without a comparison result; otherwise
// `summarize_revision` of the monitor rows, the result's statistics, both revisions' items and the inspector
// profile id. Throws what the analysis throws.
std::optional<RevisionSummaryReport> summarize_revision_for_inspector(const RunState& state,
                                                                      const BlockImpactAnalyzer& analyzer);

// What the summary reads, copied out of the window's state (the rows and items are shared, not copied), so
// that it can be built on another thread while the state moves on; none without a comparison result.
struct RevisionSummaryInputs {
  MonitorRowList rows;
  std::shared_ptr<const ComparisonResult> results;
  ItemList rev01;
  ItemList rev02;
  std::string profile_id;
};
std::optional<RevisionSummaryInputs> revision_summary_inputs(const RunState& state);
// The summary of those inputs, as summarize_revision_for_inspector gives it. Throws what the analysis throws.
RevisionSummaryReport summarize_revision_inputs(const RevisionSummaryInputs& inputs,
                                                const BlockImpactAnalyzer& analyzer);

// A weight in kilograms written in tonnes: three decimals, a decimal comma, " т." ("1,500 т."); a
// non-finite weight counts as 0; a negative one keeps its "-" unless it shows as zero.
std::string _summary_weight_tons(double weight_kg);

// A signed delta and its unit: "+" above zero, "−" (U+2212) below, nothing at zero (the sign follows the
// unrounded value); for "ед." the whole number (halves to even), otherwise three decimals with a decimal
// comma; the unit after a blank, with no trailing blank for an empty unit. A non-finite value counts as 0.
std::string _summary_delta_line(double value, std::string_view unit);

// The chunks of `format_revision_summary`'s sections (header, totals, shown blocks, conclusion): 12 elements
// and 2 to 4 per shown block. A section of another kind gives a rule only.
InspectorContent revision_summary_chunks(const std::vector<InspectorSection>& sections);

// The summary as stored content: its chunks, kRevisionSummaryTitle, kRevisionSummaryMode and the report.
// Throws what the formatter throws.
InspectorStoredContent revision_summary_content(const RevisionSummaryReport& report,
                                                const InspectorFormatter& formatter);

}  // namespace zelpan
