// The window's own reading of a revision over stand-in readers: which readers run in which order, what each
// outcome makes of the parsed revision, and which errors pass and which are swallowed. A last test runs the
// program's own readers on a workbook only the generic reader can read.
#include "parser/revision_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "parser/compat.h"
#include "parser/profile_registry.h"
#include "support/fake_bom_item.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;

// Leaves everything but the id and the name at BOMProfile's defaults. The id may differ from the
// key a reading is stored under: detection is stored under "" but can return a profile called
// km_kmd.
ProfilePtr profile(const std::string& id, const std::string& name) {
  auto p = std::make_shared<BOMProfile>();
  p->profile_id = id;
  p->name = name;
  return p;
}

// Marks run from M-0 to M-(n-1), so rows(3) holds M-0, M-1 and M-2. The tests compare mostly the
// count, so giving each reading its own number of rows shows which one was used.
ItemList rows(std::size_t n) {
  ItemList items;
  for (std::size_t i = 0; i < n; ++i) items.push_back(testing::fake_item({{"mark", Value("M-" + std::to_string(i))}}));
  return items;
}

// Readers whose every answer a test sets. A profile reading is looked up by the profile's id ("" for
// detection); a missing entry reads no rows. Every call is recorded.
class StubReaders : public RevisionReaders {
 public:
  bool profile_reader = true;
  // Only membership counts here, since the lookup searches by id. The order in which profiles are
  // retried comes from parse_bom_file, not from this list.
  std::vector<std::string> registered = {"kmd_mto_aveva", "km_kmd_simple", "km_kmd"};
  std::map<std::string, ProfileReading> readings;
  // Optional because "" is a real value here, meaning detection. An unset optional equals no
  // string, not even the empty one, so by default no reading throws.
  std::optional<std::string> profile_throws;  // the id whose reading throws
  bool fixed_layout_reader = true;
  FixedLayoutReading fixed;
  bool fixed_throws = false;
  GenericBomRead generic;
  bool generic_throws = false;
  // Holds "detect" or a profile id, "legacy" and "generic", in call order. Registry lookups and
  // the two has_ questions leave no entry, so a skipped profile shows as a gap in the expected
  // list.
  std::vector<std::string> calls;

  bool has_profile_reader() const override { return profile_reader; }
  ProfilePtr registered_profile(std::string_view id) const override {
    // An unknown id is reported by an exception, not by a null pointer, so the code under test has
    // to catch ProfileNotFound to go on to the next retry.
    if (std::find(registered.begin(), registered.end(), id) == registered.end()) {
      throw ProfileNotFound(std::string(id));
    }
    return profile(std::string(id), "Профиль " + std::string(id));
  }
  ProfileReading read_with_profile(const std::string&, const std::string&, const ProfilePtr& p) override {
    const std::string id = p ? p->profile_id : "";
    // Recorded before the throw below, so a reading that fails still appears in the list. The
    // other two readers keep the same order.
    calls.push_back(p ? id : "detect");
    if (profile_throws == id) throw std::runtime_error("книга не читается");
    const auto it = readings.find(id);
    // An id with no entry gives an empty reading with no rows, headers, errors or profile. That is
    // how a case says "this profile did not fit" without setting anything.
    return it == readings.end() ? ProfileReading{} : it->second;
  }
  bool has_fixed_layout_reader() const override { return fixed_layout_reader; }
  FixedLayoutReading read_fixed_layout(const std::string&, const std::string&) override {
    calls.push_back("legacy");
    if (fixed_throws) throw std::runtime_error("поломка");
    return fixed;
  }
  GenericBomRead read_generic(const std::string&, const std::string&) override {
    calls.push_back("generic");
    if (generic_throws) throw std::runtime_error("диалог ключа");
    return generic;
  }
};

struct Expected {
  std::vector<std::string> calls;
  std::string confidence;
  std::optional<std::string> profile_id;
  std::optional<std::string> profile_name;
  std::vector<std::string> errors;
  std::size_t items;
  // True in the cases where a profile reading supplied the rows, false where the fixed-layout or
  // generic reader did. With no items there is nothing to check it against.
  bool adapted;  // the items are adapter views
};

// set_up changes a freshly made StubReaders, so a case lists only its differences from the
// defaults: both optional readers present, three registered profiles, and no rows from any reader.
struct ReadersCase {
  std::string label;
  std::function<void(StubReaders&)> set_up;
  Expected expected;
};

TEST(WindowReadersTest, TriesTheReadersInOrderAndDescribesWhatRead) {
  const std::vector<ReadersCase> cases = {
      {"detection reads: its profile, high",
       [](StubReaders& r) { r.readings[""] = {rows(3), {"марка"}, {}, profile("km_kmd", "КМ/КМД")}; },
       {{"detect"}, "high", "km_kmd", "КМ/КМД", {}, 3, true}},
      {"the first retry that reads ends the retries",
       [](StubReaders& r) {
         // Detection's complaint must vanish once a retry succeeds: the expected errors are empty,
         // because they come from the reading that was used.
         r.readings[""] = {{}, {}, {"Rev02: не удалось определить тип ведомости."}, nullptr};
         r.readings["kmd_mto_aveva"] = {rows(2), {"mark"}, {}, profile("kmd_mto_aveva", "KMD/MTO")};
         // Bait for a retry loop that does not stop. If km_kmd were read as well, the call list
         // would grow and the count could become 9 instead of 2.
         r.readings["km_kmd"] = {rows(9), {}, {}, profile("km_kmd", "КМ/КМД")};
       },
       {{"detect", "kmd_mto_aveva"}, "high", "kmd_mto_aveva", "KMD/MTO", {}, 2, true}},
      {"the simple list is the second retry",
       [](StubReaders& r) {
         // kmd_mto_aveva is registered but has no reading, so it is called, yields no rows and the
         // next id is tried. Having no rows is what moves the search on, even without an error.
         r.readings["km_kmd_simple"] = {rows(4), {}, {}, profile("km_kmd_simple", "КМ/КМД — Простая ВОМ")};
       },
       {{"detect", "kmd_mto_aveva", "km_kmd_simple"}, "high", "km_kmd_simple", "КМ/КМД — Простая ВОМ", {}, 4, true}},
      {"a retry profile the registry does not hold is skipped",
       [](StubReaders& r) {
         // The first two retry ids now throw ProfileNotFound. They are passed over without a
         // reading, so the calls go from "detect" straight to "km_kmd".
         r.registered = {"km_kmd"};
         r.readings["km_kmd"] = {rows(1), {}, {}, profile("km_kmd", "КМ/КМД")};
       },
       {{"detect", "km_kmd"}, "high", "km_kmd", "КМ/КМД", {}, 1, true}},
      {"a doubtful message in capitals makes it low",
       [](StubReaders& r) {
         // The rows are still accepted and no retry follows. Only the confidence drops, and the
         // message is kept with its capitals unchanged.
         r.readings[""] = {rows(1), {}, {"Rev02: колонка ПРОВЕРЕНО НЕУВЕРЕННО"}, profile("x", "Икс")};
       },
       {{"detect"}, "low", "x", "Икс", {"Rev02: колонка ПРОВЕРЕНО НЕУВЕРЕННО"}, 1, true}},
      {"no active profile: auto", [](StubReaders& r) { r.readings[""] = {rows(1), {}, {}, nullptr}; },
       {{"detect"}, "high", "auto", "auto", {}, 1, true}},
      {"a profile without a name is named by its id",
       [](StubReaders& r) { r.readings[""] = {rows(1), {}, {}, profile("custom", "")}; },
       {{"detect"}, "high", "custom", "custom", {}, 1, true}},
      {"no profile reading reads: legacy, with the fixed-layout reader's messages only",
       [](StubReaders& r) {
         // This message must not reach the result: after the fixed-layout reader succeeds, only
         // its own line about row 9 is expected.
         r.readings[""] = {{}, {}, {"Rev02: профиль не найден"}, nullptr};
         r.fixed = {rows(5), {"Марка"}, {"Rev02: строка 9 пропущена"}};
       },
       {{"detect", "kmd_mto_aveva", "km_kmd_simple", "km_kmd", "legacy"},
        "legacy",
        std::nullopt,
        "legacy",
        {"Rev02: строка 9 пропущена"},
        5,
        false}},
      {"a raising fixed-layout reader falls through to the generic reader",
       [](StubReaders& r) {
         // The exception counts as a failed attempt. Its text does not enter the errors, which
         // stay empty when the generic reader then succeeds.
         r.fixed_throws = true;
         r.generic = {rows(12), {"A", "B"}, {}};
       },
       {{"detect", "kmd_mto_aveva", "km_kmd_simple", "km_kmd", "legacy", "generic"},
        "generic",
        std::nullopt,
        "generic",
        {},
        12,
        false}},
      {"a cancelled key dialog: none, with the generic reader's message alone",
       [](StubReaders& r) {
         // Both remaining readers return no rows but leave a message. The later one wins, so the
         // missing header row is not reported beside the cancelled dialog.
         r.fixed = {{}, {}, {"Rev02: не найдена строка шапки (Марка/DP/Кол-во)."}};
         r.generic = {{}, {}, {"Rev02: выбор состава ключа отменён."}};
       },
       {{"detect", "kmd_mto_aveva", "km_kmd_simple", "km_kmd", "legacy", "generic"},
        "none",
        std::nullopt,
        std::nullopt,
        {"Rev02: выбор состава ключа отменён."},
        0,
        false}},
      {"nothing read and no message: the window's own message", [](StubReaders&) {},
       {{"detect", "kmd_mto_aveva", "km_kmd_simple", "km_kmd", "legacy", "generic"},
        "none",
        std::nullopt,
        std::nullopt,
        {"Rev02: не удалось загрузить данные."},
        0,
        false}},
      {"without the profile reader the fixed-layout reader comes first",
       [](StubReaders& r) {
         // Without a profile reader neither detection nor the retries may run, although the
         // registry still holds the three profiles.
         r.profile_reader = false;
         r.fixed = {rows(2), {}, {}};
       },
       {{"legacy"}, "legacy", std::nullopt, "legacy", {}, 2, false}},
      {"without either reader the generic reader alone",
       [](StubReaders& r) {
         r.profile_reader = false;
         r.fixed_layout_reader = false;
         r.generic = {rows(1), {}, {}};
       },
       {{"generic"}, "generic", std::nullopt, "generic", {}, 1, false}},
  };
  for (const ReadersCase& c : cases) {
    SCOPED_TRACE(c.label);
    StubReaders readers;
    c.set_up(readers);
    testing::LogCapture log;
    const ParsedRevision parsed = parse_bom_file("/data/rev02.xlsx", "Rev02", readers, log.logger());
    const Expected& x = c.expected;
    // Comparing the whole list checks the order and also that no reader ran after the one that
    // succeeded.
    EXPECT_EQ(readers.calls, x.calls);
    EXPECT_EQ(parsed.confidence, x.confidence);
    EXPECT_EQ(parsed.profile_id, x.profile_id);
    EXPECT_EQ(parsed.profile_name, x.profile_name);
    EXPECT_EQ(parsed.errors, x.errors);
    // ASSERT, because the loop below would otherwise report on a wrong set of items. A mismatch
    // ends the test here, leaving the later cases unrun.
    ASSERT_EQ(parsed.items.size(), x.items);
    for (const ItemPtr& item : parsed.items) {
      EXPECT_EQ(dynamic_cast<const MarkItemAdapter*>(item.get()) != nullptr, x.adapted);
    }
    if (x.confidence == "none") {
      EXPECT_TRUE(parsed.headers.empty());
    }
  }
}

TEST(WindowReadersTest, TheFastPathGivesNothingWhereOnlyTheGenericReaderCouldRead) {
  StubReaders readers;
  // Each profile reading is empty and the fixed-layout reader has only a message. The full parse
  // would now turn to the generic reader; the fast path returns nullopt instead, and "generic" is
  // absent from the calls.
  readers.fixed = {{}, {}, {"Rev01: не найдена строка шапки (Марка/DP/Кол-во)."}};
  testing::LogCapture log;
  EXPECT_FALSE(parse_bom_file_fastpath("a.xlsx", "Rev01", readers, log.logger()).has_value());
  EXPECT_EQ(readers.calls, (std::vector<std::string>{"detect", "kmd_mto_aveva", "km_kmd_simple", "km_kmd", "legacy"}));

  // The header list is the record's own copy, the headers of the last profile reader made.
  readers.calls.clear();
  // km_kmd is the last retry, so detection and two other profiles are read without rows before
  // this one supplies the headers.
  readers.readings["km_kmd"] = {rows(1), {"марка", "dp"}, {}, profile("km_kmd", "КМ/КМД")};
  const std::optional<ParsedRevision> fast = parse_bom_file_fastpath("a.xlsx", "Rev01", readers, log.logger());
  ASSERT_TRUE(fast.has_value());
  EXPECT_EQ(fast->headers, (std::vector<std::string>{"марка", "dp"}));
}

TEST(WindowReadersTest, ProfileAndGenericReaderErrorsPassFixedLayoutErrorsAreLogged) {
  testing::LogCapture log;
  // "" makes detection fail at once. "km_kmd_simple" fails at the second retry, after two readings
  // that found nothing, so both the first call and the retry loop are covered.
  for (const std::string& failing : {std::string(""), std::string("km_kmd_simple")}) {
    SCOPED_TRACE(failing.empty() ? "detection" : failing);
    StubReaders readers;
    readers.profile_throws = failing;
    EXPECT_THROW(parse_bom_file("a.xlsx", "Rev01", readers, log.logger()), std::runtime_error);
    EXPECT_EQ(std::count(readers.calls.begin(), readers.calls.end(), "legacy"), 0);
    EXPECT_EQ(std::count(readers.calls.begin(), readers.calls.end(), "generic"), 0);
  }

  StubReaders readers;
  // Both exceptions have the same type, so EXPECT_THROW alone cannot tell them apart. The log
  // checks below show that the fixed-layout failure was swallowed first and the generic one got
  // out.
  readers.fixed_throws = true;
  readers.generic_throws = true;
  EXPECT_THROW(parse_bom_file("/data/rev01.xlsx", "Rev01", readers, log.logger()), std::runtime_error);
  // The log is shared with the loop above. Exactly one entry therefore also shows that failing
  // profile readings were not logged under this text.
  const std::vector<std::string> debug = log.find(spdlog::level::debug, "Legacy-парсер не справился: ");
  ASSERT_EQ(debug.size(), 1u);
  // The path ends the first line and the exception's text comes after it, which is why the text is
  // searched for separately.
  EXPECT_TRUE(debug[0].starts_with("Legacy-парсер не справился: /data/rev01.xlsx\n")) << debug[0];
  EXPECT_NE(debug[0].find("поломка"), std::string::npos);
  EXPECT_EQ(log.find(spdlog::level::info, "Стандартные парсеры не справились"),
            std::vector<std::string>{"Стандартные парсеры не справились — пробуем генерик: /data/rev01.xlsx"});
}

// The program's readers on a workbook of no known layout: every profile and the fixed layout read nothing,
// the generic reader reads it with the key it is given, and the workbook's shared strings are parsed once.
TEST(WindowReadersTest, TheProgramsReadersFallThroughToTheGenericReader) {
  testing::TempDir dir;
  const fs::path path = dir / "odd.xlsx";
  testing::write_workbook(path, {{Value("Позиция"), Value("Описание"), Value("Штук")},
                                 {Value("P-1"), Value("Лист"), Value(2)},
                                 {Value("P-2"), Value("Уголок"), Value(5)}});
  const ProfileRegistry registry;
  std::vector<std::string> asked;
  // The generic reading is passed in as a callback, so the test can answer the key question itself
  // instead of opening a dialog.
  StandardRevisionReaders readers(&registry, [&](const std::string& fn, const std::string& revision_name) {
    asked.push_back(revision_name);
    struct Key : KeyFieldChooser {
      std::vector<std::string> recommended_key_fields(std::string_view, const std::vector<std::string>&) override {
        return {};
      }
      KeyFieldsAnswer ask_key_fields(const std::vector<std::string>&, const std::vector<std::string>&,
                                     std::string_view, std::string_view) override {
        // Names the column that is to serve as the key. The test expects its cells to come back
        // under "mark", although the workbook has no column of that name.
        return {{"Позиция"}, false};
      }
      void persist_key_schema(std::string_view, const std::vector<std::string>&,
                              const std::vector<std::string>&) override {}
    } chooser;
    testing::LogCapture log;
    return GenericBomReader(chooser, log.logger()).read(fn, revision_name);
  });
  testing::LogCapture log;
  // Must exist before the parse starts, otherwise the readings would not join it and its reuse
  // count would not cover them.
  const xlsx::ReadSession session;  // the reading's own session joins this one
  const ParsedRevision parsed = parse_bom_file(path.string(), "Rev01", readers, log.logger());
  // Four profile readings, the fixed-layout reader and the generic reader: one parse of the shared strings.
  EXPECT_GE(session.reused(), 5);
  EXPECT_EQ(asked, std::vector<std::string>{"Rev01"});
  EXPECT_EQ(parsed.confidence, "generic");
  EXPECT_EQ(parsed.profile_name, "generic");
  EXPECT_EQ(parsed.profile_id, std::nullopt);
  EXPECT_EQ(parsed.headers, (std::vector<std::string>{"Позиция", "Описание", "Штук"}));
  ASSERT_EQ(parsed.items.size(), 2u);
  EXPECT_EQ(parsed.items[1]->get_attribute("mark"), Value("P-2"));
}

}  // namespace
}  // namespace zelpan
