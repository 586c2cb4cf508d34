// The monitor selection export as far as the window needs it until the export fills it in: the export
// button's command, which has nothing to write yet.
#include "ui/main_window.h"

namespace zelpan {

void MainWindow::export_to_excel() {}

}  // namespace zelpan
