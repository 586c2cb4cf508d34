/*
 * Checks a comparator that finds the differences between two revisions of an item list.
 * load_revision() turns each item into a text key and files it under that key, and compare() then
 * sorts the items of both revisions into added, removed, changed and unchanged lists. Within a
 * shared key, items with equal signatures are matched first, and the rest are paired in file order
 * and compared field by field. Small hand-made cases pin each step. Larger random ones are checked
 * against reference_compare(), which must run after compare() because it reads the index and field
 * selection left in the comparator.
 */
#include "comparator/bom_comparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include <cereal/archives/binary.hpp>
#include <cereal/types/utility.hpp>
#include <spdlog/sinks/base_sink.h>

#include "core/app_logging.h"
#include "models/mark_item.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/temp_dir.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using testing::FakeBomItem;
using testing::RawCells;

// Shorthand for building the test double: the first argument holds its attributes, the second its
// raw cells by header. Tests without raw cells exercise the paths that read attributes.
ItemPtr item(FieldMap attributes, const RawCells& raw = {}) { return testing::fake_item(std::move(attributes), raw); }

// An item whose compared fields follow the selection the way the real items do: each chosen name from the
// raw cells, else from the attributes; without a selection, its own default fields.
class SelectingItem : public FakeBomItem {
 public:
  SelectingItem(FieldMap attributes, const RawCells& raw, FieldMap defaults)
      : FakeBomItem(std::move(attributes), raw), defaults_(std::move(defaults)) {}

  // A null selection and an empty one mean the same thing: the default fields. With a selection, a
  // name found in neither place is still set, with whatever get_attribute() returns for it, so
  // both revisions yield the same field names in the same order.
  FieldMap get_significant_fields(const std::vector<std::string>* selected) const override {
    if (!selected || selected->empty()) return defaults_;
    FieldMap out;
    for (const std::string& name : *selected) {
      const Value* cell = raw_fields().find(name);
      out.set(name, cell ? *cell : get_attribute(name));
    }
    return out;
  }

 private:
  FieldMap defaults_;
};

// Keeps the lines the comparator's logger writes while it lives.
class LogTap {
 public:
  struct Line {
    std::string logger;
    spdlog::level::level_enum level;
    std::string text;
  };

  // The sink joins the logger that the comparator fetches by this name, so a tap has to exist
  // before the calls whose lines are wanted. The list returned by sinks() has no lock of its own,
  // so no other thread may be logging while a tap is created or destroyed.
  LogTap() : logger_(get_logger("comparator.bom_comparator")), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  ~LogTap() {
    auto& sinks = logger_->sinks();
    // Takes out this tap's own sink by pointer and leaves the others in place. The logger outlives
    // the tap, so a sink left here would go on collecting lines from later tests.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<Line> lines() const {
    // Returns a copy made under the lock, so the caller can walk the lines while more are being
    // written.
    std::lock_guard<std::mutex> lock(sink_->lines_mu);
    return sink_->lines;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // base_sink already holds its own mutex while sink_it_() runs, but that one is protected and
    // out of reach for lines(). This second mutex is what makes reading and writing the vector
    // exclusive.
    std::mutex lines_mu;
    std::vector<Line> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard<std::mutex> lock(lines_mu);
      // The name and the payload are views into the message, valid during this call alone, so both
      // are copied into strings.
      lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };
  Logger logger_;
  std::shared_ptr<Sink> sink_;
};

// Common fixture of all the suites here. The aliases below name the same class, but TEST_F takes
// the suite name from the name as written, so the groups are reported and can be filtered
// separately.
class ComparatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Log lines of these tests go to a temporary folder, not to the user's log.
    static testing::TempDir logs;
    // Runs before each test, while the folder above is static and lives until the program ends. A
    // folder per test would vanish while the logger might still be writing to it.
    logging_internal::setup_once(logs.path(), 2);
    testing::use_temp_field_semantics_dir();
  }
};

using RowKeyTest = ComparatorTest;
using LoadRevisionTest = ComparatorTest;
using MatchingTest = ComparatorTest;
using FieldChangeTest = ComparatorTest;
using ReplacementSplitTest = ComparatorTest;

// The pointers are borrowed from the entries and serve for comparing identity: a test passes when
// the very same object is listed, not an equal one. A changed entry would give null here, because
// it fills item_old and item_new instead.
std::vector<const BomItem*> items_of(const EntryList& entries) {
  std::vector<const BomItem*> out;
  for (const ComparisonEntry& e : entries) out.push_back(e.item.get());
  return out;
}

std::vector<std::string> displays_of(const EntryList& entries) {
  std::vector<std::string> out;
  for (const ComparisonEntry& e : entries) out.push_back(e.mark_display);
  return out;
}

// ---- Row keys -----------------------------------------------------------------------------------------------

TEST_F(RowKeyTest, KeyPartsIgnoreDifferencesInWriting) {
  struct Case {
    Value value;
    const char* field;
    const char* part;
  };
  // A number, or a text that reads as a whole number, gives plain digits: "012", "12,0" and 12.0
  // all become "12", and "-0.000" loses its sign. A text with a real fraction keeps its digits,
  // and just its comma turns into a point, so "2,50" gives "2.50" while the number 2.5 gives
  // "2.5". Those two therefore make different keys. Other texts are folded according to the field
  // name, which is why "A-1" appears under several fields.
  const Case cases[] = {
      {12.0, "Кол-во", "12"},
      {12, "Кол-во", "12"},
      {"12", "Кол-во", "12"},
      {"12,000", "Кол-во", "12"},
      {"012", "Кол-во", "12"},
      {"12,0", "Кол-во", "12"},
      {"-007", "Кол-во", "-7"},
      {"-0", "Кол-во", "0"},
      {"-0.000", "Кол-во", "0"},
      {-3.0, "Кол-во", "-3"},
      {2.5, "Кол-во", "2.5"},
      {"2,5", "Кол-во", "2.5"},
      {"2,50", "Кол-во", "2.50"},        // not a whole number: the text stays as written
      {"12.", "Кол-во", "12."},
      {"+12", "Кол-во", "+12"},
      {3.0000000004, "Кол-во", "3"},     // within 1e-9 of a whole number
      {2.999999999, "Кол-во", "3"},
      {3.00001, "Кол-во", "3.00001"},
      {1.23456789, "Кол-во", "1.234568"},  // six places
      {0.00005, "Кол-во", "5e-05"},
      {1e20, "Кол-во", "100000000000000000000"},
      {Value(), "Кол-во", ""},
      {"", "Кол-во", ""},
      {"   ", "Кол-во", ""},
      // Serials and article numbers longer than a double holds stay exact.
      {"12345678901234567890", "Артикул", "12345678901234567890"},
      {"0012345678901234567890.00", "Артикул", "12345678901234567890"},
      {static_cast<long long>(9007199254740993LL), "Артикул", "9007199254740993"},
      // Text normalisation: spaces, case, "ё".
      {"  Балка   двутавровая ", "Наименование", "балка двутавровая"},
      {"Балка\xC2\xA0\xC2\xA0Б1", "Наименование", "балка б1"},
      {"a\tb", "Наименование", "a\tb"},
      {"Ёлка ёж", "Наименование", "елка еж"},
      {"A-1", "Наименование", "a-1"},
      {"A-1", "Марка", "A-1"},
      {"a-1", "Марка", "a-1"},
      {"Ёлка ёж", "Марка", "Елка ёж"},   // capital Ё folds, small ё stays
      {"A-1", "Марка стали", "A-1"},
      {"A-1", "TAG no.", "A-1"},
      {"A-1", "Обозначение", "A-1"},
      {"A-1", "Позиция", "A-1"},
      {"A-1", "Designation", "A-1"},
      {"A-1", "", "a-1"},
      {DateTime{2024, 1, 31, 8, 5, 0, 0}, "Дата", "2024-01-31 08:05:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BOMComparator::_norm_key_value(c.value, c.field), c.part) << ::testing::PrintToString(c.value)
                                                                         << " under " << c.field;
  }
}

TEST_F(RowKeyTest, CaseKeepingKeyFields) {
  // The field name is matched by a part of it, regardless of case and surrounding blanks:
  // "Assembly mark" and " ПОЗИЦ " both count. "Stage" counts too, and it does contain "tag". An
  // empty name does not keep case.
  const std::pair<const char*, bool> cases[] = {
      {"Марка", true},          {"МАРКА", true},     {"Марка стали", true}, {"Mark", true},
      {"Assembly mark", true},  {"Позиция", true},   {"POSITION", true},    {"Tag", true},
      {"Stage", true},         {"Designation", true}, {"Обозначение", true}, {"Наименование", false},
      {"Кол-во", false},        {"", false},         {"Метка", false},      {" ПОЗИЦ ", true},
  };
  for (const auto& [name, keeps] : cases) {
    EXPECT_EQ(BOMComparator::_is_case_sensitive_key_field(name), keeps) << name;
  }
}

TEST_F(RowKeyTest, KeyFieldFindsItsColumnDespiteCaseYoAndSpaces) {
  BOMComparator cmp;
  // The cells hold both "марка" and "Марка", in that order, so a lookup that ignores case has two
  // candidates. "Кол-во" and "axis" exist as attributes alone.
  const ItemPtr it = item({{"Кол-во", 7}, {"axis", "А/1"}},
                          {{"Наименование  элемента", "Балка"}, {"Счёт", 5}, {"марка", "x"}, {"Марка", "Б-1"}});
  struct Case {
    const char* field;
    Value expected;
  };
  const Case cases[] = {
      {"Наименование  элемента", "Балка"},         // exact
      {"наименование элемента", "Балка"},          // case and inner spaces
      {"НАИМЕНОВАНИЕ\xC2\xA0ЭЛЕМЕНТА ", "Балка"},  // no-break space and a trailing blank
      {"Счет", 5},                                 // "ё" read as "е"
      {"Марка", "Б-1"},                            // an exact header wins over an earlier look-alike
      {"МАРКА", "x"},                              // otherwise the first look-alike in column order
      {"Кол-во", 7},                               // no such header: the attribute
      {"axis", "А/1"},
      {"Нет такого", Value()},
      {"", Value()},
  };
  for (const Case& c : cases) {
    // Twice: the second answer comes from the comparator's cache of header positions.
    EXPECT_EQ(cmp._get_field_value(*it, c.field), c.expected) << c.field;
    // A cached position must lead to the same cell as the first search, and a field that was not
    // found must stay not found.
    EXPECT_EQ(cmp._get_field_value(*it, c.field), c.expected) << c.field;
  }
  // "счет" reaches the "Счёт" column and gives 5, "МАРКА" takes the first look-alike and gives
  // "x", and "нет" finds nothing and adds neither a part nor a separator.
  EXPECT_EQ(cmp._make_row_key(*it, {"счет", "МАРКА", "нет"}), "5|x");
}

TEST_F(RowKeyTest, EmptyPartsLeaveNoTraceAndAllEmptyFallsBack) {
  BOMComparator cmp;
  // The four attributes of the fallback key, in their order. They are normalised like any key
  // part: " DP-1 " becomes "dp-1" and "Балка  Б" becomes "балка б", while the mark keeps its
  // capital in "Б-1".
  const FieldMap ident{{"dp", " DP-1 "}, {"mark", "Б-1"}, {"element_name", "Балка  Б"}, {"axis", "А/1"}};
  const std::vector<std::string> keys{"A", "B"};
  EXPECT_EQ(cmp._make_row_key(*item(ident, {{"A", "x"}, {"B", ""}}), keys), "x");
  // Gives the same key as the line before, although the value sits in the other column. Since
  // empty parts leave no separator, a key does not tell which field a part came from.
  EXPECT_EQ(cmp._make_row_key(*item(ident, {{"A", Value()}, {"B", "x"}}), keys), "x");
  EXPECT_EQ(cmp._make_row_key(*item(ident, {{"A", "X"}, {"B", 2.0}}), keys), "x|2");
  // A blank counts as empty, so both chosen fields are empty here and the key is built from the
  // attributes.
  EXPECT_EQ(cmp._make_row_key(*item(ident, {{"A", ""}, {"B", " "}}), keys), "dp-1|Б-1|балка б|а/1");
  EXPECT_EQ(cmp._make_row_key(*item(ident, {{"A", "x"}})), "dp-1|Б-1|балка б|а/1");  // no key fields
  EXPECT_EQ(cmp._make_row_key(*item({{"mark", "M"}, {"axis", "1"}})), "M|1");
  // Neither key fields nor fallback attributes hold a value. The empty key is what makes
  // load_revision() skip a row.
  EXPECT_EQ(cmp._make_row_key(*item({}, {{"A", ""}}), keys), "");
  EXPECT_EQ(BOMComparator::_fallback_row_key(*item({{"mark", "Ёж"}})), "Еж");
}

TEST_F(RowKeyTest, KeysOfAWholeListAreThoseOfEachItem) {
  // Two header tables interleaved, so that the column found for one table must not be reused for the
  // other; the key fields find their columns exactly, by normalised name, or fall back to attributes.
  const auto table_a = std::make_shared<const HeaderTable>(std::vector<std::string>{"Марка", "DP", "Вес"});
  const auto table_b = std::make_shared<const HeaderTable>(std::vector<std::string>{"Вес", "dp ", "МАРКА", "Ось"});
  const Value cells[] = {"Б-1", "б-1", " DP 1 ", 2.0, 2.5, "", Value(), "Ёж", "1,5"};
  ItemList items;
  for (std::size_t i = 0; i < 24; ++i) {
    // One item in three uses the second table, giving the sequence a, b, a, a, b, a and so on.
    // Both a switch of table and a repeat of the same one occur between neighbouring items.
    const auto& table = (i % 3 == 1) ? table_b : table_a;
    std::vector<Value> row;
    // Picks cells so that each row differs from its neighbours. For i = 1 the second table is used
    // and the indexes 7, 12, 17, 22 modulo 9 give 7, 3, 8, 4: "Ёж", 2.0, "1,5" and 2.5. Within one
    // row the indexes never repeat.
    for (std::size_t c = 0; c < table->headers().size(); ++c) row.push_back(cells[(i * 7 + c * 5) % std::size(cells)]);
    const FieldMap attrs{{"mark", cells[i % std::size(cells)]}, {"dp", cells[(i + 4) % std::size(cells)]},
                         {"axis", i % 2 ? Value("А/1") : Value()}};
    items.push_back(std::make_shared<const MarkItem>(attrs, static_cast<std::int64_t>(i + 1),
                                                     RawFields::from_columns(table, row)));
  }
  items.push_back(item({{"mark", "M"}}));  // no raw cells at all
  const std::vector<std::vector<std::string>> key_sets = {
      {}, {"Марка"}, {"DP", "Марка"}, {"марка", "Ось"}, {"axis"}, {"Нет такого"}, {"Вес", "DP", "Ось", "Марка"}};
  for (const auto& keys : key_sets) {
    BOMComparator cmp;
    // One comparator makes all the keys of the list and may reuse what it learnt about a header
    // table. The loop below asks a new comparator for each item, which has nothing to reuse, so a
    // position carried over to the wrong table would show as a difference.
    const std::vector<std::string> listed = cmp.row_keys(items, keys);
    ASSERT_EQ(listed.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(listed[i], BOMComparator()._make_row_key(*items[i], keys)) << "item " << i << ", " << keys.size();
    }
  }
  // A null item and an item whose reading throws get the empty key; the others are unaffected.
  const ItemPtr failing = std::make_shared<const FakeBomItem>(FieldMap{}, RawCells{}, std::set<std::string>{"X"});
  // row_keys() gives an empty key for a failing item, whereas load_revision() lets the same kind
  // of error out to its caller, as ErrorsOfAnItemReachTheCaller checks.
  const std::vector<std::string> keys = BOMComparator().row_keys({item({}, {{"X", "a"}}), nullptr, failing}, {"X"});
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "", ""}));
}

// The position counts from 1 among the items of one key. The first shows the bare mark, later ones
// add two spaces and the number, and an item without a mark shows the suffix alone.
TEST_F(RowKeyTest, DisplayMarkNumbersRepeatsOfAKey) {
  EXPECT_EQ(BOMComparator::_mark_disp(*item({{"mark", "Б-1"}}), 1), "Б-1");
  EXPECT_EQ(BOMComparator::_mark_disp(*item({{"mark", "Б-1"}}), 2), "Б-1  (#2)");
  EXPECT_EQ(BOMComparator::_mark_disp(*item({}), 12), "  (#12)");
}

// ---- Loading one revision -----------------------------------------------------------------------------------

TEST_F(LoadRevisionTest, SkipsRowsWithoutKeyAndKeepsFileOrder) {
  LogTap tap;
  BOMComparator cmp;
  const ItemPtr a1 = item({{"mark", "A"}, {"q", 1}});
  const ItemPtr no_mark = item({{"dp", "DP"}, {"element_name", "Балка"}});  // skipped without key fields
  const ItemPtr a2 = item({{"mark", "A"}, {"q", 2}});
  const ItemPtr b = item({{"mark", "B"}});
  // Without key fields the key is the mark alone, so the item having just a dp and a name is
  // skipped, as is the null pointer. That makes three items under two keys, with a1 before a2 as
  // in the input.
  cmp.load_revision({a1, no_mark, a2, nullptr, b}, 1);
  ASSERT_EQ(cmp.rev01_items().size(), 2u);
  EXPECT_EQ(cmp.rev01_items().at("A"), (ItemList{a1, a2}));
  EXPECT_EQ(cmp.rev01_items().at("B"), (ItemList{b}));

  // With key fields an empty key value falls back to dp, mark, name and axis; a row with none is skipped.
  const ItemPtr keyed = item({{"mark", "K"}}, {{"Поз.", "p-1"}});
  const ItemPtr fallback = item({{"dp", "DP"}}, {{"Поз.", ""}});
  const ItemPtr nothing = item({}, {{"Поз.", " "}});
  // The same kind of row that was skipped above now survives: its "Поз." is empty, so the fallback
  // finds "DP" and files it as "dp". The last row has no attributes to fall back on.
  cmp.load_revision({keyed, fallback, nothing}, 2, {"Поз.", "Кол-во"});
  ASSERT_EQ(cmp.rev02_items().size(), 2u);
  EXPECT_EQ(cmp.rev02_items().at("p-1"), (ItemList{keyed}));
  EXPECT_EQ(cmp.rev02_items().at("dp"), (ItemList{fallback}));
  EXPECT_EQ(cmp.rev02_key_fields(), (std::vector<std::string>{"Поз.", "Кол-во"}));

  const ComparisonResult fresh = cmp.get_results();
  EXPECT_TRUE(fresh.added.empty() && fresh.removed.empty() && fresh.changed.empty() && fresh.unchanged.empty());
  // The six numbers are the totals of Rev01 and Rev02, then the added, removed, changed and
  // unchanged counts. The totals are known right after loading, and the other four stay zero until
  // a comparison runs. Skipped rows are left out of the totals: three of five and two of three.
  EXPECT_EQ(fresh.stats, (ComparisonStats{3, 2, 0, 0, 0, 0}));

  const auto lines = tap.lines();
  // One line per load, and none from get_results().
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].logger, "zelpan.comparator.bom_comparator");
  EXPECT_EQ(lines[0].level, spdlog::level::debug);
  EXPECT_EQ(lines[0].text, "Rev1: загружено 3 элементов (2 ключей, пропущено 2, key_fields=fallback)");
  EXPECT_EQ(lines[1].text, "Rev2: загружено 2 элементов (2 ключей, пропущено 1, key_fields=['Поз.', 'Кол-во'])");
}

TEST_F(LoadRevisionTest, ReloadReplacesTheIndexAndEmptyRevisionCountsZero) {
  BOMComparator cmp;
  EXPECT_EQ(cmp.get_results().stats, ComparisonStats{});
  cmp.load_revision({item({{"mark", "A"}}), item({{"mark", "B"}})}, 1);
  const ItemPtr c = item({{"mark", "C"}});
  cmp.load_revision({c}, 1);
  // Loading a revision again starts from an empty index, so A and B are gone and are not merged
  // with C.
  ASSERT_EQ(cmp.rev01_items().size(), 1u);
  EXPECT_EQ(cmp.rev01_items().at("C"), (ItemList{c}));
  // An empty list is a valid revision. Everything in Rev01 then counts as removed.
  cmp.load_revision({}, 7);  // any number other than 1 means Rev02
  const ComparisonResult r = cmp.compare();
  EXPECT_EQ(r.stats, (ComparisonStats{1, 0, 0, 1, 0, 0}));
}

TEST_F(LoadRevisionTest, ErrorsOfAnItemReachTheCaller) {
  BOMComparator cmp;
  // Reading the mark throws. The exception must not be turned into a skipped row, since the item
  // would then drop out of the comparison with nothing to show for it.
  const ItemPtr broken = std::make_shared<const FakeBomItem>(FieldMap{{"mark", "A"}}, RawCells{},
                                                             std::set<std::string>{"mark"});
  EXPECT_THROW(cmp.load_revision({broken}, 1), std::runtime_error);
}

// A large revision makes its row keys on several threads: the index, its order within each key and the
// skipped rows are those one thread gives, and the failure raised is that of the first failing item.
TEST_F(LoadRevisionTest, ALargeRevisionIsIndexedAsOneThreadIndexesIt) {
  const std::vector<std::string> key_fields = {"Поз", "dp"};
  ItemList items;
  // The branches are tested in order, so a row divisible by both 13 and 101 gets a dp key and is
  // not skipped. Null rows fall at 0, 997, 1994 and so on up to 19940, which makes 21 of them.
  for (int i = 0; i < 20000; ++i) {
    if (i % 997 == 0) {
      items.push_back(nullptr);
    } else if (i % 13 == 0) {
      items.push_back(item({{"dp", Value("D" + std::to_string(i % 50))}}, {{"Поз", Value(" ")}}));  // the dp alone
    } else if (i % 101 == 0) {
      items.push_back(item({}, {{"Поз", Value("")}}));  // no key at all: skipped
    } else {
      // The remainder makes keys repeat thousands of rows apart: rows 2, 7002 and 14002 all get
      // "p2". Their order under the key must be that of the input, whichever thread made each key.
      items.push_back(item({{"mark", Value("M" + std::to_string(i))}}, {{"Поз", Value("p" + std::to_string(i % 7000))}}));
    }
  }
  BOMComparator reference;
  BOMComparator::RevisionIndex expected;
  std::int64_t skipped = 0;
  for (const ItemPtr& it : items) {
    // Makes the expected index one item at a time on this thread, treating a null item as one with
    // an empty key.
    const std::string key = it ? reference._make_row_key(*it, key_fields) : std::string();
    if (key.empty()) {
      ++skipped;
      continue;
    }
    expected[key].push_back(it);
  }
  ASSERT_GT(skipped, 20);

  LogTap tap;
  BOMComparator cmp;
  cmp.load_revision(items, 1, key_fields);
  // Compares the whole index: keys, the item pointers under each, and their order.
  EXPECT_EQ(cmp.rev01_items(), expected);
  ASSERT_EQ(tap.lines().size(), 1u);
  EXPECT_EQ(tap.lines()[0].text, "Rev1: загружено " + std::to_string(20000 - skipped) + " элементов (" +
                                     std::to_string(expected.size()) + " ключей, пропущено " +
                                     std::to_string(skipped) + ", key_fields=['Поз', 'dp'])");

  // Two rows fail for different reasons. Row 15000 throws when "dp" is read and row 3000 when
  // "Поз" is read, so the message tells which failure came out. Row 3000 must win because it comes
  // first in the list, even if another thread meets row 15000 earlier.
  ItemList broken = items;
  broken[15000] = std::make_shared<const FakeBomItem>(FieldMap{{"dp", "x"}}, RawCells{}, std::set<std::string>{"dp"});
  broken[3000] = std::make_shared<const FakeBomItem>(FieldMap{{"dp", "x"}}, RawCells{}, std::set<std::string>{"Поз"});
  try {
    cmp.load_revision(broken, 2, key_fields);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "attribute read fails: Поз");
  }
}

// ---- Matching -----------------------------------------------------------------------------------------------

TEST_F(MatchingTest, IdenticalItemsMatchFirstThenTheRestPairInFileOrder) {
  BOMComparator cmp;
  const ItemPtr a1 = item({{"mark", "A"}, {"q", 1}});
  const ItemPtr a2 = item({{"mark", "A"}, {"q", 2}});
  const ItemPtr a3 = item({{"mark", "A"}, {"q", 3}});
  const ItemPtr b1 = item({{"mark", "A"}, {"q", 10}});
  const ItemPtr b2 = item({{"mark", "A"}, {"q", 3.0}});  // equals A3: 3 and 3.0 compare as numbers
  cmp.load_revision({a1, a2, a3}, 1);
  cmp.load_revision({b1, b2}, 2);
  // b2 has the same signature as a3, so those two are taken out first. That leaves a1 and a2
  // against b1: a1 pairs with b1 as a change from 1 to 10, and a2 has no partner and is removed.
  const ComparisonResult r = cmp.compare();

  ASSERT_EQ(r.unchanged.size(), 1u);
  EXPECT_EQ(r.unchanged[0].item, a3);
  // The number is the item's place in its own revision's list, not its place in the result: a3 is
  // the third "A" of Rev01.
  EXPECT_EQ(r.unchanged[0].mark_display, "A  (#3)");
  ASSERT_EQ(r.changed.size(), 1u);
  EXPECT_EQ(r.changed[0].item_old, a1);
  EXPECT_EQ(r.changed[0].item_new, b1);
  // A changed entry names its two items in item_old and item_new and leaves item null. The other
  // kinds of entry do the reverse.
  EXPECT_EQ(r.changed[0].item, nullptr);
  EXPECT_EQ(r.changed[0].mark_display, "A");
  EXPECT_EQ(r.changed[0].status, "changed");
  ASSERT_EQ(r.changed[0].changes.size(), 1u);
  EXPECT_EQ(r.changed[0].changes[0]->field, "q");
  ASSERT_EQ(r.removed.size(), 1u);
  EXPECT_EQ(r.removed[0].item, a2);
  EXPECT_EQ(r.removed[0].mark_display, "A  (#2)");
  EXPECT_FALSE(r.removed[0].replacement_split);
  EXPECT_TRUE(r.added.empty());
  EXPECT_EQ(r.stats, (ComparisonStats{3, 2, 0, 1, 1, 1}));
}

TEST_F(MatchingTest, TwoNewCopiesOfOneOldItem) {
  const ItemPtr x1 = item({{"mark", "X"}, {"q", 1}});
  const ItemPtr x2 = item({{"mark", "X"}, {"q", 5}});
  const ItemPtr y1 = item({{"mark", "X"}, {"q", 1}});
  const ItemPtr y2 = item({{"mark", "X"}, {"q", 1}});
  {
    BOMComparator cmp;
    cmp.load_revision({x1, x2}, 1);
    cmp.load_revision({y1, y2}, 2);
    const ComparisonResult r = cmp.compare();
    // An unchanged entry holds the Rev01 item, although y1 is equal to it. An old item can be
    // matched once, so y2 cannot also claim x1.
    EXPECT_EQ(items_of(r.unchanged), (std::vector<const BomItem*>{x1.get()}));
    ASSERT_EQ(r.changed.size(), 1u);  // the second copy pairs with the other old item
    EXPECT_EQ(r.changed[0].item_old, x2);
    EXPECT_EQ(r.changed[0].item_new, y2);
    EXPECT_EQ(r.changed[0].mark_display, "X  (#2)");
  }
  {
    BOMComparator cmp;
    cmp.load_revision({x1}, 1);
    cmp.load_revision({y1, y2}, 2);
    const ComparisonResult r = cmp.compare();
    EXPECT_EQ(items_of(r.unchanged), (std::vector<const BomItem*>{x1.get()}));
    EXPECT_EQ(items_of(r.added), (std::vector<const BomItem*>{y2.get()}));
    // With no old item left for the second copy, it is reported as added, numbered by its place in
    // Rev02.
    EXPECT_EQ(displays_of(r.added), (std::vector<std::string>{"X  (#2)"}));
  }
}

TEST_F(MatchingTest, ListsFollowKeyOrderAndUnchangedPutsSignatureMatchesFirst) {
  BOMComparator cmp;
  // Key "A": P and N2 differ below the field tolerance but not in their signatures, so N1 takes Q in the
  // signature pass and P pairs with N2 without changes afterwards.
  const ItemPtr p = item({{"mark", "A"}, {"q", 1}, {"w", 10.0001}});
  const ItemPtr q = item({{"mark", "A"}, {"q", 2}, {"w", 1.0}});
  const ItemPtr n1 = item({{"mark", "A"}, {"q", 2}, {"w", 1}});
  const ItemPtr n2 = item({{"mark", "A"}, {"q", 1}, {"w", 10.0002}});
  const ItemPtr n3 = item({{"mark", "A"}, {"q", 9}, {"w", 9}});  // left over: added after the new-only keys
  const ItemPtr z = item({{"mark", "z"}});
  const ItemPtr ten = item({{"mark", "10"}});
  const ItemPtr nine = item({{"mark", "9"}});
  const ItemPtr cyr = item({{"mark", "Б"}});
  const ItemPtr lat = item({{"mark", "b"}});
  const ItemPtr a1 = item({{"mark", "a1"}});
  cmp.load_revision({p, q, cyr, lat}, 1);
  cmp.load_revision({z, n1, ten, n2, a1, nine, n3}, 2);
  // Key "A" is the one key both revisions share. The new items n1 and n2 stand in the opposite
  // order to the old ones they match, so plain pairing in file order would report two changes
  // here.
  const ComparisonResult r = cmp.compare();

  // q comes first although p precedes it in the file, because signature matches are listed before
  // pairs that turn out to have no changes.
  EXPECT_EQ(items_of(r.unchanged), (std::vector<const BomItem*>{q.get(), p.get()}));
  EXPECT_EQ(displays_of(r.unchanged), (std::vector<std::string>{"A  (#2)", "A"}));
  // Digits before Latin capitals before small letters before Cyrillic; a prefix first.
  EXPECT_EQ(displays_of(r.added), (std::vector<std::string>{"10", "9", "a1", "z", "A  (#3)"}));
  EXPECT_EQ(displays_of(r.removed), (std::vector<std::string>{"b", "Б"}));
  for (const auto* list : {&r.added, &r.removed, &r.unchanged}) {
    for (const ComparisonEntry& e : *list) {
      EXPECT_TRUE(e.item_old == nullptr && e.item_new == nullptr && e.changes.empty());
      // Without key fields the key is made from the mark, and these marks need no folding, so both
      // strings are the same.
      EXPECT_EQ(e.key, e.mark);
    }
  }
  EXPECT_EQ(r.added[0].status, "added");
  EXPECT_EQ(r.removed[0].status, "removed");
  EXPECT_EQ(r.unchanged[0].status, "unchanged");
}

TEST_F(MatchingTest, CaseOfAMarkUnderACaseKeepingKeyMakesTwoItems) {
  BOMComparator cmp;
  cmp.load_revision({item({{"mark", "a-1"}}, {{"Марка", "a-1"}})}, 1, {"Марка"});
  cmp.load_revision({item({{"mark", "A-1"}}, {{"Марка", "A-1"}})}, 2, {"Марка"});
  ComparisonResult r = cmp.compare();
  // "Марка" keeps case, so the keys "a-1" and "A-1" never meet: one item is removed and one is
  // added.
  EXPECT_EQ(r.stats, (ComparisonStats{1, 1, 1, 1, 0, 0}));

  cmp.load_revision({item({{"mark", "a-1"}}, {{"Наименование", "a-1"}})}, 1, {"Наименование"});
  cmp.load_revision({item({{"mark", "a-1"}}, {{"Наименование", "A-1"}})}, 2, {"Наименование"});
  r = cmp.compare();
  // "Наименование" is folded, so both rows get the key "a-1" and meet, and their equal marks leave
  // them unchanged.
  EXPECT_EQ(r.stats, (ComparisonStats{1, 1, 0, 0, 0, 1}));
}

TEST_F(MatchingTest, SelectedFieldsDecideWhatIsCompared) {
  BOMComparator cmp;
  // The default fields differ in "Количество", the raw cells differ in "Цвет", and "Вес" is equal.
  // Each comparison below can thus be recognised by the field it reports.
  const FieldMap defaults_old{{"Количество", 2}, {"RAL", "7035"}};
  const FieldMap defaults_new{{"Количество", 3}, {"RAL", "7035"}};
  const auto old_item = std::make_shared<const SelectingItem>(FieldMap{{"mark", "A"}},
                                                              RawCells{{"Вес", 10.0}, {"Цвет", "красный"}}, defaults_old);
  const auto new_item = std::make_shared<const SelectingItem>(FieldMap{{"mark", "A"}},
                                                              RawCells{{"Вес", 10.0}, {"Цвет", "синий"}}, defaults_new);
  cmp.load_revision({old_item}, 1);
  cmp.load_revision({new_item}, 2);

  ComparisonResult r = cmp.compare({"Вес"});
  // The colour and the quantity differ, but neither was selected, so the pair counts as unchanged.
  EXPECT_EQ(r.stats.unchanged_count, 1);
  EXPECT_EQ(cmp.selected_fields(), (std::vector<std::string>{"Вес"}));

  r = cmp.compare({"Вес", "Цвет"});
  ASSERT_EQ(r.changed.size(), 1u);
  EXPECT_EQ(r.changed[0].changes[0]->field, "Цвет");

  // The same loaded items are compared a third time. Nothing worked out for an earlier selection
  // may be reused, and the stored selection goes back to none.
  r = cmp.compare();  // the items' default fields
  EXPECT_FALSE(cmp.selected_fields().has_value());
  ASSERT_EQ(r.changed.size(), 1u);
  EXPECT_EQ(r.changed[0].changes[0]->field, "Количество");
  EXPECT_EQ(r.changed[0].changes[0]->diff, Value(1));
}

TEST_F(MatchingTest, SecondCompareLeavesTheFirstResultIntact) {
  LogTap tap;
  BOMComparator cmp;
  const ItemPtr a = item({{"mark", "A"}, {"q", 1}});
  const ItemPtr b = item({{"mark", "B"}, {"q", 1}});
  cmp.load_revision({a, b}, 1);
  cmp.load_revision({item({{"mark", "A"}, {"q", 2}}), item({{"mark", "C"}})}, 2);
  const ComparisonResult first = cmp.compare();
  const ComparisonStats first_stats = first.stats;
  ASSERT_EQ(first.changed.size(), 1u);

  // Rev02 alone is replaced and Rev01 stays loaded. A is now equal on both sides and B is still
  // missing, which gives one unchanged and one removed.
  cmp.load_revision({item({{"mark", "A"}, {"q", 1}})}, 2);
  const ComparisonResult second = cmp.compare();
  EXPECT_EQ(second.stats, (ComparisonStats{2, 1, 0, 1, 0, 1}));
  // The first result must own its lists. If it shared them with the comparator, the second
  // comparison would have emptied its changed list.
  EXPECT_EQ(first.stats, first_stats);
  EXPECT_EQ(first.stats, (ComparisonStats{2, 2, 1, 1, 1, 0}));
  ASSERT_EQ(first.changed.size(), 1u);
  EXPECT_EQ(first.changed[0].item_old, a);
  EXPECT_EQ(first.added[0].mark, "C");
  // The comparator's own lists are those of the second comparison.
  EXPECT_EQ(cmp.get_results().stats, second.stats);
  EXPECT_TRUE(cmp.changed().empty());

  std::vector<std::string> infos;
  for (const auto& line : tap.lines()) {
    // Loads are logged at debug level and comparisons at info, so this filter leaves one line per
    // comparison.
    if (line.level == spdlog::level::info) infos.push_back(line.text);
  }
  EXPECT_EQ(infos, (std::vector<std::string>{"Сравнение: +1 добавлено, -1 удалено, ✎1 изменено, =0 без изменений",
                                             "Сравнение: +0 добавлено, -1 удалено, ✎0 изменено, =1 без изменений"}));
}

// A comparator used once hands its lists over: the same result as compare(), and nothing kept behind.
TEST_F(MatchingTest, CompareAndTakeGivesTheSameResultAndKeepsNoEntries) {
  // The two lists give one outcome of each kind: A changed, B removed, C added and D unchanged.
  const ItemList rev01 = {item({{"mark", "A"}, {"q", 1}}), item({{"mark", "B"}, {"q", 1}}), item({{"mark", "D"}})};
  const ItemList rev02 = {item({{"mark", "A"}, {"q", 2}}), item({{"mark", "C"}}), item({{"mark", "D"}})};
  const auto marks = [](const EntryList& entries) {
    std::vector<std::string> out;
    for (const ComparisonEntry& e : entries) out.push_back(e.status + ":" + e.mark_display);
    return out;
  };
  BOMComparator copying;
  copying.load_revision(rev01, 1);
  copying.load_revision(rev02, 2);
  const ComparisonResult expected = copying.compare();
  BOMComparator taking;
  taking.load_revision(rev01, 1);
  taking.load_revision(rev02, 2);
  const ComparisonResult taken = taking.compare_and_take();
  EXPECT_EQ(taken.stats, expected.stats);
  EXPECT_EQ(taken.stats, (ComparisonStats{3, 3, 1, 1, 1, 1}));
  EXPECT_EQ(marks(taken.added), marks(expected.added));
  EXPECT_EQ(marks(taken.removed), marks(expected.removed));
  EXPECT_EQ(marks(taken.changed), marks(expected.changed));
  EXPECT_EQ(marks(taken.unchanged), marks(expected.unchanged));
  ASSERT_EQ(taken.changed.size(), 1u);
  EXPECT_EQ(taken.changed[0].item_old, rev01[0]);
  EXPECT_EQ(taken.changed[0].changes.size(), expected.changed[0].changes.size());
  // The entries were handed to the caller, so the comparator's own lists are empty afterwards. A
  // caller that wants to ask the comparator again has to use compare().
  EXPECT_TRUE(taking.changed().empty() && taking.added().empty() && taking.removed().empty() &&
              taking.unchanged().empty());
}

TEST_F(MatchingTest, NothingLoadedGivesAnEmptyResult) {
  BOMComparator cmp;
  // A selection without loaded items is allowed. There are no keys to walk, so no field is read.
  const ComparisonResult r = cmp.compare({"Вес"});
  EXPECT_TRUE(r.added.empty() && r.removed.empty() && r.changed.empty() && r.unchanged.empty());
  EXPECT_EQ(r.stats, ComparisonStats{});
}

TEST_F(MatchingTest, SignaturesCompareNumbersByValueAndTextsExactly) {
  BOMComparator cmp;
  struct Case {
    Value a;
    Value b;
    bool equal;
  };
  // Numbers, booleans included, are compared after rounding to six places, and a text never equals
  // a number. A missing value differs from an empty text but equals another missing value. A NaN
  // equals nothing, itself included, so an item holding one can never match by signature.
  const Case cases[] = {
      {2, 2.0, true},
      {true, 1, true},
      {10.0000001, 10.0000004, true},  // equal after rounding to six places
      {10.0001, 10.0002, false},
      {2.0000000001, 2, true},
      {"2", 2, false},
      {Value(), "", false},
      {Value(), Value(), true},
      {"abc", "abc ", false},
      {"abc", "ABC", false},
      {0.0078125, 0.007812, true},  // a tie, rounded to even
      {DateTime{2024, 1, 2}, DateTime{2024, 1, 2}, true},
      {std::nan(""), std::nan(""), false},
  };
  for (const Case& c : cases) {
    const Signature x = cmp._signature(*item({{"mark", "A"}, {"v", c.a}}));
    const Signature y = cmp._signature(*item({{"v", c.b}, {"mark", "A"}}));  // field order does not matter
    EXPECT_EQ(x == y, c.equal) << ::testing::PrintToString(c.a) << " vs " << ::testing::PrintToString(c.b);
    if (c.equal) {
      // Equal signatures must have equal hashes, otherwise a lookup by hash would miss a match.
      // The opposite is not required: different signatures may share a hash.
      EXPECT_EQ(x.hash, y.hash);
    }
  }
  // A field holding none is not the same as a field that is absent. The signature pass keeps such
  // items apart, while the later field comparison reads a field missing in Rev02 as none.
  EXPECT_FALSE(cmp._signature(*item({{"mark", "A"}})) == cmp._signature(*item({{"mark", "A"}, {"v", Value()}})));
}

// ---- Field changes ------------------------------------------------------------------------------------------

TEST_F(FieldChangeTest, ToleranceAndDiffs) {
  struct Case {
    Value old_value;
    Value new_value;
    bool changed;
    Value diff;
  };
  // Numbers that differ by about 0.001 or less count as equal: 10.0 to 10.001 is no change, 10.0
  // to 10.002 is one. Two integers give an integer diff, unless the subtraction would overflow, as
  // in the last row, where it is worked out in doubles. A change involving a text or a missing
  // value has no diff, and "12" against 12 is a change because texts are not read as numbers here.
  const Case cases[] = {
      {10.0, 10.001, false, {}},
      {10.0, 10.002, true, 10.002 - 10.0},
      {10.0, 9.9985, true, 9.9985 - 10.0},
      {10.0001, 10.0002, false, {}},
      {5, 3, true, -2},  // both integers: an integer diff
      {5, 5.0, false, {}},
      {5, 5.5, true, 0.5},
      {true, 1, false, {}},
      {Value(), "", true, {}},
      {"", Value(), true, {}},
      {12.5, Value(), true, {}},
      {"abc", "ABC", true, {}},
      {"abc", "abc ", true, {}},
      {"12", 12, true, {}},
      {"x", "x", false, {}},
      {Value(), Value(), false, {}},
      {static_cast<long long>(INT64_MAX), static_cast<long long>(INT64_MIN), true,
       static_cast<double>(INT64_MIN) - static_cast<double>(INT64_MAX)},
  };
  for (const Case& c : cases) {
    const FieldChangeList changes = field_changes({{"Масса", c.old_value}}, {{"Масса", c.new_value}}, "");
    ASSERT_EQ(changes.size(), c.changed ? 1u : 0u)
        << ::testing::PrintToString(c.old_value) << " -> " << ::testing::PrintToString(c.new_value);
    // For an unchanged pair the empty list checked above is the whole expectation, and changes[0]
    // does not exist.
    if (!c.changed) continue;
    const FieldChange& ch = *changes[0];
    EXPECT_EQ(ch.field, "Масса");
    EXPECT_EQ(ch.old_value, c.old_value);
    EXPECT_EQ(ch.new_value, c.new_value);
    EXPECT_EQ(ch.diff, c.diff) << ::testing::PrintToString(c.old_value);
  }
}

TEST_F(FieldChangeTest, Rev01OrderSemanticsAndEvents) {
  BOMComparator cmp;
  const ItemPtr old_item = item({{"Масса", 10.0}, {"Длина", 100}, {"Только старое", 1}, {"Марка", "A"}});
  const ItemPtr new_item = item({{"Марка", "B"}, {"Новое", 5}, {"Длина", 120}, {"Масса", 12.0}});
  const FieldChangeList changes = cmp._get_changes(*old_item, *new_item);
  std::vector<std::string> fields;
  for (const auto& c : changes) fields.push_back(c->field);
  // The order follows the Rev01 item, not the Rev02 one. "Новое" exists in Rev02 alone and is not
  // reported, so a field that appears for the first time does not make a change by itself.
  EXPECT_EQ(fields, (std::vector<std::string>{"Масса", "Длина", "Только старое", "Марка"}));
  EXPECT_TRUE(changes[2]->new_value.is_none());  // a field the Rev02 item lacks reads as none
  ASSERT_TRUE(changes[0]->semantic);
  EXPECT_EQ(changes[0]->semantic->canonical, "weight_total");
  ASSERT_TRUE(changes[0]->semantic_event.has_value());
  EXPECT_EQ(changes[0]->semantic_event->canonical, "weight_total");
  ASSERT_TRUE(changes[0]->semantic_event->delta.has_value());
  // The event's delta is new minus old: 12.0 - 10.0 = 2.0.
  EXPECT_DOUBLE_EQ(*changes[0]->semantic_event->delta, 2.0);
  ASSERT_TRUE(changes[1]->semantic);
  EXPECT_EQ(changes[1]->semantic->block_id, 3);
  EXPECT_TRUE(changes[2]->semantic_event.has_value());  // every change carries an event, with or without meaning
}

TEST_F(FieldChangeTest, Rev01ProfileGovernsTheSemanticLookups) {
  const auto& dir = testing::use_temp_field_semantics_dir();
  // The semantics folder is shared and may hold the file already, in which case it is left as it
  // is.
  if (!std::filesystem::exists(dir / "parser/profile_archetypes.json")) {
    // Both profiles describe the same field but give it different canonical names, so the name in
    // a change shows which profile was used. The field is written here in small letters and in the
    // items with a capital, and the lookup has to bridge that.
    testing::write_bytes(dir / "parser/profile_archetypes.json", R"json({
  "cmp_profile_a": [["поле икс", {"canonical": "from_a", "block_id": 1}]],
  "cmp_profile_b": [["поле икс", {"canonical": "from_b", "block_id": 4}]]
})json");
  }
  BOMComparator cmp;
  const auto canonical = [&](Value old_profile, Value new_profile) {
    const FieldChangeList changes = cmp._get_changes(*item({{"profile_id", old_profile}, {"Поле икс", 1}}),
                                                     *item({{"profile_id", new_profile}, {"Поле икс", 2}}));
    // profile_id itself is one of this double's compared fields when the two differ
    for (const auto& c : changes) {
      // Tells apart a change without a meaning from no change at all, so a failure shows which of
      // the two happened.
      if (c->field == "Поле икс") return c->semantic ? c->semantic->canonical : std::string("<none>");
    }
    return std::string("<no change>");
  };
  // The Rev01 profile wins when both items have one. An empty or missing one lets the Rev02
  // profile step in, and with neither the field has no meaning.
  EXPECT_EQ(canonical("cmp_profile_a", "cmp_profile_b"), "from_a");
  EXPECT_EQ(canonical("", "cmp_profile_b"), "from_b");
  EXPECT_EQ(canonical(Value(), "cmp_profile_b"), "from_b");
  EXPECT_EQ(canonical(Value(), Value()), "<none>");
}

// ---- Replacement split --------------------------------------------------------------------------------------

TEST_F(ReplacementSplitTest, RuleTable) {
  // Structural meaning: "Ревизия чертежа" block 1, "Длина" and "Материал" block 3; "Масса" and "RAL" are not;
  // "Поле n" have no meaning.
  struct Case {
    const char* what;
    std::vector<std::string> fields;
    std::size_t changed;           // the first `changed` fields differ
    std::size_t extra_new_fields;  // fields only the Rev02 item has
    bool split;
  };
  const std::vector<std::string> generic{"Поле 1", "Поле 2", "Поле 3", "Поле 4", "Поле 5",
                                         "Поле 6", "Поле 7", "Поле 8", "Поле 9"};
  // n may be at most 9, the number of names in the list. A larger one would step past its end.
  const auto first = [&](std::size_t n) { return std::vector<std::string>(generic.begin(), generic.begin() + n); };
  // The rows set the changes against the larger field count of the two items. From five fields up
  // a high share is enough: 4 of 5 and 8 of 9 split, 7 of 9 (about 0.78) does not. Below five, all
  // fields must have changed, at least three of them, and at least two must be structural. An
  // extra new field raises the count: four generic changes against four fields do not split, but
  // against five they give 4 of 5 and do.
  const Case cases[] = {
      {"3 of 3, two structural", {"Ревизия чертежа", "Длина", "RAL"}, 3, 0, true},
      {"3 of 3, one structural", {"Ревизия чертежа", "Масса", "RAL"}, 3, 0, false},
      {"2 of 3, both structural", {"Ревизия чертежа", "Длина", "RAL"}, 2, 0, false},
      {"4 of 4, two structural", {"Длина", "Материал", "RAL", "Масса"}, 4, 0, true},
      {"3 of 4, all structural", {"Длина", "Материал", "Ревизия чертежа", "Масса"}, 3, 0, false},
      {"2 of 2, both structural", {"Длина", "Материал"}, 2, 0, false},
      {"3 of 3 against 5 new fields", {"Ревизия чертежа", "Длина", "RAL"}, 3, 2, false},
      {"4 of 5", first(5), 4, 0, true},
      {"3 of 5", first(5), 3, 0, false},
      {"4 of 4 without meaning", first(4), 4, 0, false},
      {"7 of 9", first(9), 7, 0, false},
      {"8 of 9", first(9), 8, 0, true},
      {"4 of 4 against 5 new fields", first(4), 4, 1, true},
      {"nothing changed", first(5), 0, 0, false},
  };
  for (const Case& c : cases) {
    FieldMap old_fields;
    FieldMap new_fields;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      old_fields.set(c.fields[i], static_cast<long long>(100 + i));
      // A changed field moves by 100, for example from 101 to 201, far beyond the tolerance. The
      // others get the same number on both sides.
      new_fields.set(c.fields[i], static_cast<long long>(i < c.changed ? 200 + i : 100 + i));
    }
    // Fields that exist in Rev02 alone raise its field count but are not reported as changes, so
    // the number of changes checked below is still c.changed.
    for (std::size_t i = 0; i < c.extra_new_fields; ++i) new_fields.set("Доп " + std::to_string(i), 1);
    // The items have no mark, so they need a key column. It holds the same "k" on both sides to
    // make them meet, and as a raw cell it does not count among the compared fields.
    const ItemPtr o = item(old_fields, {{"Ключ", "k"}});
    const ItemPtr n = item(new_fields, {{"Ключ", "k"}});

    BOMComparator cmp;
    const FieldChangeList changes = cmp._get_changes(*o, *n);
    ASSERT_EQ(changes.size(), c.changed) << c.what;
    // The rule is asked directly here and then once more through compare(), which has to reach the
    // same verdict and turn it into entries.
    EXPECT_EQ(cmp._should_split_as_replacement(*o, *n, changes), c.split) << c.what;

    cmp.load_revision({o}, 1, {"Ключ"});
    cmp.load_revision({n}, 2, {"Ключ"});
    const ComparisonResult r = cmp.compare();
    if (c.split) {
      // A split pair counts once as added and once as removed, and not as changed.
      EXPECT_EQ(r.stats, (ComparisonStats{1, 1, 1, 1, 0, 0})) << c.what;
      ASSERT_EQ(r.removed.size(), 1u);
      ASSERT_EQ(r.added.size(), 1u);
      EXPECT_TRUE(r.removed[0].replacement_split && r.added[0].replacement_split);
      EXPECT_EQ(r.removed[0].item, o);
      EXPECT_EQ(r.added[0].item, n);
    } else if (c.changed > 0) {
      EXPECT_EQ(r.stats, (ComparisonStats{1, 1, 0, 0, 1, 0})) << c.what;
      EXPECT_FALSE(r.changed.at(0).replacement_split);
    } else {
      EXPECT_EQ(r.stats, (ComparisonStats{1, 1, 0, 0, 0, 1})) << c.what;
    }
  }
}

TEST_F(ReplacementSplitTest, SplitHalvesComeBeforeLeftoversOfTheirKey) {
  BOMComparator cmp;
  const FieldMap base{{"mark", "A"}, {"Поле 1", 1}, {"Поле 2", 2}, {"Поле 3", 3}, {"Поле 4", 4}};
  const FieldMap other{{"mark", "A"}, {"Поле 1", 9}, {"Поле 2", 9}, {"Поле 3", 9}, {"Поле 4", 9}};
  const ItemPtr o1 = item(base);
  const ItemPtr n1 = item(other);
  const ItemPtr n2 = item({{"mark", "A"}, {"Поле 1", 7}});
  cmp.load_revision({o1}, 1);
  cmp.load_revision({n1, n2}, 2);
  // o1 pairs with n1 first. The mark is equal and the other four fields differ, so 4 of 5 changed
  // and the pair splits. n2 has no partner left and is an ordinary addition, listed after the half
  // that came from the split.
  const ComparisonResult r = cmp.compare();
  EXPECT_EQ(items_of(r.removed), (std::vector<const BomItem*>{o1.get()}));
  EXPECT_EQ(items_of(r.added), (std::vector<const BomItem*>{n1.get(), n2.get()}));
  EXPECT_TRUE(r.added[0].replacement_split);
  EXPECT_FALSE(r.added[1].replacement_split);
  EXPECT_EQ(displays_of(r.added), (std::vector<std::string>{"A", "A  (#2)"}));
}

// ---- The whole road against a literal reading of the matching rules -------------------------------------------

// The matching written the slow, obvious way (every new item scans the free old items), built from the
// comparator's own keys, signatures, changes and replacement rule.
ComparisonResult reference_compare(const BOMComparator& cmp) {
  // Fills the four lists and leaves the stats at their defaults. Since the signatures and changes
  // come from the comparator itself, this checks the matching and the order of the lists, not
  // those helpers.
  ComparisonResult r;
  // Copying into a std::map sorts the keys by their bytes, which is the order the result lists are
  // expected to follow.
  std::map<std::string, ItemList> old_index(cmp.rev01_items().begin(), cmp.rev01_items().end());
  std::map<std::string, ItemList> new_index(cmp.rev02_items().begin(), cmp.rev02_items().end());
  // pos counts from 1. The plain mark is obtained by asking for position 1, which adds no suffix.
  const auto entry = [](const std::string& key, const ItemPtr& it, std::size_t pos, const char* status, bool split) {
    ComparisonEntry e;
    e.key = key;
    e.mark = BOMComparator::_mark_disp(*it, 1);
    e.mark_display = BOMComparator::_mark_disp(*it, pos);
    e.item = it;
    e.status = status;
    e.replacement_split = split;
    return e;
  };
  // Keys found in one revision alone come first in the added and removed lists. What the shared
  // keys contribute is appended after them, so these loops have to run before the main one.
  for (const auto& [key, items] : new_index) {
    if (old_index.count(key)) continue;
    for (std::size_t j = 0; j < items.size(); ++j) r.added.push_back(entry(key, items[j], j + 1, "added", false));
  }
  for (const auto& [key, items] : old_index) {
    if (new_index.count(key)) continue;
    for (std::size_t i = 0; i < items.size(); ++i) r.removed.push_back(entry(key, items[i], i + 1, "removed", false));
  }
  for (const auto& [key, olds] : old_index) {
    auto found = new_index.find(key);
    if (found == new_index.end()) continue;
    const ItemList& news = found->second;
    std::vector<bool> old_used(olds.size()), new_used(news.size());
    // The new items drive the search and each takes the first free old item with an equal
    // signature. Signature matches are thus listed in Rev02 order, although the entries hold Rev01
    // items.
    for (std::size_t j = 0; j < news.size(); ++j) {
      for (std::size_t i = 0; i < olds.size(); ++i) {
        if (old_used[i] || !(cmp._signature(*olds[i]) == cmp._signature(*news[j]))) continue;
        old_used[i] = new_used[j] = true;
        r.unchanged.push_back(entry(key, olds[i], i + 1, "unchanged", false));
        // A new item uses up one old item. Without the break it would claim every identical copy.
        break;
      }
    }
    // Positions of the items still free on the old and the new side, in file order. They are kept
    // as positions, not items, because the display mark needs the original place in the list.
    std::vector<std::size_t> ro, rn;
    for (std::size_t i = 0; i < olds.size(); ++i) {
      if (!old_used[i]) ro.push_back(i);
    }
    for (std::size_t j = 0; j < news.size(); ++j) {
      if (!new_used[j]) rn.push_back(j);
    }
    const std::size_t pairs = std::min(ro.size(), rn.size());
    for (std::size_t p = 0; p < pairs; ++p) {
      const ItemPtr& o = olds[ro[p]];
      const ItemPtr& n = news[rn[p]];
      FieldChangeList changes = cmp._get_changes(*o, *n);
      // Without changes the replacement rule is not asked, and the pair ends in the last branch as
      // unchanged, although the signatures differed. Weights of 10.0001 and 10.0002 are such a
      // case.
      if (!changes.empty() && cmp._should_split_as_replacement(*o, *n, changes)) {
        r.removed.push_back(entry(key, o, ro[p] + 1, "removed", true));
        r.added.push_back(entry(key, n, rn[p] + 1, "added", true));
      } else if (!changes.empty()) {
        ComparisonEntry e = entry(key, o, ro[p] + 1, "changed", false);
        e.item = nullptr;
        e.item_old = o;
        e.item_new = n;
        e.changes = std::move(changes);
        r.changed.push_back(std::move(e));
      } else {
        r.unchanged.push_back(entry(key, o, ro[p] + 1, "unchanged", false));
      }
    }
    // pairs is the smaller of the two counts, so at most one of these two loops has anything to
    // do: three old and one new leave two removals and no addition.
    for (std::size_t p = pairs; p < rn.size(); ++p) r.added.push_back(entry(key, news[rn[p]], rn[p] + 1, "added", false));
    for (std::size_t p = pairs; p < ro.size(); ++p) {
      r.removed.push_back(entry(key, olds[ro[p]], ro[p] + 1, "removed", false));
    }
  }
  return r;
}

// Turns a list into text, so that a mismatch can be read in the test output. Item addresses are
// part of it, hence two lists agree only when they refer to the same objects, and both sides must
// be built from the same ItemPtr values. Diffs and meanings of changes are not included.
std::string describe(const EntryList& entries) {
  std::ostringstream out;
  for (const ComparisonEntry& e : entries) {
    out << e.status << " " << e.key << " [" << e.mark_display << "] " << e.item.get() << " " << e.item_old.get() << " "
        << e.item_new.get() << (e.replacement_split ? " split" : "") << " {";
    for (const auto& c : e.changes) out << c->field << ":" << to_text(c->old_value) << "->" << to_text(c->new_value) << ";";
    out << "}\n";
  }
  return out.str();
}

TEST_F(MatchingTest, RandomRevisionsMatchTheLiteralRulesAndKeepTheCounts) {
  // The fixed seed makes a failing round repeatable. The generator's numbers are set by the
  // standard, but those of uniform_int_distribution are not, so another standard library may draw
  // other items.
  std::mt19937 rng(20240131);
  const auto pick = [&](std::initializer_list<Value> values) {
    // The list must not be empty: size() - 1 would wrap around to a huge upper bound.
    std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
    return *(values.begin() + static_cast<std::ptrdiff_t>(d(rng)));
  };
  // Few values per field, so that keys hold several items and identical items are common; the wide rounds
  // bring the pairs with many changes that the replacement rule splits.
  const auto make_items = [&](std::size_t n, bool wide) {
    ItemList items;
    for (std::size_t i = 0; i < n; ++i) {
      // The values are chosen to sit on both sides of the limits. 1 and 1.0000001 have equal
      // signatures after rounding, 10.0 and 10.0004 differ in signature but stay within the field
      // tolerance, and 10.01 is a real change. Items without a mark get skipped in the rounds that
      // use no key fields.
      FieldMap attrs{{"mark", pick({"A", "B", "", " A "})},
                     {"Поле 1", wide ? pick({1, 1.0, 2, 1.0000001, Value()}) : pick({1, 1.0})},
                     {"Поле 2", wide ? pick({"x", "X", "", Value(), 3}) : pick({"x", Value()})},
                     {"Поле 3", wide ? pick({10.0, 10.0004, 10.01}) : pick({10.0, 10.0004})},
                     {"Поле 4", pick({1, 2})}};
      items.push_back(item(attrs, {{"Поз", pick({"p1", "P1", "", Value(), 1, 1.0})}}));
    }
    return items;
  };
  std::size_t changed = 0, split = 0, unchanged = 0;
  for (int round = 0; round < 300; ++round) {
    std::uniform_int_distribution<std::size_t> size(0, 14);
    const bool wide = round % 2 == 0;
    const ItemList old_items = make_items(size(rng), wide);
    const ItemList new_items = make_items(size(rng), wide);
    // Every third round uses no key fields and goes by the mark. A round in four compares two
    // selected fields instead of the defaults, and those are all narrow rounds, because round % 4
    // == 1 is odd.
    const std::vector<std::string> keys = round % 3 == 0 ? std::vector<std::string>{} : std::vector<std::string>{"Поз"};
    const std::vector<std::string> selected =
        round % 4 == 1 ? std::vector<std::string>{"Поле 1", "Поле 3"} : std::vector<std::string>{};

    BOMComparator cmp;
    cmp.load_revision(old_items, 1, keys);
    cmp.load_revision(new_items, 2, keys);
    const ComparisonResult r = cmp.compare(selected);
    // Has to follow compare(), whose selection decides what the signatures and changes cover.
    const ComparisonResult expected = reference_compare(cmp);
    ASSERT_EQ(describe(r.added), describe(expected.added)) << "round " << round;
    ASSERT_EQ(describe(r.removed), describe(expected.removed)) << "round " << round;
    ASSERT_EQ(describe(r.changed), describe(expected.changed)) << "round " << round;
    ASSERT_EQ(describe(r.unchanged), describe(expected.unchanged)) << "round " << round;

    const ComparisonStats& s = r.stats;
    // Each loaded Rev01 item ends as removed, changed or unchanged, and each Rev02 item as added,
    // changed or unchanged. A split pair keeps both sums right, since it adds one to each side.
    ASSERT_EQ(s.total_rev01, s.removed_count + s.changed_count + s.unchanged_count);
    ASSERT_EQ(s.total_rev02, s.added_count + s.changed_count + s.unchanged_count);
    // Every indexed item sits in exactly one entry of its side; a split always gives one half on each side.
    std::multiset<const BomItem*> side1, side2;
    std::size_t split_removed = 0, split_added = 0;
    for (const auto& e : r.removed) side1.insert(e.item.get()), split_removed += e.replacement_split;
    for (const auto& e : r.unchanged) side1.insert(e.item.get());
    for (const auto& e : r.changed) side1.insert(e.item_old.get()), side2.insert(e.item_new.get());
    for (const auto& e : r.added) side2.insert(e.item.get()), split_added += e.replacement_split;
    ASSERT_EQ(split_removed, split_added);
    changed += r.changed.size();
    split += split_added;
    unchanged += r.unchanged.size();
    std::multiset<const BomItem*> indexed1, indexed2;
    for (const auto& [k, list] : cmp.rev01_items()) {
      for (const auto& it : list) indexed1.insert(it.get());
    }
    for (const auto& [k, list] : cmp.rev02_items()) {
      for (const auto& it : list) indexed2.insert(it.get());
    }
    // Items matched by signature show only on the Rev01 side; the Rev02 side must hold no other item.
    ASSERT_EQ(side1, indexed1);
    // An unchanged entry does not name its Rev02 item, so this side cannot be compared as a whole.
    // It can be checked that each listed item was indexed exactly once.
    for (const BomItem* it : side2) ASSERT_EQ(indexed2.count(it), 1u);
    ASSERT_EQ(static_cast<std::int64_t>(indexed2.size()), s.total_rev02);
  }
  // The rounds did reach every kind of outcome.
  EXPECT_GT(changed, 100u);
  EXPECT_GT(split, 20u);
  EXPECT_GT(unchanged, 100u);
}

// A large comparison matches its keys on several threads: its lists are those of the literal rules and of
// one thread, entry for entry and in order, with keys holding several items, identical items, changes
// and replacement splits spread over every run of keys.
TEST_F(MatchingTest, ALargeComparisonOnSeveralThreadsGivesTheOneThreadResult) {
  std::mt19937 rng(20261217);
  const auto pick = [&](std::initializer_list<Value> values) {
    std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
    return *(values.begin() + static_cast<std::ptrdiff_t>(d(rng)));
  };
  const auto make_items = [&](std::size_t n) {
    ItemList items;
    for (std::size_t i = 0; i < n; ++i) {
      // With 10000 items and 9000 marks, the first 1000 keys hold two items and the rest one.
      // Items have five compared fields and meet under an equal mark, so a pair splits when all
      // four "Поле" values differ: 4 of 5. Neither 1 against 1.0000001 nor 10.0 against 10.0004
      // counts as different.
      FieldMap attrs{{"mark", Value("M-" + std::to_string(i % 9000))},
                     {"Поле 1", pick({1, 2, 1.0000001})},
                     {"Поле 2", pick({"x", "y", Value()})},
                     {"Поле 3", pick({10.0, 10.0004, 10.5})},
                     {"Поле 4", pick({1, 2})}};
      items.push_back(item(attrs, {{"Поз", Value("P" + std::to_string(i % 9000))}}));
    }
    return items;
  };
  const ItemList old_items = make_items(10000);
  const ItemList new_items = make_items(10000);
  // Both runs use the same two item lists, which the addresses printed by describe() rely on. The
  // thread count is set before any work starts.
  const auto run = [&](std::size_t threads) {
    BOMComparator cmp;
    cmp.set_match_threads(threads);
    cmp.load_revision(old_items, 1, {"Поз"});
    cmp.load_revision(new_items, 2, {"Поз"});
    ComparisonResult r = cmp.compare({});
    return std::make_pair(std::move(r), reference_compare(cmp));
  };
  const auto [one, expected] = run(1);
  // The second reference is not needed: both results are held against the one made in the first
  // run.
  const auto [several, ignored] = run(4);
  for (const auto* r : {&one, &several}) {
    ASSERT_EQ(describe(r->added), describe(expected.added));
    ASSERT_EQ(describe(r->removed), describe(expected.removed));
    ASSERT_EQ(describe(r->changed), describe(expected.changed));
    ASSERT_EQ(describe(r->unchanged), describe(expected.unchanged));
  }
  EXPECT_EQ(several.stats.changed_count, one.stats.changed_count);
  // The data must really contain changes, unchanged pairs and splits in number, or equal lists
  // would prove little.
  EXPECT_GT(expected.changed.size(), 1000u);
  EXPECT_GT(expected.unchanged.size(), 100u);
  std::size_t splits = 0;
  for (const ComparisonEntry& e : expected.added) splits += e.replacement_split;
  EXPECT_GT(splits, 10u);
}

// ---- Compared fields read by position against the items' own maps ---------------------------------------------

// The same item offering only the map of its compared fields, as items of other kinds do.
class MapOnlyItem : public BomItem {
 public:
  // Wraps another item and forwards its reads, while hiding its concrete type, so the comparator
  // gets the compared fields through get_significant_fields(). The inner item must not be null, as
  // each method goes straight through the pointer.
  explicit MapOnlyItem(ItemPtr inner) : inner_(std::move(inner)) {}
  Value get_attribute(std::string_view name) const override { return inner_->get_attribute(name); }
  std::int64_t row_number() const override { return inner_->row_number(); }
  const RawFields& raw_fields() const override { return inner_->raw_fields(); }
  const std::vector<std::string>& raw_headers() const override { return inner_->raw_headers(); }
  FieldMap get_significant_fields(const std::vector<std::string>* selected) const override {
    return inner_->get_significant_fields(selected);
  }
  const ItemPtr& inner() const { return inner_; }

 private:
  ItemPtr inner_;
};

// The entries with every wrapped item replaced by the item it wraps.
EntryList unwrapped(EntryList entries) {
  const auto inner = [](ItemPtr& p) {
    // A null pointer gives a null cast and is left alone, which matters because each entry leaves
    // some of its three pointers empty. The wrapper may lose its last owner in this assignment,
    // but shared_ptr copies the inner pointer before it lets go of the old one.
    if (const auto* w = dynamic_cast<const MapOnlyItem*>(p.get())) p = w->inner();
  };
  for (ComparisonEntry& e : entries) {
    inner(e.item);
    inner(e.item_old);
    inner(e.item_new);
  }
  return entries;
}

TEST_F(MatchingTest, PlainRecordsCompareAsTheMapsOfTheirCompareFieldsSay) {
  std::mt19937 rng(20240517);
  const auto pick = [&](std::initializer_list<Value> values) {
    std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
    return *(values.begin() + static_cast<std::ptrdiff_t>(d(rng)));
  };
  // Two layouts of the same sheet in one revision (another column order, a repeated header, a missing one),
  // texts that read as numbers and texts that do not, so that positions, repeats and coercion all count.
  const auto tables = std::vector<std::shared_ptr<const HeaderTable>>{
      std::make_shared<const HeaderTable>(std::vector<std::string>{"Поз", "Масса", "Кол.", "Покрытие"}),
      std::make_shared<const HeaderTable>(std::vector<std::string>{"Кол.", "Поз", "Масса", "Кол."}),
  };
  const auto make_items = [&](std::size_t n) {
    ItemList items;
    for (std::size_t i = 0; i < n; ++i) {
      const FieldMap attrs{{"mark", pick({"A", "B", "", " A "})},
                           {"quantity", pick({1, "2", Value()})},
                           {"weight_total", pick({10.0, 10.0004, "10,5", 12})},
                           {"coating_type", pick({"ПФ", "", Value()})},
                           {"revision", pick({"1", "2"})}};
      // Even rows use the first layout and odd rows draw either one, so a revision mixes both. The
      // second layout has "Кол." twice and no "Покрытие", which makes a column position valid for
      // its own table alone.
      const auto& table = tables[i % 2 == 0 ? 0 : pick({0, 1}).as_int()];
      std::vector<Value> cells;
      for (std::size_t c = 0; c < table->headers().size(); ++c) {
        // "1 000", "1000" and 1000 are different spellings that may or may not count as one
        // number, depending on the field. Both ways of reading have to treat them alike.
        cells.push_back(pick({"p1", "1 000", "1000", 1000, "2,50", 2.5, "x", "", Value()}));
      }
      items.push_back(std::make_shared<const MarkItem>(attrs, static_cast<std::int64_t>(i + 1),
                                                       RawFields::from_columns(table, cells)));
    }
    return items;
  };
  // An empty selection means the items' default fields. The last one mixes headers with attribute
  // names, repeats "Кол." and asks for a name that exists nowhere.
  const std::vector<std::vector<std::string>> selections = {
      {}, {"Масса", "Кол."}, {"Кол.", "quantity", "Масса", "Кол.", "Нет такого", "Покрытие", "weight_total"}};
  std::size_t changed = 0;
  for (int round = 0; round < 200; ++round) {
    std::uniform_int_distribution<std::size_t> size(0, 12);
    const ItemList old_items = make_items(size(rng));
    const ItemList new_items = make_items(size(rng));
    const std::vector<std::string>& selected = selections[static_cast<std::size_t>(round) % selections.size()];
    // The selection changes with a period of three and the key fields with a period of two, so all
    // six combinations come up.
    const std::vector<std::string> keys = round % 2 ? std::vector<std::string>{"Поз"} : std::vector<std::string>{};
    const auto run = [&](const ItemList& o, const ItemList& n) {
      BOMComparator cmp;
      cmp.load_revision(o, 1, keys);
      cmp.load_revision(n, 2, keys);
      return cmp.compare(selected);
    };
    const auto wrap = [](const ItemList& items) {
      ItemList out;
      // Each wrapper is a new object with its own address. Its results have to pass through
      // unwrapped() before describe() can compare them with those of the plain items.
      for (const ItemPtr& it : items) out.push_back(std::make_shared<const MapOnlyItem>(it));
      return out;
    };
    const ComparisonResult by_position = run(old_items, new_items);
    const ComparisonResult by_map = run(wrap(old_items), wrap(new_items));
    ASSERT_EQ(describe(by_position.added), describe(unwrapped(by_map.added))) << "round " << round;
    ASSERT_EQ(describe(by_position.removed), describe(unwrapped(by_map.removed))) << "round " << round;
    ASSERT_EQ(describe(by_position.changed), describe(unwrapped(by_map.changed))) << "round " << round;
    ASSERT_EQ(describe(by_position.unchanged), describe(unwrapped(by_map.unchanged))) << "round " << round;
    changed += by_position.changed.size();
  }
  // Guards against data in which nothing ever changed, where the two ways of reading would agree
  // trivially.
  EXPECT_GT(changed, 50u);
}

// ---- Crossing a process boundary -----------------------------------------------------------------------------

// An item kind that can be archived, registered the way the real item kinds are.
class WireItem : public BomItem {
 public:
  // The archive needs a default constructor to create the object before it fills in the fields.
  WireItem() = default;
  explicit WireItem(FieldMap attributes) : attributes_(std::move(attributes)) {}
  Value get_attribute(std::string_view name) const override {
    const Value* v = attributes_.find(std::string(name));
    return v ? *v : Value();
  }
  // A constant, the same before and after archiving, since it is not part of the archived data.
  std::int64_t row_number() const override { return 3; }
  const RawFields& raw_fields() const override { return raw_; }
  const std::vector<std::string>& raw_headers() const override { return headers_; }
  // Ignores the selection: all attributes are compared.
  FieldMap get_significant_fields(const std::vector<std::string>*) const override { return attributes_; }

  template <class Archive>
  void serialize(Archive& ar) {
    // Only the attributes are written. The raw cells and headers are empty in this class, so a
    // restored item loses nothing.
    ar(attributes_);
  }

 private:
  FieldMap attributes_;
  RawFields raw_;
  std::vector<std::string> headers_;
};

}  // namespace
}  // namespace zelpan

// Lets cereal save and load this type through a pointer to the base class. The macro has to stand
// outside any namespace, which is why both are closed above, and after the include of the archive
// it is meant for. The relation to BomItem is given separately because serialize() does not
// mention the base class.
CEREAL_REGISTER_TYPE(zelpan::WireItem)
CEREAL_REGISTER_POLYMORPHIC_RELATION(zelpan::BomItem, zelpan::WireItem)

namespace zelpan {
namespace {

TEST_F(MatchingTest, ResultSurvivesABinaryArchive) {
  BOMComparator cmp;
  // The declared return type turns the result into a pointer to the base item, so the archive goes
  // through the polymorphic path.
  const auto wire = [](FieldMap attrs) -> ItemPtr { return std::make_shared<const WireItem>(std::move(attrs)); };
  cmp.load_revision({wire({{"mark", "A"}, {"Масса", 10.0}}), wire({{"mark", "B"}})}, 1);
  // Gives one changed, one removed and one added item: A goes from 10.0 to 12.5, B is missing and
  // C is new.
  cmp.load_revision({wire({{"mark", "A"}, {"Масса", 12.5}}), wire({{"mark", "C"}, {"profile_id", "km_kmd"}})}, 2);
  const ComparisonResult r = cmp.compare();
  ASSERT_EQ(r.changed.size(), 1u);

  std::stringstream bytes;
  {
    // The archive gets its own scope because cereal guarantees that everything is written only
    // once the output archive is destroyed. Reading starts after that.
    cereal::BinaryOutputArchive out(bytes);
    out(r);
  }
  ComparisonResult back;
  {
    cereal::BinaryInputArchive in(bytes);
    in(back);
  }
  EXPECT_EQ(back.stats, r.stats);
  ASSERT_EQ(back.removed.size(), 1u);
  EXPECT_EQ(back.removed[0].key, "B");
  EXPECT_EQ(back.removed[0].status, "removed");
  // The restored items are new objects, so they are compared by attribute values and not by
  // address.
  EXPECT_EQ(back.removed[0].item->get_attribute("mark"), Value("B"));
  ASSERT_EQ(back.changed.size(), 1u);
  const ComparisonEntry& e = back.changed[0];
  EXPECT_EQ(e.status, "changed");
  EXPECT_EQ(e.mark_display, "A");
  ASSERT_TRUE(e.item_old && e.item_new);
  EXPECT_EQ(e.item_old->get_attribute("Масса"), Value(10.0));
  EXPECT_EQ(e.item_new->get_attribute("Масса"), Value(12.5));
  // A null pointer must come back as null, since it is part of what marks an entry as changed.
  EXPECT_EQ(e.item, nullptr);
  ASSERT_EQ(e.changes.size(), 1u);
  EXPECT_EQ(e.changes[0]->diff, Value(2.5));
  ASSERT_TRUE(e.changes[0]->semantic && e.changes[0]->semantic_event);
  // Both sides are dereferenced to compare contents. The restored meaning is a separate object, so
  // comparing the pointers would fail.
  EXPECT_EQ(*e.changes[0]->semantic, *r.changed[0].changes[0]->semantic);
  EXPECT_EQ(*e.changes[0]->semantic_event, *r.changed[0].changes[0]->semantic_event);
  ASSERT_EQ(back.added.size(), 1u);
  EXPECT_EQ(back.added[0].item->get_attribute("profile_id"), Value("km_kmd"));
}

}  // namespace
}  // namespace zelpan
