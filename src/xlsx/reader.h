// Our .xlsx reader over zlib and expat, the zip directory read by the reader itself: the first worksheet (or
// any) of a workbook, streamed row by row or loaded whole, with typed cached values. Workbooks are untrusted
// input: a DOCTYPE is refused, entity expansion is impossible, decompressed sizes, shared-string totals and
// loaded cells are capped, so are the archive's entry count, each part's inflate ratio and the element counts
// of the workbook-level parts; part names may not repeat in any letter case; every part is read to its end and
// checked whole (its size and checksum) before what it holds is used; references are clamped to 1,048,576 rows
// x 16,384 columns; and every failure is an XlsxError with a readable text.
// A Workbook and its Worksheets belong to one thread at a time; different workbooks may be read in parallel.
// A long read runs its own stages on threads of its own (see ReadThreading); that is invisible to callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/value.h"

namespace zelpan::xlsx {

class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file is no zip archive at all (or its archive directory is broken), as opposed to one that could not
// be read: callers that check a file before reading it tell the user something different for each.
class NotZipArchiveError : public XlsxError {
 public:
  using XlsxError::XlsxError;
};

inline constexpr std::int64_t kMaxRows = 1048576;
inline constexpr std::int64_t kMaxCols = 16384;

struct ReaderLimits {
  std::uint64_t max_part_bytes = 2ull << 30;           // decompressed bytes of one XML part
  std::uint64_t max_shared_string_bytes = 1ull << 30;  // all shared strings together
  std::uint64_t max_loaded_cells = 60'000'000;         // cells kept by a full load
  // Entries of the archive. Every picture, chart part and form control of a workbook is an entry of its own:
  // real workbooks reach tens of thousands. What an entry costs is a directory record held in memory.
  std::uint64_t max_archive_entries = 1'000'000;
  // A part that has inflated to more than this many times the compressed bytes it took is refused once it is
  // past the grace size. The parts read whole (the workbook, its relationships, styles, shared strings) stay
  // far below it in real workbooks (about 25:1 at the most); a small part made to flood the reader with tiny
  // elements, each of which would become a record, reaches 400-1000:1.
  std::uint64_t max_inflate_ratio = 100;
  std::uint64_t inflate_ratio_grace_bytes = 1 << 20;
  // The same for sheet parts, which are streamed, so that what they cost is the time to read them. Sparse
  // sheets written without cell references reach far higher ratios than the parts read whole: a table of
  // empty text cells ("<c t="str"><v /></c>") reaches 260:1 at 100 columns and 387:1 at 4,000 (deflate levels
  // 6 and 9); a sheet bomb of such rows 16,000 cells wide 408:1, and pure repetition about 1000:1.
  std::uint64_t max_sheet_inflate_ratio = 395;
};

struct SheetInfo {
  std::string title;
  // Archive path of the sheet part, e.g. "xl/worksheets/sheet1.xml"; empty when workbook.xml gives the
  // sheet no relationship to a part (an empty or dangling id): such a sheet cannot be read.
  std::string part;
  bool is_chartsheet = false;
};

// Bounds of a streaming read; rows and columns count from 1, a missing bound is open.
struct RowBounds {
  std::int64_t min_row = 1;
  std::optional<std::int64_t> max_row;
  std::optional<std::int64_t> max_col;  // rows are padded with none up to this column
};

class Workbook;

// A fully loaded sheet: random access by row and column (from 1).
class LoadedSheet {
 public:
  // The cell value, none outside the data.
  const Value& cell(std::int64_t row, std::int64_t col) const;
  // Extent computed from the cell records; an empty sheet is 1 x 1.
  std::int64_t max_row() const { return max_row_; }
  std::int64_t max_column() const { return max_col_; }
  // Row `row` as values from column 1 to max_column().
  std::vector<Value> row_values(std::int64_t row) const;

 private:
  friend class Worksheet;
  std::vector<std::vector<Value>> rows_;  // rows_[r - 1][c - 1], ragged
  std::int64_t max_row_ = 1;
  std::int64_t max_col_ = 1;
};

class RowStream;

class Worksheet {
 public:
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;
  ~Worksheet();

  const std::string& title() const;
  // The stored extent from <dimension ref="A1:X9">; none when missing, malformed or reset.
  std::optional<std::int64_t> stored_max_row() const;
  std::optional<std::int64_t> stored_max_column() const;
  // Forgets the stored extent, so that reads go to the real end of the data.
  void reset_dimensions();

  // Streams rows in ascending order from bounds.min_row; a gap in row numbers comes out as empty rows;
  // each row holds the cells from column 1 (to max_col when given, else to its last cell), none for
  // empty cells. The stream ends after the last row in the file, or after max_row when that comes
  // first. The stored extent is not applied: pass it as bounds where it is wanted. A row whose number
  // does not go up (a repeat, or out of order) is passed over. The stream keeps the workbook's
  // archive open and may outlive this Worksheet.
  // Throws XlsxError when the sheet's part or the workbook's shared strings or styles cannot be read;
  // RowStream::next() throws on malformed content further on.
  std::unique_ptr<RowStream> stream(const RowBounds& bounds = {});

  // Loads every cell (capped by ReaderLimits::max_loaded_cells, counted over the stored cells of each
  // row up to its last value). Throws XlsxError on malformed content or past the cap.
  LoadedSheet load();

 private:
  friend class Workbook;
  struct Impl;
  explicit Worksheet(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Pull-style row iteration. The values vector is reused between rows: what values() gives is valid until
// the next call of next() (a staged read hands the vector back to the thread that fills it then).
class RowStream {
 public:
  virtual ~RowStream() = default;
  // Advances to the next row; false at the end. Throws XlsxError on malformed content.
  virtual bool next() = 0;
  virtual std::int64_t row_number() const = 0;
  virtual const std::vector<Value>& values() const = 0;
};

class Workbook {
 public:
  // Opens a workbook (.xlsx or .xlsm). Throws XlsxError when it is not a readable workbook.
  static std::unique_ptr<Workbook> open(const std::filesystem::path& path, const ReaderLimits& limits = {});
  // The entry names of a zip archive without reading their content. Throws NotZipArchiveError for a file
  // that is no zip archive, XlsxError for any other failure.
  static std::vector<std::string> list_entries(const std::filesystem::path& path);

  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  // All sheets in workbook order, chartsheets and sheets without a part included (flagged, or with an
  // empty part).
  const std::vector<SheetInfo>& sheets() const;
  // Titles of the worksheets in workbook order (chartsheets and sheets without a part skipped).
  std::vector<std::string> worksheet_titles() const;
  // The first worksheet in workbook order that has a part; throws XlsxError when there is none (naming
  // the first sheet without a part, when there is one).
  std::unique_ptr<Worksheet> first_worksheet();
  // A worksheet by title; throws XlsxError when missing or when the sheet has no part. Reads the start of
  // the sheet's part for its stored extent, and the rest unparsed, so that the part is checked whole (its
  // size and checksum) before any of its rows is read: a missing, malformed or damaged part throws here.
  // Within a read session each part of a file is read to its end so only once.
  std::unique_ptr<Worksheet> worksheet(const std::string& title);

 private:
  struct Impl;
  explicit Workbook(std::unique_ptr<Impl> impl);
  // REQUIRES: `sheet` is a worksheet with a part.
  std::unique_ptr<Worksheet> open_worksheet(const SheetInfo& sheet);
  std::shared_ptr<Impl> impl_;
};

// Several reads of one file in a row (the window tries up to six readers on one workbook) need not parse
// the same shared strings and styles six times. While a ReadSession lives, workbooks that its thread opens
// from the same file share them: the first read of cell values parses them, later workbooks of that file
// take them over. A file counts as the same while its path, size, modification time and the reader's
// limits are; a changed file is read anew. Sessions do not nest: one made while another lives on the
// thread does nothing, and the outer one goes on serving. A session and the workbooks it served belong to
// its thread.
class ReadSession {
 public:
  ReadSession();
  ~ReadSession();
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

  // How many workbooks took the parts over instead of parsing them (for tests and benchmarks).
  int reused() const;

  struct Cache;  // the reader's own

 private:
  std::unique_ptr<Cache> cache_;  // null for a session that does nothing
};

// How reads spread their work over threads. A streaming read of many rows and a full load run in three
// stages (inflating, parsing and typing, the caller taking rows) on three threads, with bounded hand-over
// between them; a short bounded read (a preview) stays on the caller's thread. kAuto uses threads where the
// process may run on more than one core (hardware concurrency and CPU affinity, checked on every read);
// kOne and kSeveral force either way. Where three or more cores are usable, the parsing stage itself runs
// on several threads: the inflated text is cut into runs of whole rows, each parsed (and its cells typed) on
// its own, and the rows handed over in file order. The results and errors are the same every way.
enum class ReadThreads { kAuto, kOne, kSeveral };

struct ReadThreading {
  ReadThreads mode = ReadThreads::kAuto;
  std::size_t batch_rows = 256;  // rows in each hand-over of the parsing stage
  // Threads parsing one sheet: 0 for one per usable core (at most 8; a single one below three cores),
  // 1 for a single parsing thread.
  std::size_t parse_threads = 0;
  std::size_t parse_piece_bytes = 512 << 10;  // text parsed by one thread at a time (at least, up to a row start)
};

// Process-wide, for tests and benchmarks; reads started afterwards follow it.
void set_read_threading(const ReadThreading& threading);
ReadThreading read_threading();

// "A", "B", ..., "Z", "AA", ...: the letter name of a column number (from 1); empty below 1.
std::string column_letter(std::int64_t col);

}  // namespace zelpan::xlsx
