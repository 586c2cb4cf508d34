// How the profile-driven reader turns a row into fields, prepared once per read. The field names of every
// row of a read are the same (the profile's columns, the reader's own entries, the computed fields), so
// they form one table, and each row is a vector of values against it. The extraction of each column and the
// computed-field expressions are resolved against that table once; a row then costs its values only.
// Internal to the parser folder. Plans are immutable once built and may be shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/bom_item.h"
#include "parser/excel_parser_v2.h"

namespace zelpan::row_fields {

// A computed-field expression resolved against a table of field names: one field, or two joined by "/" or
// "*". An operand the record does not hold is -1.
struct Expression {
  enum class Kind { kNone, kField, kDivide, kMultiply };
  Kind kind = Kind::kNone;
  std::ptrdiff_t a = -1;
  std::ptrdiff_t b = -1;
};

// Resolves `expr` against the first `present` names of `names` (the entries the record holds at that point).
Expression compile_expression(std::string_view expr, const HeaderTable& names, std::size_t present);
// The expression's value over a record aligned with the table it was compiled against.
std::optional<double> evaluate(const Expression& e, const std::vector<Value>& values);

// The extraction of the profile's columns from a row into a record.
class ExtractionPlan {
 public:
  // REQUIRES: `names` holds every column name of the profile.
  ExtractionPlan(const BOMProfile& profile, const ColumnMap& col_map, const HeaderTable& names);
  // Writes the extracted entries into `values` (aligned with `names`).
  void apply(RowView row, std::vector<Value>& values) const;

 private:
  struct Step {
    enum class Kind { kMissing, kCell, kKey, kSum };
    Kind kind = Kind::kMissing;
    std::size_t target = 0;
    std::int64_t column = 0;
    std::vector<std::int64_t> columns;
  };
  std::vector<Step> steps_;
  std::string key_normalization_;
};

// The profile's computed fields over a record.
class ComputedFieldPlan {
 public:
  // REQUIRES: `names` holds every computed field name; the record holds the first `base` names before the
  // first computed field is stored, and each computed name not among them is appended in profile order.
  ComputedFieldPlan(const BOMProfile& profile, const HeaderTable& names, std::size_t base);
  void apply(std::vector<Value>& values) const;

 private:
  struct Step {
    std::size_t target = 0;
    Expression expression;
    std::optional<Expression> fallback;
  };
  std::vector<Step> steps_;
};

// The record's names: `base` in order, then each computed field name not already among them.
std::vector<std::string> with_computed_names(std::vector<std::string> base, const BOMProfile& profile);

}  // namespace zelpan::row_fields
