// What the areas of the main window share: the root window and the widget set, the palette, the program
// folder with its settings, the window's scheduler and clock, the run's state (read-only: the window's
// operations change it), the services one window holds (profile registry, comparator, impact analyzer,
// inspector formatter), the status text, and the guard that keeps callbacks off a window that is closing
// or gone.
//
// Owned by MainWindow, built before its areas and destroyed after them. The event-loop thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/inspector_formatter.h"
#include "comparator/bom_comparator.h"
#include "core/app_logging.h"
#include "core/contact_settings.h"
#include "core/scheduler.h"
#include "parser/profile_registry.h"
#include "tk/interp.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "ui/window_scheduler.h"
#include "view/run_state.h"

namespace zelpan {

class MainWindow;

// The window's title; the status text never changes it.
inline constexpr std::string_view kBaseWindowTitle = "ZELPAN-TRV - Анализ изменений ревизий - КМД";

// The window's colours.
struct Palette {
  std::string BG = "#0d0c0b";
  std::string PANEL = "#171B22";
  std::string CARD = "#242B36";
  std::string FG = "#FBF9F9";
  std::string MUTED = "#FBF9F9";
  std::string ACCENT = "#2f5aa6";
  std::string ACCENT_HI = "#2f5aa6";
  std::string BORDER = "#7fa2cb";
};

class WindowContext {
 public:
  // REQUIRES: `root`'s interpreter, `base` and `clock` outlive the context; `state` and `window` are the
  // window's own.
  WindowContext(MainWindow& window, const RunState& state, tk::Window root, tk::WidgetSet widget_set,
                std::filesystem::path program_dir, Scheduler& base, const Clock& clock);
  ~WindowContext();
  WindowContext(const WindowContext&) = delete;
  WindowContext& operator=(const WindowContext&) = delete;

  // The logger "zelpan.ui.main_window", which every area of the window writes to.
  static Logger logger();

  MainWindow& window() const { return window_; }
  const RunState& state() const { return state_; }

  const tk::Window& root() const { return root_; }
  tk::Interp& interp() const { return root_.interp(); }
  tk::WidgetSet widget_set() const { return widget_set_; }
  bool _has_themed() const { return widget_set_ == tk::WidgetSet::kThemed; }
  const Palette& palette() const { return palette_; }

  // The program folder and what it holds.
  const std::filesystem::path& base_dir() const { return base_dir_; }
  const ContactSettings& contact_settings() const { return contact_settings_; }
  const std::string& app_version() const { return app_version_; }
  // The program's web-site address as a link; empty when the setting is empty or not a web address
  // (then every place that would show it leaves it out).
  std::string _program_website() const;

  // Null when the program has no profile-driven reader.
  const ProfileRegistry* profile_registry() const { return profile_registry_.get(); }
  // Serves the key statistics; replaced after each comparison.
  BOMComparator& comparator() { return *comparator_; }
  void replace_comparator() { comparator_ = std::make_unique<BOMComparator>(); }
  // Shared by the inspector, the revision summary and the comparison workbook for the whole run.
  BlockImpactAnalyzer& block_analyzer() { return *block_analyzer_; }
  InspectorFormatter& inspector_fmt() { return *inspector_fmt_; }

  WindowScheduler& scheduler() { return scheduler_; }
  const Clock& clock() const { return clock_; }

  // True while the window object exists and its close handler has not run. Every step that follows a
  // modal wait asks this first and touches nothing when it is false.
  bool open() const { return !guard_->closing; }
  // The close handler's first step: from here on no guarded callback and no job runs, every pending job
  // is cancelled, and the window's background work is asked to stop.
  void begin_closing() noexcept;
  // The window's background work asks this whether the window is closing (any thread).
  std::stop_token closing_token() const { return closing_stop_.get_token(); }

  // A callback that runs `fn` only while the window is open.
  std::function<void()> guarded(std::function<void()> fn) const;
  tk::Handler guarded_handler(tk::Handler fn) const;
  // The same for a callable with arguments (a task's success or failure step); returns nothing.
  template <class Fn>
  auto guarded_step(Fn fn) const {
    return [guard = std::weak_ptr<Guard>(guard_), fn = std::move(fn)](auto&&... args) {
      const std::shared_ptr<Guard> g = guard.lock();
      if (g && !g->closing) fn(std::forward<decltype(args)>(args)...);
    };
  }

  // Records the trimmed status text (none: empty); shown nowhere. The title stays the base title.
  void _set_status(std::optional<std::string_view> text);
  const std::string& status_text() const { return runtime_status_text_; }

  // Sets a widget's "-state"; an empty widget or a failure does nothing.
  static void _safe_widget_state(const tk::Widget& widget, std::string_view state);
  // Sizes `dialog` and centres it over the root window; when the root cannot be measured, sets the size
  // alone. Never fails.
  void _center_dialog(const tk::Window& dialog, int width = 1020, int height = 720) const;

 private:
  struct Guard {
    bool closing = false;
  };

  MainWindow& window_;
  const RunState& state_;
  tk::Window root_;
  const tk::WidgetSet widget_set_;
  const Palette palette_{};
  std::filesystem::path base_dir_;
  ContactSettings contact_settings_;
  std::string app_version_;
  std::unique_ptr<ProfileRegistry> profile_registry_;
  std::unique_ptr<BOMComparator> comparator_;
  std::unique_ptr<BlockImpactAnalyzer> block_analyzer_;
  std::unique_ptr<InspectorFormatter> inspector_fmt_;
  const Clock& clock_;
  // Callbacks left on the event loop hold this weakly: they do nothing once the window is gone.
  std::shared_ptr<Guard> guard_ = std::make_shared<Guard>();
  std::stop_source closing_stop_;
  WindowScheduler scheduler_;
  std::string runtime_status_text_;
};

}  // namespace zelpan
