#include "parser/generic_bom_reader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "core/text.h"
#include "core/value.h"
#include "models/mark_item.h"
#include "xlsx/reader.h"

namespace zelpan {

namespace {

// One header column: its sheet column and its header text.
struct HeaderCell {
  std::int64_t column;
  std::string text;
};

// A cell counts as filled unless it is none or the empty text: white space and the number 0 count.
bool is_filled(const Value& v) { return !is_empty_value(v); }

// The cell's text form without white space at both ends; empty for none.
std::string trimmed_text(const Value& v) {
  if (v.is_none()) return {};
  return std::string(trim(to_text(v)));
}

// One to three ASCII digits and nothing else.
bool is_column_number(std::string_view text) {
  if (text.empty() || text.size() > 3) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The topmost of the best-filled rows of the scan window, or 0 when no row has at least two filled cells.
std::int64_t find_header_row(const xlsx::LoadedSheet& sheet, std::int64_t last_row, std::int64_t width) {
  std::int64_t best_row = 0;
  std::int64_t best_count = 0;
  for (std::int64_t r = 1; r <= last_row; ++r) {
    std::int64_t count = 0;
    for (std::int64_t c = 1; c <= width; ++c) {
      if (is_filled(sheet.cell(r, c))) ++count;
    }
    // Strictly more: among equally filled rows the upper one stays.
    if (count > best_count) {
      best_count = count;
      best_row = r;
    }
  }
  return best_count >= 2 ? best_row : 0;
}

// A row of column numbers under the header: at least 4 filled cells among its first columns, and at
// least 0.7 of them one to three digits.
bool is_numbering_row(const xlsx::LoadedSheet& sheet, std::int64_t row, std::int64_t width) {
  const std::int64_t last = std::min(width, GenericBomReader::kNumberingTestColumns);
  int counted = 0;
  int numbers = 0;
  for (std::int64_t c = 1; c <= last; ++c) {
    const Value& v = sheet.cell(row, c);
    if (!is_filled(v)) continue;
    ++counted;
    if (is_column_number(trimmed_text(v))) ++numbers;
  }
  return counted >= 4 && numbers >= 0.7 * counted;
}

// The key names in list notation for the log: ['a', 'b'].
std::string list_notation(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const std::string& name : names) quoted.push_back(quote_literal(name));
  return "[" + join(quoted, ", ") + "]";
}

GenericBomRead failure(std::string_view revision_name, std::string_view text) {
  GenericBomRead read;
  read.errors.push_back(std::string(revision_name) + std::string(text));
  return read;
}

}  // namespace

GenericBomReader::GenericBomReader(KeyFieldChooser& chooser, Logger logger)
    : chooser_(chooser), logger_(std::move(logger)) {}

GenericBomRead GenericBomReader::read(const std::string& fn, std::string_view revision_name) {
  // The whole first worksheet, formula cells by their stored results; released when the read returns.
  xlsx::LoadedSheet sheet;
  try {
    const std::unique_ptr<xlsx::Workbook> book = xlsx::Workbook::open(fn);
    sheet = book->first_worksheet()->load();
  } catch (const std::bad_alloc&) {
    return failure(revision_name, ": не удалось открыть: недостаточно памяти для чтения книги");
  } catch (const std::exception& e) {
    return failure(revision_name, ": не удалось открыть: " + std::string(e.what()));
  }

  const std::int64_t last_row = sheet.max_row();
  const std::int64_t width = std::min(sheet.max_column(), kScanColumns);
  const std::int64_t header_row = find_header_row(sheet, std::min(last_row, kHeaderScanRows), width);
  if (header_row == 0) return failure(revision_name, ": не найдена строка шапки.");

  std::vector<HeaderCell> header_cells;
  for (std::int64_t c = 1; c <= width; ++c) {
    std::string text = trimmed_text(sheet.cell(header_row, c));
    if (!text.empty()) header_cells.push_back({c, std::move(text)});
  }
  if (header_cells.empty()) return failure(revision_name, ": пустая шапка.");
  std::vector<std::string> headers;
  headers.reserve(header_cells.size());
  for (const HeaderCell& h : header_cells) headers.push_back(h.text);

  // The dialog starts from the recommended key; a key remembered earlier is not offered here.
  const std::vector<std::string> recommended = chooser_.recommended_key_fields(kProfileId, headers);
  const KeyFieldsAnswer answer = chooser_.ask_key_fields(headers, recommended, revision_name, kProfileId);
  if (answer.monitor_columns || answer.fields.empty()) {
    return failure(revision_name, ": выбор состава ключа отменён.");
  }
  const std::vector<std::string>& key_fields = answer.fields;
  // Remembered before any data row is read, so it stays remembered even when no row gives an item.
  chooser_.persist_key_schema(kProfileId, headers, key_fields);

  std::int64_t first_data_row = header_row + 1;
  if (first_data_row <= last_row && is_numbering_row(sheet, first_data_row, width)) ++first_data_row;

  GenericBomRead read;
  read.headers = headers;
  const auto table = std::make_shared<const HeaderTable>(headers);
  std::vector<Value> column_values(header_cells.size());
  std::int64_t empty_rows = 0;
  for (std::int64_t r = first_data_row; r <= last_row; ++r) {
    bool empty = true;
    for (std::size_t i = 0; i < header_cells.size(); ++i) {
      column_values[i] = sheet.cell(r, header_cells[i].column);
      if (is_filled(column_values[i])) empty = false;
    }
    if (empty) {
      if (++empty_rows >= kEmptyRowLimit) break;
      continue;
    }
    empty_rows = 0;

    RawFields raw = RawFields::from_columns(table, column_values);
    std::vector<std::string> parts;
    for (const std::string& name : key_fields) {
      const Value* v = raw.find(name);
      if (v == nullptr) continue;
      std::string part = trimmed_text(*v);
      if (!part.empty()) parts.push_back(std::move(part));
    }
    // A row without any key part gives no item and no message.
    if (parts.empty()) continue;
    const FieldMap fields = {{"mark", Value(join(parts, kKeySeparator))}};
    read.items.push_back(std::make_shared<const MarkItem>(fields, r, std::move(raw)));
  }

  logger_->info("Генерик-парсер ({}): {} строк, key_fields={}", revision_name, read.items.size(),
                list_notation(key_fields));
  return read;
}

}  // namespace zelpan
