#include "xlsx/archive.h"

#include <zip.h>

#include <algorithm>
#include <unordered_set>

#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

namespace {

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string size_text(std::uint64_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " МБ";
  return std::to_string(bytes) + " байт";
}

}  // namespace

std::shared_ptr<Archive> Archive::open(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw XlsxError("файл не найден: " + path.string());
  if (std::filesystem::is_directory(path, ec)) throw XlsxError("файл не является книгой Excel (.xlsx)");
  int code = 0;
  // Read by the central directory alone, as spreadsheet programs do: libzip's consistency check would
  // refuse files whose local headers carry other sizes or flags than the directory, which some writers
  // leave behind. What keeps a hostile archive harmless does not rest on that check: sizes are capped and
  // held to what the directory declares (EntryReader), libzip checks each part's CRC when it is read to
  // the end, and a name given twice is refused below.
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    switch (code) {
      case ZIP_ER_NOENT: throw XlsxError("файл не найден: " + path.string());
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
      case ZIP_ER_SEEK:
      case ZIP_ER_MEMORY:
        throw XlsxError("не удалось прочитать файл " + path.string() + ": " + zip_error_text(code));
      default: throw NotZipArchiveError("файл не является книгой Excel (.xlsx)");
    }
  }
  auto archive = std::shared_ptr<Archive>(new Archive(zip));
  // Two entries of one name would let two readers of the same file see different parts.
  std::unordered_set<std::string> seen;
  for (const std::string& name : archive->entry_names()) {
    if (!seen.insert(name).second) {
      throw XlsxError("файл книги повреждён: часть " + name + " записана в архиве дважды");
    }
  }
  return archive;
}

Archive::~Archive() { zip_discard(zip_); }

std::vector<std::string> Archive::entry_names() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name) names.emplace_back(name);
  }
  return names;
}

std::optional<std::uint64_t> Archive::find(std::string_view name) const {
  const std::string key(name);
  const std::lock_guard lock(mutex_);
  zip_int64_t index = zip_name_locate(zip_, key.c_str(), ZIP_FL_ENC_GUESS);
  if (index < 0) index = zip_name_locate(zip_, key.c_str(), ZIP_FL_ENC_GUESS | ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

EntryReader::EntryReader(std::shared_ptr<Archive> archive, std::string name, std::uint64_t max_bytes)
    : archive_(std::move(archive)), name_(std::move(name)), max_bytes_(max_bytes) {
  const auto index = archive_->find(name_);
  if (!index) throw XlsxError("в книге нет части " + name_);
  const std::lock_guard lock(archive_->mutex_);
  zip_stat_t stat;
  zip_stat_init(&stat);
  // A part that declares more than the cap is refused before a byte is inflated; one that declares less
  // is held to what it declares while it is inflated.
  if (zip_stat_index(archive_->zip_, *index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
    if (stat.size > max_bytes_) {
      throw XlsxError("часть " + name_ + " больше допустимого размера (" + size_text(max_bytes_) + ")");
    }
    declared_ = stat.size;
  }
  file_ = zip_fopen_index(archive_->zip_, *index, 0);
  if (!file_) {
    throw XlsxError("файл книги повреждён: не удалось открыть часть " + name_ + ": " +
                    zip_strerror(archive_->zip_));
  }
}

EntryReader::~EntryReader() {
  if (!file_) return;
  const std::lock_guard lock(archive_->mutex_);
  zip_fclose(file_);
}

std::size_t EntryReader::read(char* buf, std::size_t size) {
  // Never asks for more than one byte past the declared size (or the cap), so that a part that grows
  // past it is refused the moment it does, not after another large piece has been inflated.
  const std::uint64_t limit = declared_ ? std::min(*declared_, max_bytes_) : max_bytes_;
  std::size_t filled = 0;
  while (filled < size && !at_end_) {
    const std::uint64_t allowed = limit - std::min(limit, total_) + 1;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - filled, allowed));
    zip_int64_t n;
    {
      const std::lock_guard lock(archive_->mutex_);
      n = zip_fread(file_, buf + filled, want);
      if (n < 0) {
        throw XlsxError("файл книги повреждён: часть " + name_ + ": " + zip_file_strerror(file_));
      }
    }
    if (n == 0) {
      at_end_ = true;
      break;
    }
    filled += static_cast<std::size_t>(n);
    total_ += static_cast<std::uint64_t>(n);
    if (total_ > max_bytes_) {
      throw XlsxError("часть " + name_ + " больше допустимого размера (" + size_text(max_bytes_) + ")");
    }
    if (declared_ && total_ > *declared_) {
      throw XlsxError("файл книги повреждён: часть " + name_ + " больше размера, указанного в архиве (" +
                      size_text(*declared_) + ")");
    }
  }
  return filled;
}

std::string EntryReader::read_all() {
  std::string out;
  constexpr std::size_t kPiece = 64 * 1024;
  for (;;) {
    const std::size_t old = out.size();
    out.resize(old + kPiece);
    const std::size_t n = read(out.data() + old, kPiece);
    out.resize(old + n);
    if (n < kPiece) return out;
  }
}

}  // namespace zelpan::xlsx::detail
