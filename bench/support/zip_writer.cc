/*
 * Streams a zip archive to disk entry by entry, then closes it with the central directory and end
 * records. Each `add` writes a local header, the data and either a trailing descriptor or a
 * corrected header, and records the entry in `entries_`. `close` turns that list into the
 * directory, so it has to come after the last `add`. `form_` selects the layout throughout, so
 * headers, descriptors and directory agree on field widths and flags.
 */
#include "support/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace zelpan::bench {

namespace {

// Appends the low `bytes` bytes of `v`, least significant first, as zip fields require: 0x0102 in
// 2 bytes becomes 02 01. Higher bytes are dropped silently.
void put(std::string& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

constexpr std::uint64_t kPlaceholder16 = 0xFFFF;
constexpr std::uint64_t kPlaceholder32 = 0xFFFFFFFF;

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path, ZipForm form)
    : out_(path, std::ios::binary | std::ios::trunc), form_(std::move(form)) {
  if (!out_) throw std::runtime_error("cannot write " + path.string());
}

// The length depends only on the name and `form_`, never on the sizes or checksum, which lets
// `add` overwrite a header in place once those are known.
std::string ZipWriter::local_header(const Entry& e) const {
  const bool zip64 = form_.zip64_entries;
  std::string h = "PK\x03\x04";
  put(h, zip64 ? 45 : 20, 2);                  // needed
  put(h, form_.data_descriptors ? 0x0008 : 0, 2);  // flags
  put(h, static_cast<std::uint64_t>(e.method), 2);
  put(h, 0, 2);     // time
  // Day 1 in the low five bits, month 1 above them, year 0 counted from 1980: 1 + (1 << 5) = 0x21.
  put(h, 0x21, 2);  // date: 1980-01-01
  const bool later = form_.data_descriptors;
  put(h, later ? 0 : e.crc, 4);
  put(h, zip64 ? kPlaceholder32 : (later ? 0 : e.compressed), 4);
  put(h, zip64 ? kPlaceholder32 : (later ? 0 : e.size), 4);
  put(h, e.name.size(), 2);
  // 2 bytes of tag, 2 of length and two 8-byte sizes make 20.
  put(h, zip64 ? 20 : 0, 2);  // extra
  h += e.name;
  if (zip64) {
    put(h, 0x0001, 2);
    put(h, 16, 2);
    // The uncompressed size comes first here, the reverse of the 32-bit fields above.
    put(h, later ? 0 : e.size, 8);
    put(h, later ? 0 : e.compressed, 8);
  }
  return h;
}

void ZipWriter::add(const std::string& name, const std::function<bool(std::string&)>& next, bool deflated) {
  Entry entry{name, static_cast<std::uint64_t>(out_.tellp()), deflated ? 8 : 0};
  const std::string header = local_header(entry);
  out_.write(header.data(), static_cast<std::streamsize>(header.size()));
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and trailer, which is what a zip
  // entry holds.
  if (deflated && deflateInit2(&z, form_.level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string piece;
  if (deflated && compressed_.empty()) compressed_.resize(1 << 20);
  std::string& compressed = compressed_;
  bool more = true;
  while (more) {
    piece.clear();
    // The piece that comes with false still counts: it is processed below, and for a deflated
    // entry it also finishes the stream.
    more = next(piece);
    entry.crc = static_cast<std::uint32_t>(
        crc32(entry.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
    entry.size += piece.size();
    if (!deflated) {
      out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      entry.compressed += piece.size();
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(piece.size());
    int status = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(compressed.data());
      z.avail_out = static_cast<uInt>(compressed.size());
      status = deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
      const std::size_t n = compressed.size() - z.avail_out;
      out_.write(compressed.data(), static_cast<std::streamsize>(n));
      // A full output buffer may mean more is pending, so deflate runs again. After the last piece
      // it repeats until the stream end is reported, even if the buffer was not filled.
      entry.compressed += n;
    } while (z.avail_out == 0 || (!more && status != Z_STREAM_END));
  }
  if (deflated) deflateEnd(&z);
  if (form_.data_descriptors) {
    std::string descriptor = "PK\x07\x08";
    put(descriptor, entry.crc, 4);
    put(descriptor, entry.compressed, form_.zip64_entries ? 8 : 4);
    put(descriptor, entry.size, form_.zip64_entries ? 8 : 4);
    out_.write(descriptor.data(), static_cast<std::streamsize>(descriptor.size()));
  } else {
    // Without descriptors the header written first held zero sizes and checksum (or zip64
    // placeholders), so it is rewritten at the entry's offset. The position then returns to the
    // end, where the next entry or the directory starts.
    const auto end = out_.tellp();
    out_.seekp(static_cast<std::streamoff>(entry.offset));
    const std::string patched = local_header(entry);
    out_.write(patched.data(), static_cast<std::streamsize>(patched.size()));
    out_.seekp(end);
  }
  entries_.push_back(entry);
}

void ZipWriter::add(const std::string& name, const std::string& content, bool deflated) {
  // The whole content goes out as a single piece, so returning false at once ends the entry.
  add(name, [&](std::string& piece) {
    piece = content;
    return false;
  }, deflated);
}

void ZipWriter::close() {
  const auto directory = static_cast<std::uint64_t>(out_.tellp());
  const bool zip64 = form_.zip64_entries;
  std::string cd;
  for (const Entry& e : entries_) {
    cd += "PK\x01\x02";
    put(cd, zip64 ? 45 : 20, 2);  // made by
    put(cd, zip64 ? 45 : 20, 2);  // needed
    put(cd, form_.data_descriptors ? 0x0008 : 0, 2);
    put(cd, static_cast<std::uint64_t>(e.method), 2);
    put(cd, 0, 2);
    put(cd, 0x21, 2);
    put(cd, e.crc, 4);
    put(cd, zip64 ? kPlaceholder32 : e.compressed, 4);
    put(cd, zip64 ? kPlaceholder32 : e.size, 4);
    put(cd, e.name.size(), 2);
    // 4 bytes of tag and length plus three 8-byte values: 4 + 24 = 28.
    put(cd, zip64 ? 28 : 0, 2);  // extra
    put(cd, 0, 2);               // comment
    put(cd, 0, 2);               // disk
    put(cd, 0, 2);               // internal attributes
    put(cd, 0, 4);               // external attributes
    put(cd, zip64 ? kPlaceholder32 : e.offset, 4);
    cd += e.name;
    if (zip64) {
      put(cd, 0x0001, 2);
      put(cd, 24, 2);
      put(cd, e.size, 8);
      put(cd, e.compressed, 8);
      put(cd, e.offset, 8);
    }
  }
  out_.write(cd.data(), static_cast<std::streamsize>(cd.size()));
  std::string end;
  const std::uint64_t count = entries_.size();
  if (form_.zip64 != ZipForm::Zip64::kNone) {
    // Taken before anything in `end` is written, this is where the zip64 end record will start;
    // the locator below points back to it.
    const auto record = static_cast<std::uint64_t>(out_.tellp());
    end += "PK\x06\x06";
    // Four bytes of versions, eight of disk numbers and four 8-byte values: 4 + 8 + 32 = 44. The
    // signature and this field are not counted.
    put(end, 44, 8);  // the size of the rest of the record
    put(end, 45, 2);
    put(end, 45, 2);
    put(end, 0, 4);
    put(end, 0, 4);
    put(end, count, 8);
    put(end, count, 8);
    put(end, cd.size(), 8);
    put(end, directory, 8);
    end += "PK\x06\x07";
    put(end, 0, 4);
    put(end, record, 8);
    put(end, 1, 4);
  }
  const bool all = form_.zip64 == ZipForm::Zip64::kPlaceholders;
  const bool counted = form_.zip64 != ZipForm::Zip64::kNone;
  end += "PK\x05\x06";
  put(end, 0, 4);
  // With no zip64 record the count keeps its low 16 bits: 70000 entries are stored as 4464.
  put(end, counted ? kPlaceholder16 : count, 2);
  put(end, counted ? kPlaceholder16 : count, 2);
  put(end, all ? kPlaceholder32 : cd.size(), 4);
  put(end, all ? kPlaceholder32 : directory, 4);
  put(end, form_.comment.size(), 2);
  end += form_.comment;
  out_.write(end.data(), static_cast<std::streamsize>(end.size()));
  out_.close();
  // Stream errors stay set, so this one check also catches writes that failed earlier in `add`.
  if (!out_) throw std::runtime_error("cannot finish the zip");
}

}  // namespace zelpan::bench
