/*
 * Tests the formatter that turns finished reports into lists of display sections. Most tests build
 * a report by hand with the small helpers below, hand it to the formatter and compare the sections
 * it returns, so titles, tags, texts and their order are checked together. The first test instead
 * takes its report from the analyzer. One table calls the field filter directly, because which
 * rows stay visible, and in what order, depends on the block number. The last test does the same
 * for the summary of a whole revision, where the risk weight picks the tag.
 */
#include "analyzer/inspector_formatter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_values.h"
#include "support/fake_bom_item.h"

namespace zelpan {
namespace {

using testing::fake_item;

// Builds one field change for a report. delta_num is set only when both numbers are given, so a
// text change such as a colour carries no difference and its shown delta stays empty.
FieldDelta fd(std::string field, std::string label, std::string old_value, std::string new_value,
              std::optional<double> old_num = std::nullopt, std::optional<double> new_num = std::nullopt,
              std::string unit = {}) {
  FieldDelta d;
  d.field = std::move(field);
  d.label = std::move(label);
  d.old_value = std::move(old_value);
  d.new_value = std::move(new_value);
  d.old_num = old_num;
  d.new_num = new_num;
  if (old_num && new_num) d.delta_num = *new_num - *old_num;
  d.unit = std::move(unit);
  return d;
}

// A number field delta with its texts written as the analysis writes them.
FieldDelta num(std::string field, std::string label, double old_num, double new_num, std::string unit) {
  // Writing the texts with _fmt keeps them in step with the numbers: 112.5 becomes "112,5", the
  // form the expected sections hold.
  auto text = [](double v) { return impact::_fmt(v); };
  return fd(std::move(field), std::move(label), text(old_num), text(new_num), old_num, new_num, std::move(unit));
}

// Builds an affected block. The conclusion and details stay empty and the risk defaults to ИНФО,
// so a test sets only what it looks at.
BlockResult block(int id, std::string name, std::vector<FieldDelta> fields, std::string risk = "ИНФО") {
  BlockResult b;
  b.block_id = id;
  b.block_name = std::move(name);
  b.affected = true;
  b.risk_tag = std::move(risk);
  b.fields = std::move(fields);
  return b;
}

// Returns the column names, not the labels: a per-piece area and its total share one label, and
// only the column tells them apart. The pointers refer to fields owned elsewhere, so their block
// must still be alive.
std::vector<std::string> labels(const std::vector<const FieldDelta*>& fields) {
  std::vector<std::string> out;
  for (const FieldDelta* f : fields) out.push_back(f->field);
  return out;
}

const std::string kBar = "\u258C ";

TEST(InspectorFormatterTest, AddedItem) {
  BlockImpactAnalyzer::Services services;
  // The callback answers each lookup with a null pointer and the catalogue path leads to no file,
  // so the result depends only on the item below.
  services.semantics = [](std::string_view, std::string_view, const Value&, const Value&) {
    return FieldSemanticsPtr();
  };
  services.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
  const BlockImpactAnalyzer analyzer(services);
  const auto item = fake_item({{"quantity", 3}, {"weight_total", 150.0}});
  const AnalysisReport report = analyzer.analyze(nullptr, item.get(), {}, "added", "km_kmd");

  // One affected block and the closing summary are expected. The title comes in three pieces, each
  // with its own tag, so the bar, the name and the risk can be styled apart. The weight of 150 kg
  // is over 100 and so adds the sentence about checking the stock.
  const std::vector<InspectorSection> expected = {
      BlockSection{.block = 1,
                   .risk = "ВНИМАНИЕ",
                   .risk_tag = "risk_attention",
                   .title_parts = {{kBar, "block_doc"},
                                   {"Блок 1 · Документация  ", "block_doc"},
                                   {"ВНИМАНИЕ", "risk_attention"}},
                   .conclusion = "Новая конструкция — отсутствовала в предыдущей ревизии.",
                   .details = {"Количество: 0 → 3 шт.", "Вес всего: 0 → 150 кг."},
                   .fields = {}},
      SummarySection{
          .risk = "ВНИМАНИЕ",
          .risk_tag = "risk_attention",
          .title_parts = {{kBar, "risk_attention"}, {"Заключение  ", "summary_header"}, {"ВНИМАНИЕ", "risk_attention"}},
          .text = "В новой ревизии появилась конструкция, которой ранее не было. (3 шт.) Нужно включить позицию в "
                  "производственный план и обеспечить подготовку к изготовлению по требованиям ревизии. Общий вес "
                  "150 кг — стоит заранее проверить наличие проката, нужного профиля на складе и комплектность "
                  "материалов по требованиям позиции."},
  };
  const InspectorFormatter formatter;
  EXPECT_EQ(formatter.format_full(report), expected);
}

TEST(InspectorFormatterTest, ChangedItemTouchingMassAndCoating) {
  // A new report already holds its blocks, so a slot is overwritten through block(id), and the
  // others stay unaffected and give no section.
  AnalysisReport report = BlockImpactAnalyzer::_new_report();
  *report.block(2) = block(2, "Масса",
                           {num("Вес нетто всех, кг", "Вес нетто", 90, 100, "кг"),
                            num("Вес итого всех, кг", "Вес ИТОГО со сваркой", 100, 112.5, "кг"),
                            num("Вес 1 шт, кг", "Вес", 50, 56.25, "кг")},
                           "СРЕДНИЙ");
  // The formatter takes conclusions, details, overall risk and summary as given; it works out none
  // of them, so the test has to fill them in.
  report.block(2)->conclusion = "Масса изменилась.";
  report.block(2)->details = {"Вес: 100 → 112,5 кг"};
  *report.block(4) =
      block(4, "Покрытие",
            {fd("Тип покрытия", "Тип покрытия", "Система 1", "Система 2"),
             num("S[м2] под АКЗ 1 шт", "S[м2] под АКЗ", 1.5, 2.0, "м²"),
             num("S[м2] под АКЗ всего", "S[м2] под АКЗ", 15, 20, "м²"), fd("RAL", "RAL", "7035", "9003"),
             num("S[м2] общая всего", "S[м2] общая конструкции", 20, 20, "м²"),
             fd("Цвет покрытия", "Цвет покрытия", "серый", "белый"),
             fd("S[м2] неокраш. пов.", "S[м2] неокраш. пов.", "-", "-", std::nullopt, std::nullopt, "м²")},
            "КРИТИЧНО");
  report.block(4)->conclusion = "Покрытие изменилось.";
  report.overall_risk = "КРИТИЧНО";
  report.summary = "Итог.";

  // Of the three mass rows the net weight is hidden; the others show 112.5 - 100 = 12.5 and 56.25
  // - 50 = 6.25. Of the seven coating rows four remain: the per-piece area gives way to its total
  // (15 to 20, so +5), the area that stays at 20 goes, and so does the unpainted area without
  // numbers. The remaining rows are reordered with the colour first.
  const std::vector<InspectorSection> expected = {
      BlockSection{
          .block = 2,
          .risk = "СРЕДНИЙ",
          .risk_tag = "risk_medium",
          .title_parts = {{kBar, "block_mass"}, {"Блок 2 · Масса  ", "block_mass"}, {"СРЕДНИЙ", "risk_medium"}},
          .conclusion = "Масса изменилась.",
          .details = {"Вес: 100 → 112,5 кг"},
          .fields = {{"Вес всего", "100", "112,5", "+12,5 кг"}, {"Вес", "50", "56,25", "+6,25 кг"}}},
      BlockSection{.block = 4,
                   .risk = "КРИТИЧНО",
                   .risk_tag = "risk_critical",
                   .title_parts = {{kBar, "block_coating"},
                                   {"Блок 4 · Покрытие  ", "block_coating"},
                                   {"КРИТИЧНО", "risk_critical"}},
                   .conclusion = "Покрытие изменилось.",
                   .details = {},
                   .fields = {{"RAL", "7035", "9003", ""},
                              {"Цвет покрытия", "серый", "белый", ""},
                              {"Система", "Система 1", "Система 2", ""},
                              {"Площадь АКЗ (всего)", "15", "20", "+5 м²"}}},
      SummarySection{
          .risk = "КРИТИЧНО",
          .risk_tag = "risk_critical",
          .title_parts = {{kBar, "risk_critical"}, {"Заключение  ", "summary_header"}, {"КРИТИЧНО", "risk_critical"}},
          .text = "Итог."},
  };
  const InspectorFormatter formatter;
  const std::vector<InspectorSection> sections = formatter.format_full(report);
  EXPECT_EQ(sections, expected);
  // The size is asserted before the sections are indexed, so a short list ends the test instead of
  // reading past the end.
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(section_type(sections[0]), "block");
  EXPECT_EQ(section_type(sections[2]), "summary");
  // The report is left as it was.
  EXPECT_EQ(report.block(4)->fields.size(), 7u);
}

TEST(InspectorFormatterTest, LabelsOfRepeatedFieldsAndSectionFamilies) {
  AnalysisReport report = BlockImpactAnalyzer::_new_report();
  *report.block(1) = block(1, "Документация",
                           {fd("Марка", "Марка", "A", "B"), fd("Марка сборки", "Марка", "A1", "B1"),
                            num("Кол-во +3%", "Кол-во", 2, 3, "шт"), num("Кол-во чист.", "Кол-во", 2, 3, "шт")});
  *report.block(3) =
      block(3, "Переработка", {num("Ширина", "Ширина", 8, 10, "мм"), num("Высота", "Высота", 8, 10, "мм")});
  report.profile_diagnostics = ProfileDiagnostics{};
  report.profile_diagnostics->old_side.profile.match.family_code = "sheet_hot_rolled";
  report.profile_diagnostics->new_side.profile.match.family_code = "rhs_shs_welded";

  const InspectorFormatter formatter;
  const std::vector<InspectorSection> sections = formatter.format_full(report);
  ASSERT_EQ(sections.size(), 3u);
  std::vector<std::string> docs;
  for (const InspectorField& f : std::get<BlockSection>(sections[0]).fields) docs.push_back(f.label);
  // Both repeated marks get their column in brackets, even the one whose column equals its label.
  // The quantities are told apart by the rewritten +3% and чист. instead.
  EXPECT_EQ(docs,
            (std::vector<std::string>{"Марка [Марка]", "Марка [Марка сборки]", "Кол-во (+3%)", "Кол-во (чист.)"}));
  std::vector<std::string> rework;
  for (const InspectorField& f : std::get<BlockSection>(sections[1]).fields) rework.push_back(f.label);
  EXPECT_EQ(rework, (std::vector<std::string>{"Толщина листа", "Высота профиля"}));

  // Without diagnostics the family rules give nothing; a report with no affected block has its summary alone.
  report.profile_diagnostics.reset();
  // Only blocks 1 and 3 are affected, so index 1 is block 3.
  EXPECT_EQ(std::get<BlockSection>(formatter.format_full(report)[1]).fields[0].label, "Ширина");
  EXPECT_EQ(formatter.format_full(BlockImpactAnalyzer::_new_report()).size(), 1u);
}

// The filter differs by block: documentation shows its rows even when unchanged, mass and rework
// leave out certain weights, and coating and fire protection choose between per-piece areas and
// totals.
TEST(InspectorFormatterTest, VisibleFieldsOfEachBlock) {
  struct Case {
    const char* name;
    BlockResult blk;
    std::vector<std::string> shown;  // headers, in display order
  };
  // In the coating block a total hides its per-piece area even when that one grew from 1 to 500
  // and the total only from 10 to 11. In the fire block the total must have changed to do so: 10
  // to 10 leaves the per-piece row visible. Once a fire area has changed, a note is left out but
  // the fire limit stays. Coating rows run colour, system, areas, then the rest, whatever order
  // they came in.
  const Case cases[] = {
      {"documentation keeps everything",
       block(1, "Документация", {num("Кол-во", "Кол-во", 2, 2, "шт"), fd("Марка", "Марка", "A", "B")}),
       {"Кол-во", "Марка"}},
      {"mass drops welding and net weights",
       block(2, "Масса",
             {num("Вес сварки", "Вес сварки 1%", 1, 2, "кг"), num("Вес нетто", "Вес нетто", 1, 2, "кг"),
              num("Вес всех", "Вес", 1, 2, "кг"), num("Вес 1 шт", "Вес", 1, 1, "кг")}),
       {"Вес всех", "Вес 1 шт"}},
      {"rework drops the linear weight",
       block(
           3, "Переработка",
           {num("Вес 1п/м", "Вес 1п/м / фактич. вес", 1, 2, "кг"), fd("Главный профиль", "Главный профиль", "A", "B")}),
       {"Главный профиль"}},
      {"coating: a per-piece area with its total is dropped however large",
       block(4, "Покрытие",
             {num("S[м2] под АКЗ 1 шт", "S[м2] под АКЗ", 1, 500, "м²"),
              num("S[м2] под АКЗ всего", "S[м2] под АКЗ", 10, 11, "м²")}),
       {"S[м2] под АКЗ всего"}},
      {"coating: per-piece area without a total stays",
       block(4, "Покрытие", {num("S[м2] под АКЗ 1 шт", "S[м2] под АКЗ", 1, 2, "м²")}),
       {"S[м2] под АКЗ 1 шт"}},
      {"coating: unchanged numbers and number-less areas go, colour texts stay",
       block(4, "Покрытие",
             {num("S[м2] под АКЗ всего", "S[м2] под АКЗ", 10, 10, "м²"), fd("RAL", "RAL", "7035", "9003"),
              fd("Площадь", "Площадь покрытия", "нет", "есть"), fd("Цвет", "Цвет покрытия", "", "белый"),
              fd("Система", "Тип покрытия", "1", "2")}),
       {"RAL", "Цвет", "Система"}},
      {"coating order",
       block(4, "Покрытие",
             {fd("Тип покрытия", "Тип покрытия", "1", "2"), fd("RAL", "RAL", "1", "2"),
              fd("Цвет покрытия", "Цвет покрытия", "1", "2"),
              num("S[м2] общая всего", "S[м2] общая конструкции", 1, 2, "м²"), num("Zeta", "Толщина слоя", 1, 2, "мкм"),
              num("Alpha", "Грунт", 1, 2, "мкм"), num("S[м2] неокраш. пов. всего", "S[м2] неокраш. пов.", 1, 2, "м²"),
              num("S[м2] под АКЗ всего", "S[м2] под АКЗ", 1, 2, "м²")}),
       {"RAL", "Цвет покрытия", "Тип покрытия", "S[м2] неокраш. пов. всего", "S[м2] под АКЗ всего", "S[м2] общая всего",
        "Alpha", "Zeta"}},
      {"fire: per-piece and total of one area show the total",
       block(5, "Огнезащита",
             {num("S[м2] под ОГЗ (R45) 1 шт", "S[м2] под ОГЗ (R45)", 1, 2, "м²"),
              num("S[м2] под ОГЗ (R45) всего", "S[м2] под ОГЗ (R45)", 10, 20, "м²")}),
       {"S[м2] под ОГЗ (R45) всего"}},
      {"fire: only the per-piece area changed",
       block(5, "Огнезащита",
             {num("S[м2] под ОГЗ (R45) 1 шт", "S[м2] под ОГЗ (R45)", 1, 2, "м²"),
              num("S[м2] под ОГЗ (R45) всего", "S[м2] под ОГЗ (R45)", 10, 10, "м²")}),
       {"S[м2] под ОГЗ (R45) 1 шт"}},
      {"fire: with a changed area, fields outside it go",
       block(5, "Огнезащита",
             {fd("Предел огнестойкости", "Предел огнестойкости", "R45", "R90"),
              num("S[м2] под ОГЗ (R45) всего", "S[м2] под ОГЗ (R45)", 10, 12, "м²"),
              fd("Примечание ОГЗ", "Примечание", "a", "b"),
              num("S[м2] под ОГЗ (R90) всего", "S[м2] под ОГЗ (R90)", 5, 5, "м²")}),
       {"Предел огнестойкости", "S[м2] под ОГЗ (R45) всего"}},
      {"fire: no area changed",
       block(5, "Огнезащита",
             {fd("Предел огнестойкости", "Предел огнестойкости", "R45", "R90"),
              fd("Примечание ОГЗ", "Примечание", "a", "b"),
              num("S[м2] под ОГЗ (R45) всего", "S[м2] под ОГЗ (R45)", 10, 10, "м²")}),
       {"Предел огнестойкости", "Примечание ОГЗ"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labels(InspectorFormatter::_visible_fields(c.blk)), c.shown) << c.name;
  }
}

RevisionSummaryReport revision(int weight, double delta_weight_kg) {
  RevisionSummaryReport r;
  r.overall_risk = "Высокий";
  r.overall_risk_weight = weight;
  r.rev01_count = 100;
  r.rev02_count = 104;
  r.rev01_weight_kg = 5000.0;
  r.rev02_weight_kg = 5000.0 + delta_weight_kg;
  r.delta_weight_kg = delta_weight_kg;
  r.delta_qty = 4;
  r.changed_count = 6;
  r.added_count = 5;
  r.removed_count = 1;
  // Three of the five lines are visible; the hidden ones must leave no section.
  r.blocks = {{1, "Документация", 2, true, "Документы.", ""},
              {2, "Масса", 1, true, "Масса.", "Δ веса: −12,5 кг."},
              {3, "Переработка", 0, false, "", ""},
              {4, "Покрытие АКЗ", 1, true, "Покрытие.", "АКЗ: 1 → 2 (+1 м²)."},
              {5, "Покрытие ОГЗ", 0, false, "", ""}};
  r.summary = "Абзац.";
  return r;
}

TEST(InspectorFormatterTest, RevisionSummary) {
  const InspectorFormatter formatter;
  // Header, totals, visible lines and summary come in this order. The tag of the value text
  // depends on the line: a mass that fell is negative, the coating area gets the changed tag, and
  // a line without a value text has no tag at all.
  const std::vector<InspectorSection> expected = {
      RevisionHeaderSection{"risk_high", "Высокий", 100, 104, 5000.0, 4987.5},
      RevisionTotalsSection{-12.5, 4, 6, 5, 1},
      RevisionBlockSection{1, "Документация", 2, "Документы.", "", std::nullopt},
      RevisionBlockSection{2, "Масса", 1, "Масса.", "Δ веса: −12,5 кг.", "summary_negative"},
      RevisionBlockSection{4, "Покрытие АКЗ", 1, "Покрытие.", "АКЗ: 1 → 2 (+1 м²).", "changed_new"},
      RevisionSummarySection{"risk_high", "Высокий", "Абзац."},
  };
  const std::vector<InspectorSection> sections = formatter.format_revision_summary(revision(4, -12.5));
  EXPECT_EQ(sections, expected);
  std::vector<std::string_view> types;
  for (const InspectorSection& s : sections) types.push_back(section_type(s));
  EXPECT_EQ(types, (std::vector<std::string_view>{"revision_header", "revision_totals", "revision_block",
                                                  "revision_block", "revision_block", "revision_summary"}));

  // An unchanged weight reads as positive.
  const auto unchanged = formatter.format_revision_summary(revision(4, 0.0));
  // Index 3 is the mass line: header, totals and the documentation line come before it.
  EXPECT_EQ(std::get<RevisionBlockSection>(unchanged[3]).value_tag, "summary_positive");

  // The status tag follows the weight; nothing visible leaves header, totals and summary.
  const char* tags[] = {"risk_info", "risk_info",     "risk_attention", "risk_medium",
                        "risk_high", "risk_critical", "risk_critical"};
  // Weights 0 and 1 share the information tag, and 5 and 6 the critical one. The word stays
  // "Высокий" in all seven rounds, so the tag must come from the number.
  for (int w = 0; w <= 6; ++w) {
    RevisionSummaryReport r = revision(w, 0.0);
    for (RevisionBlockSummary& line : r.blocks) line.visible = false;
    const auto s = formatter.format_revision_summary(r);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(std::get<RevisionHeaderSection>(s[0]).risk_tag, tags[w]) << w;
    EXPECT_EQ(std::get<RevisionSummarySection>(s[2]).risk_tag, tags[w]) << w;
  }
}

}  // namespace
}  // namespace zelpan
