// The zip container of a workbook: entry names and capped, streaming reads of entry content over libzip.
// Entries are read through EntryReader; several may be open, and each may be read on its own thread: the
// Archive serialises every call into libzip, which shares one file handle between all open entries.
//
// An archive is untrusted input. Before libzip sees a file, the entry count its directory declares is held to
// what a workbook can have (libzip hashes every name when it opens an archive, and names made to collide make
// that quadratic). Part names that differ only in letter case are refused like a name given twice. Deflated
// parts are inflated here (zlib over the raw bytes libzip gives), so that a part is held to an inflate ratio
// on the compressed bytes really taken; every part's checksum is checked when it is read to its end.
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

struct zip;
struct zip_file;
struct z_stream_s;

namespace zelpan::xlsx::detail {

// More entries than any workbook has; see the header comment for why the bound is checked before libzip.
inline constexpr std::uint64_t kMaxArchiveEntries = 10'000;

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

// The entries of a zip file as a reader may count them: for each end-of-central-directory record near the end
// of the file (and its zip64 form), the larger of the count it declares and the records of the directory it
// points to, these counted no further than past `limit`; the largest over all such records. None when the
// file holds no such record. Throws XlsxError when the file cannot be read.
std::optional<std::uint64_t> archive_entry_count(const std::filesystem::path& path, std::uint64_t limit);

class Archive {
 public:
  // Opens a zip file read-only, by its central directory. Throws XlsxError with a readable text when it is
  // missing, unreadable, declares more than kMaxArchiveEntries entries, holds two entries whose names differ
  // at most in letter case, or is no zip archive (NotZipArchiveError). `checked` is shared with the other
  // archives of the file (a new set when null).
  static std::shared_ptr<Archive> open(const std::filesystem::path& path,
                                       std::shared_ptr<CheckedParts> checked = nullptr);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();

  std::vector<std::string> entry_names() const;
  // The index of an entry: the exact name first, then the name in any letter case.
  std::optional<std::uint64_t> find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

 private:
  friend class EntryReader;
  Archive(struct zip* zip, std::uint64_t file_size, std::shared_ptr<CheckedParts> checked)
      : zip_(zip), file_size_(file_size), checked_(std::move(checked)) {}
  struct zip* zip_;
  std::uint64_t file_size_;
  std::shared_ptr<CheckedParts> checked_;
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
  // The decompressed size the archive declares; 0 when it declares none.
  std::uint64_t size_hint() const override { return declared_.value_or(0); }

 private:
  // Deflated parts are inflated here; libzip gives the content of any other.
  enum class Method { kDeflated, kLibrary };

  // Raw bytes of the entry as libzip gives them: compressed for kDeflated, the content otherwise.
  std::size_t read_from_zip(char* buf, std::size_t size);
  std::size_t read_on(char* buf, std::size_t size);
  std::size_t inflate_into(char* buf, std::size_t size);
  void check_growth() const;
  void check_end();
  [[noreturn]] void throw_corrupt(const std::string& what) const;

  std::shared_ptr<Archive> archive_;
  std::string name_;
  std::uint64_t index_ = 0;
  ReaderLimits limits_;
  Method method_ = Method::kLibrary;
  std::optional<std::uint64_t> declared_;
  std::optional<std::uint32_t> declared_crc_;
  std::uint64_t declared_compressed_ = 0;
  struct zip_file* file_ = nullptr;
  // Inflating here: the stream, its input buffer and how much of the compressed data it has taken.
  std::unique_ptr<z_stream_s> inflater_;
  std::vector<char> input_;
  bool input_done_ = false;
  bool stream_done_ = false;
  std::uint64_t consumed_ = 0;
  std::uint32_t crc_ = 0;
  std::uint64_t total_ = 0;
  bool at_end_ = false;
  // Why a read failed: every later read and finish() fails with it too.
  std::exception_ptr failure_;
};

}  // namespace zelpan::xlsx::detail
