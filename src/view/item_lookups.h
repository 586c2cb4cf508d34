// The values of one BOM item that the monitor shows, wherever the item keeps them: in a named attribute,
// in a source column found by words of its header, or in a source column found by its field semantics.
// Weights (total and per piece), the source-column look-up by header words, fire resistance, drawing
// number and DP. An item may be null: every look-up then gives "" or 0.0.
//
// Pure functions over the item they are given; no window state. Errors raised by an item's attribute read
// pass through. The event-loop thread (a per-thread cache of normalised headers makes repeated look-ups
// over the items of one read cheap).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"
#include "models/bom_item.h"

namespace zelpan {

// The text of a value as the monitor's look-ups take it: "" for none, otherwise to_text.
std::string item_value_text(const Value& v);

// The headers of a row's source columns in their _norm_h form, one per raw_fields() key, in key order.
// Cached per thread for the last few header tables, which the items of one read share.
std::shared_ptr<const std::vector<std::string>> normalised_raw_keys(const RawFields& raw);

// The total weight in kg: the first of `total_weight_total` and `weight_total` that is present and reads
// (_safe_float) as non-zero; 0.0 when neither does. A negative weight is a result like any other.
double _resolve_weight_total(const BomItem* item);

// The weight of one piece: the first non-zero of `total_weight_per_item` and `weight_per_item`; else the
// total weight over the quantity when both are above 0; else 0.0.
double _resolve_weight_per_item(const BomItem* item);

// The trimmed text of the first source column whose normalised header contains every word of
// `key_substrs` (lower-case substrings), even when that cell is blank; "" when no column matches. No words
// match the first column.
std::string _get_raw(const BomItem* item, std::initializer_list<std::string_view> key_substrs);
std::string _get_raw(const BomItem* item, const std::vector<std::string_view>& key_substrs);

// Fire resistance: the `fire_resistance` attribute, else `fire_rating`; else the column found by the words
// "предел" and "огне"; else the first non-blank column whose field semantics are `fire_limit`; else "".
std::string _fire_resistance(const BomItem* item);

// Drawing number: the `drawing_number` attribute; else the first non-blank column whose field semantics
// are `drawing_number`; else the first non-empty of the header words "номер"+"черт",
// "наименование"+"черт", "shop"+"drawing"+"name", "drawing"+"name"; else "".
std::string _drawing_number(const BomItem* item);

// DP: the `dp` attribute; else the column found by the word "dp", then by "position"; else "".
std::string _dp(const BomItem* item);

}  // namespace zelpan
