/*
 * Turns the last comparison into a report and the report into inspector chunks.
 * revision_summary_inputs takes what the analysis needs out of the run state,
 * summarize_revision_inputs runs the analyzer on it, and summarize_revision_for_inspector does
 * both in one call. revision_summary_content then has the formatter split the report into
 * sections, which revision_summary_chunks sends by type to the append functions. Those add to one
 * shared list, so the order of the sections is the order of the text.
 */
#include "view/revision_summary_view.h"

#include <cmath>
#include <utility>
#include <variant>

#include "core/numbers.h"
#include "core/text.h"

namespace zelpan {

namespace {

// Changes every dot, so it must run before a unit is added: the dot of " т." would turn into a
// comma as well.
std::string decimal_comma(std::string text) {
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

// The result can point into `tag`, so that string has to outlive it.
std::string_view tag_or_info(const std::string& tag) {
  return tag.empty() ? inspector_tag::kRiskInfo : std::string_view(tag);
}

InspectorChunk untagged_line(std::string text) {
  text += '\n';
  return InspectorChunk::chunk({InspectorSegment(std::move(text))});
}

// "label" untagged, the figure in its tag, then the line feed.
InspectorChunk count_line(std::string_view label, int count, std::string_view tag) {
  return InspectorChunk::chunk({InspectorSegment(std::string(label)),
                                InspectorSegment(std::to_string(count) + " ед.", tag), InspectorSegment("\n")});
}

void append_header(InspectorContent& out, const RevisionHeaderSection& s) {
  out.push_back(InspectorChunk::chunk({InspectorSegment("Статус по сверке ревизий: "),
                                       InspectorSegment(s.status_text, tag_or_info(s.risk_tag)),
                                       InspectorSegment("\n")}));
  out.push_back(untagged_line("Ревизия 1 — " + std::to_string(s.rev01_count) +
                              " строк / вес = " + _summary_weight_tons(s.rev01_weight_kg)));
  out.push_back(untagged_line("Ревизия 2 — " + std::to_string(s.rev02_count) +
                              " строк / вес = " + _summary_weight_tons(s.rev02_weight_kg)));
}

void append_totals(InspectorContent& out, const RevisionTotalsSection& s) {
  out.push_back(InspectorChunk::sep());
  out.push_back(untagged_line("Дельта по весу " + _summary_delta_line(s.delta_weight_kg, "кг.")));
  out.push_back(untagged_line("Дельта по количеству " + _summary_delta_line(s.delta_qty, "ед.")));
  out.push_back(count_line("Изменено позиций ", s.changed_count, inspector_tag::kRiskMedium));
  out.push_back(count_line("Добавлено позиций ", s.added_count, inspector_tag::kSummaryPositive));
  out.push_back(count_line("Удалено позиций ", s.removed_count, inspector_tag::kRiskCritical));
}

void append_block(InspectorContent& out, const RevisionBlockSection& s) {
  out.push_back(InspectorChunk::sep());
  out.push_back(InspectorChunk::chunk({InspectorSegment(
      s.title + ": " + std::to_string(s.count) + " позиций.\n", inspector_tag::kRevisionBlockHeader)}));
  // A text that is blank after trimming adds no chunk, so no empty line appears under the title.
  const std::string_view body = trim(s.text);
  if (!body.empty()) {
    out.push_back(InspectorChunk::chunk({InspectorSegment(std::string(body) + "\n", inspector_tag::kDetailText)}));
  }
  const std::string_view value = trim(s.value_text);
  if (!value.empty()) {
    std::string_view tag = s.value_tag ? std::string_view(*s.value_tag) : std::string_view();
    // A missing tag and an empty one both end here as an empty view; block 2 then gets the
    // positive tag and the other blocks the changed-value tag.
    if (tag.empty()) tag = s.block_id == 2 ? inspector_tag::kSummaryPositive : inspector_tag::kChangedNew;
    out.push_back(InspectorChunk::chunk({InspectorSegment(std::string(value) + "\n", tag)}));
  }
}

void append_conclusion(InspectorContent& out, const RevisionSummarySection& s) {
  out.push_back(InspectorChunk::sep());
  out.push_back(InspectorChunk::chunk({InspectorSegment("Заключение: ", inspector_tag::kSummaryHeader),
                                       InspectorSegment(s.risk, tag_or_info(s.risk_tag)), InspectorSegment("\n")}));
  out.push_back(InspectorChunk::chunk({InspectorSegment(s.text + "\n", inspector_tag::kDetailText)}));
}

}  // namespace

std::optional<RevisionSummaryReport> summarize_revision_for_inspector(const RunState& state,
                                                                      const BlockImpactAnalyzer& analyzer) {
  const std::optional<RevisionSummaryInputs> inputs = revision_summary_inputs(state);
  if (!inputs) return std::nullopt;
  return summarize_revision_inputs(*inputs, analyzer);
}

std::optional<RevisionSummaryInputs> revision_summary_inputs(const RunState& state) {
  if (!state.last_results) return std::nullopt;
  // The shared pointer to the result keeps its statistics alive even if the state gets a new
  // comparison before the summary is built. A missing profile becomes an empty id.
  return RevisionSummaryInputs{state.ui_rows, state.last_results, state.rev01.items, state.rev02.items,
                               inspector_profile_id(state).value_or("")};
}

RevisionSummaryReport summarize_revision_inputs(const RevisionSummaryInputs& inputs,
                                                const BlockImpactAnalyzer& analyzer) {
  return analyzer.summarize_revision(inputs.rows, inputs.results->stats, inputs.rev01, inputs.rev02,
                                     inputs.profile_id);
}

std::string _summary_weight_tons(double weight_kg) {
  const double tonnes = std::isfinite(weight_kg) ? weight_kg / 1000.0 : 0.0;
  // For -0.4 kg this gives "-0.000", which the next test matches; that test needs the dot, so the
  // comma comes last.
  std::string text = format_fixed(tonnes, 3);
  // A tiny negative weight rounds to zero; it reads as zero, not as "-0,000".
  if (text == "-0.000") text = "0.000";
  return decimal_comma(std::move(text)) + " т.";
}

std::string _summary_delta_line(double value, std::string_view unit) {
  const double num = std::isfinite(value) ? value : 0.0;
  // The sign comes from the value before rounding and the digits from its absolute value: -1234.5
  // gives "−1234,500 кг.", while 0.0002 still shows its plus as "+0,000 кг.".
  std::string text = num > 0 ? "+" : num < 0 ? "−" : "";
  if (unit == "ед.") {
    // Halves go to the even number before formatting, so 2.5 gives "+2 ед." and 3.5 gives "+4
    // ед.".
    text += format_fixed(round_half_even(std::fabs(num)), 0);
  } else {
    text += decimal_comma(format_fixed(std::fabs(num), 3));
  }
  text += ' ';
  text += unit;
  // An empty unit leaves the blank just added at the end; trimming takes it off.
  return std::string(trim(text));
}

InspectorContent revision_summary_chunks(const std::vector<InspectorSection>& sections) {
  InspectorContent out;
  for (const InspectorSection& section : sections) {
    if (const auto* header = std::get_if<RevisionHeaderSection>(&section)) {
      append_header(out, *header);
    } else if (const auto* totals = std::get_if<RevisionTotalsSection>(&section)) {
      append_totals(out, *totals);
    } else if (const auto* block = std::get_if<RevisionBlockSection>(&section)) {
      append_block(out, *block);
    } else if (const auto* conclusion = std::get_if<RevisionSummarySection>(&section)) {
      append_conclusion(out, *conclusion);
    } else {
      out.push_back(InspectorChunk::sep());
    }
  }
  return out;
}

InspectorStoredContent revision_summary_content(const RevisionSummaryReport& report,
                                                const InspectorFormatter& formatter) {
  InspectorStoredContent content;
  content.chunks = revision_summary_chunks(formatter.format_revision_summary(report));
  content.title = std::string(kRevisionSummaryTitle);
  content.mode = std::string(kRevisionSummaryMode);
  // The report comes in by const reference and is copied into the content, so the caller keeps its
  // own.
  content.report = report;
  return content;
}

}  // namespace zelpan
