/*
 * Checks how report strings are cleaned, how area labels are brought to one form, which lines
 * count as empty, and which colour tag a risk or a block title gets. Each test runs a table of
 * inputs through one function and compares the whole result; the tests share no state, so their
 * order does not matter. In the tables of single strings the input is printed on failure, because
 * the loop gives no other hint at the failing case.
 */
#include "exporter/report_text.h"

#include <gtest/gtest.h>

namespace zelpan::pdf_report {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(ReportTextTest, CleanTextRules) {
  // Runs of blanks shrink to one, but a line end survives with a blank kept on either side of it,
  // as in the case of two lines. Around a bar the line end is swallowed too. "None" is replaced
  // even inside a word, which gives "-Type".
  const TextCase cases[] = {
      {"", ""},
      {"   \t ", ""},
      {"Вес: None", "Вес: -"},
      {"NoneType", "-Type"},
      // A bracket group of 8 or more characters is a raw field name and goes with the blank before it.
      {"Длина [raw_length_mm] : 1200", "Длина : 1200"},
      {"Длина [мм]: 1200", "Длина [мм]: 1200"},
      {"Длина  [мм]:\t1200", "Длина [мм]: 1200"},
      {"s[м2]  12,5", "12,5"},
      {"Площадь S[М2] 7", "Площадь 7"},
      {"xS[м2] 7", "xS[м2] 7"},  // the prefix must start a word
      {"DP:12|Чертёж:5", "DP:12 | Чертёж:5"},
      {"a  |\n  b", "a | b"},
      {"один\tдва\u00A0три", "один два три"},
      {"A\r\nB", "A\nB"},
      {"A\rB", "A\nB"},
      {"● Блок 3 −5 мм", "Блок 3 -5 мм"},
      {"✎◉●□■▢▪∑ итог", "итог"},
      {"  строка  \n  вторая ", "строка \n вторая"},
      {"\xFF" "ok", "\xEF\xBF\xBDok"},  // a stray byte becomes U+FFFD
  };
  for (const TextCase& c : cases) EXPECT_EQ(clean_text(c.in), c.out) << c.in;
}

TEST(ReportTextTest, CleanTextOfValues) {
  EXPECT_EQ(clean_text(Value()), "");
  EXPECT_EQ(clean_text(Value(12)), "12");
  // A double keeps its decimal part, so 2.0 does not read like the integer 2.
  EXPECT_EQ(clean_text(Value(2.0)), "2.0");
  EXPECT_EQ(clean_text(Value("  x ")), "x");
}

TEST(ReportTextTest, FieldLabelNormalize) {
  // The label is the part before the first colon, and the rest is carried over as it is. A line
  // without a colon has no label and stays unchanged.
  const TextCase cases[] = {
      {"S под АКЗ (площадь АКЗ всего): 12", "Площадь АКЗ всего: 12"},
      {"Площадь АКЗ 1 шт: 3", "Площадь АКЗ 1 шт.: 3"},
      {"Площадь АКЗ всего 12", "Площадь АКЗ всего 12"},  // no colon, nothing to replace
      {"Грунт всех: 5", "Грунт всего: 5"},
      {"Площадь под ОГЗ всего: 7", "Площадь ОГЗ всего: 7"},
      {"площадь акз всех элементов: 1: 2", "Площадь АКЗ всего: 1: 2"},  // only the first colon
      {"Масса: 12", "Масса: 12"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(field_label_normalize(c.in), c.out) << c.in;
}

TEST(ReportTextTest, EmptyMetaLines) {
  for (const char* yes : {"", "  DP:  ", "Чертёж:", "DP: | Чертёж:", "Чертёж: -", "DP: | Чертёж: -"}) {
    EXPECT_TRUE(line_is_empty_meta(yes)) << yes;
  }
  // The first has a value after its label, the second is spelled with "е" where the known label
  // has "ё", and the third is no known label.
  for (const char* no : {"DP: 12", "Чертеж:", "Марка:"}) EXPECT_FALSE(line_is_empty_meta(no)) << no;
}

TEST(ReportTextTest, DetectRiskTag) {
  struct Case {
    const char* text;
    const char* fallback;
    const char* tag;
  };
  // Matching ignores case and finds a word inside a longer one. The fallback is returned just when
  // no word matches, so "changed_new" loses to the critical tag in the first case.
  const Case cases[] = {
      {"риск: критично!", "changed_new", "risk_critical"},
      {"ИНФОРМАЦИЯ", "", "risk_info"},  // substring search
      {"Без изменений", "", ""},
      {"Без изменений", "detail_text", "detail_text"},
      {"ВНИМАНИЕ, а потом КРИТИЧНО", "", "risk_critical"},  // table order, not position
      {"уровень высокий", "", "risk_high"},
      {"Средний", "", "risk_medium"},
      {"СЛЕДСТВИЕ", "", "risk_info"},
      {"внимание", "", "risk_info"},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_risk_tag(c.text, c.fallback), c.tag) << c.text;
}

TEST(ReportTextTest, CollapseAreaPairs) {
  // The line for one piece goes, together with its tag, because an area total is present. The mass
  // line also says "1 шт" but is no area and stays.
  const std::vector<TextTag> with_total = {
      {"АКЗ 1 шт: 2", "risk_info"}, {"АКЗ всего: 20", ""}, {"Масса 1 шт: 5", "changed_new"}};
  EXPECT_EQ(collapse_area_pairs(with_total),
            (std::vector<TextTag>{{"АКЗ всего: 20", ""}, {"Масса 1 шт: 5", "changed_new"}}));
  const std::vector<TextTag> without_total = {{"АКЗ 1 шт: 2", ""}, {"Масса 1 шт: 5", ""}, {"Грунт: 3", ""}};
  EXPECT_EQ(collapse_area_pairs(without_total), without_total);
  // The total need not name the same kind of area: the line for all "Покрытие" removes the
  // one-piece line for "Окраска".
  const std::vector<TextTag> other_token = {{"Окраска 1 шт: 1", ""}, {"Покрытие всех: 9", ""}};
  EXPECT_EQ(collapse_area_pairs(other_token), (std::vector<TextTag>{{"Покрытие всех: 9", ""}}));
}

TEST(ReportTextTest, BlockColorTagFromTitle) {
  // The number is read whole, so "Блок 12" is not taken for block 1, and numbers outside 1 to 5
  // give no tag. Case and the blank before the number do not matter.
  const TextCase cases[] = {
      {"Блок 4 · Покрытие", "block_coating"}, {"БЛОК5", "block_fire"}, {"блок 1", "block_doc"},
      {"Блок 2 · Масса", "block_mass"},       {"Блок 3", "block_rework"}, {"Блок 12", ""},
      {"Блок 0", ""},                          {"Блок 6", ""},              {"Заключение", ""},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(block_color_tag_from_title(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace zelpan::pdf_report
