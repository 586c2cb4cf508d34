// The inspector's content turned into what the PDF report lays out: display lines with one colour tag each,
// then the context lines (before the first card) and titled cards, one per impact block or summary section.
// Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/inspector_content.h"
#include "exporter/report_text.h"

namespace zelpan::pdf_report {

// One display line: cleaned text and its colour tag (empty for none), or a separator (text and tag empty).
struct InspectorLine {
  std::string text;
  std::string tag;
  bool sep = false;

  bool operator==(const InspectorLine&) const = default;
};

// One card: its title line, its body lines with their tags, and the risk tag of the title line.
struct InspectorBlock {
  std::string title;
  std::vector<TextTag> body;
  std::string risk_tag;

  bool operator==(const InspectorBlock&) const = default;
};

// The content as display lines. A line ends at a line feed inside a segment, at a separator and at the end;
// the last colour tag of a line wins unless a strong tag (risk_critical, risk_high, risk_medium,
// changed_new) was taken first. Separators are never leading, doubled or trailing.
std::vector<InspectorLine> chunks_to_lines(const std::vector<InspectorChunk>& chunks);

// Sorts the lines into context lines and cards, recognising card titles by their wording.
std::pair<std::vector<std::string>, std::vector<InspectorBlock>> extract_title_and_blocks(
    const std::vector<InspectorLine>& lines);

// The card title a whole-revision summary line opens ("Итоги ревизии" or the line itself), or none.
std::optional<std::string> summary_section_title(std::string_view text);

// True for "Блок N ·"/"Блок N -" and for the word "Заключение", after leading "▌" marks and blanks.
bool looks_like_inspector_block_title(std::string_view text);

}  // namespace zelpan::pdf_report
