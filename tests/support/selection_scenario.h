// A small monitor selection for the tests of the selection workbook, made in memory: four monitor rows
// (changed, added, removed, unchanged) over items with source columns, the prepared rows in that order and
// the metadata of an export (a profile whose control view mixes the monitor's own columns, a key column,
// source pairs with and without a difference column, one column only Rev01 has and the quantity group).
#pragma once

#include <string>
#include <vector>

#include "exporter/selection_workbook.h"
#include "view/prepared_rows.h"

namespace zelpan::testing {

struct SelectionScenario {
  PreparedRows rows;
  SelectionReportMeta meta;
};

// The four rows and the metadata: version "1.8.0", export time 07.03.2026 14:05, Rev01 "/data/rev01.xlsx",
// Rev02 "/data/rev02.xlsx", profile only on Rev01 ("km_kmd"), key "Марка" + "Позиция", statuses "changed"
// and "added" checked, search " Б ", weight-only on, sorted descending by "raw::Масса, кг".
SelectionScenario selection_scenario();

// Prepared rows of the given monitor rows, in their order.
PreparedRows prepared(const MonitorRowList& rows);

// A display profile whose two views both show `columns`, each headed by `headings` where given, else by
// its source header (raw columns) or its id.
DisplayProfile profile_with(const std::vector<std::string>& columns,
                            const std::vector<std::pair<std::string, std::string>>& headings = {});

}  // namespace zelpan::testing
