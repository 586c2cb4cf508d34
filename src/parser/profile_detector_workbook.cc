#include "parser/profile_detector.h"

#include <algorithm>
#include <memory>

#include "xlsx/reader.h"

namespace zelpan {

// Some writers record an extent of "A1" (or none) whatever the sheet holds; such an extent says nothing, so
// it is forgotten and the preview goes by the data. A larger recorded extent is trusted and bounds the
// preview.
void ProfileDetector::prepare_sheet_dimensions(xlsx::Worksheet& sheet) {
  std::int64_t rows = 0;
  std::int64_t cols = 0;
  try {
    rows = sheet.stored_max_row().value_or(0);
    cols = sheet.stored_max_column().value_or(0);
  } catch (const std::exception&) {
    rows = 0;
    cols = 0;
  }
  if (rows <= 1 && cols <= 1) {
    try {
      sheet.reset_dimensions();
    } catch (const std::exception&) {
      // Without the reset the preview is bounded by the stored extent; nothing else goes wrong.
    }
  }
}

namespace {

// The stored bound capped at `cap`; an absent or zero bound gives `cap`.
std::int64_t preview_bound(std::optional<std::int64_t> stored, std::int64_t cap) {
  const std::int64_t n = stored.value_or(0);
  return n <= 0 ? cap : std::min(n, cap);
}

}  // namespace

DetectionResult ProfileDetector::detect(const std::filesystem::path& file_path) const {
  // The workbook closes when `workbook` goes, whatever happens below.
  const std::unique_ptr<xlsx::Workbook> workbook = xlsx::Workbook::open(file_path);
  const std::unique_ptr<xlsx::Worksheet> sheet = workbook->first_worksheet();
  prepare_sheet_dimensions(*sheet);
  const std::int64_t max_row = preview_bound(sheet->stored_max_row(), MAX_SCAN_ROWS);
  const std::int64_t max_col = preview_bound(sheet->stored_max_column(), MAX_SCAN_COLS);
  const auto width = static_cast<std::size_t>(max_col);

  // One entry per sheet row from row 1, gaps as empty rows; the preview ends with the sheet's last row.
  std::vector<PreviewRow> rows;
  xlsx::RowBounds bounds;
  bounds.min_row = 1;
  bounds.max_row = max_row;
  bounds.max_col = max_col;
  const std::unique_ptr<xlsx::RowStream> stream = sheet->stream(bounds);
  while (stream->next()) {
    const std::int64_t n = stream->row_number();
    if (n > max_row) break;
    while (static_cast<std::int64_t>(rows.size()) + 1 < n) rows.emplace_back(width);
    PreviewRow row = stream->values();
    row.resize(width);
    rows.push_back(std::move(row));
  }
  return detect_rows(rows);
}

std::pair<ProfilePtr, DetectionResult> ProfileDetector::detect_or_ask(const std::filesystem::path& file_path) const {
  DetectionResult result = detect(file_path);
  ProfilePtr profile = result.confident ? result.best->profile : nullptr;
  return {std::move(profile), std::move(result)};
}

}  // namespace zelpan
