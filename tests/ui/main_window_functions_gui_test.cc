// The main window's operations that need no window: colour blending, version detection, dialog placement,
// the support mail and the web-site link. (They live in the interface library, hence the GUI test binary;
// none of them touches the display.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

// Each channel is taken on its own as base + (target - base) * t, and the fraction of the result
// is cut off, not rounded. From #2f5aa6 to white at 0.18 the green channel is 90 + 165 * 0.18 =
// 119.7, which must come out as 119 (77 in hex); rounding would give 78.
TEST(ColourBlendingTest, MixHexTruncatesEachChannelAndClampsTheFraction) {
  struct Case {
    const char* base;
    const char* target;
    double t;
    const char* expected;
  };
  // NaN compares false with both bounds, so a clamp that returns its input when neither comparison
  // holds would pass it on to the integer conversion. The table pins the result to the full target
  // colour, as if the fraction were 1.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"#000000", "#ffffff", 0.5, "#7f7f7f"},  // 127.5 truncated
      {"#ffffff", "#000000", 0.5, "#7f7f7f"},
      {"#000000", "#FFFFFF", 2.0, "#ffffff"},  // clamped to 1, written in lower case
      {"#000000", "#FFFFFF", -3.0, "#000000"},
      {"#000000", "#FFFFFF", nan, "#ffffff"},
      {"#7fa2cb", "#0d0c0b", 0.42, "#4f637a"},  // the busy strip's base line: 79, 99, 122
      {"#2f5aa6", "#ffffff", 0.18, "#5477b6"},  // its three segments
      {"#7fa2cb", "#ffffff", 0.34, "#aac1dc"},
      {"#2f5aa6", "#7fa2cb", 0.55, "#5b81ba"},
      {"#123456", "#abcdef", 0.0, "#123456"},
      {"bad", "#000000", 0.0, "#7fa2cb"},  // a malformed base reads as the border colour
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindow::_mix_hex(c.base, c.target, c.t), c.expected) << c.base << " " << c.target << " " << c.t;
  }
}

TEST(ColourBlendingTest, HexToRgbFallsBackOnlyForTheWrongLength) {
  const std::array<int, 3> border = {127, 162, 203};
  // The length is counted after the leading # signs are gone: "######" has six characters but
  // nothing is left of it, so it reads as the border colour, while "#7fa2cb0" leaves seven.
  for (const char* text : {"", "#fff", "red", "#7fa2cb0", "######"}) EXPECT_EQ(MainWindow::_hex_to_rgb(text), border) << text;
  EXPECT_EQ(MainWindow::_hex_to_rgb("  ##0d0c0b \t"), (std::array<int, 3>{13, 12, 11}));
  EXPECT_EQ(MainWindow::_hex_to_rgb("FBF9F9"), (std::array<int, 3>{251, 249, 249}));
  // Six characters that are no hex number throw instead of falling back. The blank in "#12 456"
  // opens the pair " 4", which a parser that skips leading blanks would accept. The six Cyrillic
  // letters take twelve bytes in UTF-8, so a length counted in bytes would return the border
  // colour here.
  for (const char* text : {"zzzzzz", "#12 456", "ЖЖЖЖЖЖ"}) {
    EXPECT_THROW(MainWindow::_hex_to_rgb(text), std::invalid_argument) << text;
  }
}

// An empty argument leaves its entry out altogether, which differs from an entry with a blank
// value. The file version is written before the product version, so a search that took the first
// version in the text would fail the cases that hold both.
std::string resource(std::string_view product, std::string_view file) {
  std::string text = "VSVersionInfo(\n  kids=[StringFileInfo([StringTable('041904B0', [\n";
  if (!file.empty()) text += "    StringStruct('FileVersion', '" + std::string(file) + "'),\n";
  if (!product.empty()) text += "    StringStruct('ProductVersion', '" + std::string(product) + "')\n";
  return text + "  ])])])\n";
}

TEST(VersionDetectionTest, ProgramFolderFirstThenItsParentThenTheDefault) {
  struct Case {
    std::optional<std::string> own;     // version_info.txt of the program folder
    std::optional<std::string> parent;  // ... of its parent
    std::string expected;
  };
  // The literal for the undecodable bytes is split after \xc3 because a hex escape takes in all
  // hex digits that follow, the 0 among them. The byte C3 opens a two-byte UTF-8 sequence that "0"
  // cannot continue, so just that byte is dropped and "5.0" stays whole.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, "1.8.0"},
      {resource("2.1.0", "2.0.9"), std::nullopt, "2.1.0"},            // product before file version
      {resource("", "2.0.9"), std::nullopt, "2.0.9"},                 // file version alone
      {resource("2.1.0", ""), resource("3.0.0", ""), "2.1.0"},        // the program folder wins
      {"no version here", resource("3.0.0", ""), "3.0.0"},            // a file without entries passes on
      {resource("   ", "2.0.9"), resource("3.0.0", ""), "3.0.0"},     // a blank product version ends that file
      {resource(" 2.2.0 ", ""), std::nullopt, "2.2.0"},               // trimmed inside the quotes
      {"StringStruct('ProductVersion',\t\n'4.0')", std::nullopt, "4.0"},
      {"StringStruct('ProductVersion', '')", std::nullopt, "1.8.0"},  // an empty value is no match
      {"\xff\xfe" + resource("5.\xc3" "0", ""), std::nullopt, "5.0"},  // bytes that do not decode are dropped
      {resource("", ""), std::nullopt, "1.8.0"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new folder for each case keeps a version file of one case from being found by the next.
    // The program folder is a subfolder, so that its parent is under the test's control too.
    TempDir dir;
    const fs::path program = dir / "app";
    fs::create_directories(program);
    if (cases[i].own) write_bytes(program / "version_info.txt", *cases[i].own);
    if (cases[i].parent) write_bytes(dir / "version_info.txt", *cases[i].parent);
    EXPECT_EQ(MainWindow::_detect_app_version(program), cases[i].expected) << "case " << i;
  }
}

TEST(VersionDetectionTest, UnreadableCandidatesAreSkipped) {
  TempDir dir;
  const fs::path program = dir / "app";
  fs::create_directories(program / "version_info.txt");  // a folder where the file should be
  write_bytes(dir / "version_info.txt", resource("6.1", ""));
  EXPECT_EQ(MainWindow::_detect_app_version(program), "6.1");
  // An empty program path has neither a file of its own nor one in a parent, and must end at the
  // default without an exception.
  EXPECT_EQ(MainWindow::_detect_app_version({}), "1.8.0");
}

// Half the spare room is added to the window's corner, and negative room counts as zero. For the
// window at 100,40 that is 100 + (1660 - 640) / 2 = 610 and 40 + (860 - 390) / 2 = 275; for the
// 800 pixel wide one (800 - 1020) / 2 is below zero, so x stays 30.
TEST(DialogPlacementTest, CentresOverTheWindowAndNeverLeftOrAboveIt) {
  struct Case {
    int x, y, w, h, width, height;
    const char* expected;
  };
  // In the last row the window lies left of the screen's origin: -1920 + 1021 / 2 = -1410 with the
  // half pixel dropped. The offset is written "+-1410" because Tk reads "-1410" as a distance from
  // the right edge.
  const Case cases[] = {
      {0, 0, 1660, 860, 640, 390, "640x390+510+235"},
      {100, 40, 1660, 860, 640, 390, "640x390+610+275"},
      {0, 0, 1660, 860, 1020, 720, "1020x720+320+70"},
      {30, 20, 800, 600, 1020, 720, "1020x720+30+20"},  // smaller than the dialog: its corner
      {0, 0, 1, 1, 640, 390, "640x390+0+0"},           // not laid out yet
      {-1920, -8, 1661, 861, 640, 390, "640x390+-1410+227"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainWindow::_centered_geometry(c.x, c.y, c.w, c.h, c.width, c.height), c.expected);
  }
}

TEST(SupportMailTest, PercentEncodingKeepsOnlyUnreservedCharacters) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // The text is encoded byte by byte from its UTF-8 form, so the dash becomes three escapes and a
  // Cyrillic letter two. A blank must be %20, since a plus sign in a mailto link stands for
  // itself.
  const Case cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"1) \n", "1%29%20%0A"},
      {"a+b/c?d&e=f#", "a%2Bb%2Fc%3Fd%26e%3Df%23"},
      {"—", "%E2%80%94"},
      {"Сайт", "%D0%A1%D0%B0%D0%B9%D1%82"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MainWindow::_percent_encode(c.text), c.encoded) << c.text;
}

TEST(SupportMailTest, AddressesThatWouldChangeTheLinkAreRefused) {
  EXPECT_EQ(MainWindow::_support_mailto_link("help@example.org", "Тема —", "1\n2"),
            "mailto:help@example.org?subject=%D0%A2%D0%B5%D0%BC%D0%B0%20%E2%80%94&body=1%0A2");
  // A ? or & in the address would start further fields of the link. The last three addresses hold
  // blanks and a line break from outside ASCII, which take several bytes in UTF-8 and pass a test
  // that looks for ASCII blanks alone.
  for (const char* address : {"", "help@example.org?cc=all@example.org", "a&b@example.org", "help @example.org",
                              "help@example.org\n", "help\t@example.org", "help\x7f@example.org",
                              "help\u00a0@example.org", "help\u2028@example.org", "\u0085help@example.org"}) {
    EXPECT_EQ(MainWindow::_support_mailto_link(address, "s", "b"), std::nullopt) << address;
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
    const std::optional<std::string> link = MainWindow::_website_link(c.setting);
    EXPECT_EQ(link, c.link) << c.setting;
    // Without a link there is nothing to take a domain from, so the empty domains in the table are
    // not compared.
    if (link) {
      EXPECT_EQ(MainWindow::_website_domain(*link), c.domain) << c.setting;
    }
  }
}

TEST(HelpContentTest, SectionsTakeTheirAccentsAndKeepTheirLineBreaks) {
  // Two different colours are passed in so that the checks below can tell which argument a section
  // takes; section 7 keeps a fixed colour whatever is passed.
  const std::vector<MainWindow::HelpSection> sections = MainWindow::_help_sections("#111111", "#222222");
  ASSERT_EQ(sections.size(), 8u);
  EXPECT_EQ(sections[0].title, "Назначение");
  EXPECT_EQ(sections[1].accent, "#111111");
  EXPECT_EQ(sections[4].accent, "#222222");
  EXPECT_EQ(sections[7].accent, "#E05252");
  for (std::size_t i : {1u, 4u}) {
    // Four line feeds make five lines, and the last line must end without one.
    EXPECT_EQ(std::count(sections[i].body.begin(), sections[i].body.end(), '\n'), 4) << i;
    EXPECT_NE(sections[i].body.back(), '\n');
  }
  const std::vector<MainWindow::HelpStatusItem> statuses = MainWindow::_help_status_items();
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[3].title, "Без изменений");
  EXPECT_EQ(statuses[1].colour, "#ff6b6b");
}

}  // namespace
}  // namespace zelpan
