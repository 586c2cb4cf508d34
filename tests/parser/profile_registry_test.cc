/*
 * Checks how a registry combines the built-in profiles with JSON files from a user folder.
 * Construction starts from the built-ins in a fixed order, then reads the folder's files by name:
 * a known id replaces the profile in its place, a new id goes to the end. A file that cannot be
 * used is skipped without stopping the rest. The tests write small files to a temporary folder,
 * build a registry from it and compare its ids and lookups with the built-in ones.
 */
#include "parser/profile_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "parser/builtin_profiles.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::TempDir;
using testing::write_bytes;

// The order is part of the contract: the tests compare whole lists, and new user ids are expected
// after these eight.
const std::vector<std::string> kBuiltinIds = {"km_kmd",   "km_kmd_simple", "kmd_mto_aveva", "hardware_bom",
                                              "grating_fasteners", "piping", "equipment", "zhbk"};

// The smallest profile used here, with one column named "mark". Both arguments enter the JSON
// unescaped, so they must hold no quotes or backslashes.
std::string profile_file(const std::string& id, const std::string& name) {
  return R"({"profile_id": ")" + id + R"(", "name": ")" + name + R"(", "columns": [{"name": "mark"}]})";
}

// Takes `ids` by value, so the shared list of built-in ids stays unchanged.
std::vector<std::string> with(std::vector<std::string> ids, const std::vector<std::string>& more) {
  ids.insert(ids.end(), more.begin(), more.end());
  return ids;
}

TEST(ProfileRegistryTest, WithoutUserProfilesHoldsTheBuiltinsInPreferredOrder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "empty");
  write_bytes(dir / "file", "not a folder");
  // The automatic choice comes first, which shifts the built-ins by one: index 1 is the first of
  // them and index 8 the last.
  std::vector<std::string> builtin_names{"Авто"};
  for (const auto& p : get_builtin_profiles()) builtin_names.push_back(p->name);

  // An empty path, a missing folder, an empty folder and a path that is really a file must all
  // give the plain built-ins without an error.
  for (const std::filesystem::path& folder :
       {std::filesystem::path(), dir / "missing", dir / "empty", dir / "file"}) {
    SCOPED_TRACE(folder.string());
    const ProfileRegistry registry(folder);
    EXPECT_EQ(registry.ids(), kBuiltinIds);
    EXPECT_EQ(registry.names_with_auto(), builtin_names);
    EXPECT_EQ(registry.get("piping"), get_profile("piping"));
  }
  EXPECT_EQ(builtin_names[1], "КМ/КМД — Стальные конструкции");
  EXPECT_EQ(builtin_names[8], "ЖБК — Железобетонные конструкции");
}

TEST(ProfileRegistryTest, UserFileReplacesABuiltinInThisRegistryOnly) {
  TempDir dir;
  write_bytes(dir / "km.json", profile_file("km_kmd", "Мой КМД"));
  const ProfileRegistry user(dir.path());
  // Built after the registry with the override, so it would show any change that leaked into the
  // shared built-ins.
  const ProfileRegistry plain;

  EXPECT_EQ(user.get("km_kmd")->name, "Мой КМД");
  EXPECT_EQ(user.get("km_kmd")->columns.size(), 1u);
  EXPECT_EQ(user.ids(), kBuiltinIds);
  EXPECT_EQ(user.names().front(), "Мой КМД");
  EXPECT_EQ(plain.get("km_kmd"), get_profile("km_kmd"));
  EXPECT_EQ(get_profile("km_kmd")->columns.size(), 21u);
}

TEST(ProfileRegistryTest, UserFilesAreReadInFileNameOrder) {
  TempDir dir;
  // Written out of order; the folder listing order must not matter.
  write_bytes(dir / "c_second.json", profile_file("steel", "Вторая"));
  write_bytes(dir / "a_first.json", profile_file("steel", "Первая"));
  // The extension matches in any letter case, so this file is read. Only the last extension
  // counts, which leaves "f_backup.json.bak" out.
  write_bytes(dir / "b_other.JSON", profile_file("other", "Другая"));
  // A profile without an id is still accepted and is stored under the empty string.
  write_bytes(dir / "d_no_id.json", R"({"name": "Без id"})");
  write_bytes(dir / "e_notes.txt", profile_file("txt", "Текст"));
  write_bytes(dir / "f_backup.json.bak", profile_file("bak", "Копия"));

  const ProfileRegistry registry(dir.path());
  // "steel" keeps the place the first file gave it; the later file wins.
  EXPECT_EQ(registry.ids(), with(kBuiltinIds, {"steel", "other", ""}));
  EXPECT_EQ(registry.get("steel")->name, "Вторая");
  EXPECT_EQ(registry.get("")->name, "Без id");
  EXPECT_THROW(registry.get("txt"), ProfileNotFound);
  EXPECT_THROW(registry.get("bak"), ProfileNotFound);
}

TEST(ProfileRegistryTest, BadFilesAreSkippedAndTheOthersRead) {
  TempDir dir;
  // Each entry breaks in its own way: a byte order mark, cut-off JSON, bytes that are not UTF-8,
  // an array at the top, a column without a name, a string where a flag belongs, no content, and
  // columns that are no list. The last uses a built-in id, to show that a failed file replaces
  // nothing.
  const std::pair<const char*, std::string> bad[] = {
      {"b1_bom.json", "\xEF\xBB\xBF" + profile_file("bom", "С BOM")},
      {"b2_broken.json", R"({"profile_id": "broken", )"},
      {"b3_latin1.json", "{\"profile_id\": \"latin\", \"name\": \"\xCC\xE0\xF0\xEA\xE0\"}"},
      {"b4_array.json", R"([{"profile_id": "array"}])"},
      {"b5_no_name.json", R"({"profile_id": "noname", "columns": [{"role": "key"}]})"},
      {"b6_types.json", R"({"profile_id": "types", "columns": [{"name": "mark", "required": "yes"}]})"},
      {"b7_empty.json", ""},
      {"b8_override.json", R"({"profile_id": "piping", "columns": "mark"})"},
  };
  for (const auto& [name, bytes] : bad) write_bytes(dir / name, bytes);
  // A folder with a .json name must be passed over as well.
  std::filesystem::create_directories(dir / "b9_folder.json");
  // The two good files sort before and after the bad ones, so a failure that ended the reading
  // would lose the second.
  write_bytes(dir / "a_good.json", profile_file("good_a", "А"));
  write_bytes(dir / "z_good.json", profile_file("good_z", "Я"));

  const ProfileRegistry registry(dir.path());
  EXPECT_EQ(registry.ids(), with(kBuiltinIds, {"good_a", "good_z"}));
  // A bad file that names a built-in id leaves the built-in in place.
  EXPECT_EQ(registry.get("piping"), get_profile("piping"));
}

TEST(ProfileRegistryTest, LookupsAndListsAgree) {
  TempDir dir;
  write_bytes(dir / "x.json", profile_file("extra", "Дополнительный"));
  const ProfileRegistry registry(dir.path());

  try {
    registry.get("nope");
    // Reached only if get returns normally; without it a lookup that raised no error would pass
    // unnoticed.
    FAIL() << "no error for an unknown id";
  } catch (const ProfileNotFound& e) {
    EXPECT_NE(std::string(e.what()).find("nope"), std::string::npos);
  }
  // Ids are compared with letter case.
  EXPECT_THROW(registry.get("PIPING"), ProfileNotFound);

  const auto ids = registry.ids();
  const auto all = registry.all();
  const auto names = registry.names();
  ASSERT_EQ(all.size(), ids.size());
  ASSERT_EQ(names.size(), ids.size());
  // The three lists run in parallel: the same index means the same profile in each.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(all[i], registry.get(ids[i]));
    EXPECT_EQ(names[i], all[i]->name);
  }
  EXPECT_EQ(names.back(), "Дополнительный");
}

TEST(ProfileRegistryTest, UserProfileFolderLiesUnderParser) {
  EXPECT_EQ(user_profiles_dir("/opt/zelpan"), std::filesystem::path("/opt/zelpan/parser/profiles"));
}

}  // namespace
}  // namespace zelpan
