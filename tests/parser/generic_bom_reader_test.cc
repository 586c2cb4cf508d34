// The generic reader over generated workbooks: where it finds the header row, which rows it reads, how it
// builds the key text and the items, what it asks and remembers, and its orderly failures.
#include "parser/generic_bom_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "models/mark_item.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::Row;

// An empty cell for row literals. It writes nothing to the sheet but still takes up its place in
// the row, so the cells after it keep their column letters.
const Value e;

// Sheet rows by row number; a row not listed is absent from the file.
using Rows = std::map<std::int64_t, Row>;

// The sheet data of `rows`: texts as inline strings (kept exactly, white space included), numbers as stored
// number texts (so 1.0 stays a floating-point number).
std::string sheet_data(const Rows& rows) {
  std::string out;
  // The map iterates in ascending row number, so rows reach the sheet in order even when a test
  // adds a late row first.
  for (const auto& [r, cells] : rows) {
    out += "<row r=\"" + std::to_string(r) + "\">";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Value& v = cells[c];
      // `c` counts from 0 and columns from 1: cell 0 of row 2 is "A2". The explicit reference lets
      // a skipped cell leave a gap without shifting its neighbours.
      const std::string ref = xlsx::column_letter(static_cast<std::int64_t>(c + 1)) + std::to_string(r);
      // Value("") is text, so it is written as a cell holding an empty string, whereas an empty
      // Value gets no cell at all. Tests use both forms.
      if (v.is_text()) {
        out += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + testing::xml_escape(v.as_text()) +
               "</t></is></c>";
      } else if (v.is_number()) {
        out += "<c r=\"" + ref + "\"><v>" + to_text(v) + "</v></c>";
      }
    }
    out += "</row>";
  }
  return out;
}

// `count` cells: `first` as given, the rest empty.
Row padded(Row first, std::size_t count) {
  // Also cuts a row longer than `count`. After padded({}, 20) the next emplace_back lands in
  // column 21.
  first.resize(count);
  return first;
}

// Headers "h1" ... "hN".
Row numbered_headers(int n) {
  Row row;
  // Numbering from 1 makes each header name its own column: "h21" stands in column 21.
  for (int i = 1; i <= n; ++i) row.emplace_back("h" + std::to_string(i));
  return row;
}

// The window's key services as a test sets them: the dialog's answer is a function of the header list;
// every call is recorded.
class FakeChooser : public KeyFieldChooser {
 public:
  // Must be set before a read that gets as far as the dialog: calling an empty std::function
  // throws std::bad_function_call.
  std::function<KeyFieldsAnswer(const std::vector<std::string>&)> answer;
  // Returned whatever the headers are, so a test can recommend fields independently of the sheet.
  std::vector<std::string> recommended{"Марка"};

  std::vector<std::string> recommended_key_fields(std::string_view profile_id,
                                                  const std::vector<std::string>& headers) override {
    // Goes into the same list as the dialog calls, so a test can check the order of the two as
    // well as their arguments.
    calls.push_back("recommended " + std::string(profile_id) + " " + join(headers, ","));
    return recommended;
  }
  KeyFieldsAnswer ask_key_fields(const std::vector<std::string>& headers,
                                 const std::vector<std::string>& default_fields, std::string_view revision_name,
                                 std::string_view profile_id) override {
    // The defaults are part of the text, which shows whether the recommended fields arrive in the
    // dialog.
    calls.push_back("ask " + join(headers, ",") + " defaults " + join(default_fields, ",") + " " +
                    std::string(revision_name) + " " + std::string(profile_id));
    return answer(headers);
  }
  void persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                          const std::vector<std::string>& key_fields) override {
    // Kept apart from `calls`, so the size of this list is the number of times a key was
    // remembered.
    persisted.push_back(std::string(profile_id) + " " + join(headers, ",") + " key " + join(key_fields, ","));
  }

  std::vector<std::string> calls;
  std::vector<std::string> persisted;
};

using Answer = std::function<KeyFieldsAnswer(const std::vector<std::string>&)>;
// The lambda holds its own copy of `fields`, since the parameter is gone when the reader asks. The
// fields are returned in the given order and not checked against the headers.
Answer key(std::vector<std::string> fields) {
  return [fields](const std::vector<std::string>&) { return KeyFieldsAnswer{fields, false}; };
}
const Answer kCancel = [](const std::vector<std::string>&) { return KeyFieldsAnswer{}; };
// Every header comes back as a field, so the list alone would look like a usable key; only the
// flag tells it apart from the answers of key().
const Answer kMonitorColumns = [](const std::vector<std::string>& headers) {
  return KeyFieldsAnswer{headers, true};
};

// (sheet row, mark) of each item.
using Marks = std::vector<std::pair<std::int64_t, std::string>>;

// Goes through get_attribute, so no cast to the item type is needed. Item order is kept, which
// makes a comparison check the order too.
Marks marks_of(const GenericBomRead& read) {
  Marks out;
  for (const ItemPtr& item : read.items) out.emplace_back(item->row_number(), to_text(item->get_attribute("mark")));
  return out;
}

// The cases fill this by position, so the order of the fields matters.
struct ReadCase {
  std::string label;
  std::function<void(const fs::path&)> write;
  Answer answer;
  Marks items;
  // Empty with no expected error means the headers are not compared, not that none are expected.
  std::vector<std::string> headers;
  std::string error;  // after the revision name; empty: none
  bool remembered;    // the key was remembered
};

// `rows` is captured by copy because the workbook is written later, in the loop over the cases,
// when the argument no longer exists.
std::function<void(const fs::path&)> sheet(const Rows& rows) {
  return [rows](const fs::path& p) { testing::write_sheet_workbook(p, sheet_data(rows)); };
}

// Rows `from` to `to` holding `row` each.
Rows& fill(Rows& rows, std::int64_t from, std::int64_t to, const Row& row) {
  // Both ends are included, and rows already present in the range are replaced.
  for (std::int64_t r = from; r <= to; ++r) rows[r] = row;
  return rows;
}

TEST(GenericBomReaderTest, ReadsEachLayoutAsItsRulesSay) {
  const Row mark_qty = {Value("Марка"), Value("Кол-во")};
  std::vector<ReadCase> cases;
  cases.push_back({"an empty sheet has no header row", sheet({}), key({"Марка"}), {}, {}, ": не найдена строка шапки.",
                   false});
  {
    Rows rows;
    fill(rows, 1, 40, {Value("Ведомость")});
    // With three filled cells this row would be the header if the search went one row further.
    rows[41] = {Value("Марка"), Value("Кол-во"), Value("Вес")};
    cases.push_back({"no row of the first 40 holds two filled cells", sheet(rows), key({"Марка"}), {}, {},
                     ": не найдена строка шапки.", false});
  }
  {
    Rows rows = {{1, mark_qty}, {2, {Value("Б-1"), Value(2)}}};
    // Five filled cells beat the two of row 1, so only the row limit keeps it from being the
    // header. Rows 3 to 40 are empty, which ends the data long before it.
    rows[41] = {Value("A"), Value("B"), Value("C"), Value("D"), Value("E")};
    cases.push_back({"a better filled row below row 40 is neither header nor read after 20 empty rows", sheet(rows),
                     key({"Марка"}), {{2, "Б-1"}}, {"Марка", "Кол-во"}, "", true});
  }
  // Rows 2, 3 and 4 hold two filled cells each and row 1 only one, so the tie goes to row 2 and
  // data starts at row 3.
  cases.push_back({"of equally filled rows the upper is the header, rows above it are no data",
                   sheet({{1, {Value("Ведомость КМД")}},
                          {2, mark_qty},
                          {3, {Value("Б-1"), Value(2)}},
                          {4, {Value("Б-2"), Value(3)}}}),
                   key({"Марка"}),
                   {{3, "Б-1"}, {4, "Б-2"}},
                   {"Марка", "Кол-во"},
                   "",
                   true});
  // Both rows have two cells and the upper one wins, so white space counts as filled in the
  // search. The headers are blank only once trimmed, hence a different error from that of a
  // missing header row.
  cases.push_back({"a header row of white space alone is empty",
                   sheet({{1, {Value("  "), Value("\t")}}, {2, {Value("Б-1"), Value(2)}}}), key({"Марка"}), {}, {},
                   ": пустая шапка.", false});
  // The keys "12" and "0" pick columns B and D, giving "3 | 5". The 0 shows that a zero is a
  // header and not a blank.
  cases.push_back({"numbers in the header row are headers in their text form; cells are trimmed",
                   sheet({{1, {Value(" Марка "), Value(12), Value(2.5), Value(0)}},
                          {2, {Value("Б-1"), Value(3), Value("x"), Value(5)}}}),
                   key({"12", "0"}),
                   {{2, "3 | 5"}},
                   {"Марка", "12", "2.5", "0"},
                   "",
                   true});
  cases.push_back({"a cancelled key dialog remembers nothing", sheet({{1, mark_qty}, {2, {Value("Б-1"), Value(2)}}}),
                   kCancel, {}, {}, ": выбор состава ключа отменён.", false});
  cases.push_back({"monitor columns confirmed in the key dialog are no key",
                   sheet({{1, mark_qty}, {2, {Value("Б-1"), Value(2)}}}), kMonitorColumns, {}, {},
                   ": выбор состава ключа отменён.", false});

  // The row under the header as a row of column numbers.
  const Row ten = numbered_headers(10);
  // Stands in row 3 in the cases below, to show that reading goes on after the row under the
  // header.
  const Row data = {Value("Б-9")};
  cases.push_back({"four column numbers under the header are skipped",
                   sheet({{1, numbered_headers(4)}, {2, {Value(1), Value(2), Value(3), Value(4)}}, {3, data}}),
                   key({"h1"}), {{3, "Б-9"}}, {"h1", "h2", "h3", "h4"}, "", true});
  // All filled cells are numbers here, so the share is met and the count alone makes the row data:
  // three are too few, four are enough.
  cases.push_back({"three column numbers are data",
                   sheet({{1, numbered_headers(3)}, {2, {Value(1), Value(2), Value(3)}}, {3, data}}), key({"h1"}),
                   {{2, "1"}, {3, "Б-9"}}, {"h1", "h2", "h3"}, "", true});
  // This case and the next fix the share: 7 of 10 is enough, 6 of 10 is not, though both have more
  // than four numbers.
  cases.push_back({"seven numbers among ten filled cells are skipped",
                   sheet({{1, ten},
                          {2,
                           {Value(1), Value(2), Value(3), Value(4), Value(5), Value(6), Value(7), Value("a"),
                            Value("b"), Value("c")}},
                          {3, data}}),
                   key({"h1"}), {{3, "Б-9"}}, {}, "", true});
  cases.push_back({"six numbers among ten filled cells are data",
                   sheet({{1, ten},
                          {2,
                           {Value(1), Value(2), Value(3), Value(4), Value(5), Value(6), Value("a"), Value("b"),
                            Value("c"), Value("d")}},
                          {3, data}}),
                   key({"h1"}), {{2, "1"}, {3, "Б-9"}}, {}, "", true});
  // None of the four counts, so the row is data. Its key text "1.0" also shows that the stored
  // form of the number is kept.
  cases.push_back({"1.0, 1000, a digit with a letter and 1234 are no column numbers",
                   sheet({{1, numbered_headers(4)}, {2, {Value(1.0), Value(1000), Value("1a"), Value("1234")}}, {3, data}}),
                   key({"h1"}), {{2, "1.0"}, {3, "Б-9"}}, {}, "", true});
  {
    // Counted there, the five numbers would make it a numbering row.
    Row right = padded({}, 20);
    // The numbers 1 to 5 land in columns 21 to 25, behind twenty empty cells. The row is still
    // read as data, and "h21" gives the key "1".
    for (int i = 1; i <= 5; ++i) right.emplace_back(i);
    cases.push_back({"numbers right of column 20 are not looked at", sheet({{1, numbered_headers(25)}, {2, right}}),
                     key({"h21"}), {{2, "1"}}, {}, "", true});
  }
  // Rows 2 and 3 are alike, but only row 2 is dropped; row 3 becomes an item with the key "1".
  cases.push_back({"at most one numbering row is skipped",
                   sheet({{1, numbered_headers(4)},
                          {2, {Value(1), Value(2), Value(3), Value(4)}},
                          {3, {Value(1), Value(2), Value(3), Value(4)}}}),
                   key({"h1"}), {{3, "1"}}, {}, "", true});

  // Empty rows.
  {
    Rows rows = {{1, mark_qty}, {2, {Value("А-1")}}, {22, {Value("Б-1")}}};  // rows 3 to 21: 19 empty rows
    cases.push_back({"nineteen empty rows between two blocks", sheet(rows), key({"Марка"}), {{2, "А-1"}, {22, "Б-1"}},
                     {}, "", true});
  }
  {
    // Rows 3 to 22 are empty: one holds a value only in a column without a header, which is not looked at.
    Rows rows = {{1, mark_qty}, {2, {Value("А-1")}}, {10, {e, e, Value("примечание")}}, {23, {Value("Б-1")}}};
    cases.push_back({"twenty empty rows end the data", sheet(rows), key({"Марка"}), {{2, "А-1"}}, {}, "", true});
  }
  {
    // A blank header cell holding white space is no empty row: it resets the count and gives no item.
    Rows rows = {{1, mark_qty}, {2, {Value("А-1")}}, {12, {e, Value(" ")}}, {30, {Value("Б-1")}}};
    cases.push_back({"a row of white space resets the empty-row count", sheet(rows), key({"Марка"}),
                     {{2, "А-1"}, {30, "Б-1"}}, {}, "", true});
  }

  // Key texts.
  const Row mark_pos = {Value("Марка"), Value("Поз")};
  // Row 2 has no mark, so its key is the trimmed "P-1" with no separator. Both parts of row 4 are
  // blank after trimming, so it gives no item.
  const Rows two_keys = {{1, mark_pos},
                         {2, {e, Value(" P-1 ")}},
                         {3, {Value("Б-1"), Value("P-2")}},
                         {4, {Value(" "), Value("")}},
                         {5, {Value("Б-3"), e}}};
  cases.push_back({"two key fields: parts joined, empty parts left out", sheet(two_keys), key({"Марка", "Поз"}),
                   {{2, "P-1"}, {3, "Б-1 | P-2"}, {5, "Б-3"}}, {"Марка", "Поз"}, "", true});
  // Same rows, fields swapped: row 3 becomes "P-2 | Б-1", so the order comes from the answer and
  // not from the columns.
  cases.push_back({"key parts follow the dialog's order", sheet(two_keys), key({"Поз", "Марка"}),
                   {{2, "P-1"}, {3, "P-2 | Б-1"}, {5, "Б-3"}}, {}, "", true});
  cases.push_back({"a header standing twice is listed twice and keyed by its right-most cell",
                   sheet({{1, {Value("Марка"), Value("Кол-во"), Value("Кол-во")}},
                          {2, {Value("Б-1"), Value(2), Value(5)}}}),
                   key({"Кол-во"}), {{2, "5"}}, {"Марка", "Кол-во", "Кол-во"}, "", true});
  // Together with the next case: remembering the key depends on the header and the answer, not on
  // whether any item results.
  cases.push_back({"a header row that is the last row gives nothing, and remembers the key", sheet({{1, mark_qty}}),
                   key({"Марка"}), {}, {"Марка", "Кол-во"}, "", true});
  cases.push_back({"rows without a key part give nothing, and remember the key",
                   sheet({{1, mark_qty}, {2, {e, Value(2)}}, {3, {e, Value(3)}}}), key({"Марка"}), {}, {}, "", true});
  {
    Row wide = numbered_headers(102);
    // Row 2 has values only in columns 101 and 102, past the limit. The expected header list,
    // ending at "h100", checks the cut itself.
    Row beyond = padded({}, 100);
    beyond.emplace_back("Б-101");
    beyond.emplace_back("Б-102");
    std::vector<std::string> hundred;
    for (int i = 1; i <= 100; ++i) hundred.push_back("h" + std::to_string(i));
    cases.push_back({"nothing right of column 100 is a header or read",
                     sheet({{1, wide}, {2, beyond}, {3, padded({Value("Б-1")}, 102)}}), key({"h1"}), {{3, "Б-1"}},
                     hundred, "", true});
  }
  cases.push_back({"a formula without a stored result reads as an empty cell",
                   [](const fs::path& p) {
                     // Formulas are written as raw XML because sheet_data only makes texts and
                     // numbers. A2 has no stored value, so row 2 lacks its key part and gives no
                     // item despite the 5 in B2; A3 has one, and its stored text is the key.
                     testing::write_sheet_workbook(
                         p, sheet_data({{1, {Value("Марка"), Value("Сумма")}}}) +
                                R"(<row r="2"><c r="A2"><f>C2&amp;"x"</f></c><c r="B2"><v>5</v></c></row>)"
                                R"(<row r="3"><c r="A3" t="str"><f>"Б-"&amp;3</f><v>Б-3</v></c></row>)");
                   },
                   key({"Марка"}), {{3, "Б-3"}}, {"Марка", "Сумма"}, "", true});

  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new directory and a new chooser for each case keep files and recorded calls from carrying
    // over.
    testing::TempDir dir;
    const fs::path path = dir / "rev.xlsx";
    c.write(path);
    FakeChooser chooser;
    chooser.answer = c.answer;
    testing::LogCapture log;
    const GenericBomRead read = GenericBomReader(chooser, log.logger()).read(path.string(), "Rev01");
    // Checked for failing cases too: there the expected list is empty, so an error must come
    // without items.
    EXPECT_EQ(marks_of(read), c.items);
    if (c.error.empty()) {
      EXPECT_EQ(read.errors, std::vector<std::string>{});
      if (!c.headers.empty()) {
        EXPECT_EQ(read.headers, c.headers);
      }
    } else {
      EXPECT_EQ(read.errors, std::vector<std::string>{"Rev01" + c.error});
      EXPECT_TRUE(read.headers.empty());
    }
    EXPECT_EQ(chooser.persisted.size(), c.remembered ? 1u : 0u);
  }
}

// The items themselves, what the reader asks and remembers, and its log line.
TEST(GenericBomReaderTest, ItemsCarryTheKeyRowAndRawCellsAndTheKeyIsAskedForAndRemembered) {
  testing::TempDir dir;
  const fs::path path = dir / "rev.xlsx";
  // Column C has no header but holds "x" in row 2, and "Кол-во" stands in both B and D. This one
  // sheet covers the gap and the repeated header.
  testing::write_sheet_workbook(path, sheet_data({{1, {Value("Марка"), Value("Кол-во"), e, Value("Кол-во")}},
                                                  {2, {Value("Б-1"), Value(2), Value("x"), e}},
                                                  {3, {Value("Б-2"), e, e, Value(7.5)}}}));
  FakeChooser chooser;
  // Differs from the answer below, so the defaults shown and the key chosen cannot be mistaken for
  // each other.
  chooser.recommended = {"Кол-во"};
  chooser.answer = key({"Марка", "Кол-во"});
  testing::LogCapture log;
  const GenericBomRead read = GenericBomReader(chooser, log.logger()).read(path.string(), "Rev02");

  EXPECT_EQ(chooser.calls, (std::vector<std::string>{"recommended generic Марка,Кол-во,Кол-во",
                                                     "ask Марка,Кол-во,Кол-во defaults Кол-во Rev02 generic"}));
  // What is stored is the dialog's answer, not the recommendation.
  EXPECT_EQ(chooser.persisted, std::vector<std::string>{"generic Марка,Кол-во,Кол-во key Марка,Кол-во"});
  ASSERT_EQ(read.items.size(), 2u);
  const auto* first = dynamic_cast<const MarkItem*>(read.items[0].get());
  const auto* second = dynamic_cast<const MarkItem*>(read.items[1].get());
  // The cast gives null for another item type, so the test must stop here before the pointers are
  // used.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->mark, "Б-1");  // the right-most "Кол-во" is empty in row 2
  EXPECT_EQ(second->mark, "Б-2 | 7.5");
  EXPECT_EQ(first->row, 2);
  EXPECT_EQ(first->raw_headers(), read.headers);
  // Three headers give two fields: the repeated name is held once, and the "x" under no header is
  // left out.
  ASSERT_EQ(first->raw_fields().size(), 2u);
  EXPECT_EQ(first->raw_fields().key_at(0), "Марка");
  EXPECT_EQ(*first->raw_fields().find("Марка"), Value("Б-1"));
  // The field is present with an empty value. The 2 in column B does not fill in for the empty
  // right-most cell.
  EXPECT_EQ(*first->raw_fields().find("Кол-во"), e);
  // The raw field stays a number, while the same cell is text inside the key.
  EXPECT_EQ(*second->raw_fields().find("Кол-во"), Value(7.5));
  // Only the key text is taken: every other attribute keeps its default.
  EXPECT_EQ(first->quantity, 0);
  EXPECT_EQ(first->dp, "");
  EXPECT_EQ(first->raw_fields().table(), second->raw_fields().table());

  EXPECT_EQ(log.find(spdlog::level::info, "Генерик-парсер"),
            std::vector<std::string>{"Генерик-парсер (Rev02): 2 строк, key_fields=['Марка', 'Кол-во']"});
}

TEST(GenericBomReaderTest, AFileThatIsNoWorkbookCannotBeOpened) {
  testing::TempDir dir;
  const fs::path path = dir / "notes.xlsx";
  // The file exists and has the usual extension, so the failure comes from its content.
  testing::write_bytes(path, "Марка;Кол-во\n");
  FakeChooser chooser;
  // Not expected to be used. If the reader did ask, the check on `calls` would fail instead of an
  // empty function throwing.
  chooser.answer = key({"Марка"});
  testing::LogCapture log;
  const GenericBomRead read = GenericBomReader(chooser, log.logger()).read(path.string(), "Rev01");
  ASSERT_EQ(read.errors.size(), 1u);
  const std::string prefix = "Rev01: не удалось открыть: ";
  EXPECT_TRUE(starts_with(read.errors[0], prefix)) << read.errors[0];
  // The reason after the prefix may have any wording, but it must not be empty.
  EXPECT_GT(read.errors[0].size(), prefix.size());
  // A failed opening ends the read before the chooser is called at all.
  EXPECT_TRUE(read.items.empty() && read.headers.empty() && chooser.calls.empty());
}

}  // namespace
}  // namespace zelpan
