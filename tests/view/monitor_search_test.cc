/*
 * Checks how a search query becomes a list of terms and how a row's text is tested against them.
 * Query and row text go through the same kind of normalisation, so that case, dash, dot and space
 * variants cannot keep equal texts apart. The terms are alternatives: one hit is enough.
 */
#include "view/monitor_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan {
namespace {

using Terms = std::vector<std::string>;

TEST(MonitorSearchTest, NormalisationGivesOneFormForCaseDotsDashesAndSpaces) {
  // Empty, false and zero values all normalise to the empty text, but a whole double keeps its
  // fraction: 0.0 gives "", 3.0 gives "3.0".
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(), ""},
      {Value(false), ""},
      {Value(0), ""},
      {Value(0.0), ""},
      {Value(""), ""},
      {Value(true), "true"},
      {Value(12), "12"},
      {Value(3.0), "3.0"},
      {Value("  ЁЛКА\u00a0 №5 "), "елка №5"},
      {Value("Б–12·3"), "б-12.3"},
      {Value("a\t\n\u2003b"), "a b"},
      {Value("ΣΑΣ"), "σας"},
      {Value("ẞ"), "ß"},
      {Value("x—y−z∙w•v⋅u․t﹒s｡"), "x-y-z.w.v.u.t.s."},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(_norm_q(value), text) << to_text(value);
}

// Blanks do not split terms: "Балка\tБ1" stays one term, "балка б1". Repeats keep their first
// position, so "a|b|a|c" gives a, b, c.
TEST(MonitorSearchTest, TermsAreDistinctAndSplitOnlyAtSeparators) {
  const std::vector<std::pair<std::string, Terms>> cases = {
      {"A1; a1 ,B2||", {"a1", "b2"}},
      {" ;,| ", {}},
      {"", {}},
      {"a|b|a|c", {"a", "b", "c"}},
      {";a;;b;", {"a", "b"}},
      {"Балка\tБ1", {"балка б1"}},
      {" ;,| \t\n\r; ", {}},
  };
  for (const auto& [query, terms] : cases) EXPECT_EQ(_search_terms(Value(query)), terms) << query;
  EXPECT_EQ(_search_terms(Value()), Terms{});
}

TEST(MonitorSearchTest, ARowMatchesWhenAnyTermIsASubstring) {
  struct Case {
    Value hay;
    std::string query;
    bool match;
  };
  const std::vector<Case> cases = {
      {Value(""), "", true},          // no search lets every row through
      {Value(), "б1", false},
      {Value(""), "б1", false},
      {Value("Ёж 10–20"), "еж", true},
      {Value("10–20"), "10-20", true},
      {Value("Балка Б1"), "б1|zz", true},
      {Value("Б12"), "б1", true},
      {Value("Б12"), "б2 ", false},
      {Value("Балка  Б1"), "балка б1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_hay_matches_search(c.hay, _search_terms(Value(c.query))), c.match) << to_text(c.hay) << " / " << c.query;
  }
}

}  // namespace
}  // namespace zelpan
