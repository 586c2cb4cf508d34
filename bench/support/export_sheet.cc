#include "support/export_sheet.h"

namespace zelpan::bench {

ExportSheet::ExportSheet(int filled, int empty, std::string prefix)
    : filled_(filled), empty_(empty), x_(std::move(prefix)) {
  const std::string blank = cell("");
  blanks_.reserve(blank.size() * static_cast<std::size_t>(empty_));
  for (int c = 0; c < empty_; ++c) blanks_ += blank;
}

std::string ExportSheet::cell(const std::string& text) const {
  return "<" + x_ + "c t=\"str\"><" + x_ + "v" + (text.empty() ? " />" : ">" + text + "</" + x_ + "v>") + "</" + x_ +
         "c>";
}

std::string ExportSheet::start() const {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + x_ + "worksheet xmlns" +
         (x_.empty() ? "" : ":" + x_.substr(0, x_.size() - 1)) +
         "=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><" + x_ + "sheetData>";
}

std::string ExportSheet::header_row() const {
  std::string row = "<" + x_ + "row>";
  for (int c = 1; c <= filled_ + empty_; ++c) row += cell("Поле " + std::to_string(c));
  return row + "</" + x_ + "row>";
}

void ExportSheet::append_row(std::string& out, std::int64_t r) const {
  out += "<" + x_ + "row>";
  const std::string values[] = {"Б-" + std::to_string(r % 10), std::to_string(r % 7), "да"};
  for (int c = 0; c < filled_; ++c) out += cell(values[c % 3]);
  out += blanks_;
  out += "</" + x_ + "row>";
}

std::string ExportSheet::end() const { return "</" + x_ + "sheetData></" + x_ + "worksheet>"; }

std::string ExportSheet::xml(std::int64_t rows) const {
  std::string out = start();
  for (std::int64_t r = 1; r <= rows; ++r) append_row(out, r);
  return out + end();
}

}  // namespace zelpan::bench
