/*
 * Reads column profiles from JSON, writes them back and checks both directions together with the
 * lookups on a loaded profile. Absent members take defaults, but a member of the wrong type makes
 * the whole read fail, however deep it lies. Writing has a fixed key order, and what is written
 * must read back as an equal profile. Saving and loading put files around the same conversion, so
 * a bad file fails with either a file error or a profile error.
 */
#include "parser/bom_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::TempDir;

// Returns the keys in the order they were inserted, which ordered_json keeps and the plain json
// type would sort; the comparisons below therefore check order as well as presence.
std::vector<std::string> keys_of(const ordered_json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST(BOMProfileTest, EmptyObjectGivesEveryDefault) {
  const BOMProfile p = BOMProfile::from_dict(ordered_json::object());
  EXPECT_EQ(p.profile_id, "");
  EXPECT_EQ(p.name, "");
  EXPECT_EQ(p.description, "");
  EXPECT_EQ(p.author, "");
  EXPECT_EQ(p.version, "1.0");
  EXPECT_EQ(p.primary_key, "mark");
  EXPECT_EQ(p.key_normalization, "upper");
  EXPECT_TRUE(p.secondary_keys.empty());
  EXPECT_TRUE(p.columns.empty());
  EXPECT_TRUE(p.computed_fields.empty());
  EXPECT_TRUE(p.comparison_blocks.empty());
  EXPECT_TRUE(p.header_detect.required_keywords.empty());
  EXPECT_TRUE(p.header_detect.any_of_keywords.empty());
  // Of the header detection defaults this is the one that is not empty: a sub row is expected
  // unless the profile says otherwise.
  EXPECT_TRUE(p.header_detect.has_sub_row);
  EXPECT_EQ(p, BOMProfile{});

  // The profile object always writes every key, in this order.
  EXPECT_EQ(keys_of(p.to_dict()),
            (std::vector<std::string>{"profile_id", "name", "description", "version", "author", "header_detect",
                                      "primary_key", "secondary_keys", "key_normalization", "columns",
                                      "computed_fields", "comparison_blocks"}));
  EXPECT_EQ(keys_of(p.header_detect.to_dict()),
            (std::vector<std::string>{"required_keywords", "any_of_keywords", "has_sub_row"}));
}

TEST(BOMProfileTest, ColumnWritesOnlyWhatDiffersFromItsDefaults) {
  // Gives each field a value other than its default, so the round trip at the end of the test
  // would reveal a field lost in either direction.
  ColumnDef full;
  full.name = "weight_total_1";
  full.search_keywords = {"вес", "нетто"};
  full.sub_keyword = "1 шт";
  full.role = "weight";
  full.required = true;
  full.display_label = "Вес нетто, 1 шт";
  full.data_type = "float";
  full.unit = "кг";
  full.fallback_col = 11;

  ColumnDef minimal;
  minimal.name = "mark";
  minimal.search_keywords = {"марка"};

  // Column 0 is a real position and differs from no fallback at all, so it must be written; a test
  // for a non-zero number would lose it.
  ColumnDef col_zero = minimal;
  col_zero.fallback_col = 0;
  // An empty sub keyword is written as if it were unset and so reads back as unset. This is the
  // one column here that does not come back equal to its source.
  ColumnDef empty_sub = minimal;
  empty_sub.sub_keyword = "";

  struct Case {
    const char* what;
    ColumnDef column;
    const char* json;
  };
  const Case cases[] = {
      {"every field set: role before sub_keyword", full,
       R"({"name":"weight_total_1","search_keywords":["вес","нетто"],"role":"weight","sub_keyword":"1 шт",)"
       R"("required":true,"display_label":"Вес нетто, 1 шт","data_type":"float","unit":"кг","fallback_col":11})"},
      {"defaults left out", minimal, R"({"name":"mark","search_keywords":["марка"],"role":"identity"})"},
      {"fallback column 0 is written", col_zero,
       R"({"name":"mark","search_keywords":["марка"],"role":"identity","fallback_col":0})"},
      {"empty sub keyword is left out", empty_sub, R"({"name":"mark","search_keywords":["марка"],"role":"identity"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Compares the dumped text and not the objects, so the order of the keys counts too.
    EXPECT_EQ(c.column.to_dict().dump(), c.json);
  }
  EXPECT_EQ(ColumnDef::from_dict(full.to_dict()), full);
  EXPECT_EQ(ColumnDef::from_dict(col_zero.to_dict()), col_zero);
  EXPECT_EQ(ColumnDef::from_dict(empty_sub.to_dict()).sub_keyword, std::nullopt);
}

TEST(BOMProfileTest, AbsentAndNullMembersReadAsDefaults) {
  const ColumnDef c =
      ColumnDef::from_dict(parse_json_text(R"({"name": "x", "sub_keyword": null, "fallback_col": null})"));
  // Null is accepted for the two optional members and means unset. For other members, such as the
  // role, null is an error, as the table of bad forms below shows.
  EXPECT_EQ(c.role, "identity");
  EXPECT_EQ(c.data_type, "str");
  EXPECT_FALSE(c.required);
  EXPECT_TRUE(c.search_keywords.empty());
  EXPECT_EQ(c.sub_keyword, std::nullopt);
  EXPECT_EQ(c.fallback_col, std::nullopt);

  // Members that are not fields of the record are dropped.
  const ComputedField f =
      ComputedField::from_dict(parse_json_text(R"({"name": "w", "expression": "a / b", "extra": 1})"));
  EXPECT_EQ(f.expression, "a / b");
  EXPECT_EQ(f.to_dict().dump(), R"({"name":"w","expression":"a / b"})");

  const ComparisonBlock b = ComparisonBlock::from_dict(parse_json_text(R"({"block_id": 2, "block_name": "Масса"})"));
  EXPECT_TRUE(b.field_patterns.empty());
  // Unlike a column, a block writes its empty members too: the pattern list and the risk rules
  // appear even though the input had neither.
  EXPECT_EQ(b.to_dict().dump(), R"({"block_id":2,"block_name":"Масса","field_patterns":[],"risk_rules":{}})");

  // Risk rules are nobody's business here: whatever object they are comes back unchanged.
  const char* rules =
      R"({"block_id":1,"block_name":"x","field_patterns":[["a","b"]],"risk_rules":{"z":[1,{"y":null}],"a":2.5}})";
  // The comparison is on text, so the rules must keep their key order, "z" before "a", and their
  // nested null.
  EXPECT_EQ(ComparisonBlock::from_dict(parse_json_text(rules)).to_dict().dump(), rules);

  const HeaderDetect h = HeaderDetect::from_dict(parse_json_text(R"({"any_of_keywords": [["a", "b"], []]})"));
  EXPECT_TRUE(h.has_sub_row);
  // The empty inner list stays as a group of its own and is not dropped.
  EXPECT_EQ(h.any_of_keywords, (std::vector<std::vector<std::string>>{{"a", "b"}, {}}));
}

TEST(BOMProfileTest, BadObjectFormsFailWholeAtReading) {
  // Each text is valid JSON, so the parser accepts it and the error has to come from the profile
  // reader. No value is converted to fit: the number 1 is not a boolean, 4.5 is not cut to 4, and
  // "4" is not read as a number. The large fallback column is 2^64 - 1, beyond a signed 64-bit
  // integer, and must be refused instead of wrapping to -1.
  const char* bad[] = {
      // Not an object, or a nested record that is not one.
      R"([])",
      R"(null)",
      R"("km_kmd")",
      R"({"header_detect": null})",
      R"({"header_detect": []})",
      R"({"columns": null})",
      R"({"columns": {}})",
      R"({"columns": ["mark"]})",
      R"({"computed_fields": [1]})",
      R"({"comparison_blocks": [null]})",
      // Required keys.
      R"({"columns": [{"search_keywords": ["марка"]}]})",
      R"({"computed_fields": [{"name": "w"}]})",
      R"({"computed_fields": [{"expression": "a"}]})",
      R"({"comparison_blocks": [{"block_name": "Масса"}]})",
      R"({"comparison_blocks": [{"block_id": 1}]})",
      // Members of the wrong type.
      R"({"profile_id": 5})",
      R"({"version": 1.1})",
      R"({"name": null})",
      R"({"secondary_keys": "kit"})",
      R"({"secondary_keys": null})",
      R"({"header_detect": {"required_keywords": "марка"}})",
      R"({"header_detect": {"any_of_keywords": ["марка"]}})",
      R"({"header_detect": {"has_sub_row": 1}})",
      R"({"columns": [{"name": 1}]})",
      R"({"columns": [{"name": "m", "search_keywords": ["a", 2]}]})",
      R"({"columns": [{"name": "m", "role": null}]})",
      R"({"columns": [{"name": "m", "required": "yes"}]})",
      R"({"columns": [{"name": "m", "sub_keyword": 1}]})",
      R"({"columns": [{"name": "m", "fallback_col": "4"}]})",
      R"({"columns": [{"name": "m", "fallback_col": 4.5}]})",
      R"({"columns": [{"name": "m", "fallback_col": 18446744073709551615}]})",
      R"({"computed_fields": [{"name": "w", "expression": ["a"]}]})",
      R"({"comparison_blocks": [{"block_id": "1", "block_name": "x"}]})",
      R"({"comparison_blocks": [{"block_id": 1, "block_name": "x", "risk_rules": []}]})",
      R"({"comparison_blocks": [{"block_id": 1, "block_name": "x", "field_patterns": [["a"], "b"]}]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(BOMProfile::from_dict(parse_json_text(text)), ProfileError);
  }
}

TEST(BOMProfileTest, JsonTextIsIndentedAndWritesCyrillicRaw) {
  BOMProfile p;
  p.profile_id = "km_kmd";
  p.name = "КМ/КМД — Стальные конструкции";
  p.header_detect.required_keywords = {"марка"};
  ColumnDef c;
  c.name = "mark";
  c.search_keywords = {"марка", "a\"b\\c"};
  p.columns.push_back(c);

  const std::string text = p.to_json();
  EXPECT_NE(text.find("\"name\": \"КМ/КМД — Стальные конструкции\","), std::string::npos);
  EXPECT_EQ(text.find("\\u"), std::string::npos);
  // The default indent is two spaces per level, and an empty list stays on one line. The text ends
  // with the closing brace, with no newline after it.
  EXPECT_NE(text.find("\n  \"header_detect\": {\n    \"required_keywords\": [\n      \"марка\"\n    ],"),
            std::string::npos);
  EXPECT_NE(text.find("\"secondary_keys\": [],"), std::string::npos);
  EXPECT_NE(text.find("\"a\\\"b\\\\c\""), std::string::npos);
  EXPECT_EQ(text.front(), '{');
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(p.to_json(4).find("\n    \"header_detect\": {\n        \"required_keywords\""), std::string::npos);

  EXPECT_EQ(BOMProfile::from_dict(parse_json_text(text)), p);
}

TEST(BOMProfileTest, SaveCreatesTheFolderAndLoadReadsItBack) {
  TempDir dir;
  BOMProfile p;
  p.profile_id = "user";
  p.name = "Пользовательский";
  ComparisonBlock b;
  b.block_id = 3;
  b.block_name = "Конструктив";
  b.field_patterns = {{"габарит"}};
  p.comparison_blocks.push_back(b);

  // Neither "a" nor "b" exists yet, so saving has to create both levels.
  const auto path = dir / "a/b/user.json";
  p.save(path);
  // The file holds exactly the JSON text, with nothing added before or after it.
  EXPECT_EQ(read_file(path), p.to_json());
  EXPECT_EQ(BOMProfile::load(path), p);
  p.name = "Другой";
  // A second save to the same path replaces the earlier file.
  p.save(path);
  EXPECT_EQ(BOMProfile::load(path).name, "Другой");
}

TEST(BOMProfileTest, LoadFailsOnUnreadableOrInvalidFiles) {
  TempDir dir;
  struct Case {
    const char* file;
    std::string bytes;
  };
  // A byte order mark is refused even though the {} after it is a valid profile. The other files
  // are a text cut off in the middle, a name that is not valid UTF-8, JSON that is not an object,
  // and a column without its required name.
  const Case cases[] = {
      {"bom.json", "\xEF\xBB\xBF{}"},
      {"broken.json", "{\"profile_id\": "},
      {"latin1.json", "{\"name\": \"\xCC\xE0\xF0\xEA\xE0\"}"},
      {"array.json", "[]"},
      {"column.json", R"({"columns": [{"role": "key"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::write_bytes(dir / c.file, c.bytes);
    // Any exception will do here, because the files fail at different stages; the two checks after
    // the loop pin down the types that callers can tell apart.
    EXPECT_ANY_THROW(BOMProfile::load(dir / c.file));
  }
  EXPECT_THROW(BOMProfile::load(dir / "missing.json"), FileError);
  // Reads the file that the loop above wrote last, so it depends on the loop having run.
  EXPECT_THROW(BOMProfile::load(dir / "column.json"), ProfileError);
}

TEST(BOMProfileTest, ColumnLookups) {
  auto column = [](const char* name, const char* role, bool required) {
    ColumnDef c;
    c.name = name;
    c.role = role;
    c.required = required;
    return c;
  };
  BOMProfile p;
  p.profile_id = "p";
  p.name = "Профиль";
  // Two columns share the name "mark"; a lookup by name gives the first of them, at index 1. The
  // lookups return pointers into this vector, so they hold only until the columns are replaced or
  // the vector grows.
  p.columns = {column("w1", "weight", false), column("mark", "key", false), column("w2", "weight", false),
               column("mark", "identity", false)};
  EXPECT_EQ(p.get_column("mark"), &p.columns[1]);
  EXPECT_EQ(p.get_column("none"), nullptr);
  EXPECT_EQ(p.key_column(), &p.columns[1]);
  EXPECT_EQ(p.columns_by_role("weight"), (std::vector<const ColumnDef*>{&p.columns[0], &p.columns[2]}));
  EXPECT_TRUE(p.required_columns().empty());
  // Marked in reverse, index 2 before index 0, yet the result below follows the order of the
  // columns.
  p.columns[2].required = true;
  p.columns[0].required = true;
  EXPECT_EQ(p.required_columns(), (std::vector<const ColumnDef*>{&p.columns[0], &p.columns[2]}));
  // The key column is found by the name in primary_key and not by its role: a column with the role
  // "key" is still there, but no column is named "position", so the result is null.
  p.primary_key = "position";
  EXPECT_EQ(p.key_column(), nullptr);
  EXPECT_EQ(p.to_string(), "BOMProfile(id='p', name='Профиль', cols=4)");
}

}  // namespace
}  // namespace zelpan
