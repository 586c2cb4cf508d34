#include "view/results_bars.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <vector>

#include "core/numbers.h"
#include "core/parallel.h"
#include "core/text.h"
#include "view/monitor_numbers.h"

namespace zelpan {

namespace {

double item_weight(const BomItem& item) {
  const Value total = item.get_attribute("total_weight_total");
  double w = total.is_none() ? 0.0 : _safe_float(total);
  if (w == 0.0) w = _safe_float(item.get_attribute("weight_total"));
  return std::isfinite(w) ? w : 0.0;
}

bool all_zero_digits(std::string_view text) {
  for (char c : text) {
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

}  // namespace

double sum_weld_total(const ItemList& items) {
  // Each item's weight is read on its own, on several threads for a long list; the weights are then added
  // in item order, so the sum is the one a single pass gives, to the last bit.
  constexpr std::size_t kParallelItems = 16384;
  constexpr std::size_t kSlice = 4096;
  std::vector<double> weights(items.size(), 0.0);
  run_parallel_slices(items.size(), kSlice, threads_for(items.size(), kParallelItems),
                      [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!items[i]) continue;
      try {
        weights[i] = item_weight(*items[i]);
      } catch (const std::exception&) {
        // An item whose weights cannot be read counts as 0 kg.
      }
    }
  });
  double sum = 0.0;
  for (const double w : weights) sum += w;
  return sum;
}

std::string _fmt_weight_for_bar(double weight_kg, bool delta) {
  if (!std::isfinite(weight_kg)) weight_kg = 0.0;
  const bool tonnes = std::fabs(weight_kg) >= 1000.0;
  const double shown = tonnes ? weight_kg / 1000.0 : weight_kg;
  const std::string digits = format_fixed(std::fabs(shown), 3);
  // The sign follows the written number, so float noise never shows as "-0,000".
  const bool zero = all_zero_digits(digits);
  std::string out;
  if (shown < 0 && !zero) {
    out = "-";
  } else if (delta) {
    out = "+";
  }
  out += replace_all(digits, ".", ",");
  out += tonnes ? " т." : " кг.";
  return out;
}

ResultsBarTexts results_bar_texts(const ComparisonStats& stats, const ItemList& rev01_items,
                                  const ItemList& rev02_items, std::string_view kpi_label, std::string_view fg) {
  const double w1 = sum_weld_total(rev01_items);
  const double w2 = sum_weld_total(rev02_items);
  const double diff = w2 - w1;
  ResultsBarTexts out;
  out.totals = "Итого: " + std::string(kpi_label) + ": Rev 01 = " + _fmt_weight_for_bar(w1) +
               "  \\ Rev 02 = " + _fmt_weight_for_bar(w2) + "  Δ = " + _fmt_weight_for_bar(diff, true);
  const double rounded = std::isfinite(diff) ? round_half_even(diff, 3) : 0.0;
  out.totals_colour = std::string(rounded > 0 ? kTotalsGainColour : rounded < 0 ? kTotalsLossColour : fg);
  out.counts = "Rev01: " + std::to_string(stats.total_rev01) + " | Rev02: " + std::to_string(stats.total_rev02) +
               " | ➕ " + std::to_string(stats.added_count) + " | ➖ " + std::to_string(stats.removed_count) +
               " | ✏️ " + std::to_string(stats.changed_count) + " | ✅ " + std::to_string(stats.unchanged_count);
  return out;
}

}  // namespace zelpan
