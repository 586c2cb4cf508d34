// The file panel at the top of the content area and the loading of revisions.
//
// The panel: a row per revision (caption, path entry, browse button, status label "⏳ Не загружен") and
// under them the compare and export buttons. The compare button compares the two revisions; while a
// comparison with monitor rows is shown it opens the monitor-column chooser instead. The export button
// always exports; while a filter or a search narrows the monitor its caption announces the export of the
// monitor's selection. Captions keep their inner runs of spaces. The modes are worked out from the state
// at each call.
//
// A load chooses a workbook, marks its row as loading and hands the reading to the worker
// ("parse_fastpath"), with a fallback thread that runs the same reading in this process. The answer is
// taken in on the event-loop thread: its warnings are shown, the row's status set and the revision handed
// to the window (revision_loaded), which forgets the last comparison. When the worker's readers gave no
// rows the window reads the file itself, finally with the generic reader and the key dialog.
//
// A load that fails (the task fails, the window's own reading raises, or nothing was read) changes no
// revision and no comparison, and puts the row's path and status back as they were: otherwise the row and
// the exports would name a file that was never loaded. The dialogs of a load are modal and the window may
// be closed while one waits: every step checks that the window is still open after a modal wait.
// The event-loop thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/generic_bom_reader.h"
#include "parser/parsed_revision.h"
#include "tk/file_dialogs.h"
#include "tk/interp.h"
#include "tk/rounded_button.h"
#include "tk/widget.h"
#include "ui/window_context.h"
#include "worker/background_tasks.h"

namespace zelpan {

class BusyState;
class CompareCommand;
class Exports;
class KeyDialog;
class Monitor;
class TaskWorker;

class FilePanel {
 public:
  // What the compare button does now.
  enum class CompareButtonMode { kCompare, kMonitorColumns };

  // One load in flight: the revision ("Rev01" or "Rev02"), the chosen file, and what the row showed before
  // (a failed load puts it back).
  struct RevisionLoad {
    std::string revision_name;
    std::string fn;
    std::string previous_path;
    std::string previous_status;
  };

  FilePanel(WindowContext& ctx, BusyState& busy, TaskWorker& worker, KeyDialog& keys, Monitor& monitor,
            CompareCommand& compare, Exports& exports);
  FilePanel(const FilePanel&) = delete;
  FilePanel& operator=(const FilePanel&) = delete;

  // Builds the panel at the top of `parent` and returns its outer frame; the compare and export buttons
  // start disabled, in compare mode and with the full-export caption.
  tk::Widget create_file_panel(const tk::Widget& parent);

  // ---- The action buttons ----

  bool _compare_button_is_monitor_mode() const;
  // The compare button's caption and command for its mode; its state stays.
  void _set_compare_button_mode();
  // True when a comparison result exists and a status filter, the weight-only filter or a search term
  // narrows the monitor; a filter that cannot be read counts as no narrowing.
  bool _monitor_row_selection_active() const;
  // The export button's caption for its mode; its command and state stay.
  void _set_export_button_mode();
  // The buttons after the last comparison was forgotten: the compare button enabled only when both
  // revisions hold items and the window is not busy, the export button disabled, the modes and the item
  // counts refreshed.
  void update_compare_button();
  // The four buttons for the busy state: browse enabled when not busy; compare enabled when not busy and
  // both revisions hold items; export enabled when not busy and a comparison result exists. Buttons that
  // do not exist yet are skipped.
  void _set_ui_busy(bool busy);
  // The plain set's item-count label: "Rev01: N | Rev02: M" while both revisions hold items and the window
  // is not busy, else empty. Nothing in the themed set. Failures are ignored.
  void _refresh_items_count_label();
  // A button's caption: a themed button redraws; a ttk button is configured. False when it could not be
  // set; the button is then as it was.
  bool _set_button_caption(const tk::Widget& button, std::string_view caption);

  // ---- Loading ----

  // The browse buttons' commands: choose a workbook, mark the row as loading, enter the busy state and hand
  // the task "parse_fastpath" to the worker (a fallback thread runs it when the worker cannot take it).
  // A busy window only stores "Система занята — дождитесь завершения текущей операции."; a cancelled
  // dialog changes nothing.
  void load_rev01();
  void load_rev02();
  void _load_revision(std::string_view revision_name);
  // The success step: the worker's record, or for mode "generic" the window's own reading; then its
  // warnings, the row's status, the revision handed to the window and the busy state ended. A read that
  // produced nothing (confidence "none") fails the load instead.
  void _on_revision_parsed(const RevisionLoad& load, const TaskValue& payload);
  // The failure step: log, error dialog "Ошибка загрузки", the row as it was, the busy state ended.
  void _on_revision_load_failed(const RevisionLoad& load, const TaskFailure& payload);
  // The end of a failed load: the error dialog with "Не удалось загрузить RevNN:\n" and `message`, the row's
  // path and status put back (with `restore_row`), the status text and the busy state's end with the
  // error flash.
  void _fail_revision_load(const RevisionLoad& load, std::string_view message, bool restore_row);
  // The workbook the user chooses, or "" when the dialog was cancelled or could not open.
  std::string _ask_open_filename(std::string_view title);
  // ("Excel files", "*.xlsx") then ("All files", "*"): on X11 "*.*" would hide names without a dot.
  static std::vector<tk::FileType> _revision_file_types();

  // ---- The window's own reading (on the event-loop thread, with the window's profile registry) ----

  std::optional<ParsedRevision> _parse_bom_file_fastpath(const std::string& fn, const std::string& revision_name);
  ParsedRevision _parse_bom_file(const std::string& fn, const std::string& revision_name);
  GenericBomRead _parse_generic_bom(const std::string& fn, const std::string& revision_name);

  // ---- What the panel shows ----

  CompareButtonMode compare_button_mode() const { return compare_button_mode_; }
  const tk::Widget& browse_button(std::string_view revision_name) const;
  const tk::Widget& status_label(std::string_view revision_name) const;
  tk::Variable& path_variable(std::string_view revision_name) const;
  const tk::Widget& compare_button() const { return compare_btn_; }
  const tk::Widget& export_button() const { return export_btn_; }
  // The plain set only; empty in the themed set.
  const tk::Widget& items_count_label() const { return items_count_label_; }

 private:
  struct Row {
    std::shared_ptr<tk::Variable> path;
    tk::Widget browse;
    tk::Widget status;
  };
  const Row& row(std::string_view revision_name) const { return revision_name == "Rev01" ? rev01_ : rev02_; }

  WindowContext& ctx_;
  BusyState& busy_;
  TaskWorker& worker_;
  KeyDialog& keys_;
  Monitor& monitor_;
  CompareCommand& compare_;
  Exports& exports_;
  Row rev01_;
  Row rev02_;
  tk::Widget compare_btn_;
  tk::Widget export_btn_;
  tk::Widget items_count_label_;
  CompareButtonMode compare_button_mode_ = CompareButtonMode::kCompare;
  // The themed action buttons by path, to redraw their captions.
  std::map<std::string, tk::TkRoundedButton> themed_buttons_;
};

}  // namespace zelpan
