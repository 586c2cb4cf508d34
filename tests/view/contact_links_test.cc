/*
 * Checks the text of two kinds of link: a mail link with a ready subject and body, and a web link
 * made from a free-form setting. Both builders return an empty optional instead of a doubtful
 * link. The domain shown for a web link is read from the finished link, not from the setting, so
 * the last test chains the two calls.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "view/contact_links.h"

namespace zelpan {
namespace {

// Encoding goes byte by byte over UTF-8, so the one dash gives three escapes, and a space becomes
// %20, not a plus.
TEST(SupportMailTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"1) \n", "1%29%20%0A"},
      {"a+b/c?d&e=f#", "a%2Bb%2Fc%3Fd%26e%3Df%23"},
      {"—", "%E2%80%94"},
      {"Сайт", "%D0%A1%D0%B0%D0%B9%D1%82"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(_percent_encode(c.text), c.encoded) << c.text;
}

TEST(SupportMailTest, AddressesThatWouldChangeTheLinkAreRefused) {
  EXPECT_EQ(_support_mailto_link("help@example.org", "Тема —", "1\n2"),
            "mailto:help@example.org?subject=%D0%A2%D0%B5%D0%BC%D0%B0%20%E2%80%94&body=1%0A2");
  // The address goes into the link unencoded, so a ? or & in it would start or extend the header
  // fields. Blanks are refused anywhere, including Unicode ones such as U+00A0 and U+2028.
  for (const char* address : {"", "help@example.org?cc=all@example.org", "a&b@example.org", "help @example.org",
                              "help@example.org\n", "help\t@example.org", "help\x7f@example.org",
                              "help\u00a0@example.org", "help\u2028@example.org", "\u0085help@example.org"}) {
    EXPECT_EQ(_support_mailto_link(address, "s", "b"), std::nullopt) << address;
  }
}

TEST(WebsiteLinkTest, OnlyWebAddressesBecomeLinks) {
  struct Case {
    const char* setting;
    std::optional<std::string> link;
    const char* domain;
  };
  const std::vector<Case> cases = {
      {"https://www.example.org/trv", "https://www.example.org/trv", "example.org"},
      {"  HTTP://Example.org  ", "HTTP://Example.org", "Example.org"},
      {"example.org", "https://example.org", "example.org"},
      {"www.example.org:8080/path?q=1", "https://www.example.org:8080/path?q=1", "example.org"},
      {"https://user@site.ru:443/", "https://user@site.ru:443/", "site.ru"},
      {"", std::nullopt, ""},
      {"javascript:alert(1)", std::nullopt, ""},
      {"file:///etc/passwd", std::nullopt, ""},
      {"ftp://example.org", std::nullopt, ""},
      {"mailto:help@example.org", std::nullopt, ""},
      {"https://", std::nullopt, ""},
      {"//example.org", std::nullopt, ""},
      {"/usr/bin/xterm", std::nullopt, ""},
      {"exa mple.org", std::nullopt, ""},
      {"-example.org", "https://-example.org", "-example.org"},  // never an option: the link starts with https
  };
  for (const Case& c : cases) {
    const std::optional<std::string> link = _website_link(c.setting);
    EXPECT_EQ(link, c.link) << c.setting;
    // Without a link there is nothing to take a domain from, so the empty domain in those rows is
    // not compared.
    if (link) {
      EXPECT_EQ(_website_domain(*link), c.domain) << c.setting;
    }
  }
}

}  // namespace
}  // namespace zelpan
