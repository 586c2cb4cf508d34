/*
 * Reads a BOM workbook as a profile describes it and keeps each accepted row as a compact
 * UniversalBOMItem. parse_file settles the profile, reads a preview of the top rows to find and
 * bind the header, and then lets read_data_rows stream the sheet again from the first data row.
 * Each row is built in one reused working record and then split into values, numbers and raw cells
 * at the places item_layout worked out beforehand. The public result fields are the shared state:
 * parse_file clears them, and headers must be filled before read_data_rows, which builds the
 * raw-cell table from it. Without a given profile, auto_detect_profile chooses one, with a keyword
 * test of the top rows as its last resort.
 */
#include "parser/excel_parser_v2.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"
#include "parser/builtin_profiles.h"
#include "parser/profile_detector.h"
#include "parser/row_fields.h"
#include "xlsx/reader.h"

namespace zelpan {

namespace {

// How many rows from the top looks_like_simple_km_kmd examines.
constexpr std::int64_t kSimpleListRows = 12;

// Messages that only matter while nothing was read: a doubtful detection that still gave rows was right
// enough.
constexpr std::string_view kDoubtfulDetection = "профиль определён неуверенно";

std::int64_t extent_or(std::optional<std::int64_t> stored, std::int64_t fallback) {
  const std::int64_t n = stored.value_or(0);
  // A missing, zero or negative extent counts as unknown and gives the fallback; a stored 35 gives
  // 35.
  return n <= 0 ? fallback : n;
}

// All rows of a bounded stream from row 1; rows missing in the file come out empty.
std::vector<SheetRow> read_rows(xlsx::Worksheet& sheet, std::int64_t last_row, std::int64_t last_col) {
  xlsx::RowBounds bounds;
  // Starting at row 1 makes rows[i] sheet row i + 1, which preview_row relies on.
  bounds.min_row = 1;
  bounds.max_row = last_row;
  bounds.max_col = last_col;
  std::vector<SheetRow> rows;
  const std::unique_ptr<xlsx::RowStream> stream = sheet.stream(bounds);
  while (stream->next()) rows.push_back(stream->values());
  return rows;
}

// Where each field of the read's items is kept. The kinds follow the order in which the working record is
// written (columns, key, "mark", computed fields), the last writer of a name deciding.
std::shared_ptr<const FieldLayout> item_layout(const BOMProfile& prof, const ColumnMap& col_map,
                                               const HeaderMap& header_map, const HeaderTable& header_table,
                                               std::shared_ptr<const HeaderTable> schema, bool add_mark) {
  using Kind = FieldLayout::Kind;
  std::vector<FieldLayout::Source> sources(schema->keys().size());
  std::vector<int> header_uses(header_table.keys().size());
  // Counts how many columns share each header text; only a text used once can stand for a single
  // column.
  for (const std::size_t k : header_table.key_of_column()) ++header_uses[k];

  for (const ColumnDef& def : prof.columns) {
    FieldLayout::Source& source = sources[static_cast<std::size_t>(schema->index_of(def.name))];
    // Clears what an earlier column of the same name set, so the last definition decides. A column
    // without a binding stays at this default and gets no slot in the loop below.
    source = {};
    const ColumnRef* ref = col_map.find(def.name);
    if (!ref || std::holds_alternative<std::monostate>(*ref)) continue;
    if (std::holds_alternative<std::vector<std::int64_t>>(*ref)) {
      // A field bound to several columns is kept as a plain number, since no single raw cell holds
      // its value.
      source.kind = Kind::kNumber;
      continue;
    }
    source.kind = Kind::kValue;
    if (def.role == "key") continue;
    // A cell read as is is the raw cell of its header, unless another column has the same header.
    const std::int64_t col = std::get<std::int64_t>(*ref);
    const auto hc =
        std::find_if(header_map.begin(), header_map.end(), [&](const HeaderColumn& h) { return h.column == col; });
    if (hc == header_map.end()) continue;
    const std::size_t key = header_table.key_of_column()[static_cast<std::size_t>(hc - header_map.begin())];
    // With two columns headed "Масса", the raw cells keep only the right-hand one, so a field
    // bound to the left one needs a value slot of its own. A header used once lets the field point
    // at the raw cell and store nothing twice.
    if (header_uses[key] == 1) source = {Kind::kRaw, static_cast<std::uint32_t>(key)};
  }
  sources[static_cast<std::size_t>(schema->index_of("_primary_key_value"))] = {Kind::kValue, 0};
  if (add_mark) sources[static_cast<std::size_t>(schema->index_of("mark"))] = {Kind::kValue, 0};
  // Comes last so that a computed field named like a column takes over its place, as it does in
  // the working record.
  for (const ComputedField& cf : prof.computed_fields) {
    sources[static_cast<std::size_t>(schema->index_of(cf.name))] = {Kind::kNumber, 0};
  }

  auto layout = std::make_shared<FieldLayout>();
  for (FieldLayout::Source& source : sources) {
    // Values and numbers are counted separately because each item holds two arrays. The kinds
    // value, number, raw, value get value slots 0 and 1 and number slot 0; the raw one keeps the
    // header index set above.
    if (source.kind == Kind::kValue) source.index = static_cast<std::uint32_t>(layout->value_count++);
    if (source.kind == Kind::kNumber) source.index = static_cast<std::uint32_t>(layout->number_count++);
  }
  // The schema is moved only here because the loops above still look names up in it.
  layout->names = std::move(schema);
  layout->sources = std::move(sources);
  return layout;
}

}  // namespace

// Both start at the same profile, but parse_file changes only active_profile, so the one given
// here stays the default for every later parse.
UniversalExcelParser::UniversalExcelParser(ProfilePtr given) : profile(given), active_profile(std::move(given)) {}

const UniversalItemList& UniversalExcelParser::parse_file(const std::filesystem::path& file_path,
                                                          std::string_view revision_name, ProfilePtr given) {
  items = UniversalItemList();
  errors.clear();
  headers.clear();
  detected.clear();
  sheet_name.reset();
  const std::string rev(revision_name);

  // The profile passed to the call wins over the one from the constructor; detection runs only
  // when neither is there.
  ProfilePtr chosen = given ? std::move(given) : profile;
  if (!chosen) chosen = auto_detect_profile(file_path, rev);
  if (!chosen) {
    errors.push_back(rev + ": не удалось определить тип ведомости. Укажите профиль вручную.");
    return items;
  }
  active_profile = chosen;
  const BOMProfile& prof = *chosen;

  try {
    // The workbook is closed when this block is left, on every path.
    const std::unique_ptr<xlsx::Workbook> workbook = xlsx::Workbook::open(file_path);
    const std::unique_ptr<xlsx::Worksheet> sheet = workbook->first_worksheet();
    // Has to come before the preview, which takes its size from the stored extents.
    prepare_sheet_dimensions(*sheet);
    sheet_name = sheet->title();

    const std::vector<SheetRow> preview = read_preview_rows(*sheet);
    const HeaderRows header_rows = find_header_rows_from_preview(preview, prof);
    if (!header_rows.header_row) {
      errors.push_back(rev + ": не найдена строка шапки (ожидаемые ключевые слова: " +
                       join(prof.header_detect.required_keywords, ", ") + ").");
    } else {
      const SheetRow* main_row = preview_row(preview, header_rows.header_row);
      const SheetRow* sub_row = preview_row(preview, header_rows.sub_row);
      const HeaderMap header_map = build_header_map_from_rows(main_row ? RowView(*main_row) : RowView(),
                                                              sub_row ? RowView(*sub_row) : RowView());
      const ColumnMap col_map = resolve_columns(header_map, prof);

      // The order must match header_map: read_data_rows builds its header table from this list and
      // addresses it by position in the map.
      for (const HeaderColumn& hc : header_map) headers.push_back(hc.text);
      for (const auto& [name, ref] : col_map) {
        // Fields bound to several columns hold no single number here and are left out of detected.
        if (const auto* col = std::get_if<std::int64_t>(&ref)) detected.set(name, xlsx::column_letter(*col));
      }
      // A missing required column only adds a message; the rows are still read.
      for (const ColumnDef* def : prof.required_columns()) {
        const ColumnRef* ref = col_map.find(def->name);
        if (!ref || std::holds_alternative<std::monostate>(*ref)) {
          errors.push_back(rev + ": обязательная колонка '" +
                           (def->display_label.empty() ? def->name : def->display_label) + "' не найдена в шапке.");
        }
      }

      // Takes the lower of the two header rows: header 4 with sub-header 5 gives 6, header 4 alone
      // gives 5.
      const std::int64_t first_data_row = std::max(*header_rows.header_row, header_rows.sub_row.value_or(0)) + 1;
      read_data_rows(*sheet, first_data_row, header_map, col_map, prof);
    }
  } catch (const std::bad_alloc&) {
    // The library's own text says nothing to the user.
    errors.push_back(rev + ": ошибка загрузки файла: недостаточно памяти для чтения книги");
  } catch (const std::exception& e) {
    errors.push_back(rev + ": ошибка загрузки файла: " + e.what());
  }

  if (!items.empty()) {
    // Finds the warning by its wording, so the text in auto_detect_profile and the lower-case
    // constant must be changed together. Other messages stay.
    std::erase_if(errors, [](const std::string& m) { return contains(to_lower(m), kDoubtfulDetection); });
  }
  return items;
}

void UniversalExcelParser::read_data_rows(xlsx::Worksheet& sheet, std::int64_t first_row, const HeaderMap& header_map,
                                          const ColumnMap& col_map, const BOMProfile& prof) {
  // The fields of every row: the profile's columns, the normalised key, the key again as "mark" when the
  // key column has another name and no column is named so, then the computed fields. A row is built in a
  // working record, then kept in the compact form of the read's layout.
  std::vector<std::string> names;
  for (const ColumnDef& def : prof.columns) names.push_back(def.name);
  const bool add_mark = prof.primary_key != "mark" && std::find(names.begin(), names.end(), "mark") == names.end();
  names.push_back("_primary_key_value");
  if (add_mark) names.push_back("mark");
  // Counts distinct names, and is taken before the computed names are added because the list is
  // moved away in the next step.
  const std::size_t base = HeaderTable(names).keys().size();
  const auto schema = std::make_shared<const HeaderTable>(row_fields::with_computed_names(std::move(names), prof));
  const row_fields::ExtractionPlan extraction(prof, col_map, *schema);
  const row_fields::ComputedFieldPlan computed(prof, *schema, base);
  const auto key_index = static_cast<std::size_t>(schema->index_of("_primary_key_value"));
  // -1 means that no separate "mark" is written.
  const std::ptrdiff_t mark_index = add_mark ? schema->index_of("mark") : -1;

  // One header table for the raw cells of every item of the read.
  const auto header_table = std::make_shared<const HeaderTable>(headers);
  const std::vector<std::size_t>& key_of_column = header_table->key_of_column();
  const std::shared_ptr<const FieldLayout> layout =
      item_layout(prof, col_map, header_map, *header_table, schema, add_mark);

  const ColumnRef* key_ref = col_map.find(prof.primary_key);
  const ColumnRef no_column;
  const ColumnRef& key_column = key_ref ? *key_ref : no_column;

  xlsx::RowBounds bounds;
  // No last row is set, so the stream ends with the sheet or with the run of empty rows.
  bounds.min_row = first_row;
  const std::unique_ptr<xlsx::RowStream> stream = sheet.stream(bounds);
  std::vector<Value> work(schema->keys().size());
  bool data_started = false;
  std::int64_t empty_run = 0;
  while (stream->next()) {
    const RowView row = stream->values();
    // Column-numbering rows are skipped only right under the header.
    if (!data_started) {
      if (looks_like_numbers_row_values(row)) continue;
      // From the first row that is not a numbering row the test is off, so a later data row made
      // up of plain numbers is not lost.
      data_started = true;
    }
    if (row_is_empty_values(row)) {
      if (++empty_run >= EMPTY_TAIL_LIMIT) break;
      continue;
    }
    // Reset before the key test, so a filled row without a usable key still breaks the run of
    // empty rows.
    empty_run = 0;
    const Value& key = value_at(row, key_column);
    if (!is_data_value(key)) continue;

    // The order of these writes must stay the one item_layout assumes: columns, key, "mark",
    // computed fields. Computed fields run last because they work on the finished record, and a
    // later write replaces an earlier one of the same name.
    extraction.apply(row, work);
    work[key_index] = Value(normalize_key(key, prof.key_normalization));
    if (mark_index >= 0) work[static_cast<std::size_t>(mark_index)] = work[key_index];
    computed.apply(work);

    // A header that occurs twice keeps its first place and the right-hand value.
    // Written straight into the block the item's raw cells keep.
    const std::size_t raw_count = header_table->keys().size();
    const auto raw = std::make_shared<Value[]>(raw_count);
    // Columns with the same header share one place, and going left to right lets the last of them
    // win.
    for (std::size_t j = 0; j < header_map.size(); ++j) raw[key_of_column[j]] = value_at(row, header_map[j].column);

    // Every entry of the working record is written again for the next row, so its values can move.
    std::vector<Value> values(layout->value_count);
    std::vector<double> numbers(layout->number_count);
    for (std::size_t i = 0; i < work.size(); ++i) {
      // Fields of the raw kind and unbound fields match neither branch: the former are found in
      // the raw cells, the latter have nothing to keep.
      const FieldLayout::Source& source = layout->sources[i];
      if (source.kind == FieldLayout::Kind::kValue) {
        values[source.index] = std::move(work[i]);
      } else if (source.kind == FieldLayout::Kind::kNumber) {
        // A value that is already a double is taken directly; anything else goes through to_float,
        // because the slot holds a bare number.
        numbers[source.index] = work[i].is_double() ? work[i].as_double() : to_float(work[i]);
      }
    }
    // The layout and the header table are shared by all items of the read. The row number comes
    // from the stream, so skipped rows leave gaps in the numbering.
    items.push_back(std::make_shared<const UniversalBOMItem>(layout, std::move(values), std::move(numbers),
                                                             stream->row_number(), prof.profile_id,
                                                             RawFields(header_table, raw, raw_count)));
  }
}

ProfilePtr UniversalExcelParser::auto_detect_profile(const std::filesystem::path& file_path,
                                                     std::string_view revision_name) {
  const ProfileMap table = get_all_profiles();
  const DetectionResult result = ProfileDetector(table).detect(file_path);
  // A confident result is used silently; a doubtful one is used too, but with a message.
  if (result.confident) return result.best->profile;
  if (result.best) {
    // The score is a fraction: 0.62 is shown as "score=62%".
    errors.push_back(std::string(revision_name) + ": профиль определён неуверенно (" + result.best->profile->name +
                     ", score=" + format_fixed(result.best->score * 100.0, 0) +
                     "%). Рекомендуется проверить профиль перед загрузкой.");
    return result.best->profile;
  }
  // Reached only when the detector has no candidate at all. The simple profile is preferred,
  // km_kmd is the second choice, and null makes parse_file ask for a profile.
  if (!looks_like_simple_km_kmd(file_path)) return nullptr;
  if (const ProfilePtr* p = table.find("km_kmd_simple")) return *p;
  if (const ProfilePtr* p = table.find("km_kmd")) return *p;
  return nullptr;
}

bool UniversalExcelParser::looks_like_simple_km_kmd(const std::filesystem::path& file_path) {
  std::vector<SheetRow> rows;
  try {
    const std::unique_ptr<xlsx::Workbook> workbook = xlsx::Workbook::open(file_path);
    const std::unique_ptr<xlsx::Worksheet> sheet = workbook->first_worksheet();
    prepare_sheet_dimensions(*sheet);
    // The rows are copied out inside the block, so the workbook is closed before they are
    // searched.
    rows = read_rows(*sheet, kSimpleListRows, HEADER_SCAN_COLS);
  } catch (const std::exception&) {
    // A file that cannot be read here counts as no match rather than as an error of its own.
    return false;
  }
  for (const SheetRow& row : rows) {
    const std::string text = norm(Value(row_text_values(row, HEADER_SCAN_COLS)));
    if (!contains(text, "марка")) continue;
    // All groups must be met in the same row: "марка, кол-во, масса, профиль" passes, while
    // "марка, кол-во, масса" fails for want of a drawing, profile or "огз" word.
    if ((contains(text, "кол-во") || contains(text, "количество")) &&
        (contains(text, "масса") || contains(text, "вес")) &&
        (contains(text, "чертеж") || contains(text, "профиль") || contains(text, "огз"))) {
      return true;
    }
  }
  return false;
}

void UniversalExcelParser::prepare_sheet_dimensions(xlsx::Worksheet& sheet) {
  // Uses the detector's own preparation so that detection and reading treat the sheet's extent
  // alike.
  ProfileDetector::prepare_sheet_dimensions(sheet);
}

std::vector<SheetRow> UniversalExcelParser::read_preview_rows(xlsx::Worksheet& sheet) {
  // The limit serves both as the fallback for an unknown extent and as the cap; a stored extent
  // below it is used as it is.
  const std::int64_t last_row = std::min(extent_or(sheet.stored_max_row(), HEADER_SCAN_ROWS), HEADER_SCAN_ROWS);
  // The width is not capped: the header map covers every column the sheet claims.
  const std::int64_t last_col = extent_or(sheet.stored_max_column(), HEADER_SCAN_COLS);
  return read_rows(sheet, last_row, last_col);
}

const SheetRow* UniversalExcelParser::preview_row(const std::vector<SheetRow>& rows,
                                                  std::optional<std::int64_t> row_num) {
  // The test for zero and below comes before the cast, which would turn a negative number into a
  // large one. Row 5 is rows[4]; a missing or out-of-range row gives null, which parse_file turns
  // into an empty view.
  if (!row_num || *row_num <= 0 || static_cast<std::uint64_t>(*row_num) > rows.size()) return nullptr;
  return &rows[static_cast<std::size_t>(*row_num - 1)];
}

}  // namespace zelpan
