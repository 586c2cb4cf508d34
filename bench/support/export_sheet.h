// The sheet form of table-export code (the Open XML SDK's data-table export and its many copies), for tests and
// benchmarks: no references, every value a text cell ("t="str""), an empty field an empty value element
// ("<x:c t="str"><x:v /></x:c>" with the SDK's prefix "x:"). Rows hold `filled` cells with values of a few kinds
// ("Б-3", "5", "да"), then `empty` empty ones. Such sheets inflate far more than other parts: 264:1 at 100 empty
// cells a row, 387:1 at 4,000.
#pragma once

#include <cstdint>
#include <string>

namespace zelpan::bench {

class ExportSheet {
 public:
  ExportSheet(int filled, int empty, std::string prefix = "x:");

  // The part's start up to its sheet data.
  std::string start() const;
  // A row of column names, as an export with a header writes first.
  std::string header_row() const;
  // Appends row `r` (from 1) to `out`.
  void append_row(std::string& out, std::int64_t r) const;
  std::string end() const;
  // The whole part: the start, rows 1 to `rows` and the end.
  std::string xml(std::int64_t rows) const;

 private:
  std::string cell(const std::string& text) const;

  int filled_;
  int empty_;
  std::string x_;
  std::string blanks_;  // the empty cells of a row
};

}  // namespace zelpan::bench
