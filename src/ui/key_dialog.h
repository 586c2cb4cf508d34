// The comparison keys: the recommended key of a layout, the modal key dialog (which also chooses the
// monitor's columns) and the keys remembered per workbook layout in "matching_schemas.json".
//
// Not filled yet: the dialog stands in by taking every header of the list (each once, in order) as the
// key, so that the generic reader's path works end to end; no key is recommended or remembered, and the
// monitor-column chooser does nothing. The event-loop thread only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/generic_bom_reader.h"
#include "ui/window_context.h"

namespace zelpan {

class Monitor;

class KeyDialog {
 public:
  KeyDialog(WindowContext& ctx, Monitor& monitor);
  KeyDialog(const KeyDialog&) = delete;
  KeyDialog& operator=(const KeyDialog&) = delete;

  // The compare button's command while a comparison is shown: the monitor-column chooser.
  void _open_monitor_columns_from_main();
  // The recommended key fields among `headers` for a layout read with `profile_id`.
  std::vector<std::string> _recommended_key_fields(std::string_view profile_id,
                                                   const std::vector<std::string>& headers) const;
  // The modal key dialog; its answer is the confirmed key, or a cancel.
  KeyFieldsAnswer _ask_key_fields_selection(const std::vector<std::string>& headers,
                                            const std::vector<std::string>& default_fields,
                                            std::string_view revision_name = {}, std::string_view profile_id = {},
                                            const std::optional<std::vector<std::string>>& saved_fields = std::nullopt,
                                            std::string_view initial_mode = "key", bool monitor_only = false);
  // Remembers a confirmed key for the layout of `headers` read with `profile_id`.
  void _persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                           const std::vector<std::string>& key_fields);

  // The key for a comparison of `common_headers` read with `profile_id`: confirmed in the dialog, which
  // proposes the remembered key of this layout, else the recommended one; a confirmed key is remembered.
  KeyFieldsAnswer _get_key_fields_for_compare(const std::vector<std::string>& common_headers,
                                              std::string_view profile_id);
  // The compared fields: every non-empty common header that is not a key field, in order.
  static std::vector<std::string> _auto_compare_fields(const std::vector<std::string>& common_headers,
                                                       std::string_view profile_id,
                                                       const std::vector<std::string>& key_fields);

  const std::filesystem::path& matching_schema_path() const { return matching_schema_path_; }

 private:
  WindowContext& ctx_;
  Monitor& monitor_;
  std::filesystem::path matching_schema_path_;
};

}  // namespace zelpan
