/*
 * Checks the path from a typed steel designation to a recognised family, its dimensions and
 * finally a mass. normalize_profile recognises the text first and asks the catalogue for a family
 * name and calculation mode only when that succeeds, so unrecognised text works without a
 * catalogue file. SteelCatalog reads its JSON file on demand, keeps a good result and remembers a
 * broken file until it changes. estimate_mass_from_profile takes either a text, which goes through
 * the same recognition, or a ready match, which needs no catalogue. Calls without a catalogue
 * argument share one process-wide default, which a test must restore after redirecting it.
 */
#include "steel/steel_profiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/files.h"
#include "support/temp_dir.h"

namespace zelpan::steel {
namespace {

using testing::TempDir;
using testing::write_bytes;
using Dims = std::vector<std::pair<std::string, double>>;
using Notes = std::vector<std::string>;

// Both Н rows expect this note, and it goes with a confidence of 0.82, under the 0.85 limit, so
// such a match is recognised but not confident.
const std::string kNoteSeriesH = "Историческая/заводская серия Н: проверить стандарт при расчёте кг/м";

std::filesystem::path shipped_program_dir() { return std::filesystem::path(ZELPAN_SOURCE_DIR) / "data"; }

// Turning the dimensions into a list of pairs makes their order part of the comparison: t before b
// is not the same as b before t.
Dims dims_of(const ProfileMatch& m) { return Dims(m.dims_mm.items().begin(), m.dims_mm.items().end()); }

// A small catalogue with one family, enough to tell "read" from "not read".
const char* kSheetOnlyCatalog =
    R"({"families": [{"code": "sheet_hot_rolled", "name": "Лист", "calc_mode": "geometry_sheet"}]})";

class SteelProfilesTest : public ::testing::Test {
 protected:
  SteelCatalog shipped_{SteelCatalog::file_in(shipped_program_dir())};
};

// ---------------------------------------------------------------------------------------------------
// Recognition

TEST_F(SteelProfilesTest, RecognisesDesignationsOfEveryFamily) {
  struct Case {
    const char* input;
    const char* family;
    const char* designation;
    double confidence;
    Dims dims;
    Notes notes;
  };
  // Cyrillic х, × and * all separate sizes and a comma is a decimal sign, so "Труба 57×3,5" gives
  // d 57 and t 3.5. Equal angle legs collapse: 100, 100, 10 becomes a 100 and t 10, while 100, 63,
  // 6 keeps both legs. For BL the smaller number is the thickness, so BL200x10 and BL10x200 give
  // the same result. Rounding touches the printed name only: 12.3456 prints as 12.346 and stays
  // 12.3456 in the dimensions.
  const Case cases[] = {
      {"  Двутавр   20Б1 ", "i_beam_hot_rolled", "Двутавр 20Б1", 0.94, {}, {}},
      {"20Н1", "i_beam_hot_rolled", "Двутавр 20Н1", 0.82, {}, {kNoteSeriesH}},
      {"20H1", "i_beam_hot_rolled", "Двутавр 20Н1", 0.82, {}, {kNoteSeriesH}},  // Latin H becomes Cyrillic
      {"30Ш2_А", "i_beam_hot_rolled", "Двутавр 30Ш2", 0.94, {}, {}},
      {"I 40К1", "i_beam_hot_rolled", "Двутавр 40К1", 0.94, {}, {}},
      {"двутавр 020б1", "i_beam_hot_rolled", "Двутавр 020Б1", 0.94, {}, {}},  // sizes copied as typed
      {"Швеллер 16у", "channel_hot_rolled", "Швеллер 16У", 0.95, {}, {}},
      {"U20P", "channel_hot_rolled", "Швеллер 20П", 0.88, {}, {"Латинский алиас U..P"}},
      {"U20P_1", "channel_hot_rolled", "Швеллер 20П", 0.88, {}, {"Латинский алиас U..P"}},
      {"L100х100х10", "angle_equal_hot_rolled", "Уголок 100x10", 0.94, {{"a", 100}, {"t", 10}}, {}},
      {"L100x63x6", "angle_unequal_hot_rolled", "Уголок 100x63x6", 0.94, {{"a", 100}, {"b", 63}, {"t", 6}}, {}},
      {"Уголок 75х75х6", "angle_equal_hot_rolled", "Уголок 75x6", 0.94, {{"a", 75}, {"t", 6}}, {}},
      {"L50x5", "angle_equal_hot_rolled", "Уголок 50x5", 0.9, {{"a", 50}, {"t", 5}}, {}},
      {"Уголок 50х5", "angle_equal_hot_rolled", "Уголок 50x5", 0.9, {{"a", 50}, {"t", 5}}, {}},
      {"Уголок 50х5_С255", "angle_equal_hot_rolled", "Уголок 50x5", 0.9, {{"a", 50}, {"t", 5}}, {}},
      {"Профиль (кв.) 100х50х4", "rhs_shs_welded", "Профиль прям. 100x50x4", 0.95,
       {{"h", 100}, {"b", 50}, {"t", 4}}, {}},
      {"PK100x5", "rhs_shs_welded", "Профиль кв. 100x100x5", 0.86, {{"h", 100}, {"b", 100}, {"t", 5}},
       {"Алиас PK принят как квадратный замкнутый профиль"}},
      {"RHS100x50x4", "rhs_shs_welded", "Профиль прям. 100x50x4", 0.88, {{"h", 100}, {"b", 50}, {"t", 4}}, {}},
      {"SHS100x100x4", "rhs_shs_welded", "Профиль кв. 100x100x4", 0.88, {{"h", 100}, {"b", 100}, {"t", 4}}, {}},
      {"Труба 57х3,5", "pipe_round_welded", "Труба Ø57x3.5", 0.93, {{"d", 57}, {"t", 3.5}}, {}},
      {"Труба 57×3,5", "pipe_round_welded", "Труба Ø57x3.5", 0.93, {{"d", 57}, {"t", 3.5}}, {}},
      {"Труба 57*3.50", "pipe_round_welded", "Труба Ø57x3.5", 0.93, {{"d", 57}, {"t", 3.5}}, {}},
      {"ø57х3", "pipe_round_welded", "Труба Ø57x3", 0.93, {{"d", 57}, {"t", 3}}, {}},
      {"PL10x200", "sheet_hot_rolled", "Лист 10x200", 0.92, {{"t", 10}, {"b", 200}}, {}},
      {"PLATE 10x200", "sheet_hot_rolled", "Лист 10x200", 0.92, {{"t", 10}, {"b", 200}}, {}},
      {"Лист 10х200х600", "sheet_hot_rolled", "Лист 10x200x600", 0.92, {{"t", 10}, {"b", 200}, {"l", 600}}, {}},
      {"Лист 0,125х10.0", "sheet_hot_rolled", "Лист 0.125x10", 0.92, {{"t", 0.125}, {"b", 10}}, {}},
      {"Лист 12.3456х100", "sheet_hot_rolled", "Лист 12.346x100", 0.92, {{"t", 12.3456}, {"b", 100}}, {}},
      {"BL200x10", "strip_hot_rolled", "Полоса/лист 10x200", 0.72, {{"t", 10}, {"b", 200}},
       {"BL распознан эвристически: меньшая размерность принята как толщина"}},
      {"BL10x200", "strip_hot_rolled", "Полоса/лист 10x200", 0.72, {{"t", 10}, {"b", 200}},
       {"BL распознан эвристически: меньшая размерность принята как толщина"}},
      {"Круг 20", "round_bar_hot_rolled", "Круг Ø20", 0.82, {{"d", 20}}, {}},
      {"КР20", "round_bar_hot_rolled", "Круг Ø20", 0.82, {{"d", 20}}, {}},
      {"ROD20", "round_bar_hot_rolled", "Круг Ø20", 0.9, {{"d", 20}}, {}},
      // Factory and special profiles win before any other recogniser and keep the text as typed.
      {"Rusto L100x100x10", "custom_profile", "Rusto L100x100x10", 0.55, {}, {"Заводской/нестандартный профиль"}},
      {"sp Труба 57x3", "special_profile", "sp Труба 57x3", 0.55, {}, {"Спецпрофиль/настил/прочее"}},
      {"RUGSTUP 60", "special_profile", "RUGSTUP 60", 0.55, {}, {"Спецпрофиль/настил/прочее"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ProfileMatch m = normalize_profile(c.input, shipped_);
    EXPECT_EQ(m.family_code, c.family);
    EXPECT_EQ(m.designation_norm, c.designation);
    EXPECT_EQ(m.confidence, c.confidence);
    EXPECT_EQ(dims_of(m), c.dims);
    EXPECT_EQ(m.notes, c.notes);
    // The lowest confidence in the table is 0.55, above the 0.4 needed for recognition, so every
    // row is recognised, but rows under 0.85 are not confident.
    EXPECT_TRUE(m.is_recognized());
    EXPECT_EQ(m.is_confident(), c.confidence >= 0.85);
  }
}

TEST_F(SteelProfilesTest, RecognisedResultCarriesStandardMassSourceAndCatalogueNames) {
  const ProfileMatch i_beam = normalize_profile("  Двутавр   20Б1 ", shipped_);
  EXPECT_EQ(i_beam.raw, "Двутавр 20Б1");
  EXPECT_EQ(i_beam.standard_hint, "ГОСТ Р 57837-2017");
  EXPECT_EQ(i_beam.mass_source, "from_catalog_or_formula");
  EXPECT_EQ(i_beam.family_name, "Двутавр горячекатаный");
  EXPECT_EQ(i_beam.calc_mode, "catalog_kg_per_m");

  const ProfileMatch strip = normalize_profile("BL200x10", shipped_);
  EXPECT_EQ(strip.standard_hint, "ГОСТ 103-2006 / ГОСТ 19903-2015");
  EXPECT_EQ(strip.mass_source, "calculated_by_geometry_when_length_known");
  EXPECT_FALSE(strip.is_confident());

  const ProfileMatch sheet = normalize_profile("PLATE 10x200", shipped_);
  EXPECT_EQ(sheet.standard_hint, "ГОСТ 19903-2015");
  EXPECT_EQ(sheet.mass_source, "calculated_by_geometry");

  const ProfileMatch custom = normalize_profile("RUSTO-1", shipped_);
  EXPECT_EQ(custom.standard_hint, "");
  EXPECT_EQ(custom.mass_source, "unknown");
}

TEST_F(SteelProfilesTest, UnrecognisedTextsNeverTouchTheCatalogue) {
  TempDir dir;  // no catalogue here: a look-up would throw
  SteelCatalog missing(SteelCatalog::file_in(dir.path()));
  // Several texts sit one character away from an accepted one: "U20P" matches but "U20PX" does
  // not, and "Уголок 50х5_С255" matches with an underscore where a blank fails.
  const char* inputs[] = {
      "Лист 10",           // one number
      "ЛИСТ 20Б1",         // no ДВУТАВР, no leading I, not a bare size
      "U20PX",             // P must end the text or be followed by "_"
      "L 50x5",            // a blank after the L
      "Уголок 50х5 С255",  // more text after a blank
      "100х50х4",          // a bare triple is neither an angle nor a hollow section
      "Двутавр",
      "Арматура А500С",
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    const ProfileMatch m = normalize_profile(input, missing);
    EXPECT_EQ(m.family_code, "unknown");
    EXPECT_EQ(m.family_name, "Не распознано");
    EXPECT_EQ(m.designation_norm, "");
    EXPECT_EQ(m.confidence, 0.0);
    EXPECT_EQ(m.calc_mode, "unknown");
    EXPECT_EQ(m.mass_source, "unknown");
    EXPECT_EQ(m.notes, Notes{"Профиль не распознан текущей РФ-базой"});
    EXPECT_FALSE(m.is_recognized());
  }
  EXPECT_EQ(normalize_profile("  Лист\u00A0\u00A010 ", missing).raw, "Лист 10");
  // Numbers are turned into text first; an integer gives "20" and a double "20.0", and neither is
  // recognised, or the missing catalogue would throw.
  EXPECT_EQ(normalize_profile(Value(20), missing).raw, "20");
  EXPECT_EQ(normalize_profile(Value(20.0), missing).raw, "20.0");
}

TEST_F(SteelProfilesTest, EmptyInputsGiveTheEmptyResult) {
  TempDir dir;
  SteelCatalog missing(SteelCatalog::file_in(dir.path()));
  for (const Value& input : {Value(), Value(""), Value(" \u00A0\t ")}) {
    const ProfileMatch m = normalize_profile(input, missing);
    EXPECT_EQ(m.raw, "");
    EXPECT_EQ(m.notes, Notes{"Пустое обозначение профиля"});
    EXPECT_FALSE(m.is_recognized());
    EXPECT_FALSE(m.is_confident());
  }
  const ordered_json dict = normalize_profile(Value(), missing).to_dict();
  // Comparing the dumped text fixes the key order, the names and the number form at once: a
  // confidence of zero is written 0.0.
  EXPECT_EQ(dict.dump(),
            R"({"raw":"","family_code":"unknown","family_name":"Не распознано","designation_norm":"",)"
            R"("confidence":0.0,"standard_hint":"","dims_mm":{},"calc_mode":"unknown","mass_source":"unknown",)"
            R"("notes":["Пустое обозначение профиля"]})");
}

TEST_F(SteelProfilesTest, ToDictKeepsFieldAndDimensionOrder) {
  const ordered_json dict = normalize_profile("Лист 10х200х600", shipped_).to_dict();
  std::vector<std::string> keys;
  for (const auto& item : dict.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"raw", "family_code", "family_name", "designation_norm", "confidence",
                                            "standard_hint", "dims_mm", "calc_mode", "mass_source", "notes"}));
  // The order is thickness, width, length as recognised; a sorted JSON object would give b, l, t.
  EXPECT_EQ(dict["dims_mm"].dump(), R"({"t":10.0,"b":200.0,"l":600.0})");
  EXPECT_EQ(dict["confidence"].get<double>(), 0.92);
}

TEST(ProfileMatchTest, RecognisedAndConfidentThresholds) {
  struct Case {
    const char* family;
    double confidence;
    bool recognized;
    bool confident;
  };
  // Recognition needs a known family and a confidence of at least 0.4. Being confident starts at
  // 0.85 and ignores the family, so an unknown family with 0.9 is confident but not recognised; a
  // caller that needs both must ask both.
  const Case cases[] = {
      {"sheet_hot_rolled", 0.4, true, false},  {"sheet_hot_rolled", 0.39, false, false},
      {"sheet_hot_rolled", 0.85, true, true},  {"sheet_hot_rolled", 0.84, true, false},
      {"unknown", 0.9, false, true},
  };
  for (const Case& c : cases) {
    ProfileMatch m;
    m.family_code = c.family;
    m.confidence = c.confidence;
    EXPECT_EQ(m.is_recognized(), c.recognized) << c.family << " " << c.confidence;
    EXPECT_EQ(m.is_confident(), c.confident) << c.family << " " << c.confidence;
  }
}

TEST_F(SteelProfilesTest, DimensionTooLargeForADoubleFailsThatText) {
  // Four hundred nines exceed the largest double, about 1.8e308. The text has a valid shape, so it
  // raises an error instead of coming back as unrecognised or with an infinite size.
  const std::string huge(400, '9');
  EXPECT_THROW(normalize_profile("Лист " + huge + "x200", shipped_), SteelProfileError);
  EXPECT_THROW(normalize_profile("Круг " + huge, shipped_), SteelProfileError);
}

TEST(SteelFormatTest, DimensionsPrintWithoutSuperfluousZeros) {
  // Values are rounded to three decimals, then only zeros behind the decimal point are dropped, so
  // 100 keeps its zeros. 1e20 is written out in full without an exponent, and tiny values such as
  // 1e-10 become a plain "0".
  const std::pair<double, const char*> cases[] = {
      {100.0, "100"}, {3.5, "3.5"},    {3.50, "3.5"},     {7.100, "7.1"},       {12.3456, "12.346"},
      {10.0, "10"},   {0.125, "0.125"}, {0.0, "0"},       {2.9999999999, "3"},  {1e-10, "0"},
      {0.0004, "0"},  {1.0005, "1"},   {2.0015, "2.002"}, {1e20, "100000000000000000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(internal::_fmt_mm(value), text) << value;
  EXPECT_THROW(internal::_fmt_mm(std::numeric_limits<double>::infinity()), SteelProfileError);
}

TEST(SteelFormatTest, TextPreparation) {
  EXPECT_EQ(internal::_norm_text(Value()), "");
  EXPECT_EQ(internal::_norm_text(Value(" Труба\u00A0 57х3,5\t")), "Труба 57х3,5");
  // This form serves matching: Cyrillic is upper-cased as well, the decimal comma becomes a point,
  // and ×, * and Cyrillic х all become Latin X, so a pattern needs only one separator.
  EXPECT_EQ(internal::_upper_for_match("труба ø57×3,5*2 х"), "ТРУБА Ø57X3.5X2 X");
}

// ---------------------------------------------------------------------------------------------------
// Catalogue

TEST_F(SteelProfilesTest, ShippedCatalogueNamesEveryRecognisedFamily) {
  // Each sample leads to a different family, eleven in all. The twelfth in the catalogue, the
  // seamless pipe, is asked for by its code below because the pipe text here is recognised as
  // welded.
  const char* samples[] = {"RUSTO 1", "SP 1",         "Двутавр 20Б1", "Швеллер 20П", "L100x100x10", "L100x63x6",
                           "PK100x5", "Труба 57x3", "PL10x200",     "BL10x200",    "Круг 20"};
  for (const char* sample : samples) {
    const ProfileMatch m = normalize_profile(sample, shipped_);
    EXPECT_NE(m.family_name, "Не распознано") << sample;
    EXPECT_NE(m.family_name, "") << sample;
    EXPECT_NE(m.calc_mode, "unknown") << sample;
  }
  EXPECT_EQ(shipped_._family_name("pipe_round_seamless"), "Труба бесшовная горячедеформированная");
  EXPECT_EQ(shipped_.load_ru_families()->size(), 12u);
  EXPECT_EQ(shipped_._family_name("SHEET_HOT_ROLLED"), "Не распознано");  // codes are case-sensitive
}

TEST(SteelCatalogTest, ReadsTheFamiliesOfAnyWellFormedDocument) {
  struct Case {
    const char* document;
    const char* code;
    const char* name;       // of `code`
    // The fallback stands in only when the code is not in the catalogue; a known code without a
    // calc_mode gives an empty text.
    const char* calc_mode;  // of `code`, fallback "fb"
  };
  // A missing, null, zero or empty "families" means a catalogue with no families, not an error.
  // When two entries share a code, the later one wins, so "a" is named "Второй". Values that are
  // not text are converted: 5 gives "5", true gives "True", a list gives its compact JSON, and a
  // null name gives empty text. An entry without a code is filed under the empty code. A UTF-8
  // byte order mark at the start is skipped.
  const Case cases[] = {
      {R"({"other": 1})", "sheet_hot_rolled", "Не распознано", "fb"},
      {R"({"families": null})", "sheet_hot_rolled", "Не распознано", "fb"},
      {R"({"families": []})", "sheet_hot_rolled", "Не распознано", "fb"},
      {R"({"families": {}})", "sheet_hot_rolled", "Не распознано", "fb"},
      {R"({"families": 0})", "sheet_hot_rolled", "Не распознано", "fb"},
      {R"({"families": [{"code": "a", "name": "Первый"}, {"code": "a", "name": "Второй"}]})", "a", "Второй", ""},
      {R"({"families": [{"code": "a", "name": null, "calc_mode": 5}]})", "a", "", "5"},
      {R"({"families": [{"code": "a", "calc_mode": 2.5}]})", "a", "", "2.5"},
      {R"({"families": [{"code": "a", "calc_mode": true}]})", "a", "", "True"},
      {R"({"families": [{"code": "a", "calc_mode": ["x", 1]}]})", "a", "", R"(["x",1])"},
      {R"({"families": [{"name": "Без кода"}]})", "", "Без кода", ""},
      {R"({"families": [{"code": "a", "name": " Лист "}]})", "a", " Лист ", ""},  // taken unchanged
      {"\xEF\xBB\xBF{\"families\": [{\"code\": \"a\", \"name\": \"С меткой\"}]}", "a", "С меткой", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    TempDir dir;
    write_bytes(SteelCatalog::file_in(dir.path()), c.document);
    SteelCatalog catalog(SteelCatalog::file_in(dir.path()));
    EXPECT_EQ(catalog._family_name(c.code), c.name);
    EXPECT_EQ(catalog._calc_mode(c.code, "fb"), c.calc_mode);
  }
}

TEST(SteelCatalogTest, ListKeysFollowTheListRule) {
  TempDir dir;
  // Each key shows one conversion: an empty list stays empty, a text is split into its characters
  // (by character and not by byte, as the two-byte Л shows), an object gives its keys in document
  // order, and list items become text, with null as "None".
  write_bytes(SteelCatalog::file_in(dir.path()),
              R"({"families": [{"code": "a", "standards": [], "examples": "Л1", "key_dims_mm": {"t": 1, "b": 2},
                                "alias_patterns": ["x", 2, null]}]})");
  SteelCatalog catalog(SteelCatalog::file_in(dir.path()));
  const SteelFamily& f = catalog.load_ru_families()->at(0);
  EXPECT_TRUE(f.standards.empty());
  EXPECT_EQ(f.examples, (std::vector<std::string>{"Л", "1"}));
  EXPECT_EQ(f.key_dims_mm, (std::vector<std::string>{"t", "b"}));
  EXPECT_EQ(f.alias_patterns, (std::vector<std::string>{"x", "2", "None"}));
  EXPECT_EQ(catalog._family_map()->at("a"), f);
}

TEST(SteelCatalogTest, MalformedDocumentsFailEveryLookUp) {
  // One bad entry spoils the whole document. A non-empty object or text under "families" is
  // refused, although an empty object counts as no families, and so are list items that are not
  // objects.
  const char* documents[] = {
      "",
      "{\"families\": [",
      "[]",
      R"({"families": {"x": 1}})",
      R"({"families": "abc"})",
      R"({"families": [1]})",
      R"({"families": [{"code": "a", "standards": 5}]})",
      R"({"families": [{"code": "a", "examples": true}]})",
      "{\"families\": [{\"code\": \"\xFF\"}]}",  // not UTF-8
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    TempDir dir;
    write_bytes(SteelCatalog::file_in(dir.path()), document);
    SteelCatalog catalog(SteelCatalog::file_in(dir.path()));
    EXPECT_THROW(catalog._family_name("a"), CatalogError);
    EXPECT_THROW(catalog._calc_mode("a"), CatalogError);
    EXPECT_THROW(normalize_profile("PL10x200", catalog), CatalogError);
  }
}

TEST(SteelCatalogTest, CatalogueWrittenWhileRunningIsPickedUp) {
  TempDir dir;
  const auto file = SteelCatalog::file_in(dir.path());
  SteelCatalog catalog(file);

  // Written out with try and catch because the message is checked as well: it has to name the file
  // that was looked for.
  try {
    normalize_profile("Лист 10х200", catalog);
    FAIL() << "a recognised designation needs the catalogue";
  } catch (const CatalogError& e) {
    EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
  }
  // Without the catalogue the empty and unrecognised results still come.
  EXPECT_EQ(normalize_profile("", catalog).family_code, "unknown");
  EXPECT_EQ(normalize_profile("Лист 10", catalog).family_code, "unknown");
  // Mass from a recognised match never needs the catalogue; from a text it fails like recognition.
  ProfileMatch pipe;
  pipe.family_code = "pipe_round_welded";
  pipe.dims_mm.set("d", 57);
  pipe.dims_mm.set("t", 3.5);
  // The wall ring has an area of π × 3.5 × (57 − 3.5), about 588.26 mm²; over 1000 mm at 7850
  // kg/m³ that is about 4.618 kg.
  EXPECT_EQ(estimate_mass_from_profile(pipe, {.length_mm = 1000}), 4.617866311419807);
  EXPECT_THROW(estimate_mass_from_profile("Труба 57х3,5", {.length_mm = 1000}, catalog), CatalogError);

  write_bytes(file, kSheetOnlyCatalog);
  const ProfileMatch sheet = normalize_profile("Лист 10х200", catalog);
  EXPECT_EQ(sheet.family_name, "Лист");
  EXPECT_EQ(sheet.calc_mode, "geometry_sheet");
  EXPECT_EQ(normalize_profile("Круг 20", catalog).family_name, "Не распознано");  // code absent: no failure
  EXPECT_TRUE(normalize_profile("Круг 20", catalog).is_recognized());

  // Once read, the catalogue is kept even when the file goes away.
  std::filesystem::remove(file);
  EXPECT_EQ(normalize_profile("Лист 10х200", catalog).family_name, "Лист");
}

TEST(SteelCatalogTest, BrokenCatalogueIsReadAgainOnlyAfterItChanges) {
  TempDir dir;
  const auto file = SteelCatalog::file_in(dir.path());
  write_bytes(file, R"({"families": 5})");
  // Declared before the catalogue because the reader holds a reference to it and locals are
  // destroyed in reverse order.
  std::atomic<int> reads{0};
  SteelCatalog catalog(file, [&reads](const std::filesystem::path& p) {
    ++reads;
    return read_file(p);
  });

  // Three failures from one read: the error is remembered and thrown again while the file stays
  // unchanged.
  for (int i = 0; i < 3; ++i) EXPECT_THROW(catalog._family_name("sheet_hot_rolled"), CatalogError);
  EXPECT_EQ(reads.load(), 1);

  write_bytes(file, kSheetOnlyCatalog);
  EXPECT_EQ(catalog._family_name("sheet_hot_rolled"), "Лист");
  EXPECT_EQ(catalog._calc_mode("sheet_hot_rolled"), "geometry_sheet");
  EXPECT_EQ(catalog._calc_mode("strip_hot_rolled"), "unknown");
  // One read for the broken file and one for the repaired file; the three lookups after the repair
  // share the second.
  EXPECT_EQ(reads.load(), 2);
}

TEST(SteelCatalogTest, ProcessWideDefaultFollowsTheProgramFolderAndCanBeRedirected) {
  set_default_steel_catalog_dir({});
  EXPECT_EQ(default_steel_catalog()->file(), get_runtime_dir() / "data" / "steel_profiles_ru_v1.json");

  TempDir dir;
  write_bytes(SteelCatalog::file_in(dir.path()), kSheetOnlyCatalog);
  set_default_steel_catalog_dir(dir.path());
  EXPECT_EQ(normalize_profile("PL10x1000x2000").family_name, "Лист");
  // 10 mm × 1 m × 2 m is 0.02 m³, which at 7850 kg/m³ gives 157 kg.
  EXPECT_EQ(estimate_mass_from_profile("PL10x1000x2000"), 157.0);
  // The default outlives this test, so leaving it on the temporary folder would affect later tests
  // in the process.
  set_default_steel_catalog_dir({});
}

TEST(SteelCatalogTest, ConcurrentLookUpsWhileTheCatalogueAppears) {
  TempDir dir;
  const auto file = SteelCatalog::file_in(dir.path());
  std::filesystem::create_directories(file.parent_path());
  SteelCatalog catalog(file);
  std::atomic<int> named{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        // A CatalogError is an expected outcome until the file is there, so it is neither counted
        // as wrong nor reported.
        try {
          const ProfileMatch m = normalize_profile("Лист 10х200", catalog);
          // A result that was returned must be complete; a fallback family name would mean a
          // reader saw a partly loaded catalogue.
          if (m.family_name == "Лист" && m.designation_norm == "Лист 10x200") ++named; else ++wrong;
        } catch (const CatalogError&) {
        }
      }
    });
  }
  // The atomic write matters: with a plain write a reader could open the file half written and
  // take it for a broken catalogue.
  write_file_atomic(file, kSheetOnlyCatalog);
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(normalize_profile("Лист 10х200", catalog).family_name, "Лист");
}

// ---------------------------------------------------------------------------------------------------
// Mass

TEST(SteelMassTest, LooseNumbers) {
  // Spaces, no-break spaces and apostrophes are removed and a comma becomes a point, so "1.234,5"
  // ends with two points and is refused. A tab is trimmed at the ends but not removed inside:
  // "12'\t" is 12 and "12\t5" is nothing. An underscore is accepted only singly and between
  // digits, which admits "1_000" and refuses "_1", "1__0" and "1_.5". Infinite, NaN and
  // overflowing values give no number.
  const std::pair<Value, std::optional<double>> cases[] = {
      {Value("1 234,5"), 1234.5},       {Value("1\u00A0234,5"), 1234.5}, {Value("12'500"), 12500.0},
      {Value("12,5"), 12.5},            {Value(" 7 "), 7.0},             {Value(".5"), 0.5},
      {Value("5."), 5.0},               {Value("-1e3"), -1000.0},        {Value("1_000"), 1000.0},
      {Value(true), 1.0},               {Value(false), 0.0},             {Value(3), 3.0},
      {Value(2.5), 2.5},                {Value("12'\t"), 12.0},
      {Value("1.234,5"), std::nullopt}, {Value("   "), std::nullopt},    {Value(""), std::nullopt},
      {Value("12 мм"), std::nullopt},   {Value("12\t5"), std::nullopt},  {Value(), std::nullopt},
      {Value("_1"), std::nullopt},      {Value("1__0"), std::nullopt},   {Value("1_.5"), std::nullopt},
      {Value("inf"), std::nullopt},     {Value("nan"), std::nullopt},    {Value("1e999"), std::nullopt},
      {Value(std::numeric_limits<double>::infinity()), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(internal::_clean_number(value), expected) << to_text(value);
  }
}

TEST(SteelMassTest, DensityFallsBackToSteel) {
  // Missing, unreadable, zero and negative densities all become 7850, so a bad density cannot zero
  // a mass or flip its sign.
  const std::pair<Value, double> cases[] = {
      {Value(), 7850.0},   {Value(0), 7850.0},       {Value(-5), 7850.0},
      {Value("abc"), 7850.0}, {Value(7800), 7800.0}, {Value("7 850,5"), 7850.5},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(steel_density_kg_m3(value), expected) << to_text(value);
}

TEST(SteelMassTest, ShapeFormulasGiveExactDoubles) {
  struct Case {
    const char* what;
    std::optional<double> mass;
    // No value means that a size is missing or the shape cannot exist; it is kept apart from a
    // real mass of 0.0.
    std::optional<double> expected;
  };
  // The hollow section 100x50x4 has an area of 2 × 4 × (100 + 50 − 8) = 1136 mm², so 1000 mm weigh
  // 8.9176 kg, and 6000 mm times 3 pieces weigh 160.5168 kg. For a sheet a given area replaces
  // width times length: 0.01 m × 1.5 m² × 7850 is 117.75 even with a width and length of 1. A pipe
  // 20x10 or a section 8x50x4 leaves no opening, since two walls fill the whole size, and gives no
  // mass. A zero sheet length gives 0.0.
  const Case cases[] = {
      {"sheet t10 1000x2000", sheet_mass_kg({.thickness_mm = 10, .width_mm = 1000, .length_mm = 2000}), 157.0},
      {"sheet area wins", sheet_mass_kg({.thickness_mm = 10, .area_m2 = 1.5, .width_mm = 1, .length_mm = 1}), 117.75},
      {"sheet area text", sheet_mass_kg({.thickness_mm = "10", .area_m2 = "1,5"}), 117.75},
      {"sheet no thickness", sheet_mass_kg({.width_mm = 1000, .length_mm = 2000}), std::nullopt},
      {"sheet no area", sheet_mass_kg({.thickness_mm = 10, .width_mm = 1000}), std::nullopt},
      {"sheet zero length", sheet_mass_kg({.thickness_mm = 10, .width_mm = 1000, .length_mm = 0}), 0.0},
      {"strip 100x10 l1000", strip_mass_kg({.width_mm = 100, .thickness_mm = 10, .length_mm = 1000}), 7.85},
      {"strip no length", strip_mass_kg({.width_mm = 100, .thickness_mm = 10}), std::nullopt},
      {"bar d20 l1000", round_bar_mass_kg({.diameter_mm = 20, .length_mm = 1000}), 2.466150233067988},
      {"bar no length", round_bar_mass_kg({.diameter_mm = 20}), std::nullopt},
      {"pipe 57x3.5 l1000",
       round_pipe_theoretical_mass_kg({.diameter_mm = 57, .thickness_mm = 3.5, .length_mm = 1000}), 4.617866311419807},
      {"pipe 20x10", round_pipe_theoretical_mass_kg({.diameter_mm = 20, .thickness_mm = 10, .length_mm = 1000}),
       std::nullopt},
      {"pipe wall 0", round_pipe_theoretical_mass_kg({.diameter_mm = 57, .thickness_mm = 0, .length_mm = 1000}),
       std::nullopt},
      {"pipe wall negative",
       round_pipe_theoretical_mass_kg({.diameter_mm = 57, .thickness_mm = -1, .length_mm = 1000}), std::nullopt},
      {"rhs 100x50x4 l1000",
       rhs_shs_theoretical_mass_kg({.height_mm = 100, .width_mm = 50, .thickness_mm = 4, .length_mm = 1000}), 8.9176},
      {"rhs 100x50x4 l6000 q3",
       rhs_shs_theoretical_mass_kg(
           {.height_mm = 100, .width_mm = 50, .thickness_mm = 4, .length_mm = 6000, .quantity = 3}),
       160.5168},
      {"rhs 8x50x4", rhs_shs_theoretical_mass_kg({.height_mm = 8, .width_mm = 50, .thickness_mm = 4, .length_mm = 1000}),
       std::nullopt},
      {"rhs 100x8x4",
       rhs_shs_theoretical_mass_kg({.height_mm = 100, .width_mm = 8, .thickness_mm = 4, .length_mm = 1000}),
       std::nullopt},
      {"rhs wall 0", rhs_shs_theoretical_mass_kg({.height_mm = 100, .width_mm = 50, .thickness_mm = 0, .length_mm = 1}),
       std::nullopt},
      {"density text",
       strip_mass_kg({.width_mm = 100, .thickness_mm = 10, .length_mm = 1000, .density_kg_m3 = "7 800"}), 7.8},
  };
  // EXPECT_EQ allows no rounding difference, so even regrouping the factors in a formula can fail
  // a row.
  for (const Case& c : cases) EXPECT_EQ(c.mass, c.expected) << c.what;
}

TEST(SteelMassTest, QuantityRule) {
  const auto strip = [](Value quantity) {
    return strip_mass_kg({.width_mm = 100, .thickness_mm = 10, .length_mm = 1000, .quantity = std::move(quantity)});
  };
  // Zero counts as one piece, just like a missing or unreadable quantity; a negative number is
  // taken as it is and gives a negative mass.
  EXPECT_EQ(strip(0), 7.85);
  EXPECT_EQ(strip(Value()), 7.85);
  EXPECT_EQ(strip("abc"), 7.85);
  EXPECT_EQ(strip(3), 23.55);
  EXPECT_EQ(strip("3"), 23.55);
  EXPECT_EQ(strip(-1), -7.85);
}

TEST_F(SteelProfilesTest, EstimatesMassOfDesignations) {
  struct Case {
    const char* profile;
    ProfileMassArgs args;
    std::optional<double> expected;
  };
  // A sheet falls back to the length in its own designation when the given one is missing, empty
  // or zero, so 10x1000x2000 gives 157 with a length of 0 and 78.5 with 1000. This differs from
  // sheet_mass_kg, where a zero length gives 0.0. Beams, channels, angles and factory profiles
  // give no mass even with a length, as does unrecognised or empty text; these cases return
  // nothing and do not throw.
  const Case cases[] = {
      {"Лист 10х1000х2000", {}, 157.0},  // the sheet's own length
      {"Лист 10х1000х2000", {.length_mm = 1000}, 78.5},
      {"Лист 10х1000х2000", {.length_mm = 0}, 157.0},
      {"Лист 10х1000х2000", {.length_mm = ""}, 157.0},
      {"PL10x1000", {}, std::nullopt},
      {"PL10x1000", {.area_m2 = 1.5}, 117.75},
      {"BL100x10", {}, std::nullopt},
      {"BL100x10", {.length_mm = 1000}, 7.85},
      {"Круг 20", {.length_mm = 1000}, 2.466150233067988},
      {"КР20", {.length_mm = "1 000"}, 2.466150233067988},
      {"Труба 57×3,5", {.length_mm = 1000}, 4.617866311419807},
      {"Труба 20x10", {.length_mm = 1000}, std::nullopt},
      {"RHS100x50x4", {.length_mm = 6000, .quantity = 3}, 160.5168},
      {"Профиль (кв.) 100х50х4", {.length_mm = 1000, .quantity = 0}, 8.9176},
      {"RHS8x50x4", {.length_mm = 1000}, std::nullopt},
      {"Двутавр 20Б1", {.length_mm = 6000}, std::nullopt},
      {"Швеллер 20П", {.length_mm = 6000}, std::nullopt},
      {"L50x5", {.length_mm = 6000}, std::nullopt},
      {"RUSTO 1", {.length_mm = 6000}, std::nullopt},
      {"Лист 10", {.length_mm = 6000}, std::nullopt},
      {"", {.length_mm = 6000}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimate_mass_from_profile(c.profile, c.args, shipped_), c.expected) << c.profile;
  }
}

TEST(SteelMassTest, EstimateDispatchesOnTheFamilyOfAMatch) {
  // Only the family and sizes are set by hand, so the estimate depends on these two and not on the
  // text or the name from the catalogue.
  ProfileMatch strip;
  strip.family_code = "strip_hot_rolled";
  strip.dims_mm.set("t", 10);
  strip.dims_mm.set("b", 100);
  strip.dims_mm.set("l", 1000);
  EXPECT_EQ(estimate_mass_from_profile(strip), std::nullopt);  // only a sheet falls back to "l"

  // The seamless family uses the same ring formula as the welded one, so equal sizes give the same
  // mass.
  ProfileMatch seamless;
  seamless.family_code = "pipe_round_seamless";
  seamless.dims_mm.set("d", 57);
  seamless.dims_mm.set("t", 3.5);
  EXPECT_EQ(estimate_mass_from_profile(seamless, {.length_mm = loose_number(1000.0)}), 4.617866311419807);
  // loose_number turns an absent optional into a missing length, which gives no mass and not a
  // mass of zero.
  EXPECT_EQ(estimate_mass_from_profile(seamless, {.length_mm = loose_number(std::nullopt)}), std::nullopt);

  ProfileMatch beam;
  beam.family_code = "i_beam_hot_rolled";
  EXPECT_EQ(estimate_mass_from_profile(beam, {.length_mm = 6000}), std::nullopt);

  ProfileMatch sheet_without_width;
  sheet_without_width.family_code = "sheet_hot_rolled";
  sheet_without_width.dims_mm.set("t", 10);
  EXPECT_EQ(estimate_mass_from_profile(sheet_without_width, {.length_mm = 1000}), std::nullopt);
}

}  // namespace
}  // namespace zelpan::steel
