// Fuzzes the reader's zip layer with raw archives: the end record and its zip64 form, the directory walk, the
// name index and the reading of every entry (stored or inflated, checked against the directory). Every
// XlsxError is an expected outcome; any other exception, a crash, a sanitizer report, a hang or runaway memory
// is a fault. A name found in the directory must be found again by itself and in another letter case.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "memory_file.h"
#include "xlsx/archive.h"
#include "xlsx/reader.h"

namespace {

using namespace zelpan::xlsx;

std::string other_case(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = zelpan::fuzz::as_file(std::string_view(reinterpret_cast<const char*>(data), size));
  ReaderLimits limits;
  limits.max_part_bytes = 1u << 20;
  limits.max_archive_entries = 4096;
  std::shared_ptr<detail::Archive> archive;
  try {
    archive = detail::Archive::open(path, limits);
  } catch (const XlsxError&) {
    return 0;
  }
  const auto names = archive->entry_names();
  for (std::size_t i = 0; i < names.size() && i < 64; ++i) {
    const auto found = archive->find(names[i]);
    if (!found || *found != i || archive->find(other_case(names[i])) != found) std::abort();
    try {
      detail::EntryReader entry(archive, names[i], limits);
      (void)entry.read_all();
      entry.finish();
    } catch (const XlsxError&) {
    }
  }
  return 0;
}
