#include "core/files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::TempDir;

TEST(FilesTest, AtomicWriteReplacesOrKeeps) {
  TempDir dir;
  const auto path = dir / "a.json";
  EXPECT_TRUE(write_file_atomic(path, "one"));
  EXPECT_TRUE(write_file_atomic(path, "two"));
  EXPECT_EQ(read_file(path), "two");
  EXPECT_FALSE(write_file_atomic(path, "three", /*replace=*/false));
  EXPECT_EQ(read_file(path), "two");
  // No temporary file is left behind.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1);
}

TEST(FilesTest, AtomicWriteIntoMissingFolderFails) {
  TempDir dir;
  EXPECT_THROW(write_file_atomic(dir / "missing/a.txt", "x"), FileError);
}

TEST(FilesTest, JsonRejectsByteOrderMarkAndGarbage) {
  EXPECT_THROW(parse_json_text("\xEF\xBB\xBF{}"), FileError);
  EXPECT_THROW(parse_json_text("{\"a\": "), FileError);
  const ordered_json j = parse_json_text(R"({"b": 1, "a": ["Марка"]})");
  EXPECT_EQ(dump_json(j), "{\n  \"b\": 1,\n  \"a\": [\n    \"Марка\"\n  ]\n}");
}

TEST(FilesTest, RuntimeDirIsTheExecutablesFolder) {
  const auto dir = get_runtime_dir();
  EXPECT_TRUE(std::filesystem::exists(dir / "zelpan_unit_tests"));
}

}  // namespace
}  // namespace zelpan
