/*
 * Turns the first worksheet of a workbook into MarkItem records with a built-in keyword table.
 * parse_file runs the static steps in a set order: load the sheet, find the header rows, join
 * their texts, bind columns, find the first data row, then make one pass over the rows. Each step
 * passes its result on by value, and only parse_file writes the public result fields.
 * ColumnBinding links the two halves: the header steps fill it, and extract_fields reads cells
 * through its keys without looking at a header again. The tests for filled cells, numbering rows
 * and data rows come from UniversalExcelParser, so a change there shifts both readers.
 */
#include "parser/excel_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"
#include "xlsx/reader.h"

namespace zelpan {

namespace {

using UEP = UniversalExcelParser;

// One field of the column table: the words its header must hold (and the sub-header word, when given); a
// second set of words tried only when the first finds nothing.
struct ColumnRule {
  std::string_view key;
  // Compared with header text that has been through norm, so new words must be written in the form
  // norm yields. Unused places stay empty and match anything.
  std::array<std::string_view, 3> must;
  // Tells apart columns that share their main words: both net weight columns hold "вес" and
  // "нетто", and only "1 шт" or "всех" separates them.
  std::string_view must_sub;
  // Tried without must_sub, and only when its first place is filled.
  std::array<std::string_view, 3> then_must;
};

// "dp" and "ral" are Latin, the "s" of "s[м2]" too; "№" is U+2116. Fields never compete for a column.
constexpr std::array<ColumnRule, 19> kColumnRules = {{
    {"mark", {"марка"}, {}, {}},
    {"dp", {"dp"}, {}, {}},
    {"quantity", {"кол-во"}, {}, {"количество"}},
    {"number", {"№"}, {}, {}},
    {"axis", {"ряд/ось"}, {}, {"ось"}},
    {"element_name", {"название"}, {}, {}},
    {"dimensions", {"габарит"}, {}, {}},
    {"main_profile", {"главный", "профиль"}, {}, {}},
    {"sheet_number", {"номер", "листа"}, {}, {}},
    {"drawing_number", {"номер", "чертежа"}, {}, {"обозначение", "чертежа"}},
    {"revision", {"ревизия"}, {}, {}},
    {"weight_total_1", {"вес", "нетто"}, "1 шт", {}},
    {"weight_total_all", {"вес", "нетто"}, "всех", {}},
    {"total_weight_total_1", {"вес", "итого", "сваркой"}, "1 шт", {}},
    {"total_weight_total_all", {"вес", "итого", "сваркой"}, "всех", {}},
    {"coating_type", {"тип", "лкп"}, {}, {}},
    {"ral_color", {"ral"}, {}, {}},
    {"area_total_all", {"s[м2]", "общая"}, "всех", {}},
    {"akz_area_total_all", {"s[м2]", "акз"}, "всех", {}},
}};

// An empty word counts as held, so a set of three empty words accepts every header. Callers must
// not pass such a set when they mean "no rule".
bool holds_all(std::string_view text, const std::array<std::string_view, 3>& words) {
  return std::all_of(words.begin(), words.end(), [&](std::string_view w) { return w.empty() || contains(text, w); });
}

// The lowest column whose header holds every word (and the sub word when given); none when no column does.
std::optional<std::int64_t> find(const HeaderMap& header_map, const std::array<std::string_view, 3>& must,
                                 std::string_view must_sub) {
  // Returning at the first match gives the lowest column because the header map is in ascending
  // column order.
  for (const HeaderColumn& hc : header_map) {
    const std::string t = UEP::norm(Value(hc.text));
    if (holds_all(t, must) && (must_sub.empty() || contains(t, must_sub))) return hc.column;
  }
  return std::nullopt;
}

// Cells 1 to n of a loaded row.
SheetRow row_prefix(const xlsx::LoadedSheet& sheet, std::int64_t row, std::int64_t n) {
  SheetRow out;
  // The clamp matters for a negative n, which would turn into a huge size in the cast.
  out.reserve(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  for (std::int64_t c = 1; c <= n; ++c) out.push_back(sheet.cell(row, c));
  return out;
}

// The per-item weight P and the total weight T of a row: each from its own column when filled, else
// derived from the other through the quantity.
void put_weights(FieldMap& fields, std::string_view per_item_key, std::string_view total_key, const Value& per_item,
                 const Value& total, double qty) {
  // A filled cell is stored as read, even as text, and is not checked against the other weight.
  // With only a total of 120 and a quantity of 4, the per-item weight becomes 30.0. With a
  // quantity of 0 or one that does not read, nothing can be derived and 0.0 is stored.
  if (UEP::has_value(per_item)) {
    fields.set(std::string(per_item_key), per_item);
  } else if (UEP::has_value(total) && qty > 0) {
    fields.set(std::string(per_item_key), Value(ExcelParser::to_float(total) / qty));
  } else {
    fields.set(std::string(per_item_key), Value(0.0));
  }
  // The mirror case: a per-item weight of 30 and a quantity of 4 give a total of 120.0. It tests
  // the source cell, not the value stored above, so a derived weight is never derived from again.
  if (UEP::has_value(total)) {
    fields.set(std::string(total_key), total);
  } else if (UEP::has_value(per_item) && qty > 0) {
    fields.set(std::string(total_key), Value(ExcelParser::to_float(per_item) * qty));
  } else {
    fields.set(std::string(total_key), Value(0.0));
  }
}

}  // namespace

// An unknown key and a known key without a column give the same answer, so callers need only one
// test.
std::optional<std::int64_t> ExcelParser::ColumnBinding::column(const std::string& key) const {
  const std::optional<std::int64_t>* col = columns.find(key);
  return col ? *col : std::nullopt;
}

const MarkItemList& ExcelParser::parse_file(const std::filesystem::path& file_path, std::string_view revision_name) {
  // The returned reference is to this member, so the next parse replaces what an earlier caller
  // still sees through it.
  items = MarkItemList();
  errors.clear();
  detected.clear();
  sheet_name.reset();
  headers.clear();
  const std::string rev(revision_name);

  // The bad_alloc handler has to stand before the general one: bad_alloc is itself a
  // std::exception and would otherwise be reported with its what() text.
  try {
    xlsx::LoadedSheet sheet;
    {
      // Loaded whole, then released: no file stays open while the rows are read.
      const std::unique_ptr<xlsx::Workbook> workbook = xlsx::Workbook::open(file_path);
      const std::unique_ptr<xlsx::Worksheet> worksheet = workbook->first_worksheet();
      sheet_name = worksheet->title();
      sheet = worksheet->load();
    }

    const HeaderRows header_rows = find_header_rows(sheet);
    if (!header_rows.header_row) {
      errors.push_back(rev + ": не найдена строка шапки (Марка/DP/Кол-во).");
      return items;
    }
    const HeaderMap header_map = build_header_map(sheet, *header_rows.header_row, header_rows.sub_row);
    const ColumnBinding binding = resolve_columns(header_map);
    // Must follow the order of header_map: the raw cells below pair header j with
    // column_values[j].
    for (const HeaderColumn& hc : header_map) headers.push_back(hc.text);
    for (const auto& [key, col] : binding.columns) {
      if (col) detected.set(key, xlsx::column_letter(*col));
    }

    // The search starts under the lower header row: with the header in row 5 and a sub-header in
    // row 6 it starts at row 7, without a sub-header at row 6.
    const std::int64_t start = find_data_start(sheet, header_rows.sub_row.value_or(*header_rows.header_row) + 1);
    const auto header_table = std::make_shared<const HeaderTable>(headers);
    const std::optional<std::int64_t> mark_col = binding.column("mark");
    std::vector<Value> column_values(header_map.size());
    std::int64_t empty_run = 0;
    for (std::int64_t r = start; r <= sheet.max_row(); ++r) {
      if (row_is_empty(sheet, r)) {
        // Only consecutive empty rows count, and the one that reaches the limit ends the read, so
        // whatever stands below it is not seen.
        if (++empty_run >= EMPTY_TAIL_LIMIT) break;
        continue;
      }
      // Reset before the mark is tested, so a filled row without a usable mark also breaks the run
      // of empty rows.
      empty_run = 0;
      // With no mark column bound, cell gives an empty value and every row is skipped here.
      if (!is_data_mark(cell(sheet, r, mark_col))) continue;
      for (std::size_t j = 0; j < header_map.size(); ++j) column_values[j] = sheet.cell(r, header_map[j].column);
      RawFields raw = RawFields::from_columns(header_table, column_values);
      const FieldMap fields = extract_fields(sheet, r, binding);
      const Value* mark = fields.find("mark");
      // The test above looked at the cell as read; this one looks at the mark after norm_mark,
      // which is what the item will carry.
      if (mark && !(mark->is_text() && mark->as_text().empty())) {
        items.push_back(std::make_shared<const MarkItem>(fields, r, std::move(raw)));
      }
    }
  } catch (const std::bad_alloc&) {
    // The library's own text says nothing to the user.
    errors.push_back(rev + ": ошибка загрузки файла: недостаточно памяти для чтения книги");
  } catch (const std::exception& e) {
    errors.push_back(rev + ": ошибка загрузки файла: " + e.what());
  }
  return items;
}

HeaderRows ExcelParser::find_header_rows(const xlsx::LoadedSheet& sheet) {
  const std::int64_t last_row = std::min(sheet.max_row(), HEADER_SCAN_ROWS);
  const std::int64_t last_col = std::min(sheet.max_column(), HEADER_SCAN_COLS);
  for (std::int64_t r = 1; r <= last_row; ++r) {
    // The words are sought in the joined text of the row, so they may stand in different cells and
    // in any order.
    const std::string text = UEP::norm(Value(row_text(sheet, r, last_col)));
    if (!contains(text, "марка") || !contains(text, "dp")) continue;
    if (!contains(text, "кол-во") && !contains(text, "количество")) continue;
    HeaderRows found;
    found.header_row = r;
    // The row beneath is the sub-header row unless it is already data: a one-row header keeps its first
    // data row.
    if (r + 1 <= sheet.max_row() && !UEP::looks_like_data_row_values(sheet.row_values(r + 1))) found.sub_row = r + 1;
    return found;
  }
  return {};
}

HeaderMap ExcelParser::build_header_map(const xlsx::LoadedSheet& sheet, std::int64_t main_row,
                                        std::optional<std::int64_t> sub_row) {
  const SheetRow main = sheet.row_values(main_row);
  // An empty row stands in for a missing sub-header, leaving the main texts alone to form the map.
  const SheetRow sub = sub_row ? sheet.row_values(*sub_row) : SheetRow();
  return UEP::build_header_map_from_rows(main, sub);
}

ExcelParser::ColumnBinding ExcelParser::resolve_columns(const HeaderMap& header_map) {
  ColumnBinding binding;
  for (const ColumnRule& rule : kColumnRules) {
    std::optional<std::int64_t> col = find(header_map, rule.must, rule.must_sub);
    // The check of the first word keeps a rule without an alternative from searching with an empty
    // set, which would match the first header.
    if (!col && !rule.then_must.front().empty()) col = find(header_map, rule.then_must, {});
    // Without a "№" column the running number is read from the first column.
    if (!col && rule.key == "number") col = 1;
    // Stored even when no column was found, so the binding holds every key of the table in table
    // order.
    binding.columns.set(std::string(rule.key), col);
  }
  for (const HeaderColumn& hc : header_map) {
    const std::string t = UEP::norm(Value(hc.text));
    if (contains(t, "грунт") && contains(t, "всех") && contains(t, "s[м2]")) {
      // Every matching column is gathered, not just the first, because extract_fields adds their
      // cells up.
      binding.primer_area_total_all__many.push_back(hc.column);
    }
  }
  return binding;
}

std::int64_t ExcelParser::find_data_start(const xlsx::LoadedSheet& sheet, std::int64_t start_row) {
  std::int64_t r = start_row;
  while (r <= sheet.max_row() && looks_like_numbers_row(sheet, r)) ++r;
  // If numbering rows start at 7 and 8, the data starts at 9. If they run to the end of the sheet,
  // the start row is returned and the mark test decides on each row.
  return r > sheet.max_row() ? start_row : r;
}

bool ExcelParser::looks_like_numbers_row(const xlsx::LoadedSheet& sheet, std::int64_t row) {
  return UEP::looks_like_numbers_row_values(row_prefix(sheet, row, std::min(sheet.max_column(), NUMBERING_TEST_COLS)));
}

FieldMap ExcelParser::extract_fields(const xlsx::LoadedSheet& sheet, std::int64_t row, const ColumnBinding& binding) {
  // Gives a reference into the sheet or to the shared empty value of cell, so it must not outlive
  // the sheet.
  auto value = [&](const char* key) -> const Value& { return cell(sheet, row, binding.column(key)); };
  FieldMap fields;
  // Exactly twenty keys are set below; raise this when adding one.
  fields.reserve(20);
  for (const char* key : {"number", "dp", "axis"}) fields.set(key, value(key));
  fields.set("mark", Value(MarkItem::norm_mark(value("mark"))));
  for (const char* key :
       {"element_name", "dimensions", "main_profile", "sheet_number", "drawing_number", "revision", "quantity"}) {
    fields.set(key, value(key));
  }
  const double qty = to_float(value("quantity"));
  // In the binding, the suffix "_1" means the per-item column and "_all" the total; in the item,
  // the plain "weight_total" is the total.
  put_weights(fields, "weight_per_item", "weight_total", value("weight_total_1"), value("weight_total_all"), qty);
  put_weights(fields, "total_weight_per_item", "total_weight_total", value("total_weight_total_1"),
              value("total_weight_total_all"), qty);
  fields.set("coating_type", value("coating_type"));
  fields.set("ral_color", value("ral_color"));
  for (const auto& [key, source] :
       {std::pair{"area_total", "area_total_all"}, std::pair{"akz_area_total", "akz_area_total_all"}}) {
    const Value& v = value(source);
    // Only a blank area becomes 0.0; other content is kept as read.
    fields.set(key, is_blank(v) ? Value(0.0) : v);
  }
  double primer = 0.0;
  for (const std::int64_t col : binding.primer_area_total_all__many) {
    const Value& v = sheet.cell(row, col);
    // Cells of 12.5 and 7.5 give 20.0; text that does not read adds 0.0, and a sheet without such
    // columns gives 0.0.
    if (UEP::has_value(v)) primer += to_float(v);
  }
  fields.set("primer_area_total", Value(primer));
  return fields;
}

const Value& ExcelParser::cell(const xlsx::LoadedSheet& sheet, std::int64_t row, std::optional<std::int64_t> col) {
  // Static, because the function returns a reference and needs an empty value that outlives the
  // call.
  static const Value kNone;
  if (!col || *col <= 0) return kNone;
  return sheet.cell(row, *col);
}

bool ExcelParser::row_is_empty(const xlsx::LoadedSheet& sheet, std::int64_t row) {
  // Cells beyond the scan width are not looked at, so a row filled only there counts as empty.
  const std::int64_t last = std::min(sheet.max_column(), HEADER_SCAN_COLS);
  for (std::int64_t c = 1; c <= last; ++c) {
    if (UEP::has_value(sheet.cell(row, c))) return false;
  }
  return true;
}

std::string ExcelParser::row_text(const xlsx::LoadedSheet& sheet, std::int64_t row, std::int64_t max_cols) {
  return UEP::row_text_values(row_prefix(sheet, row, max_cols), max_cols);
}

// The same reading as an item's own number fields.
double ExcelParser::to_float(const Value& v) { return MarkItem::parse_float(v); }

bool ExcelParser::is_data_mark(const Value& v) {
  if (!UEP::has_value(v)) return false;
  const std::string text = to_text(v);
  const std::string_view s = trim(text);
  for (std::size_t pos = 0; pos < s.size();) {
    // decode_utf8 moves pos past the character it reads, which is why the loop has no step of its
    // own. "К-12" is a mark, "12" is not.
    const char32_t cp = decode_utf8(s, pos);
    if ((cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') || (cp >= U'\u0410' && cp <= U'\u044F')) return true;
  }
  return false;
}

}  // namespace zelpan
