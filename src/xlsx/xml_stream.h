// A hardened expat parser over one archive entry (read here, or inflated by another thread and handed
// over in pieces). A DOCTYPE stops parsing with an error, so no entity can be declared and none is ever
// resolved; the entry's decompressed size is capped by its reader.
// The entry is fed in large chunks straight into expat's buffer; a handler may suspend the parse
// (pull-style reading) or fail it with a message. Handlers must not let exceptions escape into expat:
// they catch and call fail().
#pragma once

#include <expat.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xlsx/archive.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

class XmlStream {
 public:
  // Throws XlsxError when the entry is missing.
  XmlStream(std::shared_ptr<Archive> archive, std::string part, const ReaderLimits& limits);
  // Parses the bytes of `source`. REQUIRES: `source` is not null.
  explicit XmlStream(std::unique_ptr<ByteSource> source);
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  ~XmlStream();

  // Every handler receives this stream as its user data; user() gives the handlers' own object.
  void set_handlers(void* user, XML_StartElementHandler start, XML_EndElementHandler end,
                    XML_CharacterDataHandler text);
  void* user() const { return user_; }
  static XmlStream& of(void* user_data) { return *static_cast<XmlStream*>(user_data); }

  // Parses until the end of the part (returns false) or until a handler calls suspend() (returns true;
  // call run() again to go on). Throws XlsxError on malformed XML, a DOCTYPE, an over-size or corrupt
  // part, or a handler's fail().
  bool run();

  // For handlers: pause after the current event.
  void suspend();
  // For handlers: stop with this error message.
  void fail(std::string message);
  bool failed() const { return failed_; }

  const std::string& part() const { return source_->name(); }
  // For handlers: the offset in the parsed bytes of the event being reported.
  std::int64_t byte_index() const { return XML_GetCurrentByteIndex(parser_); }

  // How many bytes each read of a source asks for, by the part's declared size: the text is handed to expat
  // in pieces of this size, so that where a failing read stops the text is the same however it is read.
  static std::size_t piece_bytes(std::uint64_t size_hint);

 private:
  static void on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int);
  [[noreturn]] void throw_error();

  std::unique_ptr<ByteSource> source_;
  XML_Parser parser_;
  int chunk_bytes_;
  bool suspended_ = false;
  bool finished_ = false;
  bool failed_ = false;
  std::string error_;
  void* user_ = nullptr;
};

// The element or attribute name without its namespace prefix ("x:row" -> "row").
inline std::string_view local_name(const XML_Char* name) {
  std::string_view s(name);
  const auto colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// The value of the attribute whose local name is `name`; null when absent.
inline const XML_Char* find_attr(const XML_Char** attrs, std::string_view name) {
  for (; *attrs; attrs += 2) {
    if (local_name(attrs[0]) == name) return attrs[1];
  }
  return nullptr;
}

// Runs a handler body; an exception becomes the stream's failure, never a throw through expat. After a
// failure no body runs: expat still reports the end of an empty element whose start has failed, and
// that end would work on a half-made state.
template <class F>
void guarded(XmlStream& stream, F&& body) {
  if (stream.failed()) return;
  try {
    body();
  } catch (const XlsxError& e) {
    stream.fail(e.what());
  } catch (const std::bad_alloc&) {
    stream.fail("недостаточно памяти для чтения книги");
  } catch (const std::exception& e) {
    stream.fail("часть " + stream.part() + ": " + e.what());
  }
}

}  // namespace zelpan::xlsx::detail
