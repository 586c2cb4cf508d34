// The change inspector as far as the window needs it until the inspector fills it in: the footer's block
// legend, the pre-compare guide's entry point (it shows nothing yet) and the PDF command.
#include "tk/dialogs.h"
#include "tk/fonts.h"
#include "tk/themed.h"
#include "ui/main_window.h"

namespace zelpan {

void MainWindow::_show_precompare_guide(std::optional<std::string> mode, bool /*animated*/) {
  if (last_results) return;
  const auto it = _trees.find(mode && !mode->empty() ? *mode : _current_mode);
  const tk::Widget insp = it != _trees.end() ? it->second.insp : _trees.empty() ? tk::Widget() : _trees.begin()->second.insp;
  if (insp.empty() || !insp.exists()) return;
  _sync_empty_monitor_overlay();
}

void MainWindow::_build_footer_legend_themed(const tk::Widget& parent, bool compact) {
  tk::Interp& interp = root.interp();
  const int size = compact ? 9 : 11;
  for (const LegendRow& row : _LEGEND_DATA) {
    const tk::themed::Frame item(parent, {.fill = std::string(tk::themed::kTransparent)});
    item.pack({{"-side", "left"}, {"-padx", tk::list({10, 0})}});
    tk::themed::Frame(item, {.fill = std::string(row.colour), .corner_radius = 2, .width = 12, .height = 4})
        .pack({{"-side", "left"}, {"-padx", tk::list({0, 4})}});
    tk::themed::Label(item, {.text = std::string(row.name), .text_color = "#BFD0EA", .font = tk::font(interp, "Segoe UI", size)})
        .pack({{"-side", "left"}});
  }
}

void MainWindow::_build_footer_legend_plain(const tk::Widget& parent, bool compact) {
  tk::Interp& interp = root.interp();
  const int size = compact ? 9 : 10;
  for (const LegendRow& row : _LEGEND_DATA) {
    const tk::Widget item = parent.create("ttk::frame", {}, "item");
    item.pack({{"-side", "left"}, {"-padx", tk::list({10, 0})}});
    item.create("frame", {{"-bg", row.colour}, {"-width", 12}, {"-height", 4}}, "bar")
        .pack({{"-side", "left"}, {"-padx", tk::list({0, 4})}});
    item.create("ttk::label", {{"-text", row.name}, {"-font", tk::font(interp, "Arial", size)}}, "name")
        .pack({{"-side", "left"}});
  }
}

void MainWindow::export_inspector_to_pdf() {
  if (_current_inspector_chunks.empty()) {
    show_info(&root, "PDF", "Сначала выполните сравнение ревизий.");
  }
}

}  // namespace zelpan
