/*
 * Checks the texts around the inspector's PDF export: the proposed file name, the metadata, and
 * the title and status messages. The time is passed in as a std::tm so that the expected date is
 * fixed; the variant that takes no time is checked by its length alone.
 */
#include "view/inspector_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan {
namespace {

TEST(InspectorPdfTest, ProposedFileNameFromTheTitle) {
  const std::string latin100(100, 'a');
  // A run of characters that cannot stay becomes one underscore, so the blank and the Ё before ж
  // leave a single one. Dots, dashes and underscores are stripped from both ends, and a title with
  // nothing left falls back to a fixed name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Общая сводка изменений ревизии", "Общая_сводка_изменений_ревизии.pdf"},
      {"Заключение инспектора по марке Б-12/3", "Заключение_инспектора_по_марке_Б-12_3.pdf"},
      {"Заключение инспектора по марке Ёж", "Заключение_инспектора_по_марке_ж.pdf"},
      {"...", "ZELPAN-TRV_Inspector.pdf"},
      {"", "ZELPAN-TRV_Inspector.pdf"},
      {" -_Марка «А»_- ", "Марка_А.pdf"},
      {"v1.2 report", "v1.2_report.pdf"},
      {latin100, std::string(90, 'a') + ".pdf"},
      // Cut at 90 characters, then stripped again at the end.
      {std::string(88, 'b') + "._xyz", std::string(88, 'b') + ".pdf"},
      {std::string(89, 'c') + " hello", std::string(89, 'c') + ".pdf"},
      // Characters count, not bytes.
      {std::string(60, 'x') + std::string("яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя"),
       std::string(60, 'x') + "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяя.pdf"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(_inspector_pdf_file_name(title), name) << title;
}

TEST(InspectorPdfTest, MetaInTheWritersKeyOrder) {
  std::tm when{};
  // std::tm counts years from 1900 and months from 0, so this is 5 January 2024.
  when.tm_year = 2024 - 1900;
  when.tm_mon = 0;
  when.tm_mday = 5;
  when.tm_hour = 8;
  when.tm_min = 7;
  // Seconds are dropped, not rounded: 08:07:59 prints as 08:07.
  when.tm_sec = 59;
  EXPECT_EQ(inspector_pdf_date(when), "05.01.2024 08:07");

  const InspectorPdfMeta meta = _inspector_report_meta(
      {"2.0.1", std::string("km_kmd"), "Общая сводка ревизии", "C:/bom/rev01.xlsx", "/data/rev02.xlsm"}, when);
  std::vector<std::string> keys;
  for (const auto& [key, value] : meta) keys.push_back(key);
  // Compared as a sequence, so keys handed back in alphabetical order would fail.
  EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "profile_id", "mode", "date", "rev01_path", "rev02_path"}));
  EXPECT_EQ(meta.at("app_version"), Value("2.0.1"));
  EXPECT_EQ(meta.at("profile_id"), Value("km_kmd"));
  EXPECT_EQ(meta.at("mode"), Value("Общая сводка ревизии"));
  EXPECT_EQ(meta.at("date"), Value("05.01.2024 08:07"));
  EXPECT_EQ(meta.at("rev01_path"), Value("C:/bom/rev01.xlsx"));

  const InspectorPdfMeta bare = _inspector_report_meta({}, when);
  EXPECT_EQ(bare.at("app_version"), Value("1.8.0"));
  EXPECT_TRUE(bare.at("profile_id").is_none());
  // The clock differs between runs; 16 is the length of "05.01.2024 08:07".
  EXPECT_EQ(inspector_report_meta_now({}).at("date").as_text().size(), 16u);
}

TEST(InspectorPdfTest, CommandTexts) {
  EXPECT_EQ(inspector_pdf_title(""), "Заключение инспектора");
  EXPECT_EQ(inspector_pdf_title("Общая сводка изменений ревизии"), "Общая сводка изменений ревизии");
  EXPECT_EQ(pdf_ready_status("/home/user/Отчёты/Заключение.pdf"), "PDF готов: Заключение.pdf");
  EXPECT_EQ(pdf_ready_status("plain.pdf"), "PDF готов: plain.pdf");
  EXPECT_EQ(pdf_failure_text("Нет места"), "Не удалось сформировать PDF:\nНет места");
}

}  // namespace
}  // namespace zelpan
