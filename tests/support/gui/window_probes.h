// Small probes of the main window's widgets and stand-in results for the window tests.
#pragma once

#include <memory>
#include <string>

#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "tk/widget.h"

namespace zelpan::testing {

// The window only asks whether a result and monitor rows exist: empty ones will do. Each call gives the
// same object, so tests can check that the window still holds it.
std::shared_ptr<const ComparisonResult> some_result();
std::shared_ptr<const MonitorRow> some_row();

// A widget's "-state" option.
std::string state_of(const tk::Widget& w);

// What a widget shows: a label's or button's text, or the text items of a canvas joined.
std::string shown_text(const tk::Widget& w);

}  // namespace zelpan::testing
