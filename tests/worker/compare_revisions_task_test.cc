// The compare task of the worker: the comparison of two read revisions in process, through the messages
// both ways, through a real worker process (this test binary started in worker mode; see
// background_task_client_test.cc for its start-up hook) and in the window's thread fallback. Every road must
// give the comparison the comparator gives in process, over the window's own item objects.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "comparator/bom_comparator.h"
#include "core/text.h"
#include "parser/compat.h"
#include "parser/universal_bom_item.h"
#include "support/bom_workbook_generator.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"
#include "support/worker_messages.h"
#include "worker/worker_tasks.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::task_error_of;
using testing::TempDir;

// The marker keeps a none value apart from an empty text in the described lines, so a change
// between the two is still visible.
std::string text_of(const Value& v) { return v.is_none() ? "<none>" : to_text(v); }

// Where an item of a result lies in the window's lists: "R1#12", "R2#3", "-" for none, "foreign" for an
// object that is not one of the window's own.
std::string where(const ItemPtr& item, const ItemList& rev01, const ItemList& rev02) {
  // The search goes by object identity, Rev01 first, and returns the first place found. An object
  // listed twice reads as its earlier place, and one in both lists reads as a Rev01 item.
  if (!item) return "-";
  for (std::size_t i = 0; i < rev01.size(); ++i) {
    // Pointers are compared, not contents: an equal copy decoded from a message would come out as
    // "foreign", which is what the tests rely on to tell the window's own objects from copies.
    if (rev01[i] == item) return "R1#" + std::to_string(i);
  }
  for (std::size_t i = 0; i < rev02.size(); ++i) {
    if (rev02[i] == item) return "R2#" + std::to_string(i);
  }
  return "foreign";
}

// Flattens a change into one line so that two results can be compared as lists of strings. The
// semantic and event parts are appended when present, behind " sem[" and " event[", the markers
// the tests count by.
std::string describe_change(const FieldChange& c) {
  std::ostringstream out;
  out << c.field << ": " << text_of(c.old_value) << " -> " << text_of(c.new_value) << " diff " << text_of(c.diff);
  if (c.semantic) {
    out << " sem[" << c.semantic->canonical << "," << c.semantic->block_id << "," << c.semantic->label << ","
        << c.semantic->unit << "," << c.semantic->group << "]";
  }
  // An absent delta prints as "-", which keeps it apart from a delta of zero.
  if (const auto& e = c.semantic_event) {
    out << " event[" << e->event_id << "," << e->canonical << "," << e->label << "," << e->block_id << ","
        << e->group << "," << e->unit << "," << e->actionable << "," << e->priority << "," << e->direction << ","
        << (e->delta ? to_text(Value(*e->delta)) : "-") << "]";
  }
  return out.str();
}

// Everything a result says, one line per entry and change, items by their place in the window's lists.
std::vector<std::string> describe(const ComparisonResult& r, const ItemList& rev01, const ItemList& rev02) {
  // The order is fixed: the stats line first, which a test reads through front(), then the four
  // lists one after another. Entries keep the order of the result, so comparing two descriptions
  // checks the order as well as the contents.
  std::vector<std::string> lines;
  const ComparisonStats& s = r.stats;
  // Two added, five removed and ten changed rows out of 300 give "stats 300 297 +2 -5 ~10 =285". A
  // test builds the same text from the generator's counts, so the format has to change in both
  // places.
  lines.push_back("stats " + std::to_string(s.total_rev01) + " " + std::to_string(s.total_rev02) + " +" +
                  std::to_string(s.added_count) + " -" + std::to_string(s.removed_count) + " ~" +
                  std::to_string(s.changed_count) + " =" + std::to_string(s.unchanged_count));
  for (const EntryList* list : {&r.added, &r.removed, &r.changed, &r.unchanged}) {
    for (const ComparisonEntry& e : *list) {
      lines.push_back(e.status + " | " + e.key + " | " + e.mark + " | " + e.mark_display + " | " +
                      (e.replacement_split ? "split" : "whole") + " | " + where(e.item, rev01, rev02) + " " +
                      where(e.item_old, rev01, rev02) + " " + where(e.item_new, rev01, rev02));
      // The two leading spaces mark a change line, and count_changes finds the lines by them. A
      // null change is written out as such instead of being dereferenced.
      for (const FieldChangePtr& c : e.changes) lines.push_back("  " + (c ? describe_change(*c) : "<null>"));
    }
  }
  return lines;
}

// Counts lines, not occurrences: a line holding the part twice adds one.
std::size_t count_containing(const std::vector<std::string>& lines, std::string_view part) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += contains(line, part) ? 1 : 0;
  return n;
}

// Relies on the indent describe gives to change lines; stats and entry lines start with a word, so
// they are not counted.
std::size_t count_changes(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += starts_with(line, "  ") ? 1 : 0;
  return n;
}

// The serialized bytes serve as an equality test over what a record sends. An item that is not a
// MarkItem makes the reference cast throw std::bad_cast, so an adapter view has to be turned into
// a record first.
std::string encoded(const BomItem& item) {
  std::ostringstream out(std::ios::binary);
  {
    // The inner scope destroys the archive before the stream is read, since cereal archives are
    // sure to have written their contents only once destroyed.
    cereal::BinaryOutputArchive ar(out);
    ar(dynamic_cast<const MarkItem&>(item));
  }
  return std::move(out).str();
}

// Copies the list but not the items: the pointers still lead to the objects of the read, so
// where() can recognise them.
ItemList item_list(const FastParseResult& read) { return read.parsed->items; }

// Two generated revisions of a steel-structure list, read by the parse task as the window gets them.
class CompareTaskTest : public ::testing::Test {
 protected:
  // Runs once for the suite, because generating and parsing two workbooks for each test would be
  // wasteful. The tasks are registered before the first read, and the tests share the two reads
  // without changing them.
  static void SetUpTestSuite() {
    register_parse_fastpath_task(testing::use_temp_program_dir_for_workers());
    register_compare_revisions_task();
    fixture_dir = new TempDir();
    const fs::path rev01_path = *fixture_dir / "rev01.xlsx";
    const fs::path rev02_path = *fixture_dir / "rev02.xlsx";
    // The generator reports how many rows it added, removed and changed; these counts are the
    // independent yardstick for the comparison's stats.
    expected_changes = bench::write_km_kmd_revision_pair(rev01_path, rev02_path, 300);
    const fs::path& program_dir = testing::use_temp_program_dir_for_workers();
    rev01_read = new FastParseResult(parse_bom_file_fastpath_task(rev01_path.string(), "Rev01", {}, program_dir));
    rev02_read = new FastParseResult(parse_bom_file_fastpath_task(rev02_path.string(), "Rev02", {}, program_dir));
  }
  // The suite's objects live behind raw static pointers, so they are freed here, after the last
  // test of the suite.
  static void TearDownTestSuite() {
    delete rev01_read;
    delete rev02_read;
    delete fixture_dir;
  }

  // Each test gets its own lists over the shared item objects, and a table holding the compare
  // task alone. Calling table.run_task runs the task in this process, without a worker.
  CompareTaskTest() : rev01(item_list(*rev01_read)), rev02(item_list(*rev02_read)) {
    table.add(compare_revisions_task_definition());
  }

  // Every header both revisions have, the key fields left out.
  static std::vector<std::string> shared_headers(const std::vector<std::string>& keys) {
    const std::vector<std::string>& a = rev01_read->parsed->headers;
    const std::vector<std::string>& b = rev02_read->parsed->headers;
    // Starting the set with the keys makes one insert do two jobs: it fails for a key field and
    // for a header already taken. With key "Марка" and shared headers "Марка", "A", "", "A" the
    // result is just "A", in Rev01's order.
    std::set<std::string> seen(keys.begin(), keys.end());
    std::vector<std::string> out;
    for (const std::string& h : a) {
      // The insert stands last, so a header that is empty or missing from Rev02 is skipped before
      // it reaches the set.
      if (h.empty() || std::find(b.begin(), b.end(), h) == b.end() || !seen.insert(h).second) continue;
      out.push_back(h);
    }
    return out;
  }

  std::vector<std::string> in_process(const std::vector<std::string>& keys = {},
                                      const std::vector<std::string>& selected = {}) const {
    // This is the reference the other roads are measured against. Both revisions are loaded with
    // the same keys before compare is called, and a new comparator per call keeps one case's state
    // out of the next.
    BOMComparator comparator;
    comparator.load_revision(rev01, 1, keys);
    comparator.load_revision(rev02, 2, keys);
    return describe(comparator.compare(selected), rev01, rev02);
  }

  static inline TempDir* fixture_dir = nullptr;
  static inline FastParseResult* rev01_read = nullptr;
  static inline FastParseResult* rev02_read = nullptr;
  static inline bench::RevisionChanges expected_changes;

  ItemList rev01;
  ItemList rev02;
  TaskTable table;
};

TEST_F(CompareTaskTest, TheAnswerIsTheInProcessComparisonOverTheWindowsOwnItems) {
  const std::vector<std::string> keys = {"Марка"};
  struct Case {
    std::string label;
    // Absent and empty lists are separate inputs here: nullopt sends no list, an empty vector
    // sends one without entries. The reference below turns both into an empty vector, so the task
    // has to treat them alike.
    std::optional<std::vector<std::string>> key_fields;
    std::optional<std::vector<std::string>> selected_fields;
  };
  const std::vector<Case> cases = {
      {"key field and every shared header compared", keys, shared_headers(keys)},
      {"key field and the items' default fields", keys, std::vector<std::string>{}},
      {"no key fields: the fallback key", std::nullopt, std::nullopt},
      {"compared fields that are no header", keys, std::vector<std::string>{"Нет такого столбца"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<std::string> expected =
        in_process(c.key_fields.value_or(std::vector<std::string>{}), c.selected_fields.value_or(std::vector<std::string>{}));
    const TaskValue payload =
        table.run_task("compare_revisions", compare_revisions_args(rev01, rev02, c.key_fields, c.selected_fields));
    // The payload is resolved against the same lists the arguments were built from; positions in
    // an answer mean nothing against other lists.
    const std::vector<std::string> got = describe(comparison_from_payload(payload, rev01, rev02), rev01, rev02);
    EXPECT_EQ(got, expected);
    // Checked apart from the equality above, which would also hold if both sides named foreign
    // objects.
    EXPECT_EQ(count_containing(got, "foreign"), 0u);
  }

  // The generated differences, with semantics and events attached to the changes.
  const std::vector<std::string> got = describe(
      comparison_from_payload(table.run_task("compare_revisions", compare_revisions_args(rev01, rev02, keys,
                                                                                          shared_headers(keys))),
                              rev01, rev02),
      rev01, rev02);
  // The expected text comes from the generator's counts, not from the comparator, so an error
  // shared by both roads would show here. Rev02 holds 300 less the removed plus the added rows,
  // and the unchanged rows are 300 less the removed and the changed.
  EXPECT_EQ(got.front(), "stats 300 " + std::to_string(300 - expected_changes.removed + expected_changes.added) +
                             " +" + std::to_string(expected_changes.added) + " -" +
                             std::to_string(expected_changes.removed) + " ~" +
                             std::to_string(expected_changes.changed) + " =" +
                             std::to_string(300 - expected_changes.removed - expected_changes.changed));
  // Without a changed row the checks on semantics and events below would prove nothing.
  EXPECT_GT(expected_changes.changed, 0);
  EXPECT_GT(count_containing(got, " sem["), 0u);
  // A changed row has at least one differing field and may have several, hence a lower bound.
  EXPECT_GE(count_changes(got), static_cast<std::size_t>(expected_changes.changed));
  // Events are printed on change lines alone, so equal counts mean that no change came without its
  // event, while semantics are merely required to occur.
  EXPECT_EQ(count_containing(got, " event["), count_changes(got));
}

TEST_F(CompareTaskTest, ItemsTravelOnceAsRecordsAndTheComparisonComesBackWithoutThem) {
  const std::vector<std::string> keys = {"Марка"};
  const std::vector<std::string> selected = shared_headers(keys);
  const std::string request =
      encode_worker_message(WorkerMessage::task(7, "compare_revisions", compare_revisions_args(rev01, rev02, keys, selected)));

  // The worker's side: the items arrive as MarkItem records, each revision's sharing one header table.
  const WorkerMessage task = decode_worker_message(request);
  // From here on the test works with what was decoded from the bytes, as a worker would, and not
  // with the window's objects.
  const auto sent = record_arg<RevisionItems>(task.args, "rev01_items");
  ASSERT_EQ(sent->items.size(), rev01.size());
  for (std::size_t i = 0; i < rev01.size(); ++i) {
    const auto* record = dynamic_cast<const MarkItem*>(sent->items[i].get());
    ASSERT_NE(record, nullptr);
    // Equal bytes show that the item survived encoding and decoding in full, as far as a record is
    // serialized.
    EXPECT_EQ(encoded(*record), encoded(*rev01[i]));
    EXPECT_EQ(record->raw_fields().table(), sent->items[0]->raw_fields().table());
  }
  // The task runs from the decoded name and arguments, and the answer carries the request's id 7,
  // by which the two belong together.
  const std::string answer = encode_worker_message(WorkerMessage::ok(7, table.run_task(task.task_name, task.args)));

  // No item travels back: a text only the items hold is not in the answer.
  EXPECT_NE(request.find("x200x100"), std::string::npos);
  EXPECT_EQ(answer.find("x200x100"), std::string::npos);

  const WorkerMessage back = decode_worker_message(answer);
  EXPECT_EQ(back.task_id, 7);
  // The positions in the answer are turned back into the window's own items, so the description
  // must match the in-process one down to each item's place.
  EXPECT_EQ(describe(comparison_from_payload(back.payload, rev01, rev02), rev01, rev02), in_process(keys, selected));
}

TEST_F(CompareTaskTest, ArgumentsAreCheckedByName) {
  // Each refused case is a copy of these valid arguments with one thing spoiled, so the error can
  // come from that one change alone.
  const TaskArgs full = compare_revisions_args(rev01, rev02);
  TaskArgs extra = full;
  extra.set("sheet", Value("Лист1"));
  TaskArgs without_rev02 = full;
  without_rev02.erase("rev02_items");
  TaskArgs text_keys = full;
  text_keys.set("key_fields", Value("Марка"));
  TaskArgs text_items = full;
  text_items.set("rev01_items", Value("Б-1"));
  const struct {
    std::string label;
    TaskArgs args;
    std::string error;
  } refused[] = {
      {"an argument the task does not take", extra, "TypeError: Фоновая задача compare_revisions: лишний аргумент «sheet»."},
      {"a missing item list", without_rev02,
       "TypeError: Фоновая задача compare_revisions: не хватает аргумента «rev02_items»."},
      {"key fields that are no list", text_keys, "TypeError: Аргумент key_fields фоновой задачи другого типа."},
      {"items that are no item list", text_items, "TypeError: Аргумент rev01_items фоновой задачи другого типа."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    // The whole text is compared, error type included, so a change of wording in the task has to
    // be followed here.
    EXPECT_EQ(task_error_of([&] { table.run_task("compare_revisions", c.args); }), c.error);
  }

  // Item lists that are none compare as empty revisions; key and compared fields that are none as empty lists.
  TaskArgs nones = {{"rev01_items", Value()}, {"rev02_items", TaskRecord::of(RevisionItems{rev02})},
                    {"key_fields", Value()}, {"selected_fields", Value()}};
  // With no items on the Rev01 side, each Rev02 item has no counterpart and counts as added. The
  // empty list passed for resolving matches the none that was sent.
  const ComparisonResult all_added = comparison_from_payload(table.run_task("compare_revisions", nones), {}, rev02);
  EXPECT_EQ(all_added.stats.total_rev01, 0);
  EXPECT_EQ(all_added.stats.added_count, static_cast<std::int64_t>(rev02.size()));
  // A set compares the items by identity without regard to order. A repeated item would vanish in
  // it, which is why the added count is checked as well.
  std::set<ItemPtr> added_items;
  for (const ComparisonEntry& e : all_added.added) added_items.insert(e.item);
  EXPECT_EQ(added_items, std::set<ItemPtr>(rev02.begin(), rev02.end()));
}

// A process that read the revisions holds them: the task names them by token and item count instead of
// carrying the items, and compares the same. A read it does not hold (another token, another count, a
// later read of the name) fails with its own error type, on which the window sends the items.
TEST_F(CompareTaskTest, RevisionsTheProcessHoldsAreNamedInsteadOfCarried) {
  const std::vector<std::string> keys = {"Марка"};
  const std::vector<std::string> selected = shared_headers(keys);
  const std::uint64_t t1 = hold_revision("Rev01", rev01);
  const std::uint64_t t2 = hold_revision("Rev02", rev02);
  // Zero has to stay free as a token, because in the arguments it stands for a revision that is
  // not held and must be carried.
  EXPECT_NE(t1, 0u);
  EXPECT_NE(t2, 0u);
  EXPECT_NE(t1, t2);
  EXPECT_EQ(held_revision("Rev01", 0), nullptr);
  // A token is valid together with its name: the one given for Rev01 finds nothing under Rev02.
  EXPECT_EQ(held_revision("Rev02", t1), nullptr);
  ASSERT_NE(held_revision("Rev01", t1), nullptr);
  EXPECT_EQ(*held_revision("Rev01", t1), rev01);

  const TaskArgs named = compare_revisions_args(rev01, rev02, keys, selected, {t1, t2});
  const std::string request = encode_worker_message(WorkerMessage::task(3, "compare_revisions", named));
  EXPECT_EQ(request.find("x200x100"), std::string::npos);  // no item travels
  // The lookup works after the round trip because the revisions were held in this same process,
  // which here plays the worker.
  const WorkerMessage task = decode_worker_message(request);
  EXPECT_EQ(describe(comparison_from_payload(table.run_task(task.task_name, task.args), rev01, rev02), rev01, rev02),
            in_process(keys, selected));

  // Only one revision named: the other travels as items.
  const TaskArgs half = compare_revisions_args(rev01, rev02, keys, selected, {t1, 0});
  EXPECT_NE(half.find("rev02_items"), nullptr);
  EXPECT_EQ(describe(comparison_from_payload(table.run_task("compare_revisions", half), rev01, rev02), rev01, rev02),
            in_process(keys, selected));

  // Ten items sent with the token of the full list: the token alone would match, so it is the item
  // count that gives the mismatch away.
  const ItemList shorter(rev01.begin(), rev01.begin() + 10);
  const struct {
    std::string label;
    TaskArgs args;
  } not_held[] = {
      {"another token", compare_revisions_args(rev01, rev02, keys, selected, {t1 + 7, t2})},
      {"another item count", compare_revisions_args(shorter, rev02, keys, selected, {t1, t2})},
  };
  for (const auto& c : not_held) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(task_error_of([&] { table.run_task("compare_revisions", c.args); }),
              "RevisionNotHeld: Rev01 нет в памяти фонового процесса.");
  }
  // Holding the same list again still gives a new token and drops the old one. The arguments in
  // named were built with t1, so the call that worked above now fails.
  const std::uint64_t again = hold_revision("Rev01", rev01);
  EXPECT_NE(again, t1);
  EXPECT_EQ(held_revision("Rev01", t1), nullptr);
  EXPECT_EQ(task_error_of([&] { table.run_task("compare_revisions", named); }),
            "RevisionNotHeld: Rev01 нет в памяти фонового процесса.");
}

// A large answer names its items and is resolved on several threads: every entry comes back with the
// window's own items, in its place.
TEST_F(CompareTaskTest, ALargeAnswerComesBackEntryForEntry) {
  ItemList old_items;
  ItemList new_items;
  // The marks differ between the two lists, and so do the objects, so a mix-up of the revisions
  // cannot pass for a match.
  for (int i = 0; i < 5000; ++i) {
    old_items.push_back(testing::fake_item({{"mark", Value("O" + std::to_string(i))}}));
    new_items.push_back(testing::fake_item({{"mark", Value("N" + std::to_string(i))}}));
  }
  ComparisonResult result;
  for (std::size_t i = 0; i < 5000; ++i) {
    ComparisonEntry e;
    e.key = "k" + std::to_string(i);
    e.mark = "m" + std::to_string(i);
    e.status = "unchanged";
    e.item = old_items[i];
    result.unchanged.push_back(e);
    e.status = "added";
    // Added entries and the old side of changed ones point to items in reverse, entry 0 to item
    // 4999. An answer that took an entry's number for its item's place would fail.
    e.item = new_items[4999 - i];
    result.added.push_back(e);
    e.status = "changed";
    // The entry is reused, so the item left from the added case must be cleared. A changed entry
    // here carries its old and new items instead, and the null must come back as null.
    e.item = nullptr;
    e.item_old = old_items[4999 - i];
    e.item_new = new_items[i];
    result.changed.push_back(e);
  }
  ComparisonResult spent = result;  // the answer takes the entries' texts over
  const ComparisonResult back = ComparisonAnswer::of(spent, old_items, new_items).resolve(old_items, new_items);
  // The removed list was left empty on purpose of the loop above, so an empty list makes the trip
  // as well.
  const std::pair<const EntryList*, const EntryList*> lists[] = {
      {&result.added, &back.added}, {&result.removed, &back.removed}, {&result.changed, &back.changed},
      {&result.unchanged, &back.unchanged}};
  for (const auto& [sent, received] : lists) {
    // The sizes are asserted first because the loop indexes both lists by the sent size. Asserting
    // inside the loop stops at the first mismatch instead of reporting thousands, and the streamed
    // index tells which entry it was.
    ASSERT_EQ(received->size(), sent->size());
    for (std::size_t i = 0; i < sent->size(); ++i) {
      const ComparisonEntry& a = (*sent)[i];
      const ComparisonEntry& b = (*received)[i];
      ASSERT_EQ(b.key, a.key) << i;
      ASSERT_EQ(b.mark, a.mark) << i;
      ASSERT_EQ(b.status, a.status) << i;
      ASSERT_EQ(b.item, a.item) << i;
      ASSERT_EQ(b.item_old, a.item_old) << i;
      ASSERT_EQ(b.item_new, a.item_new) << i;
    }
  }
}

// An item is named by its first place in the list its role says, else in the other list; an item in
// neither list is refused.
TEST(ComparisonAnswerTest, ItemsAreNamedByTheirFirstPlaceInTheirListElseTheOther) {
  ItemList rev01 = {testing::fake_item({{"mark", Value("A")}}), testing::fake_item({{"mark", Value("B")}})};
  const ItemList rev02 = {testing::fake_item({{"mark", Value("C")}})};
  // The same object now stands at 0 and 2, and the answer must name it by 0.
  rev01.push_back(rev01[0]);  // listed twice
  ComparisonResult result;
  ComparisonEntry e;
  e.status = "removed";
  e.item = rev01[0];
  result.removed.push_back(e);
  e.status = "added";
  // An added item is looked for in Rev02 first. It is not there, so the search goes on to Rev01
  // and finds it at index 1, giving "1#1".
  e.item = rev01[1];  // an added item found in Rev01 only
  result.added.push_back(e);
  e.status = "changed";
  e.item = rev01[0];
  e.item_old = rev02[0];  // a Rev01 role, found in Rev02
  e.item_new = rev02[0];
  result.changed.push_back(e);
  const ComparisonAnswer answer = ComparisonAnswer::of(result, rev01, rev02);
  // Writes a position as revision and index. The index counts from 0 and the revision is 1 or 2,
  // so revision 0 is free to mean that there is no item.
  const auto place = [](const ItemPosition& p) { return std::to_string(p.revision) + "#" + std::to_string(p.index); };
  EXPECT_EQ(place(answer.removed[0].item), "1#0");
  EXPECT_EQ(place(answer.added[0].item), "1#1");
  EXPECT_EQ(place(answer.changed[0].item), "1#0");
  EXPECT_EQ(place(answer.changed[0].item_old), "2#0");
  EXPECT_EQ(place(answer.changed[0].item_new), "2#0");
  EXPECT_EQ(place(answer.removed[0].item_old), "0#0");  // none

  ComparisonResult foreign;
  // The entry still holds the old and new items of the changed case, both of which are in the
  // lists, so this new object alone causes the refusal.
  e.item = testing::fake_item({{"mark", Value("D")}});
  foreign.unchanged.push_back(e);
  EXPECT_THROW(ComparisonAnswer::of(foreign, rev01, rev02), std::logic_error);
}

TEST_F(CompareTaskTest, AnAnswerThatDoesNotFitTheWindowsListsIsRefused) {
  const TaskValue payload = table.run_task("compare_revisions", compare_revisions_args(rev01, rev02, std::vector<std::string>{"Марка"}));
  // The answer was made for the full Rev01 list, so it names places from 10 on, which a list of
  // ten items does not have.
  const ItemList shorter(rev01.begin(), rev01.begin() + 10);
  EXPECT_EQ(task_error_of([&] { comparison_from_payload(payload, shorter, rev02); }),
            "ValueError: Результат сравнения не соответствует переданным спискам позиций.");
  // A plain value instead of an answer record is turned away by its type, before any position is
  // looked at.
  EXPECT_EQ(task_error_of([&] { comparison_from_payload(TaskValue(Value("ok")), rev01, rev02); }),
            "TypeError: Ответ фоновой задачи compare_revisions другого типа.");
  ComparisonAnswer bad_revision;
  PositionedEntry entry;
  entry.key = "Б-1";
  // Index 0 fits both lists, so it is the revision number 3, outside the 0 to 2 in use, that must
  // be refused.
  entry.item = {.revision = 3, .index = 0};
  entry.status = "added";
  bad_revision.added.push_back(entry);
  EXPECT_EQ(task_error_of([&] { bad_revision.resolve(rev01, rev02); }),
            "ValueError: Результат сравнения не соответствует переданным спискам позиций.");
}

// A revision the window read itself holds adapter views; they travel as the records the parse task makes.
TEST(RevisionItemsTest, ItemsOfOtherKindsTravelAsPlainRecordsAndANullItemIsRefused) {
  const auto headers = std::make_shared<const HeaderTable>(std::vector<std::string>{"Марка", "Кол-во"});
  FieldMap fields;
  fields.set("mark", Value("Б-7"));
  fields.set("quantity", Value("3"));
  const auto row = std::make_shared<const UniversalBOMItem>(
      fields, 17, "km_kmd", RawFields::from_columns(headers, {Value("Б-7"), Value("3")}));
  FieldMap plain_fields;
  plain_fields.set("mark", Value("К-1"));
  // One adapter over a parsed row and one item that is a record already, so both the converting
  // and the plain path are taken.
  const ItemList items = {std::make_shared<const MarkItemAdapter>(row), std::make_shared<const MarkItem>(plain_fields, 4)};
  const std::vector<MarkItem> expected = _normalize_items_for_ipc(items);

  // This test does not use the CompareTaskTest fixture, so it cannot count on that suite's set-up
  // having registered the task.
  register_compare_revisions_task();
  const TaskArgs args = {{"rev01_items", TaskRecord::of(RevisionItems{items})}};
  // The task name "x" need not exist: the message is encoded and decoded, and the task is not run.
  const WorkerMessage back = decode_worker_message(encode_worker_message(WorkerMessage::task(1, "x", args)));
  const auto received = record_arg<RevisionItems>(back.args, "rev01_items");
  ASSERT_EQ(received->items.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The cast to a reference throws if an item arrived as another kind, so the test fails instead
    // of reading a wrong type.
    const auto& record = dynamic_cast<const MarkItem&>(*received->items[i]);
    EXPECT_EQ(encoded(record), encoded(expected[i]));
  }

  // A null item gets into the arguments without complaint; it is the encoding of the message that
  // throws.
  const TaskArgs with_null = {{"rev01_items", TaskRecord::of(RevisionItems{{items[0], nullptr}})}};
  EXPECT_THROW(encode_worker_message(WorkerMessage::task(2, "x", with_null)), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------------
// The window's roads: the worker process and the thread fallback

TEST_F(CompareTaskTest, AWorkerProcessAnswersWhatTheComparatorGivesInProcess) {
  const std::vector<std::string> keys = {"Марка"};
  const std::vector<std::string> selected = shared_headers(keys);
  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  TaskClient client(scheduler, log.logger());
  std::optional<TaskValue> answer;
  std::optional<std::string> failure;
  client.submit_worker_task(
      "compare_revisions", compare_revisions_args(rev01, rev02, keys, selected),
      [&](const TaskValue& v) { answer = v; }, [&](const TaskFailure& f) { failure = format_task_error(f); });
  // Waiting for either callback lets a failed task end the wait at once and show its own error
  // below, instead of running into the 20 seconds.
  ASSERT_TRUE(scheduler.run_until([&] { return answer || failure; }, 20s));
  ASSERT_FALSE(failure) << *failure;
  // A live worker and an empty log together show that the answer came by the process road: the
  // fallback would have left a warning.
  EXPECT_TRUE(client.has_worker());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(describe(comparison_from_payload(*answer, rev01, rev02), rev01, rev02), in_process(keys, selected));
}

TEST_F(CompareTaskTest, TheWindowFallbackRunsTheSameTaskOverTheSameItems) {
  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  // The worker cannot be started from a path that does not exist, which forces the client onto the
  // fallback.
  TaskClient client(scheduler, log.logger(), {.worker_executable = "/nonexistent/zelpan-trv"});
  // The same arguments go to the submission and to the fallback, so the thread compares the very
  // items the worker would have been sent.
  const TaskArgs args = compare_revisions_args(rev01, rev02, std::nullopt, std::nullopt);
  std::optional<TaskValue> answer;
  client.submit_worker_task(
      "compare_revisions", args, [&](const TaskValue& v) { answer = v; }, nullptr, 60,
      compare_revisions_fallback(args));
  // No failure callback is given, so a failed task would show up here as a timeout.
  ASSERT_TRUE(scheduler.run_until([&] { return answer.has_value(); }, 20s));
  EXPECT_EQ(describe(comparison_from_payload(*answer, rev01, rev02), rev01, rev02), in_process());
  // One warning, no more and no fewer, proves that the send failed and that the result above came
  // from the fallback.
  EXPECT_EQ(log.find(spdlog::level::warn, "Не удалось отправить задачу compare_revisions").size(), 1u);
}

}  // namespace
}  // namespace zelpan
