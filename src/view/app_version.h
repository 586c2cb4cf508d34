// The program's version as the footer, the help and the reports show it, read from "version_info.txt"
// (the version-resource description the program is built with). Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelpan {

inline constexpr std::string_view kDefaultVersion = "1.8.0";

// The version in "version_info.txt" of `base_dir`, else of its parent: the first
// StringStruct('ProductVersion', '...') of a file, else its StringStruct('FileVersion', '...'), trimmed;
// a file that yields nothing (or cannot be read) passes to the next; "1.8.0" when none yields one.
std::string _detect_app_version(const std::filesystem::path& base_dir);

}  // namespace zelpan
