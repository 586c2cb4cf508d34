/*
 * Keeps confirmed keys in one JSON object on disk and finds them again by profile and header set.
 * Storing a key is a load, change and save of the whole object, so two overlapping stores would
 * lose one entry. Loading and the backup check before a save go through the same strict reader, so
 * content that loaded as an empty object is copied aside before it is replaced.
 */
#include "view/key_schemas.h"

#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "core/text.h"
#include "view/key_rules.h"

namespace zelpan {

namespace {

namespace fs = std::filesystem;

// The result refers either to the argument or to the static logger, so it must not be kept longer
// than `log` itself lives.
const Logger& logger_or_window(const Logger& log) {
  static const Logger window = get_logger("ui.main_window");
  return log ? log : window;
}

std::string sha1_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 недоступен");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: the byte 0xDA becomes "da", so the 20 bytes of SHA-1 give 40 digits.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

// The file's object; throws FileError when it cannot be read, is not JSON or is not an object.
ordered_json read_schemas_file(const fs::path& path) {
  ordered_json j = read_json_file(path);
  // Valid JSON of another kind, such as a list, is refused here because a new key is later stored
  // as a member by name.
  if (!j.is_object()) throw FileError("JSON: ожидался объект");
  return j;
}

// The link itself is examined, not its target, so a dangling link counts as present. A failed
// status query counts as absent.
bool file_present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec)) && !ec;
}

// Copies an existing file that does not read as remembered keys to the backup beside it; returns false
// when such a file could not be copied (and so must not be replaced).
bool back_up_unreadable(const fs::path& path, const Logger& log) {
  if (!file_present(path)) return true;
  try {
    // Run only for its exception; the parsed object is dropped.
    read_schemas_file(path);
    return true;
  } catch (const std::exception&) {
  }
  try {
    const fs::path backup = path.parent_path() / kMatchingSchemasBackupFile;
    // The content is copied as read, without parsing, since parsing is what has just failed.
    write_file_atomic(backup, read_file(path));
    log->debug("Нечитаемый matching_schemas.json сохранён как {}", backup.string());
    return true;
  } catch (const std::exception& e) {
    log->debug("Не удалось сохранить matching_schemas.json: нечитаемый файл не удалось скопировать: {}", e.what());
    return false;
  }
}

}  // namespace

std::string _form_signature(const std::vector<std::string>& headers) {
  // The set sorts and removes repeats after normalising: "Qty", "Name", "qty" give "name|qty". A
  // header of spaces only is not empty here, so it still adds an empty name.
  std::set<std::string> names;  // byte order of UTF-8 is code-point order
  for (const std::string& header : headers) {
    if (!header.empty()) names.insert(_norm_header_text(header));
  }
  return sha1_hex(join(std::vector<std::string>(names.begin(), names.end()), "|")).substr(0, 16);
}

std::string _schema_key(std::string_view profile_id, const std::vector<std::string>& headers) {
  return _key_profile_id(profile_id) + "|" + _form_signature(headers);
}

ordered_json _load_matching_schemas(const fs::path& path, const Logger& log) {
  if (path.empty() || !file_present(path)) return ordered_json::object();
  try {
    return read_schemas_file(path);
  } catch (const std::exception& e) {
    logger_or_window(log)->debug("Не удалось прочитать matching_schemas.json: {}", e.what());
    return ordered_json::object();
  }
}

void _save_matching_schemas(const fs::path& path, const ordered_json& schemas, const Logger& log) {
  if (path.empty()) return;
  const Logger& out = logger_or_window(log);
  // Must come before the write, which would otherwise destroy the unreadable content.
  if (!back_up_unreadable(path, out)) return;
  try {
    write_file_atomic(path, dump_json(schemas));
  } catch (const std::exception& e) {
    out->debug("Не удалось сохранить matching_schemas.json: {}", e.what());
  }
}

void _persist_key_schema(const fs::path& path, std::string_view profile_id, const std::vector<std::string>& headers,
                         const std::vector<std::string>& key_fields, const Logger& log) {
  std::vector<std::string> kept;
  for (const std::string& field : key_fields) {
    // Compared as exact text, without normalising, so a field spelled differently from its header
    // is left out.
    if (std::find(headers.begin(), headers.end(), field) != headers.end()) kept.push_back(field);
  }
  if (kept.empty()) return;
  // The save replaces the whole file, so the keys of other layouts have to be loaded and carried
  // along.
  ordered_json schemas = _load_matching_schemas(path, log);
  schemas[_schema_key(profile_id, headers)] = kept;
  _save_matching_schemas(path, schemas, log);
}

std::vector<std::string> remembered_key_fields(const ordered_json& schemas, const std::string& schema_key) {
  if (!schemas.is_object()) return {};
  const auto found = schemas.find(schema_key);
  if (found == schemas.end() || !found->is_array()) return {};
  std::vector<std::string> fields;
  for (const ordered_json& entry : *found) {
    // One wrong entry rejects the whole list: ["A", 5] gives no key rather than the shorter key
    // "A", which would group rows differently.
    if (!entry.is_string()) return {};
    fields.push_back(entry.get<std::string>());
  }
  return fields;
}

}  // namespace zelpan
