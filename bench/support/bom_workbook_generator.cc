/*
 * Builds repeatable bills of materials in memory and writes them as .xlsx workbooks through
 * libxlsxwriter. One seeded generator feeds every random choice, so the same seed and row count
 * give the same rows, and adding, dropping or reordering a draw shifts everything drawn after it.
 * A second revision is derived by walking the first one and inserting, dropping or altering rows
 * while counting each kind. Writing turns library error codes into exceptions, and a workbook that
 * fails while being filled is closed and its file removed.
 */
#include "support/bom_workbook_generator.h"

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace zelpan::bench {

namespace {

// A small deterministic generator (64-bit LCG, high bits out).
class Random {
 public:
  // Unsigned arithmetic wraps modulo 2^64 here and in next(), which the generator relies on.
  explicit Random(std::uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
  // Advances the state and returns its top 31 bits, so results run from 0 to 2^31 - 1. The low
  // bits of such a generator repeat with short periods and would show up in the modulo of below().
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must not be zero. chance() builds on it: 1.0 percent becomes the threshold
  // 10000 out of 1000000, so one draw in a hundred passes on average.
  std::uint32_t below(std::uint32_t n) { return next() % n; }
  // True with a probability of `percent` / 100.
  bool chance(double percent) { return below(1000000) < static_cast<std::uint32_t>(percent * 10000.0); }
  template <std::size_t N>
  const char* pick(const std::array<const char*, N>& options) {
    return options[below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<const char*, 7> kNames = {"Балка", "Колонна", "Связь", "Прогон", "Ригель", "Стойка", "Фасонка"};
constexpr std::array<const char*, 8> kProfiles = {"I20Б1",       "I30Ш1",   "Швеллер 16П", "L75x6",
                                                  "Труба 159x6", "-10x200", "Гн.160x6",    "I40К2"};
constexpr std::array<const char*, 3> kCoatings = {"ПФ-115", "ГФ-021", "ЭП-140"};
constexpr std::array<const char*, 4> kColours = {"7035", "5015", "9006", "3020"};
constexpr std::array<const char*, 3> kFire = {"R15", "R45", ""};
constexpr std::array<const char*, 3> kAxes = {"А/1-2", "Б/3-4", "В/5-6"};

// Rounds to one decimal, halves away from zero: 12.546 becomes 125.46, then 125, then 12.5.
double round1(double d) { return std::round(d * 10.0) / 10.0; }

// The pattern must hold exactly one %lld conversion. Results of 64 bytes or more are cut, and
// Cyrillic letters take two bytes each in UTF-8.
std::string format(const char* pattern, long long n) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), pattern, n);
  return buf;
}

// Each draw stands in its own statement, which fixes the order in which fields consume random
// numbers. Two draws among the arguments of one call would leave that order to the compiler.
BomRow make_row(Random& rnd, std::int64_t number, std::string mark) {
  BomRow r;
  r.number = number;
  r.mark = std::move(mark);
  r.dp = format("DP-%02lld", 1 + rnd.below(40));
  r.quantity = 1 + rnd.below(12);
  r.axis = rnd.pick(kAxes);
  r.element_name = rnd.pick(kNames);
  r.sheet_number = 1 + rnd.below(200);
  r.drawing_number = format("КМД-%03lld", 100 + rnd.below(400));
  r.revision = rnd.below(3);
  r.dimensions = format("%lldx200x100", 1000 + 500 * rnd.below(20));
  r.main_profile = rnd.pick(kProfiles);
  // Totals are computed from already rounded unit weights, so they agree with the cells a reader
  // sees: 12.3 with quantity 4 gives 49.2, while the welded weight is 12.546, stored as 12.5, and
  // its total is 50.0.
  r.weight_per_item = round1(5.0 + rnd.below(50000) / 10.0);
  r.weight_total = round1(r.weight_per_item * static_cast<double>(r.quantity));
  r.total_weight_per_item = round1(r.weight_per_item * 1.02);
  r.total_weight_total = round1(r.total_weight_per_item * static_cast<double>(r.quantity));
  r.coating_type = rnd.pick(kCoatings);
  r.ral_color = rnd.pick(kColours);
  r.fire_limit = rnd.pick(kFire);
  r.area_total = round1(0.5 + rnd.below(3000) / 10.0);
  r.akz_area_total = r.area_total;
  r.primer_area_total = r.area_total;
  return r;
}

// Alters one randomly chosen aspect of the row and keeps its number and mark, so the row can still
// be matched with its earlier revision.
void change_row(Random& rnd, BomRow& r) {
  switch (rnd.below(5)) {
    case 0:
      // At least 1 is added, so the quantity really differs; both totals depend on it and are
      // recomputed.
      r.quantity += 1 + rnd.below(3);
      r.weight_total = round1(r.weight_per_item * static_cast<double>(r.quantity));
      r.total_weight_total = round1(r.total_weight_per_item * static_cast<double>(r.quantity));
      break;
    case 1:
      r.weight_per_item = round1(r.weight_per_item + 1.0 + rnd.below(100) / 10.0);
      r.weight_total = round1(r.weight_per_item * static_cast<double>(r.quantity));
      break;
    // Picks the first entry unless the row already has it, then the second, so the new value can't
    // equal the old one. The next two cases work alike.
    case 2: r.main_profile = r.main_profile == kProfiles[0] ? kProfiles[1] : kProfiles[0]; break;
    case 3: r.coating_type = r.coating_type == kCoatings[0] ? kCoatings[1] : kCoatings[0]; break;
    default: r.ral_color = r.ral_color == kColours[0] ? kColours[1] : kColours[0]; break;
  }
  r.revision += 1;
}

// Throwing lets the caller's cleanup run. A row beyond the 1,048,576 that an .xlsx sheet can hold
// also ends up here.
void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

// Empty text leaves the cell unwritten.
void put_text(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const std::string& text) {
  if (!text.empty()) check(worksheet_write_string(sheet, row, col, text.c_str(), nullptr), "text cell");
}

void put_number(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double value) {
  check(worksheet_write_number(sheet, row, col, value, nullptr), "number cell");
}

// The header row and the sub-header row: weights and areas are split into "1 шт" and "Всех".
constexpr std::array<const char*, kKmKmdColumns> kHeaders = {
    "№ п/п", "Марка", "DP", "Кол-во\n(количество), шт", "Ряд/Ось", "Название элемента", "Номер листа",
    "Номер чертежа", "Ревизия", "Габариты, мм", "Главный профиль", "Вес нетто, кг", "",
    "Вес итого со сваркой, кг", "", "Тип ЛКП", "RAL", "Предел огнестойкости", "S[м2] общая", "S[м2] АКЗ",
    "S[м2] грунт"};
// Position ties both arrays to the columns written in write_sheet. A list shorter than
// kKmKmdColumns would still compile, but leave null pointers that put_text's string parameter
// can't be built from.
constexpr std::array<const char*, kKmKmdColumns> kSubHeaders = {
    "", "", "", "", "", "", "", "", "", "", "", "1 шт", "Всех", "1 шт", "Всех", "", "", "", "Всех", "Всех", "Всех"};

// Lays out the title in row 0, headers in row 1, sub-headers in row 2 and column numbers from 1 in
// row 3, all zero-based, followed by the data.
void write_sheet(lxw_worksheet* sheet, const std::vector<BomRow>& rows) {
  if (!sheet) throw std::runtime_error("cannot add a worksheet");
  put_text(sheet, 0, 0, "Ведомость отправочных марок");
  for (int c = 0; c < kKmKmdColumns; ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    put_text(sheet, 1, col, kHeaders[static_cast<std::size_t>(c)]);
    put_text(sheet, 2, col, kSubHeaders[static_cast<std::size_t>(c)]);
    put_number(sheet, 3, col, c + 1);
  }
  // The constant counts rows from 1, the library from 0.
  lxw_row_t row = kKmKmdFirstDataRow - 1;
  for (const BomRow& r : rows) {
    // The column advances with each call, so these calls must stay in the order of kHeaders.
    lxw_col_t c = 0;
    put_number(sheet, row, c++, static_cast<double>(r.number));
    put_text(sheet, row, c++, r.mark);
    put_text(sheet, row, c++, r.dp);
    put_number(sheet, row, c++, static_cast<double>(r.quantity));
    put_text(sheet, row, c++, r.axis);
    put_text(sheet, row, c++, r.element_name);
    put_number(sheet, row, c++, static_cast<double>(r.sheet_number));
    put_text(sheet, row, c++, r.drawing_number);
    put_number(sheet, row, c++, static_cast<double>(r.revision));
    put_text(sheet, row, c++, r.dimensions);
    put_text(sheet, row, c++, r.main_profile);
    put_number(sheet, row, c++, r.weight_per_item);
    put_number(sheet, row, c++, r.weight_total);
    put_number(sheet, row, c++, r.total_weight_per_item);
    put_number(sheet, row, c++, r.total_weight_total);
    put_text(sheet, row, c++, r.coating_type);
    put_text(sheet, row, c++, r.ral_color);
    put_text(sheet, row, c++, r.fire_limit);
    put_number(sheet, row, c++, r.area_total);
    put_number(sheet, row, c++, r.akz_area_total);
    put_number(sheet, row, c++, r.primer_area_total);
    ++row;
  }
}

}  // namespace

// A negative count turns into a huge size and makes reserve throw; zero gives an empty list.
std::vector<BomRow> generate_bom_rows(std::int64_t rows, std::uint64_t seed) {
  Random rnd(seed);
  std::vector<BomRow> out;
  out.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t i = 1; i <= rows; ++i) {
    // The running number keeps marks unique; every third row gets the other prefix: Б-1, Б-2, К-3,
    // Б-4.
    out.push_back(make_row(rnd, i, format(i % 3 ? "Б-%lld" : "К-%lld", i)));
  }
  return out;
}

// An insertion is decided before the base row's own fate, so a new row may appear even where the
// old one is dropped. Only kept rows can count as changed. An empty base gives an empty result
// with nothing inserted.
std::vector<BomRow> derive_revision(const std::vector<BomRow>& base, std::uint64_t seed, RevisionChanges* changes) {
  Random rnd(seed);
  RevisionChanges counts;
  std::vector<BomRow> out;
  out.reserve(base.size() + base.size() / 50 + 1);
  std::int64_t next_new = 1;
  for (const BomRow& row : base) {
    if (rnd.chance(1.0)) {
      // New rows take numbers after the old ones, so that the kept rows differ only where changed.
      out.push_back(make_row(rnd, static_cast<std::int64_t>(base.size()) + next_new, format("Н-%lld", next_new)));
      ++next_new;
      ++counts.added;
    }
    if (rnd.chance(1.0)) {
      ++counts.removed;
      continue;
    }
    out.push_back(row);
    if (rnd.chance(5.0)) {
      change_row(rnd, out.back());
      ++counts.changed;
    }
  }
  if (changes) *changes = counts;
  return out;
}

void write_km_kmd_workbook(const std::filesystem::path& path, const std::vector<BomRow>& rows) {
  const std::string file = path.string();
  lxw_workbook* workbook = workbook_new(file.c_str());
  if (!workbook) throw std::runtime_error("cannot create " + file);
  try {
    write_sheet(workbook_add_worksheet(workbook, "Ведомость"), rows);
  } catch (...) {
    workbook_close(workbook);  // frees the workbook; the half-written file is of no use
    std::filesystem::remove(path);
    throw;
  }
  // Stays outside the try block: closing frees the workbook even when it reports an error, and the
  // handler above would close it a second time.
  check(workbook_close(workbook), "workbook_close");
}

RevisionChanges write_km_kmd_revision_pair(const std::filesystem::path& rev01, const std::filesystem::path& rev02,
                                           std::int64_t rows, std::uint64_t seed) {
  const std::vector<BomRow> first = generate_bom_rows(rows, seed);
  RevisionChanges changes;
  // A different seed keeps the second pass from replaying the random sequence that built the first
  // revision.
  const std::vector<BomRow> second = derive_revision(first, seed + 1, &changes);
  write_km_kmd_workbook(rev01, first);
  write_km_kmd_workbook(rev02, second);
  return changes;
}

}  // namespace zelpan::bench
