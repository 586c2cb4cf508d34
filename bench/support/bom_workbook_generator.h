// BOM workbooks for benchmarks: steel-structure lists of the two-row KM/KMD layout (21 columns, title row,
// header row, "1 шт"/"Всех" sub-header row, column-numbering row, then the data), which the profile detector
// takes for "km_kmd" with full confidence, and a second revision of such a list with rows removed, added and
// changed. Everything is deterministic for a seed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zelpan::bench {

// One data row, one member per column in sheet order.
struct BomRow {
  std::int64_t number = 0;
  std::string mark;
  std::string dp;
  std::int64_t quantity = 0;
  std::string axis;
  std::string element_name;
  std::int64_t sheet_number = 0;
  std::string drawing_number;
  std::int64_t revision = 0;
  std::string dimensions;
  std::string main_profile;
  double weight_per_item = 0.0;
  double weight_total = 0.0;
  double total_weight_per_item = 0.0;
  double total_weight_total = 0.0;
  std::string coating_type;
  std::string ral_color;
  std::string fire_limit;
  double area_total = 0.0;
  double akz_area_total = 0.0;
  double primer_area_total = 0.0;
};

// What a second revision differs in: marks removed, marks added, rows with changed values.
struct RevisionChanges {
  std::int64_t removed = 0;
  std::int64_t added = 0;
  std::int64_t changed = 0;
};

inline constexpr int kKmKmdColumns = 21;
// Sheet row of the first data row (title, header, sub-header and numbering rows come before it).
inline constexpr int kKmKmdFirstDataRow = 5;

// `rows` rows with unique marks.
std::vector<BomRow> generate_bom_rows(std::int64_t rows, std::uint64_t seed = 12345);

// The next revision of `base`: about 1% of the rows removed, about 1% new marks added (spread through the
// list) and about 5% of the kept rows changed in quantity, weights, section, coating or colour. The counts
// go to `changes` when it is given.
std::vector<BomRow> derive_revision(const std::vector<BomRow>& base, std::uint64_t seed = 54321,
                                    RevisionChanges* changes = nullptr);

// Writes the rows as a KM/KMD workbook (one sheet, shared strings, as a spreadsheet program stores it).
// Throws std::runtime_error when the file cannot be written.
void write_km_kmd_workbook(const std::filesystem::path& path, const std::vector<BomRow>& rows);

// Both revisions of a list of `rows` rows; returns what the second differs in.
RevisionChanges write_km_kmd_revision_pair(const std::filesystem::path& rev01, const std::filesystem::path& rev02,
                                           std::int64_t rows, std::uint64_t seed = 12345);

}  // namespace zelpan::bench
