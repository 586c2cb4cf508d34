/*
 * Fills ComparisonResult lists by hand, passes them to _build_ui_rows and checks the flat list of
 * rows that comes back. Rows follow a status rank of changed, added, removed, unchanged, and
 * within one status they follow the mark. Items are compared through their pointers, so a row must
 * refer to the very item its entry holds, not to one that looks alike. The helpers at the top
 * build entries with only the fields a case needs; the rest keep their defaults.
 */
#include "comparator/monitor_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"

namespace zelpan {
namespace {

using testing::fake_item;

// Serves the added, removed and unchanged lists, whose entries carry one item. The old and new
// items and the changes stay at their defaults.
ComparisonEntry entry(std::string mark, ItemPtr item = nullptr, std::string mark_display = {}) {
  ComparisonEntry e;
  e.mark = std::move(mark);
  e.mark_display = std::move(mark_display);
  e.item = std::move(item);
  return e;
}

// Leaves mark_display and item unset, so the mark of such a row can come only from the entry's
// mark or from its old or new item.
ComparisonEntry changed_entry(std::string mark, ItemPtr old_item, ItemPtr new_item, FieldChangeList changes) {
  ComparisonEntry e;
  e.mark = std::move(mark);
  e.item_old = std::move(old_item);
  e.item_new = std::move(new_item);
  e.changes = std::move(changes);
  return e;
}

// Makes a new record on each call, with the same two values every time, so records differ only in
// field name and identity.
FieldChangePtr change(std::string field) {
  auto c = std::make_shared<FieldChange>();
  c->field = std::move(field);
  c->old_value = Value(1);
  c->new_value = Value(2);
  return c;
}

std::vector<std::string> marks_of(const MonitorRowList& rows) {
  std::vector<std::string> out;
  for (const MonitorRowPtr& r : rows) out.push_back(r->mark);
  return out;
}

// The lists are filled with added first, yet the changed row is expected first, so the order must
// come from the status and not from the filling.
TEST(MonitorRowsTest, EachStatusTakesItsTextItemsAndChanges) {
  const ItemPtr a = fake_item({{"mark", "A"}});
  const ItemPtr b = fake_item({{"mark", "B"}});
  const ItemPtr c_old = fake_item({{"mark", "C"}});
  const ItemPtr c_new = fake_item({{"mark", "C"}});
  const ItemPtr d = fake_item({{"mark", "D"}});
  ComparisonResult result;
  result.added.push_back(entry("A", a));
  result.removed.push_back(entry("B", b));
  result.changed.push_back(changed_entry("C", c_old, c_new, {change("Кол-во"), change("RAL")}));
  result.unchanged.push_back(entry("D", d));
  result.stats.added_count = 99;  // statistics are not read

  const MonitorRowList rows = _build_ui_rows(result);
  // A wrong count ends the test here, because the loop below uses the row index to read a table of
  // four.
  ASSERT_EQ(rows.size(), 4u);
  struct Expect {
    const char* status;
    const char* status_text;
    const char* mark;
    ItemPtr old_item;
    ItemPtr new_item;
    std::size_t changes;
  };
  // An added row has no old item, a removed row no new one, and an unchanged row shows its single
  // item on both sides. The two C items carry the same mark, so only the pointers can reveal a
  // swap of old and new.
  const Expect expected[] = {
      {"changed", "\u270E  Изменен", "C", c_old, c_new, 2},
      {"added", "+  Добавлен", "A", nullptr, a, 0},
      {"removed", "\u2212  Удален", "B", b, nullptr, 0},
      {"unchanged", "=  Без изменений", "D", d, d, 0},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].status);
    const MonitorRow& r = *rows[i];
    EXPECT_EQ(r.status, expected[i].status);
    EXPECT_EQ(r.status_text, expected[i].status_text);
    EXPECT_EQ(r.mark, expected[i].mark);
    EXPECT_EQ(r.item_old, expected[i].old_item);
    EXPECT_EQ(r.item_new, expected[i].new_item);
    EXPECT_EQ(r.changes.size(), expected[i].changes);
    // Only changed rows expose the raw values: raw_changes() points at the row's own list there
    // and is null for the other statuses.
    if (r.status == "changed") {
      EXPECT_EQ(r.raw_status, "changed");
      EXPECT_EQ(r.raw_changes(), &r.changes);
    } else {
      EXPECT_EQ(r.raw_status, "");
      EXPECT_EQ(r.raw_changes(), nullptr);
    }
  }
  // The change records are the result's own: an enrichment through a row shows through the result.
  EXPECT_EQ(rows[0]->changes[0], result.changed[0].changes[0]);
  rows[0]->changes[1]->field = "RAL (уточнено)";
  EXPECT_EQ(result.changed[0].changes[1]->field, "RAL (уточнено)");
}

TEST(MonitorRowsTest, OrderIsStatusRankThenMarkByCodePoint) {
  ComparisonResult result;
  // Marks compare as text, not as numbers: "10" comes before "9" because '1' is below '9'. A
  // prefix comes first, a space sorts before '-', capitals before small letters, and Cyrillic
  // after Latin.
  for (const char* mark : {"M1-A", "M1  (#2)", "M1", "a1", "Z1", "A-9", "A-10", "Б-1", "10", "9", ""}) {
    result.unchanged.push_back(entry(mark, nullptr, mark));
  }
  EXPECT_EQ(marks_of(_build_ui_rows(result)),
            (std::vector<std::string>{"", "10", "9", "A-10", "A-9", "M1", "M1  (#2)", "M1-A", "Z1", "a1", "Б-1"}));

  // Changed rows lead whatever their mark; equal keys keep the order of the result's lists.
  ComparisonResult mixed;
  // The two K entries differ only in their item, which lets the checks below tell which of them
  // came first.
  mixed.unchanged.push_back(entry("K", fake_item({{"row", 1}})));
  mixed.added.push_back(entry("B"));
  mixed.unchanged.push_back(entry("K", fake_item({{"row", 2}})));
  mixed.removed.push_back(entry("A"));
  mixed.changed.push_back(changed_entry("Z", nullptr, nullptr, {}));
  const MonitorRowList rows = _build_ui_rows(mixed);
  ASSERT_EQ(rows.size(), 5u);
  // Z leads although its mark is the greatest, and B precedes A because added ranks above removed.
  EXPECT_EQ(marks_of(rows), (std::vector<std::string>{"Z", "B", "A", "K", "K"}));
  EXPECT_EQ(rows[3]->item_old, mixed.unchanged[0].item);
  EXPECT_EQ(rows[4]->item_old, mixed.unchanged[1].item);
}

// A large result makes its rows on several threads: every entry still gives its own row, in status rank
// and mark order, equal marks in the order of their list.
TEST(MonitorRowsTest, ALargeResultGivesEachEntryItsRowInOrder) {
  ComparisonResult result;
  std::vector<ItemPtr> items;
  for (int i = 0; i < 6000; ++i) items.push_back(fake_item({{"row", i}}));
  for (int i = 0; i < 6000; ++i) {
    // Starting at 10000 keeps every number at five digits, M10000 to M12999, so text order equals
    // list order and entry i of a list must become row i of its status block.
    const std::string mark = "M" + std::to_string(10000 + i / 2);  // pairs of equal marks
    result.added.push_back(entry(mark, items[static_cast<std::size_t>(i)]));
    // Items are handed out in reverse here, so at one index the added and removed entries never
    // share an item: i and 5999 - i add up to an odd number and cannot be equal.
    result.removed.push_back(entry(mark, items[static_cast<std::size_t>(5999 - i)]));
    result.changed.push_back(changed_entry(mark, items[static_cast<std::size_t>(i)],
                                           items[static_cast<std::size_t>(5999 - i)], {change("RAL")}));
    result.unchanged.push_back(entry(mark, items[static_cast<std::size_t>(i)]));
  }
  const MonitorRowList rows = _build_ui_rows(result);
  ASSERT_EQ(rows.size(), 24000u);
  // Listed in status rank order, since the position in this vector gives the start of the block of
  // rows.
  const std::vector<std::pair<const EntryList*, std::string>> lists = {
      {&result.changed, "changed"}, {&result.added, "added"}, {&result.removed, "removed"},
      {&result.unchanged, "unchanged"}};
  for (std::size_t l = 0; l < lists.size(); ++l) {
    const EntryList& entries = *lists[l].first;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Each status fills 6000 consecutive rows: for l = 2 and i = 5 this is row 12005, the sixth
      // removed one.
      const MonitorRow& row = *rows[l * 6000 + i];
      const ComparisonEntry& e = entries[i];
      ASSERT_EQ(row.status, lists[l].second) << i;
      ASSERT_EQ(row.mark, e.mark) << i;
      if (lists[l].second == "changed") {
        ASSERT_EQ(row.item_old, e.item_old) << i;
        ASSERT_EQ(row.item_new, e.item_new) << i;
        ASSERT_EQ(row.changes, e.changes) << i;
      } else {
        // Added rows are checked on their new side, removed and unchanged ones on their old side.
        ASSERT_EQ(lists[l].second == "added" ? row.item_new : row.item_old, e.item) << i;
      }
    }
  }
}

// The mark is taken from the first non-empty source: the display mark, the entry's mark, then the
// item's, where a changed entry with both items gives the old one's.
TEST(MonitorRowsTest, MarkFallsBackToTheEntryAndThenTheItem) {
  const ItemPtr old_item = fake_item({{"mark", "OLD"}});
  const ItemPtr new_item = fake_item({{"mark", "NEW"}});
  ComparisonResult result;
  result.changed.push_back(changed_entry("", old_item, new_item, {}));      // the old item's mark
  result.added.push_back(entry("", fake_item({{"mark", "ITEM"}})));         // the item's mark
  result.removed.push_back(entry("ENTRY", fake_item({{"mark", "ITEM"}})));  // the entry's mark first
  result.unchanged.push_back(entry("K", nullptr, "K  (#2)"));               // the display mark first
  result.unchanged.push_back(entry("", fake_item()));                       // nothing: empty
  const MonitorRowList rows = _build_ui_rows(result);
  // The empty mark sorts before "K  (#2)" although its entry was added later.
  EXPECT_EQ(marks_of(rows), (std::vector<std::string>{"OLD", "ITEM", "ENTRY", "", "K  (#2)"}));
}

TEST(MonitorRowsTest, EmptyAndSparseResults) {
  EXPECT_TRUE(_build_ui_rows(ComparisonResult{}).empty());

  // A changed entry without changes: an empty list, and the raw list is that same list.
  ComparisonResult only_changed;
  only_changed.changed.push_back(changed_entry("X", nullptr, nullptr, {}));
  const MonitorRowList rows = _build_ui_rows(only_changed);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0]->changes.empty());
  EXPECT_EQ(rows[0]->raw_changes(), &rows[0]->changes);

  // The halves of a replacement are an ordinary removed and added row.
  ComparisonResult split;
  split.removed.push_back(entry("R", fake_item()));
  split.added.push_back(entry("R", fake_item()));
  // Both halves carry the flag, and still each gets the plain status of its list, with the added
  // row first by rank.
  split.removed[0].replacement_split = split.added[0].replacement_split = true;
  const MonitorRowList halves = _build_ui_rows(split);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0]->status, "added");
  EXPECT_EQ(halves[1]->status, "removed");
}

}  // namespace
}  // namespace zelpan
