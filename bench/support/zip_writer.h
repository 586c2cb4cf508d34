// A zip writer for tests and benchmarks that writes the archive forms other programs' zip writers produce:
// sizes and checksums in data descriptors after the data, zip64 end records whose plain end record holds the
// placeholders in every field or in the count only, zip64 extra fields in every directory record, a comment
// after the end record. Each entry's content is produced in pieces and deflated (or stored) as it comes, so a
// part of hundreds of megabytes is never held whole. Throws std::runtime_error on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zelpan::bench {

struct ZipForm {
  // Sizes and checksum follow each entry's data (general flag 3), its local header holding zeros: the form of
  // writers that stream, such as Go's, Node's and .NET's.
  bool data_descriptors = false;
  // kNone: a plain end record (a count past 65,535 is cut to 16 bits). kPlaceholders: a zip64 end record and
  // locator, the plain record holding 0xFFFF / 0xFFFFFFFF in every field, as Go, Node and .NET write whenever
  // they write zip64. kCountOnly: the same with only the count a placeholder, as Python writes past 65,535
  // entries.
  enum class Zip64 { kNone, kPlaceholders, kCountOnly };
  Zip64 zip64 = Zip64::kNone;
  // Every directory record gives its sizes and offset in a zip64 extra field (a writer forced to zip64).
  bool zip64_entries = false;
  std::string comment;  // after the end record
  int level = 9;        // deflate level
};

class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& path, ZipForm form = {});

  // `next` fills its argument with the next piece and returns false after the last one.
  void add(const std::string& name, const std::function<bool(std::string&)>& next, bool deflated = true);
  void add(const std::string& name, const std::string& content, bool deflated = true);
  // Writes the directory and the end records.
  void close();

  // The compressed size of the entry added last.
  std::uint64_t last_compressed_size() const { return entries_.empty() ? 0 : entries_.back().compressed; }

 private:
  struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    int method = 8;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
  };

  std::string local_header(const Entry& e) const;

  std::ofstream out_;
  ZipForm form_;
  std::vector<Entry> entries_;
  std::string compressed_;  // deflate's output, reused from entry to entry
};

}  // namespace zelpan::bench
