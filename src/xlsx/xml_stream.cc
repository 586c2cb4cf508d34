/*
 * Feeds a byte source to expat piece by piece and lets handlers pause or abort the parse. run()
 * drives the loop; handlers called inside it use suspend() or fail(), which stop expat and leave a
 * flag that run() or throw_error() reads once expat returns. After the end or a parse error,
 * finished_ makes further calls to run() return false without touching the parser.
 */
#include "xlsx/xml_stream.h"

#include <algorithm>

#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {

namespace {

// Large pieces keep the per-call overhead of zlib and expat negligible; a small part gets a buffer of
// about its own size (its stored size is only a hint: a part larger than it claims is still read whole).
constexpr std::uint64_t kMaxChunkBytes = 1 << 20;
constexpr std::uint64_t kMinChunkBytes = 16 << 10;

int chunk_size(std::uint64_t size_hint) {
  // A hint of 100,000 gives 100,001 bytes, 0 gives 16,384 and 5,000,000 gives 1,048,576; the upper
  // bound also keeps the cast to int in range.
  return static_cast<int>(std::clamp(size_hint + 1, kMinChunkBytes, kMaxChunkBytes));
}

}  // namespace

std::size_t XmlStream::piece_bytes(std::uint64_t size_hint) { return static_cast<std::size_t>(chunk_size(size_hint)); }

XmlStream::XmlStream(std::shared_ptr<Archive> archive, std::string part, const ReaderLimits& limits)
    : XmlStream(std::make_unique<EntryReader>(std::move(archive), std::move(part), limits)) {}

XmlStream::XmlStream(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), parser_(XML_ParserCreate(nullptr)), chunk_bytes_(chunk_size(source_->size_hint())) {
  if (!parser_) throw XlsxError("недостаточно памяти для чтения книги");
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(parser_, this);
  XML_SetStartDoctypeDeclHandler(parser_, &XmlStream::on_doctype);
}

XmlStream::~XmlStream() { XML_ParserFree(parser_); }

void XmlStream::set_handlers(void* user, XML_StartElementHandler start, XML_EndElementHandler end,
                             XML_CharacterDataHandler text) {
  user_ = user;
  XML_SetElementHandler(parser_, start, end);
  XML_SetCharacterDataHandler(parser_, text);
}

void XmlStream::on_doctype(void* user_data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // Entities are only ever declared in a DOCTYPE: refusing it rules out entity expansion and
  // external references altogether.
  of(user_data).fail("часть " + of(user_data).part() + ": объявление DOCTYPE не допускается");
}

void XmlStream::suspend() {
  if (failed_) return;
  if (XML_StopParser(parser_, XML_TRUE) == XML_STATUS_OK) suspended_ = true;
}

// The first message wins. The stop is not resumable, so expat's parse call returns an error and
// throw_error() reports this message in place of expat's own code.
void XmlStream::fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  error_ = std::move(message);
  XML_StopParser(parser_, XML_FALSE);
}

void XmlStream::throw_error() {
  finished_ = true;
  if (failed_) throw XlsxError(error_);
  const XML_Error code = XML_GetErrorCode(parser_);
  if (code == XML_ERROR_NO_MEMORY) throw XlsxError("недостаточно памяти для чтения книги");
  throw XlsxError("файл книги повреждён: часть " + part() + ", строка " +
                  std::to_string(XML_GetCurrentLineNumber(parser_)) + ": ошибка XML (" + XML_ErrorString(code) +
                  ")");
}

bool XmlStream::run() {
  if (finished_) return false;
  if (suspended_) {
    // Cleared before resuming, because a handler may suspend again during the call.
    suspended_ = false;
    const XML_Status status = XML_ResumeParser(parser_);
    if (status == XML_STATUS_ERROR) throw_error();
    if (status == XML_STATUS_SUSPENDED) return true;
    XML_ParsingStatus parsing;
    XML_GetParsingStatus(parser_, &parsing);
    // The pause may have come in the final piece. Expat gives no buffer once it has finished, so
    // going on to the loop would report a lack of memory instead of the end.
    if (parsing.parsing == XML_FINISHED) {
      finished_ = true;
      return false;
    }
  }
  for (;;) {
    void* buf = XML_GetBuffer(parser_, chunk_bytes_);
    if (!buf) throw XlsxError("недостаточно памяти для чтения книги");
    std::size_t n;
    try {
      n = source_->read(static_cast<char*>(buf), static_cast<std::size_t>(chunk_bytes_));
    } catch (...) {
      finished_ = true;
      throw;
    }
    // The empty read is passed on as the final piece, which is when expat reports elements left
    // unclosed.
    const bool last = n == 0;
    const XML_Status status = XML_ParseBuffer(parser_, static_cast<int>(n), last);
    if (status == XML_STATUS_ERROR) throw_error();
    if (status == XML_STATUS_SUSPENDED) return true;
    if (last) {
      finished_ = true;
      return false;
    }
  }
}

}  // namespace zelpan::xlsx::detail
