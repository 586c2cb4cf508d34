// The parse task of the worker: the file check, the readings with their retries, the items handed over as
// plain records, and the same task through a real worker process (this test binary started in worker
// mode; see background_task_client_test.cc for its start-up hook).
#include "worker/worker_tasks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "parser/bom_profile.h"
#include "parser/builtin_profiles.h"
#include "parser/compat.h"
#include "parser/excel_parser_v2.h"
#include "parser/profile_detector.h"
#include "parser/profile_registry.h"
#include "parser/universal_bom_item.h"
#include "support/bom_workbook_generator.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/log_capture.h"
#include "support/manual_scheduler.h"
#include "support/profile_fixtures.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/worker_messages.h"
#include "support/xlsx_fixture.h"
#include "support/zip_writer.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::message_bytes;
using testing::task_error_of;
using testing::raw_row;
using testing::Row;
using testing::TempDir;

// An empty cell: a default-constructed Value. Six of them fill the hardware columns that
// kHardwareBlanks leaves blank.
const Value e;

// Starts with a newline because the cases append it straight to the extension. With no extension
// the message's first line ends in the colon and a space.
const std::string kFormatHint =
    "\nПоддерживаются только .xlsx и .xlsm файлы.\nЕсли у вас .xls — пересохраните в формат .xlsx.";
// Expected when the bytes do not open as a zip. It shares its first line with kNoWorkbookEntries,
// so the second line tells which of the two checks refused the file.
const std::string kNoZip =
    "Файл повреждён или не является Excel-документом.\nЕсли файл .xls (старый формат) — пересохраните в .xlsx.";
// Expected when the zip opens but has neither the content types nor the workbook part.
const std::string kNoWorkbookEntries =
    "Файл повреждён или не является Excel-документом.\nВозможно, файл защищён паролем.";

// A file of `size` bytes that takes no disk space.
void write_sparse(const fs::path& path, std::uintmax_t size) {
  // The file has to exist before resize_file can grow it. The grown part reads as zero bytes, so a
  // file that passes the size check still fails as an archive, with kNoZip.
  testing::write_bytes(path, "");
  fs::resize_file(path, size);
}

// ---------------------------------------------------------------------------------------------------
// The file check

struct FileCase {
  // Shown by SCOPED_TRACE when the case fails, since the cases all run in one loop.
  std::string label;
  std::string name;                           // file name inside the test folder
  // Builds the file at the full path. The two missing-path cases leave it null, so nothing exists
  // at the path when the check runs.
  std::function<void(const fs::path&)> make;  // null: nothing is made
  // No value means the file passes: validate_bom_file returns an empty optional for a file it
  // accepts.
  std::optional<std::string> expected;        // "{path}" stands for the full path
  // Only the last case sets this: 10 bytes against a limit of 5 are refused, yet the text says 0
  // МБ, because the size is rounded to whole megabytes, and still names 100 МБ, because the
  // maximum in the text does not follow this argument.
  std::uintmax_t limit = DEFAULT_MAX_FILE_SIZE;
};

// One cell is enough for the file to be a real workbook. The extension cases all use it, so that
// their outcome depends on the name alone.
void tiny_workbook(const fs::path& p) {
  testing::write_sheet_workbook(p, R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
}

// The cases share one folder, so each needs a file name of its own: under a reused name a
// missing-path case, for example, would find the file an earlier case made.
TEST(ValidateBomFileTest, RefusesEachKindOfFileWithItsMessageInTheCheckOrder) {
  testing::TempDir dir;
  // Some cases fail two checks at once and so fix the order. A missing .xls is reported as
  // missing, not as a wrong format; an empty or oversized file gets its size message although it
  // is no zip either. The sizes are in units of 1048576 bytes: 104857600 is exactly 100 and
  // passes, one byte more is refused but still prints as 100, 150.5 prints as 150 and 151.5 as
  // 152.
  const std::vector<FileCase> cases = {
      {"missing path", "absent.xlsx", nullptr, "Файл не найден:\n{path}"},
      {"missing path of another extension", "absent.xls", nullptr, "Файл не найден:\n{path}"},
      {"a workbook", "book.xlsx", tiny_workbook, std::nullopt},
      {"extension in capitals", "BOOK.XLSX", tiny_workbook, std::nullopt},
      {"macro workbook", "book.xlsm", tiny_workbook, std::nullopt},
      {"old format", "old.xls", tiny_workbook, "Неподдерживаемый формат: .xls" + kFormatHint},
      {"extension kept as written", "old.XLS", tiny_workbook, "Неподдерживаемый формат: .XLS" + kFormatHint},
      {"last dot counts", "book.xlsx.bak", tiny_workbook, "Неподдерживаемый формат: .bak" + kFormatHint},
      {"no extension", "book", tiny_workbook, "Неподдерживаемый формат: " + kFormatHint},
      {"name that is only an extension", ".xlsx", tiny_workbook, "Неподдерживаемый формат: " + kFormatHint},
      {"empty file before any archive check", "empty.xlsx", [](const fs::path& p) { testing::write_bytes(p, ""); },
       "Файл пустой (0 байт)."},
      {"content types alone pass", "types.xlsx",
       [](const fs::path& p) {
         // The content types part is accepted without a workbook part; the next case shows the
         // reverse. Either name will do, and the content behind it is not parsed by this check.
         testing::write_zip(p, {{"[Content_Types].xml", "<Types/>"}});
       },
       std::nullopt},
      {"workbook part alone passes", "wb.xlsx",
       [](const fs::path& p) {
         testing::write_zip(p, {{"xl/workbook.xml", "<workbook/>"}});
       },
       std::nullopt},
      {"zip of something else", "other.xlsx",
       [](const fs::path& p) {
         // A proper zip, so the archive test passes and the refusal comes from the entry names.
         testing::write_zip(p, {{"docProps/app.xml", "<Properties/>"}});
       },
       kNoWorkbookEntries},
      {"text file", "notes.xlsx", [](const fs::path& p) { testing::write_bytes(p, "Марка;Кол-во\nБ-1;2\n"); }, kNoZip},
      // An encrypted workbook is a compound file: an end-record signature among its last bytes is data.
      {"compound file holding an end-record signature", "locked.xlsx",
       [](const fs::path& p) {
         // The lengths 8 and 22 are passed because the second literal holds NUL bytes, at which a
         // plain const char* constructor would stop. 22 bytes is a whole zip end record without a
         // comment; 300 bytes follow it, so a search for the signature from the end of the file
         // meets it, and the check must still refuse the file.
         testing::write_bytes(p, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\x11') +
                                     std::string("PK\x05\x06\0\0\0\0\x30\xF0\x30\xF0\0\x01\0\0\0\0\0\0\0\0", 22) +
                                     std::string(300, '\x22'));
       },
       kNoZip},
      // Go, Node and .NET write zip64 end records whose plain end record holds placeholders.
      {"zip64 end record with placeholders", "zip64.xlsx",
       [](const fs::path& p) {
         bench::ZipForm form;
         // The form is filled in before the writer is built, because the writer takes it in its
         // constructor.
         form.data_descriptors = true;
         form.zip64 = bench::ZipForm::Zip64::kPlaceholders;
         bench::ZipWriter zip(p, form);
         zip.add("[Content_Types].xml", "<Types/>");
         zip.add("xl/workbook.xml", "<workbook/>");
         zip.close();
       },
       std::nullopt},
      {"folder", "x.xlsx", [](const fs::path& p) { fs::create_directory(p); },
       "Не удалось прочитать файл:\nЭто папка, а не файл."},
      {"pipe is not opened", "pipe.xlsx", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "Не удалось прочитать файл:\nЭто не обычный файл."},
      {"exactly the limit passes the size check", "limit.xlsx", [](const fs::path& p) { write_sparse(p, 104857600); },
       kNoZip},
      {"one byte over the limit", "over.xlsx", [](const fs::path& p) { write_sparse(p, 104857601); },
       "Файл слишком большой: 100 МБ (макс. 100 МБ)."},
      {"half a megabyte rounds to even, down", "150.xlsx",
       [](const fs::path& p) { write_sparse(p, 150 * 1048576 + 524288); },
       "Файл слишком большой: 150 МБ (макс. 100 МБ)."},
      {"half a megabyte rounds to even, up", "152.xlsx",
       [](const fs::path& p) { write_sparse(p, 151 * 1048576 + 524288); },
       "Файл слишком большой: 152 МБ (макс. 100 МБ)."},
      {"the message names the program's limit", "small.xlsx",
       [](const fs::path& p) { testing::write_bytes(p, "0123456789"); }, "Файл слишком большой: 0 МБ (макс. 100 МБ).",
       5},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = dir / c.name;
    // An empty std::function tests false, which is how the missing-path cases skip this step.
    if (c.make) c.make(path);
    std::optional<std::string> expected = c.expected;
    // The temporary folder is known only at run time, so the table holds a placeholder and the
    // full path is put in here.
    if (expected) *expected = replace_all(*expected, "{path}", path.string());
    // Compares two optionals, so an unexpected refusal, an unexpected pass and a wrong text all
    // fail here.
    EXPECT_EQ(validate_bom_file(path.string(), c.limit), expected);
  }
}

TEST(ValidateBomFileTest, PathsThatNameNoFileAreNotFound) {
  testing::TempDir dir;
  // The real workbook has to be there: a path cut at the NUL byte would name it and pass the
  // check, and the test would notice.
  tiny_workbook(dir / "book.xlsx");
  // A NUL byte would cut the path short for the system: the file the user named does not exist.
  const std::string with_nul = (dir / "book.xlsx").string() + std::string(1, '\0') + "x.xlsx";
  // The message repeats the path whole, with the NUL byte and the text after it.
  EXPECT_EQ(validate_bom_file(with_nul), "Файл не найден:\n" + with_nul);
  // An empty path gets the same message, with nothing after the newline.
  EXPECT_EQ(validate_bom_file(""), "Файл не найден:\n");
  // The link itself exists but its target is never made. The check follows links, so it reports
  // the link's path as not found.
  fs::create_symlink(dir / "gone.xlsx", dir / "dangling.xlsx");
  EXPECT_EQ(validate_bom_file((dir / "dangling.xlsx").string()),
            "Файл не найден:\n" + (dir / "dangling.xlsx").string());
}

TEST(ValidateBomFileTest, AnArchiveThatCannotBeOpenedIsReportedWithTheReason) {
  // Permission bits do not stop the superuser, so the file would open and the test would fail for
  // a reason unrelated to the check.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  testing::TempDir dir;
  const fs::path path = dir / "locked.xlsx";
  // A good workbook, so the missing permission is the only thing that can make the check refuse
  // it.
  tiny_workbook(path);
  fs::permissions(path, fs::perms::none);
  const auto message = validate_bom_file(path.string());
  ASSERT_TRUE(message.has_value());
  // Only the beginning is compared. The reason after it depends on the system, so the next check
  // asks merely that there is one.
  EXPECT_TRUE(starts_with(*message, "Не удалось проверить файл:\n")) << *message;
  EXPECT_GT(message->size(), std::string("Не удалось проверить файл:\n").size());
}

// ---------------------------------------------------------------------------------------------------
// Test workbooks

// An item of the parse task's answer, which is always a plain MarkItem record.
const MarkItem& record(const ItemPtr& item) {
  // The pointer form of dynamic_cast gives null for another type, which the next line turns into
  // an exception: the test then fails with a message instead of reading through a null pointer.
  // The returned reference lives as long as the item the caller's pointer holds.
  const auto* mark_item = dynamic_cast<const MarkItem*>(item.get());
  if (mark_item == nullptr) throw std::logic_error("not a MarkItem record");
  return *mark_item;
}

// Words of a hardware list ("hardware_bom") in a header, with the kit name column left empty below: the
// detection takes such a sheet for a hardware list with confidence, and that reading finds no rows.
const Row kHardwareWords = {Value("Комплект"),        Value("Стандарт"),       Value("Наименование"),
                            Value("Класс прочности"), Value("Количество +3%"), Value("Толщина пакета"),
                            Value("Покрытие"),        Value("Примечание")};
// Eight values in the column order of kHardwareWords: a kit, a standard, then six empty cells from
// the name column on. The count has to match the header's, or the cells of a joined row would slip
// out of line.
const Row kHardwareBlanks = {Value("К-1"), Value("ГОСТ 7798"), e, e, e, e, e, e};

// The first row is taken by value and extended, so the shared constants stay unchanged. The
// columns of the second row follow those of the first, in the header and in the data rows alike.
Row joined(Row a, const Row& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Rows only the positional English list reads, behind the hardware decoy.
void write_mto_behind_decoy(const fs::path& path) {
  // Four list columns come first and the eight hardware columns start at the fifth. The header and
  // both data rows are joined the same way, which keeps each value under its own header.
  testing::write_workbook(
      path, {joined({Value("Mark"), Value("Position"), Value("Qty"), Value("Weight(kg)")}, kHardwareWords),
             joined({Value("M-1"), Value("P-1"), Value(2), Value(10.5)}, kHardwareBlanks),
             joined({Value("M-2"), Value("P-2"), Value(3), Value(4.25)}, kHardwareBlanks)});
}

// Rows both retry profiles read, behind the hardware decoy.
void write_both_behind_decoy(const fs::path& path) {
  // The one data row carries a mark for each profile, M-1 under the English header and Б-1 under
  // the Russian one, so the mark that comes back tells which profile read it.
  testing::write_workbook(
      path, {joined({Value("Mark"), Value("Position"), Value("Qty"), Value("Марка"), Value("DP"),
                     Value("Кол-во (количество), шт")},
                    kHardwareWords),
             joined({Value("M-1"), Value("P-1"), Value(2), Value("Б-1"), Value("DP-1"), Value(2)}, kHardwareBlanks)});
}

// Rows only the detailed steel-structure list reads, behind the hardware decoy.
void write_km_behind_decoy(const fs::path& path) {
  // It has no English columns, so the first retry profile finds nothing and the second one has to
  // be tried.
  testing::write_workbook(path,
                          {joined({Value("Марка"), Value("DP"), Value("Кол-во (количество), шт")}, kHardwareWords),
                           joined({Value("Б-1"), Value("DP-1"), Value(2)}, kHardwareBlanks),
                           joined({Value("Б-2"), Value("DP-2"), Value(5)}, kHardwareBlanks)});
}

// A sheet whose stored extent ("A1:B2") hides its header row from the profile-driven reader, which previews
// only that extent; the fixed-layout reader loads the real cells.
void write_stale_extent_sheet(const fs::path& path) {
  testing::RawWorkbook book;
  // A title in row 1, nothing in row 2, the header in row 3 and the data in rows 4 and 5. The
  // declared extent ends at row 2 and column B, so both the header row and the third column lie
  // outside it.
  const std::string data =
      raw_row(1, {Value("Ведомость")}) + raw_row(3, {Value("Марка"), Value("DP"), Value("Кол-во")}) +
      raw_row(4, {Value("Б-1"), Value("3"), Value(2)}) + raw_row(5, {Value("Б-2"), Value("4"), Value(7)});
  // The extent is written as given, not worked out from the cells; the disagreement between the
  // two is what the fixture is for.
  book.sheets = {{"Лист1", testing::worksheet_xml(data, "A1:B2")}};
  testing::write_raw_workbook(path, book);
}

// Neither header is a word any of the readers looks for, so the profile pass, the retries and the
// fixed-layout reader all come back without rows.
void write_unknown_layout(const fs::path& path) {
  testing::write_workbook(path, {{Value("Foo"), Value("Bar")}, {Value("x"), Value(1)}});
}

// A user profile over the "Марка" column whose required column is missing from every test workbook; its
// message carries the word that makes a read doubtful, in capitals.
BOMProfile doubtful_user_profile() {
  BOMProfile p;
  p.profile_id = "custom_checked";
  p.name = "";  // no name: the id stands for it
  // This word stands in the header of the generated steel-structure workbooks, so the profile
  // finds its header row there and its rows are read.
  p.header_detect.required_keywords = {"марка"};
  p.key_normalization = "strip_only";
  ColumnDef mark = testing::key_column("mark", "марка");
  ColumnDef checked;
  checked.name = "checked_by";
  // No generated workbook has this word in its header, so the column is missing on every read.
  checked.search_keywords = {"проверил"};
  checked.required = true;
  // The message about the missing column quotes this label, not the column's name. The capitals
  // show that the search for the doubtful word ignores case.
  checked.display_label = "Проверено НЕУВЕРЕННО";
  p.columns = {mark, checked};
  return p;
}

// ---------------------------------------------------------------------------------------------------
// The parse task in process

std::string encoded(const std::vector<MarkItem>& items) {
  std::ostringstream out(std::ios::binary);
  {
    // The archive gets a scope of its own because cereal guarantees complete output only once the
    // archive is destroyed; the text is taken after that.
    cereal::BinaryOutputArchive ar(out);
    ar(items);
  }
  // On a moved stream str() hands over the buffer instead of copying it, which counts for the long
  // read.
  return std::move(out).str();
}
// Brings a parsed list to the same form as plain records, so that the two can be compared byte for
// byte. An item that is not a MarkItem makes record() throw, so the comparison also checks the
// type of each item.
std::string encoded(const ItemList& items) {
  std::vector<MarkItem> records;
  for (const ItemPtr& item : items) records.push_back(record(item));
  return encoded(records);
}

// Runs the task function directly, without a task table or a worker process. Workbooks go to one
// temporary folder and user profiles to another, which the task is given as its program folder.
class ParseTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }

  // The revision name is fixed here and comes back at the start of the reader's messages, as in
  // "Rev01: обязательная колонка ...". Without a default profile id the task starts with
  // detection.
  FastParseResult parse(const fs::path& path, std::optional<std::string> default_profile_id = std::nullopt) {
    return parse_bom_file_fastpath_task(path.string(), "Rev01", default_profile_id, program_dir.path());
  }

  // Returns the rows it wrote, so a test can compare what was read with what went into the sheet.
  std::vector<bench::BomRow> write_km_kmd(const fs::path& path, std::int64_t rows) {
    std::vector<bench::BomRow> generated = bench::generate_bom_rows(rows);
    bench::write_km_kmd_workbook(path, generated);
    return generated;
  }

  // Goes through record(), so it throws if an item is not a plain record.
  static std::vector<std::string> marks(const ParsedRevision& parsed) {
    std::vector<std::string> out;
    for (const ItemPtr& item : parsed.items) out.push_back(record(item).mark);
    return out;
  }

  TempDir dir;
  TempDir program_dir;
};

// Compares every generated row with its record, field by field, then looks at the fields the
// adapter view leaves out, the extra attributes and the raw cells.
TEST_F(ParseTaskTest, AKmKmdWorkbookIsReadThroughTheDetectedProfileAsPlainRecords) {
  const fs::path path = dir / "rev01.xlsx";
  const std::vector<bench::BomRow> rows = write_km_kmd(path, 6);
  const FastParseResult result = parse(path);
  ASSERT_EQ(result.mode, "fast");
  // A failed ASSERT ends the test here, before the empty optional would be dereferenced on the
  // next line.
  ASSERT_TRUE(result.parsed.has_value());
  const ParsedRevision& parsed = *result.parsed;
  EXPECT_EQ(parsed.profile_id, "km_kmd");
  EXPECT_EQ(parsed.profile_name, "КМ/КМД — Стальные конструкции");
  EXPECT_EQ(parsed.confidence, "high");
  EXPECT_EQ(parsed.errors, std::vector<std::string>{});
  // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(parsed.items.size(), rows.size());
  ASSERT_GE(parsed.headers.size(), 21u);
  // Header texts come back in lower case, and the raw cells are looked up by that same form
  // further down.
  EXPECT_EQ(parsed.headers[1], "марка");

  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].mark);
    const MarkItem& item = record(parsed.items[i]);
    const bench::BomRow& row = rows[i];
    // Record i must come from sheet row kKmKmdFirstDataRow + i: the number is the row's place in
    // the sheet, not its index in the list, and no row is skipped.
    EXPECT_EQ(item.row, bench::kKmKmdFirstDataRow + static_cast<std::int64_t>(i));
    EXPECT_EQ(item.mark, row.mark);
    EXPECT_EQ(item.dp, row.dp);
    EXPECT_EQ(item.quantity, row.quantity);
    EXPECT_EQ(item.element_name, row.element_name);
    EXPECT_EQ(item.drawing_number, row.drawing_number);
    EXPECT_EQ(item.dimensions, row.dimensions);
    EXPECT_EQ(item.main_profile, row.main_profile);
    // Weights and areas are compared with a tolerance of a few units in the last place, because
    // they pass through the text of the sheet.
    EXPECT_DOUBLE_EQ(item.weight_per_item, row.weight_per_item);
    EXPECT_DOUBLE_EQ(item.weight_total, row.weight_total);
    EXPECT_DOUBLE_EQ(item.total_weight_total, row.total_weight_total);
    EXPECT_EQ(item.coating_type, row.coating_type);
    EXPECT_EQ(item.ral_color, row.ral_color);
    EXPECT_DOUBLE_EQ(item.area_total, row.area_total);
    EXPECT_DOUBLE_EQ(item.akz_area_total, row.akz_area_total);
    EXPECT_DOUBLE_EQ(item.primer_area_total, row.primer_area_total);
    // What the adapter view does not carry takes its default, although the sheet has these columns.
    EXPECT_EQ(item.number, 0);
    EXPECT_EQ(item.axis, "");
    EXPECT_EQ(item.sheet_number, 0);
    EXPECT_EQ(item.revision, "");
    // Extra attributes of the view and of the row it wraps arrive as well.
    EXPECT_EQ(item.get_attribute("profile_id"), Value("km_kmd"));
    // A row without a fire limit must give an empty value, not an empty text; the two are
    // different values.
    EXPECT_EQ(item.get_attribute("fire_resistance"), row.fire_limit.empty() ? Value() : Value(row.fire_limit));
    // The raw cells travel with their headers.
    EXPECT_EQ(item.raw_headers(), parsed.headers);
    ASSERT_NE(item.raw_fields().find("марка"), nullptr);
    EXPECT_EQ(*item.raw_fields().find("марка"), Value(row.mark));
  }
}

// A long read has its records made on several threads and its sheet read in stages: the records are those
// made one by one from the rows the profile-driven reader gives, in the same order, and the same with one
// thread only.
TEST_F(ParseTaskTest, ALongReadGivesTheRecordsOfItsRowsInOrderWhateverTheThreads) {
  const fs::path path = dir / "long.xlsx";
  // Many rows are needed for the read to be split among threads; a short sheet would not exercise
  // that path.
  write_km_kmd(path, 41000);
  const FastParseResult result = parse(path);
  ASSERT_TRUE(result.parsed.has_value());
  // Reads the same file without the task, and the loop makes records from its rows one at a time.
  // That gives an expected result which owes nothing to the task's threads.
  UniversalExcelParser reader;
  const UniversalItemList rows = reader.parse_file(path, "Rev01");
  ASSERT_EQ(result.parsed->items.size(), rows.size());
  // Takes a sample, because encoding each of the 41000 pairs separately would be slow. 997 is
  // prime, so the samples do not fall at the same place in every batch. They run from 0 to 40877.
  for (std::size_t i = 0; i < rows.size(); i += 997) {
    EXPECT_EQ(encoded(std::vector<MarkItem>{record(result.parsed->items[i])}),
              encoded(std::vector<MarkItem>{MarkItemAdapter(rows[i]).to_mark_item()}))
        << i;
  }
  // The last sample is 40877 and the last index 40999, so the end of the list is checked on its
  // own.
  EXPECT_EQ(encoded(std::vector<MarkItem>{record(result.parsed->items.back())}),
            encoded(std::vector<MarkItem>{MarkItemAdapter(rows.back()).to_mark_item()}));

  // The threading setting is shared by the whole process, so the current one is kept for putting
  // back.
  const xlsx::ReadThreading saved = xlsx::read_threading();
  // Only the thread count changes. The batch size stays as it was, so a difference in the result
  // can come from nothing but the threads.
  xlsx::set_read_threading({xlsx::ReadThreads::kOne, saved.batch_rows});
  const FastParseResult one = parse(path);
  // Put back before the next ASSERT, which returns from the test when it fails and would leave
  // later tests reading on one thread.
  xlsx::set_read_threading(saved);
  ASSERT_TRUE(one.parsed.has_value());
  // Unlike the sample above, this compares every record of the two reads, and their order.
  EXPECT_EQ(encoded(one.parsed->items), encoded(result.parsed->items));
}

TEST_F(ParseTaskTest, RowsNoDetectedProfileReadsComeFromTheRetryProfilesInOrder) {
  struct Case {
    std::string label;
    void (*write)(const fs::path&);
    std::string profile_id;
    std::vector<std::string> marks;
  };
  const std::vector<Case> cases = {
      {"positional English list", write_mto_behind_decoy, "kmd_mto_aveva", {"M-1", "M-2"}},
      {"detailed steel-structure list", write_km_behind_decoy, "km_kmd", {"Б-1", "Б-2"}},
      {"both: the first retry profile wins", write_both_behind_decoy, "kmd_mto_aveva", {"M-1"}},
  };
  // Supplies the expected profile names, so the test does not repeat their texts.
  const ProfileRegistry registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = dir / (c.label + ".xlsx");
    c.write(path);
    // The fixture holds: detection settles on the hardware list, which reads nothing here.
    const DetectionResult detection = ProfileDetector(get_all_profiles()).detect(path);
    // These asserts guard the fixture. If detection were unsure or chose another profile, the rows
    // could arrive without any retry and the test would pass without showing what it is meant to
    // show.
    ASSERT_TRUE(detection.confident);
    ASSERT_EQ(detection.best->profile->profile_id, "hardware_bom");
    UniversalExcelParser decoy(detection.best->profile);
    // The detected profile must read nothing, because its empty result is what sends the task on
    // to the retry profiles.
    ASSERT_TRUE(decoy.parse_file(path, "Rev01").empty());

    const FastParseResult result = parse(path);
    ASSERT_EQ(result.mode, "fast");
    EXPECT_EQ(result.parsed->profile_id, c.profile_id);
    EXPECT_EQ(result.parsed->profile_name, registry.get(c.profile_id)->name);
    // Only the retry reader's messages count: the decoy's doubts are gone with it.
    EXPECT_EQ(result.parsed->confidence, "high");
    // In the case where both profiles fit, the answer is M-1 alone: the first profile that gives
    // rows ends the search, and the results of two profiles are not merged.
    EXPECT_EQ(marks(*result.parsed), c.marks);
  }
}

TEST_F(ParseTaskTest, RowsNoProfileReadsComeFromTheFixedLayoutReader) {
  const fs::path path = dir / "legacy.xlsx";
  write_stale_extent_sheet(path);
  const FastParseResult result = parse(path);
  ASSERT_EQ(result.mode, "fast");
  const ParsedRevision& parsed = *result.parsed;
  // No profile read these rows, so the id is absent, while the name and the confidence both say
  // "legacy".
  EXPECT_EQ(parsed.profile_id, std::nullopt);
  EXPECT_EQ(parsed.profile_name, "legacy");
  EXPECT_EQ(parsed.confidence, "legacy");
  EXPECT_EQ(marks(parsed), (std::vector<std::string>{"Б-1", "Б-2"}));
  EXPECT_EQ(record(parsed.items[1]).quantity, 7);
  // The real sheet row: the title, the blank row 2 and the header all count, so the second item is
  // in row 5 and not 2.
  EXPECT_EQ(record(parsed.items[1]).row, 5);
  // The profile pass's messages ("не удалось определить тип ведомости", ...) are not carried over.
  EXPECT_EQ(parsed.errors, std::vector<std::string>{});
  // Taken from row 3, where the header stands, not from the title in row 1, and put in lower case.
  EXPECT_EQ(parsed.headers, (std::vector<std::string>{"марка", "dp", "кол-во"}));
}

TEST_F(ParseTaskTest, AWorkbookNoReaderReadsIsLeftToTheWindowWithoutMessages) {
  const fs::path path = dir / "unknown.xlsx";
  write_unknown_layout(path);
  // No id, an empty id and an unknown id must all end the same way: mode "generic" and no parsed
  // revision, without an exception.
  for (const auto& default_id :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("no_such_profile")}) {
    const FastParseResult result = parse(path, default_id);
    EXPECT_EQ(result.mode, "generic");
    EXPECT_FALSE(result.parsed.has_value());
  }
}

TEST_F(ParseTaskTest, AnUnknownDefaultProfileIsSkippedAndDetectionDecides) {
  const fs::path path = dir / "rev01.xlsx";
  write_km_kmd(path, 3);
  const FastParseResult result = parse(path, "no_such_profile");
  ASSERT_EQ(result.mode, "fast");
  // Detection finds the same profile it would have found without a default id, and the unknown id
  // causes no error.
  EXPECT_EQ(result.parsed->profile_id, "km_kmd");
  EXPECT_EQ(result.parsed->items.size(), 3u);
}

TEST_F(ParseTaskTest, ADefaultUserProfileIsReadFirstAndADoubtfulMessageMakesTheReadLow) {
  // Saved before the task runs and under the folder the task is given. The file is called
  // checked.json while the id is custom_checked, so the profile is found by the id inside the
  // file, not by the file's name.
  doubtful_user_profile().save(user_profiles_dir(program_dir.path()) / "checked.json");
  const fs::path path = dir / "rev01.xlsx";
  write_km_kmd(path, 4);
  // Without the default id this workbook would be read through km_kmd, so the custom id in the
  // result shows that the default profile was tried before detection.
  const FastParseResult result = parse(path, "custom_checked");
  ASSERT_EQ(result.mode, "fast");
  const ParsedRevision& parsed = *result.parsed;
  EXPECT_EQ(parsed.profile_id, "custom_checked");
  EXPECT_EQ(parsed.profile_name, "custom_checked");  // the profile has no name
  // The one message contains the doubtful word, and that alone lowers the confidence.
  EXPECT_EQ(parsed.confidence, "low");
  EXPECT_EQ(parsed.errors,
            std::vector<std::string>{"Rev01: обязательная колонка 'Проверено НЕУВЕРЕННО' не найдена в шапке."});
  // A missing required column gives a message but drops no rows: all four written rows are there.
  EXPECT_EQ(parsed.items.size(), 4u);
  EXPECT_EQ(record(parsed.items[0]).get_attribute("profile_id"), Value("custom_checked"));

  // Every call reads the user profiles anew: without the file the id is unknown and detection decides.
  fs::remove(user_profiles_dir(program_dir.path()) / "checked.json");
  // The same call with the same id now gives km_kmd, so the profile read earlier was not kept
  // between calls.
  EXPECT_EQ(parse(path, "custom_checked").parsed->profile_id, "km_kmd");
}

TEST_F(ParseTaskTest, ARefusedFileFailsWithItsMessageAndAnUnreadableWorkbookWithTheReadersError) {
  const fs::path missing = dir / "missing.xlsx";
  // Caught by hand instead of with EXPECT_THROW, because both the error's type name and its text
  // are checked.
  try {
    parse(missing);
    // Reached only if parse() returns normally; without it a missing error would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const TaskError& error) {
    EXPECT_EQ(error.type(), "ValueError");
    EXPECT_EQ(std::string(error.what()), "Файл не найден:\n" + missing.string());
  }

  // The check passes an archive that only holds the content types; the reading then decides.
  const fs::path hollow = dir / "hollow.xlsx";
  testing::write_zip(hollow, {{"[Content_Types].xml", "<Types/>"}});
  // The reader's exception leaves the task under its own type and is not turned into a TaskError.
  EXPECT_THROW(parse(hollow), xlsx::XlsxError);
}

// A workbook whose sheet does not match its checksum, or whose styles inflate a thousandfold, fails the task
// with the reader's text: none of its rows reach the window.
TEST_F(ParseTaskTest, ADamagedOrHostileWorkbookFailsWithTheReadersRefusal) {
  struct Case {
    const char* name;
    // Damages a workbook that has just been read successfully, in place.
    std::function<void(const fs::path&)> spoil;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a sheet whose checksum is not the one written",
       [](const fs::path& path) {
         std::string bytes = read_file(path);
         // Only the recorded checksum changes. The sheet's data is untouched, so the refusal has
         // to come from comparing the two.
         testing::fake_entry_field(bytes, "xl/worksheets/sheet1.xml", &testing::ZipHeader::crc, 0x12345678);
         testing::write_bytes(path, bytes);
       },
       "файл книги повреждён: часть xl/worksheets/sheet1.xml: CRC не совпадает"},
      {"styles inflating a thousandfold",
       [](const fs::path& path) {
         std::vector<testing::ZipEntry> entries = testing::read_zip(path);
         for (testing::ZipEntry& entry : entries) {
           if (entry.name != "xl/styles.xml") continue;
           // Replaces the styles with 400,000 copies of a five-byte element, about 2,000,000
           // bytes. Text that repetitive deflates to far less than a hundredth of its size and so
           // passes the limit of 100 named in the expected message.
           entry.content = "<styleSheet><cellXfs>";
           for (int i = 0; i < 400'000; ++i) entry.content += "<xf/>";
           entry.content += "</cellXfs></styleSheet>";
         }
         // The other entries go back as they were read, so the workbook stays complete apart from
         // its styles.
         testing::write_zip(path, entries);
       },
       "часть xl/styles.xml при распаковке выросла более чем в 100 раз: файл похож на zip-бомбу"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".xlsx");
    write_km_kmd(path, 40);
    // Proves the workbook was readable before the damage, so the failure that follows comes from
    // spoil() and not from the fixture.
    ASSERT_EQ(parse(path).parsed->items.size(), 40u);
    c.spoil(path);
    try {
      parse(path);
      ADD_FAILURE() << "read";
    } catch (const xlsx::XlsxError& e) {
      // Looks for the text inside the message instead of comparing the whole, so the reader may
      // add words around it.
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Items as plain records

TEST(NormalizeItemsTest, AnAdapterViewBecomesARecordWithItsAttributesRowAndRawCells) {
  const auto headers = std::make_shared<const HeaderTable>(std::vector<std::string>{"Марка", "Кол-во", "Длина"});
  // Values are matched to headers by position, so both lists have three entries in the same order.
  const RawFields raw = RawFields::from_columns(headers, {Value("Б-7"), Value("3"), Value(6000)});
  FieldMap fields;
  fields.set("mark", Value("Б-7"));
  // A number stored as text: the record's quantity is the integer 3.
  fields.set("quantity", Value("3"));
  // A decimal comma in text is understood, and the record holds 12.5.
  fields.set("weight_per_item", Value("12,5"));
  fields.set("weight_total", Value(37.5));
  // Arrives in the record as area_total, under a different name from the one used here.
  fields.set("area_total_all", Value(4.5));
  // The view adds the two coating areas: 1.0 + 2.0 gives the 3.0 expected in akz_area_total.
  fields.set("coating_system1_qty_mq", Value(1.0));
  fields.set("coating_system2_qty_mq", Value(2.0));
  // Given as an integer, it comes back as the floating-point 6000.0 among the record's extra
  // attributes, while the raw cell keeps the integer.
  fields.set("length", Value(6000));
  fields.set("axis", Value("А/1"));  // the view does not carry it
  const auto row = std::make_shared<const UniversalBOMItem>(fields, 17, "km_kmd", raw);
  const auto view = std::make_shared<const MarkItemAdapter>(row);

  // A row the adapter could not view hands over only what it stores itself, an item of another kind its row
  // number and raw cells.
  FieldMap other_fields;
  other_fields.set("mark", Value("Х-1"));
  const auto other = testing::fake_item(other_fields, {{"Марка", Value("Х-1")}});
  // One call with three kinds of item: the adapter view, the bare row and the foreign item. Each
  // gives exactly one record, in the order passed.
  const std::vector<MarkItem> items = _normalize_items_for_ipc({view, row, other});
  ASSERT_EQ(items.size(), 3u);
  const MarkItem& record = items[0];
  EXPECT_EQ(record.row, 17);
  EXPECT_EQ(record.mark, "Б-7");
  EXPECT_EQ(record.quantity, 3);
  EXPECT_DOUBLE_EQ(record.weight_per_item, 12.5);
  EXPECT_DOUBLE_EQ(record.weight_total, 37.5);
  EXPECT_DOUBLE_EQ(record.area_total, 4.5);
  EXPECT_DOUBLE_EQ(record.akz_area_total, 3.0);
  EXPECT_EQ(record.axis, "");
  EXPECT_EQ(record.get_attribute("length"), Value(6000.0));
  EXPECT_EQ(record.get_attribute("profile_id"), Value("km_kmd"));
  EXPECT_EQ(record.raw_headers(), headers->headers());
  EXPECT_EQ(*record.raw_fields().find("Длина"), Value(6000));

  const MarkItem& bare = items[1];
  EXPECT_EQ(bare.row, 17);
  // The row's fields do hold the mark Б-7, but they are read only through the adapter. Without it
  // the record keeps its default, as the quantity does below.
  EXPECT_EQ(bare.mark, "");
  EXPECT_EQ(bare.quantity, 0);
  EXPECT_EQ(bare.get_attribute("profile_id"), Value("km_kmd"));
  EXPECT_EQ(bare.raw_headers(), headers->headers());

  const MarkItem& foreign = items[2];
  EXPECT_EQ(foreign.row, other->row_number());
  EXPECT_EQ(foreign.mark, "");
  EXPECT_EQ(foreign.raw_headers(), std::vector<std::string>{"Марка"});
}

TEST(NormalizeItemsTest, RecordsPassUnchangedInTheirOrder) {
  FieldMap a;
  a.set("mark", Value("К-2"));
  // Not one of the record's own fields, so it travels as an extra attribute and would be missing
  // from the bytes if it were dropped.
  a.set("note", Value("extra"));
  FieldMap b;
  b.set("mark", Value("Б-1"));
  b.set("quantity", Value(4));
  // Row 9 goes before row 3, and К-2 before Б-1, so sorting by row or by mark would change the
  // order and fail the comparison.
  const auto first = std::make_shared<const MarkItem>(a, 9);
  const auto second = std::make_shared<const MarkItem>(b, 3);
  const std::vector<MarkItem> items = _normalize_items_for_ipc({first, second});
  EXPECT_EQ(encoded(items), encoded({*first, *second}));
  // An empty list gives an empty list, not an error.
  EXPECT_EQ(_normalize_items_for_ipc({}).size(), 0u);
}

// The window's own readers leave adapter views in a parsed revision: written, they become MarkItem records,
// in exactly the bytes of a list of records, and they come back as records.
TEST(ParsedRevisionTest, ItemsOfAnyKindAreWrittenAsAListOfRecords) {
  FieldMap a;
  a.set("mark", Value("К-2"));
  const auto record_item = std::make_shared<const MarkItem>(a, 9);
  // Stands for what a window reader leaves in the list: a view over an item, not a record.
  const auto view = std::make_shared<const MarkItemAdapter>(testing::fake_item(
      {{"mark", Value("Б-1")}, {"quantity", Value(3)}}, {{"Марка", Value("Б-1")}, {"Кол-во", Value(3)}}));
  ParsedRevision parsed;
  parsed.items = {record_item, view};
  parsed.headers = {"Марка", "Кол-во"};
  parsed.profile_id = "km_kmd";
  parsed.profile_name = "КМ/КМД";
  parsed.confidence = "high";

  const std::string bytes = message_bytes(parsed);
  // Converted by hand, to be compared with what writing the revision does by itself.
  const std::vector<MarkItem> records = {*record_item, mark_item_record(*view)};
  EXPECT_EQ(records[1].mark, "Б-1");
  EXPECT_EQ(records[1].quantity, 3);
  // The items are the first thing written in a revision, so its bytes begin with exactly those of
  // a plain list of records. The names and headers follow and are checked after reading back.
  EXPECT_TRUE(bytes.starts_with(message_bytes(records)));

  ParsedRevision back;
  MessageInputArchive in(bytes);
  in(back);
  EXPECT_EQ(encoded(back.items), encoded(records));
  EXPECT_EQ(back.headers, parsed.headers);
  EXPECT_EQ(back.profile_name, parsed.profile_name);
  EXPECT_EQ(back.confidence, "high");
  // A list that claims more records than the bytes hold is refused, not allocated.
  ASSERT_EQ(bytes[0], '\x02');  // the count, in one byte
  // The one-byte count is replaced by a five-byte one that is far larger, while the same two
  // records follow it.
  const std::string claimed = "\xff\xff\xff\xff\x0f" + bytes.substr(1);
  ParsedRevision refused;
  MessageInputArchive bad(claimed);
  // Any exception will do: what counts is that the reading stops. It goes into a separate object,
  // so the revision read above is not touched.
  EXPECT_ANY_THROW(bad(refused));
}

// ---------------------------------------------------------------------------------------------------
// The task entry: arguments, the message record, the worker process and the fallback

class ParseTaskEntryTest : public ::testing::Test {
 protected:
  ParseTaskEntryTest() {
    // Two set-ups with different folders: this one registers the task with the program folder used
    // for worker processes, the next line fills the fixture's own table for runs in this process.
    register_parse_fastpath_task(testing::use_temp_program_dir_for_workers());
    table.add(parse_fastpath_task_definition(program_dir.path()));
  }

  // Leaves out default_profile_id, which is optional. The revision name differs from the Rev01 of
  // the other fixture and is the name the read items are held under.
  TaskArgs args_for(const fs::path& path) { return {{"fn", Value(path.string())}, {"revision_name", Value("Rev02")}}; }

  TempDir dir;
  TempDir program_dir;
  TaskTable table;
};

TEST_F(ParseTaskEntryTest, ArgumentsAreCheckedByName) {
  const fs::path path = dir / "rev.xlsx";
  bench::write_km_kmd_workbook(path, bench::generate_bom_rows(2));

  // A missing default_profile_id and one given as an empty value must mean the same: no default,
  // so detection decides.
  TaskArgs without_default = args_for(path);
  TaskArgs with_none = args_for(path);
  with_none.set("default_profile_id", Value());
  for (const TaskArgs& args : {without_default, with_none}) {
    // Kept in a variable so that the record it holds lives through the checks on the result.
    const TaskValue payload = table.run_task("parse_fastpath", args);
    const FastParseResult& result = std::get<TaskRecord>(payload).get<FastParseResult>();
    EXPECT_EQ(result.mode, "fast");
    EXPECT_EQ(result.parsed->profile_id, "km_kmd");
  }

  TaskArgs extra = args_for(path);
  extra.set("sheet", Value("Лист1"));
  // The helper puts the error's type before its text, so one comparison covers both. An argument
  // the task does not know is refused by name, not ignored.
  EXPECT_EQ(task_error_of([&] { table.run_task("parse_fastpath", extra); }),
            "TypeError: Фоновая задача parse_fastpath: лишний аргумент «sheet».");
  EXPECT_EQ(task_error_of([&] {
              table.run_task("parse_fastpath", {{"revision_name", Value("Rev01")}});
            }),
            "TypeError: Фоновая задача parse_fastpath: не хватает аргумента «fn».");
  // Here the arguments are in order and the error comes from the task itself, so its type is
  // ValueError and not TypeError.
  EXPECT_EQ(task_error_of([&] { table.run_task("parse_fastpath", args_for(dir / "gone.xlsx")); }),
            "ValueError: Файл не найден:\n" + (dir / "gone.xlsx").string());
}

// The process that read a revision holds its items under the token its answer carries, until the next
// read of that revision name; a read that gives no rows holds nothing and leaves the held one.
TEST_F(ParseTaskEntryTest, TheReadItemsAreHeldUnderTheAnswersToken) {
  const fs::path path = dir / "rev.xlsx";
  bench::write_km_kmd_workbook(path, bench::generate_bom_rows(4));
  // Returns the result by value, because the payload it is taken from ends with the call.
  const auto read = [&](const fs::path& p) {
    const TaskValue payload = table.run_task("parse_fastpath", args_for(p));
    return std::get<TaskRecord>(payload).get<FastParseResult>();
  };
  const FastParseResult first = read(path);
  // Zero means that nothing is held, so a read with rows must give some other number.
  ASSERT_NE(first.held_token, 0u);
  const std::shared_ptr<const ItemList> held = held_revision("Rev02", first.held_token);
  ASSERT_NE(held, nullptr);
  // The lists hold pointers, which compare by address: the held items are the very objects of the
  // answer, not equal copies.
  EXPECT_EQ(*held, first.parsed->items);
  // The token is good only together with the revision name it was given for.
  EXPECT_EQ(held_revision("Rev01", first.held_token), nullptr);
  // The token has to survive encoding, since the side that receives the answer uses it to refer to
  // the items.
  const WorkerMessage back = decode_worker_message(encode_worker_message(WorkerMessage::ok(4, TaskRecord::of(first))));
  EXPECT_EQ(std::get<TaskRecord>(back.payload).get<FastParseResult>().held_token, first.held_token);

  const fs::path empty = dir / "empty.xlsx";
  // A header without data rows: a well-formed workbook that gives no items.
  bench::write_km_kmd_workbook(empty, {});
  const FastParseResult nothing = read(empty);
  EXPECT_EQ(nothing.held_token, 0u);
  // The empty read was for the same revision name and still did not displace the items held before
  // it.
  EXPECT_NE(held_revision("Rev02", first.held_token), nullptr);

  const FastParseResult second = read(path);
  // The same file under the same name still gets a new token, so an old token cannot be taken for
  // the newer read.
  EXPECT_NE(second.held_token, first.held_token);
  EXPECT_EQ(held_revision("Rev02", first.held_token), nullptr);
  EXPECT_NE(held_revision("Rev02", second.held_token), nullptr);
}

TEST_F(ParseTaskEntryTest, TheAnswerCrossesTheProcessBoundaryWhole) {
  const fs::path path = dir / "rev.xlsx";
  bench::write_km_kmd_workbook(path, bench::generate_bom_rows(5));
  const TaskValue payload = table.run_task("parse_fastpath", args_for(path));
  // Encodes and decodes in this process, which is the same path an answer takes between processes,
  // without starting one.
  const WorkerMessage back = decode_worker_message(encode_worker_message(WorkerMessage::ok(4, payload)));
  const FastParseResult& sent = std::get<TaskRecord>(payload).get<FastParseResult>();
  const FastParseResult& received = std::get<TaskRecord>(back.payload).get<FastParseResult>();
  EXPECT_EQ(received.mode, "fast");
  EXPECT_EQ(received.parsed->headers, sent.parsed->headers);
  EXPECT_EQ(received.parsed->profile_name, sent.parsed->profile_name);
  EXPECT_EQ(received.parsed->confidence, sent.parsed->confidence);
  EXPECT_EQ(encoded(received.parsed->items), encoded(sent.parsed->items));
  // The raw cells of one read share their header table on the other side too.
  EXPECT_EQ(record(received.parsed->items[0]).raw.table(), record(received.parsed->items[4]).raw.table());
  // And each text they repeat is kept once: the profile id of every record, the same cell texts.
  const auto& first = record(received.parsed->items[0]);
  for (std::size_t i = 1; i < received.parsed->items.size(); ++i) {
    const auto& other = record(received.parsed->items[i]);
    // Addresses are compared, not texts: equal texts stored twice would fail here.
    EXPECT_EQ(&first.extra.find("profile_id")->as_text(), &other.extra.find("profile_id")->as_text());
    for (std::size_t c = 0; c < first.raw.size(); ++c) {
      const Value& a = first.raw.value_at(c);
      const Value& b = other.raw.value_at(c);
      // Numbers have no text to share, and cells that differ are rightly apart, so only equal text
      // cells are compared by address.
      if (a.is_text() && a == b) {
        EXPECT_EQ(&a.as_text(), &b.as_text()) << first.raw.key_at(c);
      }
    }
  }

  // A default-made result is the answer for a workbook no reader could read: mode "generic" and no
  // revision. The absent optional has to survive encoding too.
  const FastParseResult generic;
  const WorkerMessage generic_back =
      decode_worker_message(encode_worker_message(WorkerMessage::ok(5, TaskRecord::of(generic))));
  EXPECT_EQ(std::get<TaskRecord>(generic_back.payload).get<FastParseResult>().mode, "generic");
  EXPECT_FALSE(std::get<TaskRecord>(generic_back.payload).get<FastParseResult>().parsed.has_value());
}

TEST_F(ParseTaskEntryTest, AWorkerProcessAnswersWhatTheTaskGivesInProcess) {
  const fs::path path = dir / "rev.xlsx";
  bench::write_km_kmd_workbook(path, bench::generate_bom_rows(8));

  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  // Declared after the scheduler and the log it is given, so it is destroyed before them.
  TaskClient client(scheduler, log.logger());
  client.ensure_task_worker(/*preload=*/true);
  ASSERT_TRUE(client.has_worker());
  std::optional<TaskValue> answer;
  std::optional<std::string> failure;
  client.submit_worker_task(
      "parse_fastpath", args_for(path), [&](const TaskValue& v) { answer = v; },
      [&](const TaskFailure& f) { failure = format_task_error(f); });
  // Ends on either outcome, so a failure is reported at once with its text on the next line
  // instead of after the full 20 seconds.
  ASSERT_TRUE(scheduler.run_until([&] { return answer || failure; }, 20s));
  ASSERT_FALSE(failure) << *failure;
  EXPECT_EQ(client.task_worker_seq(), 2);  // the warm-up went first
  // A fallback to this process would have left a warning, so an empty log confirms that the worker
  // gave the answer.
  EXPECT_TRUE(log.lines().empty());

  const FastParseResult& from_worker = std::get<TaskRecord>(*answer).get<FastParseResult>();
  // Uses the workers' program folder, not the fixture's, so both runs see the same user profiles
  // and can be compared.
  const FastParseResult in_process =
      parse_bom_file_fastpath_task(path.string(), "Rev02", std::nullopt, testing::use_temp_program_dir_for_workers());
  ASSERT_EQ(from_worker.mode, "fast");
  EXPECT_EQ(from_worker.parsed->profile_id, in_process.parsed->profile_id);
  EXPECT_EQ(from_worker.parsed->headers, in_process.parsed->headers);
  EXPECT_EQ(from_worker.parsed->errors, in_process.parsed->errors);
  EXPECT_EQ(from_worker.parsed->confidence, in_process.parsed->confidence);
  ASSERT_EQ(from_worker.parsed->items.size(), 8u);
  EXPECT_EQ(encoded(from_worker.parsed->items), encoded(in_process.parsed->items));

  // A refused file comes back as the worker's error record.
  std::optional<TaskErrorInfo> refused;
  // No success callback is needed. If the task succeeded, the error would stay unset and the wait
  // below would fail. std::get throws if the failure is of another kind than the worker's error
  // record.
  client.submit_worker_task("parse_fastpath", args_for(dir / "gone.xlsx"), nullptr,
                            [&](const TaskFailure& f) { refused = std::get<TaskErrorInfo>(f); });
  ASSERT_TRUE(scheduler.run_until([&] { return refused.has_value(); }, 20s));
  EXPECT_EQ(refused->type, "ValueError");
  EXPECT_EQ(refused->message, "Файл не найден:\n" + (dir / "gone.xlsx").string());
}

TEST_F(ParseTaskEntryTest, TheWindowFallbackRunsTheSameTaskWithTheSameArguments) {
  const fs::path path = dir / "rev.xlsx";
  bench::write_km_kmd_workbook(path, bench::generate_bom_rows(3));
  testing::ManualScheduler scheduler;
  testing::LogCapture log;
  // No program exists at this path, so the worker cannot start and the task must go to the
  // fallback.
  TaskClient client(scheduler, log.logger(), {.worker_executable = "/nonexistent/zelpan-trv"});
  std::optional<TaskValue> answer;
  // The fallback is given the same arguments as the submitted task. There is no failure callback,
  // so a failed fallback would show as an answer that never arrives.
  client.submit_worker_task(
      "parse_fastpath", args_for(path), [&](const TaskValue& v) { answer = v; }, nullptr, 60,
      parse_fastpath_fallback(args_for(path), program_dir.path()));
  ASSERT_TRUE(scheduler.run_until([&] { return answer.has_value(); }, 20s));
  const FastParseResult& result = std::get<TaskRecord>(*answer).get<FastParseResult>();
  ASSERT_EQ(result.mode, "fast");
  EXPECT_EQ(result.parsed->items.size(), 3u);
  // Exactly one warning: the answer is complete, but the log still tells that the worker was not
  // used.
  EXPECT_EQ(log.find(spdlog::level::warn, "Не удалось отправить задачу parse_fastpath").size(), 1u);
}

}  // namespace
}  // namespace zelpan
