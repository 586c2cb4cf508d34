#include "view/app_version.h"

#include <exception>
#include <optional>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/regex.h"
#include "core/text.h"

namespace zelpan {

namespace fs = std::filesystem;

namespace {

// The bytes of `raw` that decode as UTF-8; malformed bytes are dropped.
std::string decodable_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(raw, pos);
    // A malformed byte decodes as U+FFFD one byte at a time; a real U+FFFD takes three.
    if (cp == 0xFFFD && pos - start == 1) continue;
    out.append(raw.substr(start, pos - start));
  }
  return out;
}

// The version a version-resource description states, or "" when it states none.
std::string version_in(std::string_view text) {
  static const Regex product(std::string("StringStruct\\('ProductVersion',") + std::string(kSpaceClass) +
                             "*'([^']+)'\\)");
  static const Regex file(std::string("StringStruct\\('FileVersion',") + std::string(kSpaceClass) +
                          "*'([^']+)'\\)");
  std::optional<RegexMatch> match = product.search(text);
  if (!match) match = file.search(text);
  if (!match) return {};
  return std::string(trim(match->group(1)));
}

}  // namespace

std::string _detect_app_version(const fs::path& base_dir) {
  std::vector<fs::path> candidates;
  if (!base_dir.empty()) {
    candidates.push_back(base_dir / "version_info.txt");
    candidates.push_back(base_dir.parent_path() / "version_info.txt");
  }
  for (const fs::path& candidate : candidates) {
    try {
      std::error_code ec;
      if (!fs::exists(candidate, ec)) continue;
      const std::string version = version_in(decodable_utf8(read_file(candidate)));
      if (!version.empty()) return version;
    } catch (const std::exception&) {
      // An unreadable or odd file counts as one without a version.
    }
  }
  return std::string(kDefaultVersion);
}

}  // namespace zelpan
