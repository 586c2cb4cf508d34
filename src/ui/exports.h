// The export commands: "ЭКСПОРТ В EXCEL" writes the comparison workbook or, while a filter or a search
// narrows the monitor, the workbook of the monitor's selection, and ends with a file-ready dialog.
//
// Not filled yet: the command has nothing to write. The event-loop thread only.
#pragma once

#include "ui/window_context.h"

namespace zelpan {

class Monitor;

class Exports {
 public:
  Exports(WindowContext& ctx, Monitor& monitor);
  Exports(const Exports&) = delete;
  Exports& operator=(const Exports&) = delete;

  // The export button's command.
  void export_to_excel();

 private:
  WindowContext& ctx_;
  Monitor& monitor_;
};

}  // namespace zelpan
