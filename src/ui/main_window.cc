/*
 * Builds the main window from its areas and makes the state changes that concern more than one of
 * them. The constructor creates the shared context, then the areas, then the widgets; the
 * destructor takes the areas down and the context last. In between, reports such as a loaded
 * revision, a comparison that arrived or was given up, or a busy period are written to `state_`
 * first, and the file panel, inspector, monitor and overlay are then told to follow. An arriving
 * comparison is swapped in and the old one handed back, so that the caller can return it through
 * `comparison_withdrawn`.
 */
#include "ui/main_window.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/errors.h"
#include "tk/themed.h"
#include "ui/busy_state.h"
#include "ui/compare_command.h"
#include "ui/edit_keys.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/exports.h"
#include "ui/file_panel.h"
#include "ui/footer.h"
#include "ui/help_window.h"
#include "ui/inspector.h"
#include "ui/key_dialog.h"
#include "ui/monitor.h"
#include "ui/results_shell.h"
#include "ui/styles.h"
#include "ui/support_window.h"
#include "ui/task_worker.h"
#include "ui/window_context.h"

namespace zelpan {

namespace fs = std::filesystem;

// The appearance mode and colour theme are set before the themed root is made, so that it is
// created under them. For any other widget set, "." is the main window that Tk already has.
tk::Window make_program_root(tk::Interp& interp, tk::WidgetSet set) {
  if (set != tk::WidgetSet::kThemed) return tk::Window(interp, ".");
  tk::themed::set_appearance_mode("dark");
  tk::themed::set_default_color_theme("dark-blue");
  return tk::themed::make_root(interp);
}

MainWindow::MainWindow(tk::Window root, tk::WidgetSet set, fs::path program_dir, TaskClientOptions worker,
                       WindowTimers timers) {
  // Taken before `root` is moved into the context below; from then on the window is reached
  // through `ctx_->root()`.
  tk::Interp& interp = root.interp();
  // The steps run in this order because each builds on the ones before it: the areas read the context's
  // settings and services, the widgets read the styles, the initial window state reads the minimum size
  // once the widgets exist.
  root.title(kBaseWindowTitle);
  root.geometry("1660x860");
  try {
    root.minsize(_window_minsize.first, _window_minsize.second);
  } catch (const tk::TclError&) {
  }

  // A scheduler passed in is not owned and must outlive the window, because the context keeps
  // handing it out. Without one, the window makes and owns an event loop scheduler.
  Scheduler* base = timers.scheduler;
  if (base == nullptr) {
    event_loop_ = std::make_unique<EventLoopScheduler>(interp);
    base = event_loop_.get();
  }
  ctx_ = std::make_unique<WindowContext>(*this, state_, std::move(root), set, std::move(program_dir), *base,
                                         timers.clock != nullptr ? *timers.clock : steady_clock_);
  WindowContext& ctx = *ctx_;

  worker_ = std::make_unique<TaskWorker>(ctx, std::move(worker));
  busy_ = std::make_unique<BusyState>(ctx);
  overlay_ = std::make_unique<EmptyMonitorOverlay>(ctx);
  // The inspector and the monitor need each other. The inspector is created first and gets the
  // monitor through `set_monitor` as soon as that exists, before any widget is built.
  inspector_ = std::make_unique<Inspector>(ctx, *busy_, *overlay_);
  monitor_ = std::make_unique<Monitor>(ctx, *overlay_, *inspector_);
  inspector_->set_monitor(*monitor_);
  keys_ = std::make_unique<KeyDialog>(ctx, *monitor_);
  shell_ = std::make_unique<ResultsShell>(ctx, *monitor_, *inspector_);
  support_ = std::make_unique<SupportWindow>(ctx);
  help_ = std::make_unique<HelpWindow>(ctx, *support_);
  footer_ = std::make_unique<Footer>(ctx, *support_);
  compare_ = std::make_unique<CompareCommand>(ctx, *busy_, *worker_, *keys_, *monitor_, *inspector_, *overlay_, *shell_,
                                              *footer_);
  exports_ = std::make_unique<Exports>(ctx, *busy_, *monitor_);
  file_panel_ = std::make_unique<FilePanel>(ctx, *busy_, *worker_, *keys_, *monitor_, *compare_, *exports_);

  setup_styles(ctx);
  create_widgets();
  _apply_initial_window_state();
  _install_copy_support(ctx_->root(), ctx_->_has_themed());
  overlay_->bind_root_escape();
  _install_shutdown_hook();
  // A failed binding costs only the F1 key; the window still opens.
  try {
    ctx.root().bind("<F1>", ctx.guarded_handler([this](tk::CallArgs&) { return help_->open_help_window(); }), {},
                    true);
  } catch (const std::exception&) {
  }
  worker_->schedule_warmup();
}

MainWindow::~MainWindow() {
  // No job may run while the areas go; the worker stops with its area.
  ctx_->begin_closing();
  // The exact reverse of the construction order, so an area goes before the ones its constructor
  // was given. The one exception is the inspector, which outlives the monitor it got through
  // `set_monitor` and so must not use it while being destroyed. `event_loop_` is a member not
  // reset here and therefore outlives the context.
  file_panel_.reset();
  exports_.reset();
  compare_.reset();
  footer_.reset();
  help_.reset();
  support_.reset();
  shell_.reset();
  keys_.reset();
  monitor_.reset();
  inspector_.reset();
  overlay_.reset();
  busy_.reset();
  worker_.reset();
  ctx_.reset();
}

// ---- Window operations ----

void MainWindow::revision_loaded(std::string_view revision_name, std::string path, ParsedRevision parsed,
                                 std::uint64_t held_token) {
  RevisionState& revision = state_.revision(revision_name);
  revision.path = std::move(path);
  revision.held_token = held_token;
  revision.items = std::move(parsed.items);
  revision.headers = std::move(parsed.headers);
  revision.profile_id = std::move(parsed.profile_id);
  revision.confidence = std::move(parsed.confidence);
  // A PDF must not carry the old conclusion under the new files' names.
  inspector_->forget_content();
  // The result, the key, the compared fields and the column choice belonged to the previous pair
  // of files, so they go together.
  forget_result();
  inspector_->_show_precompare_guide(std::nullopt, /*animated=*/true);
}

// The returned record holds the old result, rows and display id, but not the old key or compared
// fields; those come back separately, in the `ComparisonChoice` given to `comparison_withdrawn`.
// The old display id is copied here, before it may be overwritten below.
ComparisonArrival MainWindow::comparison_arrived(ComparisonArrival arrival) {
  ComparisonArrival previous{.result = std::exchange(state_.last_results, std::move(arrival.result)),
                             .rows = std::exchange(state_.ui_rows, std::move(arrival.rows)),
                             .display_id = state_.active_display_id};
  // A value the arrival leaves unset keeps what the state holds: an arrival with only a result,
  // rows and a display id changes neither the key nor the compared fields.
  if (arrival.key_fields) state_.selected_key_fields = std::move(arrival.key_fields);
  if (arrival.selected_fields) state_.selected_fields = std::move(arrival.selected_fields);
  if (arrival.display_id) state_.active_display_id = std::move(*arrival.display_id);
  // The result is held now: what follows only tells the areas, and may not undo that.
  sync_buttons_quietly();
  sync_overlay_quietly();
  return previous;
}

// Undoes `comparison_arrived`: `previous` must be the record that call returned. For a comparison
// whose result was never swapped in, `comparison_abandoned` is the counterpart.
void MainWindow::comparison_withdrawn(ComparisonArrival previous, ComparisonChoice choice) {
  state_.last_results = std::move(previous.result);
  state_.ui_rows = std::move(previous.rows);
  if (previous.display_id) state_.active_display_id = std::move(*previous.display_id);
  // The comparison given up had its display profile's own columns built; the rows held again show in the
  // columns they were shown in. A rebuild puts the control table in front: the mode shown goes back there.
  if (hold_choice(std::move(choice))) {
    const tk::Widget frame = monitor_->table_frame(monitor_->current_mode());
    if (!frame.empty()) ctx_->interp().try_call({"raise", frame.path()});
  }
  // The summary built for the result given up must not reach a PDF.
  inspector_->forget_content();
  sync_buttons_quietly();
  try {
    // After a withdrawn first comparison there is no earlier result to summarize, so the guide
    // shown before a comparison comes back instead.
    if (state_.last_results) {
      inspector_->_show_revision_summary(std::nullopt, /*animated=*/false);
    } else {
      inspector_->_show_precompare_guide(std::nullopt, /*animated=*/false);
    }
  } catch (const std::exception& e) {
    WindowContext::logger()->debug("Не удалось обновить Инспектор: {}", e.what());
  }
  sync_overlay_quietly();
}

// Here `state_` still holds the earlier result and rows, so only the choice has to be put back.
// With no earlier result nothing is touched, and the key and fields just chosen stay in the state.
void MainWindow::comparison_abandoned(ComparisonChoice choice) {
  if (!state_.last_results) return;
  // The command built the display profile's own columns for the new result: the rows held show again in
  // theirs, in the mode shown, and the inspector follows the refill as after any other.
  if (!hold_choice(std::move(choice))) return;
  try {
    monitor_->show_mode(monitor_->current_mode());
  } catch (const std::exception&) {
    WindowContext::logger()->error("Не удалось вернуть строки монитора прежнего сравнения\n{}",
                                   exception_trace(std::current_exception()));
  }
}

// Returns true only if the monitor was rebuilt. False means either that the layout already fitted
// or that the rebuild failed and was logged; in both cases the callers skip their own monitor
// refresh, while the restored choice stays in the state. The choice is stored first because the
// rebuild takes no arguments and has to find it there.
bool MainWindow::hold_choice(ComparisonChoice choice) {
  state_.selected_key_fields = std::move(choice.key_fields);
  state_.selected_fields = std::move(choice.selected_fields);
  state_.monitor_selected_columns = std::move(choice.monitor_columns);
  try {
    return monitor_->rebuild_if_layout_changed();
  } catch (const std::exception&) {
    WindowContext::logger()->error("Не удалось вернуть колонки монитора прежнего сравнения\n{}",
                                   exception_trace(std::current_exception()));
    return false;
  }
}

void MainWindow::key_confirmed(std::vector<std::string> key_fields) {
  // A new key drops the user's column choice, while an empty one leaves it alone. The test has to
  // come before the move, which leaves `key_fields` with unspecified contents.
  if (!key_fields.empty()) state_.monitor_selected_columns.reset();
  state_.selected_key_fields = std::move(key_fields);
}

void MainWindow::compared_fields_chosen(std::vector<std::string> selected_fields) {
  state_.selected_fields = std::move(selected_fields);
}

// The state is cleared before any area is told, so the button, guide and overlay updates already
// find no result.
void MainWindow::forget_result() {
  state_.last_results.reset();
  state_.selected_fields.reset();
  state_.selected_key_fields.reset();
  state_.monitor_selected_columns.reset();
  file_panel_->update_compare_button();
  try {
    inspector_->_show_precompare_guide(std::nullopt, /*animated=*/false);
  } catch (const std::exception& e) {
    WindowContext::logger()->debug("Не удалось обновить подсказку перед сравнением: {}", e.what());
  }
  sync_overlay_quietly();
}

void MainWindow::sync_buttons_quietly() {
  try {
    // The busy flag is passed on as it stands, so this refresh neither begins nor ends a busy
    // period.
    file_panel_->_set_ui_busy(state_.busy);
    file_panel_->_set_export_button_mode();
  } catch (const std::exception& e) {
    WindowContext::logger()->debug("Не удалось обновить кнопки: {}", e.what());
  }
}

void MainWindow::sync_overlay_quietly() {
  try {
    overlay_->_sync_empty_monitor_overlay();
  } catch (const std::exception& e) {
    WindowContext::logger()->debug("Не удалось обновить заставку пустого монитора: {}", e.what());
  }
}

// An empty optional means no choice by the user, the same state that `key_confirmed` and
// `forget_result` leave behind.
void MainWindow::monitor_columns_chosen(std::optional<std::vector<std::string>> columns) {
  state_.monitor_selected_columns = std::move(columns);
}

// The flag is set before the areas are told, because `follow_busy_state` gets no argument and has
// to read it from the shared state. `busy_ended` keeps the same order.
void MainWindow::busy_began() {
  state_.busy = true;
  file_panel_->_set_ui_busy(true);
  inspector_->follow_busy_state();
}

void MainWindow::busy_ended() {
  state_.busy = false;
  file_panel_->_set_ui_busy(false);
  inspector_->follow_busy_state();
  file_panel_->_set_export_button_mode();
  // The counts follow the end of the period: a load's success step runs while busy, when they are empty.
  file_panel_->_refresh_items_count_label();
}

void MainWindow::monitor_selection_changed() {
  // The monitor is created before the file panel and destroyed after it, so a selection change can
  // arrive when there is no panel.
  if (file_panel_) file_panel_->_set_export_button_mode();
}

// ---- Construction ----

void MainWindow::create_widgets() {
  const tk::Window& root = ctx_->root();
  const bool themed = ctx_->_has_themed();
  try {
    root.grid_columnconfigure(0, {{"-weight", 1}});
    root.grid_rowconfigure(0, {{"-weight", 1}});
    root.grid_rowconfigure(1, {{"-weight", 0}});
  } catch (const tk::TclError&) {
  }

  tk::Widget main_frame;
  if (themed) {
    main_frame = tk::themed::Frame(root, {.fill = std::string(tk::themed::kTransparent)});
    main_frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}, {"-padx", 14}, {"-pady", tk::list({8, 10})}});
  } else {
    main_frame = root.create("ttk::frame", {{"-padding", 10}}, "main");
    main_frame.grid({{"-row", 0}, {"-column", 0}, {"-sticky", "nsew"}});
  }

  file_panel_->create_file_panel(main_frame);
  busy_->_create_busy_indicator(main_frame);
  const tk::Widget result_frame =
      themed ? tk::Widget(tk::themed::Frame(main_frame, {.fill = std::string(tk::themed::kTransparent)}))
             : main_frame.create("ttk::frame", {}, "results");
  // Since this frame is packed, anything else placed directly in `main_frame` must use pack too:
  // Tk does not let grid and pack manage the same container.
  result_frame.pack({{"-fill", "both"}, {"-expand", true}});
  shell_->_init_results_shell(result_frame);
  footer_->create_totals_bar();

  try {
    // Deferred to the event loop, so that the footer is measured after the construction has
    // finished.
    ctx_->scheduler().after(0, [this] { _refresh_window_minsize(); });
  } catch (const std::exception&) {
  }
}

void MainWindow::_refresh_window_minsize() {
  const tk::Window& root = ctx_->root();
  try {
    // Runs the pending layout work, without which the footer's requested height could be out of
    // date. Idle callbacks run here as well, hence the check afterwards that the window still
    // exists.
    root.interp().update_idletasks();
  } catch (const std::exception&) {
    return;
  }
  if (!root.exists()) return;
  const auto [base_w, base_h] = _window_minsize;
  try {
    const tk::Widget& bar = footer_->totals_bar();
    long long footer_h = 0;
    if (!bar.empty() && bar.exists()) footer_h = bar.winfo("reqheight");
    // Keeps 520 pixels above the footer. With a base height of 700, a footer of 60 gives 580 and
    // the minimum stays 700; a footer of 200 raises it to 720. The result becomes the next base,
    // so repeated calls can raise the minimum but never lower it.
    const int min_h = std::max(base_h, static_cast<int>(footer_h) + 520);
    _window_minsize = {base_w, min_h};
    root.minsize(base_w, min_h);
  } catch (const std::exception&) {
  }
}

void MainWindow::_apply_initial_window_state() {
  const tk::Window& root = ctx_->root();
  try {
    root.interp().update_idletasks();
  } catch (const std::exception&) {
  }
  try {
    root.minsize(_window_minsize.first, _window_minsize.second);
  } catch (const std::exception&) {
  }
  // The callback holds its own copy of the window handle and not `this`, so it does not depend on
  // the `MainWindow` object. If it cannot be scheduled, the window is zoomed at once.
  const tk::Window window = root;
  try {
    ctx_->scheduler().after(0, [window] { _zoom(window); });
  } catch (const std::exception&) {
    _zoom(window);
  }
}

void MainWindow::_zoom(const tk::Window& window) {
  if (!window.exists()) return;
  // Windows and macOS accept the "zoomed" state; on X11 that call fails and the `-zoomed`
  // attribute does the same. If both fail, the window keeps its size.
  if (window.interp().try_call({"wm", "state", window.path(), "zoomed"})) return;
  window.interp().try_call({"wm", "attributes", window.path(), "-zoomed", 1});
}

void MainWindow::_install_shutdown_hook() {
  // The flag is set only once the handler is in place, so a failed attempt can be repeated and a
  // successful one is not.
  if (_close_hook_installed) return;
  try {
    ctx_->root().protocol("WM_DELETE_WINDOW", ctx_->guarded([this] { _on_close_app(); }));
    _close_hook_installed = true;
  } catch (const std::exception&) {
    _close_hook_installed = false;
  }
}

void MainWindow::_on_close_app() {
  // From here on no timer callback of the window runs: the widgets they would draw on are going.
  ctx_->begin_closing();
  // The worker is shut down while the root still exists; destroying the root comes last. The areas
  // themselves live on until the destructor, which calls `begin_closing` a second time, so that
  // call must tolerate being repeated.
  worker_->_shutdown_task_worker();
  ctx_->root().destroy();
}

}  // namespace zelpan
