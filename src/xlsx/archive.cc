/*
 * Opens a zip container and hands out the decompressed bytes of its entries, checking them as they
 * stream by. Archive owns the file and its directory, and each EntryReader shares ownership of the
 * Archive, so a reader stays usable after the caller drops its own pointer. A read goes through
 * read_on, which pulls from read_raw (stored) or inflate_into (deflated), updates checksum and
 * total, and applies check_growth after each piece. The end is noticed only when a piece comes
 * back empty; check_end then compares size and checksum and records the entry in the shared
 * CheckedParts, which lets a later finish() skip the work.
 */
#include "xlsx/archive.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

namespace {

// Whole mebibytes are shown as such, everything else in exact bytes: 104857600 gives "100 МБ",
// 1572864 (one and a half) gives "1572864 байт".
std::string size_text(std::uint64_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " МБ";
  return std::to_string(bytes) + " байт";
}

constexpr const char* kChecksumMismatch = "CRC не совпадает с контрольной суммой, записанной в архиве";

constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kStoredMethod = 0;
constexpr std::uint16_t kDeflatedMethod = 8;

// What finish() inflates at a time, unseen; and the compressed bytes taken from the file at a time.
constexpr std::size_t kFinishBytes = 256 << 10;
constexpr std::size_t kInputBytes = 64 << 10;

}  // namespace

bool CheckedParts::contains(std::uint64_t index) const {
  const std::lock_guard lock(mutex_);
  return indices_.count(index) > 0;
}

void CheckedParts::add(std::uint64_t index) {
  const std::lock_guard lock(mutex_);
  indices_.insert(index);
}

std::shared_ptr<Archive> Archive::open(const std::filesystem::path& path, const ReaderLimits& limits,
                                       std::shared_ptr<CheckedParts> checked) {
  auto file = std::make_unique<ArchiveFile>(path);
  ZipDirectory directory = ZipDirectory::read(*file, limits.max_archive_entries);
  // The constructor is private, so std::make_shared cannot reach it; hence the plain new.
  return std::shared_ptr<Archive>(new Archive(std::move(file), std::move(directory),
                                              checked ? std::move(checked) : std::make_shared<CheckedParts>()));
}

std::vector<std::string> Archive::entry_names() const {
  std::vector<std::string> names;
  names.reserve(directory_.size());
  for (std::size_t i = 0; i < directory_.size(); ++i) names.emplace_back(directory_.name(i));
  return names;
}

std::optional<std::uint64_t> Archive::find(std::string_view name) const {
  const std::optional<std::size_t> index = directory_.find(name);
  if (!index) return std::nullopt;
  return *index;
}

EntryReader::EntryReader(std::shared_ptr<Archive> archive, std::string name, const ReaderLimits& limits)
    : archive_(std::move(archive)), name_(std::move(name)), limits_(limits) {
  const auto index = archive_->find(name_);
  if (!index) throw XlsxError("в книге нет части " + name_);
  index_ = *index;
  const DirectoryEntry& entry = archive_->directory_.entry(static_cast<std::size_t>(index_));
  // A part that declares more than the cap is refused before a byte is inflated; one that declares less is
  // held to what it declares while it is inflated.
  if (entry.size > limits_.max_part_bytes) {
    throw XlsxError("часть " + name_ + " больше допустимого размера (" + size_text(limits_.max_part_bytes) + ")");
  }
  if ((entry.flags & kEncryptedFlag) != 0) {
    throw XlsxError("часть " + name_ + " зашифрована: книгу, защищённую паролем, прочитать нельзя");
  }
  if (entry.method != kStoredMethod && entry.method != kDeflatedMethod) {
    throw XlsxError("часть " + name_ + " сжата неподдерживаемым методом (" + std::to_string(entry.method) + ")");
  }
  declared_ = entry.size;
  declared_crc_ = entry.crc;
  data_offset_ = archive_->directory_.data_offset(*archive_->file_, static_cast<std::size_t>(index_));
  data_size_ = entry.compressed_size;
  if (entry.method == kDeflatedMethod) {
    method_ = Method::kDeflated;
    inflater_ = std::make_unique<z_stream_s>();
    // Negative window bits select raw deflate, the form zip entries use; with a positive value
    // zlib would expect its own header and reject the data.
    if (inflateInit2(inflater_.get(), -MAX_WBITS) != Z_OK) {
      inflater_.reset();
      throw XlsxError("недостаточно памяти для чтения книги");
    }
    // Small entries get a buffer of just their compressed size, and an empty one still gets a
    // single byte.
    input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kInputBytes, std::max<std::uint64_t>(data_size_, 1))));
  }
}

EntryReader::~EntryReader() {
  if (inflater_) inflateEnd(inflater_.get());
}

void EntryReader::throw_corrupt(const std::string& what) const {
  throw XlsxError("файл книги повреждён: часть " + name_ + ": " + what);
}

std::size_t EntryReader::read_raw(char* buf, std::size_t size) {
  // Clipped to what is left of the entry, so reading never runs into the next one. Once everything
  // is taken this is 0, and the zero return is how read_on learns that a stored part has ended.
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, data_size_ - raw_taken_));
  const std::size_t n = archive_->file_->read_at(data_offset_ + raw_taken_, buf, want);
  // The file was cut short since the archive was opened.
  if (n < want) throw_corrupt("она обрывается");
  raw_taken_ += n;
  return n;
}

std::size_t EntryReader::inflate_into(char* buf, std::size_t size) {
  z_stream_s& z = *inflater_;
  for (;;) {
    // The last inflate call may deliver bytes together with the end marker; those are returned
    // first, and the next call reports the end with 0.
    if (stream_done_) return 0;
    // Refill only when zlib has used up the buffer: next_in points into input_, so an earlier
    // refill would overwrite bytes not yet inflated.
    if (z.avail_in == 0 && raw_taken_ < data_size_) {
      const std::size_t n = read_raw(input_.data(), input_.size());
      z.next_in = reinterpret_cast<Bytef*>(input_.data());
      z.avail_in = static_cast<uInt>(n);
    }
    const bool input_done = raw_taken_ == data_size_ && z.avail_in == 0;
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = static_cast<uInt>(size);
    const uInt in_before = z.avail_in;
    const int status = inflate(&z, Z_NO_FLUSH);
    // Counts what inflate used, not what was loaded from the file; check_growth measures the ratio
    // against this.
    consumed_ += in_before - z.avail_in;
    const std::size_t produced = size - z.avail_out;
    switch (status) {
      case Z_STREAM_END: stream_done_ = true; break;
      case Z_OK: break;
      case Z_BUF_ERROR:
        // No progress: more input is needed, and there is none.
        if (input_done) throw_corrupt("сжатые данные обрываются");
        break;
      case Z_MEM_ERROR: throw XlsxError("недостаточно памяти для чтения книги");
      default: throw_corrupt(std::string("ошибка распаковки (") + (z.msg ? z.msg : "неверные данные") + ")");
    }
    // Zero must mean the end to the caller, so a call that took input without producing output
    // goes round again.
    if (produced > 0 || stream_done_) return produced;
    if (raw_taken_ == data_size_ && z.avail_in == 0) throw_corrupt("сжатые данные обрываются");
  }
}

void EntryReader::check_growth() const {
  if (total_ > limits_.max_part_bytes) {
    throw XlsxError("часть " + name_ + " больше допустимого размера (" + size_text(limits_.max_part_bytes) + ")");
  }
  if (total_ > declared_) {
    throw XlsxError("файл книги повреждён: часть " + name_ + " больше размера, указанного в архиве (" +
                    size_text(declared_) + ")");
  }
  // The ratio is that of the compressed bytes really taken: padding that does not compress, placed behind a
  // flood, does not hide the flood. A stored part never grows.
  if (method_ == Method::kDeflated && limits_.max_inflate_ratio > 0 && total_ > limits_.inflate_ratio_grace_bytes &&
      total_ / limits_.max_inflate_ratio > consumed_) {
    throw XlsxError("часть " + name_ + " при распаковке выросла более чем в " +
                    std::to_string(limits_.max_inflate_ratio) + " раз: файл похож на zip-бомбу");
  }
}

// Growing too large is caught earlier, so a mismatch here means too short. The entry is recorded
// only after both checks pass, since other readers skip theirs on the strength of it.
void EntryReader::check_end() {
  if (total_ != declared_) throw_corrupt("она короче размера, указанного в архиве (" + size_text(declared_) + ")");
  if (crc_ != declared_crc_) throw_corrupt(kChecksumMismatch);
  archive_->checked_->add(index_);
}

std::size_t EntryReader::read(char* buf, std::size_t size) {
  if (failure_) std::rethrow_exception(failure_);
  try {
    return read_on(buf, size);
  } catch (const XlsxError&) {
    // Kept because the stream stands at an undefined point after a failure; a retry repeats the
    // error instead of returning bytes from there.
    failure_ = std::current_exception();
    throw;
  }
}

std::size_t EntryReader::read_on(char* buf, std::size_t size) {
  // Never asks for more than one byte past the declared size (or the cap), so that a part that grows
  // past it is refused the moment it does, not after another large piece has been inflated.
  const std::uint64_t limit = std::min(declared_, limits_.max_part_bytes);
  std::size_t filled = 0;
  while (filled < size && !at_end_) {
    // With 10 bytes declared, the first request is for at most 11 and, after 10 have arrived, for
    // 1. That last one-byte probe either returns 0, which leads to check_end, or brings a surplus
    // byte that check_growth refuses. The 32-bit cap below fits zlib's uInt lengths.
    const std::uint64_t allowed = limit - std::min(limit, total_) + 1;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(
        {size - filled, allowed, std::numeric_limits<std::uint32_t>::max()}));
    const std::size_t n = method_ == Method::kDeflated ? inflate_into(buf + filled, want) : read_raw(buf + filled, want);
    if (n == 0) {
      // Runs before at_end_ is set, so an entry that fails its check is never marked as finished.
      check_end();
      at_end_ = true;
      break;
    }
    // Must come before filled advances, as it covers the piece just written at buf + filled.
    crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(buf + filled), static_cast<uInt>(n)));
    filled += n;
    total_ += n;
    check_growth();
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
    // A short piece marks the end. An entry of exactly 64 KiB fills the first piece and needs a
    // second read, returning 0, which also triggers the end check.
    if (n < kPiece) return out;
  }
}

void EntryReader::finish() {
  if (failure_) std::rethrow_exception(failure_);
  // Having read all declared bytes is not enough for at_end_: if the caller's buffer filled
  // exactly, the loop below still makes the empty read that verifies size and checksum.
  if (at_end_ || archive_->checked_->contains(index_)) return;
  std::vector<char> scratch(kFinishBytes);
  while (read(scratch.data(), scratch.size()) > 0) {
  }
}

}  // namespace zelpan::xlsx::detail
