// The remembered keys: every confirmed key is stored per BOM profile and header set in
// "matching_schemas.json" in the program folder, so that the next comparison of workbooks with the same
// layout proposes it again.
//
// The file is one JSON object: member name = schema key (the profile id, "|" and a 16-digit signature of
// the header set), value = the key's header texts in key order. It is written whole, atomically, in the
// program's JSON form (two-space indent, UTF-8 raw, LF); members keep the order in which their keys were
// first stored. A file that cannot be read (not JSON, not an object, a byte-order mark, not UTF-8) reads as
// no remembered keys; before a write replaces such a file it is copied to "matching_schemas.json.bak", so
// that hand-made or damaged content is never lost silently. No failure here reaches the caller: reads and
// writes that fail are logged at debug level.
//
// The path is a parameter (the window passes its program folder's file; tests use temporary folders); an
// empty path means nothing is read or written. Synchronous, without locks: the event-loop thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_logging.h"
#include "core/files.h"

namespace zelpan {

inline constexpr std::string_view kMatchingSchemasFile = "matching_schemas.json";
inline constexpr std::string_view kMatchingSchemasBackupFile = "matching_schemas.json.bak";

// The signature of a header set: the distinct normalised names of the non-empty headers, sorted by code
// point, joined by "|", SHA-1 of the UTF-8 bytes, first 16 lower-case hex digits. It ignores column order,
// case, line breaks, runs of spaces, "(*)" marks and repeated columns. No headers: "da39a3ee5e6b4b0d".
std::string _form_signature(const std::vector<std::string>& headers);

// "<profile id>|<signature>": the profile id trimmed and in lower case, "generic" when empty.
std::string _schema_key(std::string_view profile_id, const std::vector<std::string>& headers);

// The file's object, or an empty object when there is no path, no file, or the file cannot be read
// ("Не удалось прочитать matching_schemas.json" at debug level). `log` null: the main window's logger.
ordered_json _load_matching_schemas(const std::filesystem::path& path, const Logger& log = nullptr);

// Replaces the file with `schemas` (an object). An existing file that cannot be read is first copied to
// the backup beside it; when that copy fails, nothing is written. Failures: "Не удалось сохранить
// matching_schemas.json" at debug level. No path: nothing.
void _save_matching_schemas(const std::filesystem::path& path, const ordered_json& schemas,
                            const Logger& log = nullptr);

// Stores a confirmed key: the key fields that are exactly among `headers` (repeats kept), under the schema
// key of the profile id and the headers, replacing an earlier value in its place or appended as a new
// member. When no key field is among the headers nothing is read or written.
void _persist_key_schema(const std::filesystem::path& path, std::string_view profile_id,
                         const std::vector<std::string>& headers, const std::vector<std::string>& key_fields,
                         const Logger& log = nullptr);

// The key remembered under `schema_key`; empty when there is none or when the stored value is not a list
// of texts (a hand-edited file), so that such a value is simply not proposed.
std::vector<std::string> remembered_key_fields(const ordered_json& schemas, const std::string& schema_key);

}  // namespace zelpan
