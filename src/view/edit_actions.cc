/*
 * Answers the questions an edit command raises, from small fixed tables and plain tests. Names and
 * widget classes are matched exactly, case included, and an unknown one gives an empty result
 * instead of an error. For a table, the choice of items comes first and the joining of their rows
 * into text second; reading the rows in between is left to the caller.
 */
#include "view/edit_actions.h"

#include <array>
#include <utility>

#include "core/text.h"

namespace zelpan {

namespace {

// Both directions read this one table, so a name written from an action parses back to the same
// action.
constexpr std::array<std::pair<EditAction, std::string_view>, 4> kActionNames = {{
    {EditAction::kSelectAll, "select_all"},
    {EditAction::kCopy, "copy"},
    {EditAction::kPaste, "paste"},
    {EditAction::kCut, "cut"},
}};

constexpr std::array<std::pair<std::string_view, EditWidgetKind>, 4> kWidgetKinds = {{
    {"Entry", EditWidgetKind::kEntry},
    {"TEntry", EditWidgetKind::kEntry},
    {"Text", EditWidgetKind::kText},
    {"Treeview", EditWidgetKind::kTable},
}};

}  // namespace

std::string_view edit_action_name(EditAction action) {
  for (const auto& [a, name] : kActionNames) {
    if (a == action) return name;
  }
  return {};
}

std::optional<EditAction> parse_edit_action(std::string_view name) {
  for (const auto& [action, n] : kActionNames) {
    if (n == name) return action;
  }
  return std::nullopt;
}

std::optional<EditWidgetKind> edit_widget_kind(std::string_view widget_class) {
  for (const auto& [cls, kind] : kWidgetKinds) {
    if (cls == widget_class) return kind;
  }
  return std::nullopt;
}

bool edit_action_served(EditAction action, EditWidgetKind kind) {
  return kind != EditWidgetKind::kTable || action == EditAction::kCopy || action == EditAction::kSelectAll;
}

bool _edit_action_refused(EditAction action, bool widget_readonly) {
  return widget_readonly && (action == EditAction::kPaste || action == EditAction::kCut);
}

// The mark decides alone; the state is looked at only without it, and a missing state leaves the
// widget writable. " Disabled " counts as disabled.
bool _widget_is_readonly(bool readonly_mark, const std::optional<std::string>& state) {
  if (readonly_mark) return true;
  return state && to_lower(trim(*state)) == "disabled";
}

std::vector<std::string> table_copy_items(const std::vector<std::string>& selection,
                                          const std::optional<std::string>& focus) {
  // Passed on in the order received, so table order has to be set by the caller.
  if (!selection.empty()) return selection;
  if (focus && !focus->empty()) return {*focus};
  return {};
}

// Values win over cells, and the two are not mixed within a row. Values "A", "", "B" give "A", two
// TABs and "B", so an empty cell keeps its column. A row whose only value is "" is not empty as a
// list and still adds a blank line.
std::string table_copy_text(const std::vector<CopiedTableRow>& rows) {
  std::vector<std::string> lines;
  for (const CopiedTableRow& row : rows) {
    if (!row.values.empty()) {
      lines.push_back(join(row.values, "\t"));
    } else if (!row.cells.empty()) {
      lines.push_back(join(row.cells, "\t"));
    }
  }
  return join(lines, "\n");
}

}  // namespace zelpan
