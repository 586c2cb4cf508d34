/*
 * Checks the helpers that turn raw table cells into numbers, texts, labels and tags, mostly
 * through tables of input and expected output. Numbers are read first, then written with a decimal
 * comma, and the later tests build on both steps for revisions, colours, dimensions and
 * differences. Names are normalised before they are searched for marks, which is why the mark test
 * passes its names through _norm. The tests share no changeable state, so they can run in any
 * order.
 */
#include "analyzer/impact_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <span>
#include <string>

namespace zelpan::impact {
namespace {

const std::optional<double> kNone;

TEST(ImpactValuesTest, ToFloatReadsTolerantDecimalsOnly) {
  struct Case {
    Value input;
    std::optional<double> expected;
  };
  // A comma is read as the decimal sign, so "1'234,5" loses its apostrophe and gives 1234.5.
  // Blanks at the ends are dropped, but an ordinary blank between digits makes the text
  // unreadable.
  const Case cases[] = {
      {"1 234,5", kNone},            // ordinary blank inside: digit groups are not read
      {"1\u00A0234,5", 1234.5},      // no-break space as a group separator
      {"1'234,5", 1234.5},
      {"1,234.5", kNone},            // both a comma and a point
      {"", kNone},
      {"abc", kNone},
      {Value(), kNone},
      {"  12,5 ", 12.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"-1e3", -1000.0},
      {"1e999", kNone},              // non-finite values are no numbers
      {"inf", kNone},
      {"nan", kNone},
      {Value(7), 7.0},
      {Value(2.5), 2.5},
      {Value(std::numeric_limits<double>::infinity()), kNone},
      {Value(true), kNone},          // a flag reads as "True"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_to_float(c.input), c.expected) << to_text(c.input);
  }
}

TEST(ImpactValuesTest, NumberStyleOfTheTexts) {
  struct Case {
    std::optional<double> v;
    int precision;
    const char* expected;
  };
  // Rounding happens before trailing zeros are dropped: 3.98 at one decimal becomes 4,0 and then
  // 4. Zeros of a whole number stay, so 10.4 at no decimals gives 10 and not 1. A small negative
  // that rounds to zero keeps its sign, while -0.0 itself loses it.
  const Case cases[] = {
      {kNone, 3, "-"},
      {2.0000000001, 3, "2"},
      {12500.0, 3, "12500"},
      {12.5, 3, "12,5"},
      {1.23456, 3, "1,235"},
      {2.5, 0, "2"},  // half to even
      {10.4, 0, "10"},
      {0.4, 0, "0"},
      {-3.5, 3, "-3,5"},
      {-0.0001, 3, "-0"},
      {-0.0, 3, "0"},
      {3.98, 1, "4"},
      {std::numeric_limits<double>::infinity(), 3, "-"},
      {std::numeric_limits<double>::quiet_NaN(), 3, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_fmt(c.v, c.precision), c.expected) << (c.v ? std::to_string(*c.v) : "none");
  }
  // The unit picks the precision: pieces are written without decimals, so 2.5 is rounded half to
  // even, while kilograms keep theirs.
  EXPECT_EQ(_fmt_by_unit(2.5, "шт"), "2");
  EXPECT_EQ(_fmt_by_unit(2.5, "кг"), "2,5");
}

TEST(ImpactValuesTest, DisplayAndRevisionValues) {
  EXPECT_EQ(_display_value("", 0.0, "кг"), "0");
  EXPECT_EQ(_display_value("", kNone, "кг"), "-");
  EXPECT_EQ(_display_value(Value(), kNone), "-");
  EXPECT_EQ(_display_value("12.50", 12.5, "кг"), "12,5");
  EXPECT_EQ(_display_value("12.50", 12.5), "12.50");
  EXPECT_EQ(_display_value("  abc ", kNone, "кг"), "abc");
  EXPECT_EQ(_display_value("   ", kNone), "-");

  // A whole revision number loses its leading zero; a fraction or a letter keeps its text. An
  // empty text gives a dash even when a number comes with it, the reverse of _display_value.
  EXPECT_EQ(_fmt_revision_value("01", 1.0), "1");
  EXPECT_EQ(_fmt_revision_value("B", kNone), "B");
  EXPECT_EQ(_fmt_revision_value("", 1.0), "-");
  EXPECT_EQ(_fmt_revision_value("1.5", 1.5), "1.5");
}

TEST(ImpactValuesTest, RalCoatingAndDimensionDisplays) {
  struct Case {
    std::string (*fn)(const Value&);
    Value input;
    const char* expected;
  };
  // A dimension below 100 with a decimal sign is taken as metres: 0,75 times 1000 gives 750. 100.5
  // is not below 100, so it stays and only changes its point to a comma. An empty text stays empty
  // as a single token but becomes a dash as a whole dimension.
  const Case cases[] = {
      {_normalize_ral_value, "RAL 7035", "7035"},
      {_normalize_ral_value, "ral9016", "9016"},
      {_normalize_ral_value, "RAL", "RAL"},
      {_normalize_ral_value, "", "-"},
      {_normalize_ral_value, Value(0), "-"},
      {_normalize_coating_value, "Coating System 1", "Система 1"},
      {_normalize_coating_value, "SYSTEM2", "SYSTEM2"},  // no word boundary before the digit
      {_normalize_coating_value, "system  A", "Система A"},
      {_normalize_coating_value, Value(), "-"},
      {_compact_coating_value, "coating system A1", "A1"},
      {_compact_coating_value, "Система", "Система"},
      {_compact_coating_value, "СИСТЕМА 2", "2"},
      {_format_dimension_token, "12.0", "12 000"},  // below 100 with a point: metres
      {_format_dimension_token, "0,75", "750"},
      {_format_dimension_token, "6000", "6 000"},
      {_format_dimension_token, "100.5", "100,5"},
      {_format_dimension_token, "L=6", "L=6"},
      {_format_dimension_token, "-1234567", "-1 234 567"},
      {_format_dimension_token, "", ""},
      {_format_dimension_value, "200x100x6000", "200 x 100 x 6 000"},
      {_format_dimension_value, "0,2 × 0,1", "200 x 100"},
      {_format_dimension_value, "200Х100", "200 x 100"},  // Cyrillic capital Ha
      {_format_dimension_value, "x100", "x100"},          // one part: the whole text as one token
      {_format_dimension_value, "", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(c.input), c.expected) << to_text(c.input);
  }
  EXPECT_EQ(_display_special_value("RAL", "RAL 7035", kNone), "7035");
  EXPECT_EQ(_display_special_value("Тип покрытия", "coating system 2", kNone), "Система 2");
  EXPECT_EQ(_display_special_value("Габарит BxHxL", "200x100", kNone), "200 x 100");
  // No value, as opposed to an empty text, tells the caller that the label has no rule of its own,
  // even though the cell looks like a colour.
  EXPECT_EQ(_display_special_value("Марка", "RAL 7035", kNone), std::nullopt);
}

TEST(ImpactValuesTest, DeltaTextUsesTheTrueMinusSign) {
  EXPECT_EQ(_delta_str(10.0, 22.5, "кг"), "+12,5 кг");
  // Differences are written with U+2212, unlike _fmt, which puts a plain hyphen before negative
  // numbers.
  EXPECT_EQ(_delta_str(5.0, 1.8, "м²"), "\u22123,2 м²");
  EXPECT_EQ(_delta_str(2.0, 5.0, "шт"), "+3 шт");
  EXPECT_EQ(_delta_str(1.0, 1.0000000001, "кг"), "0");
  EXPECT_EQ(_delta_str(kNone, 1.0, "кг"), "-");
  EXPECT_EQ(_delta_str(1.0, 3.0), "+2");
  EXPECT_EQ(_delta_str(-1.7e308, 1.7e308, "кг"), "-");  // the difference overflows

  FieldDelta kg{.field = "Вес", .label = "Вес", .old_value = "10", .new_value = "22,5"};
  kg.old_num = 10.0;
  kg.new_num = 22.5;
  kg.delta_num = 12.5;
  kg.unit = "кг";
  EXPECT_EQ(kg.delta_display(), "+12,5 кг");
  FieldDelta revision{.field = "Rev", .label = "Ревизия чертежа", .old_value = "1", .new_value = "2"};
  revision.old_num = 1.0;
  revision.new_num = 2.0;
  // Both numbers are set but delta_num is not, and the expected text is empty rather than +1.
  EXPECT_EQ(revision.delta_display(), "");
}

TEST(ImpactValuesTest, NormAndScopeTests) {
  // Normalising lowers the case, turns ё into е, trims the ends and folds inner runs of blanks,
  // no-break spaces and tabs into one blank.
  EXPECT_EQ(_norm("  Ёмкость\u00A0 ВСЕГО\t(шт) "), "емкость всего (шт)");
  EXPECT_EQ(_norm(Value(0)), "");
  EXPECT_EQ(_norm(Value(false)), "");
  EXPECT_EQ(_norm(Value(12.5)), "12.5");

  EXPECT_TRUE(_is_total_scope("вес всех"));
  EXPECT_TRUE(_is_total_scope("wall thickness"));  // "all" inside a longer word
  EXPECT_FALSE(_is_total_scope("вес 1 шт"));
  EXPECT_TRUE(_is_per_item_scope("масса на 10 м"));  // "на 1" inside "на 10"
  EXPECT_TRUE(_is_per_item_scope("weight per item"));
  EXPECT_FALSE(_is_per_item_scope("вес итого"));

  EXPECT_TRUE(_is_revision_field("Ревизия"));
  // With an empty label the column name decides. A bare "Draw rev" is not enough, while "SP draw
  // rev" and "Drawing rev. no" are.
  EXPECT_TRUE(_is_revision_field("", "SP draw rev"));
  EXPECT_FALSE(_is_revision_field("", "Draw rev"));
  EXPECT_TRUE(_is_revision_field("", "Drawing rev. no"));
}

TEST(ImpactValuesTest, TokenTestsOfTheRevisionTotals) {
  struct Case {
    const char* name;
    std::span<const std::string_view> tokens;
    bool expected;
  };
  // The same name may hit one list and miss another, so the lists cannot be swapped: "Вес 1шт"
  // counts as per piece in general but not for the revision totals.
  const Case cases[] = {
      {"ВЕС ВСЕГО, КГ", TOTAL_MASS_MARKS, true},        // upper case hits once normalised
      {"Gross weight", TOTAL_MASS_MARKS, true},
      {"Вес 1 шт", TOTAL_MASS_MARKS, false},
      {"Вес 1шт", TOTAL_MASS_PER_PIECE_MARKS, false},    // written without a blank: not a mark of this list
      {"Weight per item", TOTAL_MASS_PER_PIECE_MARKS, false},
      {"Вес 1шт", PER_PIECE_MARKS, true},                 // ...but of the general per-piece list
      {"Weight per item", PER_PIECE_MARKS, true},
      {"Item name", AREA_QUANTITY_MARKS, false},
      {"Item2 name", AREA_QUANTITY_MARKS, true},          // "m2" inside any name holding those two characters
      {"Background", PRIMER_MARKS, true},                 // "ground" inside a longer word
      {"Fireproof area", FIRE_PROTECTION_MARKS, true},
      {"Fireproof area", AREA_QUANTITY_MARKS, false},     // so a joined fire-and-quantity test fails
      {"PFP qty", FIRE_PROTECTION_MARKS, true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_any_token(_norm(c.name), c.tokens), c.expected) << c.name;
}

TEST(ImpactValuesTest, VocabularyIsChosenByProfileIdentity) {
  // Addresses are compared, so the function must return a reference to the shared table, not a
  // copy. Ids are matched with their case, and an unknown or empty id falls back to the steel
  // words.
  EXPECT_EQ(&_get_vocab("hardware_bom"), &_VOCAB_HARDWARE);
  EXPECT_EQ(&_get_vocab("grating_fasteners"), &_VOCAB_HARDWARE);
  EXPECT_EQ(&_get_vocab("km_kmd"), &_VOCAB_STEEL);
  EXPECT_EQ(&_get_vocab("Hardware_BOM"), &_VOCAB_STEEL);
  EXPECT_EQ(&_get_vocab(""), &_VOCAB_STEEL);
}

TEST(ImpactValuesTest, TagTables) {
  EXPECT_EQ(risk_to_tag("КРИТИЧНО"), "risk_critical");
  EXPECT_EQ(risk_to_tag("СЛЕДСТВИЕ"), "risk_consequence");
  EXPECT_EQ(risk_to_tag("ТОЧНОСТЬ"), "risk_info");
  // An unknown or empty risk word falls back to the information tag, whereas an unknown block
  // number gives an empty tag.
  EXPECT_EQ(risk_to_tag("что-то"), "risk_info");
  EXPECT_EQ(risk_to_tag(""), "risk_info");
  EXPECT_EQ(block_to_tag(4), "block_coating");
  EXPECT_EQ(block_to_tag(6), "");
}

TEST(ImpactValuesTest, DisplayLabelsOfFieldDeltas) {
  struct Case {
    const char* label;
    const char* field;
    bool duplicate;
    std::pair<std::string, std::string> families;
    const char* expected;
  };
  // A repeated label gets its column name in brackets, unless a rewrite already tells the columns
  // apart. Scope words in the column move into the label as (1 шт.) or (всего), and the system
  // number in "Coating system1 qty (mq)" becomes part of the name.
  const Case cases[] = {
      {"Ширина", "Ширина", false, {"sheet_hot_rolled", "rhs_shs_welded"}, "Толщина листа"},
      {"Ширина", "Ширина", false, {}, "Ширина"},
      {"Высота", "Высота", false, {"pipe_round_seamless", ""}, "Диаметр трубы"},
      {"Кол-во", "Кол-во +3%", true, {}, "Кол-во (+3%)"},  // a rewritten label never carries the column
      {"Кол-во", "Кол-во чист.", true, {}, "Кол-во (чист.)"},
      {"Марка", "Марка сборки", true, {}, "Марка [Марка сборки]"},
      {"Марка", "Марка", false, {}, "Марка"},
      {"Тип покрытия", "Coating", false, {}, "Система"},
      {"Площадь покрытия", "Кол-во, м2 на 1 шт", false, {}, "Площадь покрытия (1 шт.)"},
      {"Площадь покрытия", "Кол-во, м2", false, {}, "Площадь покрытия"},
      {"Вес ИТОГО со сваркой", "Вес итого 1 шт", false, {}, "Вес 1 шт."},
      {"Вес ИТОГО со сваркой", "Вес итого всех", false, {}, "Вес всего"},
      {"S[м2] под ОГЗ (R45)", "S[м2] под ОГЗ R45 всего", false, {}, "ОГЗ R45 (всего)"},
      {"S[м2] грунт ОГЗ (R15)", "S грунт ОГЗ R15", false, {}, "Грунт ОГЗ R15"},
      {"S[м2] под АКЗ", "S[м2] под АКЗ всего", false, {}, "Площадь АКЗ (всего)"},
      {"S[м2] под АКЗ", "Coating system1 qty (mq)", false, {}, "АКЗ (Система 1)"},
      {"S[м2] общая конструкции", "Painting qty (mq)", false, {}, "Окраска"},
      {"S[м2] под ОГЗ", "Fire protection qty 1 pc", false, {}, "Площадь ОГЗ (1 шт.)"},
      {"Ревизия чертежа", "ABS Block draw rev", false, {}, "Ревизия чертежа (ABS Block)"},
      {"Системный ID", "Assembly mark GUID", false, {}, "ASSEMBLY MARK GUID"},
  };
  for (const Case& c : cases) {
    FieldDelta fd{.field = c.field, .label = c.label, .old_value = "1", .new_value = "2"};
    EXPECT_EQ(_field_label_for_display(fd, c.duplicate, &c.families), c.expected) << c.label << " / " << c.field;
  }
}

}  // namespace
}  // namespace zelpan::impact
