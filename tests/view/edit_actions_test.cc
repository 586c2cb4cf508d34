/*
 * Checks the rules behind select all, copy, paste and cut, without any window. A widget's class
 * name gives its kind, the kind tells which actions it serves, and a separate read-only rule then
 * refuses those that would change its content. For tables, which have no text of their own to
 * copy, two more steps are covered: which rows are taken, and how they are joined into clipboard
 * text.
 */
#include "view/edit_actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelpan {
namespace {

TEST(EditActionsTest, NamesReadBackAndNothingElseParses) {
  for (EditAction a : {EditAction::kSelectAll, EditAction::kCopy, EditAction::kPaste, EditAction::kCut}) {
    EXPECT_EQ(parse_edit_action(edit_action_name(a)), a);
  }
  EXPECT_EQ(edit_action_name(EditAction::kSelectAll), "select_all");
  EXPECT_EQ(parse_edit_action("undo"), std::nullopt);
  // Names are compared exactly, upper and lower case included.
  EXPECT_EQ(parse_edit_action("Copy"), std::nullopt);
}

TEST(EditActionsTest, EntriesAndTextsTakeEveryActionTablesOnlyCopyAndSelectAll) {
  struct Case {
    const char* widget_class;
    bool copy, paste, cut, select_all;
  };
  const std::vector<Case> cases = {
      {"Entry", true, true, true, true},
      {"TEntry", true, true, true, true},
      {"Text", true, true, true, true},
      {"Treeview", true, false, false, true},
  };
  for (const Case& c : cases) {
    const std::optional<EditWidgetKind> kind = edit_widget_kind(c.widget_class);
    // Has to stop the test, because the lines below dereference the optional, which is undefined
    // when it is empty.
    ASSERT_TRUE(kind) << c.widget_class;
    EXPECT_EQ(edit_action_served(EditAction::kCopy, *kind), c.copy) << c.widget_class;
    EXPECT_EQ(edit_action_served(EditAction::kPaste, *kind), c.paste) << c.widget_class;
    EXPECT_EQ(edit_action_served(EditAction::kCut, *kind), c.cut) << c.widget_class;
    EXPECT_EQ(edit_action_served(EditAction::kSelectAll, *kind), c.select_all) << c.widget_class;
  }
  // Class names must match exactly, so "entry" is unknown although "Entry" is served.
  for (const char* other : {"TButton", "Frame", "Canvas", "Listbox", "TCombobox", "entry", ""}) {
    EXPECT_FALSE(edit_widget_kind(other)) << other;
  }
}

TEST(EditActionsTest, ReadOnlyIsTheMarkOrTheDisabledState) {
  struct Case {
    bool mark;
    std::optional<std::string> state;
    bool readonly;
  };
  const std::vector<Case> cases = {
      {false, std::nullopt, false}, {false, "normal", false}, {false, "disabled", true},
      {false, " Disabled ", true},  {false, "readonly", false}, {false, "", false},
      {true, "normal", true},       {true, std::nullopt, true},
  };
  // The state is trimmed and compared without case, so " Disabled " counts. The state "readonly"
  // does not; such a widget needs the mark to be protected.
  for (const Case& c : cases) {
    EXPECT_EQ(_widget_is_readonly(c.mark, c.state), c.readonly) << c.mark << " " << c.state.value_or("(none)");
  }
  EXPECT_TRUE(_edit_action_refused(EditAction::kPaste, true));
  EXPECT_TRUE(_edit_action_refused(EditAction::kCut, true));
  // Copy and select all leave the content alone, so they stay allowed on a read-only widget.
  EXPECT_FALSE(_edit_action_refused(EditAction::kCopy, true));
  EXPECT_FALSE(_edit_action_refused(EditAction::kSelectAll, true));
  EXPECT_FALSE(_edit_action_refused(EditAction::kPaste, false));
}

TEST(EditActionsTest, ATableCopiesItsSelectionElseItsFocusRow) {
  // The selection keeps the order it was given in, and the focus row is ignored as long as
  // anything is selected.
  EXPECT_EQ(table_copy_items({"control:2", "control:0"}, "control:5"),
            (std::vector<std::string>{"control:2", "control:0"}));
  EXPECT_EQ(table_copy_items({}, "control:5"), (std::vector<std::string>{"control:5"}));
  EXPECT_TRUE(table_copy_items({}, "").empty());
  EXPECT_TRUE(table_copy_items({}, std::nullopt).empty());
}

TEST(EditActionsTest, TableTextIsTabSeparatedCellsOneLinePerRowWithoutFinalNewline) {
  struct Case {
    const char* name;
    std::vector<CopiedTableRow> rows;
    std::string text;
  };
  // The first list of a row is used when it has entries, the second otherwise. An empty last cell
  // keeps its tab, so columns stay aligned, while a row with neither list leaves not even a blank
  // line: the result is "k", without a line break before it.
  const std::vector<Case> cases = {
      {"three rows",
       {{{"+  Добавлен", "Б-1", "12,5"}, {}},
        {{"−  Удален", "Б-2", ""}, {}},
        {{"=  Без изменений", "Б-3", "1"}, {}}},
       "+  Добавлен\tБ-1\t12,5\n−  Удален\tБ-2\t\n=  Без изменений\tБ-3\t1"},
      {"tabs and line breaks go in unchanged", {{{"a\tb", "c\nd", "\"q\""}, {}}}, "a\tb\tc\nd\t\"q\""},
      {"a row without values gives its cells", {{{}, {"x", "", "z"}}}, "x\t\tz"},
      {"a row with neither gives no line", {{{}, {}}, {{"k"}, {}}}, "k"},
      {"no rows", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(table_copy_text(c.rows), c.text) << c.name;
}

}  // namespace
}  // namespace zelpan
