/*
 * Checks the text helpers on UTF-8 input: trimming, splitting, case mapping, code point access and
 * quoting. Tables or single calls compare the exact output, so a wrong space set or a cut
 * character shows up as a mismatch. The tests keep no common state.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace zelpan {
namespace {

TEST(TextTest, TrimUsesTheSharedWhiteSpaceSet) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\u00A0Вес\u00A0", "Вес"},
      {"\u2000\u200Ax\u2009", "x"},
      {"\u0085x\u3000", "x"},
      {"\t\n\r\x0b\x0cx\x1c\x1f", "x"},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
      {"\u202Fx\u205F", "x"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim(c.in), c.out) << c.in;
  }
}

TEST(TextTest, CollapseAndSplit) {
  EXPECT_EQ(collapse_space(" Вес\u00A0ИТОГО\tсо\nсваркой "), "Вес ИТОГО со сваркой");
  EXPECT_EQ(split_space(" a\u2003 b\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(split_space("  ").empty());
}

TEST(TextTest, CaseMappingIsFullUnicode) {
  struct Case {
    const char* in;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"ЁЛКА", "ёлка", "ЁЛКА"},
      {"ΣΑΣ", "σας", "ΣΑΣ"},
      {"Straße", "straße", "STRASSE"},
      {"İ", "i\u0307", "İ"},
      {"Abc-12", "abc-12", "ABC-12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(to_upper(c.in), c.upper) << c.in;
  }
}

TEST(TextTest, CodePoints) {
  EXPECT_EQ(cp_length("Марка №1"), 8u);
  EXPECT_EQ(cp_substr("Марка №1", 6, 2), "№1");
  EXPECT_EQ(cp_substr("ab", 5), "");
  std::size_t pos = 0;
  // 0xFF can't start a UTF-8 sequence: it decodes as the replacement character and pos moves on by
  // one byte, so a scan over bad input still advances.
  EXPECT_EQ(decode_utf8("\xff", pos), U'\uFFFD');
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(from_u32(to_u32("Δ·…")), "Δ·…");
}

TEST(TextTest, QuotedLiterals) {
  EXPECT_EQ(quote_literal("A-12"), "'A-12'");
  EXPECT_EQ(quote_literal(""), "''");
  EXPECT_EQ(quote_literal("O'Neil"), "\"O'Neil\"");
  // With both kinds of quote inside, single quotes stay outside and the inner single quote is
  // escaped; an apostrophe alone switches to double quotes instead.
  EXPECT_EQ(quote_literal("'\""), "'\\'\"'");
  EXPECT_EQ(quote_literal("a\\b\tc\n"), "'a\\\\b\\tc\\n'");
}

}  // namespace
}  // namespace zelpan
