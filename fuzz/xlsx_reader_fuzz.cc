// Fuzzes the workbook reader with whole files. An input is either a zip archive (it starts with "PK")
// or a part bundle: lines "--- name" each followed by that entry's content, zipped here without
// compression, so that mutations reach the XML itself instead of breaking the compressed data.
// Every XlsxError is an expected outcome; any other exception, a crash, a sanitizer report, a hang or
// runaway memory is a fault. Each input is read three times: on one thread, in stages on several, and with
// its sheets parsed on several threads at once: the rows and errors of the reads differing is a fault too.

#include <zip.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file.h"
#include "xlsx/reader.h"

namespace {

using namespace zelpan::xlsx;

struct Entry {
  std::string_view name;
  std::string_view content;
};

std::vector<Entry> split_bundle(std::string_view data) {
  std::vector<Entry> entries;
  constexpr std::string_view kMark = "--- ";
  if (data.substr(0, kMark.size()) != kMark) return entries;
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t name_start = at + kMark.size();
    std::size_t line_end = data.find('\n', name_start);
    if (line_end == std::string_view::npos) line_end = data.size();
    std::size_t next = data.find("\n--- ", line_end);
    const std::size_t content_start = std::min(line_end + 1, data.size());
    const std::size_t content_end = next == std::string_view::npos ? data.size() : next;
    entries.push_back({data.substr(name_start, line_end - name_start),
                       data.substr(content_start, content_end - std::min(content_start, content_end))});
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return entries;
}

// A zip of the entries, stored without compression; empty when libzip refuses them.
std::string zip_entries(const std::vector<Entry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return {};
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!zip) {
    zip_source_free(buffer);
    return {};
  }
  zip_source_keep(buffer);
  for (const Entry& entry : entries) {
    const std::string name(entry.name);
    zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
    if (!source) continue;
    const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::string out;
  if (zip_close(zip) != 0) {
    zip_discard(zip);
  } else if (zip_source_open(buffer) == 0) {
    char piece[65536];
    zip_int64_t n;
    while ((n = zip_source_read(buffer, piece, sizeof(piece))) > 0) out.append(piece, static_cast<std::size_t>(n));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return out;
}

// What a read gave, in order: each row's number and values, each error's text.
class Transcript {
 public:
  void row(std::int64_t number, const std::vector<zelpan::Value>& values) {
    text_ += 'r' + std::to_string(number);
    for (const zelpan::Value& v : values) {
      text_ += '|';
      if (!v.is_none()) text_ += zelpan::to_text(v);
    }
    text_ += '\n';
  }
  void note(std::string_view what) {
    text_ += what;
    text_ += '\n';
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

void read_sheet(Worksheet& sheet, Transcript& out) {
  out.note(std::to_string(sheet.stored_max_row().value_or(-1)) + "x" +
           std::to_string(sheet.stored_max_column().value_or(-1)));
  // Each read on its own, so that a fault one of them meets does not keep the others from the file.
  try {
    // Like a header preview: bounded rows, rows padded to a width.
    auto stream = sheet.stream({1, 200, 30});
    while (stream->next()) out.row(stream->row_number(), stream->values());
  } catch (const XlsxError& e) {
    out.note(e.what());
  }
  sheet.reset_dimensions();
  try {
    auto stream = sheet.stream({2, std::nullopt, std::nullopt});
    while (stream->next()) out.row(stream->row_number(), stream->values());
  } catch (const XlsxError& e) {
    out.note(e.what());
  }
  try {
    const LoadedSheet loaded = sheet.load();
    out.note(std::to_string(loaded.max_row()) + "x" + std::to_string(loaded.max_column()));
    out.row(loaded.max_row(), loaded.row_values(loaded.max_row()));
  } catch (const XlsxError& e) {
    out.note(e.what());
  }
}

std::string read_workbook(const std::string& path, const ReaderLimits& limits) {
  Transcript out;
  try {
    (void)Workbook::list_entries(path);
  } catch (const XlsxError& e) {
    out.note(e.what());
  }
  try {
    auto workbook = Workbook::open(path, limits);
    const auto titles = workbook->worksheet_titles();
    for (std::size_t i = 0; i < titles.size() && i < 3; ++i) {
      try {
        auto sheet = workbook->worksheet(titles[i]);
        read_sheet(*sheet, out);
      } catch (const XlsxError& e) {
        out.note(e.what());
      }
    }
    (void)workbook->first_worksheet();
  } catch (const XlsxError& e) {
    out.note(e.what());
  }
  return out.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string zip_bytes;
  if (input.substr(0, 2) != "PK") {
    const auto entries = split_bundle(input);
    if (entries.empty()) return 0;
    zip_bytes = zip_entries(entries);
    if (zip_bytes.empty()) return 0;
  }
  const std::string path = zelpan::fuzz::as_file(zip_bytes.empty() ? input : std::string_view(zip_bytes));

  // Limits well below the defaults keep every input fast; the caps themselves are what is tested.
  ReaderLimits limits;
  limits.max_part_bytes = 1u << 20;
  limits.max_shared_string_bytes = 1u << 20;
  limits.max_loaded_cells = 1u << 18;

  ReadThreading threading;
  threading.mode = ReadThreads::kOne;
  set_read_threading(threading);
  const std::string one = read_workbook(path, limits);
  threading.mode = ReadThreads::kSeveral;
  threading.batch_rows = 7;
  threading.parse_threads = 1;
  set_read_threading(threading);
  const std::string staged = read_workbook(path, limits);
  if (one != staged) {
    std::fprintf(stderr, "one thread:\n%s\nin stages:\n%s\n", one.c_str(), staged.c_str());
    std::abort();
  }
  // Parsed on several threads, the text cut at row starts into runs of a few rows (of a byte: at every
  // row start), each parsed on its own.
  threading.parse_threads = 3;
  threading.parse_piece_bytes = size % 2 == 0 ? 1 : 61;
  set_read_threading(threading);
  const std::string runs = read_workbook(path, limits);
  if (one != runs) {
    std::fprintf(stderr, "one thread:\n%s\nin runs:\n%s\n", one.c_str(), runs.c_str());
    std::abort();
  }
  return 0;
}
