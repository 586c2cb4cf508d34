#include "core/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan {
namespace {

TEST(RegexTest, FullMatchBacktracksToTheWholeSubject) {
  struct Case {
    const char* pattern;
    std::uint32_t options;
    const char* subject;
    bool expected;
  };
  const Case cases[] = {
      {"a|ab", Regex::kNone, "ab", true},  // the first alternative alone would stop short
      {"a|ab", Regex::kNone, "abc", false},
      {"[0-9]+", Regex::kNone, "123", true},
      {"[0-9]+", Regex::kNone, "123\n", false},  // no "$ before a final line break" leniency
      {"[0-9]+", Regex::kNone, "١٢٣", false},    // [0-9] means ASCII digits only
      {"[A-Z]+", Regex::kCaseless, "abc", true},
      {"[A-Z]+", Regex::kCaseless, "абв", false},
      {"СТ3", Regex::kCaseless, "ст3", true},  // caseless works on Cyrillic too
      {"x.y", Regex::kNone, "x\ny", false},
      {"x.y", Regex::kDotAll, "x\ny", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Regex(c.pattern, c.options).full_match(c.subject), c.expected) << c.pattern << " / " << c.subject;
  }
}

TEST(RegexTest, SpaceClassIsTheSystemsWhiteSpace) {
  const Regex re(std::string(kSpaceClass) + "+");
  for (const char* s : {" ", "\t", "\x1C", "\u0085", "\u00A0", "\u2007", "\u3000"}) {
    EXPECT_TRUE(re.full_match(s)) << s;
  }
  for (const char* s : {"\u200B", "x", "_"}) {
    EXPECT_FALSE(re.full_match(s)) << s;
  }
}

TEST(RegexTest, SearchAndFindAllGiveOffsetsAndGroups) {
  const Regex re("(?<w>[a-zа-я]+)([0-9])?", Regex::kCaseless);
  const std::string subject = "ab1 Вес cd";
  auto m = re.search(subject);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->begin, 0u);
  EXPECT_EQ(m->end, 3u);
  EXPECT_EQ(m->group(1), "ab");
  EXPECT_EQ(m->group(2), "1");
  EXPECT_EQ(re.group_index("w"), 1u);
  EXPECT_FALSE(re.group_index("missing"));

  const auto all = re.find_all(subject);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].group(0), "Вес");
  EXPECT_FALSE(all[1].matched(2));  // an optional group that did not take part
  EXPECT_EQ(all[2].begin, subject.size() - 2);

  EXPECT_FALSE(re.search("123 456"));
  EXPECT_FALSE(re.search(subject, subject.size() + 5));
}

TEST(RegexTest, EmptyMatchesAdvanceByWholeCharacters) {
  // After an empty match the scan moves on by one character (never into the middle of a UTF-8 sequence).
  const Regex re("x*");
  const auto all = re.find_all("аxxб");
  std::vector<std::string> parts;
  for (const auto& m : all) parts.emplace_back(m.group(0));
  EXPECT_EQ(parts, (std::vector<std::string>{"", "xx", "", ""}));
  EXPECT_EQ(re.replace("аxxб", "-"), "-а--б-");
}

TEST(RegexTest, ReplaceExpandsGroupsAndCountsMatches) {
  const Regex re("(?<num>[0-9]+)([a-z]?)");
  EXPECT_EQ(re.replace("a1b 22 333c", "<$1|${2}|${num}|$$>"), "a<1|b|1|$> <22||22|$> <333|c|333|$>");
  EXPECT_EQ(re.replace("1 2 3", "#", 2), "# # 3");
  EXPECT_EQ(re.replace("x 12", [](const RegexMatch& m) { return std::to_string(m.group(0).size()); }), "x 2");
  EXPECT_THROW(re.replace("1", "$9"), RegexError);
  EXPECT_THROW(re.replace("1", "${nope}"), RegexError);
  EXPECT_THROW(re.replace("1", "$"), RegexError);
}

TEST(RegexTest, AnchoredAndDollarEndOnlyOptions) {
  const Regex anchored("b[0-9]", Regex::kAnchored);
  EXPECT_FALSE(anchored.search("ab1").has_value());  // a plain search would find "b1" at offset 1
  ASSERT_TRUE(anchored.search("b1a").has_value());
  EXPECT_EQ(anchored.search("ab1", 1)->begin, 1u);  // anchored at the start offset, not at 0
  EXPECT_TRUE(anchored.full_match("b1"));

  EXPECT_TRUE(Regex("x$").search("x\n").has_value());  // PCRE2's default: "$" also before a final line break
  EXPECT_FALSE(Regex("x$", Regex::kDollarEndOnly).search("x\n").has_value());
  EXPECT_TRUE(Regex("x$", Regex::kDollarEndOnly).search("ax").has_value());
}

TEST(RegexTest, BadPatternsSubjectsAndRunawayMatchesThrow) {
  EXPECT_THROW(Regex("(unclosed"), RegexError);
  const Regex re("a+");
  EXPECT_THROW(re.search(std::string("a\xFF", 2)), RegexError);  // not UTF-8
  // Nested quantifiers over a long non-matching subject hit the match limit instead of running for ages.
  const Regex runaway("(a+)+[bc]", Regex::kNone, 10000);
  EXPECT_THROW(runaway.search(std::string(40, 'a') + "!"), RegexError);
}

TEST(RegexTest, MovedRegexStillMatches) {
  Regex a("[0-9]+");
  Regex b(std::move(a));
  EXPECT_TRUE(b.full_match("42"));
  std::vector<Regex> v;
  v.emplace_back("x");
  v.emplace_back("y");
  EXPECT_TRUE(v[0].full_match("x"));
}

}  // namespace
}  // namespace zelpan
