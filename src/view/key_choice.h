// The key choice before a comparison: which headers the two revisions share, under which profile id they
// are compared, what key the key dialog proposes (the key remembered for this profile and header set
// while it is still safe, else the recommended key), remembering the key the user confirms, and the
// compared fields (every common header that is not a key field).
//
// The key dialog itself is the caller's: it comes in as a function, so that the window plugs in its modal
// Tk dialog and tests a scripted answer. The remembered keys live in "matching_schemas.json" (see
// key_schemas.h). The event-loop thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_logging.h"
#include "core/files.h"
#include "parser/generic_bom_reader.h"
#include "view/key_dialog_model.h"

namespace zelpan {

// The modal key dialog: opened with the request, it returns once it has closed. Its answer holds the
// confirmed key (non-empty, in header order), or `monitor_columns` set when the user applied monitor
// columns instead (the _MONITOR_COLUMNS_SENTINEL case), or nothing after a cancel or the close box.
using KeyDialogFn = std::function<KeyFieldsAnswer(const KeyDialogRequest&)>;

// The headers of Rev01 that Rev02 also has: non-empty, compared as exact texts, each once, sorted by code
// point.
std::vector<std::string> compare_common_headers(const std::vector<std::string>& rev01_headers,
                                                const std::vector<std::string>& rev02_headers);

// The profile id a comparison runs under: Rev01's when both revisions were read with the same non-empty
// id, else "generic".
std::string comparison_profile_id(const std::optional<std::string>& rev01_profile_id,
                                  const std::optional<std::string>& rev02_profile_id);

// What the key dialog proposes for a set of common headers.
struct KeyProposal {
  std::vector<std::string> headers;      // the non-empty common headers, order kept
  std::vector<std::string> remembered;   // the remembered key fitted to the headers; empty when none or unsafe
  std::vector<std::string> recommended;  // the profile's recommended key; may be empty
  std::vector<std::string> proposed;     // `remembered` when non-empty, else `recommended`
};

// The proposal over the remembered keys already read (`schemas`, the object of matching_schemas.json).
KeyProposal propose_key_fields(const std::vector<std::string>& common_headers, std::string_view profile_id,
                               const ordered_json& schemas);

// The key of a comparison. No non-empty common header: an empty answer, without reading the file or opening
// the dialog. Otherwise reads the remembered keys from `schema_path`, opens the dialog with the proposed
// key ticked, `revision_name` (the window's base title) for its title, the profile id ("generic" when
// empty) and the remembered key as its saved key, in key mode. A confirmed key is remembered at once
// under `profile_id` as received; a monitor-columns answer is passed on unchanged and remembers nothing;
// a cancel returns the empty answer. `log` null: the main window's logger (for the file's debug lines).
KeyFieldsAnswer _get_key_fields_for_compare(const std::vector<std::string>& common_headers,
                                            std::string_view profile_id, const std::filesystem::path& schema_path,
                                            std::string_view revision_name, const KeyDialogFn& ask_key_fields,
                                            const Logger& log = nullptr);

// The compared fields: the non-empty common headers that are not key fields (exact texts), in order.
// The profile id is not used.
std::vector<std::string> _auto_compare_fields(const std::vector<std::string>& common_headers,
                                              std::string_view profile_id,
                                              const std::vector<std::string>& key_fields);

}  // namespace zelpan
