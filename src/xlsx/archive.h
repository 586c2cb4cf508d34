// The zip container of a workbook: entry names and capped, streaming reads of entry content over libzip.
// Entries are read through EntryReader; several may be open, and each may be read on its own thread: the
// Archive serialises every call into libzip, which shares one file handle between all open entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;
struct zip_file;

namespace zelpan::xlsx::detail {

class Archive {
 public:
  // Opens a zip file read-only, by its central directory. Throws XlsxError with a readable text when it is
  // missing, unreadable, not a zip archive or holds two entries of one name.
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
  mutable std::mutex mutex_;  // guards every use of zip_ and of the entries opened from it
};

// A sequence of bytes read in pieces: an archive entry, or the pieces another thread inflates from one.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills `buf` with up to `size` bytes; fewer only at the end, 0 after it. Throws XlsxError on failure.
  virtual std::size_t read(char* buf, std::size_t size) = 0;
  // The archive path of the entry the bytes come from.
  virtual const std::string& name() const = 0;
  // The size the archive declares for the entry (0 when unknown): a hint for buffer sizes.
  virtual std::uint64_t size_hint() const = 0;
};

// Reads the decompressed bytes of one entry in pieces. An entry that declares more than `max_bytes` is
// refused before anything is inflated; while inflating, bytes are counted, and growing past the declared
// size or past `max_bytes` fails at once. One thread at a time reads an EntryReader.
class EntryReader final : public ByteSource {
 public:
  // Throws XlsxError when the entry is missing or cannot be opened.
  EntryReader(std::shared_ptr<Archive> archive, std::string name, std::uint64_t max_bytes);
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // Fills `buf` with up to `size` bytes; fewer only at the end of the entry, 0 after it.
  // Throws XlsxError on corrupt data or when the entry grows past its cap.
  std::size_t read(char* buf, std::size_t size) override;
  // The whole remaining entry (for small parts).
  std::string read_all();

  const std::string& name() const override { return name_; }
  std::uint64_t bytes_read() const { return total_; }
  // The decompressed size the archive declares; 0 when it declares none.
  std::uint64_t size_hint() const override { return declared_.value_or(0); }

 private:
  std::shared_ptr<Archive> archive_;
  std::string name_;
  std::uint64_t max_bytes_;
  std::optional<std::uint64_t> declared_;
  struct zip_file* file_ = nullptr;
  std::uint64_t total_ = 0;
  bool at_end_ = false;
};

}  // namespace zelpan::xlsx::detail
