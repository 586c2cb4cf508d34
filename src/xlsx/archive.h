// The zip container of a workbook: entry names and capped, streaming reads of entry content over libzip.
// An Archive is used by one thread at a time; entries are read through EntryReader, several may be open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace zelpan::xlsx::detail {

class Archive {
 public:
  // Opens a zip file read-only. Throws XlsxError with a readable text when it is missing, unreadable
  // or not a zip archive.
  static std::shared_ptr<Archive> open(const std::filesystem::path& path);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();

  std::vector<std::string> entry_names() const;
  // The index of an entry: the exact name first, then the name in any letter case.
  std::optional<std::uint64_t> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

 private:
  friend class EntryReader;
  explicit Archive(struct zip* zip) : zip_(zip) {}
  struct zip* zip_;
};

// Reads the decompressed bytes of one entry in pieces. The size stored in the archive is not trusted:
// bytes are counted while inflating, and passing `max_bytes` fails.
class EntryReader {
 public:
  // Throws XlsxError when the entry is missing or cannot be opened.
  EntryReader(std::shared_ptr<Archive> archive, std::string name, std::uint64_t max_bytes);
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // Fills `buf` with up to `size` bytes; fewer only at the end of the entry, 0 after it.
  // Throws XlsxError on corrupt data or when the entry grows past its cap.
  std::size_t read(char* buf, std::size_t size);
  // The whole remaining entry (for small parts).
  std::string read_all();

  const std::string& name() const { return name_; }
  std::uint64_t bytes_read() const { return total_; }
  // The decompressed size the archive claims: a hint for buffer sizes, never trusted as a limit.
  std::uint64_t size_hint() const { return size_hint_; }

 private:
  std::shared_ptr<Archive> archive_;
  std::string name_;
  std::uint64_t max_bytes_;
  struct zip_file* file_ = nullptr;
  std::uint64_t total_ = 0;
  std::uint64_t size_hint_ = 0;
  bool at_end_ = false;
};

}  // namespace zelpan::xlsx::detail
