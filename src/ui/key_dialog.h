// The comparison keys on the window: the key confirmed in the modal key dialog before every comparison
// (proposed from the key remembered for this layout in "matching_schemas.json", else the recommended
// key of the profile), the compared fields, and the monitor-column chooser that the same dialog offers
// while a comparison is shown.
//
// What a key means, what the dialog proposes and computes, and how keys are remembered is decided
// without Tk (view/key_rules.h, view/key_schemas.h, view/key_statistics.h, view/key_dialog_model.h,
// view/key_choice.h); this area gathers the window's state for them and opens the dialog
// (ui/key_dialog_window.h). The event-loop thread only.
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

  // The compare button's command while a comparison is shown: the dialog in its monitor-columns mode
  // alone. Warns instead when there is no comparison or no common header.
  void _open_monitor_columns_from_main();
  // The recommended key fields among `headers` for a layout read with `profile_id`.
  std::vector<std::string> _recommended_key_fields(std::string_view profile_id,
                                                   const std::vector<std::string>& headers) const;
  // The modal key dialog over the window's state; its answer is the confirmed key, the monitor-columns
  // answer or a cancel (no fields).
  KeyFieldsAnswer _ask_key_fields_selection(const std::vector<std::string>& headers,
                                            const std::vector<std::string>& default_fields,
                                            std::string_view revision_name = {}, std::string_view profile_id = {},
                                            const std::vector<std::string>& saved_fields = {},
                                            std::string_view initial_mode = "key", bool monitor_only = false);
  // Remembers a confirmed key for the layout of `headers` read with `profile_id`.
  void _persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                           const std::vector<std::string>& key_fields);

  // The key for a comparison of `common_headers` read with `profile_id`: confirmed in the dialog, which
  // proposes the remembered key of this layout, else the recommended one; a confirmed key is remembered.
  KeyFieldsAnswer _get_key_fields_for_compare(const std::vector<std::string>& common_headers,
                                              std::string_view profile_id);

  // The user's monitor columns: the chosen ids (the locked ones lead) or, with `reset_default`, the
  // display profile's own; the tables are rebuilt and the current mode refilled. A failure of the rebuild
  // is shown as an error; the chosen set stays.
  void _apply_monitor_columns(const std::vector<std::string>& column_ids, bool reset_default = false);

  const std::filesystem::path& matching_schema_path() const { return matching_schema_path_; }

 private:
  WindowContext& ctx_;
  Monitor& monitor_;
  std::filesystem::path matching_schema_path_;
};

}  // namespace zelpan
