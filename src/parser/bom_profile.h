// A BOM profile describes one kind of bill-of-materials workbook: the words that identify its header row,
// its columns and how each is found and named, the key field and how key values are normalised, the fields
// computed from others and a grouping of fields into comparison blocks. It is five plain records with their
// object form (a JSON object: to_dict / from_dict), the JSON text of a profile and profile files.
//
// Profiles are never changed once built: the built-in ones and those of the registry are handed out as
// ProfilePtr (shared, const) and may be read from any number of threads without locking.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"

namespace zelpan {

// A profile object form that cannot be read: a required key is missing or a member has the wrong type.
class ProfileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One column of the BOM table.
struct ColumnDef {
  std::string name;                          // field name under which the column's value is stored
  std::vector<std::string> search_keywords;  // every one must occur in the normalised header text
  std::optional<std::string> sub_keyword;    // a further word of the header and sub-header together
  std::string role = "identity";             // "key", "identity", "quantity", "weight", ... (any text)
  bool required = false;
  std::string display_label;
  std::string data_type = "str";             // "str" or "float"; carried only
  std::string unit;                          // carried only
  std::optional<std::int64_t> fallback_col;  // column number from 1 used when no header matches

  // Object form; "role" comes before "sub_keyword", keys at their defaults are left out.
  ordered_json to_dict() const;
  // Throws ProfileError when `d` is not an object, has no "name" or a member of the wrong type.
  static ColumnDef from_dict(const ordered_json& d);

  bool operator==(const ColumnDef&) const = default;
};

// A field whose value is computed from other fields of the same row by the reader.
struct ComputedField {
  std::string name;
  std::string expression;           // "a", "a / b" or "a * b" in the built-in profiles
  std::string fallback_expression;  // used when `expression` gives no value
  std::string display_label;
  std::string unit;

  ordered_json to_dict() const;
  // Throws ProfileError without "name" or "expression", or on a member of the wrong type.
  static ComputedField from_dict(const ordered_json& d);

  bool operator==(const ComputedField&) const = default;
};

// The rules by which a header row is recognised.
struct HeaderDetect {
  std::vector<std::string> required_keywords;             // all must occur in the row
  std::vector<std::vector<std::string>> any_of_keywords;  // one group must occur whole (when not empty)
  bool has_sub_row = true;                                // a sub-header row may follow

  ordered_json to_dict() const;
  static HeaderDetect from_dict(const ordered_json& d);

  bool operator==(const HeaderDetect&) const = default;
};

// A named group of fields analysed together; carried and written, not read by the program.
struct ComparisonBlock {
  std::int64_t block_id = 0;
  std::string block_name;
  std::vector<std::vector<std::string>> field_patterns;
  ordered_json risk_rules = ordered_json::object();  // kept as given, written back unchanged

  ordered_json to_dict() const;
  // Throws ProfileError without "block_id" or "block_name", or on a member of the wrong type.
  static ComparisonBlock from_dict(const ordered_json& d);

  bool operator==(const ComparisonBlock&) const = default;
};

struct BOMProfile {
  std::string profile_id;
  std::string name;
  std::string description;
  std::string version = "1.0";
  std::string author;
  HeaderDetect header_detect;
  std::string primary_key = "mark";
  std::vector<std::string> secondary_keys;
  std::string key_normalization = "upper";  // "upper", "lower", "alpha_num"; anything else keeps the text
  std::vector<ColumnDef> columns;           // in the order the reader resolves them
  std::vector<ComputedField> computed_fields;
  std::vector<ComparisonBlock> comparison_blocks;

  ordered_json to_dict() const;
  // Every key is optional. Throws ProfileError when `d` is not an object, a nested record fails, or a
  // member has the wrong type ("header_detect" must be an object, the three lists arrays of objects).
  static BOMProfile from_dict(const ordered_json& d);

  // The JSON text of the object form, pretty-printed with `indent` spaces per level, UTF-8 written raw,
  // no final line end.
  std::string to_json(int indent = 2) const;
  // Writes to_json() to `path` (atomically), creating missing parent folders. Throws FileError.
  void save(const std::filesystem::path& path) const;
  // Reads a profile file: UTF-8 JSON without a byte-order mark. Throws FileError or ProfileError.
  static BOMProfile load(const std::filesystem::path& path);

  // The first column of that name, or null. The pointer lives as long as the profile.
  const ColumnDef* get_column(std::string_view field_name) const;
  // Columns with `required` true / with that role, in column order.
  std::vector<const ColumnDef*> required_columns() const;
  std::vector<const ColumnDef*> columns_by_role(std::string_view role) const;
  // The column named by `primary_key`, or null.
  const ColumnDef* key_column() const { return get_column(primary_key); }

  // "BOMProfile(id='km_kmd', name='КМ/КМД — Стальные конструкции', cols=21)"
  std::string to_string() const;

  bool operator==(const BOMProfile&) const = default;
};

using ProfilePtr = std::shared_ptr<const BOMProfile>;

}  // namespace zelpan
