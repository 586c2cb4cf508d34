#include "ui/compare_command.h"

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

CompareCommand::CompareCommand(WindowContext& ctx) : ctx_(ctx) {}

void CompareCommand::compare_revisions() {}

const DisplayProfile& CompareCommand::_get_display_profile(std::optional<std::string_view> /*display_id*/) const {
  static const DisplayProfile profile{"КМ/КМД", "Вес со сваркой (Всех)", minimal_view(), minimal_view()};
  return profile;
}

}  // namespace zelpan
