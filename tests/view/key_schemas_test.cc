/*
 * Checks how a chosen matching key is remembered per table layout in a JSON file and read back. A
 * profile and a set of headers become one schema key, under which the chosen fields are stored; a
 * later table with the same layout gives the same schema key and so finds them. The file tests
 * persist first, then load and look up, and compare the file's text where its exact form matters.
 * Failures show up as debug log lines and as an untouched or backed-up file, since the calls are
 * expected to return normally.
 */
#include "view/key_schemas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using Headers = std::vector<std::string>;

// Pins literal digests: schema keys are stored in the file, so a change in normalising, joining or
// hashing would orphan each key saved before it.
TEST(KeySignatureTest, KnownDigests) {
  EXPECT_EQ(_form_signature({"Марка", "DP"}), "19f1831d8f596cf7");
  EXPECT_EQ(_schema_key("km_kmd", {"Марка", "DP"}), "km_kmd|19f1831d8f596cf7");
  EXPECT_EQ(_form_signature({}), "da39a3ee5e6b4b0d");
  // Headers of "" are dropped, so two of them give the digest of an empty list.
  EXPECT_EQ(_form_signature({"", ""}), "da39a3ee5e6b4b0d");
}

TEST(KeySignatureTest, SameLayoutSameKeyOtherwiseNot) {
  const std::string base = _form_signature({"Марка", "DP", "Вес, кг"});
  // Order, case, line breaks, runs of spaces, "(*)" marks and repeated columns do not count.
  EXPECT_EQ(_form_signature({"вес,  кг", "dp", "МАРКА (*)", "DP"}), base);
  EXPECT_EQ(_form_signature({"Вес,\nкг", "Марка", "", "DP"}), base);
  // An added or removed column does.
  EXPECT_NE(_form_signature({"Марка", "DP"}), base);
  EXPECT_NE(_form_signature({"Марка", "DP", "Вес, кг", "Кол-во"}), base);
  // An upper-case "Ё" keeps its dots, a lower-case one loses them.
  EXPECT_NE(_form_signature({"ВЁС"}), _form_signature({"вёс"}));
  EXPECT_EQ(_form_signature({"вёс"}), _form_signature({"вес"}));
  // A header of spaces alone counts, as the empty name.
  EXPECT_NE(_form_signature({"  ", "DP"}), _form_signature({"DP"}));

  EXPECT_TRUE(_schema_key("", {}).starts_with("generic|"));
  // The profile part is trimmed and lowered, and an empty profile reads as "generic", so both
  // calls give one key.
  EXPECT_EQ(_schema_key(" Generic ", {"DP"}), _schema_key("", {"DP"}));
  EXPECT_EQ(_schema_key("KM_KMD", {"DP"}), _schema_key("km_kmd", {"DP"}));
}

// Each test gets its own folder and log, so the file is absent until the test writes it.
class KeySchemaFileTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / std::string(kMatchingSchemasFile); }
  std::filesystem::path backup() const { return dir_ / std::string(kMatchingSchemasBackupFile); }
  std::string text() const { return read_file(file()); }

  testing::TempDir dir_;
  testing::LogCapture log_;
};

TEST_F(KeySchemaFileTest, PersistCreatesAppendsAndReplacesInPlace) {
  const Headers km{"Марка", "DP", "Вес"};
  const Headers hw{"Комплект", "Стандарт"};
  _persist_key_schema(file(), "km_kmd", km, {"DP", "Марка"}, log_.logger());
  const std::string km_key = _schema_key("km_kmd", km);
  // Two-space indent, no newline at the end, and the fields in the order they were chosen, not in
  // header order.
  EXPECT_EQ(text(), "{\n  \"" + km_key + "\": [\n    \"DP\",\n    \"Марка\"\n  ]\n}");

  _persist_key_schema(file(), "hardware_bom", hw, {"Комплект"}, log_.logger());
  // The fields are checked against the headers of this call, so "марка" is accepted here although
  // the first call spelled it "Марка".
  _persist_key_schema(file(), "km_kmd", {"dp", "марка", "вес"}, {"марка"}, log_.logger());  // same layout
  const ordered_json schemas = _load_matching_schemas(file(), log_.logger());
  ASSERT_EQ(schemas.size(), 2u);
  EXPECT_EQ(schemas.begin().key(), km_key);  // replaced where it stood
  EXPECT_EQ(remembered_key_fields(schemas, km_key), Headers{"марка"});
  EXPECT_EQ(remembered_key_fields(schemas, _schema_key("hardware_bom", hw)), Headers{"Комплект"});
  EXPECT_NE(text().find("\"Комплект\""), std::string::npos) << "Cyrillic is written as itself";
  EXPECT_EQ(text().find("\\u"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(KeySchemaFileTest, PersistKeepsOnlyFieldsExactlyAmongTheHeaders) {
  const Headers headers{"Марка", "DP"};
  // "марка" is no match for "Марка": the filter compares exact text, unlike the signature, which
  // ignores case.
  _persist_key_schema(file(), "km_kmd", headers, {"марка", "Нет"}, log_.logger());
  EXPECT_FALSE(std::filesystem::exists(file())) << "no field among the headers: nothing stored";

  write_file_atomic(file(), "{\"other\": [\"x\"]}");
  _persist_key_schema(file(), "km_kmd", headers, {"Нет"}, log_.logger());
  EXPECT_EQ(text(), "{\"other\": [\"x\"]}") << "the file is left untouched";

  _persist_key_schema(file(), "km_kmd", headers, {"DP", "Нет", "DP"}, log_.logger());
  const ordered_json schemas = _load_matching_schemas(file());
  EXPECT_EQ(remembered_key_fields(schemas, "other"), Headers{"x"});
  // "Нет" is filtered out, but the repeated "DP" stays: persisting does not remove duplicates.
  EXPECT_EQ(remembered_key_fields(schemas, _schema_key("km_kmd", headers)), (Headers{"DP", "DP"}));
}

TEST_F(KeySchemaFileTest, UnreadableFileReadsEmptyAndIsBackedUpBeforeItIsReplaced) {
  const std::string bom_object = "\xEF\xBB\xBF{\"km_kmd|0000000000000000\": [\"Марка\"]}";
  // In turn: an array, a cut-off object, an object behind a byte order mark, a bare string and a
  // byte that is not valid UTF-8. The first and fourth are valid JSON, yet they count as
  // unreadable because the top level must be an object.
  const std::string cases[] = {"[\"Марка\"]", "{\"km_kmd|1\": [\"Марка\"", bom_object, "\"text\"", "{\"a\": \"\xFF\"}"};
  for (const std::string& content : cases) {
    // Without this, the backup of the previous round would satisfy the existence check below.
    std::filesystem::remove(backup());
    write_file_atomic(file(), content);
    EXPECT_TRUE(_load_matching_schemas(file(), log_.logger()).empty()) << content;

    _persist_key_schema(file(), "km_kmd", {"DP"}, {"DP"}, log_.logger());
    ASSERT_TRUE(std::filesystem::exists(backup())) << content;
    EXPECT_EQ(read_file(backup()), content);
    const ordered_json schemas = _load_matching_schemas(file());
    // The replacement starts from an empty object, so nothing of the unreadable content is carried
    // over.
    ASSERT_EQ(schemas.size(), 1u) << content;
    EXPECT_EQ(remembered_key_fields(schemas, _schema_key("km_kmd", {"DP"})), Headers{"DP"});
  }
  EXPECT_FALSE(log_.find(spdlog::level::debug, "Не удалось прочитать matching_schemas.json").empty());

  // A readable file is never backed up.
  std::filesystem::remove(backup());
  // The last round left a readable file behind, so this call goes through the ordinary replace.
  _persist_key_schema(file(), "km_kmd", {"DP"}, {"DP"}, log_.logger());
  EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(KeySchemaFileTest, MissingPathOrFileReadsEmptyAndWriteFailuresStayQuiet) {
  EXPECT_TRUE(_load_matching_schemas(file(), log_.logger()).empty());
  EXPECT_TRUE(_load_matching_schemas({}, log_.logger()).empty());
  _persist_key_schema({}, "km_kmd", {"DP"}, {"DP"}, log_.logger());  // no path: nothing, no failure
  // A missing file and an empty path are normal states, so neither may log anything.
  EXPECT_TRUE(log_.lines().empty());

  // A folder that does not exist: the write fails, is logged and the caller goes on.
  _persist_key_schema(dir_ / "missing" / "matching_schemas.json", "km_kmd", {"DP"}, {"DP"}, log_.logger());
  EXPECT_FALSE(log_.find(spdlog::level::debug, "Не удалось сохранить matching_schemas.json").empty());
}

// The backup is a condition for replacing: when the copy fails, the save is given up, because
// writing would destroy the sole copy of the content.
TEST_F(KeySchemaFileTest, AnUnreadableFileThatCannotBeCopiedIsNotReplaced) {
  write_file_atomic(file(), "not json");
  // A folder in the backup's place makes the copy fail.
  testing::write_bytes(backup() / "keep", "x");
  _persist_key_schema(file(), "km_kmd", {"DP"}, {"DP"}, log_.logger());
  EXPECT_EQ(text(), "not json");
  EXPECT_FALSE(log_.find(spdlog::level::debug, "Не удалось сохранить matching_schemas.json").empty());
}

// A list is taken whole or not at all: "c" yields nothing although its first entry is a text. A
// caller sees the same empty result for a wrong type, an empty list, an absent key and schemas
// that are no object.
TEST(RememberedKeyTest, OnlyAListOfTextsIsAKey) {
  const ordered_json schemas = ordered_json::parse(R"({"a": ["DP", "Марка"], "b": "DP", "c": ["DP", 1], "d": []})");
  EXPECT_EQ(remembered_key_fields(schemas, "a"), (Headers{"DP", "Марка"}));
  EXPECT_TRUE(remembered_key_fields(schemas, "b").empty());
  EXPECT_TRUE(remembered_key_fields(schemas, "c").empty());
  EXPECT_TRUE(remembered_key_fields(schemas, "d").empty());
  EXPECT_TRUE(remembered_key_fields(schemas, "missing").empty());
  EXPECT_TRUE(remembered_key_fields(ordered_json::array(), "a").empty());
}

}  // namespace
}  // namespace zelpan
