// Hostile workbooks of the sizes met in the wild, written for the benchmark that times their refusal: small
// files whose parts inflate a thousandfold into floods of tiny elements, an archive of entry names made to
// collide in libzip's name hash, a stored sheet changed after its checksum was written, and part names that
// differ only in letter case. Parts are streamed through deflate as they are made, so that a part of hundreds
// of megabytes is never held whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zelpan::bench {

struct HostileWorkbook {
  std::string name;                                          // what the file is, for the figures
  std::function<void(const std::filesystem::path&)> write;   // writes it; throws std::runtime_error on failure
};

// The classes, each in the size that made it cost minutes and gigabytes before it was refused.
std::vector<HostileWorkbook> hostile_workbooks();

}  // namespace zelpan::bench
