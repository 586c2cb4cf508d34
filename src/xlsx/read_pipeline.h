// The stages of one sheet read on threads of their own: one thread inflates the part into a small ring of
// buffers, a second parses the XML into batches of rows whose cells are recorded as the file gives them,
// and the caller's thread types the cells of each row as it takes it. Hand-over between stages is bounded
// (a few buffers, a few batches), so a read holds little more memory than a single-threaded one, and it
// costs about its slowest stage instead of the sum of all.
//
// With three or more cores the parsing is spread too: the inflating thread cuts the text into runs of whole
// rows (just before a row's start tag), several threads each parse a run on a parser of their own (the run
// wrapped so that it is a document by itself) and type its cells, and the caller takes the runs in file
// order, running the row cursor over them. A cut is only a guess until its runs parse: a run is well-formed
// only when it holds whole elements, so a cut inside markup (a comment, CDATA, a nested row) shows as a run
// that fails. A part whose start cannot be cut, or any run that fails, is read again from its start on one
// parser, passing over the rows already given: every error is then the one parser's, line numbers and all.
//
// The rows, their order, the bounds and every error are those of the single-threaded read: the parsing
// thread runs the same cursor over the same parser, and a failure in any stage travels down to the caller
// in its place in the row sequence, once, after the rows before it. When the caller stops early (or a stage
// fails) the other stages are stopped and joined before the reader goes.
//
// Whether a read uses threads follows read_threads() (reader.h): by default only where the process may run
// on more than one core.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "xlsx/archive.h"
#include "xlsx/reader.h"
#include "xlsx/sheet_parser.h"

namespace zelpan::xlsx::detail {

// True when reads should run their stages on threads of their own.
bool use_read_threads();

// Reads whose text was cut into runs for several parsing threads, the runs parsed, and the reads that had
// to go back to one parser: process-wide counts, for tests.
struct RunCounts {
  std::uint64_t cut_reads = 0;
  std::uint64_t runs = 0;
  std::uint64_t fallbacks = 0;
};
RunCounts run_counts();

// One row as the parsing stage hands it over.
struct HandedRow {
  // kPartial: the cells of a row before an error in the file; they are typed (a cell that does not read
  // fails first, as on one thread) and then the error is thrown.
  enum class Kind : std::uint8_t { kRow, kGap, kPartial };
  Kind kind = Kind::kRow;
  std::int64_t number = 0;
  std::int64_t last_col = 0;  // full loads only: the column of the row's last cell record
  SheetParser::RawRow raw;    // kRow and kPartial: the cells as recorded
  std::vector<Value> values;  // kRow: the typed cells, once next() gave the row
  std::exception_ptr error;   // rows typed ahead: why typing the cells failed
};

// The rows of one sheet part, parsed on other threads. Made and read by one thread.
class PipelinedRows {
 public:
  // What the parsing stage gives: the rows of a bounded stream (RowCursor), or every row record of the
  // part in file order with its last cell column (for full loads).
  enum class Mode { kStream, kAllRows };

  // Opens the part (throws XlsxError when it is missing or declares more than the cap) and starts the
  // stages. Throws std::system_error when a thread cannot be started.
  PipelinedRows(const std::shared_ptr<Archive>& archive, const std::string& part, const ReaderLimits& limits,
                const CellContext& context, Mode mode, const RowBounds& bounds);
  PipelinedRows(const PipelinedRows&) = delete;
  PipelinedRows& operator=(const PipelinedRows&) = delete;
  // Stops and joins the stages.
  ~PipelinedRows();

  // The next row, valid until the next call; null at the end. Rethrows a stage's failure when the rows
  // before it have been taken.
  HandedRow* next();

  struct State;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelpan::xlsx::detail
