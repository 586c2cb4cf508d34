/*
 * Parses a PDF strictly enough that a misplaced byte in its structure raises an error. `read_pdf`
 * starts from the end of the file, follows startxref to the cross-reference table and cuts out
 * each object by its offset. A body from there can go to `stream_data`, and the inflated page
 * content to `page_texts`, which decodes its strings with `decode_hex_text`.
 */
#include "support/pdf_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/text.h"

namespace zelpan::testing {

namespace {

// Reads unsigned decimal digits only, with no leading space or sign; `end` receives the position
// just after the last digit.
std::size_t parse_num(const std::string& s, std::size_t pos, std::size_t* end = nullptr) {
  std::size_t p = pos;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  if (p == pos) throw std::runtime_error("number expected at " + std::to_string(pos));
  if (end) *end = p;
  return std::stoul(s.substr(pos, p - pos));
}

}  // namespace

PdfFile read_pdf(const std::string& bytes) {
  PdfFile f;
  // Searched from the back, so the last occurrence counts.
  const std::size_t sx = bytes.rfind("startxref\n");
  if (sx == std::string::npos) throw std::runtime_error("no startxref");
  f.startxref = parse_num(bytes, sx + 10);
  if (bytes.compare(f.startxref, 5, "xref\n") != 0) throw std::runtime_error("startxref does not point at xref");
  std::size_t p = f.startxref + 5;
  if (bytes.compare(p, 2, "0 ") != 0) throw std::runtime_error("xref subsection must start at 0");
  std::size_t end = 0;
  // The count includes the free entry for object 0: a count of 3 leaves two offsets to read, for
  // objects 1 and 2.
  const std::size_t count = parse_num(bytes, p + 2, &end);
  p = end + 1;
  if (bytes.compare(p, 20, "0000000000 65535 f \n") != 0) throw std::runtime_error("bad free entry");
  p += 20;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 1; i < count; ++i) {
    const std::string entry = bytes.substr(p, 20);
    // Each entry is exactly 20 bytes: ten digits of offset, then this fixed ten-byte ending.
    if (entry.size() != 20 || entry.compare(10, 10, " 00000 n \n") != 0) throw std::runtime_error("bad xref entry");
    offsets.push_back(std::stoul(entry.substr(0, 10)));
    p += 20;
  }
  if (bytes.compare(p, 8, "trailer ") != 0) throw std::runtime_error("no trailer after xref");
  f.trailer = bytes.substr(p, bytes.find('\n', p) - p);
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const int num = static_cast<int>(i + 1);
    const std::string head = std::to_string(num) + " 0 obj\n";
    if (bytes.compare(offsets[i], head.size(), head) != 0) {
      throw std::runtime_error("xref entry " + std::to_string(num) + " does not point at its object");
    }
    const std::size_t body_start = offsets[i] + head.size();
    // An object ends where the next number's offset begins, and the last one at the table. Objects
    // must therefore lie in number order with nothing between them.
    const std::size_t body_end = i + 1 < offsets.size() ? offsets[i + 1] : f.startxref;
    const std::string tail = "\nendobj\n";
    // The length is tested first, since an offset lower than expected would make the subtraction
    // below wrap around.
    if (body_end < body_start + tail.size() || bytes.compare(body_end - tail.size(), tail.size(), tail) != 0) {
      throw std::runtime_error("object " + std::to_string(num) + " is not closed by endobj");
    }
    f.objs[num] = bytes.substr(body_start, body_end - tail.size() - body_start);
  }
  f.header = offsets.empty() ? bytes.substr(0, f.startxref) : bytes.substr(0, offsets[0]);
  return f;
}

std::string stream_data(const std::string& body) {
  const std::size_t s = body.find(">>\nstream\n");
  if (s == std::string::npos) throw std::runtime_error("not a stream");
  const std::size_t len_pos = body.find("/Length ");
  const std::size_t len = parse_num(body, len_pos + 8);
  const std::size_t data_start = s + 10;
  // The declared length must lead exactly to the end marker, so a value off by one byte is
  // rejected.
  if (body.compare(data_start + len, 10, "\nendstream") != 0) throw std::runtime_error("wrong /Length");
  // Starts at 1 MiB and grows fourfold while the output does not fit: 4, 16, 64, then 256 MiB,
  // after which the error is thrown.
  std::string out(1 << 20, '\0');
  while (true) {
    // Set anew for each try, because `uncompress` takes the capacity from it and overwrites it
    // with the size written.
    uLongf out_len = static_cast<uLongf>(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &out_len,
                              reinterpret_cast<const Bytef*>(body.data() + data_start), static_cast<uLong>(len));
    if (rc == Z_BUF_ERROR && out.size() < (1u << 28)) {
      out.resize(out.size() * 4);
      continue;
    }
    if (rc != Z_OK) throw std::runtime_error("stream does not inflate");
    out.resize(out_len);
    return out;
  }
}

std::string decode_hex_text(const std::string& hex) {
  std::u32string cps;
  // Four hex digits make one code point: "04110031" gives U+0411 and U+0031, read as "Б1". A
  // remainder of fewer than four digits is ignored.
  for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) {
    cps.push_back(static_cast<char32_t>(std::stoul(hex.substr(i, 4), nullptr, 16)));
  }
  return from_u32(cps);
}

std::vector<PdfText> page_texts(const std::string& content) {
  std::vector<PdfText> out;
  std::istringstream lines(content);
  for (std::string l; std::getline(lines, l);) {
    // Only lines that open a text object in this font are read; other drawing operators are passed
    // over.
    if (l.rfind("BT /F1 ", 0) != 0) continue;
    std::istringstream in(l.substr(7));
    PdfText t;
    std::string tf, a, b, c, d, tm, hex;
    in >> t.size >> tf >> a >> b >> c >> d >> t.x >> t.y >> tm >> hex;
    if (hex.size() < 2) throw std::runtime_error("bad text object: " + l);
    // Drops the angle brackets. A line "BT /F1 9 Tf 1 0 0 1 40 700 Tm <0031> Tj ET" gives size 9,
    // x "40", y "700" and text "1".
    t.text = decode_hex_text(hex.substr(1, hex.size() - 2));
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace zelpan::testing
