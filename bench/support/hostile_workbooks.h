// Hostile workbooks of the sizes met in the wild, written for the benchmark that times their refusal: small
// files whose parts inflate a thousandfold into floods of tiny elements, sheets that inflate from megabytes to
// gigabytes, an archive of entry names made to collide in libzip's name hash, a directory of more records than
// allowed, a stored sheet changed after its checksum was written, and part names that differ only in letter
// case. Beside them the real forms on the other side of each bound, which must read: zip64 archives as Go, Node,
// .NET and Python write them, a workbook of 100,000 parts, a photo holding an end-record signature, and sheets
// in the sparse forms of table exports. Parts are streamed through deflate as they are made, so that a part of
// hundreds of megabytes is never held whole.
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

struct RealFormWorkbook {
  std::string name;
  std::function<void(const std::filesystem::path&)> write;
  // A KM/KMD list, read on the window's road to its items; otherwise a sheet that the reader streams.
  bool km_kmd = false;
};

// Real forms next to the bounds, each of which must read.
std::vector<RealFormWorkbook> real_form_workbooks();

}  // namespace zelpan::bench
