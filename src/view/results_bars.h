// The two bars in the window's footer after a comparison: the totals bar (the weights of both revisions
// and their difference, coloured by the sign of the difference) and the counts bar (item and entry
// counts). Texts and colours only; the window sets them on its labels.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "comparator/bom_comparator.h"
#include "models/bom_item.h"

namespace zelpan {

// Colours of the totals bar: a heavier Rev02, a lighter Rev02. Equal weights take the window's text colour.
inline constexpr std::string_view kTotalsGainColour = "#4fd186";
inline constexpr std::string_view kTotalsLossColour = "#ff6b6b";

// The weight of a list of items in kg: per item `total_weight_total` (_safe_float), or `weight_total` when
// that is missing or 0; an item whose weight is not a finite number counts as 0.
double sum_weld_total(const ItemList& items);

// A weight for the bar: from 1000 kg on (by absolute value, on the exact number) in tonnes, else in kg,
// with exactly three decimals, a decimal comma and " т." or " кг."; a sign on a negative number, and with
// `delta` always one ("+0,000 кг."). A number that shows as zero carries no minus. Non-finite gives 0.
std::string _fmt_weight_for_bar(double weight_kg, bool delta = false);

struct ResultsBarTexts {
  std::string totals;         // "Итого: <kpi>: Rev 01 = …  \ Rev 02 = …  Δ = …"
  std::string totals_colour;  // by the sign of the difference rounded to 3 decimals in kg
  std::string counts;         // "Rev01: 10 | Rev02: 12 | ➕ 3 | ➖ 1 | ✏️ 2 | ✅ 7"
};

// The bars of a comparison: its statistics, the items of both revisions, the KPI caption of the display
// profile of the loaded revisions (kpi_caption) and the window's text colour for an unchanged weight.
ResultsBarTexts results_bar_texts(const ComparisonStats& stats, const ItemList& rev01_items,
                                  const ItemList& rev02_items, std::string_view kpi_label,
                                  std::string_view fg = "#FBF9F9");

}  // namespace zelpan
