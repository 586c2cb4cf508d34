// The main window of the window process, constructed by the entry on the root window with the widget set
// the entry chose, and held until the event loop ends. It is not itself a widget: it composes the areas
// of the window, owns the run's shared state and changes that state only through its window operations.
//
// The areas, each a class of its own with private state (src/ui):
//   WindowContext    what every area shares: root, widget set, palette, settings, services, scheduler,
//                    the run's state (read-only), the status text and the guard of closing callbacks
//   FilePanel        the revision rows, the compare and export buttons, loading revisions
//   BusyState        the busy period of a user task and the busy strip
//   ResultsShell     the split pane of the results: the controls on the right, the sash
//   Monitor          the two result tables, their filters and search, edit keys, read-only texts
//   Inspector        the change inspector and its PDF command
//   EmptyMonitorOverlay  the splash over the empty monitor
//   KeyDialog        the comparison key and the monitor-column chooser
//   CompareCommand   the compare command and the display of its result
//   Exports          the Excel export command
//   Footer           the totals bar, the footer line and the block legend
//   HelpWindow, SupportWindow  the F1 help and the support window with the contact links
//   TaskWorker       the worker process and its task client
//
// The shared state (RunState, view/run_state.h): both revisions, the last result and its monitor rows,
// the key and compared fields, the custom monitor columns, the display profile and the busy flag. The
// window operations below are the only writers; each tells the areas that care:
//   revision_loaded            FilePanel, after a successful load
//   key_confirmed, compared_fields_chosen  CompareCommand, before it hands a comparison over
//   comparison_arrived         CompareCommand, when a comparison result is taken in
//   comparison_withdrawn       CompareCommand, when the result taken in cannot be shown
//   comparison_abandoned       CompareCommand, when a comparison chosen fails or stops before its result
//   forget_result              revision_loaded; the result display before a new comparison
//   monitor_columns_chosen     KeyDialog, when the monitor-column chooser is confirmed
//   busy_began, busy_ended     BusyState, at the begin and the end of a busy period
//   monitor_selection_changed  Monitor, after every refill (the export caption follows the filters)
//
// Every timer of the window goes through the context's scheduler; the close handler cancels all of them
// in one place before it destroys the root window, and so does the destructor.
// The event-loop thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/scheduler.h"
#include "parser/parsed_revision.h"
#include "tk/event_loop_scheduler.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "view/run_state.h"
#include "worker/background_tasks.h"

namespace zelpan {

namespace testing {
class WindowProbe;
}  // namespace testing
namespace bench {
class WindowBenchProbe;
}  // namespace bench

class BusyState;
class CompareCommand;
class EmptyMonitorOverlay;
class Exports;
class FilePanel;
class Footer;
class HelpWindow;
class Inspector;
class KeyDialog;
class Monitor;
class ResultsShell;
class SupportWindow;
class TaskWorker;
class WindowContext;

// Where the window's timers and the clock of its busy period come from: null members mean the event loop
// and the steady clock. A test puts in a scheduler and a clock of its own to drive time. Both must
// outlive the window.
struct WindowTimers {
  Scheduler* scheduler = nullptr;
  const Clock* clock = nullptr;
};

// What a comparison leaves for the window to show. Key and compared fields that are none keep the ones the
// window holds.
struct ComparisonArrival {
  std::shared_ptr<const ComparisonResult> result{};
  MonitorRowList rows{};
  std::optional<std::vector<std::string>> key_fields{};
  std::optional<std::vector<std::string>> selected_fields{};
  // The display profile the monitor shows from now on; none keeps the one in force.
  std::optional<std::string> display_id{};
};

// The root window the program's window is built on, in `set`: the themed set's root in the dark appearance
// with the dark-blue colours, else Tk's own root.
tk::Window make_program_root(tk::Interp& interp, tk::WidgetSet set);

class MainWindow {
 public:
  // Builds the whole window on `root` in the order its steps depend on each other; `program_dir` holds
  // the data files (version text, contacts, remembered keys, user profiles) and `worker` says how the
  // worker process is started. Throws (TclError and others) when a step that is not cosmetic fails; the
  // entry then ends the program. Destroying the window cancels its timers and stops its worker.
  // REQUIRES: the interpreter outlives the window object.
  MainWindow(tk::Window root, tk::WidgetSet widget_set, std::filesystem::path program_dir = get_runtime_dir(),
             TaskClientOptions worker = {}, WindowTimers timers = {});
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // ---- Window operations: the only writers of the run's state ----

  // A revision ("Rev01" or "Rev02") was read from `path`: it replaces the one held, the last comparison
  // is forgotten, and the pre-compare guide is typed in anew.
  // `held_token`: the token under which the process that read the items holds them (0: none).
  void revision_loaded(std::string_view revision_name, std::string path, ParsedRevision parsed,
                       std::uint64_t held_token = 0);
  // A comparison result arrived: the window holds it with its monitor rows, key and compared fields, and
  // the buttons follow. Returns what it held before: the result, its monitor rows and the display profile.
  ComparisonArrival comparison_arrived(ComparisonArrival arrival);
  // A result that could not be shown is given up whole: the window holds again what `previous` holds (the
  // result, its monitor rows and display profile it held before) and the key, compared fields and monitor
  // columns of `choice` (those it held before the comparison was chosen, none included), so that an export
  // writes the earlier result with its own key. The tables take the layout held again, the inspector drops
  // what it built for the result given up and shows the summary or the guide, and the buttons and the
  // overlay follow.
  void comparison_withdrawn(ComparisonArrival previous, ComparisonChoice choice);
  // A comparison chosen failed, or stopped before it was sent (the key dialog cancelled, no compared field
  // left), so no result of it was taken in. A result the window holds keeps its own key, compared fields
  // and monitor columns, those of `choice` (held before the comparison was chosen): the monitor shows it
  // in its columns again and the exports write it under its key. With no result held the choice made for
  // the comparison stays, as nothing shows or exports under it.
  void comparison_abandoned(ComparisonChoice choice);
  // The key the user confirmed for the next comparison (empty: the key dialog was cancelled). A non-empty
  // key drops the user's monitor columns, so the display profile's own columns come back.
  void key_confirmed(std::vector<std::string> key_fields);
  // The fields the next comparison compares.
  void compared_fields_chosen(std::vector<std::string> selected_fields);
  // The last comparison is forgotten (result, key and compared fields, custom monitor columns; the
  // monitor's rows stay): the buttons, the pre-compare guide and the overlay follow.
  void forget_result();
  // The user chose the monitor's columns for the comparison shown (none: the display profile's own).
  void monitor_columns_chosen(std::optional<std::vector<std::string>> columns);
  // A user task began or ended: the flag, and the buttons that start tasks.
  void busy_began();
  void busy_ended();
  // The monitor's filters or rows changed: the export button's caption follows.
  void monitor_selection_changed();

 private:
  // The tests and the window's benchmark reach the areas and the run's state through these.
  friend class testing::WindowProbe;
  friend class bench::WindowBenchProbe;

  // The main grid: the content area (file panel, busy strip, results) over the totals bar.
  void create_widgets();
  // Raises the stored minimum height to the totals bar's requested height plus 520 when that is more, and
  // applies the minimum size. Failures are ignored.
  void _refresh_window_minsize();
  // Runs pending idle work, applies the minimum size and maximises the window at the next turn of the event
  // loop. Cosmetic: failures are ignored.
  void _apply_initial_window_state();
  // Maximised: "wm state zoomed" where Tk knows that state, else the X11 attribute "-zoomed"; a window
  // manager that refuses both leaves the window as it is.
  static void _zoom(const tk::Window& window);
  void _install_shutdown_hook();
  // The file panel's buttons, and the overlay, follow the run's state; a failure only leaves them as they
  // were and is logged.
  void sync_buttons_quietly();
  void sync_overlay_quietly();
  // Holds the key, compared fields and monitor columns of `choice`, and rebuilds the tables when their
  // columns differ from those built; true when they were rebuilt (empty, the control table in front). A
  // failed rebuild is logged.
  bool hold_choice(ComparisonChoice choice);
  // The close handler: from its first step on no callback or timer of the window runs; stops the worker
  // and destroys the root window. It does not wait for open dialogs.
  void _on_close_app();

  RunState state_;
  std::unique_ptr<EventLoopScheduler> event_loop_;
  SteadyClock steady_clock_;
  std::unique_ptr<WindowContext> ctx_;
  std::pair<int, int> _window_minsize{1280, 820};
  bool _close_hook_installed = false;

  // The areas, in the order they are built; an area knows only those built before it.
  std::unique_ptr<TaskWorker> worker_;
  std::unique_ptr<BusyState> busy_;
  std::unique_ptr<EmptyMonitorOverlay> overlay_;
  std::unique_ptr<Inspector> inspector_;
  std::unique_ptr<Monitor> monitor_;
  std::unique_ptr<KeyDialog> keys_;
  std::unique_ptr<ResultsShell> shell_;
  std::unique_ptr<SupportWindow> support_;
  std::unique_ptr<HelpWindow> help_;
  std::unique_ptr<Footer> footer_;
  std::unique_ptr<CompareCommand> compare_;
  std::unique_ptr<Exports> exports_;
  std::unique_ptr<FilePanel> file_panel_;
};

}  // namespace zelpan
