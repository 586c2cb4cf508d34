// Reads back the PDF files the report writes, for tests: objects found through the cross-reference
// table (so a wrong offset fails the read), stream data inflated.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zelpan::testing {

struct PdfFile {
  std::string header;              // the bytes before object 1
  std::map<int, std::string> objs; // object number to body (between "N 0 obj\n" and "\nendobj")
  std::string trailer;             // "trailer << ... >>"
  std::size_t startxref = 0;
};

// Throws std::runtime_error when the file does not have the expected structure: an xref entry that does not
// point at "N 0 obj", a missing trailer, a startxref that does not point at "xref".
PdfFile read_pdf(const std::string& bytes);

// The inflated data of a stream object body; throws when it is no stream or does not inflate.
std::string stream_data(const std::string& body);

// One text object of a page content: "BT /F1 size Tf 1 0 0 1 x y Tm <hex> Tj ET".
struct PdfText {
  double size = 0;
  std::string x, y;  // as written
  std::string text;  // the hex codes decoded back to UTF-8
};
std::vector<PdfText> page_texts(const std::string& content);

// The PDF text of one text object's hex string, as UTF-8.
std::string decode_hex_text(const std::string& hex);

}  // namespace zelpan::testing
