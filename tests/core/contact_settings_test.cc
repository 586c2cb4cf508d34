/*
 * Writes a contacts.json into a temporary folder and checks what read_contact_settings makes of
 * it. Missing or unusable input gives empty texts instead of an error.
 */
#include "core/contact_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::TempDir;

TEST(ContactSettingsTest, ReadsTrimmedTextsAndDefaultsToEmpty) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    ContactSettings expected;
  };
  // Expected values are in the order website, email, phone, telegram. A value that is not a text
  // empties only its own field, while broken JSON empties everything, even the website that was
  // readable before the break.
  const Case cases[] = {
      {"no file", nullptr, {}},
      {"all four",
       R"({"website": " https://zelpan.example ", "support_email": "help@zelpan.example",
           "support_phone": "+7 900 000-00-00", "support_telegram": "@zelpan"})",
       {"https://zelpan.example", "help@zelpan.example", "+7 900 000-00-00", "@zelpan"}},
      {"some missing, some not texts", R"({"support_email": "m@x.org", "website": 5, "support_phone": null})",
       {"", "m@x.org", "", ""}},
      {"byte-order mark", "\xEF\xBB\xBF{\"website\": \"s.org\"}", {"s.org", "", "", ""}},
      {"broken JSON", R"({"website": "s.org",)", {}},
      {"not an object", R"(["s.org"])", {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps an earlier file from reaching the "no file" kind of case.
    TempDir dir;
    if (c.file) testing::write_bytes(dir / "contacts.json", c.file);
    EXPECT_EQ(read_contact_settings(dir.path()), c.expected) << c.name;
  }
}

TEST(ContactSettingsTest, AFolderInPlaceOfTheFileCountsAsMissing) {
  TempDir dir;
  std::filesystem::create_directories(dir / "contacts.json");
  EXPECT_EQ(read_contact_settings(dir.path()), ContactSettings{});
}

}  // namespace
}  // namespace zelpan
