#include "xlsx/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <numeric>
#include <system_error>

#include "core/text.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

namespace {

constexpr std::string_view kEndSignature = "PK\x05\x06";
constexpr std::string_view kZip64EndSignature = "PK\x06\x06";
constexpr std::string_view kZip64LocatorSignature = "PK\x06\x07";
constexpr std::string_view kCentralSignature = "PK\x01\x02";
constexpr std::string_view kLocalSignature = "PK\x03\x04";

constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kCentralBytes = 46;
constexpr std::size_t kLocalBytes = 30;
// The directory is walked in blocks of this size; a record (46 bytes and three fields of up to 64 KiB) fits.
constexpr std::size_t kWalkBlock = 1 << 20;

constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint64_t kCount16Placeholder = 0xFFFF;
constexpr std::uint64_t kField32Placeholder = 0xFFFFFFFF;

std::uint64_t little_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(k)]);
  return v;
}

// Part names of a package compare with the letters A-Z folded.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool valid_utf8(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t at = pos;
    if (decode_utf8(s, pos) == 0xFFFD && s.substr(at, 3) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

// The upper half of code page 437, the encoding of zip entry names written without the UTF-8 flag.
constexpr char16_t kCodePage437[] =
    u"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    u"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(sizeof(kCodePage437) / sizeof(char16_t) == 129);

// An entry name as UTF-8: as stored when flagged so or valid as such, else read as code page 437.
void append_name(std::string& out, std::string_view stored, std::uint16_t flags) {
  if ((flags & kUtf8Flag) != 0 || valid_utf8(stored)) {
    out += stored;
    return;
  }
  for (const char c : stored) {
    const auto b = static_cast<unsigned char>(c);
    append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{kCodePage437[b - 0x80]});
  }
}

std::string errno_text(int code) { return std::system_category().message(code); }

// Where the directory is, as the end record (and its zip64 form) gives it.
struct EndRecord {
  std::uint64_t entries = 0;
  bool entries_in_full = false;  // from the zip64 record: not cut to 16 bits
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
};

// The end record whose signature stands at `position` when the directory it names is really there: it lies
// inside the file before the record (before its zip64 form, where that is taken) and starts with a directory
// record. The zip64 record is taken exactly where the count, size or offset holds its placeholder, and only for
// the fields that do. None for a stray signature.
std::optional<EndRecord> end_record_at(const ArchiveFile& file, std::string_view record, std::uint64_t position) {
  const std::uint64_t comment = little_endian(record, 20, 2);
  if (position + kEndRecordBytes + comment > file.size()) return std::nullopt;
  const std::uint64_t count = little_endian(record, 10, 2);
  const std::uint64_t size = little_endian(record, 12, 4);
  const std::uint64_t offset = little_endian(record, 16, 4);
  EndRecord end{count, false, offset, size};
  std::uint64_t bound = position;  // the directory ends before this
  if ((count == kCount16Placeholder || size == kField32Placeholder || offset == kField32Placeholder) &&
      position >= kZip64LocatorBytes + kZip64EndBytes) {
    const std::string locator = file.read_at(position - kZip64LocatorBytes, kZip64LocatorBytes);
    const std::uint64_t zip64_at = locator.size() == kZip64LocatorBytes && locator.starts_with(kZip64LocatorSignature)
                                       ? little_endian(locator, 8, 8)
                                       : std::numeric_limits<std::uint64_t>::max();
    if (zip64_at <= position - kZip64LocatorBytes - kZip64EndBytes) {
      const std::string zip64 = file.read_at(zip64_at, kZip64EndBytes);
      if (zip64.size() == kZip64EndBytes && zip64.starts_with(kZip64EndSignature)) {
        if (count == kCount16Placeholder) {
          end.entries = little_endian(zip64, 32, 8);
          end.entries_in_full = true;
        }
        if (size == kField32Placeholder) end.directory_size = little_endian(zip64, 40, 8);
        if (offset == kField32Placeholder) end.directory_offset = little_endian(zip64, 48, 8);
        bound = zip64_at;
      }
    }
  }
  if (end.directory_offset > bound || end.directory_size > bound - end.directory_offset) return std::nullopt;
  if (end.directory_size == 0) return end.entries == 0 ? std::optional(end) : std::nullopt;
  if (end.directory_size < kCentralBytes) return std::nullopt;
  if (file.read_at(end.directory_offset, kCentralSignature.size()) != kCentralSignature) return std::nullopt;
  return end;
}

// The last end record of the file whose directory is there. The record is 22 bytes followed by a comment of
// up to 65,535 bytes, so it starts in the file's last 65,557 bytes; a signature in a comment or in an entry's
// data is data.
std::optional<EndRecord> find_end_record(const ArchiveFile& file) {
  constexpr std::uint64_t kTail = kEndRecordBytes + 0xFFFF;
  const std::uint64_t tail_start = file.size() > kTail ? file.size() - kTail : 0;
  const std::string tail = file.read_at(tail_start, static_cast<std::size_t>(file.size() - tail_start));
  if (tail.size() < kEndRecordBytes) return std::nullopt;
  for (std::size_t at = tail.size() - kEndRecordBytes + 1; at-- > 0;) {
    if (tail.compare(at, kEndSignature.size(), kEndSignature) != 0) continue;
    if (auto end = end_record_at(file, std::string_view(tail).substr(at, kEndRecordBytes), tail_start + at)) return end;
  }
  return std::nullopt;
}

// Puts the zip64 values of the fields that hold their placeholders in place, from the entry's zip64 extra
// field; a field without its value there keeps what the record holds.
void apply_zip64_extra(std::string_view extra, DirectoryEntry& entry) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint64_t id = little_endian(extra, at, 2);
    const std::size_t size = std::min<std::size_t>(little_endian(extra, at + 2, 2), extra.size() - at - 4);
    if (id == kZip64ExtraId) {
      const std::string_view data = extra.substr(at + 4, size);
      std::size_t next = 0;
      for (std::uint64_t* field : {&entry.size, &entry.compressed_size, &entry.local_offset}) {
        if (*field != kField32Placeholder || next + 8 > data.size()) continue;
        *field = little_endian(data, next, 8);
        next += 8;
      }
      return;
    }
    at += 4 + size;
  }
}

}  // namespace

// ---- ArchiveFile ----

ArchiveFile::ArchiveFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) throw XlsxError("файл не найден: " + path.string());
    throw XlsxError("не удалось прочитать файл " + path.string() + ": " + errno_text(code));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int code = errno;
    ::close(fd_);
    throw XlsxError("не удалось прочитать файл " + path.string() + ": " + errno_text(code));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd_);
    throw NotZipArchiveError("файл не является книгой Excel (.xlsx)");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

ArchiveFile::~ArchiveFile() { ::close(fd_); }

std::size_t ArchiveFile::read_at(std::uint64_t offset, char* buf, std::size_t size) const {
  std::size_t filled = 0;
  while (filled < size && offset + filled < size_) {
    const ssize_t n = ::pread(fd_, buf + filled, size - filled, static_cast<off_t>(offset + filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw XlsxError("не удалось прочитать файл книги: " + errno_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

std::string ArchiveFile::read_at(std::uint64_t offset, std::size_t size) const {
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - std::min(size_, offset))), '\0');
  bytes.resize(read_at(offset, bytes.data(), bytes.size()));
  return bytes;
}

// ---- ZipDirectory ----

ZipDirectory ZipDirectory::read(const ArchiveFile& file, std::uint64_t max_entries) {
  const std::optional<EndRecord> end = find_end_record(file);
  if (!end) throw NotZipArchiveError("файл не является книгой Excel (.xlsx)");

  ZipDirectory directory;
  // Records are walked to the end of the directory, as long as they are records: a count cut to 16 bits
  // (archives of more than 65,535 entries written without zip64) only has to agree in those bits.
  const std::uint64_t stop = end->directory_offset + end->directory_size;
  std::uint64_t at = end->directory_offset;
  std::string block;
  std::uint64_t block_start = at;
  const auto have = [&](std::uint64_t need) {
    if (need > stop - at) return false;
    if (at + need <= block_start + block.size()) return true;
    block = file.read_at(at, static_cast<std::size_t>(std::max<std::uint64_t>(need, std::min<std::uint64_t>(kWalkBlock, stop - at))));
    block_start = at;
    return block.size() >= need;
  };
  while (have(kCentralBytes)) {
    std::string_view record = std::string_view(block).substr(static_cast<std::size_t>(at - block_start));
    if (!record.starts_with(kCentralSignature)) break;
    const std::size_t name_size = little_endian(record, 28, 2);
    const std::size_t extra_size = little_endian(record, 30, 2);
    const std::size_t comment_size = little_endian(record, 32, 2);
    const std::size_t record_size = kCentralBytes + name_size + extra_size + comment_size;
    if (!have(record_size)) break;
    record = std::string_view(block).substr(static_cast<std::size_t>(at - block_start), record_size);
    if (directory.entries_.size() >= max_entries) {
      throw XlsxError("файл книги повреждён: частей в архиве больше допустимого (" + std::to_string(max_entries) + ")");
    }
    DirectoryEntry entry;
    entry.flags = static_cast<std::uint16_t>(little_endian(record, 8, 2));
    entry.method = static_cast<std::uint16_t>(little_endian(record, 10, 2));
    entry.crc = static_cast<std::uint32_t>(little_endian(record, 16, 4));
    entry.compressed_size = little_endian(record, 20, 4);
    entry.size = little_endian(record, 24, 4);
    entry.local_offset = little_endian(record, 42, 4);
    apply_zip64_extra(record.substr(kCentralBytes + name_size, extra_size), entry);
    const std::size_t name_at = directory.names_.size();
    append_name(directory.names_, record.substr(kCentralBytes, name_size), entry.flags);
    if (directory.names_.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw XlsxError("файл книги повреждён: имена частей в архиве слишком длинны");
    }
    entry.name_offset = static_cast<std::uint32_t>(name_at);
    entry.name_size = static_cast<std::uint32_t>(directory.names_.size() - name_at);
    directory.entries_.push_back(entry);
    at += record_size;
  }
  const std::uint64_t walked = directory.entries_.size();
  if (end->entries_in_full ? walked != end->entries : (walked & 0xFFFF) != (end->entries & 0xFFFF)) {
    throw NotZipArchiveError("файл книги повреждён: каталог архива обрывается раньше, чем перечислены все его части");
  }

  // One table ordered by the names with A-Z folded serves both look-ups: no two names fold alike (that is
  // refused below), so the entry a name finds in any letter case is the one it names exactly, when there is one.
  directory.folded_.resize(directory.names_.size());
  std::transform(directory.names_.begin(), directory.names_.end(), directory.folded_.begin(), fold);
  const std::size_t count = directory.entries_.size();
  directory.by_folded_.resize(count);
  std::iota(directory.by_folded_.begin(), directory.by_folded_.end(), 0u);
  std::sort(directory.by_folded_.begin(), directory.by_folded_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::string_view x = directory.folded(a);
    const std::string_view y = directory.folded(b);
    return x != y ? x < y : a < b;
  });
  // Two entries of one name (in any letter case) would let two readers of the same file see different parts.
  // Of all such names the one repeated first in archive order is named, with its first entry: entries of one
  // name stand in archive order, so the pair whose later entry comes first is a name's first two entries.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> repeat;
  for (std::size_t i = 1; i < count; ++i) {
    const std::uint32_t first = directory.by_folded_[i - 1];
    const std::uint32_t second = directory.by_folded_[i];
    if (directory.folded(first) != directory.folded(second)) continue;
    if (!repeat || second < repeat->second) repeat = std::pair{first, second};
  }
  if (repeat) {
    const std::string first(directory.name(repeat->first));
    const std::string second(directory.name(repeat->second));
    if (first == second) throw XlsxError("файл книги повреждён: часть " + first + " записана в архиве дважды");
    throw XlsxError("файл книги повреждён: часть " + first + " записана в архиве дважды (второй раз как " + second +
                    ")");
  }
  return directory;
}

std::string_view ZipDirectory::name(std::size_t index) const {
  const DirectoryEntry& entry = entries_[index];
  return std::string_view(names_).substr(entry.name_offset, entry.name_size);
}

std::string_view ZipDirectory::folded(std::size_t index) const {
  const DirectoryEntry& entry = entries_[index];
  return std::string_view(folded_).substr(entry.name_offset, entry.name_size);
}

std::optional<std::size_t> ZipDirectory::find(std::string_view wanted) const {
  std::string key(wanted);
  std::transform(key.begin(), key.end(), key.begin(), fold);
  const auto at = std::lower_bound(by_folded_.begin(), by_folded_.end(), key,
                                   [&](std::uint32_t index, const std::string& k) { return folded(index) < k; });
  if (at != by_folded_.end() && folded(*at) == key) return *at;
  return std::nullopt;
}

std::uint64_t ZipDirectory::data_offset(const ArchiveFile& file, std::size_t index) const {
  const DirectoryEntry& entry = entries_[index];
  const auto damaged = [&](const std::string& what) {
    return XlsxError("файл книги повреждён: часть " + std::string(name(index)) + ": " + what);
  };
  const std::string local = file.read_at(entry.local_offset, kLocalBytes);
  if (local.size() < kLocalBytes || !local.starts_with(kLocalSignature)) {
    throw damaged("её заголовка нет там, где его указывает каталог архива");
  }
  const std::uint64_t offset =
      entry.local_offset + kLocalBytes + little_endian(local, 26, 2) + little_endian(local, 28, 2);
  if (offset > file.size() || entry.compressed_size > file.size() - offset) throw damaged("она обрывается");
  return offset;
}

}  // namespace zelpan::xlsx::detail
