// Row fields and computed fields of the profile-driven reader.

#include <memory>
#include <utility>

#include "core/text.h"
#include "parser/excel_parser_v2.h"
#include "parser/row_fields.h"

namespace zelpan {

namespace row_fields {

namespace {

// `present` is the number of leading names whose values the record already holds. With 5 present,
// index 4 is usable, while index 5 is a computed field not stored yet and counts as missing, just
// like an unknown name.
std::ptrdiff_t present_index(const HeaderTable& names, std::string_view name, std::size_t present) {
  const std::ptrdiff_t i = names.index_of(name);
  return i >= 0 && static_cast<std::size_t>(i) < present ? i : -1;
}

// None means a missing or empty operand. A filled text that is no number reads as 0.0 instead, so
// it makes a product 0 but, as a divisor, gives no result.
std::optional<double> operand(std::ptrdiff_t i, const std::vector<Value>& values) {
  if (i < 0) return std::nullopt;
  const Value& v = values[static_cast<std::size_t>(i)];
  if (!UniversalExcelParser::has_value(v)) return std::nullopt;
  return UniversalExcelParser::to_float(v);
}

}  // namespace

// Names are turned into indexes once, so that evaluate can run on many rows without searching for
// them.
Expression compile_expression(std::string_view expr, const HeaderTable& names, std::size_t present) {
  const std::string_view e = trim(expr);
  Expression out;
  // A name first, so that a field whose name holds "/" or "*" can stand alone.
  if (const std::ptrdiff_t i = present_index(names, e, present); i >= 0) {
    out.kind = Expression::Kind::kField;
    out.a = i;
    return out;
  }
  // "/" before "*", wherever it stands: "a * b / c" divides a field named "a * b" by "c".
  std::size_t op = e.find('/');
  if (op != std::string_view::npos) {
    out.kind = Expression::Kind::kDivide;
  } else if ((op = e.find('*')) != std::string_view::npos) {
    out.kind = Expression::Kind::kMultiply;
  } else {
    return out;
  }
  // Only the first operator splits the text, and both sides are looked up as field names. In "a /
  // b / c" the divisor is a field named "b / c", and a number such as the 2 in "a * 2" is not read
  // as a constant. A side that is not found becomes -1 and the result is none.
  out.a = present_index(names, trim(e.substr(0, op)), present);
  out.b = present_index(names, trim(e.substr(op + 1)), present);
  return out;
}

// `values` must follow the name table the expression was compiled against, because the indexes are
// used without a range check.
std::optional<double> evaluate(const Expression& e, const std::vector<Value>& values) {
  switch (e.kind) {
    case Expression::Kind::kNone: return std::nullopt;
    case Expression::Kind::kField: return operand(e.a, values);
    case Expression::Kind::kDivide: {
      const std::optional<double> a = operand(e.a, values);
      const std::optional<double> b = operand(e.b, values);
      // The zero test also catches a divisor whose text does not read as a number.
      if (!a || !b || *b == 0.0) return std::nullopt;
      return *a / *b;
    }
    case Expression::Kind::kMultiply: {
      const std::optional<double> a = operand(e.a, values);
      const std::optional<double> b = operand(e.b, values);
      if (!a || !b) return std::nullopt;
      return *a * *b;
    }
  }
  return std::nullopt;
}

ExtractionPlan::ExtractionPlan(const BOMProfile& profile, const ColumnMap& col_map, const HeaderTable& names)
    : key_normalization_(profile.key_normalization) {
  steps_.reserve(profile.columns.size());
  for (const ColumnDef& def : profile.columns) {
    Step step;
    // `names` must hold each profile column name: the -1 for an unknown one would turn into a huge
    // index here.
    step.target = static_cast<std::size_t>(names.index_of(def.name));
    const ColumnRef* ref = col_map.find(def.name);
    if (ref) {
      if (const auto* col = std::get_if<std::int64_t>(ref)) {
        // The key role matters only for a single column; a field found in several columns is
        // summed whatever its role.
        step.kind = def.role == "key" ? Step::Kind::kKey : Step::Kind::kCell;
        step.column = *col;
      } else if (const auto* cols = std::get_if<std::vector<std::int64_t>>(ref)) {
        step.kind = Step::Kind::kSum;
        step.columns = *cols;
      }
    }
    steps_.push_back(std::move(step));
  }
}

// `values` must be as long as the name table. Each step overwrites its target, also when the
// column is missing, so a list reused for the next row keeps no extracted value from the previous
// one.
void ExtractionPlan::apply(RowView row, std::vector<Value>& values) const {
  for (const Step& step : steps_) {
    Value& out = values[step.target];
    switch (step.kind) {
      case Step::Kind::kMissing: out = Value(); break;
      case Step::Kind::kCell: out = UniversalExcelParser::value_at(row, step.column); break;
      // An empty key cell gives the text "", not none.
      case Step::Kind::kKey:
        out = Value(
            UniversalExcelParser::normalize_key(UniversalExcelParser::value_at(row, step.column), key_normalization_));
        break;
      case Step::Kind::kSum: {
        // Cells without a value add nothing; a text that is no number adds 0.0.
        double sum = 0.0;
        // Cells "12,5", none and "3" give 15.5. If all the cells are empty the field is still 0.0,
        // whereas a single empty column gives none.
        for (const std::int64_t c : step.columns) {
          const Value& v = UniversalExcelParser::value_at(row, c);
          if (UniversalExcelParser::has_value(v)) sum += UniversalExcelParser::to_float(v);
        }
        out = Value(sum);
        break;
      }
    }
  }
}

// `base` counts the names already in the record. With a base of 5 and two new computed fields at
// indexes 5 and 6, the first expression sees indexes 0 to 4 and the second 0 to 5.
ComputedFieldPlan::ComputedFieldPlan(const BOMProfile& profile, const HeaderTable& names, std::size_t base) {
  std::size_t present = base;
  for (const ComputedField& cf : profile.computed_fields) {
    Step step;
    step.target = static_cast<std::size_t>(names.index_of(cf.name));
    // Compiled before `present` grows, so a new field cannot refer to itself. A computed field
    // that reuses an existing name can, and reads the value it is about to replace.
    step.expression = compile_expression(cf.expression, names, present);
    if (!cf.fallback_expression.empty()) step.fallback = compile_expression(cf.fallback_expression, names, present);
    // A new name is appended to the record once stored, so later expressions see it.
    if (step.target >= present) present = step.target + 1;
    steps_.push_back(std::move(step));
  }
}

// The steps must run in profile order, since a later expression may read what an earlier step
// stored.
void ComputedFieldPlan::apply(std::vector<Value>& values) const {
  for (const Step& step : steps_) {
    std::optional<double> v = evaluate(step.expression, values);
    // The fallback runs only when the main expression gives none; a result of 0.0 stands. For
    // "mass / qty" with mass 10 and qty 0, a fallback of "mass" gives 10.
    if (!v && step.fallback) v = evaluate(*step.fallback, values);
    values[step.target] = Value(v.value_or(0.0));
  }
}

// Appending keeps the base names in front with their indexes unchanged, which the counting in
// ComputedFieldPlan relies on.
std::vector<std::string> with_computed_names(std::vector<std::string> base, const BOMProfile& profile) {
  for (const ComputedField& cf : profile.computed_fields) base.push_back(cf.name);
  return base;
}

}  // namespace row_fields

namespace {

std::vector<std::string> column_names(const BOMProfile& profile) {
  std::vector<std::string> names;
  names.reserve(profile.columns.size());
  for (const ColumnDef& def : profile.columns) names.push_back(def.name);
  return names;
}

std::vector<std::string> keys_of(const FieldMap& fields) {
  std::vector<std::string> keys;
  keys.reserve(fields.size());
  for (const auto& [key, value] : fields) keys.push_back(key);
  return keys;
}

// The values of `fields` aligned with `names`, whose first keys are those of `fields`.
std::vector<Value> values_of(const FieldMap& fields, const HeaderTable& names) {
  // Names beyond those of `fields` start as none, leaving room for the computed values.
  std::vector<Value> values(names.keys().size());
  for (const auto& [key, value] : fields) values[static_cast<std::size_t>(names.index_of(key))] = value;
  return values;
}

}  // namespace

FieldMap UniversalExcelParser::extract_fields_from_values(RowView row, const ColumnMap& col_map,
                                                          const BOMProfile& profile) {
  const HeaderTable names(column_names(profile));
  // The plan is built anew on each call; for many rows, one plan applied repeatedly avoids that
  // work.
  const row_fields::ExtractionPlan plan(profile, col_map, names);
  std::vector<Value> values(names.keys().size());
  plan.apply(row, values);
  FieldMap out;
  out.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) out.set(names.keys()[i], std::move(values[i]));
  return out;
}

void UniversalExcelParser::compute_fields(FieldMap& fields, const BOMProfile& profile) {
  const HeaderTable names(row_fields::with_computed_names(keys_of(fields), profile));
  // The field count is the base because the keys of `fields` come first in `names`.
  const row_fields::ComputedFieldPlan plan(profile, names, fields.size());
  std::vector<Value> values = values_of(fields, names);
  plan.apply(values);
  // Only computed fields are written back; the other fields stay untouched.
  for (const ComputedField& cf : profile.computed_fields) {
    fields.set(cf.name, values[static_cast<std::size_t>(names.index_of(cf.name))]);
  }
}

std::optional<double> UniversalExcelParser::eval_expression(std::string_view expr, const FieldMap& fields) {
  // All the fields count as present here, so the expression may name any of them.
  const HeaderTable names(keys_of(fields));
  return row_fields::evaluate(row_fields::compile_expression(expr, names, names.keys().size()),
                              values_of(fields, names));
}

std::optional<double> UniversalExcelParser::field_float(std::string_view name, const FieldMap& fields) {
  const Value* v = fields.find(std::string(name));
  // A filled text that is no number passes this test and gives 0.0.
  if (!v || !has_value(*v)) return std::nullopt;
  return to_float(*v);
}

}  // namespace zelpan
