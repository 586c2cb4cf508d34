// A small comparison of two BOM revisions for the tests of the comparison workbook, made in memory: the
// items, the comparison result, the report metadata and an analyzer that needs no program folder.
#pragma once

#include <string>

#include "analyzer/block_impact_analyzer.h"
#include "comparator/bom_comparator.h"
#include "exporter/report_records.h"

namespace zelpan::testing {

// Which entries the comparison holds (bits, combined with |).
enum ScenarioPart : unsigned {
  kUnchangedEntry = 1,  // "Б-5", the same in both revisions
  kInfoEntry = 2,       // "Б-2", only its drawing number changed (an informational change)
  kActionEntry = 4,     // "Б-1", its mass changed from 100 to 1500 kg (needs action)
  kAddedEntry = 8,      // "Б-3", only in Rev02
  kRemovedEntry = 16,   // "Б-4", only in Rev01
  kAllEntries = 31,
};

struct ReportScenario {
  ComparisonResult result;
  ItemList rev01;
  ItemList rev02;
  ComparisonReportMeta meta;  // paths, headers, the key "Марка", profile "km_kmd"
};

// The headers of both revisions: "№", "Марка", "Номер чертежа", "Вес итого, кг", "Кол-во".
const std::vector<std::string>& scenario_headers();

// A BOM item with those headers; `mass` also as its total_weight_total.
ItemPtr scenario_item(const std::string& mark, const std::string& drawing, double mass, int number = 1);

ReportScenario report_scenario(unsigned parts);

// The analyzer of the tests: process-wide field semantics (in a temporary folder), no steel catalogue.
const BlockImpactAnalyzer& scenario_analyzer();

}  // namespace zelpan::testing
