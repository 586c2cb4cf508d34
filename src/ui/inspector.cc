/*
 * Fills the inspector's text box with one of three things, the guide shown before a comparison,
 * the revision summary or the analysis of the selected row, and exports the stored content to PDF.
 * The summary and row views follow one path: clear the box, build the content, store it in
 * content_ for the export, enable the PDF button and hand the chunks to the renderer, which writes
 * them through a sink. The summary is computed ahead on its own thread and collected when first
 * shown. The PDF is written by a background job, with the window marked busy from before the job
 * is prepared until its result is handled. Pending typing is cancelled before the box or the sink
 * changes.
 */
#include "ui/inspector.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "exporter/pdf_exporter.h"
#include "tk/dialogs.h"
#include "tk/file_dialogs.h"
#include "tk/fonts.h"
#include "ui/busy_state.h"
#include "ui/edit_keys.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/file_panel.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "view/inspector_palette.h"
#include "view/inspector_pdf.h"
#include "view/item_lookups.h"
#include "view/material_values.h"
#include "view/monitor_cells.h"
#include "view/precompare_guide.h"
#include "view/revision_summary_view.h"

namespace zelpan {

namespace {

// How often the event loop looks whether a PDF has been written.
constexpr int kPdfPollMs = 30;

}  // namespace

// The inspector's text widget as the typing replays into it: text at the end with its tags, rules as thin
// frames embedded in the text that follow its width.
class Inspector::TextSink final : public InspectorTextSink {
 public:
  explicit TextSink(const tk::Widget& text) : text_(text) {}

  // The tags travel as one list argument, as Tk's insert command expects; without tags the
  // argument is left out.
  void insert_text(std::string_view text, const std::vector<std::string>& tags) override {
    if (tags.empty()) {
      text_.call("insert", {"end", text});
    } else {
      text_.call("insert", {"end", text, tags});
    }
  }

  // Adds a rule at the end of the text and remembers it, so that the resize handler can keep its
  // width in step with the box.
  void insert_separator() override {
    // If the width cannot be read it stays unset, and _sep_width_at_insert settles the width for
    // that case.
    std::optional<int> width;
    try {
      width = static_cast<int>(text_.winfo("width"));
    } catch (const std::exception&) {
    }
    const tk::Widget rule = text_.create("frame",
                                         {{"-height", kInspectorSeparatorHeight},
                                          {"-width", _sep_width_at_insert(width)},
                                          {"-bg", kInspectorSeparatorColour},
                                          {"-bd", 0},
                                          {"-highlightthickness", 0}},
                                         "sep");
    text_.call("window", {"create", "end", "-window", rule.path(), "-padx", kInspectorSeparatorPadX, "-pady",
                          kInspectorSeparatorPadY});
    // An embedded window takes a place in the line like a character, so the newline makes what
    // follows start below the rule.
    text_.call("insert", {"end", "\n"});
    rules_->push_back(rule);
    // One binding serves the whole life of the sink: the handler walks the shared list, so rules
    // added later are resized too without binding again.
    if (!resize_bound_) {
      resize_bound_ = true;
      // The binding lives as long as the text widget, which can outlive this sink: it holds the rules itself.
      text_.bind("<Configure>", [rules = rules_](tk::CallArgs& args) {
        // Argument 0 is the new width of the text widget, from the "%w" substitution requested
        // below.
        const int w = _sep_width_on_resize(static_cast<int>(args.integer(0)));
        for (const tk::Widget& r : *rules) r.interp().try_call({r.path(), "configure", "-width", w});
        return tk::Flow::kContinue;
      }, {"%w"}, true);
    }
  }

  void see_end() override { text_.call("see", {"end"}); }

  // The rules of cleared content went with its text.
  void forget_rules() { rules_->clear(); }

 private:
  tk::Widget text_;
  // Shared with the resize handler. The list is cleared in place and not replaced; a new list here
  // would leave the handler resizing the old one.
  std::shared_ptr<std::vector<tk::Widget>> rules_ = std::make_shared<std::vector<tk::Widget>>();
  bool resize_bound_ = false;
};

Inspector::Inspector(WindowContext& ctx, BusyState& busy, EmptyMonitorOverlay& overlay)
    : ctx_(ctx), busy_(busy), overlay_(overlay), renderer_(ctx.scheduler()), pdf_writing_(ctx, kPdfPollMs) {}

// Typing stops first, then a summary still being computed is waited for, as it holds a reference
// to the analyzer.
Inspector::~Inspector() {
  renderer_.cancel();
  drop_summary_in_progress();
}

// One table, built on the first call and shared from then on. The lambdas capture nothing and
// mostly adapt functions that take a pointer to callers that hold a reference.
const InspectorItemLookups& Inspector::item_lookups() {
  static const InspectorItemLookups lookups{
      .dp = [](const BomItem& item) { return _dp(&item); },
      .drawing_number = [](const BomItem& item) { return _drawing_number(&item); },
      .material_value = [](const BomItem& item) { return _material_value(&item); },
      .lkp_value = [](const BomItem& item) { return _lkp_value(&item); },
      .fire_resistance = [](const BomItem& item) { return _fire_resistance(&item); },
      .extract_cell = [](std::string_view column, const MonitorRow& row, const BomItem* old_item,
                         const BomItem* new_item, const BomItem* base) {
        return _extract_cell(column, row, old_item, new_item, base);
      },
      .semantics = nullptr,
  };
  return lookups;
}

// Switches the inspector to another text box and button. The renderer is cancelled before the old
// sink is destroyed, since it was given that sink by reference. The new button then gets the state
// that the stored content calls for.
void Inspector::attach(const tk::Widget& text, const tk::Widget& pdf_button) {
  renderer_.cancel();
  inspector_box_ = text;
  pdf_btn_ = pdf_button;
  sink_ = std::make_unique<TextSink>(text);
  enable_pdf(content_.can_export());
}

void Inspector::enable_pdf(bool enabled) {
  // Writing a PDF is a task: its button is off while the window is busy.
  WindowContext::_safe_widget_state(pdf_btn_, enabled && !ctx_.state().busy ? "normal" : "disabled");
}

// Empties the box and sets up its tags; it runs before new content is written. Typing is cancelled
// first, or the rest of the previous content could land in the emptied box.
void Inspector::prepare_box() {
  renderer_.cancel();
  _install_readonly_text_guard(inspector_box_);
  _set_text_readonly(inspector_box_, true);
  inspector_box_.call("delete", {"1.0", "end"});
  if (sink_) sink_->forget_rules();
  for (const InspectorTagStyle& style : kInspectorTagStyles) {
    tk::Options options = {{"-foreground", style.colour}};
    // A style without a font sets the colour alone, so its text keeps the font of the box.
    if (style.font) {
      options.push_back({"-font", style.font->bold ? tk::font(ctx_.interp(), style.font->family, style.font->size, {"bold"})
                                                   : tk::font(ctx_.interp(), style.font->family, style.font->size)});
    }
    // The command is put together word by word because the number of options depends on the style.
    std::vector<tk::Obj> words = {tk::Obj::text(inspector_box_.path()), tk::Obj::text("tag"),
                                  tk::Obj::text("configure"), tk::Obj::text(style.tag)};
    for (const tk::Option& o : options) {
      words.push_back(tk::Obj::text(o.name));
      words.push_back(o.value.obj());
    }
    try {
      ctx_.interp().call(words);
    } catch (const std::exception&) {
      // If the full set of options is refused, for example over the font, the tag still gets its
      // colour.
      ctx_.interp().try_call({inspector_box_.path(), "tag", "configure", style.tag, "-foreground", style.colour});
    }
  }
}

void Inspector::render(const InspectorContent& chunks, bool animated) {
  if (!sink_) return;
  renderer_.render(*sink_, chunks, animated, typing_settings_);
  _set_text_readonly(inspector_box_, true);
}

// Replaces what the box shows with a plain message. The stored content and the PDF button are left
// as they were.
void Inspector::_set_inspector_message(std::string_view message) {
  if (inspector_box_.empty() || !inspector_box_.exists()) return;
  try {
    prepare_box();
    inspector_box_.call("insert", {"1.0", message});
  } catch (const std::exception&) {
  }
}

// Besides clearing the content, this waits out a summary still in progress, so the result of an
// earlier comparison cannot be collected later as the current one.
void Inspector::forget_content() {
  content_.clear();
  drop_summary_in_progress();
  enable_pdf(false);
}

// Once there are results the guide has no place and the call does nothing. The box is checked too,
// since the widget may be absent or already destroyed.
void Inspector::_show_precompare_guide(std::optional<std::string> /*mode*/, bool animated) {
  if (ctx_.state().last_results) return;
  if (inspector_box_.empty() || !inspector_box_.exists()) return;
  prepare_box();
  render(_build_precompare_guide_chunks(precompare_guide_state(ctx_.state())), animated);
  overlay_._sync_empty_monitor_overlay();
}

// Starts the summary ahead of its first showing. The previous report and any running task go
// first, so take_revision_summary cannot return a stale result. Without inputs nothing is started.
void Inspector::_build_revision_summary_report() {
  content_.revision_summary_report.reset();
  drop_summary_in_progress();
  std::optional<RevisionSummaryInputs> inputs = revision_summary_inputs(ctx_.state());
  if (!inputs) return;
  const BlockImpactAnalyzer& analyzer = ctx_.block_analyzer();
  try {
    // The launch policy asks for a real thread; a deferred task would run inside get() and gain
    // nothing. The inputs are collected here and moved in, while the analyzer is captured by
    // reference, which is why the task is waited for before it is dropped.
    summary_in_progress_ = std::async(std::launch::async, [inputs = std::move(*inputs), &analyzer] {
      return summarize_revision_inputs(inputs, analyzer);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the summary is built when first shown.
  }
}

// Makes sure there is a report, if one can be had: an existing one is kept, a started task is
// waited for, and otherwise the summary is built right here. After an error the report stays
// empty; get() has used up the future by then, so the next call builds the summary directly.
void Inspector::take_revision_summary() {
  if (content_.revision_summary_report) return;
  try {
    if (summary_in_progress_.valid()) {
      content_.revision_summary_report = summary_in_progress_.get();
    } else {
      content_.revision_summary_report = summarize_revision_for_inspector(ctx_.state(), ctx_.block_analyzer());
    }
  } catch (const std::exception& e) {
    WindowContext::logger()->error("{}\n{}", kRevisionSummaryBuildError, exception_trace(std::current_exception()));
  }
}

// Uses wait() and not get(), so an error of the abandoned task is discarded along with its result.
void Inspector::drop_summary_in_progress() {
  if (!summary_in_progress_.valid()) return;
  try {
    summary_in_progress_.wait();  // it reads the analyzer, which must outlive it
    summary_in_progress_ = {};
  } catch (const std::exception&) {
  }
}

// Needs results and a report. The report is collected before the box is checked, so it is kept for
// later even when there is no box to show it in.
void Inspector::_show_revision_summary(std::optional<std::string> /*mode*/, bool animated) {
  if (!ctx_.state().last_results) return;
  take_revision_summary();
  if (!content_.revision_summary_report) return;
  if (inspector_box_.empty() || !inspector_box_.exists()) return;
  try {
    prepare_box();
  } catch (const std::exception&) {
  }
  InspectorStoredContent shown = revision_summary_content(*content_.revision_summary_report, ctx_.inspector_fmt());
  // Copied before the next line moves the content into content_, which would leave nothing here to
  // render.
  const InspectorContent chunks = shown.chunks;
  content_.store(std::move(shown));
  enable_pdf(true);
  render(chunks, animated);
}

// Shows the summary after the table was refilled, unless a row is selected. The request to animate
// is used up before the attempt, so it holds for one showing even if that showing fails; a call
// that returns early leaves it pending.
void Inspector::summary_after_refill(const std::string& mode, bool selection_empty) {
  if (!selection_empty || !ctx_.state().last_results) return;
  const bool animated = animate_revision_summary_once_;
  animate_revision_summary_once_ = false;
  try {
    _show_revision_summary(mode, animated);
  } catch (const std::exception& e) {
    WindowContext::logger()->error("{}: {}", kRevisionSummaryShowError, e.what());
  }
}

// Shows the first selected row, or the summary when nothing is selected. The tree's item is
// matched to its data by the item's id and position together with the rows now visible in that
// mode.
void Inspector::_on_row_select(const std::string& mode) {
  if (!monitor_) return;
  const tk::Widget tree = monitor_->tree(mode);
  if (tree.empty() || !tree.exists()) return;
  const std::vector<std::string> selection = tree.call("selection").strings();
  if (selection.empty()) {
    _show_revision_summary(mode, false);
    return;
  }
  const MonitorRowPtr row = _selected_monitor_row(selection.front(), tree.call("index", {selection.front()}).as_int(),
                                                  &monitor_->visible_rows(mode));
  if (!row) {
    _set_inspector_message(kRowNotFoundMessage);
    return;
  }
  const std::optional<std::string> profile_id = inspector_profile_id(ctx_.state());
  // An error of the analysis itself reaches the callback's boundary, which logs it; the inspector keeps
  // what it showed.
  AnalysisReport report = analyze_row_for_inspector(*row, profile_id, ctx_.block_analyzer(), item_lookups());
  // From here the old text may already be gone, so an error is reported in the box itself as well
  // as in the log.
  try {
    prepare_box();
    InspectorStoredContent shown =
        row_inspector_content(*row, profile_id, std::move(report), ctx_.inspector_fmt(), item_lookups());
    const InspectorContent chunks = shown.chunks;
    content_.store(std::move(shown));
    enable_pdf(true);
    render(chunks, true);
  } catch (const std::exception& e) {
    WindowContext::logger()->error(fmt::runtime(kRowInspectorLogMessage), row->mark.empty() ? "?" : row->mark);
    WindowContext::logger()->error("{}", exception_trace(std::current_exception()));
    _set_inspector_message(std::string(kRowInspectorErrorPrefix) + e.what());
  }
}

// Drops the selection and the focused item, then shows what belongs in the box with no row chosen:
// the summary if there are results, the guide otherwise.
void Inspector::_clear_tree_selection_and_show_summary(const std::string& mode) {
  if (monitor_) {
    const tk::Widget tree = monitor_->tree(mode);
    if (!tree.empty() && tree.exists()) {
      tree.interp().try_call({tree.path(), "selection", "set", tk::Obj::list(std::vector<std::string>{})});
      tree.interp().try_call({tree.path(), "focus", ""});
    }
  }
  if (ctx_.state().last_results) {
    _show_revision_summary(mode, false);
  } else {
    _show_precompare_guide(mode, false);
  }
}

// Checks that an export is possible, asks for a file name and starts the writing. It returns
// before the file is written; pdf_written deals with the outcome.
void Inspector::export_inspector_to_pdf() {
  if (pdf_running_) return;
  pdf_running_ = true;
  // The flag blocks a second export while this call sits in a dialog, where events are still
  // handled. The destructor clears it on whichever return is taken; after that the busy state
  // guards the writing.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{pdf_running_};

  if (ctx_.state().busy) {
    ctx_._set_status(kBusyStatusText);
    return;
  }
  // With nothing stored yet, the summary is tried as the default content; if that gives nothing
  // either, the user is told so.
  if (content_.current.chunks.empty()) {
    try {
      _show_revision_summary(monitor_ ? monitor_->current_mode() : std::string("control"), false);
    } catch (const std::exception&) {
    }
  }
  if (content_.current.chunks.empty()) {
    show_info(&ctx_.root(), kPdfDialogTitle, kPdfNoContentMessage);
    return;
  }
  // Copied before the dialog opens, so the chunks and the title stay a matching pair even if the
  // inspector shows something else meanwhile.
  const InspectorContent chunks = content_.current.chunks;
  const std::string title = inspector_pdf_title(content_.current.title);
  std::string path;
  try {
    path = tk::ask_save_filename(ctx_.root(), kPdfSaveDialogTitle,
                                 {{std::string(kPdfFileTypeName), {std::string(kPdfFileTypePattern)}}},
                                 _inspector_pdf_file_name(title), kPdfDefaultExtension);
  } catch (const std::exception& e) {
    WindowContext::logger()->error("Не удалось открыть диалог сохранения PDF: {}", e.what());
    return;
  }
  // The main window may have been closed while the dialog was up, and an empty path means no file
  // was chosen.
  if (!ctx_.open() || path.empty()) return;

  // The PDF is written on a thread of its own from copies, the window busy meanwhile.
  busy_._begin_busy();
  BackgroundJob::Work write;
  // The window is already busy here, so an error in preparing the job goes through pdf_written,
  // which reports it and ends the busy state.
  try {
    const RunState& state = ctx_.state();
    const InspectorPdfSource source{ctx_.app_version(), inspector_profile_id(state), content_.current.mode,
                                    state.rev01.path, state.rev02.path};
    // Metadata and contacts are evaluated now, on the calling thread, and stored in the job, which
    // therefore does not read the run state itself.
    write = [chunks, path, title, meta = inspector_report_meta_now(source),
             contacts = ctx_.contact_settings()](std::stop_token stop) {
      export_inspector_pdf(chunks, path, title, meta, contacts, stop);
    };
  } catch (...) {
    pdf_written(path, std::current_exception());
    return;
  }
  pdf_writing_.start(std::move(write), [this, path](std::exception_ptr error) { pdf_written(path, error); });
}

// The common end of an export, whether it failed in preparation, failed in writing or succeeded; a
// null error means success. The busy state ends before a dialog opens, so the window is not held
// busy while a message waits for an answer.
void Inspector::pdf_written(const std::string& path, std::exception_ptr error) {
  if (error) {
    WindowContext::logger()->error(fmt::runtime(kPdfExportLogMessage), path);
    WindowContext::logger()->error("{}", exception_trace(error));
    busy_._end_busy("error");
    show_error(&ctx_.root(), kPdfDialogTitle, pdf_failure_text(exception_message(error)));
    return;
  }
  ctx_._set_status(pdf_ready_status(path));
  busy_._end_busy("success");
  // The file is written: a failure to open it is no failure of the export.
  if (!show_file_ready(&ctx_.root(), kPdfReadyTitle, kPdfReadyMessage, path) || !ctx_.open()) return;
  // Reached when the user asked for the file and the main window is still open after the dialog.
  try {
    open_path(path);
  } catch (const std::exception& e) {
    WindowContext::logger()->warn(fmt::runtime(kPdfOpenLogMessage), e.what());
    show_warning(&ctx_.root(), kPdfDialogTitle, std::string(kPdfOpenFailureMessage) + ":\n" + e.what());
  }
}

// enable_pdf reads the busy flag itself, so passing the content's state again is enough to bring
// the button up to date when that flag changes.
void Inspector::follow_busy_state() { enable_pdf(content_.can_export()); }

}  // namespace zelpan
