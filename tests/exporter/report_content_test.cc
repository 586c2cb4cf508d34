/*
 * Checks how inspector content becomes the material of a report page, in two stages. Chunks of
 * tagged segments are first joined into lines with at most one tag each, and the lines are then
 * sorted into context text and titled cards. The tests of the second stage start from lines
 * written by hand, so a fault in the first stage does not show up there. The last two tests cover
 * the wording rules that decide which lines open a card.
 */
#include "exporter/report_content.h"

#include <gtest/gtest.h>

namespace zelpan::pdf_report {
namespace {

using Seg = InspectorSegment;

InspectorChunk chunk(std::vector<Seg> segs) { return InspectorChunk::chunk(std::move(segs)); }
InspectorChunk sep() { return InspectorChunk::sep(); }
InspectorLine text_line(std::string text, std::string tag = {}) { return InspectorLine{std::move(text), std::move(tag), false}; }
// A separator is a line with empty text and tag and the flag set, so comparing whole lines also
// tells it from an ordinary one.
InspectorLine sep_line() { return InspectorLine{{}, {}, true}; }

TEST(ReportContentTest, ChunksToLines) {
  struct Case {
    const char* name;
    std::vector<InspectorChunk> chunks;
    std::vector<InspectorLine> lines;
  };
  // Newlines end a line, chunk borders do not, and text left over at the end or before a separator
  // still becomes a line. When several tags meet in one line, a later colour replaces an earlier
  // one, as risk_info does after block_header, but risk_high is kept when risk_critical follows. A
  // carriage return does not split, so the text of a single line may contain a newline.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"empty chunks", {chunk({}), chunk({Seg("")})}, {}},
      {"a line runs on over chunks", {chunk({Seg("Статус: ")}), chunk({Seg("Изменено\n")})},
       {text_line("Статус: Изменено")}},
      {"one segment, two lines, one tag", {chunk({Seg("A\nB\n", "risk_high")})},
       {text_line("A", "risk_high"), text_line("B", "risk_high")}},
      {"the last colour tag wins", {chunk({Seg("a", "block_doc"), Seg("b", "block_header"), Seg("c\n", "risk_info")})},
       {text_line("abc", "risk_info")}},
      {"the first strong tag stays", {chunk({Seg("a", "risk_high"), Seg("b\n", "risk_critical")})},
       {text_line("ab", "risk_high")}},
      {"a tag without colour is dropped", {chunk({Seg("x\n", "summary_negative")})}, {text_line("x")}},
      {"only the first tag of a segment counts",
       {chunk({Seg("x\n", std::vector<std::string>{"detail_text", "risk_high"})})}, {text_line("x", "detail_text")}},
      {"empty meta lines are dropped", {chunk({Seg("DP: | Чертёж: -\nМарка: Б-1\n")})}, {text_line("Марка: Б-1")}},
      {"area labels are normalised", {chunk({Seg("Грунт всех: 5\n")})}, {text_line("Грунт всего: 5")}},
      {"outer separators dropped", {sep(), sep(), chunk({Seg("x\n")}), sep(), sep()}, {text_line("x")}},
      {"doubled separators merged", {chunk({Seg("x\n")}), sep(), sep(), chunk({Seg("y\n")})},
       {text_line("x"), sep_line(), text_line("y")}},
      {"a separator ends a line", {chunk({Seg("x", "risk_high")}), sep(), chunk({Seg("y")})},
       {text_line("x", "risk_high"), sep_line(), text_line("y")}},
      {"a carriage return stays inside the line", {chunk({Seg("A\rB")})}, {text_line("A\nB")}},
  };
  // The case name is printed on a mismatch, and the loop goes on to the remaining cases.
  for (const Case& c : cases) EXPECT_EQ(chunks_to_lines(c.chunks), c.lines) << c.name;
}

TEST(ReportContentTest, TagGivenAsOneNameCounts) {
  EXPECT_EQ(chunks_to_lines({chunk({Seg("новое\n", "changed_new")})}),
            std::vector<InspectorLine>{text_line("новое", "changed_new")});
}

TEST(ReportContentTest, ContextLinesAndCards) {
  // "Марка: Б-1" appears twice on purpose: before the first title it is context, after it the same
  // text is a row of the card. The second card opens at "Заключение" without a separator in front.
  const std::vector<InspectorLine> lines = {
      text_line("Статус: Изменено"), text_line("Марка: Б-1"), sep_line(),
      text_line("▌ Блок 1 · Документация ВНИМАНИЕ", "block_doc"),
      text_line("Марка: Б-1"), text_line("Чертёж: 12 → 13", "changed_new"), text_line("пояснение"),
      text_line("Заключение: без замечаний"), text_line("Итог ИНФО"),
  };
  const auto [context, cards] = extract_title_and_blocks(lines);
  EXPECT_EQ(context, (std::vector<std::string>{"Статус: Изменено", "Марка: Б-1"}));
  // Fatal, since the cards are indexed below.
  ASSERT_EQ(cards.size(), 2u);
  // The title loses its leading bar, and the separator leaves no trace in the context.
  EXPECT_EQ(cards[0], (InspectorBlock{"Блок 1 · Документация ВНИМАНИЕ",
                                      {{"Марка: Б-1", ""}, {"Чертёж: 12 → 13", "changed_new"}, {"пояснение", ""}},
                                      "risk_info"}));
  // A plain line falls back to the tag of a risk word in it.
  EXPECT_EQ(cards[1], (InspectorBlock{"Заключение: без замечаний", {{"Итог ИНФО", "risk_info"}}, ""}));
}

TEST(ReportContentTest, RevisionSummaryBecomesCards) {
  // None of these lines has a "Блок" heading. A line that names a section of the summary opens the
  // card instead, and the lines after it become rows until the next such line.
  const std::vector<InspectorLine> lines = {
      text_line("Статус по сверке ревизий: Изменено 12 ВЫСОКИЙ"), text_line("Добавлено: 3", "summary_positive"),
      text_line("Масса: +120 кг"), text_line("по марке А", "detail_text"), text_line("Покрытие без изменений"),
  };
  const auto [context, cards] = extract_title_and_blocks(lines);
  EXPECT_TRUE(context.empty());
  ASSERT_EQ(cards.size(), 3u);
  // The status line gets a fixed title, so its full text is kept as the first row or the figures
  // would be lost. The "Масса" line below serves as the title itself and is not repeated as a row.
  EXPECT_EQ(cards[0], (InspectorBlock{"Итоги ревизии",
                                      {{"Статус по сверке ревизий: Изменено 12 ВЫСОКИЙ", "risk_high"},
                                       {"Добавлено: 3", "summary_positive"}},
                                      "risk_high"}));
  EXPECT_EQ(cards[1], (InspectorBlock{"Масса: +120 кг", {{"по марке А", "detail_text"}}, ""}));
  // A title without rows still makes a card.
  EXPECT_EQ(cards[2], (InspectorBlock{"Покрытие без изменений", {}, ""}));
}

TEST(ReportContentTest, PlainLineBeforeAnyTitleLosesItsTag) {
  // Context is a list of plain strings, so there is no place for the tag once the line has gone
  // there.
  const auto [context, cards] = extract_title_and_blocks({text_line("Просто строка", "risk_high")});
  EXPECT_EQ(context, std::vector<std::string>{"Просто строка"});
  EXPECT_TRUE(cards.empty());
}

TEST(ReportContentTest, BlockTitleWording) {
  struct Case {
    const char* text;
    bool title;
  };
  // A block title needs a number and then a dot or dash: "блок 12·x" passes without blanks and in
  // small letters, "Блок 2 Масса" does not. "Заключение" has to be a whole word at the start,
  // which excludes "Заключения нет" and "Итоговое Заключение".
  const Case cases[] = {
      {"Блок 2 · Масса", true},      {"▌▌ Блок 2 - Масса", true}, {"блок 12·x", true},
      {"Блок 2 Масса", false},       {"Блок · Масса", false},     {"Заключение", true},
      {"ЗАКЛЮЧЕНИЕ", true},          {"Заключение: ок", true},    {"Заключения нет", false},
      {"Итоговое Заключение", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_inspector_block_title(c.text), c.title) << c.text;
}

TEST(ReportContentTest, SummarySectionTitles) {
  // Leading blanks and letter case do not matter for the match. The count after the colon is
  // dropped, because this section has a fixed title.
  EXPECT_EQ(summary_section_title("  статус по сверке ревизий: 3"), "Итоги ревизии");
  // Here the trimmed line itself is the title, with its count.
  EXPECT_EQ(summary_section_title(" Крепёж: 4 "), "Крепёж: 4");
  EXPECT_EQ(summary_section_title("Огнезащита не менялась"), "Огнезащита не менялась");
  EXPECT_EQ(summary_section_title("Покрытие"), "Покрытие");
  EXPECT_EQ(summary_section_title("Масса 12"), std::nullopt);  // heads with a colon need it
  // No value means that the line opens no section. The plain status line has to be told apart from
  // the longer one about comparing revisions, or it would start a card instead of staying in the
  // context.
  EXPECT_EQ(summary_section_title("Статус: x"), std::nullopt);
}

}  // namespace
}  // namespace zelpan::pdf_report
