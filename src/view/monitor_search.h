// What the user types into the monitor's search field, and the test of a row against it. `_norm_q` is
// also the form in which the monitor's cells and the inspector compare two displayed values for equality.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/value.h"

namespace zelpan {

// The search form of any value: none, false, zero and "" give ""; otherwise its text trimmed, lowered
// (full mapping), "ё" as "е", no-break spaces as spaces, the dot variants "·∙•⋅․﹒｡" as ".", the dashes
// "–—−" as "-", and runs of white space as one space.
std::string _norm_q(const Value& s);
// The same for a text, without making a value of it.
std::string norm_q_text(std::string_view s);

// The distinct non-empty normalised terms of a query, split at runs of ";", "," and "|", in their first
// order; empty when no search is active. White space is no separator.
std::vector<std::string> _search_terms(const Value& raw);

// True when `terms` is empty, or when the normalised haystack holds at least one term as a substring.
// `terms` must come from _search_terms (they are not normalised again).
bool _hay_matches_search(const Value& hay, const std::vector<std::string>& terms);
// The same for a text haystack, without making a value of it.
bool hay_text_matches_search(std::string_view hay, const std::vector<std::string>& terms);

}  // namespace zelpan
