#include "ui/inspector.h"

#include "tk/dialogs.h"
#include "ui/empty_monitor_overlay.h"

namespace zelpan {

Inspector::Inspector(WindowContext& ctx, EmptyMonitorOverlay& overlay)
    : ctx_(ctx), overlay_(overlay), inspector_render_job_(ctx.scheduler()) {}

void Inspector::attach(const tk::Widget& text, const tk::Widget& pdf_button) {
  inspector_box_ = text;
  pdf_btn_ = pdf_button;
}

void Inspector::_show_precompare_guide(std::optional<std::string> /*mode*/, bool /*animated*/) {
  if (ctx_.state().last_results) return;
  if (inspector_box_.empty() || !inspector_box_.exists()) return;
  overlay_._sync_empty_monitor_overlay();
}

void Inspector::export_inspector_to_pdf() {
  if (current_inspector_chunks_.empty()) {
    show_info(&ctx_.root(), "PDF", "Сначала выполните сравнение ревизий.");
  }
}

}  // namespace zelpan
