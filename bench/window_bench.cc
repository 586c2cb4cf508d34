// Speed of the main window on a large comparison: the real window on a Tk interpreter, with the real worker
// process, driven through its own widgets. Needs an X server; run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/window_bench [REV01.xlsx REV02.xlsx]
//       [--rows N] [--worker PATH] [--plain] [--ticks N] [--search TEXT]
//
// Without files, a KM/KMD revision pair of N rows (default 100000) is generated into a temporary folder.
// The worker process is the program's executable, by default the one built with this benchmark. --plain
// builds the window with the plain widget set instead of the themed one.
//
// Figures, each with its target:
//   1. from the key dialog's confirmation to the comparison result held by the window (< 1.0 s);
//   2. from the confirmation to the first monitor rows on the screen (< 1.5 s);
//   3. the whole table filled, and the longest stall of the event loop while it fills (<= 50 ms); next to
//      it the longest job of the window's own while the table fills (its slices) and, once it is full, what
//      one redraw of the table costs Tk when nothing else happens (a scroll by one row), median and max of
//      20: a stall can be no shorter than the redraw the new rows bring; and how many of the stalls while
//      the table fills are over 50 ms;
//   4. a status filter change and a search change (TEXT, default "I30Ш1"), each made and then undone: the
//      first rows of the new filter on the screen (< 300 ms; the search's includes its typing delay) and
//      the time until its fill is complete;
//   5. the empty-monitor overlay's animation tick at 1920x1080, before any comparison: the event-loop time
//      one tick costs, its drawing and the redraw that follows, mean and max over N ticks (default 100)
//      (< 10 ms);
//   6. the exports through the window's own buttons, the file dialogs answered and the file-ready dialog
//      closed with "OK": the inspector PDF (the command itself in the plain set, which has no PDF button),
//      the comparison workbook, and the selection workbook of every row (all four status boxes ticked):
//      from the press to the file-ready dialog, and the longest turn of the event loop (<= 50 ms) and the
//      longest job of the window's own (the command, its polls and its end) meanwhile.
// Next to figures 1 and 2, the longest turn of the event loop and the longest job of the window's own from
// the confirmation to the first rows inserted, before the redraw they bring (<= 50 ms each).
// Then the longest stalls outside the fills, and the load average at the start and at the end: the
// machine may be shared, so take the best and the median of several runs.
//
// How the window is watched: its timers go through a scheduler that times every job it runs, and a 5 ms
// timer of our own on the interpreter records the gaps between its runs (a gap beyond 5 ms is time in which
// the event loop served nothing else). The result counts as held at the first timer the window sets or
// cancels after storing it, or at the end of the job that stored it, whichever comes first (the overlay
// stops its animation as the result arrives). Rows count as on the screen once the shown table has its
// first new row and the pending redraws have run. The file dialogs are answered from the paths given, the key
// dialog by running its OK button's own click binding, and message dialogs by their "OK" button, else their
// first; opening a written file does nothing.

#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_logging.h"
#include "core/scheduler.h"
#include "platform/opener.h"
#include "support/bom_workbook_generator.h"
#include "support/shipped_catalogue.h"
#include "tk/dialogs.h"
#include "tk/event_loop_scheduler.h"
#include "tk/file_dialogs.h"
#include "tk/interp.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/file_panel.h"
#include "ui/inspector.h"
#include "ui/key_dialog_window.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "ui/results_shell.h"
#include "ui/window_context.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"

namespace zelpan::bench {

// The benchmark's way to the window's areas and run state, which the window keeps private.
class WindowBenchProbe {
 public:
  explicit WindowBenchProbe(MainWindow& window) : w_(window) {}
  const RunState& state() const { return w_.state_; }
  const tk::Window& root() const { return w_.ctx_->root(); }
  FilePanel& file_panel() const { return *w_.file_panel_; }
  Monitor& monitor() const { return *w_.monitor_; }
  ResultsShell& shell() const { return *w_.shell_; }
  EmptyMonitorOverlay& overlay() const { return *w_.overlay_; }
  Inspector& inspector() const { return *w_.inspector_; }

 private:
  MainWindow& w_;
};

}  // namespace zelpan::bench

namespace {

namespace fs = std::filesystem;
using namespace zelpan;
using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

double ms_between(TimePoint from, TimePoint to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

// The window's timers on the event loop, each job timed as it runs.
class TimedScheduler final : public Scheduler {
 public:
  explicit TimedScheduler(Scheduler& base) : base_(base) {}

  Handle after(int delay_ms, std::function<void()> callback) override {
    if (on_call) on_call();
    return base_.after(delay_ms, [this, delay_ms, callback = std::move(callback)] {
      const TimePoint start = Clock::now();
      callback();
      if (on_job) on_job(delay_ms, start, ms_between(start, Clock::now()));
    });
  }
  void cancel(Handle handle) override {
    if (on_call) on_call();
    base_.cancel(handle);
  }

  // Runs whenever the window sets or cancels a timer.
  std::function<void()> on_call;
  // Runs after every job, with the job's delay, its start and how long it ran.
  std::function<void(int delay_ms, TimePoint start, double ms)> on_job;

 private:
  Scheduler& base_;
};

// A timer every 5 ms on the interpreter. A gap between two of its runs beyond those 5 ms is a stall: the
// event loop was busy with something else.
class StallWatch {
 public:
  static constexpr int kPeriodMs = 5;

  explicit StallWatch(tk::Interp& interp) : interp_(interp), last_(Clock::now()) { arm(); }
  ~StallWatch() { timer_.cancel(); }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // The longest stall within [from, to]: each gap cut to that span, less the period.
  double longest(TimePoint from, TimePoint to) const {
    double out = 0;
    for (const auto& [start, end] : gaps_) {
      const double inside = ms_between(std::max(start, from), std::min(end, to));
      out = std::max(out, inside - kPeriodMs);
    }
    return out;
  }

  // The stalls within [from, to] longer than `ms`, and all stalls there.
  std::pair<std::size_t, std::size_t> count_over(TimePoint from, TimePoint to, double ms) const {
    std::size_t over = 0;
    std::size_t all = 0;
    for (const auto& [start, end] : gaps_) {
      if (end < from || start > to) continue;
      ++all;
      if (ms_between(std::max(start, from), std::min(end, to)) - kPeriodMs > ms) ++over;
    }
    return {over, all};
  }

  // Runs at every run of the timer.
  std::function<void()> on_run;

 private:
  void arm() {
    timer_ = interp_.after(kPeriodMs, [this] {
      const TimePoint now = Clock::now();
      // Only gaps that can hold a stall worth a figure are kept.
      if (ms_between(last_, now) > kPeriodMs + 0.5) gaps_.emplace_back(last_, now);
      last_ = now;
      arm();
      if (on_run) on_run();
    });
  }

  tk::Interp& interp_;
  TimePoint last_;
  tk::TimerHandle timer_;
  std::vector<std::pair<TimePoint, TimePoint>> gaps_;
};

// Serves the event loop until `done` holds; throws after `timeout_s` seconds. The stall watch's timer wakes
// the loop every 5 ms, so `done` is asked at least that often.
void serve_until(const std::function<bool()>& done, double timeout_s, std::string_view what) {
  const TimePoint end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout_s));
  while (!done()) {
    if (Clock::now() > end) throw std::runtime_error("timed out waiting for " + std::string(what));
    Tcl_DoOneEvent(TCL_ALL_EVENTS);
  }
}

void serve_for(double seconds) {
  const TimePoint end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  serve_until([&] { return Clock::now() >= end; }, seconds + 60, "the event loop");
}

// A click as the user makes it, without going through the X server: a ttk button or check box is invoked,
// any other widget (the themed set draws its buttons and boxes on canvases) runs its own click binding.
void click(const tk::Widget& widget) {
  static const std::set<std::string> kInvokable = {"TButton", "TCheckbutton", "TRadiobutton"};
  if (kInvokable.count(widget.winfo_text("class")) > 0) {
    widget.call("invoke");
    return;
  }
  const std::string script = widget.interp().call({"bind", widget.path(), "<Button-1>"}).str();
  if (script.empty() || script.find('%') != std::string::npos) {
    throw std::runtime_error("no plain click binding on " + widget.path());
  }
  widget.interp().call({"eval", script});
}

// One change of what the monitor shows, from the moment it was made: its first rows on the screen and the
// end of its fill.
struct Refill {
  std::string what;
  TimePoint start{};
  std::optional<TimePoint> first_rows{};
  std::optional<TimePoint> filled{};
  double longest_stall_ms = 0;
  std::size_t rows = 0;

  double first_rows_ms() const { return first_rows ? ms_between(start, *first_rows) : -1; }
  double filled_ms() const { return filled ? ms_between(start, *filled) : -1; }
};

// A stretch of the road whose event-loop turns are watched: from its start to its end, the longest turn of
// the event loop and the longest job of the window's own.
struct Stretch {
  std::string what;
  TimePoint start{};
  std::optional<TimePoint> end{};
  double longest_turn_ms = 0;
  double longest_job_ms = 0;

  double ms() const { return end ? ms_between(start, *end) : -1; }
};

// Opening a written file does nothing here.
class NoOpener final : public platform::Opener {
 public:
  void open(const std::string&) override {}
};

struct Options {
  std::string rev01;
  std::string rev02;
  std::int64_t rows = 100000;
  fs::path worker;
  bool plain = false;
  int ticks = 100;
  std::string search = "I30Ш1";
};

struct TickCost {
  double job_ms = 0;
  double redraw_ms = 0;
};

// One row of the closing table.
struct Figure {
  std::string what;
  std::string value;
  std::string target;
  std::optional<bool> met;
};

std::string fmt_ms(double ms) {
  char buf[64];
  if (ms < 0) return "-";
  if (ms >= 1000) {
    std::snprintf(buf, sizeof(buf), "%.3f s", ms / 1000);
  } else {
    std::snprintf(buf, sizeof(buf), "%.1f ms", ms);
  }
  return buf;
}

std::string load_average() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char buf[64];
  std::snprintf(buf, sizeof(buf), "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return buf;
}

class WindowBench {
 public:
  explicit WindowBench(Options options) : options_(std::move(options)) {}

  int run();

 private:
  void build_window();
  void measure_overlay_ticks();
  void load(std::string_view revision, const std::string& path);
  void compare();
  void measure_table_redraw();
  // Confirms the key dialog once it is on the screen, as the user would: the OK button's own binding runs.
  void confirm_when_shown(const OpenKeyDialog& dialog, int tries);
  void change(std::string what, const std::function<void()>& act);
  // One export started by `press`, writing `file`; returns once the file-ready dialog has closed and the
  // window is idle again.
  void run_export(std::string what, const std::string& file, const std::function<void()>& press);
  // Every status box ticked: the monitor shows every row again, now as a selection.
  void tick_every_status_box();
  // Notes what the window has reached since the last look: the result held and, unless the window is in
  // the middle of its own work (`between_jobs` false: it is setting a timer), the first rows of the refill
  // being watched on the screen and its fill complete.
  void look(bool between_jobs = true);
  void print_figures() const;

  bench::WindowBenchProbe probe() const { return bench::WindowBenchProbe(*window_); }

  Options options_;
  std::string load_at_start_;
  fs::path temp_dir_;
  std::unique_ptr<tk::Interp> interp_;
  std::unique_ptr<EventLoopScheduler> event_loop_;
  std::unique_ptr<TimedScheduler> timers_;
  std::unique_ptr<StallWatch> stalls_;
  std::unique_ptr<MainWindow> window_;
  std::deque<std::string> file_answers_;
  std::vector<std::string> dialogs_seen_;
  bool looking_ = false;

  // The overlay's ticks while they are being counted.
  bool counting_ticks_ = false;
  double last_phase_ = -1;
  std::vector<TickCost> ticks_;
  std::pair<long long, long long> canvas_size_{0, 0};
  std::size_t canvas_items_ = 0;

  // The comparison road.
  std::optional<TimePoint> compare_pressed_;
  std::optional<TimePoint> dialog_opened_;
  std::optional<TimePoint> confirmed_;
  std::optional<TimePoint> result_held_;
  std::optional<std::string> confirm_error_;
  Refill road_;
  Refill* watched_ = nullptr;
  std::vector<Refill> changes_;
  std::vector<std::pair<std::string, double>> loads_;
  std::size_t shown_rows_ = 0;
  // The longest job the window's scheduler ran while the comparison's table filled.
  double longest_fill_job_ms_ = 0;
  // One redraw of the filled table, median and max.
  std::pair<double, double> table_redraw_ms_{0, 0};
  // From the confirmation to the first rows inserted, before their redraw.
  Stretch intake_;
  std::deque<Stretch> exports_;
  // The stretch whose window jobs are being timed.
  Stretch* timing_ = nullptr;
};

void WindowBench::look(bool between_jobs) {
  if (looking_ || !window_) return;
  looking_ = true;
  const TimePoint now = Clock::now();
  if (confirmed_ && !result_held_ && probe().state().last_results) result_held_ = now;
  // The comparison's rows can only come after its result.
  if (between_jobs && watched_ != nullptr && (watched_ != &road_ || result_held_)) {
    Monitor& monitor = probe().monitor();
    // The comparison's fill starts a turn after the result is taken in and ends the busy state: until then
    // no fill in progress means no fill yet.
    const bool intake_pending = watched_ == &road_ && probe().state().busy;
    if (!monitor.search_pending()) {
      if (!watched_->first_rows) {
        const std::string mode = monitor.current_mode();
        // The window lists a row once its table holds it in view (the old rows keep their ids for a while,
        // out of view, so the table's own "exists" says nothing here). A filter that leaves no row is on
        // the screen once its (empty) fill is over.
        if (!monitor.visible_rows(mode).empty() || (!monitor.fill_in_progress() && !intake_pending)) {
          if (watched_ == &road_) {
            intake_.end = Clock::now();
            if (timing_ == &intake_) timing_ = nullptr;
          }
          interp_->update_idletasks();
          watched_->first_rows = Clock::now();
        }
      }
      if (watched_->first_rows && !monitor.fill_in_progress() && !intake_pending) watched_->filled = Clock::now();
    }
    if (watched_->filled) watched_ = nullptr;
  }
  looking_ = false;
}

void WindowBench::build_window() {
  tk::InterpOptions interp_options;
  interp_ = tk::Interp::create(interp_options);
  if (options_.plain) tk::select_widget_set(tk::WidgetSet::kPlain);
  const tk::WidgetSet set = tk::choose_widget_set(*interp_);
  const tk::Window root = make_program_root(*interp_, set);
  event_loop_ = std::make_unique<EventLoopScheduler>(*interp_);
  timers_ = std::make_unique<TimedScheduler>(*event_loop_);
  stalls_ = std::make_unique<StallWatch>(*interp_);
  window_ = std::make_unique<MainWindow>(root, set, temp_dir_ / "program",
                                         TaskClientOptions{.worker_executable = options_.worker},
                                         WindowTimers{.scheduler = timers_.get()});
  timers_->on_call = [this] { look(/*between_jobs=*/false); };
  timers_->on_job = [this](int delay_ms, TimePoint start, double ms) {
    if (road_.first_rows && !road_.filled) longest_fill_job_ms_ = std::max(longest_fill_job_ms_, ms);
    if (timing_ != nullptr) {
      // A job that opened the stretch's closing dialog counts up to the dialog: the dialog's own wait serves
      // the event loop.
      const double counted = timing_->end ? std::min(ms, ms_between(start, *timing_->end)) : ms;
      timing_->longest_job_ms = std::max(timing_->longest_job_ms, counted);
    }
    if (counting_ticks_ && delay_ms == EmptyMonitorOverlayController::kTickMs) {
      const double phase = probe().overlay().controller().phase();
      if (phase != last_phase_) {
        last_phase_ = phase;
        // What the tick drew reaches the screen when the loop next goes idle; that redraw is its cost too.
        const TimePoint start = Clock::now();
        interp_->update_idletasks();
        ticks_.push_back({ms, ms_between(start, Clock::now())});
      }
    }
    look();
  };
  stalls_->on_run = [this] { look(); };
  std::printf("widget set: %s\n", std::string(tk::widget_set_name(set)).c_str());
}

void WindowBench::measure_overlay_ticks() {
  // Without a window manager the window is not maximised: give it the whole screen.
  const tk::Window& root = probe().root();
  root.geometry("1920x1080+0+0");
  serve_for(1.0);
  const tk::Widget canvas = probe().overlay().canvas(probe().monitor().current_mode());
  if (!canvas.empty() && canvas.exists()) {
    canvas_size_ = {canvas.winfo("width"), canvas.winfo("height")};
  }
  last_phase_ = probe().overlay().controller().phase();
  counting_ticks_ = true;
  serve_until([&] { return ticks_.size() >= static_cast<std::size_t>(options_.ticks); }, 60, "the overlay's ticks");
  counting_ticks_ = false;
  if (!canvas.empty() && canvas.exists()) canvas_items_ = canvas.call("find", {"all"}).elements().size();
}

void WindowBench::load(std::string_view revision, const std::string& path) {
  file_answers_.push_back(path);
  const TimePoint start = Clock::now();
  click(probe().file_panel().browse_button(revision));
  const RunState& state = probe().state();
  serve_until([&] { return !state.busy; }, 300, "the load of " + std::string(revision));
  const ItemList& items = revision == "Rev01" ? state.rev01.items : state.rev02.items;
  if (items.empty()) throw std::runtime_error(std::string(revision) + " was not loaded from " + path);
  loads_.emplace_back(std::string(revision) + " (" + std::to_string(items.size()) + " items)",
                      ms_between(start, Clock::now()));
}

void WindowBench::compare() {
  road_.what = "comparison";
  set_key_dialog_observer([this](const OpenKeyDialog& dialog) {
    dialog_opened_ = Clock::now();
    interp_->after(10, [this, dialog] { confirm_when_shown(dialog, 0); });
  });
  compare_pressed_ = Clock::now();
  click(probe().file_panel().compare_button());
  set_key_dialog_observer(nullptr);
  if (confirm_error_) throw std::runtime_error("the key dialog could not be confirmed: " + *confirm_error_);
  if (!confirmed_) throw std::runtime_error("the key dialog did not open");
  serve_until([&] { return road_.filled.has_value(); }, 300, "the comparison's table");
  if (!probe().state().last_results) throw std::runtime_error("the comparison left no result");
  // A stall that ended with the fill is seen by the watch at its next run.
  serve_for(0.05);
  road_.longest_stall_ms = stalls_->longest(*road_.first_rows, *road_.filled);
  intake_.longest_turn_ms = stalls_->longest(intake_.start, *intake_.end);
  shown_rows_ = probe().monitor().visible_rows(probe().monitor().current_mode()).size();
  measure_table_redraw();
}

void WindowBench::measure_table_redraw() {
  Monitor& monitor = probe().monitor();
  const tk::Widget tree = monitor.tree(monitor.current_mode());
  interp_->update_idletasks();
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    tree.call("yview", {"scroll", 1, "units"});
    const TimePoint start = Clock::now();
    interp_->update_idletasks();
    ms.push_back(ms_between(start, Clock::now()));
  }
  std::sort(ms.begin(), ms.end());
  table_redraw_ms_ = {ms[ms.size() / 2], ms.back()};
}

void WindowBench::confirm_when_shown(const OpenKeyDialog& dialog, int tries) {
  try {
    if (!dialog.window.exists()) return;
    if (dialog.window.winfo("viewable") != 1 && tries < 300) {
      interp_->after(10, [this, dialog, tries] { confirm_when_shown(dialog, tries + 1); });
      return;
    }
    const tk::Widget ok = dialog.widgets.at("btn_ok");
    confirmed_ = Clock::now();
    road_.start = *confirmed_;
    intake_ = {.what = "the intake", .start = *confirmed_};
    timing_ = &intake_;
    watched_ = &road_;
    click(ok);
  } catch (const std::exception& e) {
    confirm_error_ = e.what();
    dialog.window.destroy();
  }
}

void WindowBench::change(std::string what, const std::function<void()>& act) {
  serve_for(0.5);
  changes_.push_back({.what = std::move(what)});
  Refill& refill = changes_.back();
  refill.start = Clock::now();
  watched_ = &refill;
  act();
  look();
  serve_until([&] { return refill.filled.has_value(); }, 120, refill.what);
  serve_for(0.05);
  refill.longest_stall_ms = stalls_->longest(refill.start, *refill.filled);
  refill.rows = probe().monitor().visible_rows(probe().monitor().current_mode()).size();
}

void WindowBench::run_export(std::string what, const std::string& file, const std::function<void()>& press) {
  serve_for(0.5);
  file_answers_.push_back((temp_dir_ / file).string());
  exports_.push_back({.what = std::move(what)});
  Stretch& s = exports_.back();
  const std::size_t dialogs_before = dialogs_seen_.size();
  s.start = Clock::now();
  timing_ = &s;
  press();
  s.longest_job_ms = std::max(s.longest_job_ms, ms_between(s.start, Clock::now()));
  serve_until([&] { return dialogs_seen_.size() > dialogs_before; }, 300, s.what);
  timing_ = nullptr;
  if (dialogs_seen_[dialogs_before].find("сформирован") == std::string::npos) {
    throw std::runtime_error(s.what + " ended with the dialog \"" + dialogs_seen_[dialogs_before] + "\"");
  }
  const RunState& state = probe().state();
  serve_until([&] { return !state.busy && dialogs_seen_.size() == dialogs_before + 1; }, 30, s.what + "'s end");
  serve_for(0.05);
  s.longest_turn_ms = stalls_->longest(s.start, *s.end);
  if (!fs::exists(temp_dir_ / file)) throw std::runtime_error(s.what + " wrote no file");
}

void WindowBench::tick_every_status_box() {
  Monitor& monitor = probe().monitor();
  const std::vector<tk::Widget>& controls = probe().shell().control_widgets();
  // A refill turns the boxes off while it runs: each box waits for the refill of the one before.
  for (std::size_t i = 0; i < Monitor::status_filter_codes().size(); ++i) {
    click(controls.at(3 + i));
    serve_until([&] { return !monitor.fill_in_progress() && !monitor.search_pending(); }, 120, "a status box's refill");
  }
  if (monitor.visible_rows(monitor.current_mode()).size() != probe().state().ui_rows.size()) {
    throw std::runtime_error("the status boxes did not select every row");
  }
}

void WindowBench::print_figures() const {
  std::vector<Figure> figures;
  const auto add = [&](std::string what, double ms, double target_ms, std::string target) {
    figures.push_back({std::move(what), fmt_ms(ms), std::move(target), ms >= 0 && ms < target_ms});
  };
  const auto info = [&](std::string what, std::string value) {
    figures.push_back({std::move(what), std::move(value), "", std::nullopt});
  };
  add("1. confirmation -> result held by the window", ms_between(*confirmed_, *result_held_), 1000, "< 1.0 s");
  add("2. confirmation -> first monitor rows on screen", road_.first_rows_ms(), 1500, "< 1.5 s");
  add("1-2. longest event-loop turn, confirmation -> first rows inserted", intake_.longest_turn_ms, 50.0001,
      "<= 50 ms");
  add("1-2. longest window job, confirmation -> first rows inserted", intake_.longest_job_ms, 50.0001, "<= 50 ms");
  info("3. confirmation -> whole table filled (" + std::to_string(shown_rows_) + " rows)", fmt_ms(road_.filled_ms()));
  add("3. longest stall while the table fills", road_.longest_stall_ms, 50.0001, "<= 50 ms");
  {
    const auto [over, all] = stalls_->count_over(*road_.first_rows, *road_.filled, 50);
    info("3. stalls over 50 ms while the table fills", std::to_string(over) + " of " + std::to_string(all));
  }
  info("3. the longest job the window ran meanwhile (slices and others)", fmt_ms(longest_fill_job_ms_));
  {
    char buf[128];
    std::snprintf(buf, sizeof(buf), "%.1f / %.1f ms", table_redraw_ms_.first, table_redraw_ms_.second);
    info("3. one redraw of the full table (a one-row scroll), median / max", buf);
  }
  for (const Refill& r : changes_) {
    add("4. " + r.what + ": first rows on screen", r.first_rows_ms(), 300, "< 300 ms");
    info("4. " + r.what + ": fill complete (" + std::to_string(r.rows) + " rows)", fmt_ms(r.filled_ms()));
  }
  if (!ticks_.empty()) {
    const auto mean = [&](auto member) {
      double sum = 0;
      for (const TickCost& t : ticks_) sum += member(t);
      return sum / static_cast<double>(ticks_.size());
    };
    const auto max = [&](auto member) {
      double out = 0;
      for (const TickCost& t : ticks_) out = std::max(out, member(t));
      return out;
    };
    const auto total = [](const TickCost& t) { return t.job_ms + t.redraw_ms; };
    const auto job = [](const TickCost& t) { return t.job_ms; };
    const auto redraw = [](const TickCost& t) { return t.redraw_ms; };
    const std::string n = std::to_string(ticks_.size());
    add("5. overlay tick, mean of " + n + " (drawing + redraw)", mean(total), 10, "< 10 ms");
    add("5. overlay tick, max of " + n, max(total), 10, "< 10 ms");
    char buf[128];
    std::snprintf(buf, sizeof(buf), "%.1f / %.1f ms", mean(job), max(job));
    info("5. of which the tick's drawing, mean / max", buf);
    std::snprintf(buf, sizeof(buf), "%.1f / %.1f ms", mean(redraw), max(redraw));
    info("5. of which the redraw at idle, mean / max", buf);
  }

  for (const Stretch& e : exports_) {
    info("6. " + e.what + ": button -> file-ready dialog", fmt_ms(e.ms()));
    add("6. " + e.what + ": longest event-loop turn", e.longest_turn_ms, 50.0001, "<= 50 ms");
    add("6. " + e.what + ": longest window job", e.longest_job_ms, 50.0001, "<= 50 ms");
  }

  std::size_t width = 0;
  for (const Figure& f : figures) width = std::max(width, f.what.size());
  std::printf("\n%-*s  %-10s  %-9s  %s\n", static_cast<int>(width), "what", "value", "target", "met");
  for (const Figure& f : figures) {
    std::printf("%-*s  %-10s  %-9s  %s\n", static_cast<int>(width), f.what.c_str(), f.value.c_str(),
                f.target.c_str(), f.met ? (*f.met ? "met" : "NOT MET") : "");
  }
}

int WindowBench::run() {
  load_at_start_ = load_average();
  temp_dir_ = fs::temp_directory_path() / ("zelpan-window-bench-" + std::to_string(::getpid()));
  fs::create_directories(temp_dir_ / "program");
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{temp_dir_};
  logging_internal::setup_once(temp_dir_ / "logs", 2);

  if (options_.rev01.empty()) {
    options_.rev01 = (temp_dir_ / "КМД_rev01.xlsx").string();
    options_.rev02 = (temp_dir_ / "КМД_rev02.xlsx").string();
    const TimePoint start = Clock::now();
    const bench::RevisionChanges changes =
        bench::write_km_kmd_revision_pair(options_.rev01, options_.rev02, options_.rows);
    std::printf("generated %lld rows: %lld removed, %lld added, %lld changed (%.1f s)\n",
                static_cast<long long>(options_.rows), static_cast<long long>(changes.removed),
                static_cast<long long>(changes.added), static_cast<long long>(changes.changed),
                ms_between(start, Clock::now()) / 1000);
  }
  std::printf("worker: %s\n", options_.worker.string().c_str());
  // The program analyses with the catalogue beside its executable; so does its window here.
  bench::use_shipped_catalogue();
  register_parse_fastpath_task(options_.worker.parent_path());
  register_compare_revisions_task();

  tk::set_file_dialog_stub([this](const tk::FileRequest&) {
    if (file_answers_.empty()) return std::string();
    std::string path = std::move(file_answers_.front());
    file_answers_.pop_front();
    return path;
  });
  NoOpener opener;
  platform::ScopedOpener scoped_opener(opener);
  set_dialog_observer([this](const OpenDialog& dialog) {
    if (timing_ != nullptr && !timing_->end) timing_->end = Clock::now();
    dialogs_seen_.push_back(dialog.window.title());
    if (dialog.buttons.empty()) return;
    tk::Widget answer = dialog.buttons.front().widget;
    for (const OpenDialog::Button& b : dialog.buttons) {
      if (b.key == "ok") answer = b.widget;
    }
    dialog.interp->after(30, [answer] { click(answer); });
  });

  build_window();
  measure_overlay_ticks();
  load("Rev01", options_.rev01);
  load("Rev02", options_.rev02);
  compare();

  Monitor& monitor = probe().monitor();
  const std::vector<std::string>& codes = Monitor::status_filter_codes();
  const std::size_t changed_at = std::find(codes.begin(), codes.end(), "changed") - codes.begin();
  const std::vector<tk::Widget>& controls = probe().shell().control_widgets();
  // The controls: the two mode buttons, "all", the status check boxes, weight-only, the search entry.
  const tk::Widget changed_box = controls.at(3 + changed_at);
  const tk::Widget search = controls.at(3 + codes.size() + 1);
  change("status filter to \"changed\"", [&] { click(changed_box); });
  change("status filter back to all", [&] { click(changed_box); });
  change("search \"" + options_.search + "\"", [&] { search.call("insert", {"end", options_.search}); });
  change("search cleared", [&] { search.call("delete", {0, "end"}); });
  if (monitor.search_text() != "") throw std::runtime_error("the search field was not cleared");

  run_export("inspector PDF", "summary.pdf", [&] {
    const tk::Widget button = probe().inspector().pdf_button();
    if (!button.empty()) {
      click(button);
    } else {
      probe().inspector().export_inspector_to_pdf();
    }
  });
  run_export("comparison workbook", "comparison.xlsx", [&] { click(probe().file_panel().export_button()); });
  tick_every_status_box();
  run_export("selection workbook of every row", "selection.xlsx",
             [&] { click(probe().file_panel().export_button()); });

  std::printf("overlay canvas %lldx%lld, %zu items per frame\n", canvas_size_.first, canvas_size_.second,
              canvas_items_);
  for (const auto& [what, ms] : loads_) std::printf("load of %s: %s\n", what.c_str(), fmt_ms(ms).c_str());
  std::printf("compare button -> key dialog open: %s\n", fmt_ms(ms_between(*compare_pressed_, *dialog_opened_)).c_str());
  std::printf("longest stall, confirmation -> first rows: %s\n",
              fmt_ms(stalls_->longest(*confirmed_, *road_.first_rows)).c_str());
  for (const Refill& r : changes_) {
    std::printf("longest stall, %s: %s\n", r.what.c_str(), fmt_ms(r.longest_stall_ms).c_str());
  }
  std::printf("longest stall, confirmation -> first rows inserted: %s\n", fmt_ms(intake_.longest_turn_ms).c_str());
  for (const Stretch& e : exports_) {
    std::printf("longest stall, %s: %s\n", e.what.c_str(), fmt_ms(e.longest_turn_ms).c_str());
  }
  for (const std::string& title : dialogs_seen_) std::printf("message dialog answered: %s\n", title.c_str());
  print_figures();

  timers_->on_call = nullptr;
  timers_->on_job = nullptr;
  stalls_->on_run = nullptr;
  window_.reset();
  stalls_.reset();
  timers_.reset();
  event_loop_.reset();
  interp_.reset();
  set_dialog_observer(nullptr);
  tk::set_file_dialog_stub(nullptr);
  std::printf("\nload average at start %s, at end %s\n", load_at_start_.c_str(), load_average().c_str());
  return 0;
}

// A whole positive number, or none.
std::optional<long long> positive(std::string_view text) {
  long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n <= 0) return std::nullopt;
  return n;
}

int usage() {
  std::fprintf(stderr,
               "usage: window_bench [REV01.xlsx REV02.xlsx] [--rows N] [--worker PATH] [--plain] [--ticks N] "
               "[--search TEXT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  options.worker = ZELPAN_WORKER_EXECUTABLE;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if ((arg == "--rows" || arg == "--ticks") && has_value) {
      const std::optional<long long> n = positive(argv[++i]);
      if (!n) return usage();
      if (arg == "--rows") {
        options.rows = *n;
      } else {
        options.ticks = static_cast<int>(std::min(*n, 100000LL));
      }
    } else if (arg == "--worker" && has_value) {
      options.worker = argv[++i];
    } else if (arg == "--search" && has_value) {
      options.search = argv[++i];
    } else if (arg == "--plain") {
      options.plain = true;
    } else if (!arg.empty() && arg[0] != '-') {
      files.emplace_back(arg);
    } else {
      return usage();
    }
  }
  if (files.size() == 2) {
    options.rev01 = files[0];
    options.rev02 = files[1];
  } else if (!files.empty()) {
    return usage();
  }
  try {
    return WindowBench(std::move(options)).run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
}
