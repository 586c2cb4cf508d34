// The zip container of a workbook: entry names and capped, streaming reads of entry content. The archive is
// read here, over its central directory (zip_directory.h), with zlib inflating deflated entries; several
// entries may be open and each read on its own thread.
//
// An archive is untrusted input. Its entries are indexed in sorted tables, so no choice of names makes opening
// it slow, and their count is held to ReaderLimits::max_archive_entries. Part names that differ only in letter
// case are refused like a name given twice. A part is held to an inflate ratio on the compressed bytes really
// taken, and its checksum and size are checked against the directory when it is read to its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "xlsx/reader.h"
#include "xlsx/zip_directory.h"

struct z_stream_s;

namespace zelpan::xlsx::detail {

// The entries of one file that were read to their end and found whole (checksum and size as the directory
// states them), by entry index. Shared by the archives opened from one file while a read session lives, so
// that a part checked once is not inflated to its end again. Safe to use from any thread.
class CheckedParts {
 public:
  bool contains(std::uint64_t index) const;
  void add(std::uint64_t index);

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::uint64_t> indices_;
};

class Archive {
 public:
  // Opens a zip file read-only, by its central directory. Throws XlsxError with a readable text when it is
  // missing, unreadable, holds more than `limits.max_archive_entries` entries or two entries whose names differ
  // at most in letter case, or is no zip archive (NotZipArchiveError, also for a directory that is cut short).
  // `checked` is shared with the other archives of the file (a new set when null).
  static std::shared_ptr<Archive> open(const std::filesystem::path& path, const ReaderLimits& limits = {},
                                       std::shared_ptr<CheckedParts> checked = nullptr);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  std::vector<std::string> entry_names() const;
  // The index of an entry: the exact name first, then the name in any letter case.
  std::optional<std::uint64_t> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

 private:
  friend class EntryReader;
  Archive(std::unique_ptr<ArchiveFile> file, ZipDirectory directory, std::shared_ptr<CheckedParts> checked)
      : file_(std::move(file)), directory_(std::move(directory)), checked_(std::move(checked)) {}
  std::unique_ptr<ArchiveFile> file_;
  ZipDirectory directory_;
  std::shared_ptr<CheckedParts> checked_;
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

// Reads the decompressed bytes of one entry in pieces. An entry that declares more than the part cap is
// refused before anything is inflated; while inflating, bytes are counted, and growing past the declared
// size or the cap, or past the inflate ratio beyond its grace, fails at once. At the end the size and the
// checksum are checked against the directory. One thread at a time reads an EntryReader.
class EntryReader final : public ByteSource {
 public:
  // Throws XlsxError when the entry is missing or cannot be opened.
  EntryReader(std::shared_ptr<Archive> archive, std::string name, const ReaderLimits& limits);
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;
  ~EntryReader();

  // Fills `buf` with up to `size` bytes; fewer only at the end of the entry, 0 after it.
  // Throws XlsxError on corrupt data, a wrong checksum or size, or when the entry grows past a limit.
  std::size_t read(char* buf, std::size_t size) override;
  // The whole remaining entry (for small parts).
  std::string read_all();
  // Reads the rest of the entry unseen and checks it; returns at once when the entry was read to its end
  // and found whole before (by this reader or another of the same file).
  void finish();

  const std::string& name() const override { return name_; }
  std::uint64_t bytes_read() const { return total_; }
  // The decompressed size the archive declares.
  std::uint64_t size_hint() const override { return declared_; }

 private:
  enum class Method { kDeflated, kStored };

  // Raw bytes of the entry: compressed for kDeflated, the content for kStored.
  std::size_t read_raw(char* buf, std::size_t size);
  std::size_t read_on(char* buf, std::size_t size);
  std::size_t inflate_into(char* buf, std::size_t size);
  void check_growth() const;
  void check_end();
  [[noreturn]] void throw_corrupt(const std::string& what) const;

  std::shared_ptr<Archive> archive_;
  std::string name_;
  std::uint64_t index_ = 0;
  ReaderLimits limits_;
  Method method_ = Method::kStored;
  std::uint64_t declared_ = 0;
  std::uint32_t declared_crc_ = 0;
  // Where the entry's raw bytes lie in the file, and how many of them were taken.
  std::uint64_t data_offset_ = 0;
  std::uint64_t data_size_ = 0;
  std::uint64_t raw_taken_ = 0;
  // Inflating: the stream, its input buffer and how much of the compressed data it has taken.
  std::unique_ptr<z_stream_s> inflater_;
  std::vector<char> input_;
  bool stream_done_ = false;
  std::uint64_t consumed_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t total_ = 0;
  bool at_end_ = false;
  // Why a read failed: every later read and finish() fails with it too.
  std::exception_ptr failure_;
};

}  // namespace zelpan::xlsx::detail
