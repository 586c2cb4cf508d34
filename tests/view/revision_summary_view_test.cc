/*
 * Checks how the summary of a whole revision is built and shown. A report is turned into sections
 * by the formatter, the sections become chunks, and chunk_texts() flattens those into strings to
 * compare. The first tests cover the number formats, the next ones the content with and without
 * tags supplied, and the last one the step that makes a report from the run state and an analyzer.
 */
#include "view/revision_summary_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"

namespace zelpan {
namespace {

// Each element as one line: "---" for a rule, else its segments with "<tag>" before tagged ones.
std::vector<std::string> chunk_texts(const InspectorContent& chunks) {
  std::vector<std::string> out;
  for (const InspectorChunk& c : chunks) {
    if (c.kind == InspectorChunk::Kind::kSep) {
      out.push_back("---");
      continue;
    }
    std::string line;
    // Only the first tag of a segment is shown, so a second one would go unnoticed here. Line
    // feeds stay in the text, which lets the expected lists check them as well.
    for (const InspectorSegment& s : c.segments) {
      line += s.tags.empty() ? s.text : "<" + s.tags.front() + ">" + s.text;
    }
    out.push_back(line);
  }
  return out;
}

// Builds one block of the report by hand. Blocks are visible unless the last argument says
// otherwise.
RevisionBlockSummary line(int id, std::string title, int count, std::string text, std::string value,
                          bool visible = true) {
  RevisionBlockSummary b;
  b.block_id = id;
  b.title = std::move(title);
  b.count = count;
  b.visible = visible;
  b.text = std::move(text);
  b.value_text = std::move(value);
  return b;
}

TEST(RevisionSummaryViewTest, WeightsInTonnes) {
  // The unit stays tonnes at every size here, unlike in the weight bar. Rounding is to whole
  // kilograms: 999.9999 kg is 0.9999999 t and shows as 1,000.
  const std::vector<std::pair<double, std::string>> cases = {
      {1500.0, "1,500 т."},  {999.9999, "1,000 т."}, {0.0, "0,000 т."},
      {-2500.0, "-2,500 т."}, {123456789.0, "123456,789 т."},
      {-0.0001, "0,000 т."},  // rounds to zero: no minus
      {std::numeric_limits<double>::quiet_NaN(), "0,000 т."},
  };
  for (const auto& [kg, text] : cases) EXPECT_EQ(_summary_weight_tons(kg), text) << kg;
}

TEST(RevisionSummaryViewTest, DeltaLinesSignedWithTheirUnit) {
  struct Case {
    double value;
    std::string unit;
    std::string text;
  };
  // The sign follows the exact value, not the rounded one: 0.0004 shows as +0,000 while a true
  // zero has no sign. Pieces are rounded to whole numbers with ties going to the even one, so 2.5
  // gives 2 and 3.5 gives 4. An empty unit leaves three decimals and no trailing space, and
  // infinity reads as zero. The minus here is the typographic character, not the hyphen used for
  // tonnes.
  const std::vector<Case> cases = {
      {-1234.5, "кг.", "−1234,500 кг."}, {0.0, "кг.", "0,000 кг."},  {0.0004, "кг.", "+0,000 кг."},
      {12, "ед.", "+12 ед."},            {2.5, "ед.", "+2 ед."},      {3.5, "ед.", "+4 ед."},
      {-7, "ед.", "−7 ед."},             {0, "ед.", "0 ед."},         {5, "", "+5,000"},
      {std::numeric_limits<double>::infinity(), "кг.", "0,000 кг."},
  };
  for (const Case& c : cases) EXPECT_EQ(_summary_delta_line(c.value, c.unit), c.text) << c.value << c.unit;
}

TEST(RevisionSummaryViewTest, SummaryChunksFromTheFormatter) {
  RevisionSummaryReport report;
  report.overall_risk = "Средний";
  report.overall_risk_weight = 3;
  report.rev01_count = 120;
  report.rev02_count = 118;
  // The deltas are fields of their own and are set to agree with the totals: 14000 - 15250 = -1250
  // kg and 118 - 120 = -2 rows.
  report.rev01_weight_kg = 15250.0;
  report.rev02_weight_kg = 14000.0;
  report.delta_weight_kg = -1250.0;
  report.delta_qty = -2;
  report.changed_count = 7;
  report.added_count = 1;
  report.removed_count = 3;
  // Each block stands for one case: text with spaces around it and no value, text with a value, a
  // hidden block, blank text and value, and a value alone.
  report.blocks = {
      line(1, "Документация", 4, "  Смена ревизии чертежей.  ", ""),
      line(2, "Масса", 3, "Масса снизилась.", "−1250,5 кг"),
      line(3, "Переработка", 0, "", "", false),
      line(4, "Покрытие АКЗ", 2, " ", " \t"),
      line(5, "Покрытие ОГЗ", 1, "", "+2 м²"),
  };
  report.summary = "Ревизия требует проверки.";
  const InspectorFormatter formatter;
  const InspectorStoredContent content = revision_summary_content(report, formatter);
  EXPECT_EQ(content.title, "Общая сводка изменений ревизии");
  EXPECT_EQ(content.mode, "Общая сводка ревизии");
  // An assertion that ends the test, because std::get on the next line throws if the variant holds
  // another type.
  ASSERT_TRUE(std::holds_alternative<RevisionSummaryReport>(content.report));
  EXPECT_EQ(std::get<RevisionSummaryReport>(content.report).summary, report.summary);
  // The hidden block leaves no trace, not even a rule. Each shown block ends with its own rule, so
  // the conclusion is set off from the last block without an extra one.
  EXPECT_EQ(chunk_texts(content.chunks),
            (std::vector<std::string>{
                "Статус по сверке ревизий: <risk_medium>Средний\n",
                "Ревизия 1 — 120 строк / вес = 15,250 т.\n",
                "Ревизия 2 — 118 строк / вес = 14,000 т.\n",
                "---",
                "Дельта по весу −1250,000 кг.\n",
                "Дельта по количеству −2 ед.\n",
                "Изменено позиций <risk_medium>7 ед.\n",
                "Добавлено позиций <summary_positive>1 ед.\n",
                "Удалено позиций <risk_critical>3 ед.\n",
                "---",
                "<revision_block_header>Документация: 4 позиций.\n",
                "<detail_text>Смена ревизии чертежей.\n",
                "---",
                "<revision_block_header>Масса: 3 позиций.\n",
                "<detail_text>Масса снизилась.\n",
                "<summary_negative>−1250,5 кг\n",  // a falling mass keeps the formatter's tag
                "---",
                "<revision_block_header>Покрытие АКЗ: 2 позиций.\n",  // blank text and value: title only
                "---",
                "<revision_block_header>Покрытие ОГЗ: 1 позиций.\n",
                "<changed_new>+2 м²\n",
                "---",
                "<summary_header>Заключение: <risk_medium>Средний\n",
                "<detail_text>Ревизия требует проверки.\n",
            }));

  // No shown block: 12 elements.
  report.blocks.clear();
  // Without blocks there remain three header lines, a rule, five change lines, a rule and two
  // lines of conclusion: 3 + 1 + 5 + 1 + 2 = 12.
  EXPECT_EQ(revision_summary_content(report, formatter).chunks.size(), 12u);
}

TEST(RevisionSummaryViewTest, SectionsWithoutTagsFallBack) {
  // The sections are built directly, without the formatter, so that their tags can be missing. An
  // empty risk tag becomes risk_info, and a block's value gets a tag from the view whether its own
  // is absent or an empty string.
  const std::vector<InspectorSection> sections = {
      RevisionHeaderSection{"", "Внимание", 0, 0, 0.0, 0.0},
      RevisionBlockSection{2, "Масса", 1, "", "+5 кг", std::nullopt},
      RevisionBlockSection{4, "Покрытие АКЗ", 1, "", "RAL", std::string()},
      RevisionSummarySection{"", "Внимание", ""},
      SummarySection{},
  };
  EXPECT_EQ(chunk_texts(revision_summary_chunks(sections)),
            (std::vector<std::string>{
                "Статус по сверке ревизий: <risk_info>Внимание\n",
                "Ревизия 1 — 0 строк / вес = 0,000 т.\n",
                "Ревизия 2 — 0 строк / вес = 0,000 т.\n",
                "---",
                "<revision_block_header>Масса: 1 позиций.\n",
                "<summary_positive>+5 кг\n",
                "---",
                "<revision_block_header>Покрытие АКЗ: 1 позиций.\n",
                "<changed_new>RAL\n",
                "---",
                "<summary_header>Заключение: <risk_info>Внимание\n",
                "<detail_text>\n",  // an empty conclusion still ends the content
                "---",               // a kind the view does not know: a rule only
            }));
}

TEST(RevisionSummaryViewTest, SummaryNeedsAComparisonAndReadsTheRunState) {
  BlockImpactAnalyzer::Services services;
  // The lookup returns a null pointer for every pair of fields and the catalogue is given a path
  // that is not meant to exist, so the expected numbers rest on the items and stats set below.
  services.semantics = [](std::string_view, std::string_view, const Value&, const Value&) {
    return FieldSemanticsPtr();
  };
  services.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
  const BlockImpactAnalyzer analyzer(services);

  RunState state;
  state.rev01.items = {testing::fake_item({{"weight_total", 1000.0}})};
  // Loaded items alone are not enough: as long as the state holds no comparison result, there is
  // no report.
  EXPECT_FALSE(summarize_revision_for_inspector(state, analyzer).has_value());

  auto result = std::make_shared<ComparisonResult>();
  result->stats.total_rev01 = 1;
  result->stats.total_rev02 = 2;
  result->stats.added_count = 1;
  state.last_results = result;
  state.rev02.items = {testing::fake_item({{"weight_total", 1000.0}}), testing::fake_item({{"weight_total", 500.0}})};
  const std::optional<RevisionSummaryReport> report = summarize_revision_for_inspector(state, analyzer);
  // Must stop the test on failure, since the lines below dereference the optional.
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->rev01_count, 1);
  EXPECT_EQ(report->rev02_count, 2);
  EXPECT_EQ(report->added_count, 1);
  EXPECT_DOUBLE_EQ(report->rev01_weight_kg, 1000.0);
  // Revision 02 weighs 1000 + 500 = 1500 kg against 1000 kg, so the delta is the second revision
  // less the first.
  EXPECT_DOUBLE_EQ(report->delta_weight_kg, 500.0);
}

}  // namespace
}  // namespace zelpan
