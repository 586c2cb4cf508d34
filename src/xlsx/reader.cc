#include "xlsx/reader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "xlsx/archive.h"
#include "xlsx/book_parts.h"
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
  return id;
}

}  // namespace detail

struct ReadSession::Cache {
  std::vector<std::pair<detail::FileIdentity, detail::CellContext>> entries;
  int reused = 0;
};

namespace detail {

namespace {
// The session serving this thread, if any.
thread_local ReadSession::Cache* t_session = nullptr;
}  // namespace

// What the worksheets of one workbook share. The shared strings and date styles are read on the
// first read of cell values, not at open: listing sheets and checking extents need neither.
struct BookState {
  std::shared_ptr<Archive> archive;
  ReaderLimits limits;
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

class SheetRowStream : public RowStream {
 public:
  SheetRowStream(std::shared_ptr<BookState> book, const std::string& part, const RowBounds& bounds)
      : book_(std::move(book)),
        parser_(book_->archive, part, book_->limits, book_->cell_context()),
        counter_(std::clamp<std::int64_t>(bounds.min_row, 1, kMaxRows + 1)) {
    if (bounds.max_row) max_row_ = std::min(*bounds.max_row, kMaxRows);
    if (bounds.max_col && *bounds.max_col > 0) max_col_ = std::min(*bounds.max_col, kMaxCols);
  }

  bool next() override {
    if (done_) return false;
    for (;;) {
      if (!have_row_) {
        if (!parser_.next_row()) {
          done_ = true;
          return false;
        }
        have_row_ = true;
      }
      const std::int64_t number = parser_.row_number();
      // A row that goes back (or repeats a number) or lies before the first wanted row is passed over.
      if (number < counter_) {
        have_row_ = false;
        continue;
      }
      const std::int64_t last_wanted = max_row_ ? *max_row_ : kMaxRows;
      if (counter_ < number && counter_ <= last_wanted) {
        emit_empty_row();
        return true;
      }
      if (number > last_wanted) {
        done_ = true;
        return false;
      }
      parser_.read_row(values_, max_col_);
      values_are_empty_row_ = false;
      row_number_ = number;
      counter_ = number + 1;
      have_row_ = false;
      return true;
    }
  }

  std::int64_t row_number() const override { return row_number_; }
  const std::vector<Value>& values() const override { return values_; }

 private:
  void emit_empty_row() {
    // A run of missing rows under a wide column bound costs one clearing, not one per row.
    if (!values_are_empty_row_) {
      values_.resize(static_cast<std::size_t>(max_col_));
      for (Value& v : values_) v = Value();
      values_are_empty_row_ = true;
    }
    row_number_ = counter_++;
  }

  std::shared_ptr<BookState> book_;
  SheetParser parser_;
  std::int64_t counter_;  // the number of the next row to give out
  std::optional<std::int64_t> max_row_;
  std::int64_t max_col_ = 0;  // 0: no column bound
  bool have_row_ = false;
  bool done_ = false;
  bool values_are_empty_row_ = false;
  std::int64_t row_number_ = 0;
  std::vector<Value> values_;
};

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
  return std::make_unique<detail::SheetRowStream>(impl_->book, impl_->info.part, bounds);
}

LoadedSheet Worksheet::load() {
  detail::BookState& book = *impl_->book;
  detail::SheetParser parser(book.archive, impl_->info.part, book.limits, book.cell_context());
  LoadedSheet sheet;
  std::vector<Value> row;
  std::uint64_t kept = 0;
  while (parser.next_row()) {
    const std::int64_t number = parser.row_number();
    const std::int64_t last = parser.read_row(row, 0);
    if (last == 0) continue;
    sheet.max_row_ = std::max(sheet.max_row_, number);
    sheet.max_col_ = std::max(sheet.max_col_, last);
    // Only values are stored: cells that hold only formatting count for the extent, not for memory.
    std::size_t width = row.size();
    while (width > 0 && row[width - 1].is_none()) --width;
    if (width == 0) continue;
    kept += width;
    if (kept > book.limits.max_loaded_cells) {
      throw XlsxError("лист '" + impl_->info.title + "' слишком велик: в нём больше " +
                      std::to_string(book.limits.max_loaded_cells) + " ячеек");
    }
    if (static_cast<std::int64_t>(sheet.rows_.size()) < number) sheet.rows_.resize(static_cast<std::size_t>(number));
    auto& target = sheet.rows_[static_cast<std::size_t>(number - 1)];
    if (target.size() < width) target.resize(width);
    // A row number given twice merges, the later cell winning.
    for (std::size_t j = 0; j < width; ++j) {
      if (!row[j].is_none()) target[j] = std::move(row[j]);
    }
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
  book->archive = detail::Archive::open(path);
  book->limits = limits;
  book->layout = detail::read_book_layout(book->archive, limits);
  auto impl = std::make_unique<Impl>();
  impl->book = std::move(book);
  return std::unique_ptr<Workbook>(new Workbook(std::move(impl)));
}

std::vector<std::string> Workbook::list_entries(const std::filesystem::path& path) {
  return detail::Archive::open(path)->entry_names();
}

const std::vector<SheetInfo>& Workbook::sheets() const { return impl_->book->layout.sheets; }

std::vector<std::string> Workbook::worksheet_titles() const {
  std::vector<std::string> titles;
  for (const SheetInfo& sheet : sheets()) {
    if (!sheet.is_chartsheet) titles.push_back(sheet.title);
  }
  return titles;
}

std::unique_ptr<Worksheet> Workbook::first_worksheet() {
  for (const SheetInfo& sheet : sheets()) {
    if (!sheet.is_chartsheet) return worksheet(sheet.title);
  }
  throw XlsxError("в книге нет рабочих листов");
}

std::unique_ptr<Worksheet> Workbook::worksheet(const std::string& title) {
  for (const SheetInfo& sheet : sheets()) {
    if (sheet.is_chartsheet || sheet.title != title) continue;
    auto impl = std::make_unique<Worksheet::Impl>();
    impl->book = impl_->book;
    impl->info = sheet;
    impl->extent = detail::read_stored_extent(impl_->book->archive, sheet.part, impl_->book->limits);
    return std::unique_ptr<Worksheet>(new Worksheet(std::move(impl)));
  }
  throw XlsxError("в книге нет листа '" + title + "'");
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
