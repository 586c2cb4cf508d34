// The field, value and row rules of the comparison workbook, and its cell writers, as tables of cases.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "exporter/report_cells.h"
#include "exporter/report_rules.h"
#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"

namespace zelpan::excel_report {
namespace {

using testing::fake_item;

// UTF-8 bytes of the no-break space. It is a separate string because a hex escape takes as many
// hex digits as follow: written inside "1…234,50", the digits 234 would become part of the escape.
const std::string kNbsp = "\xC2\xA0";

// Only status, risk and mark are set; the rest keeps its defaults. The mark defaults to an empty
// text.
ReportRow row_with(std::string status, std::string risk, std::string mark = {}) {
  ReportRow r;
  r.status = std::move(status);
  r.risk = std::move(risk);
  r.mark = Value(mark);
  return r;
}

// The defaults describe a plain event of block 1 without a group, so a case spells out only what
// it is about. With the common priority of 70, events tie unless a test gives another value.
SemanticEvent event(std::string label, bool actionable, int block_id = 1, std::string group = {}, int priority = 70) {
  SemanticEvent e;
  e.label = std::move(label);
  e.actionable = actionable;
  e.block_id = block_id;
  e.group = std::move(group);
  e.priority = priority;
  return e;
}

// The result points into the given vector. The vector must outlive it and must not grow
// afterwards, since a reallocation would leave the pointers dangling; changing a row in place is
// fine and is seen through them.
ReportRows pointers(const std::vector<ReportRow>& rows) {
  ReportRows out;
  for (const ReportRow& r : rows) out.push_back(&r);
  return out;
}

// ---- Field keys and equality ---------------------------------------------------------------------------

TEST(ReportFieldRulesTest, FieldKeysAndZeroAsEmptyColumns) {
  // The key drops outer blanks, lowers the case and turns ё into е, so different spellings of one
  // column name meet.
  EXPECT_EQ(_field_key("  Ёмкость "), "емкость");
  EXPECT_EQ(_field_key(Value()), "");
  // A zero is treated as no name at all, not as the text "0".
  EXPECT_EQ(_field_key(Value(0)), "");
  EXPECT_EQ(_field_key("Вес  итого"), "вес  итого");  // inner blanks stay
  // Two inner blanks make a different key, because only outer blanks are dropped. The next line
  // differs in case and outer blanks alone and does match.
  EXPECT_FALSE(_field_uses_zero_as_empty("painting qty  (mq)"));
  EXPECT_TRUE(_field_uses_zero_as_empty(" Painting Qty (MQ) "));
  EXPECT_TRUE(_is_report_excluded_field(" № "));
  // The excluded name must match as a whole key; a longer name that begins with "№" is an ordinary
  // field.
  EXPECT_FALSE(_is_report_excluded_field("№ п/п"));
}

TEST(ReportFieldRulesTest, VisibleChanges) {
  struct Case {
    const char* field;
    Value old_value;
    Value new_value;
    bool visible;
  };
  // For the painting column an empty cell and a zero are the same, also when the zero is written
  // "0,0" or "'0" or is as small as 1e-10; 0.01 is a real change. "Масса" has no such rule, so
  // empty against 0 is visible there, while an empty text, a dash and blanks still count as empty.
  // Numbers within 0.001 are equal: 10,0005 is, 10,0011 is not. Texts compare with case, and two
  // NaN values are equal. "№" and a nameless field are never visible.
  const std::vector<Case> cases = {
      {"painting qty (mq)", {}, "0", false},
      {"painting qty (mq)", {}, "0,0", false},
      {"painting qty (mq)", {}, "'0", false},
      {"painting qty (mq)", {}, 0.0000000001, false},
      {"painting qty (mq)", {}, 0.01, true},
      {"Масса", {}, 0, true},
      {"Масса", {}, "", false},
      {"Масса", {}, "-", false},
      {"Масса", {}, "   ", false},
      {"Масса", 10, "10,0005", false},
      {"Масса", 10, "10,0011", true},
      {"Масса", 10, 10.001, false},  // |Δ| = 0.001 counts as equal
      {"Марка", "abc", "ABC", true},
      {"Масса", "1 000", 1000, false},
      {"Масса", 2.5, "2.500000", false},
      {"№", 1, 2, false},
      {"", 1, 2, false},
      {"Код", "12345678901234567", "12345678901234568", true},  // more than 15 digits: compared as texts
      {"Масса", std::nan(""), std::nan(""), false},
      {"Масса", std::nan(""), 1, true},
  };
  for (const Case& c : cases) {
    // The cases share one expectation line, so the trace is what tells which of them failed.
    SCOPED_TRACE(std::string(c.field) + ": " + value_text(c.old_value) + " / " + value_text(c.new_value));
    EXPECT_EQ(_is_visible_field_change(c.field, c.old_value, c.new_value), c.visible);
  }
}

// ---- Cell values ---------------------------------------------------------------------------------------

TEST(ReportCellsTest, CoercionOfCellValues) {
  struct Case {
    Value in;
    Value out;
  };
  // Text becomes a number only in a narrow form: optional minus, digits, blanks or no-break spaces
  // between groups, a decimal comma. A plus sign, an exponent, a trailing point, or point and
  // comma together leave it as text. One leading apostrophe is dropped before parsing, so "'00123"
  // gives 123 and "'=1+1" gives the text "=1+1". A lone hyphen is empty but a long dash is kept.
  // The limit is 15 significant digits. NaN and infinity turn into words.
  const std::vector<Case> cases = {
      {"12,5", 12.5},
      {" 1 234,50 ", 1234.5},
      {"1" + kNbsp + "234,50", 1234.5},
      {"-7", -7},
      {"'00123", 123},
      {"1.234,5", "1.234,5"},
      {"+5", "+5"},
      {"1e3", "1e3"},
      {"12.", "12."},
      {"—", "—"},
      {" - ", {}},
      {"'", {}},
      {"", {}},
      {"=SUM(A1)", "=SUM(A1)"},
      {"'=1+1", "=1+1"},
      {"123456789012345", 123456789012345LL},
      {"1234567890123456", "1234567890123456"},  // 16 digits would lose one as a number
      {"-0001234567890123456", "-0001234567890123456"},
      {"000000000000000000012", 12},  // leading zeros are no significant digits
      {std::nan(""), "nan"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {7.25, 7.25},
      {true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(value_text(c.in));
    EXPECT_EQ(_coerce_excel_value(c.in), c.out);
  }
}

TEST(ReportCellsTest, WriteCellStylesAndNumberFormats) {
  sheet_model::Workbook book;
  Sheet& ws = book.add_sheet("Лист");
  struct Case {
    Value value;
    std::string format;
  };
  // The format follows the coerced value, not the given one: the text "7" becomes a number and
  // gets "0" like the integer 7. A text that stays text gets no number format.
  const std::vector<Case> cases = {
      {Value(DateTime{2025, 2, 1, 10, 30}), "DD.MM.YYYY HH:MM"},
      {Value(DateTime{2025, 2, 1}), "DD.MM.YYYY HH:MM"},  // a cell value has no date-only kind
      {7, "0"},
      {"7", "0"},
      {7.25, "0.###"},
      {true, "0"},
      {"Б-1", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Sheet rows count from 1, while the case index counts from 0.
    const auto r = static_cast<std::int64_t>(i + 1);
    _write_cell(ws, r, 1, cases[i].value);
    EXPECT_EQ(ws.style(r, 1).number_format, cases[i].format) << i;
    EXPECT_EQ(ws.style(r, 1).font, _body_font());
    EXPECT_EQ(ws.style(r, 1).border, 0xD0D5DDu);
    EXPECT_EQ(ws.style(r, 1).alignment, _body_align);
  }
  // The fifth argument marks a header and the sixth asks for centring; here the cell is an
  // ordinary one with centred text.
  _write_cell(ws, 1, 2, "x", false, true);
  EXPECT_EQ(ws.style(1, 2).alignment, _body_center);
  // A header: its text as written (never coerced), the header look, no number format.
  _write_cell(ws, 1, 3, Value(DateTime{2025, 2, 1}), true);
  // An ordinary cell would turn "0012" into 12; as a header it keeps its zeros.
  _write_cell(ws, 2, 3, "0012", true);
  EXPECT_EQ(ws.value(2, 3), Value("0012"));
  // Taken after the last write to the sheet, so the reference is not held across later changes of
  // it.
  const sheet_model::Style& h = ws.style(1, 3);
  EXPECT_EQ(h.font, (Font{"Arial", 10, true, false, 0xFFFFFF}));
  EXPECT_EQ(h.fill, 0x2F5AA6u);
  EXPECT_EQ(h.alignment, (Alignment{HAlign::kCenter, VAlign::kCenter, true}));
  EXPECT_EQ(h.number_format, "");
}

TEST(ReportCellsTest, WidthsTableNamesAndStatusFills) {
  EXPECT_EQ(_guess_col_width(""), 12);
  // 30 characters give floor(28.5) + 4 = 32, which the upper limit cuts to 22.
  EXPECT_EQ(_guess_col_width(std::string(30, 'x'), 12, 22), 22);
  // The limits contradict each other, and the lower one wins: the result is 30, not 20.
  EXPECT_EQ(_guess_col_width("x", 30, 20), 30);
  // Counting bytes would give a wider column: the text has 23 of them in UTF-8, hence floor(21.85)
  // + 4 = 25.
  EXPECT_EQ(_guess_col_width("Номер чертеж"), 15);  // 12 code points: floor(11.4) + 4
  EXPECT_EQ(_guess_col_width("abcdefghij"), 13);
  // floor(38) + 4 = 42 is cut to the default upper limit of 28.
  EXPECT_EQ(_guess_col_width(std::string(40, 'x')), 28);

  EXPECT_EQ(_sanitize_table_name(""), "Table");
  // The blank becomes an underscore, and a name that starts with a digit gets the prefix "T_".
  EXPECT_EQ(_sanitize_table_name("2024 Rev"), "T_2024_Rev");
  // Nine letters give nine underscores: the replacement goes by character, not by byte, of which
  // there are eighteen.
  EXPECT_EQ(_sanitize_table_name("Изменения"), "_________");
  // Excel allows at most 255 characters in a table name.
  EXPECT_EQ(_sanitize_table_name(std::string(300, 'a')).size(), 255u);

  EXPECT_EQ(_row_fill_by_status("added"), 0xE8F5E9u);
  EXPECT_EQ(_row_fill_by_status("removed"), 0xFFEBEEu);
  EXPECT_EQ(_row_fill_by_status("changed"), 0xFFF8E1u);
  // The lookups by status and by risk want the exact spelling, case included; an unknown word
  // gives no colour. _risk_sort_value, by contrast, ignores case and outer blanks.
  EXPECT_EQ(_row_fill_by_status("Added"), std::nullopt);
  EXPECT_EQ(_RISK_FILL("высокий"), std::nullopt);
  EXPECT_EQ(_RISK_FILL("ВЫСОКИЙ"), 0xFFE0B2u);
  EXPECT_EQ(_RISK_FONT_COLOR("СЛЕДСТВИЕ"), 0x8B9BB4u);
}

// ---- Columns, deltas, order ----------------------------------------------------------------------------

TEST(ReportFieldRulesTest, ActionSheetColumnsAndChangedFields) {
  // Headers are matched by field key, so the key "MARK" selects "Mark", and "mark " is dropped as
  // its repeat. "№" and "ABS Block Node" are left out even though they are compare fields, while
  // "Qty" is kept although it is neither a key nor a compare field.
  EXPECT_EQ(_select_production_headers({"№", "Mark", "Qty", "Вес", "ABS Block Node", "mark "}, {"MARK"},
                                       {"Вес", "№", "ABS Block Node"}),
            (std::vector<std::string>{"Mark", "Qty", "Вес"}));
  // The order is key fields, then the known columns, then compare fields, whatever the order of
  // the headers. "X" belongs to none of these groups and is dropped. The known column is matched
  // in the spelling shown here.
  EXPECT_EQ(_select_production_headers({"C", "K", "X", "lenght(mm)"}, {"K"}, {"C"}),
            (std::vector<std::string>{"K", "lenght(mm)", "C"}));
  EXPECT_TRUE(_select_production_headers({}, {"K"}, {"C"}).empty());

  const ItemPtr a = fake_item({}, {{"Вес", 1}, {"№", 1}});
  const ItemPtr b = fake_item({}, {{"Вес", 2}, {"№", 2}});
  // "Вес" is listed twice and "№" is an excluded field, so the result shows both the removal of
  // repeats and the exclusion.
  const auto fields = std::make_shared<const RowFieldLists>(RowFieldLists{{}, {"Вес", "№", "Вес"}});
  std::vector<ReportRow> rows(2);
  for (ReportRow& r : rows) {
    r.fields = fields;
    r.old_item = a;
    r.new_item = b;
  }
  // Both rows have differing values, but an added or removed row does not count as a change of its
  // fields. Once the second row becomes "changed" below, "Вес" is reported, once.
  rows[0].status = "added";
  rows[1].status = "removed";
  EXPECT_TRUE(_changed_compare_fields(pointers(rows), fields->compare_fields).empty());
  rows[1].status = "changed";
  EXPECT_EQ(_changed_compare_fields(pointers(rows), fields->compare_fields), std::vector<std::string>{"Вес"});

  // A boolean is not taken as a number, so there is no delta.
  EXPECT_EQ(_calc_delta(1, true), std::nullopt);
  EXPECT_EQ(_calc_delta(Value(), 2), std::nullopt);
  // In binary floating point 1.3 - 1.1 is slightly below 0.2, so this exact comparison holds only
  // because the delta is rounded.
  EXPECT_EQ(_calc_delta(1.1, 1.3), 0.2);
  EXPECT_EQ(_calc_delta(std::nan(""), 1), std::nullopt);
}

// A smaller rank sorts first. B leads by its risk. C and A share a risk, and C wins because the
// size of the weight change counts without its sign: 50 against 5. Risk words are taken as spelled
// here, so the lower-case one of D is unknown and falls behind the empty risk of E.
TEST(ReportFieldRulesTest, PriorityRankOrdersByRiskThenWeightChangeThenMark) {
  std::vector<ReportRow> rows = {row_with("changed", "ВЫСОКИЙ", "A"), row_with("changed", "КРИТИЧНО", "B"),
                                 row_with("changed", "ВЫСОКИЙ", "C"), row_with("changed", "высокий", "D"),
                                 row_with("changed", "", "E")};
  rows[0].weight_old = 10.0, rows[0].weight_new = 15.0;
  rows[2].weight_old = 100.0, rows[2].weight_new = 50.0;
  rows[4].weight_old = 1.0, rows[4].weight_new = Value("n/a");
  std::vector<std::string> order;
  ReportRows sorted = pointers(rows);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ReportRow* x, const ReportRow* y) { return _priority_rank(*x) < _priority_rank(*y); });
  for (const ReportRow* r : sorted) order.push_back(value_text(r->mark));
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C", "A", "E", "D"}));
  // "n/a" is no number, so the row ranks as having no weight change.
  EXPECT_EQ(std::get<1>(_priority_rank(rows[4])), 0.0);
}

// ---- Items, headers and weights ------------------------------------------------------------------------

TEST(ReportItemRulesTest, HeadersAndRawFields) {
  const ItemList items = {fake_item({}, {{"Марка", 1}, {"Вес", 2}}), fake_item({}, {{"марка", 1}, {"Кол-во", 2}})};
  // Collecting keeps the order of first appearance and compares exact spellings, so "Марка" and
  // "марка" both stay.
  EXPECT_EQ(_collect_headers(items), (std::vector<std::string>{"Марка", "Вес", "марка", "Кол-во"}));
  const std::vector<std::string> first = {"Марка", "Вес"};
  const std::vector<std::string> second = {" марка ", "Кол-во", ""};
  // Merging compares by field key instead: " марка " is a repeat of "Марка", and the first
  // spelling is kept. A null list is skipped and an empty name is dropped.
  EXPECT_EQ(_merge_headers({&first, nullptr, &second}), (std::vector<std::string>{"Марка", "Вес", "Кол-во"}));
  // Takes the fields of the first list, in its order, that are in the second and not in the third.
  // Repeats are not removed, so "C" comes out twice.
  EXPECT_EQ(_ordered_common_fields({"A", "B", "C", "C"}, {"C", "B"}, {"B"}), (std::vector<std::string>{"C", "C"}));

  const ItemPtr item = fake_item({{"mark", "attr"}, {"weight_total", 12.5}}, {{"Марка", Value()}, {"Позиция", ""}});
  EXPECT_EQ(_get_raw_field(item.get(), "Марка"), Value());  // the exact key, even holding none
  const ItemPtr other = fake_item({}, {{"Марка", "Б-1"}, {"Позиция", "7"}});
  // With no exact key present, the lookup falls back to a match that ignores case.
  EXPECT_EQ(_get_raw_field(other.get(), "МАРКА"), Value("Б-1"));
  // The name is not among the raw fields, so the value comes from the item's attribute.
  EXPECT_EQ(_get_raw_field(item.get(), "weight_total"), Value(12.5));
  EXPECT_EQ(_get_raw_field(nullptr, "Марка"), Value());
  EXPECT_EQ(_get_raw_field(item.get(), ""), Value());
  // Blank parts are skipped together with their separator. The temporary item lives until the end
  // of the full expression, so the raw pointer stays valid during the call.
  EXPECT_EQ(_make_key_display(fake_item({}, {{"Марка", "Б-1"}, {"Позиция", ""}}).get(), {"Марка", "Позиция"}), "Б-1");
  EXPECT_EQ(_make_key_display(other.get(), {"Марка", "Позиция"}), "Б-1 | 7");
  EXPECT_EQ(_make_key_display(nullptr, {"Марка"}), "");
}

TEST(ReportItemRulesTest, DisplayTexts) {
  // Fractions are written with six decimals and lose their trailing zeros: 0.1234567 gives
  // 0.123457 and 1.0000001 gives 1. A tiny negative value such as -0.0000001 rounds to zero but
  // keeps its sign, while 1e-10 gives a plain 0.
  const std::vector<std::pair<Value, std::string>> cases = {
      {2.0, "2"},     {-3.0000000001, "-3"}, {2.5, "2.5"}, {0.1234567, "0.123457"}, {1.0000001, "1"},
      {1e-10, "0"},   {-0.0000001, "-0"},    {" abc ", "abc"}, {Value(), ""},         {12, "12"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(_stringify(v), text) << value_text(v);
}

TEST(ReportItemRulesTest, WeightsAndTheirDisplay) {
  EXPECT_EQ(_resolve_weight(fake_item({{"total_weight_total", 0.0}, {"weight_total", 12.5}}).get()), Value(12.5));
  EXPECT_EQ(_resolve_weight(fake_item({{"total_weight_total", 0.0}, {"weight_total", 0}}).get()), Value());
  // A filled total is returned as it is stored, here as text. The fallback value in the next case
  // is converted instead: "7" comes back as the number 7.0.
  EXPECT_EQ(_resolve_weight(fake_item({{"total_weight_total", "12,5"}}).get()), Value("12,5"));
  EXPECT_EQ(_resolve_weight(fake_item({{"total_weight_total", ""}, {"weight_total", "7"}}).get()), Value(7.0));
  EXPECT_EQ(_resolve_weight(nullptr), Value());
  // Only numeric weights are added. The last item resolves to the text "12,5", so it adds nothing,
  // and its weight_total of 3.0 is not used as a replacement; the sum stays 10.
  EXPECT_EQ(_sum_weight({fake_item({{"total_weight_total", 10.0}}), fake_item(),
                         fake_item({{"total_weight_total", "12,5"}, {"weight_total", 3.0}})}),
            10.0);

  struct Case {
    Value kg;
    bool delta;
    std::string unit;
    double value;
    std::string format;
  };
  // From 1000 kg on, the weight is shown in tonnes, and the size without its sign decides: -1500
  // becomes -1.5 т, while -250 and 999.9 stay in kg. A delta uses the three-part format for
  // positive, negative and zero numbers, so growth shows a plus. An empty value, a text or NaN is
  // shown as 0 kg.
  const std::vector<Case> cases = {
      {999.9, false, "кг", 999.9, "0.000"},
      {1000, false, "т", 1.0, "0.000"},
      {-1500, true, "т", -1.5, "+0.000;-0.000;0.000"},
      {-250, true, "кг", -250.0, "+0.000;-0.000;0.000"},
      {Value(), false, "кг", 0.0, "0.000"},
      {"n/a", false, "кг", 0.0, "0.000"},
      {std::nan(""), false, "кг", 0.0, "0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(value_text(c.kg));
    const WeightDisplay d = _weight_display_spec(c.kg, c.delta);
    EXPECT_EQ(d.unit, c.unit);
    EXPECT_DOUBLE_EQ(d.value, c.value);
    EXPECT_EQ(d.number_format, c.format);
  }
}

// ---- Revision-only, reference and informational rows --------------------------------------------------

TEST(ReportRowRulesTest, ShortFieldTextsAndRevisionFields) {
  testing::use_temp_field_semantics_dir();
  EXPECT_EQ(_short_changed_fields({}), "");
  std::vector<FieldChange> changes;
  for (const char* f : {"Поле А", "Поле Б", "Поле В", "Поле Г", "Поле Д", "Поле Е", "Поле Ж", "Поле З", "Поле А"}) {
    FieldChange c;
    c.field = f;
    // A label of blanks only does not count, so the short text falls back to the field name.
    c.semantic_event = event("   ", true);
    changes.push_back(c);
  }
  // Nine names with one repeat make eight distinct ones; six are shown and the other two are
  // counted.
  EXPECT_EQ(_short_changed_fields(changes), "Поле А, Поле Б, Поле В, Поле Г, Поле Д, Поле Е (+2)");

  // Part of a word is enough: "Превышение" and "Перевозка" contain the letters "рев" just as
  // "ревизия" does, and so count as well.
  for (const char* f : {"ревизия", "Rev.", "Версия чертежа", "version", "Превышение", "Перевозка"}) {
    EXPECT_TRUE(_is_revision_only_field(f)) << f;
  }
  EXPECT_TRUE(_is_summary_reference_field("  вес 1П/М ОТПРАВОЧНОЙ МАРКИ "));
  // Two inner blanks break the match, as they do for field keys. The shorter phrases below are
  // found inside a longer name instead.
  EXPECT_FALSE(_is_summary_reference_field("вес 1П/М  ОТПРАВОЧНОЙ МАРКИ"));
  EXPECT_TRUE(_is_summary_reference_field("Ссылка на модель"));
  EXPECT_TRUE(_is_summary_reference_field("Drawing No"));
  EXPECT_FALSE(_is_summary_reference_field(""));
}

TEST(ReportRowRulesTest, NonActionableSummaryRows) {
  struct Case {
    const char* name;
    std::string status;
    std::string risk;
    std::vector<std::string> fields;
    std::string conclusion;
    std::string blocks;
    std::vector<SemanticEvent> events;
    bool non_actionable;
  };
  // A changed row with nothing but revision fields is non-actionable at any risk shown, but an
  // empty field list does not count as such. A conclusion that the change can be ignored overrides
  // even КРИТИЧНО. The weaker signs depend on risk or blocks: a documentation conclusion is enough
  // at ВНИМАНИЕ but needs block 1 alone at ВЫСОКИЙ; non-actionable events are enough at ИНФО but
  // need block 1 alone at ВНИМАНИЕ. Reference fields need block 1 alone too, and a blocks text
  // without a block passes that test.
  const std::vector<Case> cases = {
      {"revision fields only", "changed", "ВЫСОКИЙ", {"Rev", "Версия"}, "", "", {}, true},
      {"revision fields on an added row", "added", "", {"Rev", "Версия"}, "", "", {}, false},
      {"no fields, no tokens", "changed", "ВЫСОКИЙ", {}, "", "2·Масса", {}, false},
      {"no impact", "changed", "КРИТИЧНО", {"Масса"}, "Можно игнорировать.", "2·Масса", {}, true},
      {"documentation only at attention", "changed", "ВНИМАНИЕ", {"Масса"}, "Обновлена документация по узлу",
       "2·Масса", {}, true},
      {"documentation only at high", "changed", "ВЫСОКИЙ", {"Масса"}, "Обновлена документация по узлу", "2·Масса",
       {}, false},
      {"documentation only at high, block 1 only", "changed", "ВЫСОКИЙ", {"Масса"},
       "Обновлена документация по узлу", "1·Документация", {}, true},
      {"info with non-actionable events", "changed", "ИНФО", {"Масса"}, "Вес вырос", "2·Масса",
       {event("Вес", false)}, true},
      {"attention with non-actionable events", "changed", "ВНИМАНИЕ", {"Масса"}, "Вес вырос", "2·Масса",
       {event("Вес", false)}, false},
      {"attention with non-actionable events, block 1 only", "changed", "ВНИМАНИЕ", {"Масса"}, "Вес вырос",
       "1·Документация", {event("Вес", false)}, true},
      {"reference fields, block 1 only", "changed", "СРЕДНИЙ", {"Номер чертежа"}, "Изменено", "1·Документация", {},
       true},
      {"reference fields, blocks 1 and 2", "changed", "СРЕДНИЙ", {"Номер чертежа"}, "Изменено",
       "1·Документация, 2·Масса", {}, false},
      {"a blocks text of a comma only", "changed", "СРЕДНИЙ", {"Номер чертежа"}, "Изменено", ", ", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRow row = row_with(c.status, c.risk);
    row.changed_fields = c.fields;
    row.conclusion = c.conclusion;
    row.blocks = c.blocks;
    row.semantic_events = c.events;
    EXPECT_EQ(_is_non_actionable_summary_row(row), c.non_actionable);
  }
}

// ---- Action rows and management fields -----------------------------------------------------------------

TEST(ReportRowRulesTest, RiskOrderAndActionRows) {
  EXPECT_EQ(_risk_sort_value("  высокий "), 1);
  EXPECT_EQ(_risk_sort_value(""), 6);
  // An unknown word ranks behind the empty risk, 9 against 6.
  EXPECT_EQ(_risk_sort_value("ТОЧНОСТЬ"), 9);
  // The result is the cleaned word, without blanks and in upper case, not the text that was passed
  // in.
  EXPECT_EQ(_max_risk({"ИНФО", " высокий", "", ""}), "ВЫСОКИЙ");
  EXPECT_EQ(_max_risk({}), "");
  EXPECT_EQ(_max_risk({" ", ""}), "");
  // Both words are unknown and rank equally, so the first one stays.
  EXPECT_EQ(_max_risk({"ТОЧНОСТЬ", "XYZ"}), "ТОЧНОСТЬ");
  EXPECT_EQ(_max_risk({"средний"}), "СРЕДНИЙ");

  struct Case {
    const char* name;
    std::string status;
    std::string risk;
    std::vector<std::string> actionable_fields;
    std::vector<SemanticEvent> events;
    std::string conclusion;
    bool action;
  };
  // Added and removed rows are actions whatever their risk, and unchanged rows are not, even at
  // КРИТИЧНО. A changed row is ruled out by СЛЕДСТВИЕ, ИНФО or an empty risk. An unknown risk word
  // needs a reason: an actionable field with a non-empty name, or an actionable event. ВНИМАНИЕ
  // needs neither, but a conclusion that the change can be ignored still rules the row out.
  const std::vector<Case> cases = {
      {"added without risk", "added", "", {}, {}, "", true},
      {"removed", "removed", "ИНФО", {}, {}, "", true},
      {"unchanged", "unchanged", "КРИТИЧНО", {"Масса"}, {}, "", false},
      {"changed, consequence", "changed", "СЛЕДСТВИЕ", {"Масса"}, {}, "", false},
      {"changed, info", "changed", " инфо ", {"Масса"}, {}, "", false},
      {"changed, no risk", "changed", "", {"Масса"}, {}, "", false},
      {"changed, unknown risk without reasons", "changed", "ТОЧНОСТЬ", {}, {}, "", false},
      {"changed, unknown risk, actionable field", "changed", "ТОЧНОСТЬ", {"Масса"}, {}, "", true},
      {"changed, unknown risk, only empty field names", "changed", "ТОЧНОСТЬ", {""}, {}, "", false},
      {"changed, unknown risk, actionable event", "changed", "ТОЧНОСТЬ", {}, {event("Вес", true, 2)}, "", true},
      {"changed, attention", "changed", "ВНИМАНИЕ", {}, {}, "Вес вырос", true},
      {"changed, attention, no impact", "changed", "ВНИМАНИЕ", {}, {}, "Можно игнорировать", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportRow row = row_with(c.status, c.risk);
    row.actionable_changed_fields = c.actionable_fields;
    row.changed_fields = c.actionable_fields;
    row.semantic_events = c.events;
    row.conclusion = c.conclusion;
    // The blocks text is the same for all cases, so it cannot be what makes their results differ.
    row.blocks = "2·Масса";
    EXPECT_EQ(_is_action_row_for_management(row), c.action);
  }
}

TEST(ReportRowRulesTest, ManagementFields) {
  using Changed = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::vector<std::string> fields;
    // No rows given and rows without changed fields are different inputs, so the absence needs a
    // state of its own; it is passed on as a null pointer.
    std::optional<std::vector<std::vector<std::string>>> changed;  // per row; none: no rows given
    std::vector<std::string> result;
  };
  // A per-unit field gives way to its total. When rows are given, it also goes if no row changed
  // it; fields that are not per unit stay either way. If the rows name no changed field at all,
  // this second filter is off and both fields remain. Changed(1), with round brackets, is one row
  // with an empty list. Repeats are found by field key, and the first spelling stays.
  const std::vector<Case> cases = {
      {"per-unit mass beside its total", {"Масса 1 шт., кг", "Масса всего, кг", "Марка"}, std::nullopt,
       {"Масса всего, кг", "Марка"}},
      {"only changed per-unit fields stay", {"Площадь покрытия 1 шт, м²", "Длина"}, Changed{{"Длина"}}, {"Длина"}},
      {"no changed field at all", {"Площадь покрытия 1 шт, м²", "Длина"}, Changed(1),
       {"Площадь покрытия 1 шт, м²", "Длина"}},
      {"repeats by field key", {"Масса", " масса ", "Всего ёмкостей", "всего емкостей"}, std::nullopt,
       {"Масса", "Всего ёмкостей"}},
      {"a changed per-unit field without total", {"Масса 1 шт", "Длина"}, Changed{{"Масса 1 шт"}}, {"Масса 1 шт", "Длина"}},
      {"both per-unit forms", {"Масса на 1 шт, кг", "Масса за 1 шт, кг", "Масса всего, кг"}, std::nullopt,
       {"Масса всего, кг"}},
      {"excluded and empty names", {"№", "", "Марка"}, std::nullopt, {"Марка"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ReportRow> rows;
    if (c.changed) {
      for (const auto& names : *c.changed) {
        ReportRow r = row_with("changed", "ВЫСОКИЙ");
        r.changed_fields = names;
        rows.push_back(r);
      }
    }
    // Taken only after the rows are complete, because push_back may move them.
    const ReportRows ptrs = pointers(rows);
    EXPECT_EQ(_management_compare_fields(c.fields, c.changed ? &ptrs : nullptr), c.result);
  }
}

// ---- Summary sheet change items ------------------------------------------------------------------------

TEST(ReportSummaryItemsTest, GroupsTextsOrderAndLimit) {
  // Unlike the field key, this cleaning also folds inner blanks and line breaks into one space,
  // and it keeps the case.
  EXPECT_EQ(_clean_field_name_for_summary("  Масса\n 1 шт "), "Масса 1 шт");
  EXPECT_EQ(_clean_field_name_for_summary(""), "");

  // The first three rows form one group, because the suffix "(#n)" is not part of the mark. The
  // removed Б-1 stays apart by its status, and the two rows without a mark share a group. Eight
  // rows thus give 3 + 1 + 2 + 1 + 1, five items.
  std::vector<ReportRow> rows = {row_with("added", "ВНИМАНИЕ", "Б-1"), row_with("added", "ВЫСОКИЙ", "Б-1  (#2)"),
                                 row_with("added", "", "Б-1  (#3)"),   row_with("removed", "ВЫСОКИЙ", "Б-1"),
                                 row_with("added", "", ""),             row_with("added", "", ""),
                                 row_with("changed", "КРИТИЧНО", "Б-9"), row_with("changed", "ТОЧНОСТЬ", "Б-8")};
  rows[3].key = "Б-1 | 4";
  rows[6].conclusion = std::string(240, 'x');
  // One character over the limit of 240. The short field text set on the next line is then used in
  // place of the conclusion.
  rows[7].conclusion = std::string(241, 'y');
  rows[7].changed_fields_short = "Масса";
  const auto [items, hidden] = _summary_items_for_display(pointers(rows));
  EXPECT_EQ(hidden, 0);
  ASSERT_EQ(items.size(), 5u);
  // КРИТИЧНО, then ВЫСОКИЙ with the larger group first, then no risk, then the unknown word.
  EXPECT_EQ(items[0].display_key, "Б-9");
  EXPECT_EQ(items[0].summary, std::string(240, 'x'));
  EXPECT_EQ(items[1].display_key, "Б-1");
  EXPECT_EQ(items[1].count, 3);
  // The group takes the highest risk among its rows, which here are ВНИМАНИЕ, ВЫСОКИЙ and none.
  EXPECT_EQ(items[1].risk, "ВЫСОКИЙ");
  EXPECT_EQ(items[1].summary, "Добавлено позиций: 3");
  EXPECT_EQ(items[1].status_ru, "Добавлено");
  // A single row shows its full key, which tells it apart from the group of added rows with the
  // same mark.
  EXPECT_EQ(items[2].display_key, "Б-1 | 4");
  EXPECT_EQ(items[2].summary, "Позиция удалена");
  EXPECT_EQ(items[3].display_key, "Позиции без марки");
  EXPECT_EQ(items[3].count, 2);
  EXPECT_EQ(items[4].display_key, "Б-8");
  EXPECT_EQ(items[4].summary, "Масса");
  // Without the short field text, the long conclusion is used after all, cut to 240 characters and
  // closed with an ellipsis.
  rows[7].changed_fields_short.clear();
  EXPECT_EQ(_summary_change_text(rows[7]), std::string(240, 'y') + "…");
  EXPECT_EQ(_summary_change_text(row_with("changed", "")), "");

  std::vector<ReportRow> many;
  for (int i = 0; i < 25; ++i) many.push_back(row_with("changed", "ВЫСОКИЙ", "М-" + std::to_string(i)));
  const auto [first20, rest] = _summary_items_for_display(pointers(many));
  EXPECT_EQ(first20.size(), 20u);
  // The marks differ, so 25 rows give 25 items: 20 are returned and the remaining five are only
  // counted.
  EXPECT_EQ(rest, 5);
}

// ---- Information reasons and block names ---------------------------------------------------------------

TEST(ReportInformationTest, ConclusionsBlockNamesAndReasons) {
  testing::use_temp_field_semantics_dir();
  // Label and field name are the same and the events are non-actionable, so the cases differ only
  // in names and priorities.
  const auto changes_labelled = [](const std::vector<std::pair<std::string, int>>& labels) {
    std::vector<FieldChange> out;
    for (const auto& [label, priority] : labels) {
      FieldChange c;
      c.field = label;
      c.semantic_event = event(label, false, 1, "", priority);
      out.push_back(c);
    }
    return out;
  };
  const std::string prefix = "Информационные изменения без влияния на производство / закупку / монтаж";
  // An empty list does not count as non-actionable. This agrees with the row model, where a
  // changed row without changes is still analysed.
  EXPECT_FALSE(_all_changes_non_actionable({}));
  EXPECT_TRUE(_all_changes_non_actionable(changes_labelled({{"Примечание", 80}})));
  // Names are ordered by priority, smaller first: 20 comes before 80 although it was given second.
  EXPECT_EQ(_non_actionable_summary(changes_labelled({{"Примечание", 80}, {"Номер чертежа", 20}})),
            prefix + ": Номер чертежа, Примечание.");
  // Four names are shown and the other two are counted.
  EXPECT_EQ(_non_actionable_summary(changes_labelled({{"А", 70}, {"Б", 70}, {"В", 70}, {"Г", 70}, {"Д", 70}, {"Е", 70}})),
            prefix + ": А, Б, В, Г (+2).");
  EXPECT_EQ(_non_actionable_summary(changes_labelled({{"Ёмкость", 70}, {"емкость", 70}})), prefix + ": Ёмкость.");
  EXPECT_EQ(_non_actionable_summary({}), prefix + ".");

  struct BlockCase {
    const char* name;
    std::optional<SemanticEvent> event;
    std::optional<int> block_id;
    std::string block_name;
  };
  // A quantity group, a meta group or a quantity label decides the name even though block_id says
  // 3. Otherwise the block number does, also when there is no event. No number, 0 and 6 give an
  // empty name.
  const std::vector<BlockCase> blocks = {
      {"quantity group", event("Кол-во", false, 1, "quantity"), 3, "Количество"},
      {"meta group", event("ID", false, 1, "meta"), 3, "Документация"},
      {"a quantity label", event("КОЛ-ВО, шт", true, 1, "identity"), 3, "Количество"},
      {"weight event", event("Вес", true, 2, "weight"), 2, "Масса"},
      {"no event", std::nullopt, 4, "Покрытие"},
      {"block 1 otherwise", event("Марка", true, 1, "identity"), 1, "Документация"},
      {"no block", std::nullopt, std::nullopt, ""},
      {"block 0", std::nullopt, 0, ""},
      {"block 6", std::nullopt, 6, ""},
  };
  for (const BlockCase& c : blocks) {
    SCOPED_TRACE(c.name);
    ReportFieldChange fc;
    fc.semantic_event = c.event;
    fc.block_id = c.block_id;
    // The second argument is the same for all cases, so the differing names come from the change
    // itself.
    EXPECT_EQ(_display_block_name_for_field_change(fc, "любое"), c.block_name);
  }

  // An actionable event gives no reason, so rows[0] counts only its drawing number. A row with
  // just an unnamed event counts under a general reason, while the blank label in rows[5] adds
  // nothing beside the named one. Rows without events are judged by their changed fields: rows[2]
  // gives its two reference names and skips "Масса", and rows[3], with nothing else to name, gets
  // the documentation reason.
  std::vector<ReportRow> rows(6);
  rows[0].semantic_events = {event("Вес", true, 2), event("Номер чертежа", false)};
  rows[1].semantic_events = {event("", false)};
  rows[2].changed_fields = {"Номер чертежа КМД", "Масса", "Версия  модели"};
  rows[3].changed_fields = {"Масса"};
  rows[4].semantic_events = {event("Примечание", false)};
  rows[5].semantic_events = {event("  ", false), event("Номер чертежа", false)};
  // The highest count comes first; equal counts keep the order in which the reasons first appear
  // in the rows.
  EXPECT_EQ(_information_reason_counts(pointers(rows)),
            (std::vector<std::pair<std::string, int>>{{"Номер чертежа", 2},
                                                      {"Информационное поле", 1},
                                                      {"Номер чертежа КМД", 1},
                                                      {"Версия модели", 1},
                                                      {"Документационные / справочные поля", 1},
                                                      {"Примечание", 1}}));
  EXPECT_TRUE(_information_reason_counts({}).empty());
}

}  // namespace
}  // namespace zelpan::excel_report
