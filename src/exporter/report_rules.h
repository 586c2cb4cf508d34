// Field, value and row rules of the comparison workbook: how it compares header names and cell values,
// which changes and columns it shows, how it reads item fields and masses, which rows are revision-only,
// reference or informational, which rows need action, which fields the management sheets show, the change
// items of the summary sheet and the wording of informational changes.
//
// Pure functions over constant tables: they keep no state, write nothing and log nothing; safe from any
// thread. Header names are compared by field key (`_field_key`) or by exact text, as each rule says.
// Every value the workbook compares or writes first goes through `_coerce_excel_value`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "comparator/bom_comparator.h"
#include "core/value.h"
#include "exporter/report_records.h"
#include "models/bom_item.h"

namespace zelpan::excel_report {

// ---- Vocabulary ---------------------------------------------------------------------------------------

struct StatusWord {
  std::string_view status;
  std::string_view word;
};
inline constexpr std::array<StatusWord, 4> _STATUS_RU = {{
    {"changed", "Изменено"},
    {"added", "Добавлено"},
    {"removed", "Удалено"},
    {"unchanged", "Без изменений"},
}};
// The word of a status, or none for a status outside the table.
std::optional<std::string_view> status_ru(std::string_view status);

// Names of the five impact blocks (1 to 5); the colours are in report_cells.h.
inline constexpr std::array<std::string_view, 5> _BLOCK_NAMES = {"Документация", "Масса", "Переработка", "Покрытие",
                                                                 "Огнезащита"};
// The name of block `block_id`, or none outside 1 to 5.
std::optional<std::string_view> block_name(int block_id);

// Risk words in their order, gravest first.
inline constexpr std::array<std::string_view, 6> kRiskOrder = {"КРИТИЧНО", "ВЫСОКИЙ", "СРЕДНИЙ",
                                                               "ВНИМАНИЕ", "ИНФО",    "СЛЕДСТВИЕ"};

inline constexpr std::array<std::string_view, 1> _FIELD_REPORT_EXCLUDE_EXACT = {"№"};
inline constexpr std::array<std::string_view, 3> _ZERO_EQUIVALENT_FIELD_EXACT = {
    "coating system1 qty (mq)", "coating system2 qty (mq)", "painting qty (mq)"};
inline constexpr std::array<std::string_view, 21> _PRODUCTION_HIDE_EXACT = {
    "abs assembly draw",    "abs assembly draw rev.",    "abs assembly node", "abs block draw",
    "abs block draw rev.",  "abs block node",            "abs eblock draw",   "abs eblock draw rev.",
    "abs eblock node",      "abs subassembly draw",      "abs subassembly draw rev.",
    "abs subassembly node", "abs workpack node",         "am_rev",            "assembly mainpart guid",
    "assembly mark guid",   "blm_number",                "payitem",           "rev_type",
    "sisd no",              "№"};
inline constexpr std::array<std::string_view, 15> _PRODUCTION_CONTEXT_EXACT = {
    "ident code",
    "lenght(mm)",
    "length(mm)",
    "mark",
    "material description detail",
    "painting qty (mq)",
    "painting system / coating system1 / coating system2",
    "painting system / coating system1 /coating system2",
    "position",
    "qty",
    "shop drawing name",
    "shop drawing revision number",
    "sp drawing name",
    "sp drawing revision number",
    "weight(kg)"};
inline constexpr std::array<std::string_view, 5> _DOC_REVISION_FIELD_TOKENS = {"rev", "revision", "рев", "version",
                                                                              "версия"};
inline constexpr std::array<std::string_view, 11> _SUMMARY_REFERENCE_FIELD_TOKENS = {
    "чертеж", "drawing", "документ", "documentation", "спецификац", "specification",
    "ссылка", "link",    "revision", "version",       "версия"};
inline constexpr std::array<std::string_view, 5> _SUMMARY_REFERENCE_FIELD_EXACT = {
    "Длина главного элемента [м]", "Вес 1п/м для профилей / фактич. вес лист. эл-ов",
    "Вес 1п/м для профилей/ фактич. вес лист. эл-ов", "Вес 1п/м отправочной марки", "Тип конструкции"};
inline constexpr std::array<std::string_view, 7> _SUMMARY_NO_IMPACT_TOKENS = {
    "существенных изменений не выявлено", "практически идентич", "на параметры конструкции не влияет",
    "на параметры позиции не влияет",     "на производство не влияет", "можно игнорировать",
    "достаточно обновить документацию"};
inline constexpr std::array<std::string_view, 5> _SUMMARY_DOC_ONLY_TOKENS = {
    "только документац", "документацион", "обновить документац", "обновлена документац", "обновление документац"};

// ---- Text, field keys and values ----------------------------------------------------------------------

// The text of a value: none gives "", anything else its text form.
std::string value_text(const Value& v);
// A value that tests false (none, "", zero, false) gives ""; any other its text form, trimmed.
std::string _norm(const Value& v);
// The report's field key: `_norm`, lower case, every "ё" as "е"; inner blanks untouched.
std::string _field_key(const Value& name);
std::string _field_key(std::string_view name);
inline std::string _field_key(const std::string& name) { return _field_key(std::string_view(name)); }
inline std::string _field_key(const char* name) { return _field_key(std::string_view(name)); }

// An integer or a finite double; never a boolean. A value that is not finite is no number anywhere in
// the report: it neither reaches a cell as a number nor a sort key.
bool _is_number(const Value& v);
// Reads a value as a finite double: numbers as they are, texts in the plain decimal grammar (blanks around
// allowed, a point as the separator); none otherwise. Booleans read as 0 and 1.
std::optional<double> to_finite_double(const Value& v);

// None for an empty cell or a lone "-"; numbers, booleans and date-times unchanged; a text trimmed, one
// leading apostrophe dropped, then an integer or a decimal when its compact form (no blanks, no no-break
// spaces) is "-?digits" or "-?digits[.,]digits"; otherwise the trimmed text. An integer-looking text of
// more than 15 significant digits stays text: as a number it would lose digits. A double that is not
// finite becomes its text.
Value _coerce_excel_value(const Value& v);

// The display text: "" for none; a double within 1e-9 of a whole number as that number's digits, another
// with six decimals and trailing zeros cut; anything else its text form, trimmed.
std::string _stringify(const Value& v);

bool _is_zeroish(const Value& value);
bool _field_uses_zero_as_empty(std::string_view field_name);
bool _is_report_excluded_field(std::string_view field_name);
bool _is_production_hidden_field(std::string_view field_name);
bool _is_production_context_field(std::string_view field_name);

// Both none, or two numbers within 0.001 (inclusive), or equal display texts.
bool _same_value(const Value& old_value, const Value& new_value);
// `_same_value`, and in the zero-as-empty columns none equals a zero-ish value.
bool _same_field_value(std::string_view field_name, const Value& old_value, const Value& new_value);
// A named, not excluded field whose two values differ as the report compares them.
bool _is_visible_field_change(std::string_view field_name, const Value& old_value, const Value& new_value);

// The compared fields (in their order, once by exact text) that changed visibly in a changed row.
std::vector<std::string> _changed_compare_fields(const ReportRows& rows_data,
                                                 const std::vector<std::string>& compare_fields);
// The source columns of the action sheet: key columns, then context columns, then changed columns; each
// field key once; never a hidden column.
std::vector<std::string> _select_production_headers(const std::vector<std::string>& source_headers,
                                                    const std::vector<std::string>& key_fields,
                                                    const std::vector<std::string>& compare_fields);

// Rev02 minus Rev01 rounded to 6 places when both are numbers; none otherwise.
std::optional<double> _calc_delta(const Value& old_value, const Value& new_value);

// The sort key of a row: (risk rank of the word as stored, minus the absolute weight change, mark text).
std::tuple<int, double, std::string> _priority_rank(const ReportRow& row);

// ---- Items, headers and weights -----------------------------------------------------------------------

// Every header of the items once (exact text), in first-seen order: each item's raw headers, or the keys
// of its raw fields when it has no header list.
std::vector<std::string> _collect_headers(const ItemList& items);
// The lists in order without empty names and without repeats by field key (the first form stays).
std::vector<std::string> _merge_headers(const std::vector<const std::vector<std::string>*>& lists);
// The Rev01 headers (in order, repeats kept) that Rev02 has too and that are no key fields (exact text).
std::vector<std::string> _ordered_common_fields(const std::vector<std::string>& rev01_headers,
                                                const std::vector<std::string>& rev02_headers,
                                                const std::vector<std::string>& key_fields);

// The raw cell under exactly that header (even when it is none), else under the first header with the
// same field key, else the item's attribute of that name; none for a null item or an empty name.
Value _get_raw_field(const BomItem* item, std::string_view field_name);
// The display texts of the key fields' values, empty ones left out, joined by " | ".
std::string _make_key_display(const BomItem* item, const std::vector<std::string>& key_fields);

// The item's mass in kg: the first of total_weight_total and weight_total that reads as a number other
// than 0 (as a double); a value that does not read is returned as it is; none when neither gives one.
Value _resolve_weight(const BomItem* item);
// The sum of the items' masses in kg; a mass that does not read as a number is skipped.
double _sum_weight(const ItemList& items);

struct WeightDisplay {
  std::string unit;    // "кг" or "т"
  double value = 0.0;  // in that unit
  std::string number_format;
};
// Tonnes from |kg| >= 1000, else kilograms; "+0.000;-0.000;0.000" for a difference, else "0.000".
WeightDisplay _weight_display_spec(const Value& weight_kg, bool delta = false);

// ---- Revision-only, reference and informational rows --------------------------------------------------

// The labels of the changes' events (at most six, then " (+n)"), else their field names likewise.
std::string _short_changed_fields(const std::vector<FieldChange>& changes);
bool _is_revision_only_field(std::string_view field_name);
bool _is_revision_only_row(const ReportRow& row);
bool _is_summary_reference_field(std::string_view field_name);
bool _is_non_actionable_summary_row(const ReportRow& row);

// ---- Action rows and management fields ----------------------------------------------------------------

int _risk_sort_value(std::string_view risk);
std::string _max_risk(const std::vector<std::string>& risks);
bool _is_action_row_for_management(const ReportRow& row);
std::string _collapse_field_qualifiers(std::string_view field_name);
bool _is_per_unit_field(std::string_view field_name);
bool _is_total_field(std::string_view field_name);
// `rows` null means "no rows given".
std::vector<std::string> _management_compare_fields(const std::vector<std::string>& fields,
                                                    const ReportRows* rows = nullptr);

// ---- Summary sheet change items -----------------------------------------------------------------------

std::string _clean_field_name_for_summary(std::string_view field_name);
std::string _summary_change_text(const ReportRow& row);
std::string _summary_group_key(const ReportRow& row);
// At most `max_items` items and the number left out.
std::pair<std::vector<SummaryChangeItem>, int> _summary_items_for_display(const ReportRows& rows,
                                                                          int max_items = 20);

// ---- Informational changes ----------------------------------------------------------------------------

bool _all_changes_non_actionable(const std::vector<FieldChange>& changes);
std::string _non_actionable_summary(const std::vector<FieldChange>& changes);
// `field_name` is accepted and does not change the result.
std::string _display_block_name_for_field_change(const ReportFieldChange& fc, std::string_view field_name);
std::vector<std::pair<std::string, int>> _information_reason_counts(const ReportRows& rows);

}  // namespace zelpan::excel_report
