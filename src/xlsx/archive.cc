#include "xlsx/archive.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <unordered_map>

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

std::uint64_t little_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

// Reads `size` bytes at `offset`; fewer when the file ends before.
std::string read_at(std::ifstream& in, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// The letters A-Z folded to a-z: part names of a package compare so.
std::string fold_ascii_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

constexpr const char* kChecksumMismatch = "CRC не совпадает с контрольной суммой, записанной в архиве";

// What finish() inflates at a time, unseen; and the compressed bytes taken from libzip at a time.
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

namespace {

// The central-directory records from `offset` on, within `size` bytes, counted as a reader walking them does;
// the count stops once it passes `limit`.
std::uint64_t count_directory_records(std::ifstream& in, std::uint64_t offset, std::uint64_t size,
                                      std::uint64_t limit) {
  constexpr std::size_t kHeader = 46;
  constexpr std::size_t kBlock = 1 << 20;
  std::string buffer;
  std::uint64_t buffer_start = offset;
  std::uint64_t at = offset;
  const std::uint64_t end = offset + size;
  std::uint64_t count = 0;
  // Makes [at, at + need) readable in `buffer`; false where the file or the directory ends first.
  const auto have = [&](std::uint64_t need) {
    if (at + need > end) return false;
    if (at + need <= buffer_start + buffer.size()) return true;
    buffer = read_at(in, at, static_cast<std::size_t>(std::max<std::uint64_t>(need, kBlock)));
    buffer_start = at;
    return buffer.size() >= need;
  };
  while (count <= limit && have(kHeader)) {
    const std::size_t p = static_cast<std::size_t>(at - buffer_start);
    if (buffer.compare(p, 4, "PK\x01\x02") != 0) break;
    at += kHeader + little_endian(buffer, p + 28, 2) + little_endian(buffer, p + 30, 2) + little_endian(buffer, p + 32, 2);
    ++count;
  }
  return count;
}

}  // namespace

std::optional<std::uint64_t> archive_entry_count(const std::filesystem::path& path, std::uint64_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw XlsxError("не удалось прочитать файл " + path.string());
  in.seekg(0, std::ios::end);
  const auto end = static_cast<std::uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
  // The record is 22 bytes followed by a comment of up to 65,535 bytes.
  constexpr std::uint64_t kRecord = 22;
  constexpr std::uint64_t kTail = kRecord + 0xFFFF;
  const std::uint64_t tail_start = end > kTail ? end - kTail : 0;
  const std::string tail = read_at(in, tail_start, static_cast<std::size_t>(end - tail_start));
  if (tail.size() < kRecord) return std::nullopt;
  // Every candidate counts: a reader may take any of them, so the largest count is the one to hold.
  std::optional<std::uint64_t> count;
  for (std::size_t at = tail.size() - kRecord + 1; at-- > 0;) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0) continue;
    std::uint64_t entries = std::max(little_endian(tail, at + 8, 2), little_endian(tail, at + 10, 2));
    std::uint64_t directory_size = little_endian(tail, at + 12, 4);
    std::uint64_t directory_offset = little_endian(tail, at + 16, 4);
    // The zip64 form: a locator just before the record points to a record of 64-bit counts.
    const std::uint64_t record_offset = tail_start + at;
    if (record_offset >= 20) {
      const std::string locator = read_at(in, record_offset - 20, 20);
      if (locator.size() == 20 && locator.compare(0, 4, "PK\x06\x07") == 0) {
        const std::string zip64 = read_at(in, little_endian(locator, 8, 8), 56);
        if (zip64.size() == 56 && zip64.compare(0, 4, "PK\x06\x06") == 0) {
          entries = std::max({entries, little_endian(zip64, 24, 8), little_endian(zip64, 32, 8)});
          directory_size = little_endian(zip64, 40, 8);
          directory_offset = little_endian(zip64, 48, 8);
        }
      }
    }
    // A 16-bit count wraps past 65,535 entries, and readers then walk the directory to its end: its records
    // count as well.
    entries = std::max(entries, count_directory_records(in, directory_offset, directory_size, limit));
    count = std::max(count.value_or(0), entries);
  }
  return count;
}

std::shared_ptr<Archive> Archive::open(const std::filesystem::path& path, std::shared_ptr<CheckedParts> checked) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw XlsxError("файл не найден: " + path.string());
  if (std::filesystem::is_directory(path, ec)) throw XlsxError("файл не является книгой Excel (.xlsx)");
  const std::uint64_t file_size = std::filesystem::file_size(path, ec);
  const std::optional<std::uint64_t> entries = archive_entry_count(path, kMaxArchiveEntries);
  if (entries && *entries > kMaxArchiveEntries) {
    throw XlsxError("файл книги повреждён: частей в архиве больше допустимого (" +
                    std::to_string(kMaxArchiveEntries) + ")");
  }
  int code = 0;
  // Read by the central directory alone, as spreadsheet programs do: libzip's consistency check would
  // refuse files whose local headers carry other sizes or flags than the directory, which some writers
  // leave behind. What keeps a hostile archive harmless does not rest on that check: sizes are capped and
  // held to what the directory declares (EntryReader), each part's checksum is checked when it is read to
  // its end, and names given twice are refused below.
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
  auto archive = std::shared_ptr<Archive>(
      new Archive(zip, ec ? 0 : file_size, checked ? std::move(checked) : std::make_shared<CheckedParts>()));
  // Two entries of one name (in any letter case) would let two readers of the same file see different parts.
  std::unordered_map<std::string, std::string> seen;
  for (const std::string& name : archive->entry_names()) {
    const auto [it, added] = seen.emplace(fold_ascii_case(name), name);
    if (added) continue;
    if (it->second == name) throw XlsxError("файл книги повреждён: часть " + name + " записана в архиве дважды");
    throw XlsxError("файл книги повреждён: часть " + it->second + " записана в архиве дважды (второй раз как " +
                    name + ")");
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

EntryReader::EntryReader(std::shared_ptr<Archive> archive, std::string name, const ReaderLimits& limits)
    : archive_(std::move(archive)), name_(std::move(name)), limits_(limits) {
  const auto index = archive_->find(name_);
  if (!index) throw XlsxError("в книге нет части " + name_);
  index_ = *index;
  // Without a compressed size in the directory, the file's size bounds what the part can take.
  declared_compressed_ = archive_->file_size_;
  const std::lock_guard lock(archive_->mutex_);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_->zip_, index_, 0, &stat) == 0) {
    // A part that declares more than the cap is refused before a byte is inflated; one that declares less
    // is held to what it declares while it is inflated.
    if (stat.valid & ZIP_STAT_SIZE) {
      if (stat.size > limits_.max_part_bytes) {
        throw XlsxError("часть " + name_ + " больше допустимого размера (" + size_text(limits_.max_part_bytes) + ")");
      }
      declared_ = stat.size;
    }
    if (stat.valid & ZIP_STAT_CRC) declared_crc_ = stat.crc;
    if (stat.valid & ZIP_STAT_COMP_SIZE) declared_compressed_ = stat.comp_size;
    const bool plain = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method == ZIP_EM_NONE;
    if (plain && (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE && declared_ &&
        declared_crc_) {
      method_ = Method::kDeflated;
    }
  }
  // Deflated parts (nearly all that spreadsheet programs write) are inflated here from their raw bytes, so that
  // the compressed bytes really taken are known; stored ones and any other method are left to libzip, which
  // checks their checksum itself.
  file_ = zip_fopen_index(archive_->zip_, index_, method_ == Method::kDeflated ? ZIP_FL_COMPRESSED : 0);
  if (!file_) {
    throw XlsxError("файл книги повреждён: не удалось открыть часть " + name_ + ": " + zip_strerror(archive_->zip_));
  }
  if (method_ == Method::kDeflated) {
    inflater_ = std::make_unique<z_stream_s>();
    if (inflateInit2(inflater_.get(), -MAX_WBITS) != Z_OK) {
      inflater_.reset();
      zip_fclose(file_);
      file_ = nullptr;
      throw XlsxError("недостаточно памяти для чтения книги");
    }
    input_.resize(kInputBytes);
  }
}

EntryReader::~EntryReader() {
  if (inflater_) inflateEnd(inflater_.get());
  if (!file_) return;
  const std::lock_guard lock(archive_->mutex_);
  zip_fclose(file_);
}

void EntryReader::throw_corrupt(const std::string& what) const {
  throw XlsxError("файл книги повреждён: часть " + name_ + ": " + what);
}

std::size_t EntryReader::read_from_zip(char* buf, std::size_t size) {
  const std::lock_guard lock(archive_->mutex_);
  const zip_int64_t n = zip_fread(file_, buf, size);
  if (n < 0) {
    // libzip checks the checksum itself where it inflates, and of stored parts.
    int code = 0;
    zip_file_error_get(file_, &code, nullptr);
    if (code == ZIP_ER_CRC) throw_corrupt(kChecksumMismatch);
    throw_corrupt(zip_file_strerror(file_));
  }
  return static_cast<std::size_t>(n);
}

std::size_t EntryReader::inflate_into(char* buf, std::size_t size) {
  z_stream_s& z = *inflater_;
  for (;;) {
    if (stream_done_) return 0;
    if (z.avail_in == 0 && !input_done_) {
      const std::size_t n = read_from_zip(input_.data(), input_.size());
      input_done_ = n == 0;
      z.next_in = reinterpret_cast<Bytef*>(input_.data());
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = static_cast<uInt>(size);
    const uInt in_before = z.avail_in;
    const int status = inflate(&z, Z_NO_FLUSH);
    consumed_ += in_before - z.avail_in;
    const std::size_t produced = size - z.avail_out;
    switch (status) {
      case Z_STREAM_END: stream_done_ = true; break;
      case Z_OK: break;
      case Z_BUF_ERROR:
        // No progress: more input is needed, and there is none.
        if (input_done_ && z.avail_in == 0) throw_corrupt("сжатые данные обрываются");
        break;
      case Z_MEM_ERROR: throw XlsxError("недостаточно памяти для чтения книги");
      default: throw_corrupt(std::string("ошибка распаковки (") + (z.msg ? z.msg : "неверные данные") + ")");
    }
    if (produced > 0 || stream_done_) return produced;
    if (input_done_ && z.avail_in == 0) throw_corrupt("сжатые данные обрываются");
  }
}

void EntryReader::check_growth() const {
  if (total_ > limits_.max_part_bytes) {
    throw XlsxError("часть " + name_ + " больше допустимого размера (" + size_text(limits_.max_part_bytes) + ")");
  }
  if (declared_ && total_ > *declared_) {
    throw XlsxError("файл книги повреждён: часть " + name_ + " больше размера, указанного в архиве (" +
                    size_text(*declared_) + ")");
  }
  // The compressed bytes really taken, where this reader inflates; what the directory declares otherwise (it
  // cannot claim more than the file holds).
  const std::uint64_t compressed =
      method_ == Method::kDeflated ? consumed_ : std::min(declared_compressed_, archive_->file_size_);
  if (limits_.max_inflate_ratio > 0 && total_ > limits_.inflate_ratio_grace_bytes &&
      total_ / limits_.max_inflate_ratio > compressed) {
    throw XlsxError("часть " + name_ + " при распаковке выросла более чем в " +
                    std::to_string(limits_.max_inflate_ratio) + " раз: файл похож на zip-бомбу");
  }
}

void EntryReader::check_end() {
  if (declared_ && total_ != *declared_) {
    throw_corrupt("она короче размера, указанного в архиве (" + size_text(*declared_) + ")");
  }
  if (method_ == Method::kDeflated && crc_ != declared_crc_) {
    throw_corrupt(kChecksumMismatch);
  }
  archive_->checked_->add(index_);
}

std::size_t EntryReader::read(char* buf, std::size_t size) {
  if (failure_) std::rethrow_exception(failure_);
  try {
    return read_on(buf, size);
  } catch (const XlsxError&) {
    failure_ = std::current_exception();
    throw;
  }
}

std::size_t EntryReader::read_on(char* buf, std::size_t size) {
  // Never asks for more than one byte past the declared size (or the cap), so that a part that grows
  // past it is refused the moment it does, not after another large piece has been inflated.
  const std::uint64_t limit = declared_ ? std::min(*declared_, limits_.max_part_bytes) : limits_.max_part_bytes;
  std::size_t filled = 0;
  while (filled < size && !at_end_) {
    const std::uint64_t allowed = limit - std::min(limit, total_) + 1;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(
        {size - filled, allowed, std::numeric_limits<std::uint32_t>::max()}));
    const std::size_t n =
        method_ == Method::kDeflated ? inflate_into(buf + filled, want) : read_from_zip(buf + filled, want);
    if (n == 0) {
      check_end();
      at_end_ = true;
      break;
    }
    if (method_ == Method::kDeflated) {
      crc_ = static_cast<std::uint32_t>(crc32(crc_, reinterpret_cast<const Bytef*>(buf + filled), static_cast<uInt>(n)));
    }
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
    if (n < kPiece) return out;
  }
}

void EntryReader::finish() {
  if (failure_) std::rethrow_exception(failure_);
  if (at_end_ || archive_->checked_->contains(index_)) return;
  std::vector<char> scratch(kFinishBytes);
  while (read(scratch.data(), scratch.size()) > 0) {
  }
}

}  // namespace zelpan::xlsx::detail
