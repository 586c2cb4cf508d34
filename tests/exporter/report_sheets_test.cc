// The sheet builders of the comparison workbook on in-memory sheets: columns and their fallbacks, values,
// fills, risk cells and the summary's counts, for the cases the whole-workbook tests do not reach.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exporter/report_cells.h"
#include "exporter/report_rules.h"
#include "exporter/report_sheets.h"
#include "support/fake_bom_item.h"
#include "support/value_print.h"

namespace zelpan::excel_report {
namespace {

using testing::fake_item;

// The result holds addresses into the caller's vector, so that vector must outlive it and must not
// grow in between. A temporary may be passed inside the builder call itself, because it lives
// until that full expression ends.
ReportRows pointers(const std::vector<ReportRow>& rows) {
  ReportRows out;
  for (const ReportRow& r : rows) out.push_back(&r);
  return out;
}

// Reads row 1 from column 1 up to the sheet's last used column, so comparing the result with a
// full list also fails on an extra or a missing column, not just on a wrong heading.
std::vector<std::string> headings(const Sheet& ws) {
  std::vector<std::string> out;
  for (std::int64_t c = 1; c <= ws.max_column(); ++c) out.push_back(value_text(ws.value(1, c)));
  return out;
}

// Builds the smallest row the builders accept here. A status without a Russian word, such as
// "other", keeps its own text. The field lists are empty but not null; tests that need context or
// compare fields replace the pointer.
ReportRow row(std::string status, std::string risk = {}) {
  ReportRow r;
  r.status = std::move(status);
  r.status_ru = std::string(status_ru(r.status).value_or(r.status));
  r.risk = std::move(risk);
  r.fields = std::make_shared<const RowFieldLists>();
  return r;
}

TEST(ReportSheetsTest, ActionSheetColumnStagesAndMarks) {
  // "sisd no" is on the item on purpose: the first sheet below drops it as a source header, the
  // second shows it because the item holds it.
  const ItemPtr item = fake_item({}, {{"Марка", "Б-1"}, {"Масса", 5}, {"sisd no", 1}});
  std::vector<ReportRow> rows = {row("changed", "ВЫСОКИЙ"), row("changed", "ТОЧНОСТЬ"), row("added")};
  // The first two rows share one item, so the header fallback must merge repeats: the second row
  // adds no columns.
  rows[0].new_item = item;
  // The names differ from the headers in case on purpose: "Масса" matches its header, "марка" does
  // not match "Марка".
  rows[0].changed_fields = {"Масса", "марка"};
  rows[0].changed_fields_short = "Масса, Марка";
  rows[1].new_item = item;
  rows[2].new_item = fake_item({}, {{"Код", 1}});
  {
    sheet_model::Workbook book;
    Sheet& ws = book.add_sheet("К действиям");
    // No header names a key, context or compare field: every source header that is not hidden, repeats kept.
    _build_production_sheet(ws, pointers(rows), {"Марка", "sisd no", "Масса", "Марка", ""}, {"Поз"}, {"Длина"});
    // Four fixed columns, then the source headers in their given order. "sisd no" and the empty
    // header are gone, and the second "Марка" keeps a column of its own.
    EXPECT_EQ(headings(ws),
              (std::vector<std::string>{"Статус", "Риск", "Что изменилось", "Блоки", "Марка", "Масса", "Марка"}));
    // E2 keeps the heading row and the four fixed columns in view, since E is the fifth column and
    // the first one from the source.
    EXPECT_EQ(ws.frozen_cell(), "E2");
    EXPECT_EQ(ws.value(2, 3), Value("Масса, Марка"));
    // Without a short list of fields the text comes from the status: "changed" gives this phrase
    // in row 3 and "added" gives the one in row 4.
    EXPECT_EQ(ws.value(3, 3), Value("Изменение параметров"));
    EXPECT_EQ(ws.value(4, 3), Value("Новая позиция"));
    EXPECT_EQ(ws.style(2, 3).fill, kChangedValueFill);
    EXPECT_EQ(ws.style(2, 6).fill, kChangedValueFill);  // "Масса" changed
    EXPECT_EQ(ws.style(2, 5).fill, _C.bg_row_even);     // "марка" is not "Марка"
    // The status cell carries the fill of the status, while the source cells of a changed row
    // alternate by row number: row 2 is even, row 3 is odd.
    EXPECT_EQ(ws.style(2, 1).fill, _C.bg_changed);
    EXPECT_EQ(ws.style(2, 2).fill, 0xFFE0B2u);
    EXPECT_EQ(ws.style(2, 2).font, arial(10, true, _C.fg_orange));
    EXPECT_EQ(ws.style(3, 2).fill, _C.bg_row_odd);  // an unknown risk keeps the row fill
    // The cell that says what changed is highlighted for a changed row even when its field list is
    // empty, as here.
    EXPECT_EQ(ws.style(3, 3).fill, kChangedValueFill);
    EXPECT_EQ(ws.style(4, 5).fill, _C.bg_added);
    EXPECT_EQ(ws.row_height(3), 28);
  }
  {
    sheet_model::Workbook book;
    Sheet& ws = book.add_sheet("К действиям");
    // Nothing usable in the source headers: the headers of the rows' Rev02 items.
    _build_production_sheet(ws, pointers(rows), {"sisd no", ""}, {}, {});
    // The headers come in order of first appearance: three from the shared item, then "Код", which
    // the added row's item brings in. It lands in column 8, four fixed columns plus the fourth
    // header.
    EXPECT_EQ(headings(ws), (std::vector<std::string>{"Статус", "Риск", "Что изменилось", "Блоки", "Марка", "Масса",
                                                      "sisd no", "Код"}));
    EXPECT_EQ(ws.value(4, 8), Value(1));
  }
}

TEST(ReportSheetsTest, InformationSheetFallbacks) {
  // The first row has a mark and full field names, the second a key, a short list, a risk and its
  // own conclusion, the third none of these. Together they walk through the fallback of every
  // column.
  std::vector<ReportRow> rows = {row("changed"), row("changed", "СЛЕДСТВИЕ"), row("changed")};
  rows[0].mark = Value("Б-1");
  rows[0].changed_fields = {"A", "B"};
  rows[1].key = "К-2";
  rows[1].changed_fields_short = "Примечание";
  rows[1].conclusion = "Своё заключение";
  sheet_model::Workbook book;
  Sheet& ws = book.add_sheet("Инфо");
  _build_info_sheet(ws, pointers(rows), {});
  EXPECT_EQ(headings(ws), (std::vector<std::string>{"Риск", "Ключ", "Информационные поля", "Комментарий"}));
  const std::string fixed = "Информационное изменение без влияния на производство / закупку / монтаж.";
  // An empty risk is written as the information risk, while a risk that is set, as in row 3, is
  // kept as it stands.
  EXPECT_EQ(ws.value(2, 1), Value("ИНФО"));
  EXPECT_EQ(ws.value(2, 2), Value("Б-1"));
  // With no short list the changed fields are joined by a comma and a blank. The third row has
  // neither, so its cell at row 4 stays an empty value and not an empty text.
  EXPECT_EQ(ws.value(2, 3), Value("A, B"));
  EXPECT_EQ(ws.value(2, 4), Value(fixed));
  EXPECT_EQ(ws.value(3, 1), Value("СЛЕДСТВИЕ"));
  EXPECT_EQ(ws.value(3, 2), Value("К-2"));
  EXPECT_EQ(ws.value(3, 3), Value("Примечание"));
  EXPECT_EQ(ws.value(3, 4), Value("Своё заключение"));
  EXPECT_EQ(ws.value(4, 3), Value());
  EXPECT_EQ(ws.style(3, 1).fill, kInfoRowFill);
  EXPECT_EQ(ws.style(3, 1).font, _body_font());  // no risk marking here
  EXPECT_EQ(ws.tab_color(), std::nullopt);
}

TEST(ReportSheetsTest, FieldChangesAndTheirDifferences) {
  // delta is the difference stored with the change, shown is what column 9 must hold. An empty
  // delta asks the builder to work it out from the two values.
  struct Case {
    Value old_value;
    Value new_value;
    Value delta;
    Value shown;
  };
  // Without a stored delta the texts are read as numbers: 15 − 12.5 gives 2.5, and 1300 − 1200
  // gives 100 despite the no-break space. A text that is no number, or a missing side, leaves the
  // cell empty. A stored delta wins, so 0 hides the 0.0004 between 1 and 1.0004, and −3.5 shows
  // even for "a" and "b". The no-break space is a literal of its own because a hex escape would
  // otherwise swallow the digits 200.
  const std::vector<Case> cases = {
      {"12,5", "15", {}, 2.5},
      {"1" "\xC2\xA0" "200", "1300", {}, 100.0},
      {"С245", "С345", {}, {}},
      {{}, 5, {}, {}},
      {1, 1.0004, 0, 0},
      {"a", "b", -3.5, -3.5},
      {1, 1.0004, {}, 0.0004},
  };
  std::vector<ReportRow> rows = {row("changed", "ВЫСОКИЙ"), row("changed")};
  rows[0].key = "Б-1";
  rows[0].conclusion = "Заключение позиции";
  rows[0].new_item = rows[0].base_item = fake_item({}, {{"Марка", "Б-1"}, {"Позиция", 3}});
  rows[0].fields = std::make_shared<const RowFieldLists>(RowFieldLists{{"Марка", "Позиция"}, {}});
  // Every change becomes a line of its own on the sheet, all of them under the first row, so case
  // i is found at sheet row i + 2.
  for (const Case& c : cases) {
    ReportFieldChange fc;
    fc.field = "Поле";
    fc.old_value = c.old_value;
    fc.new_value = c.new_value;
    fc.delta = c.delta;
    rows[0].field_changes.push_back(fc);
  }
  // Just the second change has a conclusion and a block of its own. The others show the conclusion
  // of their row and an empty block.
  rows[0].field_changes[1].conclusion = "Своё";
  rows[0].field_changes[1].block_name = "Масса";
  sheet_model::Workbook book;
  Sheet& ws = book.add_sheet("Изменившиеся_поля");
  _build_field_changes_sheet(ws, pointers(rows), {"Марка", "Позиция"});
  EXPECT_EQ(headings(ws), (std::vector<std::string>{"Риск", "Ключ", "Марка", "Позиция", "Поле", "Блок инспектора",
                                                    "Rev01", "Rev02", "Δ", "Заключение инспектора"}));
  EXPECT_EQ(ws.column_width(3), 12);
  // Seven cases and the heading give eight rows, so the second report row, which has no field
  // changes, adds nothing. The assertion stops the test before the loop would read rows that do
  // not match their cases.
  ASSERT_EQ(ws.max_row(), static_cast<std::int64_t>(cases.size() + 1));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto r = static_cast<std::int64_t>(i + 2);
    EXPECT_TRUE(values_equal(ws.value(r, 9), cases[i].shown)) << value_text(ws.value(r, 9));
    EXPECT_EQ(ws.value(r, 1), Value("ВЫСОКИЙ"));
    // The item's own columns are repeated on every line of the same position.
    EXPECT_EQ(ws.value(r, 4), Value(3));
    EXPECT_EQ(ws.style(r, 1).fill, 0xFFE0B2u);
    EXPECT_EQ(ws.style(r, 5).fill, _C.bg_changed);
  }
  // The old value "12,5" is written as a number, not as the text it came in as.
  EXPECT_EQ(ws.value(2, 7), Value(12.5));
  // Row 8 is the last case, the computed difference of 0.0004.
  EXPECT_EQ(ws.style(8, 9).number_format, "0.###");
  EXPECT_EQ(ws.value(2, 10), Value("Заключение позиции"));
  EXPECT_EQ(ws.value(3, 10), Value("Своё"));
  EXPECT_EQ(ws.value(3, 6), Value("Масса"));
  EXPECT_EQ(ws.value(2, 6), Value());
  EXPECT_FALSE(ws.row_height(2));

  sheet_model::Workbook empty_book;
  Sheet& empty = empty_book.add_sheet("Изменившиеся_поля");
  // A changed row without field changes leaves just the heading row. The 30-character heading gets
  // width 24, against 12 for the short "Марка" above.
  _build_field_changes_sheet(empty, pointers({row("changed")}), {std::string(30, 'x')});
  EXPECT_EQ(empty.max_row(), 1);
  EXPECT_EQ(empty.column_width(3), 24);
}

TEST(ReportSheetsTest, SourceSheetsOfAddedAndRemovedPositions) {
  std::vector<ReportRow> rows = {row("removed", "КРИТИЧНО"), row("removed")};
  // The row has items on both sides with different marks, so a builder that reads the wrong side
  // shows up in the value of "Марка".
  rows[0].old_item = fake_item({}, {{"Марка", "Б-4"}, {"Кол-во", "1 234,5"}, {"Прим", "-"}});
  rows[0].new_item = fake_item({}, {{"Марка", "не то"}});
  {
    sheet_model::Workbook book;
    Sheet& ws = book.add_sheet("Удалено");
    // The last argument selects the side and the fill: here the old items and the removed colour,
    // in the second block the new items and the added colour.
    _build_full_source_sheet(ws, pointers(rows), {"Марка", "", "Кол-во", "Марка", "Номер чертеж", "Прим"}, "удалено");
    // The empty header is dropped and the repeated one kept. "Номер чертеж" has a column although
    // the item does not hold it.
    EXPECT_EQ(headings(ws), (std::vector<std::string>{"Риск", "Ключ", "Блоки", "Заключение инспектора", "Марка",
                                                      "Кол-во", "Марка", "Номер чертеж", "Прим"}));
    EXPECT_EQ(ws.value(2, 5), Value("Б-4"));
    EXPECT_EQ(ws.value(2, 7), Value("Б-4"));
    // The grouped text with a decimal comma becomes the number 1234.5, whereas the lone "-" of the
    // last column becomes an empty cell.
    EXPECT_EQ(ws.value(2, 6), Value(1234.5));
    EXPECT_EQ(ws.style(2, 6).number_format, "0.###");
    EXPECT_EQ(ws.value(2, 9), Value());
    EXPECT_EQ(ws.value(3, 5), Value());  // no source item
    EXPECT_EQ(ws.style(3, 5).fill, _C.bg_removed);
    // The risk fill covers the status fill in the risk cell; row 3 has no risk and keeps the
    // removed colour there.
    EXPECT_EQ(ws.style(2, 1).fill, 0xF8D7DAu);
    EXPECT_EQ(ws.style(3, 1).fill, _C.bg_removed);
    EXPECT_EQ(ws.column_width(8), 15);
    EXPECT_EQ(ws.column_width(5), 12);
  }
  {
    sheet_model::Workbook book;
    Sheet& ws = book.add_sheet("Добавлено");
    _build_full_source_sheet(ws, pointers(rows), {}, "added");
    // With no source headers given they are taken from the items of the chosen side. "Кол-во" and
    // "Прим" are on the old item alone and therefore do not appear.
    EXPECT_EQ(headings(ws), (std::vector<std::string>{"Риск", "Ключ", "Блоки", "Заключение инспектора", "Марка"}));
    EXPECT_EQ(ws.value(2, 5), Value("не то"));
    EXPECT_EQ(ws.style(2, 5).fill, _C.bg_added);
  }
}

TEST(ReportSheetsTest, DetailRegisterColumnsAndFills) {
  std::vector<ReportRow> rows = {row("unchanged"), row("other", "КРИТИЧНО"), row("changed")};
  const auto fields = std::make_shared<const RowFieldLists>(RowFieldLists{{}, {"A", "B"}});
  for (ReportRow& r : rows) {
    r.fields = fields;
    r.old_item = fake_item({}, {{"A", 1}, {"B", 2}});
    r.new_item = fake_item({}, {{"A", 5}, {"B", 2}});
    // All three rows carry the same changed fields, so any difference in highlighting comes from
    // their status. "C" has no column and must do no harm.
    r.changed_fields = {"A", "C"};
  }
  sheet_model::Workbook book;
  Sheet& ws = book.add_sheet("Изменено");
  _build_detail_sheet(ws, pointers(rows), {}, {"A", "B"}, true);
  // Six fixed columns, then two per compare field, so field A takes columns 7 and 8 and field B
  // columns 9 and 10.
  EXPECT_EQ(headings(ws), (std::vector<std::string>{"Статус", "Риск", "Ключ", "Что изменилось", "Блоки",
                                                    "Заключение инспектора", "A — Rev01", "A — Rev02", "B — Rev01",
                                                    "B — Rev02"}));
  EXPECT_EQ(ws.tab_color(), _C.fg_orange);
  EXPECT_EQ(ws.value(2, 4), Value("Позиция удалена"));  // neither added nor changed
  EXPECT_EQ(ws.value(4, 4), Value("Изменение параметров"));
  EXPECT_EQ(ws.style(2, 3).fill, _C.bg_row_even);
  EXPECT_EQ(ws.style(3, 3).fill, _C.bg_row_odd);
  EXPECT_EQ(ws.style(3, 7).fill, _C.bg_row_odd);  // only changed rows are highlighted
  EXPECT_EQ(ws.style(3, 2).fill, 0xF8D7DAu);
  EXPECT_EQ(ws.style(3, 2).font, arial(10, true, _C.fg_red));
  // Both revisions of a changed field are highlighted. B is not among the changed fields, so its
  // cells keep the colour of the changed row.
  EXPECT_EQ(ws.style(4, 7).fill, kChangedValueFill);
  EXPECT_EQ(ws.style(4, 8).fill, kChangedValueFill);
  EXPECT_EQ(ws.style(4, 9).fill, _C.bg_changed);
  EXPECT_EQ(ws.value(4, 8), Value(5));
  EXPECT_EQ(ws.row_height(4), 34);
}

TEST(ReportSheetsTest, SummaryCountsAndTheChangeList) {
  // 25 added action rows of distinct marks with the risks below, 12 distinct changed fields on them.
  std::vector<ReportRow> rows;
  // Rows 0 and 1 have the high risk, row 2 the information risk, and the other 22 none; row 24 is
  // the single removed one.
  for (int i = 0; i < 25; ++i) {
    ReportRow r = row(i < 24 ? "added" : "removed", i < 2 ? "ВЫСОКИЙ" : i == 2 ? "ИНФО" : "");
    r.mark = Value("М-" + std::to_string(100 + i));
    r.blocks = i == 0 ? "2·Масса, 3·Переработка" : "";
    // Row i gets fields 0 to i % 12, so field 0 is on all 25 rows, field 9 on six, and fields 10
    // and 11 on four and two. The double blank in the name must shrink to one when the fields are
    // counted.
    for (int f = 0; f <= i % 12; ++f) r.changed_fields.push_back("Поле  " + std::to_string(f));
    rows.push_back(r);
  }
  ComparisonResult result;
  ComparisonReportMeta meta;
  // One profile is set and the other is not, which gives "km_kmd / -". The path set to an empty
  // text stays empty in row 5, while the unset value in row 4 shows a dash.
  meta.rev01_profile_id = "km_kmd";
  meta.rev02_path = "";
  // The weights are in kilograms: 1500 shows as 1.5 tonnes, and 1200 − 1500 gives the −300 that is
  // printed in red.
  const ItemList rev01 = {fake_item({{"total_weight_total", 1500.0}})};
  const ItemList rev02 = {fake_item({{"total_weight_total", 1200.0}})};
  sheet_model::Workbook book;
  Sheet& ws = book.add_sheet("Сводка");
  const ReportRows all = pointers(rows);
  _build_summary_sheet(ws, result, all, meta, rev01, rev02, {}, {}, {}, {}, all, ReportClock{1739007000});
  EXPECT_EQ(ws.value(4, 2), Value("-"));
  EXPECT_EQ(ws.value(5, 2), Value(""));
  EXPECT_EQ(ws.value(6, 2), Value("km_kmd / -"));
  EXPECT_EQ(ws.value(7, 2), Value("-"));
  EXPECT_EQ(ws.value(20, 1), Value("Вес Rev01, т:"));
  EXPECT_EQ(ws.value(20, 2), Value(1.5));
  EXPECT_EQ(ws.value(22, 1), Value("Δ вес, кг:"));
  EXPECT_EQ(ws.value(22, 2), Value(-300.0));
  EXPECT_EQ(ws.style(22, 2).font, arial(12, true, _C.fg_red));
  EXPECT_EQ(ws.value(25, 2), Value(25));
  EXPECT_EQ(ws.value(41, 2), Value(1));  // block 2
  EXPECT_EQ(ws.value(42, 2), Value(1));  // block 3
  EXPECT_EQ(ws.value(43, 2), Value(0));
  EXPECT_EQ(ws.value(47, 1), Value("ВЫСОКИЙ:"));
  EXPECT_EQ(ws.value(47, 2), Value(2));
  EXPECT_EQ(ws.style(47, 1).font, arial(10, true, _C.fg_orange));
  EXPECT_EQ(ws.value(48, 1), Value("ИНФО:"));
  EXPECT_EQ(ws.value(50, 1), Value("Чаще всего менялись значимые поля"));
  EXPECT_EQ(ws.value(51, 1), Value("Поле 0"));
  EXPECT_EQ(ws.value(51, 2), Value(25));
  // The list stops after ten fields, rows 51 to 60. Fields 10 and 11 are the rarest and fall out,
  // and a blank row follows.
  EXPECT_EQ(ws.value(60, 1), Value("Поле 9"));
  EXPECT_EQ(ws.value(61, 1), Value());
  EXPECT_EQ(ws.value(62, 1), Value("Изменения ревизии"));
  EXPECT_EQ(ws.value(63, 1), Value("Статус"));
  EXPECT_EQ(ws.value(64, 2), Value("ВЫСОКИЙ"));
  EXPECT_EQ(ws.style(64, 2).fill, 0xFFE0B2u);
  EXPECT_EQ(ws.style(64, 1).fill, _C.bg_added);
  // The change list shows 20 rows, 64 to 83, so 25 − 20 = 5 are left for this note.
  EXPECT_EQ(ws.value(84, 1), Value("Ещё 5 строк — см. листы «К действиям» и «Детально»."));
  EXPECT_EQ(ws.style(84, 1).font, arial(10, false, _C.fg_muted, true));
  EXPECT_EQ(ws.frozen_cell(), "A2");
  EXPECT_EQ(ws.column_width(4), 46);

  // Nothing to act on: the risk heading stands alone and the sheet ends there.
  sheet_model::Workbook quiet_book;
  Sheet& quiet = quiet_book.add_sheet("Сводка");
  _build_summary_sheet(quiet, result, {}, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(quiet.value(46, 1), Value("Распределение значимых рисков"));
  EXPECT_EQ(quiet.max_row(), 46);
  EXPECT_EQ(quiet.value(6, 2), Value("-"));
  // Without items the difference is 0.0 and not empty, and zero is printed in green.
  EXPECT_EQ(quiet.value(22, 2), Value(0.0));
  EXPECT_EQ(quiet.style(22, 2).font, arial(12, true, _C.fg_green));
}

}  // namespace
}  // namespace zelpan::excel_report
