#include "xlsx/reader.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "xlsx/archive.h"
#include "xlsx/book_parts.h"
#include "xlsx/read_pipeline.h"
#include "xlsx/sheet_parser.h"

namespace zelpan::xlsx {

namespace detail {

// What identifies a file for a read session: a workbook opened from the same file with the same limits
// has the same shared strings and styles.
struct FileIdentity {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified{};
  std::uint64_t max_part_bytes = 0;
  std::uint64_t max_shared_string_bytes = 0;
  std::uint64_t max_inflate_ratio = 0;
  std::uint64_t max_sheet_inflate_ratio = 0;
  std::uint64_t inflate_ratio_grace_bytes = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path`; none when it cannot be read (then nothing is shared).
std::optional<FileIdentity> identify(const std::filesystem::path& path, const ReaderLimits& limits) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::nullopt;
  FileIdentity id;
  id.path = absolute.lexically_normal().string();
  id.size = std::filesystem::file_size(absolute, ec);
  if (ec) return std::nullopt;
  id.modified = std::filesystem::last_write_time(absolute, ec);
  if (ec) return std::nullopt;
  id.max_part_bytes = limits.max_part_bytes;
  id.max_shared_string_bytes = limits.max_shared_string_bytes;
  id.max_inflate_ratio = limits.max_inflate_ratio;
  id.max_sheet_inflate_ratio = limits.max_sheet_inflate_ratio;
  id.inflate_ratio_grace_bytes = limits.inflate_ratio_grace_bytes;
  return id;
}

}  // namespace detail

struct ReadSession::Cache {
  std::vector<std::pair<detail::FileIdentity, detail::CellContext>> entries;
  // The parts of each file found whole: a part is inflated to its end once per session, however many reads
  // stop early in it.
  std::vector<std::pair<detail::FileIdentity, std::shared_ptr<detail::CheckedParts>>> checked;
  int reused = 0;
};

namespace detail {

namespace {
// The session serving this thread, if any.
thread_local ReadSession::Cache* t_session = nullptr;

// The parts found whole in the file of `identity` so far in this thread's session; null without a session.
std::shared_ptr<CheckedParts> session_checked_parts(const std::optional<FileIdentity>& identity) {
  if (!identity || t_session == nullptr) return nullptr;
  for (const auto& [id, parts] : t_session->checked) {
    if (id == *identity) return parts;
  }
  return t_session->checked.emplace_back(*identity, std::make_shared<CheckedParts>()).second;
}
}  // namespace

// What the worksheets of one workbook share. The shared strings and date styles are read on the
// first read of cell values, not at open: listing sheets and checking extents need neither.
struct BookState {
  std::shared_ptr<Archive> archive;
  ReaderLimits limits;
  ReaderLimits sheet_limits;  // the limits with the sheets' own inflate ratio
  BookLayout layout;
  std::optional<CellContext> cells;
  std::optional<FileIdentity> identity;  // set only while a read session serves the opening thread

  const CellContext& cell_context() {
    if (!cells) {
      if (const CellContext* shared = session_context()) {
        cells = *shared;
        return *cells;
      }
      CellContext context;
      context.strings = read_shared_strings(archive, layout.shared_strings_part, limits);
      context.date_styles = read_date_styles(archive, layout.styles_part, limits);
      context.date1904 = layout.date1904;
      cells = std::move(context);
      if (identity && t_session != nullptr) t_session->entries.emplace_back(*identity, *cells);
    }
    return *cells;
  }

 private:
  const CellContext* session_context() const {
    if (!identity || t_session == nullptr) return nullptr;
    for (const auto& [id, context] : t_session->entries) {
      if (id == *identity) {
        ++t_session->reused;
        return &context;
      }
    }
    return nullptr;
  }
};

namespace {

// Fills `values` as an empty row of `width` columns; a run of missing rows costs one clearing, not one
// per row.
void make_empty_row(std::vector<Value>& values, std::int64_t width, bool& already_empty) {
  if (already_empty) return;
  values.resize(static_cast<std::size_t>(width));
  for (Value& v : values) v = Value();
  already_empty = true;
}

// The stream on the caller's thread: the cursor pulls the parser row by row.
class SheetRowStream : public RowStream {
 public:
  SheetRowStream(std::shared_ptr<BookState> book, const std::string& part, const RowBounds& bounds)
      : book_(std::move(book)),
        parser_(book_->archive, part, book_->sheet_limits, book_->cell_context()),
        cursor_(parser_, bounds) {}

  bool next() override {
    switch (cursor_.next(values_)) {
      case RowCursor::Step::kEnd: return false;
      case RowCursor::Step::kGap: make_empty_row(values_, cursor_.max_col(), values_are_empty_row_); return true;
      case RowCursor::Step::kRow: values_are_empty_row_ = false; return true;
    }
    return false;
  }

  std::int64_t row_number() const override { return cursor_.row_number(); }
  const std::vector<Value>& values() const override { return values_; }

 private:
  std::shared_ptr<BookState> book_;
  SheetParser parser_;
  RowCursor cursor_;
  bool values_are_empty_row_ = false;
  std::vector<Value> values_;
};

// The same rows, parsed on other threads while the caller works on the rows before.
class PipelinedRowStream : public RowStream {
 public:
  PipelinedRowStream(std::shared_ptr<BookState> book, const std::string& part, const RowBounds& bounds)
      : book_(std::move(book)),
        rows_(book_->archive, part, book_->sheet_limits, book_->cell_context(), PipelinedRows::Mode::kStream, bounds),
        max_col_(bounds.max_col && *bounds.max_col > 0 ? std::min(*bounds.max_col, kMaxCols) : 0) {}

  bool next() override {
    HandedRow* row = rows_.next();
    if (!row) return false;
    row_number_ = row->number;
    if (row->kind == HandedRow::Kind::kGap) {
      make_empty_row(empty_, max_col_, empty_made_);
      current_ = &empty_;
    } else {
      current_ = &row->values;
    }
    return true;
  }

  std::int64_t row_number() const override { return row_number_; }
  const std::vector<Value>& values() const override { return *current_; }

 private:
  std::shared_ptr<BookState> book_;
  PipelinedRows rows_;
  std::int64_t max_col_;
  std::int64_t row_number_ = 0;
  std::vector<Value> empty_;
  bool empty_made_ = false;
  const std::vector<Value>* current_ = &empty_;
};

// A bounded read of fewer rows than this is a preview: starting threads and inflating ahead would cost more
// than it saves.
constexpr std::int64_t kMinPipelinedRows = 1000;

bool pipelined(const RowBounds& bounds) {
  if (bounds.max_row && *bounds.max_row - bounds.min_row < kMinPipelinedRows) return false;
  return use_read_threads();
}

}  // namespace
}  // namespace detail

// ---- ReadSession ----

ReadSession::ReadSession() {
  if (detail::t_session != nullptr) return;
  cache_ = std::make_unique<Cache>();
  detail::t_session = cache_.get();
}

ReadSession::~ReadSession() {
  if (cache_ && detail::t_session == cache_.get()) detail::t_session = nullptr;
}

int ReadSession::reused() const {
  if (cache_) return cache_->reused;
  return detail::t_session != nullptr ? detail::t_session->reused : 0;
}

// ---- LoadedSheet ----

const Value& LoadedSheet::cell(std::int64_t row, std::int64_t col) const {
  static const Value kNone;
  if (row < 1 || col < 1 || row > static_cast<std::int64_t>(rows_.size())) return kNone;
  const auto& r = rows_[static_cast<std::size_t>(row - 1)];
  if (col > static_cast<std::int64_t>(r.size())) return kNone;
  return r[static_cast<std::size_t>(col - 1)];
}

std::vector<Value> LoadedSheet::row_values(std::int64_t row) const {
  std::vector<Value> out(static_cast<std::size_t>(max_col_));
  if (row < 1 || row > static_cast<std::int64_t>(rows_.size())) return out;
  const auto& r = rows_[static_cast<std::size_t>(row - 1)];
  std::copy(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(std::min(r.size(), out.size())), out.begin());
  return out;
}

// ---- Worksheet ----

struct Worksheet::Impl {
  std::shared_ptr<detail::BookState> book;
  SheetInfo info;
  std::optional<detail::StoredExtent> extent;
};

Worksheet::Worksheet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Worksheet::~Worksheet() = default;

const std::string& Worksheet::title() const { return impl_->info.title; }

std::optional<std::int64_t> Worksheet::stored_max_row() const {
  if (!impl_->extent) return std::nullopt;
  return impl_->extent->max_row;
}

std::optional<std::int64_t> Worksheet::stored_max_column() const {
  if (!impl_->extent) return std::nullopt;
  return impl_->extent->max_col;
}

void Worksheet::reset_dimensions() { impl_->extent.reset(); }

std::unique_ptr<RowStream> Worksheet::stream(const RowBounds& bounds) {
  if (detail::pipelined(bounds)) {
    try {
      return std::make_unique<detail::PipelinedRowStream>(impl_->book, impl_->info.part, bounds);
    } catch (const std::system_error&) {
      // No thread could be started: the caller's thread does it all.
    }
  }
  return std::make_unique<detail::SheetRowStream>(impl_->book, impl_->info.part, bounds);
}

namespace detail {
namespace {

// Keeps the rows of a full load: values only, a row number given twice merged, the later cell winning.
class SheetLoader {
 public:
  SheetLoader(std::vector<std::vector<Value>>& rows, std::int64_t& max_row, std::int64_t& max_col,
              const std::string& title, std::uint64_t max_cells)
      : rows_(rows), max_row_(max_row), max_col_(max_col), title_(title), max_cells_(max_cells) {}

  void add(std::int64_t number, std::int64_t last, std::vector<Value>& row) {
    if (last == 0) return;
    max_row_ = std::max(max_row_, number);
    max_col_ = std::max(max_col_, last);
    // Only values are stored: cells that hold only formatting count for the extent, not for memory.
    std::size_t width = row.size();
    while (width > 0 && row[width - 1].is_none()) --width;
    if (width == 0) return;
    kept_ += width;
    if (kept_ > max_cells_) {
      throw XlsxError("лист '" + title_ + "' слишком велик: в нём больше " + std::to_string(max_cells_) + " ячеек");
    }
    if (static_cast<std::int64_t>(rows_.size()) < number) rows_.resize(static_cast<std::size_t>(number));
    auto& target = rows_[static_cast<std::size_t>(number - 1)];
    if (target.size() < width) target.resize(width);
    for (std::size_t j = 0; j < width; ++j) {
      if (!row[j].is_none()) target[j] = std::move(row[j]);
    }
  }

 private:
  std::vector<std::vector<Value>>& rows_;
  std::int64_t& max_row_;
  std::int64_t& max_col_;
  const std::string& title_;
  std::uint64_t max_cells_;
  std::uint64_t kept_ = 0;
};

}  // namespace
}  // namespace detail

LoadedSheet Worksheet::load() {
  detail::BookState& book = *impl_->book;
  LoadedSheet sheet;
  detail::SheetLoader loader(sheet.rows_, sheet.max_row_, sheet.max_col_, impl_->info.title,
                             book.limits.max_loaded_cells);
  std::optional<detail::PipelinedRows> rows;
  if (detail::use_read_threads()) {
    try {
      rows.emplace(book.archive, impl_->info.part, book.sheet_limits, book.cell_context(),
                   detail::PipelinedRows::Mode::kAllRows, RowBounds{});
    } catch (const std::system_error&) {
      // No thread could be started: the caller's thread does it all.
    }
  }
  if (rows) {
    while (detail::HandedRow* row = rows->next()) loader.add(row->number, row->last_col, row->values);
    return sheet;
  }
  detail::SheetParser parser(book.archive, impl_->info.part, book.sheet_limits, book.cell_context());
  std::vector<Value> row;
  while (parser.next_row()) {
    const std::int64_t number = parser.row_number();
    const std::int64_t last = parser.read_row(row, 0);
    loader.add(number, last, row);
  }
  return sheet;
}

// ---- Workbook ----

struct Workbook::Impl {
  std::shared_ptr<detail::BookState> book;
};

Workbook::Workbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Workbook::~Workbook() = default;

std::unique_ptr<Workbook> Workbook::open(const std::filesystem::path& path, const ReaderLimits& limits) {
  auto book = std::make_shared<detail::BookState>();
  // Taken before the archive is opened: a file replaced in between then counts as another file.
  if (detail::t_session != nullptr) book->identity = detail::identify(path, limits);
  book->archive = detail::Archive::open(path, limits, detail::session_checked_parts(book->identity));
  book->limits = limits;
  book->sheet_limits = limits;
  book->sheet_limits.max_inflate_ratio = limits.max_sheet_inflate_ratio;
  book->layout = detail::read_book_layout(book->archive, limits);
  auto impl = std::make_unique<Impl>();
  impl->book = std::move(book);
  return std::unique_ptr<Workbook>(new Workbook(std::move(impl)));
}

std::vector<std::string> Workbook::list_entries(const std::filesystem::path& path) {
  return detail::Archive::open(path)->entry_names();
}

const std::vector<SheetInfo>& Workbook::sheets() const { return impl_->book->layout.sheets; }

namespace {

// A worksheet whose part is known: not a chartsheet, nor a sheet that workbook.xml lists without a
// relationship to its part (an empty or dangling id).
bool readable_worksheet(const SheetInfo& sheet) { return !sheet.is_chartsheet && !sheet.part.empty(); }

XlsxError sheet_without_part(const SheetInfo& sheet) {
  return XlsxError("файл книги повреждён: для листа '" + sheet.title + "' нет ссылки на его часть");
}

}  // namespace

std::vector<std::string> Workbook::worksheet_titles() const {
  std::vector<std::string> titles;
  for (const SheetInfo& sheet : sheets()) {
    if (readable_worksheet(sheet)) titles.push_back(sheet.title);
  }
  return titles;
}

std::unique_ptr<Worksheet> Workbook::first_worksheet() {
  // A sheet without a part is passed over as a chartsheet is: the first sheet that can be read is the one
  // the user means. Its fault is the answer only when no sheet can be read at all.
  const SheetInfo* without_part = nullptr;
  for (const SheetInfo& sheet : sheets()) {
    if (readable_worksheet(sheet)) return open_worksheet(sheet);
    if (!sheet.is_chartsheet && !without_part) without_part = &sheet;
  }
  if (without_part) throw sheet_without_part(*without_part);
  throw XlsxError("в книге нет рабочих листов");
}

std::unique_ptr<Worksheet> Workbook::worksheet(const std::string& title) {
  const SheetInfo* without_part = nullptr;
  for (const SheetInfo& sheet : sheets()) {
    if (sheet.is_chartsheet || sheet.title != title) continue;
    if (!sheet.part.empty()) return open_worksheet(sheet);
    if (!without_part) without_part = &sheet;
  }
  if (without_part) throw sheet_without_part(*without_part);
  throw XlsxError("в книге нет листа '" + title + "'");
}

std::unique_ptr<Worksheet> Workbook::open_worksheet(const SheetInfo& sheet) {
  auto impl = std::make_unique<Worksheet::Impl>();
  impl->book = impl_->book;
  impl->info = sheet;
  impl->extent = detail::read_stored_extent(impl_->book->archive, sheet.part, impl_->book->sheet_limits);
  return std::unique_ptr<Worksheet>(new Worksheet(std::move(impl)));
}

namespace {
std::mutex g_threading_mutex;
ReadThreading g_threading;
}  // namespace

void set_read_threading(const ReadThreading& threading) {
  const std::lock_guard lock(g_threading_mutex);
  g_threading = threading;
}

ReadThreading read_threading() {
  const std::lock_guard lock(g_threading_mutex);
  return g_threading;
}

std::string column_letter(std::int64_t col) {
  std::string out;
  while (col > 0) {
    const std::int64_t rem = (col - 1) % 26;
    out.insert(out.begin(), static_cast<char>('A' + rem));
    col = (col - 1) / 26;
  }
  return out;
}

}  // namespace zelpan::xlsx
