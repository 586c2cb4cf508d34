#include "core/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stop_token>
#include <thread>

#include "core/stop_point.h"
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

// The names in a folder.
std::size_t entries(const TempDir& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                                std::filesystem::directory_iterator()));
}

// A pending file replaces its target only on commit (also after a finishing step that reworks it by name),
// and is removed when dropped without one. A stop asked for from another thread removes it at that moment:
// the writer, going on through its writer path, makes no new file, the commit fails with Cancelled, and the
// earlier target stays. A stop asked for before the start makes no file at all.
TEST(FilesTest, APendingFileLandsOnlyOnCommitAndAStopLeavesNothing) {
  TempDir dir;
  const auto target = dir / "report.xlsx";
  write_file_atomic(target, "earlier");

  {
    PendingFile dropped(target);
    dropped.write("half");
    EXPECT_EQ(entries(dir), 2u);
  }
  EXPECT_EQ(entries(dir), 1u);
  EXPECT_EQ(read_file(target), "earlier");

  {
    PendingFile file(target);
    file.write("whole");
    file.commit([](const std::string& temp) { write_file_atomic(temp, read_file(temp) + ", reworked"); });
  }
  EXPECT_EQ(read_file(target), "whole, reworked");
  EXPECT_EQ(entries(dir), 1u);

  std::stop_source stop;
  PendingFile file(target, stop.get_token());
  file.write("partial");
  EXPECT_TRUE(std::filesystem::exists(file.temp_path()));
  std::thread([&stop] { stop.request_stop(); }).join();
  EXPECT_EQ(entries(dir), 1u);
  std::FILE* writer = std::fopen(file.writer_path().c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  EXPECT_GE(std::fputs("more", writer), 0);
  std::fclose(writer);
  EXPECT_EQ(entries(dir), 1u);
  EXPECT_THROW(file.commit(), Cancelled);
  EXPECT_EQ(read_file(target), "whole, reworked");

  EXPECT_THROW(PendingFile(dir / "other.pdf", stop.get_token()), Cancelled);
  EXPECT_EQ(entries(dir), 1u);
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
