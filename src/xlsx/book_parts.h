// The workbook-level parts: package relationships, the sheet list of workbook.xml, the shared-string
// pool and the date styles of styles.xml. Each is read once per workbook; the results are read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "xlsx/archive.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

// The parts of a workbook found through its relationships.
struct BookLayout {
  std::string workbook_part;       // e.g. "xl/workbook.xml"
  std::string shared_strings_part; // empty when the workbook has none
  std::string styles_part;         // empty when the workbook has none
  std::vector<SheetInfo> sheets;   // workbook order
  bool date1904 = false;
};

// Reads the package relationships, workbook.xml and its relationships. Throws XlsxError when the file
// is not a workbook or these parts are malformed.
BookLayout read_book_layout(const std::shared_ptr<Archive>& archive, const ReaderLimits& limits);

// All shared strings of a workbook, each a text value: every cell that refers to a string gets a copy of
// its value, and the copies share the one text (so a text repeated down a sheet is kept once).
class SharedStrings {
 public:
  std::size_t size() const { return values_.size(); }
  // REQUIRES: i < size().
  const Value& at(std::size_t i) const { return values_[i]; }

 private:
  friend std::shared_ptr<const SharedStrings> read_shared_strings(const std::shared_ptr<Archive>&,
                                                                  const std::string&, const ReaderLimits&);
  std::vector<Value> values_;
};

// Reads the shared-string part (rich runs joined, phonetic runs skipped, `_xHHHH_` decoded). An empty
// part name gives an empty pool. Throws XlsxError when malformed or past the shared-string cap.
std::shared_ptr<const SharedStrings> read_shared_strings(const std::shared_ptr<Archive>& archive,
                                                         const std::string& part, const ReaderLimits& limits);

// For each cell format (the "s" index of a cell), whether it shows numbers as dates. An empty part
// name gives no date formats. Throws XlsxError when malformed.
std::shared_ptr<const std::vector<bool>> read_date_styles(const std::shared_ptr<Archive>& archive,
                                                          const std::string& part, const ReaderLimits& limits);

// The archive path that a relationship target of `source_part` points to: "worksheets/sheet1.xml"
// from "xl/workbook.xml" is "xl/worksheets/sheet1.xml"; "/xl/x.xml" is absolute; ".." is resolved.
std::string resolve_target(std::string_view source_part, std::string_view target);

}  // namespace zelpan::xlsx::detail
