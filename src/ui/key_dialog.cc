#include "ui/key_dialog.h"

#include <algorithm>

namespace zelpan {

KeyDialog::KeyDialog(WindowContext& ctx, Monitor& monitor)
    : ctx_(ctx), monitor_(monitor), matching_schema_path_(ctx.base_dir() / "matching_schemas.json") {}

KeyFieldsAnswer KeyDialog::_get_key_fields_for_compare(const std::vector<std::string>& common_headers,
                                                       std::string_view profile_id) {
  return _ask_key_fields_selection(common_headers, {}, "", profile_id);
}

std::vector<std::string> KeyDialog::_auto_compare_fields(const std::vector<std::string>& common_headers,
                                                         std::string_view /*profile_id*/,
                                                         const std::vector<std::string>& key_fields) {
  std::vector<std::string> out;
  for (const std::string& h : common_headers) {
    if (!h.empty() && std::find(key_fields.begin(), key_fields.end(), h) == key_fields.end()) out.push_back(h);
  }
  return out;
}

void KeyDialog::_open_monitor_columns_from_main() {}

std::vector<std::string> KeyDialog::_recommended_key_fields(std::string_view /*profile_id*/,
                                                            const std::vector<std::string>& /*headers*/) const {
  return {};
}

KeyFieldsAnswer KeyDialog::_ask_key_fields_selection(const std::vector<std::string>& headers,
                                                     const std::vector<std::string>& /*default_fields*/,
                                                     std::string_view /*revision_name*/,
                                                     std::string_view /*profile_id*/,
                                                     const std::optional<std::vector<std::string>>& /*saved_fields*/,
                                                     std::string_view /*initial_mode*/, bool /*monitor_only*/) {
  KeyFieldsAnswer answer;
  for (const std::string& header : headers) {
    if (header.empty()) continue;
    if (std::find(answer.fields.begin(), answer.fields.end(), header) == answer.fields.end()) {
      answer.fields.push_back(header);
    }
  }
  return answer;
}

void KeyDialog::_persist_key_schema(std::string_view /*profile_id*/, const std::vector<std::string>& /*headers*/,
                                    const std::vector<std::string>& /*key_fields*/) {}

}  // namespace zelpan
