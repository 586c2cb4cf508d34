#include "view/row_inspector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_bom_item.h"

namespace zelpan {
namespace {

using testing::fake_item;

FieldChangePtr change(std::string field, Value old_value, Value new_value, FieldSemanticsPtr semantic = nullptr) {
  auto c = std::make_shared<FieldChange>();
  c->field = std::move(field);
  c->old_value = std::move(old_value);
  c->new_value = std::move(new_value);
  c->semantic = std::move(semantic);
  return c;
}

// Both items are null unless given, so a row built from changes alone has nothing to compare when
// its changes are filtered out.
MonitorRow changed_row(FieldChangeList changes, ItemPtr old_item = nullptr, ItemPtr new_item = nullptr) {
  MonitorRow row;
  row.status = "changed";
  row.status_text = std::string(kStatusTextChanged);
  row.mark = "Б-1";
  row.item_old = std::move(old_item);
  row.item_new = std::move(new_item);
  row.changes = std::move(changes);
  row.raw_status = "changed";
  return row;
}

// (field, old, new) of each change, the values as the texts they hold.
std::vector<std::vector<std::string>> triples(const std::vector<FieldChange>& changes) {
  std::vector<std::vector<std::string>> out;
  for (const FieldChange& c : changes) {
    // Values that went in as numbers must come out as display texts, for example 2.0 as "2". A
    // failure names the field and the loop goes on, since EXPECT does not stop the test.
    EXPECT_TRUE(c.old_value.is_text() && c.new_value.is_text()) << c.field;
    out.push_back({c.field, to_text(c.old_value), to_text(c.new_value)});
  }
  return out;
}

// Look-ups that read the stand-in attributes "dp", "drawing", "material", "lkp", "fire" and the kit attribute
// named like the column, and record the kit calls.
struct StandInLookups {
  // Calls pile up over the life of the object, even across several make() calls, so a test that
  // compares the whole list needs a fresh object for each case.
  std::vector<std::string> cell_calls;
  std::vector<std::string> semantics_calls;

  // The extract_cell and semantics functions capture this, so the StandInLookups object must
  // outlive the look-ups it hands out.
  InspectorItemLookups make() {
    // The inner function keeps only the pointer to the name, which stays valid because the callers
    // pass string literals. A missing attribute reads as an empty text.
    const auto attr = [](const char* name) {
      return [name](const BomItem& item) {
        const Value v = item.get_attribute(name);
        return v.is_none() ? std::string() : to_text(v);
      };
    };
    InspectorItemLookups l;
    l.dp = attr("dp");
    l.drawing_number = attr("drawing");
    l.material_value = attr("material");
    l.lkp_value = attr("lkp");
    l.fire_resistance = attr("fire");
    // Only the last item, the base, is read. The column is recorded before the null check, so a
    // call without a base item still shows in cell_calls.
    l.extract_cell = [this](std::string_view column, const MonitorRow&, const BomItem*, const BomItem*,
                            const BomItem* base) {
      cell_calls.emplace_back(column);
      const Value v = base ? base->get_attribute(column) : Value();
      return v.is_none() ? std::string() : to_text(v);
    };
    // None is written out as "None" to keep a missing value apart from an empty text. The returned
    // object carries the label, which lets a test see that the result was attached to the right
    // change.
    l.semantics = [this](std::string_view label, const Value& o, const Value& n) {
      semantics_calls.push_back(std::string(label) + ": " + (o.is_none() ? "None" : to_text(o)) + " / " +
                                (n.is_none() ? "None" : to_text(n)));
      auto s = std::make_shared<FieldSemantics>();
      s->label = std::string(label);
      return FieldSemanticsPtr(s);
    };
    return l;
  }
};

std::vector<std::string> chunk_texts(const InspectorContent& chunks) {
  std::vector<std::string> out;
  for (const InspectorChunk& c : chunks) {
    if (c.kind == InspectorChunk::Kind::kSep) {
      out.push_back("---");
      continue;
    }
    std::string line;
    for (const InspectorSegment& s : c.segments) {
      // Only the first tag is shown, as a prefix: text "▌ " with tag "block_mass" gives
      // "<block_mass>▌ ". Untagged text is added bare, so the borders between plain segments
      // disappear.
      line += s.tags.empty() ? s.text : "<" + s.tags.front() + ">" + s.text;
    }
    out.push_back(line);
  }
  return out;
}

TEST(RowInspectorTest, FieldPriorityTakesTheFirstMatchingGroup) {
  // A lower number sorts earlier, and 99 puts a field that matches no group last. Letter case,
  // outer blanks and doubled inner blanks make no difference to the match.
  const std::vector<std::pair<std::string, int>> cases = {
      {"  МАТЕРИАЛ ", 0},       {"Длина, мм", 1},      {"Профиль", 1},          {"Кол-во", 2},
      {"Кол-во, вес нетто", 2},  // both groups match: the first wins
      {"Вес  нетто", 3},        {"Weld 1%", 4},        {"Вес со сваркой", 5},   {"Предел огнестойкости", 6},
      {"S[м2] под АКЗ", 7},     {"ЛКП", 8},            {"RAL", 8},              {"Чёртёж", 9},
      {"Марка", 9},             {"Примечание", 99},    {"", 99},
  };
  for (const auto& [name, priority] : cases) EXPECT_EQ(_field_priority(name), priority) << name;
}

TEST(RowInspectorTest, ChangesAreShownOnceInFieldOrder) {
  auto weight = std::make_shared<FieldSemantics>();
  weight->canonical = "weight_total";
  // Of nine entries four remain. "Марка" goes in first but has priority 9, so it ends behind
  // "Материал" (0) and "Кол-во" (2). "Примечание" drops out because " a " and "a" are equal once
  // trimmed. The two "Кол-во" entries left keep their order of arrival.
  const MonitorRow row = changed_row({
      change("Марка", "A", "B"),
      change("Вес нетто", 5, "5,0"),  // the same once displayed
      change("  ", 1, 2),             // no field
      nullptr,
      change("Кол-во", 1, 2.0, weight),
      change("КОЛ-ВО ", "1", "2"),  // the same key as the one before
      change("Кол-во", 1, 3),       // the same field with other texts counts again
      change(" Материал ", "С255", "С345"),
      change("Примечание", " a ", "a"),
  });
  StandInLookups stand_in;
  const std::vector<FieldChange> out = _filtered_changes_for_inspector(row, stand_in.make());
  EXPECT_EQ(triples(out), (std::vector<std::vector<std::string>>{
                              {"Материал", "С255", "С345"},
                              {"Кол-во", "1", "2"},
                              {"Кол-во", "1", "3"},
                              {"Марка", "A", "B"},
                          }));
  // Of two entries with the same key the first one is kept, along with its own semantic object;
  // the later one had none.
  EXPECT_EQ(out[1].semantic, weight);
  // Changes that the row brings itself are not sent through the semantics look-up, even those
  // whose semantic is null.
  EXPECT_TRUE(stand_in.semantics_calls.empty());

  // Rows of every other status hand over nothing.
  for (const char* status : {"added", "removed", "unchanged"}) {
    // The copy keeps raw_status "changed" and all its changes, so the empty result depends on
    // status alone.
    MonitorRow other = row;
    other.status = status;
    EXPECT_TRUE(_filtered_changes_for_inspector(other, stand_in.make()).empty()) << status;
  }
}

TEST(RowInspectorTest, ItemComparisonsStandInWhenNoChangeIsLeft) {
  // Nothing on the old side: every line that the new item fills differs, and they come in field order.
  const auto full = fake_item({{"material", "С345"},
                               {"quantity", 2},
                               {"weight_per_item", 1.5},
                               {"weight_total", 3.0},
                               {"weld_per_item", 0.02},
                               {"weld_total", 0.04},
                               {"total_weight_per_item", 1.52},
                               {"total_weight_total", 3.04},
                               {"lkp", "RAL 7035"},
                               {"fire", "R45"}});
  StandInLookups stand_in;
  // The row does have a change, but 5 and "5,0" display alike and it is filtered out. The item
  // comparison must therefore start from the filtered list being empty, not from the row's own
  // list.
  const std::vector<FieldChange> all =
      _filtered_changes_for_inspector(changed_row({change("Вес", 5, "5,0")}, nullptr, full), stand_in.make());
  std::vector<std::string> labels;
  for (const FieldChange& c : all) labels.push_back(c.field);
  // The fake item lists "lkp" before "fire", yet "Предел огнестойкости" (priority 6) comes before
  // "ЛКП" (8): the order follows field priority, not the item.
  EXPECT_EQ(labels, (std::vector<std::string>{"Материал", "Количество", "Вес нетто [кг] 1 шт.", "Вес нетто [кг] всех",
                                              "Вес сварки 1% [кг] 1 шт.", "Вес сварки 1% [кг] всех",
                                              "Вес со сваркой [кг] 1 шт.", "Вес со сваркой [кг] всех",
                                              "Предел огнестойкости", "ЛКП"}));
  // An absent old value is displayed as "-".
  EXPECT_EQ(triples(all)[2], (std::vector<std::string>{"Вес нетто [кг] 1 шт.", "-", "1.5"}));
  ASSERT_TRUE(all[0].semantic);
  EXPECT_EQ(all[0].semantic->label, "Материал");
  // The semantics see the values before display: an empty look-up text and a missing attribute.
  EXPECT_EQ(stand_in.semantics_calls[0], "Материал:  / С345");
  EXPECT_EQ(stand_in.semantics_calls[1], "Количество: None / 2");

  // Only what differs once displayed is kept; nothing differing leaves the analysis an empty list.
  const auto old_item = fake_item({{"material", "С255"}, {"quantity", 2}, {"weight_total", 3.0}, {"fire", "R45"}});
  // Quantity 2 against "2,0" and "R45" against "r45" count as equal, so only the material and the
  // total weight differ. Attributes that both items lack give no line either.
  const auto new_item = fake_item({{"material", "С345"}, {"quantity", "2,0"}, {"weight_total", 3.5}, {"fire", "r45"}});
  StandInLookups second;
  const std::vector<FieldChange> some =
      _filtered_changes_for_inspector(changed_row({}, old_item, new_item), second.make());
  EXPECT_EQ(triples(some), (std::vector<std::vector<std::string>>{{"Материал", "С255", "С345"},
                                                                  {"Вес нетто [кг] всех", "3", "3.5"}}));
  EXPECT_TRUE(_filtered_changes_for_inspector(changed_row({}, old_item, old_item), second.make()).empty());
}

TEST(RowInspectorTest, SelectionIdNamesTheRowElseTheTableIndexDoes) {
  MonitorRowList rows;
  for (int i = 0; i < 4; ++i) {
    auto r = std::make_shared<MonitorRow>();
    r->mark = "M" + std::to_string(i);
    rows.push_back(r);
  }
  struct Case {
    std::string id;
    std::optional<std::ptrdiff_t> index;
    std::string mark;  // "" for no row
  };
  // The number after the colon wins over the index: "full:0" with index 2 gives M0. If it is out
  // of range (9 of four rows), unreadable ("x") or absent ("I00A"), the index decides. With no
  // usable index either, as for "control:7" with index 4, no row is returned.
  const std::vector<Case> cases = {
      {"control:3", std::nullopt, "M3"}, {"full:0", 2, "M0"},      {"control:9", 1, "M1"},
      {"I00A", 2, "M2"},                {"control:x", 3, "M3"},   {"control:-1", std::nullopt, ""},
      {"control:7", 4, ""},             {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const MonitorRowPtr row = _selected_monitor_row(c.id, c.index, &rows);
    EXPECT_EQ(row ? row->mark : "", c.mark) << c.id;
  }
  // Without a row list the result is null, even though id and index are both valid numbers.
  EXPECT_EQ(_selected_monitor_row("control:1", 1, nullptr), nullptr);
}

TEST(RowInspectorTest, HeaderLinesFollowTheProfile) {
  const auto steel = fake_item({{"dp", "12"}, {"drawing", "КМД-3"}, {"element_name", "Балка"}});
  const auto bare = fake_item({{"element_name", "-"}});
  const auto hw = fake_item({{"hw_kit", "Комплект А"}, {"gr_kit", "Настил 1"}});
  struct Case {
    std::optional<std::string> profile;
    ItemPtr old_item;
    ItemPtr new_item;
    std::vector<std::string> lines;
    std::vector<std::string> cells;
  };
  // Details come from the new item, and from the old one only when there is no new item. In the
  // second case the new item is bare, so DP and drawing stay blank although the old item has them.
  // An element name of "-" and an empty kit give no line. The profile picks the label before the
  // mark and the kit column, which is looked up even if it turns out empty.
  const std::vector<Case> cases = {
      {std::nullopt, bare, steel,
       {"Статус: ✎  Изменен\n", "Марка: Б-1\n", "DP: 12  |  Чертёж: КМД-3\n", "Элемент: Балка\n"}, {}},
      {"km_kmd", steel, bare, {"Статус: ✎  Изменен\n", "Марка: Б-1\n", "DP:   |  Чертёж: \n"}, {}},
      {"km_kmd", steel, nullptr, {"Статус: ✎  Изменен\n", "Марка: Б-1\n", "DP: 12  |  Чертёж: КМД-3\n",
                                  "Элемент: Балка\n"}, {}},
      {"hardware_bom", nullptr, hw, {"Статус: ✎  Изменен\n", "Наименование: Б-1\n", "Комплект: Комплект А\n"},
       {"hw_kit"}},
      {"hardware_bom", hw, bare, {"Статус: ✎  Изменен\n", "Наименование: Б-1\n"}, {"hw_kit"}},
      {"grating_fasteners", hw, hw, {"Статус: ✎  Изменен\n", "Крепёж: Б-1\n", "Комплект: Настил 1\n"}, {"gr_kit"}},
  };
  for (const Case& c : cases) {
    StandInLookups stand_in;
    const InspectorContent chunks =
        _row_header_chunks(changed_row({}, c.old_item, c.new_item), c.profile, stand_in.make());
    EXPECT_EQ(chunk_texts(chunks), c.lines) << c.profile.value_or("none");
    EXPECT_EQ(stand_in.cell_calls, c.cells);
    for (const InspectorChunk& chunk : chunks) {
      // chunk_texts joins segments, so it cannot show how many there were; the count is checked
      // here. ASSERT is needed because segments[0] is read next.
      ASSERT_EQ(chunk.segments.size(), 1u);
      EXPECT_TRUE(chunk.segments[0].tags.empty());
    }
  }
}

TEST(RowInspectorTest, SectionsBecomeRuleTitleAndTaggedLines) {
  // Title text comes from title_parts alone: the risk appears once in each title although it is
  // also a separate member. Fields are printed before details, the reverse of their order in the
  // initializer. A totals section gives just a rule and an empty line.
  const std::vector<InspectorSection> sections = {
      BlockSection{.block = 2,
                   .risk = "СРЕДНИЙ",
                   .risk_tag = "risk_medium",
                   .title_parts = {{"▌ ", "block_mass"}, {"Блок 2 · Масса  ", "block_mass"}, {"СРЕДНИЙ", ""}},
                   .conclusion = "",
                   .details = {"Проверить заказ проката."},
                   .fields = {{"Вес", "10", "12", "+2 кг"}, {"Марка стали", "С255", "С345", ""}}},
      SummarySection{.risk = "ИНФО",
                     .risk_tag = "risk_info",
                     .title_parts = {{"▌ ", "risk_info"}, {"Заключение  ", "summary_header"}, {"ИНФО", "risk_info"}},
                     .text = "Изменилась масса."},
      RevisionTotalsSection{},
  };
  EXPECT_EQ(chunk_texts(row_section_chunks(sections)),
            (std::vector<std::string>{
                "---",
                "<block_mass>▌ <block_mass>Блок 2 · Масса  СРЕДНИЙ\n",  // an empty tag leaves its part plain
                "<detail_text>\n",                                      // an empty conclusion still has its line
                "Вес: 10 → <changed_new>12  (+2 кг)\n",
                "Марка стали: С255 → <changed_new>С345\n",  // no delta: the line ends after the new value
                "<detail_text>Проверить заказ проката.\n",
                "---",
                "<risk_info>▌ <summary_header>Заключение  <risk_info>ИНФО\n",
                "<detail_text>Изменилась масса.\n",
                "---",
                "\n",
            }));
}

TEST(RowInspectorTest, TitleNamesTheItemInTheProfilesWords) {
  // The mark is trimmed first. A blank mark drops the whole ending, profile word included, and a
  // missing profile reads like "km_kmd".
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> cases = {
      {" Б-12/3 ", std::nullopt, "Заключение инспектора по марке Б-12/3"},
      {"Б-1", "km_kmd", "Заключение инспектора по марке Б-1"},
      {"Болт М12", "hardware_bom", "Заключение инспектора по метизу Болт М12"},
      {"Анкер", "grating_fasteners", "Заключение инспектора по крепежу Анкер"},
      {"  ", "hardware_bom", "Заключение инспектора"},
      {"", std::nullopt, "Заключение инспектора"},
  };
  for (const auto& [mark, profile, title] : cases) EXPECT_EQ(row_inspector_title(mark, profile), title) << mark;
}

TEST(RowInspectorTest, AnAddedRowIsAnalysedAndShownWhole) {
  BlockImpactAnalyzer::Services services;
  // Semantics are null for every field here, so the analysis has to reach its result without them.
  services.semantics = [](std::string_view, std::string_view, const Value&, const Value&) {
    return FieldSemanticsPtr();
  };
  services.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
  const BlockImpactAnalyzer analyzer(services);
  const InspectorFormatter formatter;

  MonitorRow row;
  row.status = "added";
  row.status_text = std::string(kStatusTextAdded);
  row.mark = "Б-7";
  row.item_new = fake_item({{"quantity", 3}, {"weight_total", 150.0}, {"dp", "4"}, {"drawing", "КМД-1"}});
  StandInLookups stand_in;
  const InspectorItemLookups lookups = stand_in.make();

  // The report must exist before the content is built, because the sections are made from it. The
  // same look-ups serve both calls.
  AnalysisReport report = analyze_row_for_inspector(row, std::string("km_kmd"), analyzer, lookups);
  EXPECT_EQ(report.overall_risk, "ВНИМАНИЕ");
  const InspectorStoredContent content = row_inspector_content(row, std::string("km_kmd"), report, formatter, lookups);
  EXPECT_EQ(content.title, "Заключение инспектора по марке Б-7");
  EXPECT_EQ(content.mode, "Заключение по выбранной марке");
  // std::get throws if the variant holds another type, so the test stops here in that case.
  ASSERT_TRUE(std::holds_alternative<AnalysisReport>(content.report));
  EXPECT_EQ(std::get<AnalysisReport>(content.report).summary, report.summary);

  const std::vector<std::string> texts = chunk_texts(content.chunks);
  // The item has no element name, hence three header lines and not four. ASSERT guards the fixed
  // indices below, up to 10.
  ASSERT_EQ(texts.size(), 11u);  // 3 header lines, 5 for block 1, 3 for the conclusion
  EXPECT_EQ(texts[0], "Статус: +  Добавлен\n");
  EXPECT_EQ(texts[2], "DP: 4  |  Чертёж: КМД-1\n");
  EXPECT_EQ(texts[3], "---");
  EXPECT_EQ(texts[4], "<block_doc>▌ <block_doc>Блок 1 · Документация  <risk_attention>ВНИМАНИЕ\n");
  EXPECT_EQ(texts[5], "<detail_text>Новая конструкция — отсутствовала в предыдущей ревизии.\n");
  // An added row has no old item, and its old quantity is shown as 0.
  EXPECT_EQ(texts[6], "<detail_text>Количество: 0 → 3 шт.\n");
  EXPECT_EQ(texts[8], "---");
  EXPECT_EQ(texts[9], "<risk_attention>▌ <summary_header>Заключение  <risk_attention>ВНИМАНИЕ\n");
  EXPECT_EQ(texts[10], "<detail_text>" + report.summary + "\n");
}

}  // namespace
}  // namespace zelpan
