#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "view/app_version.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

std::string resource(std::string_view product, std::string_view file) {
  std::string text = "VSVersionInfo(\n  kids=[StringFileInfo([StringTable('041904B0', [\n";
  if (!file.empty()) text += "    StringStruct('FileVersion', '" + std::string(file) + "'),\n";
  if (!product.empty()) text += "    StringStruct('ProductVersion', '" + std::string(product) + "')\n";
  return text + "  ])])])\n";
}

TEST(VersionDetectionTest, ProgramFolderFirstThenItsParentThenTheDefault) {
  struct Case {
    std::optional<std::string> own;     // version_info.txt of the program folder
    std::optional<std::string> parent;  // ... of its parent
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "1.8.0"},
      {resource("2.1.0", "2.0.9"), std::nullopt, "2.1.0"},            // product before file version
      {resource("", "2.0.9"), std::nullopt, "2.0.9"},                 // file version alone
      {resource("2.1.0", ""), resource("3.0.0", ""), "2.1.0"},        // the program folder wins
      {"no version here", resource("3.0.0", ""), "3.0.0"},            // a file without entries passes on
      {resource("   ", "2.0.9"), resource("3.0.0", ""), "3.0.0"},     // a blank product version ends that file
      {resource(" 2.2.0 ", ""), std::nullopt, "2.2.0"},               // trimmed inside the quotes
      {"StringStruct('ProductVersion',\t\n'4.0')", std::nullopt, "4.0"},
      {"StringStruct('ProductVersion', '')", std::nullopt, "1.8.0"},  // an empty value is no match
      {"\xff\xfe" + resource("5.\xc3" "0", ""), std::nullopt, "5.0"},  // bytes that do not decode are dropped
      {resource("", ""), std::nullopt, "1.8.0"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TempDir dir;
    const fs::path program = dir / "app";
    fs::create_directories(program);
    if (cases[i].own) write_bytes(program / "version_info.txt", *cases[i].own);
    if (cases[i].parent) write_bytes(dir / "version_info.txt", *cases[i].parent);
    EXPECT_EQ(_detect_app_version(program), cases[i].expected) << "case " << i;
  }
}

TEST(VersionDetectionTest, UnreadableCandidatesAreSkipped) {
  TempDir dir;
  const fs::path program = dir / "app";
  fs::create_directories(program / "version_info.txt");  // a folder where the file should be
  write_bytes(dir / "version_info.txt", resource("6.1", ""));
  EXPECT_EQ(_detect_app_version(program), "6.1");
  EXPECT_EQ(_detect_app_version({}), "1.8.0");
}

}  // namespace
}  // namespace zelpan
