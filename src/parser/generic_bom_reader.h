// The generic reader: the last resort of the window's own reading, for a BOM workbook of any layout. It
// finds the header row of the first worksheet by counting filled cells, lets the user choose the columns
// that identify a row (the key), remembers that choice for this header set under the profile id "generic"
// before it reads any data row, and turns every data row with a key into a MarkItem whose mark is the
// row's key text. No BOM profile is involved: the items carry only the key text, the row number and the
// raw cells by header.
//
// What it asks of the window (the recommended key, the key dialog, remembering the key) comes through
// KeyFieldChooser, so that the reading itself needs no window. The reader keeps nothing between calls and
// runs on the thread that calls it (the window's event-loop thread, since its key dialog is modal there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_logging.h"
#include "models/bom_item.h"

namespace zelpan {

// The key dialog's answer: the chosen header names in header-list order (empty when the user cancelled
// or closed the dialog), or `monitor_columns` set when the dialog was used to apply monitor columns
// instead of choosing a key.
struct KeyFieldsAnswer {
  std::vector<std::string> fields;
  bool monitor_columns = false;
};

// The window's key services, as the generic reader uses them.
class KeyFieldChooser {
 public:
  virtual ~KeyFieldChooser() = default;
  // The recommended key for a profile id and header list: header names from the list, each at most once.
  virtual std::vector<std::string> recommended_key_fields(std::string_view profile_id,
                                                          const std::vector<std::string>& headers) = 0;
  // The modal key dialog, opened with `default_fields` ticked and no saved key offered.
  virtual KeyFieldsAnswer ask_key_fields(const std::vector<std::string>& headers,
                                         const std::vector<std::string>& default_fields,
                                         std::string_view revision_name, std::string_view profile_id) = 0;
  // Remembers the key for the profile id and header list; ignores its own failures.
  virtual void persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                                  const std::vector<std::string>& key_fields) = 0;
};

// The three values the generic reader gives. A read gives its items (possibly none), the headers and no
// error; an orderly failure gives no items, no headers and exactly one error text beginning with the
// revision name.
struct GenericBomRead {
  ItemList items;                    // MarkItem records, in sheet-row order
  std::vector<std::string> headers;  // header texts in column order; a repeated header stands each time
  std::vector<std::string> errors;
};

class GenericBomReader {
 public:
  // The header search: rows 1 to 40, columns 1 to 100 (the scanned width; nothing right of it is read).
  static constexpr std::int64_t kHeaderScanRows = 40;
  static constexpr std::int64_t kScanColumns = 100;
  // The column-numbering test looks at the first 20 columns of the row under the header.
  static constexpr std::int64_t kNumberingTestColumns = 20;
  // Empty rows in a row that end the data.
  static constexpr std::int64_t kEmptyRowLimit = 20;
  // The profile id the key is remembered under.
  static constexpr std::string_view kProfileId = "generic";
  static constexpr std::string_view kKeySeparator = " | ";

  // `chooser` and `logger` must outlive the reader; `logger` gets the info line of a successful read.
  GenericBomReader(KeyFieldChooser& chooser, Logger logger);

  // Reads the first worksheet of the workbook at `fn`; error texts begin with `revision_name`. The
  // orderly failures: the workbook cannot be opened (": не удалось открыть: " and the reader's text), no
  // header row (": не найдена строка шапки."), no non-blank header (": пустая шапка."), no key chosen
  // (": выбор состава ключа отменён."). Whatever the chooser throws passes to the caller.
  GenericBomRead read(const std::string& fn, std::string_view revision_name);

 private:
  KeyFieldChooser& chooser_;
  Logger logger_;
};

}  // namespace zelpan
