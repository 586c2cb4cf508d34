#include "view/key_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using Headers = std::vector<std::string>;

class KeyRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

const std::string kService = "Служебный ID / ревизионное поле: в ключ обычно не включают.";
const std::string kChangeable = "Похоже на изменяемый параметр строки: проверь, нужен ли он в ключе.";

TEST(KeyHeaderNameTest, NormalisesInFixedSteps) {
  struct Case {
    Value value;
    std::string expected;
  };
  const Case cases[] = {
      {"  Марка\n(*) ", "марка"},
      {"Кол-во,\xC2\xA0шт", "кол-во, шт"},
      {"ВЕС  ЁМКОСТИ", "вес ёмкости"},  // "Ё" is lowered after the "ё" step, so it stays
      {"ёмкость", "емкость"},
      {"Масса (**)\r\nэлемента(***)", "масса элемента"},
      {"a(*b) (*) ()", "a(*b) ()"},  // only a closed run of asterisks is a mark
      {"\t Mark\u2003No. ", "mark no."},
      {Value(), ""},
      {"", ""},
      {12, "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(_norm_header_name(c.value), c.expected) << to_text(c.value);
  EXPECT_EQ(_norm_header_text("  DP "), "dp");
}

TEST(KeyHeaderNameTest, ProfileIdReadsTrimmedLowerOrGeneric) {
  EXPECT_EQ(_key_profile_id("  KM_KMD "), "km_kmd");
  EXPECT_EQ(_key_profile_id(""), "generic");
  EXPECT_EQ(_key_profile_id("   "), "generic");
}

TEST(HeaderLikeTest, ExactThenWholeWordThenSubstring) {
  using Result = std::optional<std::string>;
  // Exact match first: "Mark" beats an earlier header holding the word.
  EXPECT_EQ(_header_like({"assembly mark guid", "Mark"}, {"mark"}), Result("Mark"));
  // Both hold "mark" as a word: the first in header order.
  EXPECT_EQ(_header_like({"assembly mark guid", "Mark no."}, {"mark"}), Result("assembly mark guid"));
  // Inside a longer word only through the substring step, after every word match.
  EXPECT_EQ(_header_like({"Количество"}, {"кол"}), Result("Количество"));
  EXPECT_EQ(_header_like({"Количество", "Кол. шт"}, {"кол"}), Result("Кол. шт"));
  EXPECT_EQ(_header_like({"Класс прочности"}, {"класс", "прочности"}), Result("Класс прочности"));
  EXPECT_EQ(_header_like({"Прочность", "Класс прочности болта"}, {"прочности", "класс"}),
            Result("Класс прочности болта"));
  // "_", "ё" and punctuation are boundaries; digits and letters are not.
  EXPECT_EQ(_header_like({"dp2", "x_dp_y"}, {"dp"}), Result("x_dp_y"));
  EXPECT_EQ(_header_like({"dp1", "allЁdp"}, {"dp"}), Result("allЁdp"));
  // The result is the header as given; tokens are normalised and matched literally.
  EXPECT_EQ(_header_like({"Позиция (*)"}, {" ПОЗИЦИЯ "}), Result("Позиция (*)"));
  EXPECT_EQ(_header_like({"revx", "rev.1"}, {"rev."}), Result("rev.1"));
  EXPECT_EQ(_header_like({"a.c"}, {"a.b"}), std::nullopt);
  // No usable token, no header, no match.
  EXPECT_EQ(_header_like({"Марка"}, {}), std::nullopt);
  EXPECT_EQ(_header_like({"Марка"}, {"", ""}), std::nullopt);
  EXPECT_EQ(_header_like({}, {"марка"}), std::nullopt);
  EXPECT_EQ(_header_like({"Марка"}, {"марка", "dp"}), std::nullopt);
}

TEST(ResolveHeadersTest, MapsByExactTextThenNormalisedName) {
  const Headers headers{"Mark", "Марка (*)", "марка", "DP"};
  struct Case {
    Headers fields;
    Headers expected;
  };
  const Case cases[] = {
      {{"MARK"}, {"Mark"}},
      {{"марка"}, {"марка"}},                  // exactly a header: itself
      {{"МАРКА"}, {"Марка (*)"}},              // else the first header with the name
      {{"dp", "Mark", "DP", "mark"}, {"DP", "Mark"}},  // each header once, first met first
      {{"Нет", "", "DP"}, {"DP"}},
      {{"Нет"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(_resolve_headers_by_norm(headers, c.fields), c.expected);
}

TEST_F(KeyRulesTest, IdentityFieldsPerProfile) {
  struct Case {
    std::string profile;
    std::string field;
    bool identity;
  };
  const Case cases[] = {
      {"km_kmd", "Марка", true},
      {" KM_KMD ", "DP", true},
      {"km_kmd", "Mark (*)", true},
      {"km_kmd", "Марка элемента", false},
      {"km_kmd_simple", "DP", false},
      {"km_kmd_simple", "mark", true},
      {"kmd_mto_aveva", "Position", true},
      {"kmd_mto_aveva", "Position status", false},
      {"hardware_bom", "Наименование (диаметр x длина)", true},
      {"hardware_bom", "Наименование, длина", true},
      {"hardware_bom", "Длина", false},
      {"hardware_bom", "Комплектация", true},
      {"hardware_bom", "Стандарт", true},
      {"hardware_bom", "Класс прочн.", true},
      {"hardware_bom", "Класс", false},
      {"grating_fasteners", "Наименование комплекта", true},
      {"grating_fasteners", "Состав крепежа", true},
      {"grating_fasteners", "СОСТАВ КРЕПЁЖА", true},  // upper-case "Ё" stays "ё"
      {"grating_fasteners", "Состав", false},
      {"generic", "Марка", false},
      {"", "DP", false},
      {"piping", "Mark", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_is_profile_identity_key_field(c.profile, c.field), c.identity) << c.profile << " / " << c.field;
  }
}

TEST_F(KeyRulesTest, WarningsAndUnsafeFields) {
  // The warning is field semantics' own, whatever the profile; identity fields are exempt per profile.
  EXPECT_EQ(_key_field_warning("Вес"), kChangeable);
  EXPECT_EQ(_key_field_warning("GUID"), kService);
  EXPECT_EQ(_key_field_warning("Марка"), "");
  EXPECT_EQ(_profile_key_field_warning("km_kmd", "Вес"), kChangeable);
  EXPECT_EQ(_profile_key_field_warning("hardware_bom", "Наименование (диаметр x длина)"), "");
  EXPECT_EQ(_profile_key_field_warning("hardware_bom", "Длина"), kChangeable);

  struct Case {
    std::string field;
    std::string profile;
    bool unsafe;
  };
  const Case cases[] = {
      {"Марка", "km_kmd", false},
      {"DP", "km_kmd", false},
      {"Ревизия", "km_kmd", true},
      {"Вес", "km_kmd", true},
      {"GUID", "generic", true},
      {"Position status", "kmd_mto_aveva", true},
      {"Position", "kmd_mto_aveva", false},
      {"statuses", "generic", true},  // unsafe tokens are plain substrings
      {"conversion", "generic", true},
      {"Drawing revision", "generic", true},
      {"Наименование", "generic", false},
      {"Наименование (диаметр x длина)", "hardware_bom", false},
      {"Наименование (диаметр x длина)", "generic", false},  // no identity field there, yet never warned
      {"Длина", "hardware_bom", true},  // a bare length is a row parameter, whatever the profile
      {"Длина, мм", "generic", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_is_unsafe_key_field(c.field, c.profile), c.unsafe) << c.field << " / " << c.profile;
  }
}

TEST_F(KeyRulesTest, SavedKeyIsFittedOrDroppedWhole) {
  const Headers headers{"Mark", "Марка", "Ревизия", "DP"};
  struct Case {
    Headers saved;
    std::string profile;
    Headers expected;
  };
  const Case cases[] = {
      {{"MARK"}, "kmd_mto_aveva", {"Mark"}},
      {{"dp", "марка"}, "km_kmd", {"DP", "Марка"}},
      {{"Марка", "Ревизия"}, "km_kmd", {}},  // one unsafe field drops the whole key
      {{"Марка", "Колонки больше нет"}, "km_kmd", {"Марка"}},
      {{"Колонки больше нет"}, "km_kmd", {}},
      {{}, "km_kmd", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(_sanitize_saved_key_fields(headers, c.saved, c.profile), c.expected);
}

TEST_F(KeyRulesTest, RecommendedKeyFollowsTheProfileRecipe) {
  struct Case {
    std::string profile;
    Headers headers;
    Headers expected;
  };
  const Case cases[] = {
      {"km_kmd", {"Марка", "DP", "Вес"}, {"DP", "Марка"}},  // recipe order, not header order
      {" KM_KMD", {"Марка", "Вес"}, {"Марка"}},
      {"km_kmd_simple", {"Mark", "Марка"}, {"Марка", "Mark"}},
      {"kmd_mto_aveva", {"Position", "Assembly mark"}, {"Assembly mark", "Position"}},
      {"hardware_bom",
       {"Класс прочности", "Стандарт", "Наименование (диаметр x длина)", "Комплект"},
       {"Комплект", "Наименование (диаметр x длина)", "Стандарт", "Класс прочности"}},
      // The name look-up falls back to a bare "наименование" only when the first finds nothing.
      {"hardware_bom", {"Наименование", "Комплект"}, {"Комплект", "Наименование"}},
      {"grating_fasteners", {"Состав крепежа", "Наименование комплекта"}, {"Наименование комплекта", "Состав крепежа"}},
      // Every look-up of the general recipe adds what it finds.
      {"generic", {"DP", "Марка", "Mark"}, {"DP", "Марка", "Mark"}},
      {"", {"Позиция", "Наименование", "Вес"}, {"Позиция", "Наименование"}},
      {"piping", {"Вес", "Длина"}, {}},
      {"km_kmd", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(_recommended_key_fields(c.profile, c.headers), c.expected) << c.profile;
}

}  // namespace
}  // namespace zelpan
