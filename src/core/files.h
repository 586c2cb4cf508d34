// File helpers: whole-file reads, atomic writes (temporary file in the same folder, then rename),
// the UTF-8 byte-order-mark check and JSON files. Every function is safe to call from any thread
// on different paths.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelpan {

using ordered_json = nlohmann::ordered_json;

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole file as bytes; throws FileError when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// True when the bytes begin with the UTF-8 byte-order mark EF BB BF.
bool has_utf8_bom(std::string_view bytes);

// Writes `content` to a temporary file beside `path`, flushes it and renames it into place.
// With `replace` false an existing file at `path` is left alone and the call returns false.
// Throws FileError on failure; the temporary file never survives a failure.
bool write_file_atomic(const std::filesystem::path& path, std::string_view content, bool replace = true);

// Parses UTF-8 JSON text. Throws FileError for a byte-order mark or malformed JSON.
ordered_json parse_json_text(std::string_view bytes);

// Reads and parses a JSON file (no byte-order mark allowed). Throws FileError.
ordered_json read_json_file(const std::filesystem::path& path);

// JSON text as the program writes it: two-space indent, UTF-8 raw, LF line ends, no final line end.
std::string dump_json(const ordered_json& j);

// The program folder: the folder of the running executable (links resolved), else the current folder.
std::filesystem::path get_runtime_dir();

// The user's home folder ($HOME, else the password database); empty when unknown.
std::filesystem::path home_dir();

}  // namespace zelpan
