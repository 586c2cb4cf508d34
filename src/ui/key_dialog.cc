// The comparison keys as far as the window needs them until the key dialog fills them in: the key dialog
// stands in by taking every header of the list (each once, in order) as the key, so that the generic
// reader's path works end to end; no key is recommended or remembered yet, and the monitor-column chooser
// does nothing.
#include <algorithm>

#include "ui/main_window.h"

namespace zelpan {

void MainWindow::_open_monitor_columns_from_main() {}

std::vector<std::string> MainWindow::_recommended_key_fields(std::string_view /*profile_id*/,
                                                             const std::vector<std::string>& /*headers*/) const {
  return {};
}

KeyFieldsAnswer MainWindow::_ask_key_fields_selection(const std::vector<std::string>& headers,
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

void MainWindow::_persist_key_schema(std::string_view /*profile_id*/, const std::vector<std::string>& /*headers*/,
                                     const std::vector<std::string>& /*key_fields*/) {}

}  // namespace zelpan
