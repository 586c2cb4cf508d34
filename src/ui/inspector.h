// The change inspector in the right pane of the results: it explains the selected monitor row (its changes
// through the impact analysis and the formatter), shows the whole-revision summary while no row is
// selected, guides the user before the first comparison, types its content in, and saves its current
// content as a PDF. What it shows is built without Tk (view/row_inspector.h, view/revision_summary_view.h,
// view/precompare_guide.h); this area prepares the text box, types the content in on the window's
// scheduler (a new content or a message cancels the old one) and keeps the stored content for the PDF.
//
// After every successful load the stored content and the revision summary are cleared and the PDF button
// disabled, so a PDF never carries an old conclusion under the new files' names. The results shell builds
// the widgets and hands them over with attach(). The event-loop thread only.
#pragma once

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk/widget.h"
#include "ui/background_job.h"
#include "ui/window_context.h"
#include "view/inspector_state.h"
#include "view/inspector_typing.h"
#include "view/row_inspector.h"

namespace zelpan {

class BusyState;
class EmptyMonitorOverlay;
class Monitor;

class Inspector {
 public:
  Inspector(WindowContext& ctx, BusyState& busy, EmptyMonitorOverlay& overlay);
  ~Inspector();
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  // The monitor whose tables the inspector reads (built after the inspector).
  void set_monitor(Monitor& monitor) { monitor_ = &monitor; }
  // The inspector's text widget and its PDF button (an empty handle in the plain set, which has none).
  void attach(const tk::Widget& text, const tk::Widget& pdf_button);

  // Before any comparison: the guide for the loaded revisions, typed in when `animated`. Nothing once a
  // result exists.
  void _show_precompare_guide(std::optional<std::string> mode = std::nullopt, bool animated = true);
  // The summary of the last comparison, built once per comparison and kept; none on a failure (logged).
  // It is built on a thread of its own, which the table's first rows need not wait for; the summary's first
  // display takes it (waiting for it if need be).
  void _build_revision_summary_report();
  // The whole-revision summary, typed in when `animated`; nothing without a result.
  void _show_revision_summary(std::optional<std::string> mode = std::nullopt, bool animated = true);
  // The selection of a mode's table changed: the conclusion for its first selected row, or the summary
  // when nothing is selected.
  void _on_row_select(const std::string& mode);
  // Escape on a table: no selection, and the summary (or the guide before any comparison) at once.
  void _clear_tree_selection_and_show_summary(const std::string& mode);
  // A refill of a mode has completed: with a result and no selection, the summary (typed in the first time
  // after a comparison).
  void summary_after_refill(const std::string& mode, bool selection_empty);
  // The next summary after a table fill is typed in.
  void animate_summary_once() { animate_revision_summary_once_ = true; }
  // Replaces the whole content by one plain message; the stored content stays.
  void _set_inspector_message(std::string_view message);
  // After a successful load: nothing stored, no summary, the PDF button off.
  void forget_content();

  // The PDF button's command: the inspector's current content as a PDF report, written on a thread of its
  // own from a copy of the content while the window is busy; refused while the window is busy.
  void export_inspector_to_pdf();
  // The PDF button follows the busy state: off while the window is busy, else on when there is content.
  void follow_busy_state();

  const tk::Widget& text() const { return inspector_box_; }
  const tk::Widget& pdf_button() const { return pdf_btn_; }
  const InspectorContentState& content() const { return content_; }
  bool typing() const { return renderer_.typing(); }
  // The item look-ups the row conclusion reads.
  static const InspectorItemLookups& item_lookups();

 private:
  class TextSink;
  // Steps 1-6 of every writer: cancel the typing, read-only guard, empty text, tags.
  void prepare_box();
  void render(const InspectorContent& chunks, bool animated);
  void enable_pdf(bool enabled);
  // The summary of the last comparison into the stored content: the one being built, or built now.
  void take_revision_summary();
  // Waits for a summary still being built and forgets it.
  void drop_summary_in_progress();
  // The end of a PDF's write, on the event-loop thread: status, end of the busy state and the dialog.
  void pdf_written(const std::string& path, std::exception_ptr error);

  WindowContext& ctx_;
  BusyState& busy_;
  EmptyMonitorOverlay& overlay_;
  Monitor* monitor_ = nullptr;
  tk::Widget inspector_box_;
  tk::Widget pdf_btn_;
  InspectorContentState content_;
  InspectorRenderer renderer_;
  InspectorTypingSettings typing_settings_{};
  std::unique_ptr<TextSink> sink_;
  bool animate_revision_summary_once_ = false;
  bool pdf_running_ = false;
  // The summary of the last comparison while it is built on a thread of its own.
  std::future<RevisionSummaryReport> summary_in_progress_;
  BackgroundJob pdf_writing_;
};

}  // namespace zelpan
