// Read sessions: workbooks opened from one file during a session share their shared strings and styles;
// another file, a changed file and reads outside the session parse their own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx {
namespace {

namespace fs = std::filesystem;

// A1 from the shared-string pool, B1 a number under a date style.
void write_book(const fs::path& path, const std::string& text) {
  testing::RawWorkbook book;
  book.shared_strings = {"<t>" + text + "</t>"};
  book.styles = testing::styles_xml({}, {0, 14});
  book.sheets = {{"Лист1", testing::worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c>)"
                                                  R"(<c r="B1" s="1"><v>45322</v></c></row>)")}};
  testing::write_raw_workbook(path, book);
}

// The first row of the workbook's first worksheet, loaded whole.
std::vector<Value> first_row(const fs::path& path) {
  return Workbook::open(path)->first_worksheet()->load().row_values(1);
}

TEST(ReadSessionTest, WorkbooksOfOneFileShareTheirPartsWhileTheSessionLives) {
  testing::TempDir dir;
  const fs::path a = dir / "a.xlsx";
  const fs::path b = dir / "b.xlsx";
  write_book(a, "Марка");
  write_book(b, "Позиция");
  const Value date(DateTime{2024, 1, 31, 0, 0, 0, 0});

  {
    const ReadSession session;
    EXPECT_EQ(first_row(a), (std::vector<Value>{Value("Марка"), date}));
    EXPECT_EQ(session.reused(), 0);
    // The same file again, also through a relative path and streaming: the parts are taken over.
    EXPECT_EQ(first_row(a), (std::vector<Value>{Value("Марка"), date}));
    const fs::path relative = fs::relative(a);
    auto stream = Workbook::open(relative)->first_worksheet()->stream();
    ASSERT_TRUE(stream->next());
    EXPECT_EQ(stream->values()[0], Value("Марка"));
    EXPECT_EQ(session.reused(), 2);
    // Another file has parts of its own.
    EXPECT_EQ(first_row(b), (std::vector<Value>{Value("Позиция"), date}));
    EXPECT_EQ(session.reused(), 2);
    {
      const ReadSession nested;  // joins the outer session
      EXPECT_EQ(first_row(b)[0], Value("Позиция"));
      EXPECT_EQ(nested.reused(), 3);
    }
    EXPECT_EQ(session.reused(), 3);

    // A file rewritten during the session is read anew.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    write_book(a, "Марка изменена");
    EXPECT_EQ(first_row(a)[0], Value("Марка изменена"));
    EXPECT_EQ(session.reused(), 3);
  }
  // After the session every workbook reads its own parts.
  const ReadSession later;
  EXPECT_EQ(first_row(a)[0], Value("Марка изменена"));
  EXPECT_EQ(later.reused(), 0);
}

}  // namespace
}  // namespace zelpan::xlsx
