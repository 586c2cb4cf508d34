// The main window of the window process: one object, constructed by the entry on the root window with the
// widget set the entry chose, and held until the event loop ends. It is not itself a widget; it holds the
// root window in `root`, and it owns the whole state of a run as plain members: both revisions, the last
// comparison, the monitor's display, sort and filter state, the inspector's content, the busy state, the
// empty-monitor overlay and the worker's timers.
//
// Every interface operation is a member; the members of one interface area live in a source file of their
// own in src/ui:
//   main_window.cc          construction, version, initial window state, guarded widget state, status
//   main_window_styles.cc   ttk styles and the button and entry factories
//   colour_blending.cc      _hex_to_rgb, _mix_hex
//   main_window_layout.cc   the main grid, totals bar and footer, minimum size
//   results_shell.cc        the split pane with tables, filters, search and inspector; table modes
//   dialog_placement.cc     centring a dialog over the window
//   help_window.cc          the F1 help window
//   support_window.cc       the support window, the mail link, the web-site link
//   task_worker.cc          the close handler, the worker's warm-up and stop (over the task client)
//   busy_state.cc           the busy state: begin, end after its minimum period, button states, error texts
//   busy_strip.cc           the animated 4-pixel strip that shows the busy state
//   file_panel.cc           the two revision rows and the action buttons
//   action_buttons.cc       the captions, command and states of the compare and export buttons
//   revision_loading.cc     the load commands: file dialog, the worker's parse task, the revision's intake
//   window_readers.cc       the window's own reading of a revision (profile, legacy, generic)
// Areas whose own code comes later have small stand-ins with the operations the frame calls, each in the
// file that area will fill: monitor_tables.cc, monitor_rows.cc, key_dialog.cc, selection_export.cc,
// inspector.cc, empty_monitor_overlay.cc; ui/standins.h holds the record of the empty-monitor overlay.
//
// Where the two widget sets differ only in the kind of widget, one builder works over a WidgetFactory
// (widget_factory.h); where their layouts differ there are two builders, suffixed _themed and _plain.
// `widget_set` is the choice, fixed for the run. A timer that the window keeps lives in a member whose
// name ends in `_job` (an empty handle, or 0, when nothing is pending); a new timer for a job is set only
// after the job's pending one has been cancelled. Once the close handler has run (`_closing`), no timer
// callback, command or binding made through guarded() touches the window any more.
//
// The event-loop thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/impact_records.h"
#include "analyzer/inspector_content.h"
#include "analyzer/inspector_formatter.h"
#include "comparator/bom_comparator.h"
#include "core/app_logging.h"
#include "core/contact_settings.h"
#include "core/files.h"
#include "core/value.h"
#include "models/bom_item.h"
#include "parser/generic_bom_reader.h"
#include "parser/profile_registry.h"
#include "tk/event_loop_scheduler.h"
#include "tk/interp.h"
#include "tk/rounded_button.h"
#include "tk/themed.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "ui/monitor_records.h"
#include "ui/standins.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"

namespace zelpan {

// Where the window's own timers for the busy state and the busy strip, and the clock that measures the
// busy period, come from: null members mean the event loop and the steady clock. A test puts in a
// scheduler and a clock of its own to drive time. Both must outlive the window.
struct WindowTimers {
  Scheduler* scheduler = nullptr;
  const Clock* clock = nullptr;
};

class MainWindow {
 public:
  using EmptyMonitorOverlay = ui_standin::EmptyMonitorOverlay;

  // The display profile the monitor starts with.
  static constexpr std::string_view _DEFAULT_DISPLAY = "km_kmd";
  // Monitor column ids that show one source column: this prefix and the source header.
  static constexpr std::string_view _RAW_MONITOR_PREFIX = "raw::";
  // What the key step answers instead of a key when the key dialog was used to choose monitor columns.
  static constexpr std::string_view _MONITOR_COLUMNS_SENTINEL = "__ZELPAN_MONITOR_COLUMNS_ONLY__";
  // The profile-driven reader and its registry are part of this program.
  static constexpr bool _HAS_PROFILE_PARSER = true;
  static constexpr std::string_view kDefaultVersion = "1.8.0";

  // One row of the block legend: block number, name, colour, hint.
  struct LegendRow {
    std::string_view number;
    std::string_view name;
    std::string_view colour;
    std::string_view hint;
  };
  static const std::vector<LegendRow> _LEGEND_DATA;

  struct HelpSection {
    std::string title;
    std::string accent;  // colour of the card's bar; empty: ACCENT
    std::string body;
  };
  struct HelpStatusItem {
    std::string title;
    std::string description;
    std::string colour;
  };

  // The sort of one table mode: the column id (none: unsorted) and whether it is descending.
  struct MonitorSort {
    std::optional<std::string> col;
    bool desc = false;
    bool operator==(const MonitorSort&) const = default;
  };

  // One line of the busy strip, from (x0, y) to (x1, y), and what it shows.
  enum class BusyStripInk { kBase, kSuccess, kError, kSegment0, kSegment1, kSegment2 };
  struct BusyStripLine {
    BusyStripInk ink;
    double x0;
    double x1;
    long long y;
    bool operator==(const BusyStripLine&) const = default;
  };
  // The sizes of the busy strip's moving segments on a strip `width` pixels wide, and the distance the
  // phase travels before it wraps.
  struct BusyStripMetrics {
    long long segment;
    long long gap;
    long long travel;
    bool operator==(const BusyStripMetrics&) const = default;
  };

  // Builds the whole window on `root` in the order its steps depend on each other; `program_dir` holds
  // the data files (version text, contacts, remembered keys, user profiles) and `worker` says how the
  // worker process is started. Throws (TclError and others) when a step that is not cosmetic fails; the
  // entry then ends the program. Destroying the window stops its worker.
  // REQUIRES: the interpreter outlives the window object.
  MainWindow(tk::Window root, tk::WidgetSet widget_set, std::filesystem::path program_dir = get_runtime_dir(),
             TaskClientOptions worker = {}, WindowTimers timers = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The logger "zelpan.ui.main_window".
  static Logger logger();

  bool _has_themed() const { return widget_set == tk::WidgetSet::kThemed; }

  // ---- Construction, version, window state, status (main_window.cc) ----

  // The version in "version_info.txt" of `base_dir`, else of its parent: the first
  // StringStruct('ProductVersion', '...') of a file, else its StringStruct('FileVersion', '...'), trimmed;
  // a file that yields nothing (or cannot be read) passes to the next; "1.8.0" when none yields one.
  static std::string _detect_app_version(const std::filesystem::path& base_dir);
  // Runs pending idle work (the minimum-size refresh among it), applies `_window_minsize` and maximises
  // the window at the next idle time. Cosmetic: failures are ignored.
  void _apply_initial_window_state();
  // Maximised: "wm state zoomed" where Tk knows that state, else the X11 attribute "-zoomed"; a window
  // manager that refuses both leaves the window as it is.
  static void _zoom(const tk::Window& window);
  // Sets a widget's "-state"; an empty widget or a failure does nothing.
  void _safe_widget_state(const tk::Widget& widget, std::string_view state);
  // Records the trimmed status text (none: empty) in `_runtime_status_text`; shown nowhere. The title
  // stays the base title.
  void _set_status(std::optional<std::string_view> text);

  // ---- Styles and widget factories (main_window_styles.cc) ----

  // The ttk theme "clam" in the window's palette and the named styles the widgets use.
  void setup_styles();
  // A themed button when the themed set is in use and `parent` is a themed container, else a ttk button.
  // Options by name: for a themed button "-width", "-height", "-corner_radius", "-fg_color",
  // "-hover_color", "-text_color", "-font", "-state"; for a ttk button any ttk::button option. An option
  // the resulting kind does not take throws (std::invalid_argument or TclError). Not placed.
  tk::Widget _mk_button(const tk::Widget& parent, std::string_view text, std::function<void()> command,
                        const tk::Options& options = {});
  // The same for an entry bound to `textvariable` (themed: "-width", "-height", "-corner_radius",
  // "-border_width", "-fg_color", "-border_color", "-text_color", "-placeholder_text", "-font").
  // REQUIRES: `textvariable` outlives the entry.
  tk::Widget _mk_entry(const tk::Widget& parent, tk::Variable& textvariable, const tk::Options& options = {});

  // ---- Colour blending (colour_blending.cc) ----

  // "#rrggbb" (the "#" optional, blanks around ignored) as its three channels; a text that is not six
  // characters long reads as the border colour "7fa2cb". Throws std::invalid_argument for six characters
  // that are not hexadecimal.
  static std::array<int, 3> _hex_to_rgb(std::string_view value);
  // The colour the fraction t (clamped to 0..1; NaN counts as 1) of the way from `base` to `target`, each
  // channel truncated toward zero, in lower-case "#rrggbb".
  static std::string _mix_hex(std::string_view base, std::string_view target, double t);

  // ---- Main grid, totals bar and footer (main_window_layout.cc) ----

  void create_widgets();
  // Raises the stored minimum height to the totals bar's requested height plus 520 when that is more, and
  // applies the minimum size. Failures are ignored.
  void _refresh_window_minsize();

  // ---- Results shell (results_shell.cc) ----

  void _init_results_shell();
  void _init_results_shell_themed();
  void _init_results_shell_plain();
  // "control" stays "control", anything else is "full": makes it the current mode, raises its table,
  // refills it and, before any comparison, rewrites the pre-compare guide at once.
  void _switch_mode(std::string_view mode);

  // ---- Dialog placement (dialog_placement.cc) ----

  // "WIDTHxHEIGHT+X+Y" that centres a width x height dialog over a window at (root_x, root_y) of
  // root_w x root_h; a window smaller than the dialog in a direction gives its own corner there.
  static std::string _centered_geometry(int root_x, int root_y, int root_w, int root_h, int width, int height);
  // Sizes `dialog` and centres it over the root window; when the root cannot be measured, sets the size
  // alone. Never fails.
  void _center_dialog(const tk::Window& dialog, int width = 1020, int height = 720);

  // ---- Help window (help_window.cc) ----

  // Opens the modal help window, or brings the open one to the front. Returns kBreak (the F1 handler's
  // result).
  tk::Flow open_help_window();
  static std::vector<HelpSection> _help_sections(std::string_view accent, std::string_view border);
  std::vector<HelpSection> _help_sections() const { return _help_sections(ACCENT, BORDER); }
  static std::vector<HelpStatusItem> _help_status_items();
  void _build_help_dialog_themed(const tk::Window& dialog);
  void _build_help_dialog_plain(const tk::Window& dialog);

  // ---- Support window and contact actions (support_window.cc) ----

  tk::Flow open_support_window();
  void _build_support_dialog_themed(const tk::Window& dialog, const std::function<void()>& on_close);
  void _build_support_dialog_plain(const tk::Window& dialog, const std::function<void()>& on_close);
  // The contact lines of the support window: "Телефон: ", "Почта: ", "Telegram: " for the non-empty ones.
  std::string _support_contact_lines() const;
  tk::Flow _open_support_email();
  void _copy_support_email();
  std::string _support_mail_subject() const;
  std::string _support_mail_body() const;
  tk::Flow _open_program_website();
  // UTF-8 bytes percent-encoded except ASCII letters, digits and "-._~" (a blank is "%20").
  static std::string _percent_encode(std::string_view text);
  // "mailto:" + address + "?subject=" + ... + "&body=" + ...; none for an address that is empty or holds
  // "?", "&", white space or control characters (it could add fields or recipients to the link).
  static std::optional<std::string> _support_mailto_link(std::string_view address, std::string_view subject,
                                                         std::string_view body);
  // The web link of a web-site setting: an http or https address as it is, a bare name behind "https://";
  // none for an empty setting, another scheme, white space or control characters.
  static std::optional<std::string> _website_link(std::string_view website);
  // The host of a web-site address without "www." ("example.org" for "https://www.example.org/x").
  static std::string _website_domain(std::string_view website);
  // The program's web-site address as a link; empty when the setting is empty or not a web address
  // (then every place that would show it leaves it out).
  std::string _program_website() const;

  // ---- Busy state (busy_state.cc) ----
  //
  // A user task is covered by one busy period: its command does nothing while `_ui_busy` is set, calls
  // _begin_busy() just before it hands the task over, and each of the task's steps ends with exactly one
  // _end_busy: "success" from the success step; from the failure step, after _log_task_error and an error
  // dialog whose text holds _format_task_error(payload), "error". The period lasts at least
  // `_busy_min_duration_ms` (450), however fast the task answers.

  // Enters the busy state: cancels a pending delayed end, restarts the minimum period, disables the
  // browse, compare and export buttons and starts the strip's animation. Does not nest: a second call
  // while busy restarts the minimum period.
  void _begin_busy();
  // Leaves the busy state at once when the minimum period is over, else by a timer when it is
  // (`_busy_finish_job`). `flash_mode` "success" or "error" flashes the strip; any other text ends
  // without a flash.
  void _end_busy(std::string_view flash_mode = "success");
  // The actual end: clears the flag, sets the buttons by the loaded revisions and the last result,
  // refreshes the action buttons' captions and the item counts, and flashes the strip (or returns it to
  // "idle").
  void _finish_busy_state(std::string_view flash_mode = "success");
  // Stores the flag and sets the four buttons: browse enabled when not busy; compare enabled when not busy
  // and both revisions hold items; export enabled when not busy and a comparison result exists. Buttons
  // that do not exist yet are skipped.
  void _set_ui_busy(bool busy);
  // Sets one widget's Tk "-state" (configure, then config); an empty widget or a failure does nothing.
  void _apply_widget_state(const tk::Widget& widget, std::string_view state);
  // The text the user sees for a failed task: a record's message trimmed, or "Фоновая задача завершилась
  // с ошибкой." when that is empty; an error object from the fallback thread by its own text, unchanged.
  static std::string _format_task_error(const TaskFailure& payload);
  // One error-level log entry for a failed task; `context` names the operation. A record logs the context,
  // ": ", the first non-empty of its message, its type and "ошибка", then its traceback on the next line;
  // an error object logs `context` alone, followed by the trace of the exception being handled at the
  // moment of the call, if there is one.
  void _log_task_error(std::string_view context, const TaskFailure& payload);
  // The window's keepers of one-shot timers on `_timers`. _set_job cancels the job's pending timer, then
  // sets one that runs `fn` on this window (through guarded()); the handle is 0 when the timer cannot be
  // set, and the result says whether it was. _cancel_job ignores a failure to cancel.
  bool _set_job(Scheduler::Handle& job, int delay_ms, std::function<void(MainWindow&)> fn);
  void _cancel_job(Scheduler::Handle& job) noexcept;
  // Cancels the busy state's and the busy strip's pending timers.
  void _cancel_busy_timers() noexcept;

  // ---- Busy strip (busy_strip.cc) ----
  //
  // Modes ("idle", "busy", "success", "error"): a dim base line; three segments gliding right, 14 pixels
  // every 45 ms; a green or red line over the base line for 700 ms, then "idle". Only the busy state
  // changes the mode.

  // Builds the holder and the canvas in `parent`, redraws on every resize and draws once.
  void _create_busy_indicator(const tk::Widget& parent);
  // Draws the strip for the current mode, phase and size from scratch; nothing without a canvas.
  void _render_busy_indicator();
  // One animation tick: advances the phase and redraws, and sets the next tick while the mode is "busy";
  // in any other mode it redraws once and stops.
  void _animate_busy_indicator();
  // Switches the mode, cancelling the strip's pending tick and flash first: "busy" restarts the animation
  // from phase 0 with one tick at once; "success" and "error" return to "idle" after 700 ms.
  void _set_busy_indicator_mode(std::string_view mode);
  static BusyStripMetrics _busy_strip_metrics(long long width);
  // The lines of one frame for a canvas reporting `width` x `height` (each taken as at least 4), in
  // `mode` at `phase`, in drawing order: the base line first.
  static std::vector<BusyStripLine> _busy_strip_lines(std::string_view mode, long long width, long long height,
                                                      double phase);
  // The colour of an ink in the window's palette.
  std::string _busy_strip_colour(BusyStripInk ink) const;

  // ---- File panel (file_panel.cc) ----

  // Builds the panel at the top of `parent` (the content area's main frame) and returns its outer frame:
  // two revision rows (caption, path entry, browse button, status label "⏳ Не загружен") and the compare
  // and export buttons, disabled, in compare mode and with the full-export caption.
  tk::Widget create_file_panel(const tk::Widget& parent);

  // ---- Action buttons (action_buttons.cc) ----
  //
  // The compare button is in monitor-columns mode while a comparison result with monitor rows is held,
  // else in compare mode; the export button is in selection mode while a filter or a search narrows the
  // monitor of a result. The modes are worked out from the state at each call.

  bool _compare_button_is_monitor_mode() const;
  // The compare button's caption and command for its mode; its state stays.
  void _set_compare_button_mode();
  // True when a comparison result exists and a status filter, the weight-only filter or a search term
  // narrows the monitor; a filter variable that cannot be read counts as no narrowing.
  bool _monitor_row_selection_active();
  // The export button's caption for its mode; its command and state stay.
  void _set_export_button_mode();
  // After a revision was loaded: the compare button enabled only when both revisions hold items and the
  // window is not busy, the export button disabled, the last comparison forgotten (result, key and
  // compared fields, custom monitor columns), the modes, the pre-compare guide, the empty-monitor overlay
  // and the item counts refreshed. The monitor's rows stay.
  void update_compare_button();
  // The plain set's item-count label: "Rev01: N | Rev02: M" while both revisions hold items and the window
  // is not busy, else empty. Nothing in the themed set. Failures are ignored.
  void _refresh_items_count_label();
  // A button's caption: a themed button redraws; a ttk button is configured (config as the fallback).
  // False when it could not be set; the button is then as it was.
  bool _set_button_caption(const tk::Widget& button, std::string_view caption);

  // ---- Revision loading (revision_loading.cc) ----

  // One load in flight: the revision ("Rev01" or "Rev02"), the chosen file, and what the row showed before
  // (a failed load puts it back).
  struct RevisionLoad {
    std::string revision_name;
    std::string fn;
    std::string previous_path;
    std::string previous_status;
  };

  // The browse buttons' commands: choose a workbook, mark the row as loading, enter the busy state and hand
  // the task "parse_fastpath" to the worker (a fallback thread runs it when the worker cannot take it).
  // The answer is taken in by _on_revision_parsed or _on_revision_load_failed. A busy window only stores
  // "Система занята — дождитесь завершения текущей операции."; a cancelled dialog changes nothing.
  void load_rev01();
  void load_rev02();
  void _load_revision(std::string_view revision_name);
  // The success step: the worker's record, or for mode "generic" the window's own reading; then the
  // revision is stored, its warnings shown, the row's status set, the last comparison forgotten and the
  // busy state ended. A read that produced nothing (confidence "none") fails the load instead.
  void _on_revision_parsed(const RevisionLoad& load, const TaskValue& payload);
  // The failure step: log, error dialog "Ошибка загрузки", the row as it was, the busy state ended.
  void _on_revision_load_failed(const RevisionLoad& load, const TaskFailure& payload);
  // The end of a failed load: the error dialog with "Не удалось загрузить RevNN:\n" and `message`, the row's
  // path and status put back (with `restore_row`), the status text and the busy state's end with the
  // error flash.
  void _fail_revision_load(const RevisionLoad& load, std::string_view message, bool restore_row);
  // The warning dialog for a read's messages: none when no message is left after trimming; the
  // low-confidence notice alone gives "Проверьте выбранный системой ключ"; otherwise "Предупреждения при
  // загрузке" with at most the first 10 messages, the others before the low-confidence notices.
  static std::optional<std::pair<std::string, std::string>> _format_load_warnings(
      const std::vector<std::string>& errors, std::string_view revision_name = {}, std::string_view profile_name = {});
  // The row's status text after a successful read of `count` items.
  static std::string _revision_status_text(std::size_t count, const std::optional<std::string>& profile_name,
                                           std::string_view confidence);
  // The workbook the user chooses, or "" when the dialog was cancelled: Tk's open-file dialog with the
  // types of _revision_file_types(), unless a test has put in `_ask_open_filename_hook`.
  std::string _ask_open_filename(std::string_view title);
  // ("Excel files", "*.xlsx") then ("All files", "*"): on X11 "*.*" would hide names without a dot.
  static tk::Obj _revision_file_types();
  // A label's text (configure, then config); failures are ignored.
  static void _set_label_text(const tk::Widget& label, std::string_view text);
  static std::string _label_text(const tk::Widget& label);

  // ---- Window readers (window_readers.cc) ----
  //
  // The window reads a revision itself when the worker's readers gave no rows: on the event-loop thread,
  // with the registry of the window.

  std::optional<ParsedRevision> _parse_bom_file_fastpath(const std::string& fn, const std::string& revision_name);
  ParsedRevision _parse_bom_file(const std::string& fn, const std::string& revision_name);
  GenericBomRead _parse_generic_bom(const std::string& fn, const std::string& revision_name);

  // ---- Operations of other areas; stand-ins until those areas fill them in (task_worker.cc is real) ----

  // Comparison (monitor_rows.cc): the compare button's command in compare mode.
  void compare_revisions();
  // Comparison keys (key_dialog.cc).
  void _open_monitor_columns_from_main();
  std::vector<std::string> _recommended_key_fields(std::string_view profile_id,
                                                   const std::vector<std::string>& headers) const;
  KeyFieldsAnswer _ask_key_fields_selection(const std::vector<std::string>& headers,
                                            const std::vector<std::string>& default_fields,
                                            std::string_view revision_name = {}, std::string_view profile_id = {},
                                            const std::optional<std::vector<std::string>>& saved_fields = std::nullopt,
                                            std::string_view initial_mode = "key", bool monitor_only = false);
  void _persist_key_schema(std::string_view profile_id, const std::vector<std::string>& headers,
                           const std::vector<std::string>& key_fields);
  // Monitor selection export (selection_export.cc): the export button's command.
  void export_to_excel();
  // Monitor tables, search and filters (monitor_tables.cc).
  void _build_table_pair_themed(const tk::Widget& left_card, const tk::Widget& insp, const DisplayProfile& dp);
  void _build_table_pair_plain(const tk::Widget& holder, const tk::Widget& insp, const DisplayProfile& dp);
  void _apply_filters(const std::string& mode, std::function<void()> on_complete = nullptr, bool force = false);
  void _on_status_filter_all(const std::string& mode);
  void _on_status_filter_toggle(const std::string& mode);
  // (box, entry): the box to place and the entry that takes the text.
  std::pair<tk::Widget, tk::Widget> _create_search_entry_themed(const tk::Widget& parent,
                                                                const std::shared_ptr<tk::Variable>& text_var,
                                                                std::function<void()> keyrelease_cb,
                                                                std::optional<std::string> placeholder = std::nullopt,
                                                                int height = 36);
  std::pair<tk::Widget, tk::Widget> _create_search_entry_plain(const tk::Widget& parent,
                                                               const std::shared_ptr<tk::Variable>& text_var,
                                                               std::function<void()> keyrelease_cb,
                                                               std::optional<std::string> placeholder = std::nullopt);
  void _schedule_results_pane_layout();
  void _apply_results_pane_layout();
  // The status codes whose check box is on (empty while "all" is chosen).
  std::set<std::string> _selected_status_filters() const;
  // The unique non-empty search terms of a query, in their order.
  static std::vector<std::string> _search_terms(std::string_view raw);
  void _install_copy_support();
  void _set_text_readonly(const tk::Widget& widget, bool readonly);
  void _install_readonly_text_guard(const tk::Widget& widget);
  // Comparison results and monitor rows (monitor_rows.cc).
  const DisplayProfile& _get_display_profile(std::optional<std::string_view> display_id = std::nullopt) const;
  // Change inspector (inspector.cc).
  void _show_precompare_guide(std::optional<std::string> mode = std::nullopt, bool animated = true);
  void _build_footer_legend_themed(const tk::Widget& parent, bool compact);
  void _build_footer_legend_plain(const tk::Widget& parent, bool compact);
  void export_inspector_to_pdf();
  // Empty-monitor overlay (empty_monitor_overlay.cc).
  void _create_empty_monitor_overlay(const tk::Widget& parent, const std::string& mode, std::string_view geometry);
  void _sync_empty_monitor_overlay();
  // Background work (task_worker.cc): the window's side of the task client.
  void _install_shutdown_hook();
  void _on_close_app();
  void _shutdown_task_worker() noexcept;
  void _warmup_task_worker();
  void _ensure_task_worker(bool preload = false);

  // ======== State ========

  tk::Window root;
  const tk::WidgetSet widget_set;

  // Window and palette.
  std::string _base_window_title;
  std::pair<int, int> _window_minsize{1280, 820};
  std::string BG, PANEL, CARD, FG, MUTED, ACCENT, ACCENT_HI, BORDER;

  // Search, inspector typing and result panes.
  std::string SEARCH_PLACEHOLDER;
  tk::TimerHandle _search_filter_job;
  int _search_filter_delay_ms = 0;
  tk::TimerHandle _inspector_render_job;
  std::int64_t _inspector_render_token = 0;
  bool _animate_revision_summary_once = false;
  int _inspector_block_target_ms = 0;
  int _inspector_header_target_ms = 0;
  int _inspector_group_pause_ms = 0;
  int _inspector_chars_per_tick = 0;
  int _inspector_min_tick_ms = 0;
  int _results_right_pref_width = 0;
  int _results_right_min_width = 0;
  int _results_left_min_width = 0;
  tk::TimerHandle _results_sash_job;

  // Version and contacts (the web site is contact_settings.website).
  std::string app_version;
  ContactSettings contact_settings;
  std::string support_email;
  std::string support_phone;
  std::string support_telegram;
  tk::Window _support_dialog;  // empty: none open

  // Revisions and comparison.
  std::shared_ptr<tk::Variable> file_path_rev01;
  std::shared_ptr<tk::Variable> file_path_rev02;
  ItemList rev01_items;
  ItemList rev02_items;
  std::vector<std::string> rev01_headers;
  std::vector<std::string> rev02_headers;
  std::optional<std::vector<std::string>> selected_fields;
  std::optional<std::vector<std::string>> selected_key_fields;
  std::unique_ptr<BOMComparator> comparator;
  std::unique_ptr<BlockImpactAnalyzer> block_analyzer;
  std::filesystem::path base_dir;
  std::filesystem::path matching_schema_path;
  std::unique_ptr<ProfileRegistry> profile_registry;  // null without the profile parser
  std::optional<std::string> default_profile_id;
  std::optional<std::string> rev01_profile_id;
  std::optional<std::string> rev02_profile_id;
  std::optional<std::string> rev01_confidence;  // a confidence word of the last successful load, or none
  std::optional<std::string> rev02_confidence;
  std::string _active_display_id;
  std::optional<std::vector<std::string>> monitor_selected_columns;
  std::map<std::string, MonitorSort> _monitor_sort;

  // Inspector.
  std::unique_ptr<InspectorFormatter> inspector_fmt;
  std::optional<RevisionSummaryReport> _revision_summary_report;
  InspectorContent _current_inspector_chunks;
  std::string _current_inspector_title;
  std::string _current_inspector_mode;
  std::optional<AnalysisReport> _current_inspector_report;

  // Busy state and busy strip. Their timers are set on `_timers`; a handle of 0 is none. (The fallback
  // thread's result queue is the task client's.)
  Scheduler* _timers = nullptr;
  const Clock* _clock = nullptr;
  SteadyClock _steady_clock;
  bool _ui_busy = false;
  Scheduler::Handle _busy_indicator_job = 0;
  double _busy_indicator_phase = 0.0;
  std::string _busy_indicator_mode;  // "idle", "busy", "success" or "error"
  Scheduler::Handle _busy_indicator_flash_job = 0;
  Scheduler::Handle _busy_finish_job = 0;
  double _busy_started_at = 0.0;  // seconds of `_clock`
  int _busy_min_duration_ms = 0;

  // Empty-monitor overlay.
  std::map<std::string, EmptyMonitorOverlay> _empty_monitor_overlays;
  tk::TimerHandle _empty_monitor_anim_job;
  double _empty_monitor_phase = 0.0;
  std::optional<std::string> _empty_monitor_help_active;
  std::optional<std::string> _empty_monitor_help_hover;
  double _empty_monitor_help_opened_at = 0.0;
  std::optional<std::array<double, 4>> _empty_monitor_help_source_rect;

  // Worker: the task client holds the worker process, its queues, the pending tasks with their steps,
  // the task ids and the result polling; the window keeps its warm-up timer.
  std::unique_ptr<EventLoopScheduler> task_scheduler;
  std::unique_ptr<TaskClient> task_client;
  tk::TimerHandle _task_worker_warmup_job;
  bool _close_hook_installed = false;
  // Set first thing by the close handler; guarded() callbacks do nothing from then on.
  bool _closing = false;

  // Tables, dialogs, results.
  std::map<std::string, tk::TimerHandle> _table_fill_jobs;
  tk::Window _help_dialog;  // empty: none open
  std::shared_ptr<const ComparisonResult> last_results;

  // Set by the first _set_status.
  std::string _runtime_status_text;

  // Results shell.
  std::string _current_mode;
  std::shared_ptr<tk::Variable> _flt_status;
  std::shared_ptr<tk::Variable> _flt_search;
  std::shared_ptr<tk::Variable> _flt_only_weight;
  std::vector<std::string> _status_filter_codes;
  std::map<std::string, std::shared_ptr<tk::Variable>> _flt_status_vars;
  std::map<std::string, MonitorModeView> _trees;
  std::map<std::string, MonitorFilterState> _tab_state;
  std::map<std::string, MonitorRowList> _visible_rows;
  std::vector<tk::Widget> _results_control_widgets;
  bool _filter_render_in_progress = false;
  MonitorRowList _ui_rows;
  tk::Widget _results_paned;
  tk::Widget _left_card;
  std::map<std::string, tk::Widget> _table_frames;
  tk::Widget _btn_mode_control;
  tk::Widget _btn_mode_full;
  std::vector<tk::Widget> _results_filter_radios;
  tk::Widget _flt_only_weight_widget;
  tk::Widget _flt_search_widget;
  tk::Widget pdf_btn;  // the themed set only
  tk::Widget _inspector_box;  // the inspector's own widget (a themed text box, or the Tk text)

  // Main grid (create_widgets).
  tk::Widget result_frame;
  tk::Widget totals_bar;
  tk::Widget footer_grid;
  tk::Widget totals_label;
  tk::Widget counts_label;
  tk::Widget footer_right;
  tk::Widget footer_topline;
  tk::Widget version_label;
  tk::Widget footer_site_sep;
  tk::Widget footer_site_link;
  tk::Widget footer_support_sep;
  tk::Widget footer_support_link;
  tk::Widget footer_legend_host;

  // File panel (its area fills it) and busy strip.
  tk::Widget rev01_browse_btn;
  tk::Widget rev02_browse_btn;
  tk::Widget rev01_status;
  tk::Widget rev02_status;
  tk::Widget compare_btn;
  tk::Widget export_btn;
  tk::Widget items_count_label;  // the plain set only
  // The compare button's command for its mode (compare_revisions or _open_monitor_columns_from_main).
  void (MainWindow::*_compare_button_command)() = &MainWindow::compare_revisions;
  // The themed action buttons by path, to redraw their captions.
  std::map<std::string, tk::TkRoundedButton> _themed_buttons;
  // See _ask_open_filename.
  std::function<std::string(std::string_view title)> _ask_open_filename_hook;
  tk::Widget busy_indicator_holder;
  tk::Widget busy_indicator;

 private:
  // Callbacks left on the event loop check this before they touch a window that is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  // A callback that runs `fn` on this window only while the window object still exists and the close
  // handler has not run.
  std::function<void()> guarded(std::function<void(MainWindow&)> fn);
  tk::Handler guarded_handler(std::function<tk::Flow(MainWindow&, tk::CallArgs&)> fn);
};

}  // namespace zelpan
