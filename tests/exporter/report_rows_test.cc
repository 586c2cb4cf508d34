// The row model of the comparison workbook: source rows, analysis, informational change sets, visible
// changes, marks, weights, order, failures of one analysis, and the rows of a large comparison.

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_logging.h"
#include "exporter/report_rows.h"
#include "exporter/report_rules.h"
#include "semantics/semantic_events.h"
#include "steel/steel_profiles.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/report_scenario.h"
#include "support/value_print.h"

namespace zelpan::excel_report {
namespace {

using testing::fake_item;

// The warnings the report's logger writes while it lives.
class WarningTap {
 public:
  // Adds the sink to the live logger, so a tap sees only messages logged after this point. Taps
  // can overlap: each adds its own sink and collects its own lines. spdlog does not lock the sink
  // vector, so create and destroy a tap only while no other thread is logging.
  WarningTap() : logger_(get_logger("exporter.excel_exporter")), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  ~WarningTap() {
    auto& sinks = logger_->sinks();
    // Removes this tap's sink by pointer and leaves other sinks alone. Left in place, the sink
    // would stay owned by the logger and go on collecting during later tests.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::vector<std::string> lines() const {
    // Returns a copy made under the lock, so the caller can read it while worker threads may still
    // be logging.
    std::lock_guard<std::mutex> lock(sink_->mu);
    return sink_->lines;
  }

 private:
  // base_sink already serialises calls to sink_it_ with its own mutex, but that one is protected.
  // The extra mutex here is the one lines() can also take.
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex mu;
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // Keeps exactly the warn level; messages at info or error level do not appear in lines().
      if (msg.level != spdlog::level::warn) return;
      std::lock_guard<std::mutex> lock(mu);
      // The payload is a view that is valid only during this call, so the text is copied. It is
      // the bare message without the logger's pattern, which lets a test check how a line begins.
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  Logger logger_;
  std::shared_ptr<Sink> sink_;
};

// An analyzer whose analysis fails on any item with a change of the field "Взрыв".
const BlockImpactAnalyzer& failing_analyzer() {
  // Built once, on the first call, by a lambda that is invoked on the spot because the services
  // need several statements to fill. Later tests and the worker threads of the large comparison
  // share this one instance.
  static const BlockImpactAnalyzer analyzer([] {
    BlockImpactAnalyzer::Services s;
    // Only the exact name "Взрыв" throws. Other fields go to the ordinary resolver, so rows
    // without it still get a real verdict from the same analyzer.
    s.semantics = [](std::string_view field, std::string_view profile, const Value& a, const Value& b) {
      if (field == "Взрыв") throw std::runtime_error("сбой анализа");
      return resolve_field_semantics(field, profile, a, b);
    };
    s.steel_catalog = std::make_shared<steel::SteelCatalog>("/nonexistent/data/steel_profiles_ru_v1.json");
    return s;
  }());
  return analyzer;
}

// Sets the name and the two values only. Semantics, event and difference keep their defaults, and
// a test that needs them sets them on the returned record.
FieldChangePtr change(std::string field, Value old_value, Value new_value) {
  auto c = std::make_shared<FieldChange>();
  c->field = std::move(field);
  c->old_value = std::move(old_value);
  c->new_value = std::move(new_value);
  return c;
}

// A null item is replaced by an empty fake one, so the row has both sides. Rows with one side
// missing, such as added or removed ones, have to be written out as a SourceRow instead.
SourceRow changed(std::string mark, FieldChangeList changes, ItemPtr old_item = nullptr, ItemPtr new_item = nullptr) {
  return SourceRow{"changed", std::move(mark), old_item ? old_item : fake_item(), new_item ? new_item : fake_item(),
                   std::move(changes)};
}

class ReportRowModelTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
  const BlockImpactAnalyzer& analyzer() { return testing::scenario_analyzer(); }
};

// The source rows come as added, removed, changed, changed, unchanged, and _prepare_rows turns
// that into changed, added, removed, unchanged. The indexes into src and into rows therefore mean
// different rows.
TEST_F(ReportRowModelTest, RowsFromTheResultInTheirOrder) {
  const testing::ReportScenario s = testing::report_scenario(testing::kAllEntries);
  const std::vector<SourceRow> src = source_rows_from_result(s.result);
  std::vector<std::string> statuses;
  for (const SourceRow& r : src) statuses.push_back(r.status);
  EXPECT_EQ(statuses, (std::vector<std::string>{"added", "removed", "changed", "changed", "unchanged"}));
  EXPECT_EQ(src[0].item_old, nullptr);
  EXPECT_EQ(src[1].item_new, nullptr);
  // Compares pointers: an unchanged row holds the same item object on both sides.
  EXPECT_EQ(src[4].item_old, src[4].item_new);

  const std::vector<ReportRow> rows = _prepare_rows(src, &analyzer(), {"Марка"}, {"Вес итого, кг"});
  std::vector<std::string> order;
  for (const ReportRow& r : rows) order.push_back(r.status + " " + value_text(r.mark));
  EXPECT_EQ(order, (std::vector<std::string>{"changed Б-1", "changed Б-2", "added Б-3", "removed Б-4",
                                             "unchanged Б-5"}));
  const ReportRow& added = rows[2];
  EXPECT_EQ(added.status_ru, "Добавлено");
  EXPECT_EQ(added.old_item, nullptr);
  // With no old item the base item is the new one, so key and mark can still be read for an added
  // row.
  EXPECT_EQ(added.base_item, added.new_item);
  EXPECT_EQ(added.key, "Б-3");
  EXPECT_EQ(added.key_value("Марка"), Value("Б-3"));
  ASSERT_TRUE(added.compare_value("Вес итого, кг"));
  // The missing side gives an empty value, not zero, and the same holds for weight_old below.
  EXPECT_EQ(added.compare_value("Вес итого, кг")->old_value, Value());
  EXPECT_EQ(added.compare_value("Вес итого, кг")->new_value, Value(300.0));
  // "Кол-во" was not among the compare fields passed to _prepare_rows, so there is no pair of
  // values for it.
  EXPECT_FALSE(added.compare_value("Кол-во"));
  EXPECT_FALSE(added.risk.empty());  // every row is analysed, added ones too
  EXPECT_EQ(added.weight_old, Value());
  EXPECT_EQ(added.weight_new, Value(300.0));
}

TEST_F(ReportRowModelTest, InformationalChangeSetsAreNotAnalysed) {
  WarningTap log;
  // The analyzer would fail on "Взрыв"; a set of non-actionable changes never reaches it.
  auto drawing = change("Номер чертежа", "Ч-1", "Ч-2");
  const std::vector<ReportRow> rows =
      _prepare_rows({changed("Б-2", {drawing})}, &failing_analyzer(), {}, {"Номер чертежа"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].risk, "ИНФО");
  EXPECT_EQ(rows[0].blocks, "1·Документация");
  EXPECT_EQ(rows[0].conclusion,
            "Информационные изменения без влияния на производство / закупку / монтаж: Номер чертежа.");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(drawing->semantic_event);  // the shared record is only read; the row's copy is enriched
  EXPECT_FALSE(rows[0].field_changes.at(0).actionable);
  // The field is listed as changed but not as actionable; the two lists are kept apart.
  EXPECT_TRUE(rows[0].actionable_changed_fields.empty());
  EXPECT_EQ(rows[0].changed_fields, std::vector<std::string>{"Номер чертежа"});
}

// One row fails and its neighbour does not: the exception is caught per row and becomes one
// warning. Б-7 sorts before Б-8, so rows[0] is the failed one.
TEST_F(ReportRowModelTest, AFailedAnalysisLeavesTheRowWithoutVerdict) {
  WarningTap log;
  const std::vector<ReportRow> rows = _prepare_rows(
      {changed("Б-7", {change("Взрыв", 1, 2)}), changed("Б-8", {})}, &failing_analyzer(), {}, {});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].risk, "");
  EXPECT_EQ(rows[0].blocks, "");
  EXPECT_EQ(rows[0].conclusion, "");
  // The failure costs the row its verdict, not its data: the field change is still there, with an
  // empty conclusion.
  ASSERT_EQ(rows[0].field_changes.size(), 1u);
  EXPECT_EQ(rows[0].field_changes[0].conclusion, "");
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 is a test for "starts with": it returns 0 only if the line begins with
  // this text.
  EXPECT_EQ(lines[0].rfind("Ошибка блочного анализа для марки: Б-7", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("сбой анализа"), std::string::npos);
  // An empty change list is analysed like any other row.
  EXPECT_FALSE(rows[1].risk.empty());

  // Without an analyzer nothing is analysed and nothing is logged.
  WarningTap quiet;
  const std::vector<ReportRow> plain = _prepare_rows({changed("Б-7", {change("Взрыв", 1, 2)})}, nullptr, {}, {});
  EXPECT_EQ(plain[0].risk, "");
  EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(ReportRowModelTest, VisibleChangesEventsAndShortTexts) {
  auto number = change("№", 1, 2);
  // 10 and 10,0004 differ by 0.0004, which is within the tolerance of 0.001, so this change is
  // invisible. The next one has the same field name and is visible: the decision is made per
  // change, not per field.
  auto same = change("Вес итого, кг", 10, "10,0004");
  auto weight = change("Вес итого, кг", 100.0, 150.0);
  weight->diff = 50.0;
  auto coating = change("Покрытие", "А", "Б");
  coating->semantic = std::make_shared<const FieldSemantics>(FieldSemantics{"reference", 0, "Справка", "", ""});
  const std::vector<ReportRow> rows =
      _prepare_rows({changed("Б-1", {number, same, weight, coating})}, &analyzer(), {}, {});
  const ReportRow& r = rows.at(0);
  EXPECT_EQ(r.changed_fields, (std::vector<std::string>{"Вес итого, кг", "Покрытие"}));
  ASSERT_EQ(r.field_changes.size(), 2u);
  EXPECT_EQ(r.semantic_events.size(), 4u);  // every change has its event, the invisible ones too
  // The short text is built from the full change list, so it names "№" although changed_fields
  // leaves it out.
  EXPECT_NE(r.changed_fields_short.find("№"), std::string::npos) << r.changed_fields_short;
  const ReportFieldChange& w = r.field_changes[0];
  EXPECT_EQ(w.block_id, 2);
  EXPECT_EQ(w.delta, Value(50.0));
  EXPECT_EQ(w.block_name, "Масса");
  EXPECT_TRUE(w.actionable);
  EXPECT_FALSE(w.conclusion.empty());
  // The semantics say block 0 (reference data): the block comes from the event.
  const ReportFieldChange& c = r.field_changes[1];
  EXPECT_EQ(c.block_id, semantic_event_for_change(*coating).block_id);
  EXPECT_EQ(c.semantic_label, "Справка");
}

// A row without a mark of its own takes it from the item: the cell "Марка" wins over the
// attribute, and with neither it stays empty. Sorting uses the resolved mark, so "атрибут" comes
// after A2 instead of beside the empty one. Marks compare as text, which puts A10 before A2. An
// unknown status goes last and is shown as it is.
TEST_F(ReportRowModelTest, MarksWeightsAndOrder) {
  const ItemPtr zero_total = fake_item({{"total_weight_total", 0.0}, {"weight_total", 12.5}});
  const ItemPtr no_weight = fake_item({{"total_weight_total", ""}, {"weight_total", 0}});
  const ItemPtr with_mark_cell = fake_item({{"mark", "атрибут"}}, {{"Марка", "ячейка"}});
  const ItemPtr with_mark_attr = fake_item({{"mark", "атрибут"}});
  const std::vector<SourceRow> src = {
      {"unchanged", "U", zero_total, zero_total, {}},
      {"added", "A2", nullptr, no_weight, {}},
      {"changed", "C", zero_total, no_weight, {}},
      {"removed", "", with_mark_cell, nullptr, {}},
      {"added", "A10", nullptr, with_mark_attr, {}},
      {"added", "", nullptr, with_mark_attr, {}},
      {"added", "", nullptr, fake_item(), {}},
      {"other", "X", fake_item(), fake_item(), {}},
  };
  const std::vector<ReportRow> rows = _prepare_rows(src, nullptr, {}, {});
  std::vector<std::string> order;
  for (const ReportRow& r : rows) order.push_back(r.status + " " + value_text(r.mark));
  EXPECT_EQ(order, (std::vector<std::string>{"changed C", "added ", "added A10", "added A2", "added атрибут",
                                             "removed ячейка", "unchanged U", "other X"}));
  // The old side has a total of 0.0 and falls back to weight_total, 12.5. The new side has an
  // empty total and a zero weight, which gives no weight at all.
  EXPECT_EQ(rows[0].weight_old, Value(12.5));
  EXPECT_EQ(rows[0].weight_new, Value());
  EXPECT_EQ(rows[7].status_ru, "other");
}

// Monitor rows map to source rows one to one and by position. Items and changes are compared as
// pointers, so copies with equal contents would not pass.
TEST_F(ReportRowModelTest, MonitorRowsAreTheSourceRows) {
  const testing::ReportScenario s = testing::report_scenario(testing::kAllEntries);
  const MonitorRowList ui = _build_ui_rows(s.result);
  const std::vector<SourceRow> src = source_rows_from_monitor(ui);
  ASSERT_EQ(src.size(), ui.size());
  for (std::size_t i = 0; i < ui.size(); ++i) {
    EXPECT_EQ(src[i].status, ui[i]->status);
    EXPECT_EQ(src[i].mark, ui[i]->mark);
    EXPECT_EQ(src[i].item_old, ui[i]->item_old);
    EXPECT_EQ(src[i].changes, ui[i]->changes);  // the same shared change records
  }
}

// A comparison large enough to be prepared on several threads gives the rows one thread gives.
TEST_F(ReportRowModelTest, ALargeComparisonGivesTheSameRows) {
  std::vector<SourceRow> src;
  for (int i = 0; i < 3000; ++i) {
    const std::string mark = "М-" + std::to_string(i);
    const ItemPtr a = testing::scenario_item(mark, "Ч-1", 100 + i);
    const ItemPtr b = testing::scenario_item(mark, i % 3 ? "Ч-1" : "Ч-2", 100 + i + (i % 2));
    FieldChangeList changes;
    // The drawing number changes when i is divisible by 3 and the weight grows by 1 when i is odd,
    // matching the two items built above. Rows where neither holds are unchanged.
    if (i % 3 == 0) changes.push_back(change("Номер чертежа", "Ч-1", "Ч-2"));
    if (i % 2) changes.push_back(change("Вес итого, кг", 100.0 + i, 101.0 + i));
    // 1234 is even and leaves 1 when divided by 3, so "Взрыв" is its only change. It is the single
    // failing row, hence the single warning expected below.
    if (i == 1234) changes.push_back(change("Взрыв", 1, 2));
    src.push_back(SourceRow{changes.empty() ? "unchanged" : "changed", mark, a, b, changes});
  }
  WarningTap log;
  const std::vector<ReportRow> all = _prepare_rows(src, &failing_analyzer(), {"Марка"}, {"Вес итого, кг"});
  ASSERT_EQ(all.size(), src.size());
  EXPECT_EQ(log.lines().size(), 1u);
  // The slices cover rows 0 to 99, 1500 to 1599 and 2900 to 2999. Row 1234 is in none of them, so
  // the compared rows are ones whose analysis succeeds.
  for (std::size_t start : {0u, 1500u, 2900u}) {
    const std::vector<SourceRow> slice(src.begin() + static_cast<std::ptrdiff_t>(start),
                                       src.begin() + static_cast<std::ptrdiff_t>(start + 100));
    for (const ReportRow& one : _prepare_rows(slice, &failing_analyzer(), {"Марка"}, {"Вес итого, кг"})) {
      // Found by mark, not by index, because _prepare_rows sorts its result. This needs unique
      // marks, which the number i gives.
      const auto it = std::find_if(all.begin(), all.end(), [&](const ReportRow& r) { return r.mark == one.mark; });
      ASSERT_NE(it, all.end());
      EXPECT_EQ(it->risk, one.risk);
      EXPECT_EQ(it->blocks, one.blocks);
      EXPECT_EQ(it->conclusion, one.conclusion);
      EXPECT_EQ(it->changed_fields, one.changed_fields);
      EXPECT_EQ(it->key, one.key);
    }
  }
  // Only "changed" and "unchanged" occur here, so putting "changed" first is a complete order of
  // statuses. Within a status the marks compare as text: М-10 comes before М-2.
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const ReportRow& a, const ReportRow& b) {
    return a.status != b.status ? a.status == "changed" && b.status != "changed"
                                : value_text(a.mark) < value_text(b.mark);
  }));
}

}  // namespace
}  // namespace zelpan::excel_report
