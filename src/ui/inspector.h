// The change inspector in the right pane of the results: it explains the selected monitor row, shows the
// whole-revision summary while no row is selected and guides the user before the first comparison, types
// its content in, and saves its current content as a PDF. The results shell builds its widgets and hands
// them over with attach().
//
// Not filled yet: the guide, the row and summary views and the typed-in rendering; the PDF command only
// asks for a comparison first. The event-loop thread only.
#pragma once

#include <optional>
#include <string>

#include "analyzer/impact_records.h"
#include "analyzer/inspector_content.h"
#include "tk/widget.h"
#include "ui/window_context.h"
#include "ui/window_scheduler.h"

namespace zelpan {

class EmptyMonitorOverlay;

class Inspector {
 public:
  Inspector(WindowContext& ctx, EmptyMonitorOverlay& overlay);
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  // The inspector's text widget and its PDF button (an empty handle in the plain set, which has none).
  void attach(const tk::Widget& text, const tk::Widget& pdf_button);

  // Before any comparison: the guide for the loaded revisions (in `mode`'s inspector; both modes share
  // one), typed in when `animated`. Nothing once a result exists.
  void _show_precompare_guide(std::optional<std::string> mode = std::nullopt, bool animated = true);

  // The PDF button's command: the inspector's current content as a PDF report.
  void export_inspector_to_pdf();

  const tk::Widget& text() const { return inspector_box_; }
  const tk::Widget& pdf_button() const { return pdf_btn_; }

 private:
  WindowContext& ctx_;
  EmptyMonitorOverlay& overlay_;
  tk::Widget inspector_box_;
  tk::Widget pdf_btn_;

  // What the inspector shows now.
  InspectorContent current_inspector_chunks_;
  std::string current_inspector_title_;
  std::string current_inspector_mode_;
  std::optional<AnalysisReport> current_inspector_report_;
  std::optional<RevisionSummaryReport> revision_summary_report_;

  // The typed-in rendering: a new render or message cancels the old one through its token.
  Job inspector_render_job_;
  long long inspector_render_token_ = 0;
  bool animate_revision_summary_once_ = false;
  int inspector_block_target_ms_ = 320;
  int inspector_header_target_ms_ = 220;
  int inspector_group_pause_ms_ = 18;
  int inspector_chars_per_tick_ = 5;
  int inspector_min_tick_ms_ = 1;
};

}  // namespace zelpan
