/*
 * Runs the analyzer from field changes to finished report and checks what it writes: block
 * ratings, conclusions, details, notes between blocks, overall risk and summary. Smaller tests
 * call single steps directly, such as the item readers, the choice of the profile id and the
 * overall rating, while a large table of scenarios takes changed items through the whole path. The
 * expected sentences are written out in full, so a change of wording or of one number shows up
 * here. The analyzers are built from the same services, which leave out field semantics and the
 * steel catalogue, so results rest on the changes and items given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "support/fake_bom_item.h"
#include "support/field_change.h"

namespace zelpan {
namespace {

using testing::field_change;

using testing::FakeBomItem;
using testing::fake_item;

// Gives services whose answers do not depend on the machine: the callback returns a null pointer
// for each field, so the analyzer has to classify by its own rules.
BlockImpactAnalyzer::Services without_semantics() {
  BlockImpactAnalyzer::Services s;
  s.semantics = [](std::string_view, std::string_view, const Value&, const Value&) { return FieldSemanticsPtr(); };
  // No catalogue: the diagnostics note it, nothing else cares.
  s.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
  return s;
}

// Shared by the steel rows for added items. Text that differs between rows, such as the number of
// pieces or the weight sentence, is joined around it.
const std::string kSteelAddedAction =
    "Нужно включить позицию в производственный план и обеспечить подготовку к изготовлению по требованиям ревизии.";

// ---- Added and removed items ----------------------------------------------------------------------------

TEST(AddedRemovedTest, FixedVerdictsOnTheDocumentationBlock) {
  struct Case {
    const char* name;
    const char* status;
    std::string profile;
    FieldMap attributes;
    // True passes a null item although the status promises one; the fixed texts must still come
    // out.
    bool item_missing;
    std::vector<std::string> details;
    std::string conclusion;
    std::string summary;
  };
  // For steel the weight sentence appears only above 100 kg: 2 pieces of 50.25 kg make 100.5 and
  // get it, exactly 100 does not. A quantity of 0 gives neither a detail line nor a count in
  // brackets. The fire value is tested with its blanks removed, so " - " means none, but it is
  // printed as stored, which is why the expected line keeps the blanks of " R45 ".
  const Case cases[] = {
      {"steel item added",
       "added",
       "km_kmd",
       {{"quantity", 3}, {"weight_total", 150.0}},
       false,
       {"Количество: 0 → 3 шт.", "Вес всего: 0 → 150 кг."},
       "Новая конструкция — отсутствовала в предыдущей ревизии.",
       "В новой ревизии появилась конструкция, которой ранее не было. (3 шт.) " + kSteelAddedAction +
           " Общий вес 150 кг — стоит заранее проверить наличие проката, нужного профиля на складе и комплектность "
           "материалов по требованиям позиции."},
      {"exactly 100 kg: no weight sentence",
       "added",
       "",
       {{"quantity", 0}, {"total_weight_total", 100.0}},
       false,
       {"Вес всего: 0 → 100 кг."},
       "Новая конструкция — отсутствовала в предыдущей ревизии.",
       "В новой ревизии появилась конструкция, которой ранее не было. " + kSteelAddedAction},
      {"fire protection required, value as stored",
       "added",
       "km_kmd",
       {{"quantity", 2}, {"weight_per_item", 50.25}, {"fire_resistance", " R45 "}},
       false,
       {"Количество: 0 → 2 шт.", "Вес всего: 0 → 100,5 кг.", "ОГЗ: требуется  R45 ."},
       "Новая конструкция — отсутствовала в предыдущей ревизии.",
       "В новой ревизии появилась конструкция, которой ранее не было. (2 шт.) " + kSteelAddedAction +
           " Общий вес 100,5 кг — стоит заранее проверить наличие проката, нужного профиля на складе и комплектность "
           "материалов по требованиям позиции."},
      {"no fire protection words",
       "added",
       "km_kmd",
       {{"fire_resistance", " - "}},
       false,
       {},
       "Новая конструкция — отсутствовала в предыдущей ревизии.",
       "В новой ревизии появилась конструкция, которой ранее не было. " + kSteelAddedAction},
      {"hardware item added",
       "added",
       "hardware_bom",
       {{"quantity", 40}, {"weight_total", 250.0}, {"fire_resistance", "R60"}},
       false,
       {"Количество: 0 → 40 шт.", "Вес всего: 0 → 250 кг."},
       "Новая позиция — отсутствовала в предыдущей ревизии.",
       "В новой ревизии появилась позиция, которой ранее не было. (40 шт.) Нужно оперативно включить в заявку на "
       "закупку и проконтролировать сроки поставки, чтобы не задержать монтаж."},
      {"added without the item",
       "added",
       "",
       {},
       true,
       {},
       "Новая конструкция — отсутствовала в предыдущей ревизии.",
       "В новой ревизии появилась конструкция, которой ранее не было. " + kSteelAddedAction},
      {"steel item removed",
       "removed",
       "km_kmd",
       {{"quantity", 2}, {"weight_total", 300.0}, {"fire_resistance", "R45"}},
       false,
       {"Количество: 2 → 0 шт.", "Вес всего: 300 → 0 кг."},
       "Конструкция исключена из новой ревизии.",
       "Конструкция исключена из ведомости. Ключевой вопрос — на какой стадии находится изготовление. Необходимо "
       "оперативно уведомить об этом производство и проверить текущую стадию изготовления. "},
      {"hardware item removed",
       "removed",
       "grating_fasteners",
       {{"quantity", 2}},
       false,
       {"Количество: 2 → 0 шт."},
       "Позиция исключена из новой ревизии.",
       "Позиция исключена из ведомости. Главный вопрос — был ли уже размещён заказ. Если да — связаться с "
       "поставщиком, если нет — просто убрать из заявки."},
  };
  const BlockImpactAnalyzer analyzer(without_semantics());
  // Hardware items get neither the weight sentence nor the fire line, and removal leaves out the
  // fire line for steel too. The steel removal text ends with a blank, and the comparison below is
  // exact, so that blank belongs to the expected result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = fake_item(c.attributes);
    const BomItem* present = c.item_missing ? nullptr : item.get();
    const bool added = std::string(c.status) == "added";
    // An added item has no old side and a removed one no new side. The mark change is passed in to
    // show that it is ignored for these statuses.
    const AnalysisReport r = analyzer.analyze(added ? nullptr : present, added ? present : nullptr,
                                              {field_change("Марка", "A", "B")}, c.status, c.profile);
    ASSERT_EQ(r.blocks.size(), 5u);
    const BlockResult& b1 = *r.block(1);
    EXPECT_TRUE(b1.affected);
    EXPECT_EQ(b1.risk_tag, "ВНИМАНИЕ");
    EXPECT_EQ(b1.risk_weight, 2);
    EXPECT_TRUE(b1.fields.empty());  // the changes are not classified
    EXPECT_EQ(b1.conclusion, c.conclusion);
    EXPECT_EQ(b1.details, c.details);
    // The verdict sits on block 1 in each row; the other four blocks exist but stay unaffected, so
    // the overall risk is that of block 1.
    EXPECT_EQ(r.affected_blocks().size(), 1u);
    EXPECT_TRUE(r.cross_notes.empty());
    EXPECT_EQ(r.overall_risk, "ВНИМАНИЕ");
    EXPECT_EQ(r.overall_risk_weight, 2);
    EXPECT_EQ(r.summary, c.summary);
    ASSERT_TRUE(r.profile_diagnostics.has_value());  // the diagnostics run for every status
  }
}

// ---- Item readers ---------------------------------------------------------------------------------------

TEST(ItemReadersTest, AttributesFirstThenRawHeadersExactly) {
  // Empty attributes do not stop the search: both are passed over, then the raw cells are tried in
  // the order of the names. Raw headers must match in case, so "Main_Profile" is skipped and
  // "main_profile" wins over "profile".
  const FakeBomItem item({{"main_profile", ""}, {"profile", Value()}},
                         {{"Main_Profile", "wrong case"}, {"main_profile", "I20Б1"}, {"profile", "PL10"}});
  EXPECT_EQ(BlockImpactAnalyzer::_read_item_attr(&item, {"main_profile", "profile"}), Value("I20Б1"));
  const FakeBomItem zero({{"quantity", 0}}, {{"quantity", 5}});
  EXPECT_EQ(BlockImpactAnalyzer::_read_item_attr(&zero, {"quantity"}), Value(0));  // 0 is a value
  // The third argument names attributes whose reading fails. Such a failure counts like an empty
  // attribute, and the raw cell of the same name answers.
  const FakeBomItem failing({{"main_profile", "I20Б1"}}, {{"main_profile", "PL10"}}, {"main_profile"});
  EXPECT_EQ(BlockImpactAnalyzer::_read_item_attr(&failing, {"main_profile"}), Value("PL10"));
  EXPECT_TRUE(BlockImpactAnalyzer::_read_item_attr(nullptr, {"main_profile"}).is_none());
}

TEST(ItemReadersTest, PreferredWeightCompletesTotalAndPerPiece) {
  using W = std::pair<std::optional<double>, std::optional<double>>;
  struct Case {
    const char* name;
    FieldMap attributes;
    testing::RawCells raw;
    // The pair holds the total first and the weight of one piece second.
    W expected;
  };
  // The missing half is worked out from the quantity: 10 x 3 = 30, or 30 / 4 = 7.5, and without a
  // quantity it stays empty. An attribute of 0 is passed over in favour of the next one. In the
  // raw cells a weight column is read as the weight of one piece, 12,5 x 4 = 50, and the first
  // such column ends the search even when it holds 0.
  const Case cases[] = {
      {"per piece and quantity", {{"weight_per_item", 10.0}, {"quantity", 3}}, {}, {30.0, 10.0}},
      {"total without quantity", {{"total_weight_total", 30.0}}, {}, {30.0, std::nullopt}},
      {"total and quantity", {{"weight_total", "30"}, {"quantity", 4}}, {}, {30.0, 7.5}},
      {"zero attributes do not count", {{"total_weight_total", 0.0}, {"weight_total", 12.0}}, {}, {12.0, std::nullopt}},
      {"raw weight column", {{"quantity", 4}}, {{"Name", "x"}, {"Weight, KG", "12,5"}}, {50.0, 12.5}},
      {"first raw weight column decides",
       {{"quantity", 4}},
       {{"Weight (kg)", 0}, {"Unit weight kg", 12.5}},
       {std::nullopt, std::nullopt}},
      {"nothing", {}, {}, {std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const FakeBomItem item(c.attributes, c.raw);
    EXPECT_EQ(BlockImpactAnalyzer::_extract_preferred_weight(&item), c.expected) << c.name;
  }
  // A null item gives an empty pair, so callers may pass a missing side.
  EXPECT_EQ(BlockImpactAnalyzer::_extract_preferred_weight(nullptr), W(std::nullopt, std::nullopt));
}

TEST(ItemReadersTest, ProfileTextAndLength) {
  // An attribute holding only blanks counts as filled here, so the raw cell is not tried and the
  // trimmed result is empty. That differs from a truly empty attribute, which _read_item_attr
  // passes over.
  const FakeBomItem spaces({{"main_profile", "   "}}, {{"Главный профиль", "I20Б1"}});
  EXPECT_EQ(BlockImpactAnalyzer::_extract_profile_text(&spaces), "");  // filled attribute ends the search
  const FakeBomItem raw({}, {{"Profile", "PL10"}, {"Главный профиль, мм", " I20Б1 "}});
  EXPECT_EQ(BlockImpactAnalyzer::_extract_profile_text(&raw), "I20Б1");  // preferred before fallback

  struct Case {
    FieldMap attributes;
    testing::RawCells raw;
    std::optional<double> expected;
  };
  // Sizes below 100 are taken as metres and multiplied by 1000, sign ignored: 99.5 gives 99500, -2
  // gives -2000, and 100 stays as millimetres. The same rule holds for raw cells, where 7 becomes
  // 7000. A cell that is not a number is passed over, so "x" under "Length" leads to 6500 from the
  // next column.
  const Case cases[] = {
      {{{"length", 12}}, {}, 12000.0},
      {{{"length", 100}}, {}, 100.0},
      {{{"length", 99.5}}, {}, 99500.0},
      {{{"length", -2}}, {}, -2000.0},
      {{{"length", 0}}, {{"Length", 6000}}, 0.0},  // 0 is a number: the raw fields are not consulted
      {{{"length", "abc"}}, {{"Length", 6000}}, 6000.0},
      {{}, {{"Длина главного элемента", 1}, {"Длина", 5}, {"Длина главного 2", 7}}, 7000.0},  // the later main one first
      {{}, {{"Length", "x"}, {"Длина", "6500"}}, 6500.0},
      {{}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const FakeBomItem item(c.attributes, c.raw);
    EXPECT_EQ(BlockImpactAnalyzer::_extract_length_mm(&item), c.expected);
  }
}

TEST(CallContextTest, ProfileIdFromTheItemsAndItsVocabulary) {
  const auto hardware = fake_item({{"profile_id", "hardware_bom"}});
  const auto steel = fake_item({{"profile_id", "km_kmd"}});
  EXPECT_EQ(BlockImpactAnalyzer::_call_context(nullptr, hardware.get(), "").profile_id, "hardware_bom");
  EXPECT_TRUE(BlockImpactAnalyzer::_call_context(nullptr, hardware.get(), "").hardware());
  // The id passed in comes first, then that of the old item, then that of the new one, so km_kmd
  // is chosen here although the new item is hardware.
  EXPECT_EQ(BlockImpactAnalyzer::_call_context(steel.get(), hardware.get(), "").profile_id, "km_kmd");
  EXPECT_EQ(BlockImpactAnalyzer::_call_context(steel.get(), hardware.get(), "grating_fasteners").profile_id,
            "grating_fasteners");
  // With neither an id nor an item the context can still be used: the id is empty and does not
  // count as hardware.
  const auto ctx = BlockImpactAnalyzer::_call_context(nullptr, nullptr, "");
  EXPECT_EQ(ctx.profile_id, "");
  EXPECT_FALSE(ctx.hardware());
}

// ---- Overall risk ---------------------------------------------------------------------------------------

TEST(OverallRiskTest, GravestBlockWinsAndAConsequenceAloneIsInformation) {
  // Only rated blocks are listed; the rest keep the state of a new report.
  struct Rating {
    int block;
    const char* word;
    int weight;
  };
  struct Case {
    std::vector<Rating> ratings;
    const char* word;
    int weight;
  };
  // The highest weight wins and its word becomes the overall word. A consequence that wins alone
  // is turned into ИНФО with weight 1 instead of its own 2. The comparison must be strict: with
  // two blocks at 2 the earlier one keeps the lead, and a weight of 0 does not beat the starting
  // value.
  const Case cases[] = {
      {{{1, "ВНИМАНИЕ", 2}, {4, "СРЕДНИЙ", 3}}, "СРЕДНИЙ", 3},
      {{{1, "ВНИМАНИЕ", 2}, {4, "СЛЕДСТВИЕ", 2}}, "ВНИМАНИЕ", 2},  // the earlier block wins a tie
      {{{4, "СЛЕДСТВИЕ", 2}}, "ИНФО", 1},
      {{{2, "ИНФО", 0}}, "ИНФО", 0},  // weight 0 never wins
      {{{2, "СЛЕДСТВИЕ", 0}, {3, "КРИТИЧНО", 5}, {5, "КРИТИЧНО", 5}}, "КРИТИЧНО", 5},
      {{}, "ИНФО", 0},
  };
  for (const Case& c : cases) {
    // A new report per row keeps the ratings of one row out of the next.
    AnalysisReport report = BlockImpactAnalyzer::_new_report();
    for (const Rating& r : c.ratings) {
      // block() returns a pointer into the report, so writing through the reference rates the
      // report itself.
      BlockResult& b = *report.block(r.block);
      b.affected = true;
      b.risk_tag = r.word;
      b.risk_weight = r.weight;
    }
    // The step writes its result into the report it is given. Calling it alone allows ratings that
    // are set by hand, such as a tie or a weight of 0.
    BlockImpactAnalyzer::_compute_overall(report, BlockImpactAnalyzer::_call_context(nullptr, nullptr, ""));
    EXPECT_EQ(report.overall_risk, c.word);
    EXPECT_EQ(report.overall_risk_weight, c.weight);
  }
}

// ---- Whole analyses of changed items --------------------------------------------------------------------

struct BlockExpectation {
  // What one affected block must look like. Risk word and weight are both held because they do not
  // fix each other: a consequence has weight 0 for mass but 2 for fire areas, and ВЫСОКИЙ is 3 for
  // hardware but 4 for a steel coating.
  int id;
  std::string risk_tag;
  int risk_weight;
  std::string conclusion;
  // Compared even when left out, so an empty list means that the block must have no detail lines.
  std::vector<std::string> details = {};
  std::string name = {};  // "" keeps the block's own name unchecked
};

// One changed item from input to full report. A row names only the blocks it expects to be
// affected; notes, overall risk and summary are compared with what the row holds, so an empty note
// list is an expectation too.
struct Scenario {
  const char* name;
  // Chooses the words and some of the ratings: a new packet thickness is КРИТИЧНО 5 under km_kmd
  // but ВЫСОКИЙ 3 under hardware_bom, and a colour change drops from 4 to 3.
  std::string profile;
  // Each change is a column name with its old and new cell. Cells may be numbers or texts: "45.2"
  // to "47" is read as numbers and gives 1.8 / 45.2, about 4%, while "1e999" is no number, and the
  // mass summary then leaves out its figures.
  std::vector<FieldChange> changes;
  // Attributes of the new item only. A quantity change from 10 to 12 with 150.5 kg per piece gives
  // 2 x 150.5 = 301 kg in the details of block 1; without that weight the line is missing.
  FieldMap new_attributes;
  std::vector<BlockExpectation> blocks;  // every other block must stay unaffected
  // Notes that link blocks. A first fire limit adds one at 6 pieces but not at 5. Where all five
  // blocks are affected but the mass is only a consequence, the note on a large change counts 4 of
  // 5.
  std::vector<std::string> cross_notes;
  std::string overall_risk;
  // A mass deviation within precision leaves its block affected but with weight 0, so the overall
  // weight is 0 too.
  int overall_weight;
  // Not a plain list of the affected blocks: with a small fire area beside a quantity change only
  // the quantity is mentioned, while a colour beside it is added as an accompanying change.
  std::string summary;
};

// Expected when block 1 is the only affected one and rates ИНФО; a real quantity change rates
// higher and gets no such note.
const std::string kDocOnlyNote =
    "Изменились только документационные параметры — ни параметры конструкции, ни покрытия, ни масса не "
    "затронуты. Достаточно обновить документацию.";
// Expected for steel when the mass follows changed parameters and no fire block joins in; with
// fire protection affected as well, the cascade note takes its place.
const std::string kSteelMassNote =
    "Масса изменилась вслед за изменением параметров конструкции — это прямая зависимость: другой профиль или "
    "длина = другая масса. Отдельно массу корректировать не нужно.";
// Starts with a blank because it is added to the end of a sentence.
const std::string kRework = " Требуется изготовление или переработка по новой ревизии.";
// Used where the quantity grows; a smaller quantity is expected to warn of surplus pieces instead.
const std::string kQtyUpSteel =
    "Потребуется дополнительное изготовление и корректировка плана производства. В этом случае необходимо учесть и "
    "дополнительные основные материалы и АКЗ.";

// Builds the table on each call, so both tests that use it get their own copy and cannot disturb
// one another. The calls come from running tests, when the shared strings above are already
// initialised.
std::vector<Scenario> scenarios() {
  // The size of a change decides the rating of an area: 10 to 10.2 and 10 to 10.3 are minor and
  // give 1, 10 to 11 gives 3, 10 to 12 and a start from 0 give 4. Net mass is not judged by
  // kilograms alone, since 0.49 kg on 1000 is within precision but 0.4 kg on 12.3 is not. A total
  // mass that grows with the quantity, 200 / 2 = 300 / 3 = 100 per piece, leaves block 2
  // unaffected. A profile change without a mass change adds a check to block 3.
  return {
      {"nothing changed",
       "km_kmd",
       {},
       {},
       {},
       {},
       "ИНФО",
       0,
       "Существенных изменений не выявлено — ревизии практически идентичны."},
      {"drawing revision only",
       "km_kmd",
       {field_change("Ревизия чертежа", "01", "02")},
       {},
       {{1, "ИНФО", 1, "Обновлены ревизии чертежей.",
         {"Обновлены ссылки на чертежи (Ревизия чертежа). Убедиться, что на производстве работают по актуальной "
          "версии документации."},
         "Документация"}},
       {kDocOnlyNote},
       "ИНФО",
       1,
       "Изменились только ревизии чертежей (Ревизия чертежа). На параметры конструкции не влияет — нужно обновить "
       "документацию и убедиться, что производство работает по актуальной ревизии."},
      {"quantity up with the weight of one piece",
       "km_kmd",
       {field_change("Кол-во", 10, 12)},
       {{"total_weight_per_item", 150.5}},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства.", {"Суммарная масса: +301 кг."},
         "Количество"}},
       {},
       "ВНИМАНИЕ",
       2,
       "Количество увеличено: 10 → 12 шт. (+2 шт) " + kQtyUpSteel},
      {"quantity with an unchanged value",
       "km_kmd",
       {field_change("Кол-во", "5", "5.0")},
       {},
       {{1, "ИНФО", 1, "Изменения идентификации."}},
       {kDocOnlyNote},
       "ИНФО",
       1,
       "На основании проведённого анализа: изменения затрагивают только идентификационные данные. На конструкцию и "
       "технологию производства не влияет — обновление документации."},
      {"mark and position in a hardware BOM",
       "hardware_bom",
       {field_change("Марка", "M1", "M2"), field_change("DP", "1", "2")},
       {},
       {{1, "ИНФО", 1, "Изменены идентификационные данные позиции.",
         {"Изменены ключевые идентификаторы (DP, Марка). Это потребует обновления маркировки на производстве и в "
          "сопроводительной документации, но на параметры позиции не влияет."}}},
       {kDocOnlyNote},
       "ИНФО",
       1,
       "Изменены идентификационные данные позиции (DP, Марка). На параметры позиции не влияет — нужно обновить "
       "спецификацию и выполнить перемаркировку комплекта."},
      {"total-only mass change is real",
       "km_kmd",
       {field_change("Вес итого всех, кг", 1250, 1000)},
       {},
       {{2, "ВНИМАНИЕ", 2, "Масса изменена без изменения параметров конструкции.",
         {"Общая масса (со сваркой, всех) уменьшилась на 250 кг."}}},
       {},
       "ВНИМАНИЕ",
       2,
       "Масса изменена без изменения параметров конструкции: 1250 → 1000 кг (\u2212250 кг). Причина изменения по "
       "данным ведомости не распознана. Требуется проверить источник пересчёта массы и актуальность позиции."},
      {"net mass within calculation precision",
       "km_kmd",
       {field_change("Вес нетто", 1000, 1000.49)},
       {},
       {{2, "ИНФО", 0, "Незначительное отклонение массы — в пределах точности расчёта.",
         {"Разница на 1 шт.: 0,49 кг. На производство и закупку не влияет."}}},
       {},
       "ИНФО",
       0,
       "Выявлены незначительные отклонения массы — в пределах точности расчёта. На производство не влияет."},
      {"net mass beyond precision with a mark change",
       "km_kmd",
       {field_change("Вес нетто", 12.30, 12.70), field_change("Марка", "A", "B")},
       {},
       {{1, "ИНФО", 1, "Изменены идентификационные данные позиции.",
         {"Изменены данные: Марка. На параметры конструкции не влияет — только документация."}},
        {2, "ВНИМАНИЕ", 2, "Масса изменена без изменения параметров конструкции."}},
       {},
       "ВНИМАНИЕ",
       2,
       "Изменены идентификационные данные и расчётная масса: 12,3 → 12,7 кг (+0,4 кг). Конструктивные изменения не "
       "распознаны — требуется проверить источник изменения массы и актуальность документации."},
      {"mass follows the quantity only",
       "km_kmd",
       {field_change("Кол-во", 2, 3), field_change("Вес итого всех", 200, 300)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."}},
       {},
       "ВНИМАНИЕ",
       2,
       "Количество увеличено: 2 → 3 шт. (+1 шт) " + kQtyUpSteel},
      {"new main profile with the mass",
       "km_kmd",
       {field_change("Главный профиль", "I20Б1", "I25Б1"), field_change("Вес итого всех, кг", 100, 120)},
       {},
       {{2, "СЛЕДСТВИЕ", 0, "Масса пересчитана вследствие замены профиля."},
        {3, "КРИТИЧНО", 5, "Изменён основной профиль."}},
       {kSteelMassNote},
       "КРИТИЧНО",
       5,
       "Ключевое изменение — замена основного профиля I20Б1 → I25Б1. Дополнительно: масса пересчитана: 100 → 120 кг "
       "(+20 кг)." + kRework},
      {"profile and length without a mass change",
       "km_kmd",
       {field_change("Главный профиль", "I20Б1", "I25Б1"), field_change("Длина", 6000, 6500)},
       {},
       {{3, "КРИТИЧНО", 5, "Изменён основной профиль.",
         {"Инженерная проверка: профиль и длина изменены, но масса по ведомости не изменилась. Проверить, выполнен ли "
          "пересчёт массы в новой ревизии."}}},
       {},
       "КРИТИЧНО",
       5,
       "Ключевое изменение — замена основного профиля I20Б1 → I25Б1. Дополнительно: масса по ведомости не "
       "изменилась — проверить пересчёт массы." + kRework},
      {"steel grade alone",
       "km_kmd",
       {field_change("Steel grade", "S255", "S355")},
       {},
       {{3, "КРИТИЧНО", 5, "Изменена марка стали — требуется новое изготовление."}},
       {},
       "КРИТИЧНО",
       5,
       "Изменена марка стали: S255 → S355. Позиция подлежит изъятию из текущего производства; требуется изготовление "
       "или переработка по новой ревизии."},
      {"linear weight alone",
       "km_kmd",
       {field_change("Вес 1п/м", "45.2", "47")},
       {},
       {{3, "КРИТИЧНО", 5, "Изменён погонный / фактический вес элемента.", {"Погонный вес: 45,2 → 47 (4%)."}}},
       {},
       "КРИТИЧНО",
       5,
       "Изменены основные параметры изделия." + kRework},
      {"profile, dimensions, coating type and fire limit with a following mass",
       "km_kmd",
       {field_change("Главный профиль", "I20Б1", "I25Б1"), field_change("Габарит", "200x100x6000", "250x100x6000"),
        field_change("Вес, т", "1,2", "1,5"), field_change("Тип покрытия", "Coating system 1", "Coating system 2"),
        field_change("Предел огнестойкости", "R15", "R45")},
       {},
       {{2, "СЛЕДСТВИЕ", 0, "Масса пересчитана вследствие замены профиля."},
        {3, "КРИТИЧНО", 5, "Изменены основные параметры конструкции.",
         {"Инженерная проверка: профиль изменён, но масса по ведомости не изменилась. Проверить, выполнен ли "
          "пересчёт массы в новой ревизии."}},
        {4, "ВЫСОКИЙ", 4, "Сменена система покрытия."},
        {5, "КРИТИЧНО", 5, "Предел огнестойкости: R15 → R45."}},
       {"Изменение параметров конструкции запустило каскад: вслед за Блоком 3 потянулись масса (Блок 2), огнезащита "
        "(Блок 5). Это логично — при смене профиля или габаритов пересчитываются и вес, и площади покрытий. Все эти "
        "изменения — одна цепочка."},
       "КРИТИЧНО",
       5,
       "Ключевое изменение — замена основного профиля I20Б1 → I25Б1 с изменением габаритов конструкции BxHxL: 200 x "
       "100 x 6 000 → 250 x 100 x 6 000. Также пересчитаны масса, площади покрытия и ОГЗ вследствие изменения "
       "проектных требований. Также пересчитаны площади ОГЗ вследствие замены огнестойкости. Конструкция полностью "
       "изменена, требуется изготовление или переработка по новой ревизии."},
      {"four counted blocks",
       "km_kmd",
       {field_change("Марка", "A", "B"), field_change("Главный профиль", "I20Б1", "I25Б1"), field_change("Вес итого всех, кг", 100, 120),
        field_change("RAL", "RAL 7035", "RAL 9003"), field_change("Предел огнестойкости", "R15", "R45")},
       {},
       {{1, "ИНФО", 1, "Изменены идентификационные данные позиции.",
         {"Изменены данные: Марка. На параметры конструкции не влияет — только документация."}},
        {2, "СЛЕДСТВИЕ", 0, "Масса пересчитана вследствие замены профиля."},
        {3, "КРИТИЧНО", 5, "Изменён основной профиль."},
        {4, "ВЫСОКИЙ", 4, "Сменился цвет покрытия — проверить требования к ЛКП / АКЗ."},
        {5, "КРИТИЧНО", 5, "Предел огнестойкости: R15 → R45."}},
       {"Изменение параметров конструкции запустило каскад: вслед за Блоком 3 потянулись масса (Блок 2), огнезащита "
        "(Блок 5). Это логично — при смене профиля или габаритов пересчитываются и вес, и площади покрытий. Все эти "
        "изменения — одна цепочка.",
        "Затронуто 4 из 5 блоков — это масштабное изменение. По сути, это практически новая конструкция с другими "
        "характеристиками. Рекомендуется рассматривать как полную переработку, а не точечную доработку "
        "конструктива."},
       "КРИТИЧНО",
       5,
       "Ключевое изменение — замена основного профиля I20Б1 → I25Б1. Дополнительно: замена ОГЗ (R15 → R45), "
       "корректировка покрытий, масса пересчитана: 100 → 120 кг (+20 кг)." + kRework},
      {"packet thickness and quantity, hardware",
       "hardware_bom",
       {field_change("Толщина пакета", 20, 24), field_change("Кол-во", 100, 120)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество — влияет на план закупок."},
        {3, "ВЫСОКИЙ", 3, "Изменена толщина пакета — требуется проверить применимость комплекта."}},
       {"Одновременно изменены параметры позиции и количество. Нужно не только заменить комплектующие, но и "
        "скорректировать объём закупки и заявку поставщику."},
       "ВЫСОКИЙ",
       3,
       "Изменена толщина пакета. Требуется проверить применимость комплекта и скорректировать закупку. Объём закупки "
       "увеличен: 100 → 120 шт."},
      {"packet thickness and quantity, steel",
       "km_kmd",
       {field_change("Толщина пакета", 20, 24), field_change("Кол-во", 100, 120)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."},
        {3, "КРИТИЧНО", 5, "Изменены основные параметры конструкции — требуется доработка на производстве."}},
       {"Одновременно изменены параметры изделия и количество. Это значит, что нужно не просто переработать, но и "
        "скорректировать план по количеству. Нужно скорректировать изготовление и производственный план."},
       "КРИТИЧНО",
       5,
       "Изменены основные параметры изделия. Дополнительно: количество увеличено (100 → 120 шт. (+20 шт))." + kRework},
      {"quantity and a medium coating area",
       "km_kmd",
       {field_change("Кол-во", 2, 3), field_change("S[м2] под АКЗ всего", 10, 11)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."},
        {4, "СРЕДНИЙ", 3, "Площади защитного покрытия скорректированы."}},
       {},
       "СРЕДНИЙ",
       3,
       "Количество увеличено: 2 → 3 шт. (+1 шт) " + kQtyUpSteel +
           " Сопутствующие изменения: Площадь АКЗ (всего): 10 → 11 м² (+1 м²)."},
      {"quantity down with a colour change",
       "km_kmd",
       {field_change("Кол-во", 3, 2), field_change("RAL", "RAL 7035", "RAL 9003")},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."},
        {4, "ВЫСОКИЙ", 4, "Сменился цвет покрытия — проверить требования к ЛКП / АКЗ."}},
       {},
       "ВЫСОКИЙ",
       4,
       "Количество уменьшено: 3 → 2 шт. (\u22121 шт) Проверить наличие уже изготовленных конструкций — возможен "
       "избыток. Сопутствующие изменения: RAL: 7035 → 9003."},
      {"coating area added",
       "km_kmd",
       {field_change("S[м2] под АКЗ всего", 0, 12.5)},
       {},
       {{4, "ВЫСОКИЙ", 4, "Добавлена площадь защитного покрытия."}},
       {},
       "ВЫСОКИЙ",
       4,
       "Площадь АКЗ (всего): 0 → 12,5 м² (+12,5 м²). Пересчитать расход материалов."},
      {"small coating area with a mark change",
       "km_kmd",
       {field_change("S[м2] под АКЗ", 10, 10.2), field_change("Марка", "A", "B")},
       {},
       {{1, "ИНФО", 1, "Изменены идентификационные данные позиции.",
         {"Изменены данные: Марка. На параметры конструкции не влияет — только документация."}},
        {4, "ИНФО", 1, "Незначительное уточнение площади покрытия."}},
       {},
       "ИНФО",
       1,
       "Незначительное уточнение площади защитного покрытия: Площадь АКЗ: 10 → 10,2 м² (+0,2 м²)."},
      {"colour change with a mark change",
       "km_kmd",
       {field_change("RAL", "RAL 7035", "RAL 9003"), field_change("Марка", "A", "B")},
       {},
       {{1, "ИНФО", 1, "Изменены идентификационные данные позиции.",
         {"Изменены данные: Марка. На параметры конструкции не влияет — только документация."}},
        {4, "ВЫСОКИЙ", 4, "Сменился цвет покрытия — проверить требования к ЛКП / АКЗ."}},
       {},
       "ВЫСОКИЙ",
       4,
       "Изменён RAL 7035 -> 9003. Меняются требования к материалам и/или цвету финишного покрытия. Проверить "
       "актуальность требований по покрытию и, если покрытие уже нанесено, необходимость перекраски."},
      {"coating type and colour",
       "km_kmd",
       {field_change("Тип покрытия", "Coating system A1", "Coating system B2"), field_change("RAL", "7035", "9003")},
       {},
       {{4, "ВЫСОКИЙ", 4, "Полная смена системы покрытия."}},
       {},
       "ВЫСОКИЙ",
       4,
       "Полная смена покрытия: система A1 -> B2, RAL 7035 -> 9003. Если покрытие уже нанесено — потребуется повторное "
       "нанесение по новой системе."},
      {"coating and fire protection together",
       "km_kmd",
       {field_change("Тип покрытия", "Coating System 1", "Coating System 2"), field_change("RAL", "RAL 7035", "RAL 9003"),
        field_change("Предел огнестойкости", "R15", "R45")},
       {},
       {{4, "ВЫСОКИЙ", 4, "Полная смена системы покрытия."}, {5, "КРИТИЧНО", 5, "Предел огнестойкости: R15 → R45."}},
       {},
       "КРИТИЧНО",
       5,
       "Изменились и покрытие, и огнезащита одновременно. RAL 7035 -> 9003. Площади АКЗ и ОГЗ взаимосвязаны — "
       "необходимо пересчитать оба расхода материала комплексно. Если работы по нанесению АКЗ/ОГЗ уже выполнены — "
       "возможна полная переработка со снятием и повторным нанесением материалов."},
      {"protection areas change together without rework",
       "km_kmd",
       {field_change("S[м2] под АКЗ", 10, 12), field_change("S[м2] под ОГЗ (R45)", 10, 12.5)},
       {},
       {{4, "ВЫСОКИЙ", 4, "Площади защитного покрытия скорректированы."},
        {5, "ВЫСОКИЙ", 4, "Площади ОГЗ пересчитаны.",
         {"Площади ОГЗ скорректированы (суммарно ±2,5 м²). Проверить основание пересчёта площадей ОГЗ."}}},
       {"Покрытие и огнезащита изменились одновременно, при этом параметры конструкции не менялись. Похоже на "
        "пересмотр проектных решений по защите — стоит уточнить у проектировщика, не изменились ли общие требования "
        "по проекту."},
       "ВЫСОКИЙ",
       4,
       "Изменились и покрытие, и огнезащита одновременно. Площади АКЗ и ОГЗ взаимосвязаны — необходимо пересчитать "
       "оба расхода материала комплексно. Если работы по нанесению АКЗ/ОГЗ уже выполнены — возможна полная "
       "переработка со снятием и повторным нанесением материалов."},
      {"fire protection for the first time on many pieces",
       "km_kmd",
       {field_change("Предел огнестойкости", "-", "R45"), field_change("Кол-во", 4, 6)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."},
        {5, "КРИТИЧНО", 5, "ОГЗ назначена впервые: R45."}},
       {"ОГЗ назначена впервые, а конструкций 6 шт. — объём работ по огнезащите может быть существенным. Заранее "
        "согласовать нанесение ОГЗ, сроки и наличие материала."},
       "КРИТИЧНО",
       5,
       "Конструкция теперь требует нанесения огнезащиты (R45), хотя ранее это не требовалось. Необходимо пересмотреть "
       "состав и объём работ по ОГЗ в соответствии с требованиями проекта."},
      {"fire protection for the first time on five pieces",
       "km_kmd",
       {field_change("Предел огнестойкости", "нет", "R60"), field_change("Кол-во", 4, 5)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."},
        {5, "КРИТИЧНО", 5, "ОГЗ назначена впервые: R60."}},
       {},
       "КРИТИЧНО",
       5,
       "Конструкция теперь требует нанесения огнезащиты (R60), хотя ранее это не требовалось. Необходимо пересмотреть "
       "состав и объём работ по ОГЗ в соответствии с требованиями проекта."},
      {"fire protection removed",
       "km_kmd",
       {field_change("Предел огнестойкости", "R60", "нет")},
       {},
       {{5, "КРИТИЧНО", 5, "Требование ОГЗ снято: R60 → не требуется."}},
       {},
       "КРИТИЧНО",
       5,
       "Требование по огнезащите снято. Если ОГЗ уже нанесена — принять решение: оставить или снять."},
      {"fire limits that both mean none",
       "km_kmd",
       {field_change("Предел огнестойкости", "-", "0")},
       {},
       {{5, "КРИТИЧНО", 5, "Предел огнестойкости: - → 0."}},
       {},
       "КРИТИЧНО",
       5,
       "Предел огнестойкости изменён (- → 0) — другая толщина или тип огнезащитного покрытия. Если ОГЗ уже нанесена — "
       "необходимо переделывать под требование проекта."},
      {"small fire area alone",
       "km_kmd",
       {field_change("S[м2] под ОГЗ (R45) всего", 10, 10.3)},
       {},
       {{5, "ИНФО", 1, "Незначительное уточнение площади ОГЗ."}},
       {},
       "ИНФО",
       1,
       "Незначительное уточнение площади ОГЗ: ОГЗ R45 (всего): 10 → 10,3 м² (+0,3 м²)."},
      {"small fire area with a quantity change",
       "km_kmd",
       {field_change("S[м2] под ОГЗ (R45) всего", 10, 10.3), field_change("Кол-во", 3, 2)},
       {},
       {{1, "ВНИМАНИЕ", 2, "Изменено количество изделий — влияет на план производства."},
        {5, "ИНФО", 1, "Незначительное уточнение площади ОГЗ."}},
       {},
       "ВНИМАНИЕ",
       2,
       "Количество уменьшено: 3 → 2 шт. (\u22121 шт) Проверить наличие уже изготовленных конструкций — возможен "
       "избыток."},
      {"an absurd mass cell is no number",
       "km_kmd",
       {field_change("Вес итого всех, кг", "1e999", 100)},
       {},
       {{2, "ВНИМАНИЕ", 2, "Масса изменена без изменения параметров конструкции."}},
       {},
       "ВНИМАНИЕ",
       2,
       "Масса изменена без изменения параметров конструкции. Причина изменения по данным ведомости не распознана. "
       "Требуется проверить источник пересчёта массы и актуальность позиции."},
      {"new type of a hardware item with its mass",
       "hardware_bom",
       {field_change("Главный профиль", "M16", "M20"), field_change("Вес итого всех, кг", 10, 12)},
       {},
       {{2, "СЛЕДСТВИЕ", 0, "Масса пересчитана вследствие изменения параметров комплекта."},
        {3, "ВЫСОКИЙ", 3, "Изменён тип позиции: M16 → M20. Требуется замена комплектующих."}},
       {"Вес изменился вместе с параметрами позиции — это прямая зависимость: другие размеры = другая масса."},
       "ВЫСОКИЙ",
       3,
       "Изменён тип позиции: M16 → M20. Требуется замена комплектующих и корректировка закупки."},
      {"colour of a hardware item",
       "hardware_bom",
       {field_change("RAL", "RAL 7035", "RAL 9003")},
       {},
       {{4, "СРЕДНИЙ", 3, "Изменено обозначение / цвет покрытия."}},
       {},
       "СРЕДНИЙ",
       3,
       "Изменён RAL 7035 -> 9003. Меняются требования к материалам и/или цвету финишного покрытия. Проверить "
       "актуальность требований по покрытию и, если покрытие уже нанесено, необходимость перекраски."},
      {"fire areas that follow a new profile",
       "km_kmd",
       {field_change("Главный профиль", "I20Б1", "I25Б1"), field_change("S[м2] под ОГЗ (R45) всего", 30, 33.25)},
       {},
       {{3, "КРИТИЧНО", 5, "Изменён основной профиль.",
         {"Инженерная проверка: профиль изменён, но масса по ведомости не изменилась. Проверить, выполнен ли "
          "пересчёт массы в новой ревизии."}},
        {5, "СЛЕДСТВИЕ", 2, "Площади ОГЗ пересчитаны.",
         {"Площади ОГЗ изменились (суммарно ±3,25 м²) вследствие изменения параметров конструкции."}}},
       {},
       "КРИТИЧНО",
       5,
       "Ключевое изменение — замена основного профиля I20Б1 → I25Б1. Дополнительно: масса по ведомости не "
       "изменилась — проверить пересчёт массы." + kRework},
      {"height column of the simple profile",
       "km_kmd_simple",
       {field_change("Высота", 200, 250)},
       {},
       {{3, "КРИТИЧНО", 5, "Изменены основные параметры конструкции — требуется доработка на производстве.",
         {"Инженерная проверка: геометрия изменена, но масса по ведомости не изменилась. Проверить, выполнен ли "
          "пересчёт массы в новой ревизии."}}},
       {},
       "КРИТИЧНО",
       5,
       "Изменены основные параметры изделия." + kRework},
  };
}

TEST(ItemAnalysisTest, ConclusionsNotesRiskAndSummaryOfChangedItems) {
  // One analyzer serves all rows, so a result that leaked from one analysis into the next would
  // show as a mismatch.
  const BlockImpactAnalyzer analyzer(without_semantics());
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    // The old item is left empty: old values come from the changes, and the profile id is passed
    // in the call.
    const auto old_item = fake_item();
    const auto new_item = fake_item(s.new_attributes);
    const AnalysisReport r = analyzer.analyze(old_item.get(), new_item.get(), s.changes, "changed", s.profile);
    // The report keeps all five blocks whether affected or not, so the loop can check the
    // untouched ones too.
    ASSERT_EQ(r.blocks.size(), 5u);
    for (const BlockResult& b : r.blocks) {
      SCOPED_TRACE("block " + std::to_string(b.block_id));
      // Searching by number leaves the rows free to list their blocks in any order, and a missing
      // entry is itself an expectation.
      const auto it = std::find_if(s.blocks.begin(), s.blocks.end(),
                                   [&](const BlockExpectation& e) { return e.id == b.block_id; });
      // Not listed means untouched: the block must carry no risk word and no conclusion. The rest
      // of the loop body reads the expectation, which does not exist here, so the loop has to move
      // on.
      if (it == s.blocks.end()) {
        EXPECT_FALSE(b.affected);
        EXPECT_EQ(b.risk_tag, "");
        EXPECT_EQ(b.conclusion, "");
        continue;
      }
      // Consequences count as affected as well, so a mass block that follows a new profile must
      // reach this point although its weight is 0.
      EXPECT_TRUE(b.affected);
      EXPECT_EQ(b.risk_tag, it->risk_tag);
      EXPECT_EQ(b.risk_weight, it->risk_weight);
      EXPECT_EQ(b.conclusion, it->conclusion);
      EXPECT_EQ(b.details, it->details);
      // The name matters where it depends on the change: block 1 is "Документация" for a new
      // drawing revision and "Количество" for a new quantity.
      if (!it->name.empty()) {
        EXPECT_EQ(b.block_name, it->name);
      }
    }
    // Order counts: the cascade note comes before the one on the number of blocks.
    EXPECT_EQ(r.cross_notes, s.cross_notes);
    EXPECT_EQ(r.overall_risk, s.overall_risk);
    EXPECT_EQ(r.overall_risk_weight, s.overall_weight);
    EXPECT_EQ(r.summary, s.summary);
  }
}

// The analyzer also takes a list of shared records instead of plain changes. Both forms must lead
// to the same report, so the whole scenario table is run a second time.
TEST(ItemAnalysisTest, ChangeRecordsOfAComparisonEntryGiveTheSameReport) {
  const BlockImpactAnalyzer analyzer(without_semantics());
  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    const auto old_item = fake_item();
    const auto new_item = fake_item(s.new_attributes);
    FieldChangeList records;
    // Each record is a copy of the change, so the two calls share no change objects.
    for (const FieldChange& c : s.changes) records.push_back(std::make_shared<FieldChange>(c));
    // The null goes into the middle so that changes on both sides of it must still be read: with
    // three records 3 / 2 = 1 puts it after the first. With no changes the list holds the null
    // alone and must still count as nothing changed. The cast gives the iterator the signed offset
    // it takes.
    records.insert(records.begin() + static_cast<std::ptrdiff_t>(records.size() / 2), nullptr);  // skipped
    // The plain list sets the standard here; that its results are right is checked by the test
    // above.
    const AnalysisReport expected = analyzer.analyze(old_item.get(), new_item.get(), s.changes, "changed", s.profile);
    const AnalysisReport r = analyzer.analyze(old_item.get(), new_item.get(), records, "changed", s.profile);
    EXPECT_EQ(r.blocks, expected.blocks);
    EXPECT_EQ(r.cross_notes, expected.cross_notes);
    EXPECT_EQ(r.overall_risk, expected.overall_risk);
    EXPECT_EQ(r.overall_risk_weight, expected.overall_risk_weight);
    EXPECT_EQ(r.summary, expected.summary);
  }
}

TEST(ItemAnalysisTest, MassBlockThatOnlyFollowsTheQuantityIsDropped) {
  const BlockImpactAnalyzer analyzer(without_semantics());
  // No items and no profile id are given, so the verdict rests on the numbers: 200 kg for 2 pieces
  // and 300 kg for 3 are both 100 kg per piece.
  const AnalysisReport r = analyzer.analyze(nullptr, nullptr,
                                            {field_change("Кол-во", 2, 3), field_change("Вес итого всех", 200, 300)}, "changed");
  const BlockResult& mass = *r.block(2);
  // Dropping the block must also empty the fields that were sorted into it, not just clear the
  // flag.
  EXPECT_FALSE(mass.affected);
  EXPECT_TRUE(mass.fields.empty());
  EXPECT_EQ(mass.risk_weight, 0);

  // A per-piece change beside it keeps the block.
  const AnalysisReport kept = analyzer.analyze(
      nullptr, nullptr, {field_change("Кол-во", 2, 3), field_change("Вес итого всех", 200, 300), field_change("Вес 1 шт", 100, 150)},
      "changed");
  // Here one piece grows from 100 to 150 kg, which the quantity cannot explain.
  EXPECT_TRUE(kept.block(2)->affected);
  EXPECT_EQ(kept.block(2)->risk_tag, "ВНИМАНИЕ");
}

TEST(ItemAnalysisTest, EngineeringCheckIsWrittenOnce) {
  // The report is built by hand with block 3 alone, so the mass block stays unaffected, which is
  // what triggers the check for a changed profile.
  AnalysisReport report = BlockImpactAnalyzer::_new_report();
  BlockResult& b3 = *report.block(3);
  b3.affected = true;
  b3.fields.push_back(
      BlockImpactAnalyzer::_make_field_delta("Главный профиль", "Главный профиль", "I20Б1", "I25Б1", 3));
  const auto ctx = BlockImpactAnalyzer::_call_context(nullptr, nullptr, "");
  // The step appends to the details of block 3, so running it twice on the same report would add
  // the sentence twice if it were not kept from repeating itself.
  BlockImpactAnalyzer::_cross_block_analysis(report, ctx);
  BlockImpactAnalyzer::_cross_block_analysis(report, ctx);
  EXPECT_EQ(b3.details, std::vector<std::string>{"Инженерная проверка: профиль изменён, но масса по ведомости не "
                                                 "изменилась. Проверить, выполнен ли пересчёт массы в новой ревизии."});
}

TEST(ItemAnalysisTest, UnchangedStatusRunsTheFullAnalysis) {
  const BlockImpactAnalyzer analyzer(without_semantics());
  // The status word does not cut the analysis short: the empty list gives the same rating and
  // summary as a changed item with no changes.
  const AnalysisReport r = analyzer.analyze(nullptr, nullptr, FieldChangeList{}, "unchanged");
  EXPECT_EQ(r.overall_risk, "ИНФО");
  EXPECT_EQ(r.overall_risk_weight, 0);
  EXPECT_EQ(r.summary, "Существенных изменений не выявлено — ревизии практически идентичны.");
}

TEST(ItemAnalysisTest, FailingItemReadsDoNotStopTheAnalysis) {
  const BlockImpactAnalyzer analyzer(without_semantics());
  // The names in the last list fail when read as attributes, the quantity and profile id included.
  // The raw header is not among them and can still be read.
  const FakeBomItem item({{"quantity", 3}, {"total_weight_per_item", 10.0}}, {{"Главный профиль", "I20Б1"}},
                         {"quantity", "total_weight_per_item", "profile_id", "main_profile"});
  // The same item stands on both sides, and no profile id is passed, so the analyzer has to ask
  // the item for it and meets the failing read.
  const AnalysisReport r = analyzer.analyze(&item, &item, {field_change("Кол-во", 2, 3)}, "changed");
  // The change list itself carries the quantity, 2 to 3, so the rating needs nothing from the
  // item.
  EXPECT_EQ(r.block(1)->risk_tag, "ВНИМАНИЕ");
  EXPECT_TRUE(r.block(1)->details.empty());  // the weight of one piece could not be read
  EXPECT_EQ(r.profile_diagnostics->new_side.profile.match.raw, "I20Б1");  // found under the raw header
}

}  // namespace
}  // namespace zelpan
