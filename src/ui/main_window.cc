#include "ui/main_window.h"

#include <exception>
#include <string>
#include <utility>

#include "core/regex.h"
#include "core/text.h"

namespace zelpan {

namespace fs = std::filesystem;

namespace {

// The bytes of `raw` that decode as UTF-8; malformed bytes are dropped.
std::string decodable_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t pos = 0; pos < raw.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(raw, pos);
    // A malformed byte decodes as U+FFFD one byte at a time; a real U+FFFD takes three.
    if (cp == 0xFFFD && pos - start == 1) continue;
    out.append(raw.substr(start, pos - start));
  }
  return out;
}

// The version a version-resource description states, or "" when it states none.
std::string version_in(std::string_view text) {
  static const Regex product(std::string("StringStruct\\('ProductVersion',") + std::string(kSpaceClass) +
                             "*'([^']+)'\\)");
  static const Regex file(std::string("StringStruct\\('FileVersion',") + std::string(kSpaceClass) +
                          "*'([^']+)'\\)");
  std::optional<RegexMatch> match = product.search(text);
  if (!match) match = file.search(text);
  if (!match) return {};
  return std::string(trim(match->group(1)));
}

}  // namespace

// The legend of the five impact blocks in the footer.
const std::vector<MainWindow::LegendRow> MainWindow::_LEGEND_DATA = {
    {"1", "Документация", "#8B9BB4", "DP, марка, чертёж, кол-во"},
    {"2", "Масса", "#5B9BD5", "вес нетто / сварки / итого"},
    {"3", "Переработка", "#E05252", "профиль, габарит, длина"},
    {"4", "Покрытие", "#D98C3B", "ЛКП, АКЗ, RAL, площади"},
    {"5", "Огнезащита", "#C9B44C", "предел, ОГЗ, грунт"},
};

Logger MainWindow::logger() { return get_logger("ui.main_window"); }

MainWindow::MainWindow(tk::Window root_window, tk::WidgetSet set, fs::path program_dir, TaskClientOptions worker,
                       WindowTimers timers)
    : root(std::move(root_window)), widget_set(set) {
  logger();
  tk::Interp& interp = root.interp();

  // The steps run in this order because each builds on the fields set before it: the styles and the
  // widgets read the palette, the variables, the version and the contacts; the initial window state reads
  // the minimum size once the widgets exist.
  _base_window_title = "ZELPAN-TRV - Анализ изменений ревизий - КМД";
  root.title(_base_window_title);
  root.geometry("1660x860");
  _window_minsize = {1280, 820};
  try {
    root.minsize(_window_minsize.first, _window_minsize.second);
  } catch (const tk::TclError&) {
  }

  BG = "#0d0c0b";
  PANEL = "#171B22";
  CARD = "#242B36";
  FG = "#FBF9F9";
  MUTED = "#FBF9F9";
  ACCENT = "#2f5aa6";
  ACCENT_HI = "#2f5aa6";
  BORDER = "#7fa2cb";

  SEARCH_PLACEHOLDER = "";
  _search_filter_delay_ms = 180;
  _inspector_render_token = 0;
  _animate_revision_summary_once = false;
  _inspector_block_target_ms = 320;
  _inspector_header_target_ms = 220;
  _inspector_group_pause_ms = 18;
  _inspector_chars_per_tick = 5;
  _inspector_min_tick_ms = 1;
  _results_right_pref_width = 340;
  _results_right_min_width = 332;
  _results_left_min_width = 620;

  base_dir = std::move(program_dir);
  contact_settings = read_contact_settings(base_dir);
  support_email = contact_settings.support_email;
  support_phone = contact_settings.support_phone;
  support_telegram = contact_settings.support_telegram;

  file_path_rev01 = std::make_shared<tk::Variable>(interp);
  file_path_rev02 = std::make_shared<tk::Variable>(interp);
  selected_fields.reset();
  selected_key_fields.reset();

  comparator = std::make_unique<BOMComparator>();
  block_analyzer = std::make_unique<BlockImpactAnalyzer>();

  app_version = _detect_app_version(base_dir);

  const fs::path user_profiles = user_profiles_dir(base_dir);
  matching_schema_path = base_dir / "matching_schemas.json";
  if (_HAS_PROFILE_PARSER) profile_registry = std::make_unique<ProfileRegistry>(user_profiles);

  default_profile_id.reset();
  rev01_profile_id.reset();
  rev02_profile_id.reset();
  rev01_confidence.reset();
  rev02_confidence.reset();
  _active_display_id = std::string(_DEFAULT_DISPLAY);
  monitor_selected_columns.reset();
  _monitor_sort = {{"control", MonitorSort{}}, {"full", MonitorSort{}}};

  inspector_fmt = std::make_unique<InspectorFormatter>();
  _current_inspector_chunks.clear();
  _current_inspector_title.clear();
  _current_inspector_mode.clear();
  _current_inspector_report.reset();

  _ui_busy = false;
  _busy_indicator_phase = 0.0;
  _busy_indicator_mode = "idle";
  _busy_started_at = 0.0;
  _busy_min_duration_ms = 450;
  _empty_monitor_phase = 0.0;
  _empty_monitor_help_opened_at = 0.0;
  task_scheduler = std::make_unique<EventLoopScheduler>(interp);
  task_client = std::make_unique<TaskClient>(*task_scheduler, logger(), std::move(worker));
  task_client->set_busy_check([this] { return _ui_busy; });  // the window owns the client
  _timers = timers.scheduler != nullptr ? timers.scheduler : task_scheduler.get();
  _clock = timers.clock != nullptr ? timers.clock : &_steady_clock;
  _close_hook_installed = false;

  setup_styles();
  create_widgets();
  _apply_initial_window_state();
  _install_copy_support();
  _install_shutdown_hook();
  try {
    root.bind("<F1>", guarded_handler([](MainWindow& w, tk::CallArgs&) { return w.open_help_window(); }), {}, true);
  } catch (const std::exception&) {
  }
  try {
    _task_worker_warmup_job = interp.after(900, guarded([](MainWindow& w) { w._warmup_task_worker(); }));
  } catch (const std::exception&) {
    _task_worker_warmup_job = {};
  }
}

MainWindow::~MainWindow() {
  *alive_ = false;
  for (tk::TimerHandle* job : {&_search_filter_job, &_inspector_render_job, &_results_sash_job,
                               &_empty_monitor_anim_job, &_task_worker_warmup_job}) {
    job->cancel();
  }
  for (auto& [mode, job] : _table_fill_jobs) job.cancel();
  _cancel_busy_timers();
  // The client stops its worker and cancels its timers while the scheduler still exists.
  task_client.reset();
  task_scheduler.reset();
}

std::function<void()> MainWindow::guarded(std::function<void(MainWindow&)> fn) {
  return [alive = std::weak_ptr<bool>(alive_), self = this, fn = std::move(fn)] {
    const std::shared_ptr<bool> flag = alive.lock();
    if (flag && *flag && !self->_closing) fn(*self);
  };
}

tk::Handler MainWindow::guarded_handler(std::function<tk::Flow(MainWindow&, tk::CallArgs&)> fn) {
  return [alive = std::weak_ptr<bool>(alive_), self = this, fn = std::move(fn)](tk::CallArgs& args) {
    const std::shared_ptr<bool> flag = alive.lock();
    return flag && *flag && !self->_closing ? fn(*self, args) : tk::Flow::kContinue;
  };
}

std::string MainWindow::_detect_app_version(const fs::path& base_dir) {
  std::vector<fs::path> candidates;
  if (!base_dir.empty()) {
    candidates.push_back(base_dir / "version_info.txt");
    candidates.push_back(base_dir.parent_path() / "version_info.txt");
  }
  for (const fs::path& candidate : candidates) {
    try {
      std::error_code ec;
      if (!fs::exists(candidate, ec)) continue;
      const std::string version = version_in(decodable_utf8(read_file(candidate)));
      if (!version.empty()) return version;
    } catch (const std::exception&) {
      // An unreadable or odd file counts as one without a version.
    }
  }
  return std::string(kDefaultVersion);
}

void MainWindow::_apply_initial_window_state() {
  try {
    root.interp().update_idletasks();
  } catch (const std::exception&) {
  }
  try {
    root.minsize(_window_minsize.first, _window_minsize.second);
  } catch (const std::exception&) {
  }
  const tk::Window window = root;
  try {
    root.interp().after_idle([window] { _zoom(window); });
  } catch (const std::exception&) {
    _zoom(window);
  }
}

void MainWindow::_zoom(const tk::Window& window) {
  if (!window.exists()) return;
  if (window.interp().try_call({"wm", "state", window.path(), "zoomed"})) return;
  window.interp().try_call({"wm", "attributes", window.path(), "-zoomed", 1});
}

void MainWindow::_safe_widget_state(const tk::Widget& widget, std::string_view state) {
  if (widget.empty()) return;
  if (widget.interp().try_call({widget.path(), "configure", "-state", state})) return;
  widget.interp().try_call({widget.path(), "config", "-state", state});
}

void MainWindow::_set_status(std::optional<std::string_view> text) {
  _runtime_status_text = text ? std::string(trim(*text)) : std::string();
  root.interp().try_call({"wm", "title", root.path(), _base_window_title});
}

}  // namespace zelpan
