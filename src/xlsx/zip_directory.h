// The central directory of a zip file, read by the reader itself: the end record found as the format defines
// it (the last record whose directory is really there, its zip64 form taken exactly where its fields hold
// the placeholders), the directory's records walked, and the entries indexed by name in a sorted table that no
// choice of names can make slow. Local headers count only for where an entry's data starts: sizes, checksums
// and flags come from the directory, as spreadsheet programs read them.
// An open ArchiveFile and a ZipDirectory are read-only: safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan::xlsx::detail {

// A file opened for reading at any offset, from any thread.
class ArchiveFile {
 public:
  // Throws XlsxError when the file is missing, a folder, or cannot be opened.
  explicit ArchiveFile(const std::filesystem::path& path);
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  std::uint64_t size() const { return size_; }
  // Up to `size` bytes at `offset` into `buf`; fewer only where the file ends. Throws XlsxError on a read error.
  std::size_t read_at(std::uint64_t offset, char* buf, std::size_t size) const;
  std::string read_at(std::uint64_t offset, std::size_t size) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// One record of the central directory, with the zip64 sizes and offset in place.
struct DirectoryEntry {
  std::uint64_t local_offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
  std::uint32_t name_offset = 0;  // into the directory's name text
  std::uint32_t name_size = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

class ZipDirectory {
 public:
  // Reads the directory of `file`. Throws NotZipArchiveError when no end record names a directory that is
  // there, or the directory's records end before its count; XlsxError when it holds more than `max_entries`
  // entries, or two whose names differ at most in letter case.
  static ZipDirectory read(const ArchiveFile& file, std::uint64_t max_entries);

  std::size_t size() const { return entries_.size(); }
  const DirectoryEntry& entry(std::size_t index) const { return entries_[index]; }
  // The entry's name in UTF-8 (a name not flagged and not valid as UTF-8 read as code page 437).
  std::string_view name(std::size_t index) const;
  // The index of the entry of this name in any letter case (A-Z); no two names of a directory differ only so.
  std::optional<std::size_t> find(std::string_view name) const;
  // Where the data of entry `index` starts in `file`: after its local header, whose name and extra field may be
  // of other lengths than the directory's. Throws XlsxError naming the entry when no local header is there, or
  // when the data runs past the end of the file.
  std::uint64_t data_offset(const ArchiveFile& file, std::size_t index) const;

 private:
  std::string_view folded(std::size_t index) const;

  std::vector<DirectoryEntry> entries_;
  std::string names_;
  std::string folded_;                    // the names with A-Z folded, at the same offsets
  std::vector<std::uint32_t> by_folded_;  // entry indices ordered by folded name
};

}  // namespace zelpan::xlsx::detail
