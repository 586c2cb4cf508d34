// Steel sections and mass: recognition of Russian rolled-steel section designations ("Двутавр 20Б1",
// "L100х63х6", "Труба 57х3,5", "PL10x200"), the rolled-steel catalogue file that names the recognised
// families, and the theoretical mass of the sections whose geometry is enough (sheet, strip, round bar,
// round pipe, rectangular or square hollow section) at 7850 kg/m³.
//
// The layer is passive: it reads no workbook and changes no comparison result. Its one user is the
// passive profile diagnostics of the impact analysis.
//
// Catalogue: "steel_profiles_ru_v1.json" in the folder "data" of the program folder. It only supplies the
// display name and the calculation mode of a recognised family; which texts are recognised is fixed in
// code. It is read at the first designation that a recogniser accepts and kept for the rest of the process
// once read without failure. While it is missing or broken, every recognised designation fails with a
// CatalogError; the failure is remembered together with the file's size and times and the file is read
// again only after it changed, so a catalogue put in place or mended while the program runs is picked up.
// Empty and unrecognised designations never touch the catalogue.
//
// Thread-safety: every function here may be called from several threads at once; SteelCatalog and the
// process-wide default catalogue lock internally. ProfileMatch and SteelFamily are plain values.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/ordered_map.h"
#include "core/value.h"

namespace zelpan::steel {

// Density of steel in kg/m³ used when no positive custom density is given.
inline constexpr double DEFAULT_STEEL_DENSITY_KG_M3 = 7850.0;

// File name of the rolled-steel catalogue inside the folder "data" of the program folder.
inline constexpr std::string_view kCatalogFileName = "steel_profiles_ru_v1.json";

// A designation could not be turned into a result: the catalogue is unavailable (CatalogError), or a
// dimension in the text is beyond the range of a double. The message is Russian and names the cause.
class SteelProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The catalogue file is missing, unreadable, not JSON or not shaped as a catalogue.
class CatalogError : public SteelProfileError {
 public:
  using SteelProfileError::SteelProfileError;
};

// ---------------------------------------------------------------------------------------------------
// Rolled-steel catalogue
// ---------------------------------------------------------------------------------------------------

// One entry of the catalogue's "families" array. Only `code`, `name` and `calc_mode` are used; the other
// fields are carried as the catalogue's authors wrote them. Non-text values in text keys are held in
// their text form (5 -> "5", true -> "True", arrays and objects as compact JSON).
struct SteelFamily {
  std::string code;
  std::string name;
  std::string kind;
  std::string calc_mode;
  std::string primary_unit;
  std::vector<std::string> standards;
  std::vector<std::string> alias_patterns;  // descriptive only: never compiled
  std::vector<std::string> key_dims_mm;
  std::vector<std::string> examples;

  bool operator==(const SteelFamily&) const = default;
};

// Family code -> family; when two entries share a code the later one wins. An entry without a code is
// registered under the empty text.
using SteelFamilyMap = OrderedMap<std::string, SteelFamily>;

// The catalogue of one file, read lazily and memoised. Not copyable: its identity is its memo.
class SteelCatalog {
 public:
  // Reads a whole file as bytes; throws on failure. Replaceable so that tests can count reads.
  using FileReader = std::function<std::string(const std::filesystem::path&)>;

  // `file` is the catalogue file itself; an empty `read` uses read_file (core/files.h).
  explicit SteelCatalog(std::filesystem::path file, FileReader read = {});
  ~SteelCatalog();
  SteelCatalog(const SteelCatalog&) = delete;
  SteelCatalog& operator=(const SteelCatalog&) = delete;

  // The catalogue file of a program folder: <program_dir>/data/steel_profiles_ru_v1.json, made absolute.
  static std::filesystem::path file_in(const std::filesystem::path& program_dir);

  const std::filesystem::path& file() const { return file_; }

  // The parsed document (a JSON object). Throws CatalogError while the file is missing, unreadable,
  // not UTF-8 JSON (a leading byte-order mark is accepted) or not a valid catalogue.
  std::shared_ptr<const ordered_json> load_ru_catalog();

  // The families in the order of the "families" array. Throws CatalogError like load_ru_catalog.
  std::shared_ptr<const std::vector<SteelFamily>> load_ru_families();

  // The families by code. Throws CatalogError like load_ru_catalog.
  std::shared_ptr<const SteelFamilyMap> _family_map();

  // Display name of the family with exactly this code (case-sensitive), possibly empty when the entry
  // has no name; "Не распознано" when the catalogue has no such code. Throws CatalogError.
  std::string _family_name(std::string_view code);

  // Calculation mode of the family with exactly this code, or `fallback` when the catalogue has no such
  // code. Throws CatalogError.
  std::string _calc_mode(std::string_view code, std::string_view fallback = "unknown");

 private:
  struct Loaded;
  struct Failure;

  std::shared_ptr<const Loaded> load();

  const std::filesystem::path file_;
  const FileReader read_;
  std::mutex mu_;
  std::shared_ptr<const Loaded> loaded_;  // set once, never cleared
  std::unique_ptr<Failure> failure_;      // the last failure and the file state it was seen with
};

// The process-wide catalogue: the one of get_runtime_dir() (core/files.h) unless redirected.
std::shared_ptr<SteelCatalog> default_steel_catalog();

// Redirects the process-wide catalogue to the program folder `program_dir` with a fresh memo; an empty
// path goes back to get_runtime_dir(). For tests and for hosts that know their program folder.
void set_default_steel_catalog_dir(const std::filesystem::path& program_dir);

// ---------------------------------------------------------------------------------------------------
// Section designation recognition
// ---------------------------------------------------------------------------------------------------

// The recognition of one designation. Family codes: "custom_profile", "special_profile",
// "i_beam_hot_rolled", "channel_hot_rolled", "angle_equal_hot_rolled", "angle_unequal_hot_rolled",
// "rhs_shs_welded", "pipe_round_welded", "sheet_hot_rolled", "strip_hot_rolled", "round_bar_hot_rolled",
// and "unknown" for an empty or unrecognised text. Confidence scale: 0.90 and above a confidently
// recognised rolled section; 0.70-0.89 a factory or historical notation; 0.40-0.69 a cautious
// classification; 0.0 not recognised.
struct ProfileMatch {
  std::string raw{};                            // the input with white space collapsed and trimmed
  std::string family_code = "unknown";
  std::string family_name = "Не распознано";    // from the catalogue
  std::string designation_norm{};               // e.g. "Уголок 100x10", "Труба Ø57x3.5"
  double confidence = 0.0;                      // two decimals
  std::string standard_hint{};                  // e.g. "ГОСТ 8509-93"
  // Millimetres, in the order read: "a"/"b" legs of an angle, "b" width, "t" thickness or wall,
  // "h" height of a hollow section, "d" outer diameter of a pipe or diameter of a bar, "l" sheet length.
  OrderedMap<std::string, double> dims_mm{};
  std::string calc_mode = "unknown";            // from the catalogue
  // "from_catalog_or_formula", "calculated_by_geometry", "calculated_by_geometry_when_length_known"
  // or "unknown".
  std::string mass_source = "unknown";
  std::vector<std::string> notes{};             // remarks for the user, in order

  // Confidence at least 0.4 and a known family.
  bool is_recognized() const;
  // Confidence at least 0.85.
  bool is_confident() const;

  // A new JSON object with the ten fields in declaration order ("dims_mm" an object, "notes" an array).
  ordered_json to_dict() const;

  bool operator==(const ProfileMatch&) const = default;
};

// Recognises a designation given as any cell value (text, number or none). None, the empty text and
// white space alone give the empty result (note "Пустое обозначение профиля"); a text that no recogniser
// accepts gives the unrecognised result (note "Профиль не распознан текущей РФ-базой"); neither touches
// the catalogue. A recognised text is named from `catalog` (the process-wide one in the first form).
// Throws CatalogError when the catalogue cannot be read, SteelProfileError when a dimension overflows.
ProfileMatch normalize_profile(const Value& value);
ProfileMatch normalize_profile(const Value& value, SteelCatalog& catalog);

// ---------------------------------------------------------------------------------------------------
// Theoretical steel mass
// ---------------------------------------------------------------------------------------------------
// Every numeric input is a loose number (a Value: none, an integer, a double, a boolean or a text such as
// "1 234,5"), read with internal::_clean_number. Results are kilograms for all pieces together, never
// rounded; none when an input that a formula needs is missing or unreadable. A quantity that reads as
// none or 0 counts as 1; a negative quantity stays negative. A density that is not a positive number
// gives DEFAULT_STEEL_DENSITY_KG_M3. Dimensions and lengths are in mm, areas in m².
// The argument structs are meant for designated initializers: sheet_mass_kg({.thickness_mm = 10, ...}).

// A loose number from an optional double (none when empty).
inline Value loose_number(std::optional<double> v) { return v ? Value(*v) : Value(); }

// The density to use: `custom_density` when it reads as a number above 0, else 7850.0.
double steel_density_kg_m3(const Value& custom_density = Value());

// width × length / 1000000 in m², or none when either is missing.
std::optional<double> sheet_area_m2(const Value& width_mm = Value(), const Value& length_mm = Value());

struct SheetMassArgs {
  Value thickness_mm{};
  Value area_m2{};    // when it reads as a number, width and length are not used
  Value width_mm{};
  Value length_mm{};
  Value quantity = 1;
  Value density_kg_m3{};
};
// A × t × ρ × q / 1000; none without thickness or area.
std::optional<double> sheet_mass_kg(const SheetMassArgs& args);

struct StripMassArgs {
  Value width_mm{};
  Value thickness_mm{};
  Value length_mm{};
  Value quantity = 1;
  Value density_kg_m3{};
};
// w × t × l × ρ × q / 1e9; none when width, thickness or length is missing.
std::optional<double> strip_mass_kg(const StripMassArgs& args);

struct RoundBarMassArgs {
  Value diameter_mm{};
  Value length_mm{};
  Value quantity = 1;
  Value density_kg_m3{};
};
// π / 4 × d² × l × ρ × q / 1e9; none when diameter or length is missing.
std::optional<double> round_bar_mass_kg(const RoundBarMassArgs& args);

struct RoundPipeMassArgs {
  Value diameter_mm{};
  Value thickness_mm{};
  Value length_mm{};
  Value quantity = 1;
  Value density_kg_m3{};
};
// Ring area × l × ρ × q / 1e9; none when a value is missing, the wall is not positive or the wall is at
// least half the diameter.
std::optional<double> round_pipe_theoretical_mass_kg(const RoundPipeMassArgs& args);

struct RhsShsMassArgs {
  Value height_mm{};
  Value width_mm{};
  Value thickness_mm{};
  Value length_mm{};
  Value quantity = 1;
  Value density_kg_m3{};
};
// (outer − inner rectangle, sharp corners) × l × ρ × q / 1e9; none when a value is missing, the wall is
// not positive or the wall is at least half the height or the width.
std::optional<double> rhs_shs_theoretical_mass_kg(const RhsShsMassArgs& args);

struct ProfileMassArgs {
  Value length_mm{};  // element length; a sheet without it falls back to the length in the designation
  Value area_m2{};    // sheet only
  Value quantity = 1;
  Value density_kg_m3{};
};

// Theoretical mass of a recognised designation: sheet, strip, round bar, round pipe (welded or seamless)
// and hollow section; none for every other family (beams, channels and angles have no mass by geometry
// here) and when a dimension or the length is missing. Never touches the catalogue.
std::optional<double> estimate_mass_from_profile(const ProfileMatch& profile, const ProfileMassArgs& args = {});

// The same for a designation text, recognised first with normalize_profile (the process-wide catalogue in
// the first form). Throws what normalize_profile throws.
std::optional<double> estimate_mass_from_profile(std::string_view profile, const ProfileMassArgs& args = {});
std::optional<double> estimate_mass_from_profile(std::string_view profile, const ProfileMassArgs& args,
                                                 SteelCatalog& catalog);

// ---------------------------------------------------------------------------------------------------
// Helpers exposed for tests.
namespace internal {

// Text form of the value (none gives ""), no-break spaces as blanks, white space collapsed and trimmed.
std::string _norm_text(const Value& value);

// Upper case (full Unicode mapping), then "×", Cyrillic "Х" and "*" as Latin "X", "," as ".".
std::string _upper_for_match(std::string_view value);

// A dimension for a designation: integral values (within 1e-9) as plain digits, others with at most
// three decimals and no trailing zeros. Throws SteelProfileError for a non-finite value.
std::string _fmt_mm(double value);

// A loose number as a double: numbers (booleans as 1 and 0) unchanged; texts trimmed, with no-break
// spaces, spaces and apostrophes removed and "," read as ".", then a full decimal number (underscores
// between digits allowed). None for none, unreadable text and non-finite values.
std::optional<double> _clean_number(const Value& value);

}  // namespace internal
}  // namespace zelpan::steel
