// Value functions of the impact analysis, shared by the item analysis, the whole-revision summary and the
// inspector formatter: header normalisation, tolerant number reading, the inspector's number style (decimal
// comma, no trailing zeros, whole pieces for "шт", signed deltas with a true minus sign U+2212), the
// display of RAL colours, coating systems and overall dimensions, scope tests on headers and the choice of
// the text vocabulary. Pure functions: no state, no errors for bad values; any thread may call them.
//
// Non-finite numbers never count as numbers here (_to_float gives none for "1e999" or "inf"), and every
// formatter prints "-" for a non-finite value, so one absurd cell cannot break an analysis.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "analyzer/impact_records.h"
#include "analyzer/impact_tables.h"
#include "core/value.h"

namespace zelpan::impact {

// The text of a value where none, false, zero and "" all count as empty: "" for those, else to_text.
std::string blank_text(const Value& v);

// Header normalisation: the text (none, false, zero and "" give ""), trimmed, lower case (full Unicode
// mapping), "ё" as "е", no-break spaces as blanks, runs of white space collapsed to one blank.
std::string _norm(std::string_view s);
std::string _norm(const Value& s);
inline std::string _norm(const std::string& s) { return _norm(std::string_view(s)); }
inline std::string _norm(const char* s) { return _norm(std::string_view(s)); }

// Tolerant number reading: trimmed text with no-break spaces and apostrophes removed and "," read as ".",
// then one complete decimal number. None for none, anything else and non-finite values. Inner blanks are
// not removed ("1 234,5" gives none).
std::optional<double> _to_float(std::string_view v);
std::optional<double> _to_float(const Value& v);
inline std::optional<double> _to_float(const std::string& v) { return _to_float(std::string_view(v)); }
inline std::optional<double> _to_float(const char* v) { return _to_float(std::string_view(v)); }

// 0 for exactly "шт", otherwise `default_precision`.
int _precision_for_unit(std::string_view unit = {}, int default_precision = 3);

// The inspector's number style: "-" for none (and non-finite); within 1e-9 of a whole number its plain
// digits ("-0" never: minus zero gives "0"); otherwise `precision` decimals, half to even on the exact
// binary value, trailing zeros and point cut, decimal comma ("12,5", "-3,5").
std::string _fmt(std::optional<double> v, int precision = 3);

// _fmt with the precision of _precision_for_unit.
std::string _fmt_by_unit(std::optional<double> v, std::string_view unit = {}, int default_precision = 3);

// A value for the inspector: a number with a unit in the inspector's style, anything else as written
// (trimmed), "-" for nothing.
std::string _display_value(const Value& raw, std::optional<double> num, std::string_view unit = {});

// True when the normalised label contains "ревиз" or the normalised header contains "revision",
// " draw rev" or " rev.".
bool _is_revision_field(std::string_view label = {}, std::string_view field = {});

// A revision value for the inspector: "-" for nothing; a whole number as plain digits ("02" shows as 2);
// otherwise the text as written.
std::string _fmt_revision_value(const Value& raw, std::optional<double> num);

// "RAL 7035" -> "7035"; a value that is only the prefix stays as written; "-" for nothing.
std::string _normalize_ral_value(const Value& raw);

// "Coating System 1" -> "Система 1"; the whole word "system" -> "Система"; "-" for nothing.
std::string _normalize_coating_value(const Value& raw);

// The short name of a coating system: "coating system A1" -> "A1".
std::string _compact_coating_value(const Value& raw);

// One dimension in millimetres, digits grouped by threes with blanks: "12.0" (metres) -> "12 000",
// "6000" -> "6 000", "100.5" -> "100,5"; a text that is no number passes unchanged; "" for nothing.
std::string _format_dimension_token(const Value& token);

// Overall dimensions: "200x100x6000" -> "200 x 100 x 6 000"; "-" for nothing.
std::string _format_dimension_value(const Value& raw);

// The display of fields with their own style, by normalised label: "ral", "тип покрытия", "габарит bxhxl";
// none for every other label.
std::optional<std::string> _display_special_value(std::string_view label, const Value& raw,
                                                  std::optional<double> num, std::string_view unit = {});

// True when at least one token occurs in `text` as a substring.
bool has_any_token(std::string_view text, std::span<const std::string_view> tokens);

// Substring tests on an already normalised header. The tokens are substrings, not words: "all" also hits
// inside "wall", "на 1" inside "на 10".
bool _is_total_scope(std::string_view nf);     // "всех", "всего", "all", "total"
bool _is_per_item_scope(std::string_view nf);  // "1 шт", "1шт", "1 pc", "1pc", "per item", "на 1"

// A signed delta with its unit: "+12,5 кг", "−3,2 м²", "+3 шт"; "0" below 1e-9; "-" when a value is
// missing or the difference is not finite.
std::string _delta_str(std::optional<double> old_v, std::optional<double> new_v, std::string_view unit = {});

// _VOCAB_HARDWARE for the profile ids of _HARDWARE_PROFILES (exact comparison), _VOCAB_STEEL otherwise.
const Vocab& _get_vocab(std::string_view profile_id);

// The label under which the inspector names a field delta: the delta's label, refined for some labels by
// the normalised header and, for "Ширина" and "Высота", by the section families of the two sides; with
// `duplicate` the header is appended as " [" + field + "]" where no rule rewrote the label.
std::string _field_label_for_display(const FieldDelta& fd, bool duplicate = false,
                                     const std::pair<std::string, std::string>* profile_family_pair = nullptr);

}  // namespace zelpan::impact
