// The edit actions of the window (copy, paste, cut, select all) without the toolkit: which widget kinds
// take which action, when a widget counts as read-only, and the text a table puts on the clipboard. The
// window carries the actions out on its entries, texts and tables with these rules; the edit keys and the
// read-only guard use the same names.
//
// A table copies its selected rows (else its focus row) as lines of TAB-separated cell texts in column
// order, lines joined by LF, no heading line, no LF after the last line, nothing quoted or escaped. An
// empty text is never written to the clipboard: the clipboard keeps what it held and the copy reports
// false.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan {

enum class EditAction { kSelectAll, kCopy, kPaste, kCut };

// "select_all", "copy", "paste", "cut".
std::string_view edit_action_name(EditAction action);
// The action of one of those names; none for any other text.
std::optional<EditAction> parse_edit_action(std::string_view name);

// The widget kinds that hold a selection.
enum class EditWidgetKind { kEntry, kText, kTable };

// The kind of a toolkit class: "Entry" and "TEntry" are entries, "Text" a text, "Treeview" a table; none
// for every other class (themed wrappers are unwrapped to their inner Entry or Text before this).
std::optional<EditWidgetKind> edit_widget_kind(std::string_view widget_class);

// Whether a kind takes an action: entries and texts take all four, tables copy and select all only.
bool edit_action_served(EditAction action, EditWidgetKind kind);

// Paste and cut change a widget's text, so a read-only widget refuses them; copy and select all never.
bool _edit_action_refused(EditAction action, bool widget_readonly);

// A widget is read-only when it carries the read-only mark, or when its "state" option, trimmed and in
// lower case, is "disabled" (an entry's "readonly" state does not count). `state` is none when the widget
// has no such option.
bool _widget_is_readonly(bool readonly_mark, const std::optional<std::string>& state);

// One row a table copies.
struct CopiedTableRow {
  std::vector<std::string> values;  // the row's "values", in column order; empty when it has none
  std::vector<std::string> cells;   // read only for a row without values: its cell in each of the
                                    // table's columns, in order (none when the table has no columns)
};

// The items a table copies: its selection in table order, else its focus item alone, else none.
std::vector<std::string> table_copy_items(const std::vector<std::string>& selection,
                                          const std::optional<std::string>& focus);

// The clipboard text of the copied rows: one line per row (its values joined by TAB, or, without values,
// its cells joined by TAB; a row with neither gives no line), lines joined by LF.
std::string table_copy_text(const std::vector<CopiedTableRow>& rows);

}  // namespace zelpan
