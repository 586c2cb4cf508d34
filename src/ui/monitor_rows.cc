// The comparison results as far as the window needs them until they fill this file in: the display profile
// in force (one profile with the status and change columns that every view begins and ends with) and the
// compare command, which compares nothing yet.
#include "ui/main_window.h"

namespace zelpan {

namespace {

DisplayView minimal_view() {
  DisplayView view;
  view.columns = {"status", "changes"};
  view.headings.set("status", "Статус");
  view.headings.set("changes", "Изм.");
  view.widths.set("status", ColumnWidth{110, "w", false});
  view.widths.set("changes", ColumnWidth{220, "center", true});
  return view;
}

}  // namespace

void MainWindow::compare_revisions() {}

const DisplayProfile& MainWindow::_get_display_profile(std::optional<std::string_view> /*display_id*/) const {
  static const DisplayProfile profile{"КМ/КМД", "Вес со сваркой (Всех)", minimal_view(), minimal_view()};
  return profile;
}

}  // namespace zelpan
