/*
 * Checks how a column header is turned into a FieldSemantics record: normalisation first, then the
 * overrides of the given profile, the hand rules and value probes, and last the alias table. Some
 * groups of tests take one stage alone, others run the stages together through a resolver, mostly
 * as tables of input and expected canonical name. The alias file is read when a resolver is built,
 * so a test with its own table writes it beforehand; the overrides file is looked for during
 * resolve. Answers are memoised, so the order of calls within one test can matter.
 */
#include "semantics/field_semantics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "support/field_semantics_dir.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::TempDir;
using testing::write_bytes;

std::string canonical_of(const FieldSemanticsPtr& sem) { return sem ? sem->canonical : std::string("<none>"); }

TEST(NormalizeHeaderTest, Table) {
  struct Case {
    Value header;
    std::string expected;
  };
  // Zero and false count as a blank header, whereas 12 and true become text. White space,
  // including the no-break and ideographic blanks, shrinks to one blank and is trimmed at the
  // ends. Only the one- and two-star markers are dropped; "(***)" stays.
  const Case cases[] = {
      {Value(), ""},
      {Value(""), ""},
      {Value(0), ""},
      {Value(0.0), ""},
      {Value(false), ""},
      {Value("   "), ""},
      {Value(" Вес\u00A0ИТОГО\tсо\nсваркой "), "вес итого со сваркой"},
      {Value("ЧЕРТЁЖ"), "чертеж"},
      {Value("Масса (*)"), "масса"},  // the marker leaves no trailing blank behind
      {Value("(**) Масса"), "масса"},
      {Value("Вес(*)(**) нетто"), "вес нетто"},
      {Value("(*)"), ""},
      {Value("Вес \r\n\r\n брутто\u3000[кг]"), "вес брутто [кг]"},
      {Value("(***)"), "(***)"},
      {Value(12), "12"},
      {Value(1.5), "1.5"},
      {Value(true), "true"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_header(c.header), c.expected) << to_text(c.header);
  }
}

// ---- The built-in table and the matcher ----------------------------------------------------------------

TEST(AliasMatcherTest, BuiltInTableShape) {
  const AliasTable& table = default_field_aliases();
  ASSERT_EQ(table.entries.size(), 29u);
  std::size_t aliases = 0;
  for (const auto& e : table.entries) aliases += e.aliases.size();
  // Counted before normalisation, so spellings that later fold together still count separately.
  EXPECT_EQ(aliases, 141u);
  EXPECT_EQ(table.entries.front().semantics, (FieldSemantics{"dp", 1, "DP", "", "identity"}));
  EXPECT_EQ(table.entries[8].semantics, (FieldSemantics{"row_number", 1, "№", "", "meta"}));
  EXPECT_EQ(table.entries[8].aliases.front(), "\u2116");
  EXPECT_EQ(table.entries[22].semantics, (FieldSemantics{"painting_qty", 4, "S[м2] общая конструкции", "м²", "coating"}));
  EXPECT_EQ(table.entries.back().semantics, (FieldSemantics{"fire_limit", 5, "Предел огнестойкости", "", "fire"}));

  const AliasMatcher matcher(table);
  EXPECT_EQ(matcher.records().size(), 29u);
  // 137 aliases have a key to themselves. The other 4 of the 141 share two keys, "чертеж" and
  // "steel grade", with two aliases each, and 137 + 4 = 141.
  EXPECT_EQ(matcher.exact_unique().size(), 137u);
  ASSERT_EQ(matcher.exact_multi().size(), 2u);
  const auto& drawing = matcher.exact_multi().at("чертеж");
  ASSERT_EQ(drawing.size(), 1u);  // "чертеж" and "чертёж" of one entry
  EXPECT_EQ(drawing[0]->canonical, "drawing_number");
  const auto& steel = matcher.exact_multi().at("steel grade");
  // Here the two aliases belong to different entries, so both records stay, in table order; the
  // first is the one that exact_lookup returns.
  ASSERT_EQ(steel.size(), 2u);
  EXPECT_EQ(steel[0]->canonical, "material");
  EXPECT_EQ(steel[1]->canonical, "steel_grade");

  const auto& partial = matcher.partial_sorted();
  ASSERT_EQ(partial.size(), 87u);
  EXPECT_EQ(partial.front().first, "painting system / coating system1 / coating system2");
  for (std::size_t i = 1; i < partial.size(); ++i) {
    // Length is compared in code points, not bytes: a Cyrillic letter takes two bytes in UTF-8, so
    // a byte count would put Russian aliases ahead of Latin ones of the same length.
    EXPECT_GE(cp_length(partial[i - 1].first), cp_length(partial[i].first)) << partial[i].first;
  }
}

TEST(AliasMatcherTest, Lookups) {
  const AliasMatcher matcher(default_field_aliases());
  struct Case {
    const char* header;
    bool partial;
    const char* expected;
  };
  const Case cases[] = {
      {"steel grade", false, "material"},  // shared alias: the earlier entry wins
      {"grade of steel", false, "steel_grade"},
      {"position", false, "dp"},  // one word is never a partial alias
      {"чертеж", false, "drawing_number"},
      {"масса", false, "weight_total"},
      {"xx assembly position yy", true, "mark"},
      {"вес 1 п/м отправочной марки, т", true, "reference_weight_per_meter"},  // longer than "вес 1 п/м"
      {"вес 1 п/м, кг", true, "weight_per_meter"},
      {"painting system / coating system1 / coating system2 rev", true, "coating_system"},
      {"position", true, "<none>"},
      {"xx assembly position yy", false, "<none>"},
  };
  for (const Case& c : cases) {
    // The flag picks the lookup, and neither falls back on the other: "position" is found exactly
    // but not partially, "xx assembly position yy" the other way round.
    const auto sem = c.partial ? matcher.partial_lookup(c.header) : matcher.exact_lookup(c.header);
    EXPECT_EQ(canonical_of(sem), c.expected) << c.header << (c.partial ? " (partial)" : " (exact)");
  }
}

TEST(AliasMatcherTest, BuildRulesOnAHandMadeTable) {
  AliasTable table;
  // The three entries overlap on purpose: "Dup" and "dup" fold to one key within the first, while
  // "x y" and "z" are shared between the first and the second.
  table.entries.push_back({{"a", 1, "A", "", "g"}, {"(*)", "x y", "Dup", "dup", "z"}});
  table.entries.push_back({{"b", 2, "B", "", "g"}, {"x y", "long alias here", "z"}});
  table.entries.push_back({{"c", 3, "C", "", "g"}, {"x/y", "a(b"}});
  const AliasMatcher m(table);
  // "(*)" normalises to "" and is skipped; an alias repeated in one entry moves to the shared map alone.
  EXPECT_EQ(m.exact_unique().count(""), 0u);
  ASSERT_EQ(m.exact_multi().count("dup"), 1u);
  EXPECT_EQ(m.exact_multi().at("dup").size(), 1u);
  ASSERT_EQ(m.exact_multi().at("x y").size(), 2u);
  EXPECT_EQ(canonical_of(m.exact_lookup("x y")), "a");
  EXPECT_EQ(canonical_of(m.exact_lookup("z")), "a");
  // Partial order: longest first, then entry order, then alias text; shared aliases stay candidates.
  std::vector<std::string> order;
  for (const auto& [alias, sem] : m.partial_sorted()) order.push_back(alias + ":" + sem->canonical);
  // "long alias here" has 15 characters and the others have 3. Among those, the two "x y" go by
  // entry, and "a(b" precedes "x/y" within the third entry by text. "z" and "dup" are missing
  // because single words are not partial aliases.
  EXPECT_EQ(order, (std::vector<std::string>{"long alias here:b", "x y:a", "x y:b", "a(b:c", "x/y:c"}));
  // A blank, a slash or an opening bracket makes an alias usable inside a longer header; a plain
  // word such as "ab" would match too much.
  EXPECT_TRUE(AliasMatcher::is_partial_alias("a/b"));
  EXPECT_TRUE(AliasMatcher::is_partial_alias("(x"));
  EXPECT_FALSE(AliasMatcher::is_partial_alias("ab"));
  EXPECT_FALSE(AliasMatcher::is_partial_alias(""));
}

// ---- The alias file -----------------------------------------------------------------------------------

// The file layout spelt out line by line: two-blank indent, one member or list element per line, ": " after
// a key, texts raw. The built-in texts hold no character that JSON would escape.
std::string expected_alias_file(const AliasTable& table) {
  auto q = [](const std::string& s) {
    // This writer does no escaping, so a quote or backslash in a built-in text would make the
    // expected file wrong; the check reports that instead of leaving a puzzling mismatch.
    EXPECT_EQ(s.find_first_of("\"\\"), std::string::npos) << s;
    return "\"" + s + "\"";
  };
  std::string out = "{\n  \"version\": 1,\n  \"entries\": [\n";
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const auto& e = table.entries[i];
    out += "    {\n";
    out += "      \"canonical\": " + q(e.semantics.canonical) + ",\n";
    out += "      \"block_id\": " + std::to_string(e.semantics.block_id) + ",\n";
    out += "      \"label\": " + q(e.semantics.label) + ",\n";
    out += "      \"unit\": " + q(e.semantics.unit) + ",\n";
    out += "      \"group\": " + q(e.semantics.group) + ",\n";
    out += "      \"aliases\": [\n";
    for (std::size_t k = 0; k < e.aliases.size(); ++k) {
      // The comma goes after every element but the last. Comparing k + 1 with the size also holds
      // for an empty list, where size() - 1 would wrap round.
      out += "        " + q(e.aliases[k]) + (k + 1 < e.aliases.size() ? ",\n" : "\n");
    }
    out += std::string("      ]\n    }") + (i + 1 < table.entries.size() ? ",\n" : "\n");
  }
  return out + "  ]\n}";
}

TEST(AliasFileTest, MissingFileIsWrittenWithTheBuiltInTable) {
  TempDir dir;
  // Building the resolver is enough to write the file; no header has to be resolved first.
  FieldSemanticsResolver resolver(dir.path());
  const std::string bytes = read_file(dir / "field_aliases.json");
  const std::string head =
      "{\n  \"version\": 1,\n  \"entries\": [\n    {\n      \"canonical\": \"dp\",\n      \"block_id\": 1,\n"
      "      \"label\": \"DP\",\n      \"unit\": \"\",\n      \"group\": \"identity\",\n      \"aliases\": [\n"
      "        \"dp\",\n        \"position\"\n      ]\n    },\n    {\n      \"canonical\": \"mark\",\n";
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  const std::string tail = "        \"огнезащ\",\n        \"огз\"\n      ]\n    }\n  ]\n}";
  // The subtraction below is unsigned: with a file shorter than the tail it would wrap and make
  // substr throw, so the test stops here first.
  ASSERT_GE(bytes.size(), tail.size());
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);  // no final line break
  EXPECT_NE(bytes.find("      \"unit\": \"м²\",\n"), std::string::npos);  // non-ASCII written raw
  EXPECT_NE(bytes.find("        \"№\",\n"), std::string::npos);
  // The head and tail checks above give a readable failure for the layout; this one then compares
  // the whole file byte for byte.
  EXPECT_EQ(bytes, expected_alias_file(default_field_aliases()));

  // Read back, the file gives the built-in table entry for entry.
  const AliasTable back = load_alias_db(dir.path());
  ASSERT_EQ(back.entries.size(), 29u);
  for (std::size_t i = 0; i < back.entries.size(); ++i) {
    EXPECT_EQ(back.entries[i].semantics, default_field_aliases().entries[i].semantics);
    EXPECT_EQ(back.entries[i].aliases, default_field_aliases().entries[i].aliases);
  }
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AliasFileTest, ContentsDecideTheActiveTable) {
  struct Case {
    const char* name;
    std::string content;
    bool builtin;  // true when the built-in table must be active
  };
  // A file that parses to an object with a list under "entries" is taken as it is, even when the
  // list is empty, and then no alias is known. Any other content leaves the built-in table active.
  const Case cases[] = {
      {"empty entries", R"({"version": 7, "entries": []})", false},
      {"byte-order mark", "\xEF\xBB\xBF{\"entries\": []}", true},
      {"trailing comma", R"({"entries": [],})", true},
      {"not an object", R"([{"entries": []}])", true},
      {"entries not a list", R"({"entries": {}})", true},
      {"bad UTF-8", "{\"entries\": [\"\xC3\x28\"]}", true},
      {"empty file", "", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // The file has to be there before the resolver is built, or the resolver would write the
    // built-in table in its place.
    write_bytes(dir / "field_aliases.json", c.content);
    FieldSemanticsResolver resolver(dir.path());
    // "масса" meets no hand rule: only the alias table can know it.
    EXPECT_EQ(canonical_of(resolver.resolve("масса")), c.builtin ? "weight_total" : "<none>") << c.name;
    EXPECT_EQ(read_file(dir / "field_aliases.json"), c.content) << c.name << ": the file must stay as it was";
  }
}

TEST(AliasFileTest, UserTableReplacesTheBuiltInOneWhole) {
  TempDir dir;
  // Reading is lenient, entry by entry: values of an unexpected type are converted or replaced by
  // defaults, and a list element that is not an object is dropped without rejecting the rest.
  write_bytes(dir / "field_aliases.json", R"({"entries": [
    {"canonical": "weight_total", "block_id": "2", "label": "Масса марки", "aliases": ["масса марки", 5, "вес"]},
    "not an entry",
    {"block_id": 3.0, "unit": 7, "aliases": "not a list"}
  ]})");
  FieldSemanticsResolver resolver(dir.path());
  const auto sem = resolver.resolve("Масса марки");
  ASSERT_TRUE(sem);
  // The text "2" is read as block 2, and the absent unit and group become empty strings.
  EXPECT_EQ(*sem, (FieldSemantics{"weight_total", 2, "Масса марки", "", ""}));
  // The number 5 standing before "вес" in the alias list does not stop the aliases after it from
  // being read.
  EXPECT_TRUE(resolver.resolve("вес"));
  EXPECT_FALSE(resolver.resolve("масса"));  // no merging with the built-in table
  // Three list elements give two entries: the bare string is dropped, while the object without a
  // canonical name is kept.
  ASSERT_EQ(resolver.alias_table().entries.size(), 2u);
  // The block id 3.0 is not accepted as a whole number and falls back to 0, but the number 7 is
  // accepted as a unit and becomes the text "7".
  EXPECT_EQ(resolver.alias_table().entries[1].semantics, (FieldSemantics{"", 0, "", "7", ""}));
}

TEST(AliasFileTest, UnwritableFolderStillResolves) {
  TempDir dir;
  // A folder that cannot be written to (a missing one: permission bits do not stop every user).
  const auto missing = dir / "missing";
  EXPECT_FALSE(save_default_alias_db(missing));
  FieldSemanticsResolver resolver(missing);
  EXPECT_EQ(canonical_of(resolver.resolve("масса")), "weight_total");
  // Neither the failed save nor the resolver creates the folder; the built-in table works from
  // memory alone.
  EXPECT_FALSE(std::filesystem::exists(missing));
  // An existing file is never rewritten, whatever it holds.
  write_bytes(dir / "field_aliases.json", "garbage");
  EXPECT_FALSE(save_default_alias_db(dir.path()));
  EXPECT_EQ(read_file(dir / "field_aliases.json"), "garbage");
}

// ---- Resolution ---------------------------------------------------------------------------------------

TEST(ResolveTest, HandRulesProbesAndAliases) {
  TempDir dir;
  // The folder is empty, so the built-in aliases are active and there are no overrides; each
  // answer comes from the rules, probes or aliases.
  FieldSemanticsResolver resolver(dir.path());
  struct Case {
    Value header;
    Value old_value;
    Value new_value;
    const char* expected;
  };
  // Narrower rules have to win over wider ones. "Огнезащита" alone is fire_limit, with "м2" it
  // becomes fire_area, and with "АКЗ" as well it is akz_area. In the probe rows either value can
  // decide: "description" becomes main_profile from the new value alone. Values that fit no probe,
  // such as "бетон" and "дерево", leave "material" to its ordinary meaning.
  const Case cases[] = {
      // Hand rules, in their order.
      {"S[м2] грунт", {}, {}, "primer_area"},
      {"Грунт фрикцион, площадь", {}, {}, "<none>"},
      {"Огнезащита, м2", {}, {}, "fire_area"},
      {"Огнезащита АКЗ, м2", {}, {}, "akz_area"},
      {"Огнезащита", {}, {}, "fire_limit"},
      {"ОГЗ", {}, {}, "fire_limit"},
      {"тип огзк", {}, {}, "<none>"},  // "огз" inside a word is not the rule's whole header
      {"Предел огнестойкости", {}, {}, "fire_limit"},
      {"painting qty (mq)", {}, {}, "painting_qty"},
      {"Sакз", {}, {}, "akz_area"},
      {"площадь покрытия АКЗ", {}, {}, "akz_area"},
      {"грунтппз", {}, {}, "akz_area"},
      {"цвет покрытия RAL", {}, {}, "coating_color"},
      {"colour", {}, {}, "coating_color"},
      {"finish colour", {}, {}, "coating_color"},
      {"RAL", {}, {}, "ral"},
      {"RAL color", {}, {}, "ral"},
      {"Тип ЛКП", {}, {}, "coating_system"},
      {"Вес со сваркой, кг", {}, {}, "weight_total"},
      {"Масса всех, т", {}, {}, "weight_net"},
      {"вес изделия, вес брутто", {}, {}, "weight_total"},
      {"Вес брутто [кг]", {}, {}, "weight_net"},
      {"Масса изделия", {}, {}, "weight_total"},
      {"Сварка [кг] 1 %", {}, {}, "weld_weight"},
      {"сварка", {}, {}, "weld_weight"},
      {"тип сварка", {}, {}, "<none>"},  // "сварка" further inside reaches the alias stage, which has nothing
      {"вес 1 п/м отправочной марки, т", {}, {}, "reference_weight_per_meter"},
      {"Тип конструкции", {}, {}, "reference_construction_type"},
      {"Структура", {}, {}, "reference_structure"},
      // Value probes.
      {"material", "S355", "S355J2", "steel_grade"},
      {"material", "PL8x1297", "PL8x1297", "main_profile"},
      {"material", "Ст3сп", {}, "steel_grade"},
      {"material", "бетон", "дерево", "material"},
      {"Примечание", "09Г2С", {}, "steel_grade"},
      {"Примечание", "PL8x1297", {}, "notes"},  // the section test is for material-like headers only
      {"description", {}, {}, "element_name"},
      {"description", {}, "SHS100x100x6", "main_profile"},
      {"Element name", "S355", "PL8", "steel_grade"},
      // Aliases.
      {"Марка", {}, {}, "mark"},
      {"Масса (*)", {}, {}, "weight_total"},
      {"STEEL GRADE", {}, {}, "material"},
      {"grade of steel", {}, {}, "steel_grade"},
      {"Кол-во", {}, {}, "quantity"},
      {"xx assembly position yy", {}, {}, "mark"},
      // Nothing to resolve.
      {Value(), {}, {}, "<none>"},
      {"", {}, {}, "<none>"},
      {Value(0), {}, {}, "<none>"},
      {" (*) ", {}, {}, "<none>"},
      {"Комментарий", {}, {}, "<none>"},
  };
  for (const Case& c : cases) {
    // The second argument is the profile, left empty here, so no profile's overrides come into
    // play.
    EXPECT_EQ(canonical_of(resolver.resolve(c.header, {}, c.old_value, c.new_value)), c.expected)
        << to_text(c.header) << " / " << to_text(c.old_value) << " / " << to_text(c.new_value);
  }
}

TEST(ResolveTest, HandRuleRecordsKeepTheirOwnLabels) {
  TempDir dir;
  FieldSemanticsResolver resolver(dir.path());
  // The whole record is compared, since a rule carries its own label, unit and block; the
  // canonical name alone would not show a wrong one. The dereference relies on the header
  // resolving, which the table above has checked for this header.
  EXPECT_EQ(*resolver.resolve("S[м2] грунт"), (FieldSemantics{"primer_area", 4, "S[м2] грунт", "м²", "coating"}));
  EXPECT_EQ(*resolver.resolve("огнезащита м2"), (FieldSemantics{"fire_area", 5, "S[м2] под ОГЗ", "м²", "fire"}));
  EXPECT_EQ(*resolver.resolve("colour"), (FieldSemantics{"coating_color", 4, "Цвет покрытия", "", "coating"}));
  EXPECT_EQ(*resolver.resolve("структура"),
            (FieldSemantics{"reference_structure", 0, "Справочные данные", "", "reference"}));
  EXPECT_EQ(*resolver.resolve("material", {}, "S355"),
            (FieldSemantics{"steel_grade", 3, "Марка стали", "", "production"}));
}

TEST(ResolveTest, SameKeyComesFromTheMemo) {
  TempDir dir;
  FieldSemanticsResolver resolver(dir.path());
  const auto a = resolver.resolve("Масса", "km_kmd");
  EXPECT_EQ(resolver.resolve(" масса ", "km_kmd"), a);  // same object for the same normalised key
  // Probe outcomes are part of the key, the values themselves are not.
  EXPECT_EQ(resolver.resolve("material", {}, "S355"), resolver.resolve("material", {}, "C245"));
  // Without a value the same header has another key and resolves to "material" rather than
  // "steel_grade", so the memo must not mix the two.
  EXPECT_NE(canonical_of(resolver.resolve("material", {}, "S355")), canonical_of(resolver.resolve("material")));
}

// Only notes-like and material-like headers take their meaning from the values; for every other header
// the meaning found without values holds for any value, which lets readers look a column up once.
TEST(ResolveTest, OnlyNotesAndMaterialHeadersReadTheirValues) {
  TempDir dir;
  FieldSemanticsResolver resolver(dir.path());
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Примечание", true}, {"Notes", true},  {"Материал", true}, {"Element", true},
      {"Марка", false},     {"Масса", false}, {"Чертеж", false},  {"Предел огнестойкости", false},
      {"Профиль", false},   {"", false},
  };
  for (const auto& [header, reads] : cases) {
    EXPECT_EQ(header_meaning_reads_values(Value(header)), reads) << header;
    // For these headers a value may change the answer, so the comparison below would not hold.
    if (reads) continue;
    // The samples include a steel grade and a section designation, which would change the answer
    // for a header such as "material".
    for (const char* value : {"S355", "I30Ш1", "PL8x1297", "R90"}) {
      EXPECT_EQ(canonical_of(resolver.resolve(Value(header), {}, Value(value), Value(value))),
                canonical_of(resolver.resolve(Value(header))))
          << header << " / " << value;
    }
  }
}

TEST(ResolveTest, ProcessWideResolverUsesItsFolder) {
  // The folder has to be set before the first use of the process-wide resolver, because the
  // resolver keeps the folder it was built with.
  const auto& dir = testing::use_temp_field_semantics_dir();
  EXPECT_EQ(field_semantics_dir(), dir);
  EXPECT_EQ(canonical_of(resolve_field_semantics("Масса")), "weight_total");
  EXPECT_EQ(field_semantics().program_dir(), dir);
  EXPECT_TRUE(std::filesystem::exists(dir / "field_aliases.json"));
  EXPECT_FALSE(set_field_semantics_dir("/elsewhere"));  // too late once built
  EXPECT_EQ(field_semantics_dir(), dir);
}

// ---- Overrides file -----------------------------------------------------------------------------------

constexpr const char* kOverrides = R"json({
  "km_kmd": [
    ["вес", {"canonical": "w_short", "block_id": 2, "label": "Короткий", "unit": "кг", "group": "weight"}],
    ["вес марки", {"canonical": "w_mark", "block_id": 2, "label": "Вес марки", "unit": "кг", "group": "weight"}],
    ["(*)", {"canonical": "never"}],
    ["broken"],
    42,
    [5, {"canonical": "never"}],
    ["масса", {"canonical": "custom_mass", "block_id": "3"}]
  ],
  "": [["комментарий", {"canonical": "comment", "block_id": 1, "label": "Комментарий", "group": "meta"}]],
  "zhbk": "not a list"
})json";

TEST(OverridesTest, ExactPassThenSubstringPassInFileOrder) {
  TempDir dir;
  write_bytes(dir / "parser/profile_archetypes.json", kOverrides);
  FieldSemanticsResolver resolver(dir.path());
  struct Case {
    const char* header;
    const char* profile;
    const char* expected;
  };
  // Trace for "вес марки итого": no entry equals it, so the second pass takes the first entry
  // contained in it. "вес" stands before "вес марки" in the file and wins with w_short, although
  // it is shorter. The "(*)" entry normalises to an empty text, which every header contains, so it
  // has to be dropped or it would answer "never" here.
  const Case cases[] = {
      {"Вес марки", "km_kmd", "w_mark"},          // exact beats an earlier substring
      {"вес марки итого", "km_kmd", "w_short"},   // substring pass: first in file order, not longest
      {"Масса", "km_kmd", "custom_mass"},          // overrides come before the alias table
      {"S[м2] грунт", "km_kmd", "primer_area"},    // no override applies: the usual stages run
      {"Масса", "", "weight_total"},               // no profile: the "" list, which has no "масса"
      {"Комментарий", "", "comment"},
      {"Комментарий", "km_kmd", "<none>"},
      {"Масса", "zhbk", "weight_total"},           // overrides that do not read give none
      {"Масса", "piping", "weight_total"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_of(resolver.resolve(c.header, c.profile)), c.expected) << c.header << " @" << c.profile;
  }
  // The block id "3" is read from text. The missing label, unit and group stay empty and are not
  // filled in from the built-in weight_total record.
  EXPECT_EQ(*resolver.resolve("масса", "km_kmd"), (FieldSemantics{"custom_mass", 3, "", "", ""}));
}

TEST(OverridesTest, MissingOrBrokenFileIsLookedForAgain) {
  TempDir dir;
  FieldSemanticsResolver resolver(dir.path());
  // This call puts the built-in answer for "масса" into the memo, which the last check of the test
  // relies on.
  EXPECT_EQ(canonical_of(resolver.resolve("Масса", "km_kmd")), "weight_total");
  write_bytes(dir / "parser/profile_archetypes.json", "{ broken");
  // A broken file counts as no overrides. The empty answer is memoised as well, which is why the
  // next check asks for a different header.
  EXPECT_EQ(canonical_of(resolver.resolve("Вес марки", "km_kmd")), "<none>");
  // The failed loads were not remembered: the next miss of the memo finds the file.
  write_bytes(dir / "parser/profile_archetypes.json", kOverrides);
  // "вес марки 2" equals no entry, so the substring pass answers with the first one it contains,
  // "вес", giving w_short.
  EXPECT_EQ(canonical_of(resolver.resolve("Вес марки 2", "km_kmd")), "w_short");
  // A memoised answer stays.
  EXPECT_EQ(canonical_of(resolver.resolve("Масса", "km_kmd")), "weight_total");
}

// ---- Key-field warning --------------------------------------------------------------------------------

TEST(KeyFieldWarningTest, Table) {
  TempDir dir;
  FieldSemanticsResolver resolver(dir.path());
  const std::string service = "Служебный ID / ревизионное поле: в ключ обычно не включают.";
  const std::string changeable = "Похоже на изменяемый параметр строки: проверь, нужен ли он в ключе.";
  struct Case {
    Value header;
    std::string expected;
  };
  // The exemption needs a name together with a dimension: "Вес, наименование, длина" gives no
  // warning, but "Вес, наименование" and "Длина" do. "Наименование" alone is quiet only because no
  // warning word occurs in it. The service text is expected for identifiers and revisions, the
  // other for measures, counts, coating and steel.
  const Case cases[] = {
      {"Наименование", ""},
      {"Наименование (диаметр x длина)", ""},
      {"Вес, наименование, длина", ""},  // the exemption comes first
      {"Вес, наименование", changeable},  // a name alone exempts nothing
      {"Длина", changeable},
      {"Длина, мм", changeable},
      {"Диаметр x длина", changeable},
      {"GUID", service},
      {"Revision", service},
      {"Ревизия чертежа", service},
      {"№", service},
      {"rev_no", service},
      {"Версия", service},
      {"Вес", changeable},
      {"Кол-во", changeable},
      {"Тип покрытия", changeable},
      {"steel grade", changeable},
      {"Марка", ""},
      {"Комментарий", ""},
      {"Толщина", changeable},
      {"", ""},
      {Value(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolver.key_field_warning(c.header), c.expected) << to_text(c.header);
  }
}

// ---- Value probes -------------------------------------------------------------------------------------

TEST(ValueProbesTest, SteelGrade) {
  struct Case {
    Value value;
    bool expected;
  };
  // Case does not matter and blanks around or inside a grade may be accepted, but "S355\tJ2"
  // fails. "C245" starts with a Latin letter and "С345" with a Cyrillic one, which is refused. The
  // number 355 and the text "355" both fail, since digits alone name no grade.
  const Case cases[] = {
      {"S355", true},      {"s355j2", true},    {"C245", true},        {"09Г2С", true},
      {"09г2с-15", true},  {"Ст3сп", true},     {"Ст.3 пс", true},     {"ст 3", true},
      {"AISI 304", true},  {"ASTM A36", true},  {"ASTM A572", true},   {" S 355 ", true},
      {"Ст.\t3", true},    {"С345", false},     {"S235JR+AR", false},  {"355", false},
      {Value(355), false}, {Value(), false},    {"", false},           {Value(false), false},
      {"S355\tJ2", false}, {"AISI 30", false},  {"S12345678901", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_steel_grade(c.value), c.expected) << to_text(c.value);
}

TEST(ValueProbesTest, SectionDesignation) {
  struct Case {
    Value value;
    bool expected;
  };
  // The separator may be a Latin x, a Cyrillic х or a multiplication sign, and at least one is
  // needed, so "PL8" fails. Up to five letters may lead: "ABCDE10x5" passes, "ABCDEF10x5" does
  // not. Without letters five numbers pass and six fail, yet "L90x6x6x6x6x6" with six passes. A
  // word before the size, as in "труба 57х3", is refused.
  const Case cases[] = {
      {"PL8x1297", true},       {"OD114x6.5", true},     {"L90x6", true},         {"FB120x10", true},
      {"SHS100x100x6", true},   {"IPE200x100", true},    {"PL8X1297-S355", true}, {"100х6", true},
      {"10×20", true},          {"1,5x2", true},         {"L90x6x6x6x6x6", true}, {"10x20x30x40x50", true},
      {"ABCDE10x5", true},      {"pl 8 x 1297", true},   {"HEA200", false},       {"PL8", false},
      {"ABCDEF10x5", false},    {"труба 57х3", false},   {"10x20x30x40x50x60", false},
      {Value(), false},         {"", false},             {Value(100), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looks_like_profile_designation(c.value), c.expected) << to_text(c.value);
  }
}

// ---- Concurrency --------------------------------------------------------------------------------------

// Two threads fill and read the shared memos at once, past their bounds, so entries are dropped while the
// other thread reads them. Run under ThreadSanitizer to see data races; here the answers must stay right.
TEST(FieldSemanticsConcurrencyTest, TwoThreadsShareTheMemos) {
  TempDir dir;
  FieldSemanticsResolver resolver(dir.path());
  // The threads only count errors here, and the single EXPECT runs after both have finished.
  std::atomic<int> wrong{0};
  auto work = [&](int seed) {
    for (int i = 0; i < 20000; ++i) {
      // 7 and 18000 have no common factor, so the first 18000 steps visit each number from 0 to
      // 17999 once and the last 2000 repeat earlier ones. The seed makes the threads reach the
      // same numbers at different steps. The largest product, 19999 * 7, is far below the limit of
      // int.
      const int n = (i * 7 + seed) % 18000;
      const std::string num = std::to_string(n);
      if (normalize_header(Value(" Вес  ИЗДЕЛИЯ " + num)) != "вес изделия " + num) ++wrong;
      if (canonical_of(resolver.resolve("Вес изделия " + num)) != "weight_total") ++wrong;
      // n % 900 lies between 0 and 899, so the value runs from "S100" to "S999" and keeps the
      // three digits of a grade; n = 17999 gives "S999". The number in the header makes a new memo
      // key each time, even though the probe outcome stays the same.
      if (canonical_of(resolver.resolve("material " + num, {}, "S" + std::to_string(100 + n % 900))) !=
          "steel_grade") {
        ++wrong;
      }
      if (!looks_like_profile_designation(Value("PL" + num + "x10"))) ++wrong;
      if (looks_like_steel_grade(Value("X" + num))) ++wrong;
    }
  };
  std::thread a(work, 0);
  std::thread b(work, 3);
  // Both threads use the resolver and the counter by reference, so they have to end before the
  // counter is read and the locals are destroyed.
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zelpan
