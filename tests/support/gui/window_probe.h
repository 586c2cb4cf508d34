// The tests' way into a main window: its areas (each used through its own interface), the run's state and
// the window's own steps that the window keeps private. And a shortcut that hands the window a revision
// of given items, as a successful load does.
#pragma once

#include <string>
#include <string_view>
#include <memory>
#include <utility>
#include <vector>

#include "models/bom_item.h"
#include "ui/busy_state.h"
#include "ui/compare_command.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/exports.h"
#include "ui/file_panel.h"
#include "ui/footer.h"
#include "ui/help_window.h"
#include "ui/inspector.h"
#include "ui/key_dialog.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "ui/results_shell.h"
#include "ui/support_window.h"
#include "ui/task_worker.h"
#include "ui/window_context.h"

namespace zelpan::testing {

class WindowProbe {
 public:
  explicit WindowProbe(MainWindow& window) : w_(window) {}

  WindowContext& context() const { return *w_.ctx_; }
  const RunState& state() const { return w_.state_; }
  const tk::Window& root() const { return w_.ctx_->root(); }

  FilePanel& file_panel() const { return *w_.file_panel_; }
  BusyState& busy() const { return *w_.busy_; }
  ResultsShell& shell() const { return *w_.shell_; }
  Monitor& monitor() const { return *w_.monitor_; }
  Inspector& inspector() const { return *w_.inspector_; }
  EmptyMonitorOverlay& overlay() const { return *w_.overlay_; }
  KeyDialog& keys() const { return *w_.keys_; }
  CompareCommand& compare() const { return *w_.compare_; }
  Exports& exports() const { return *w_.exports_; }
  Footer& footer() const { return *w_.footer_; }
  HelpWindow& help() const { return *w_.help_; }
  SupportWindow& support() const { return *w_.support_; }
  TaskWorker& worker() const { return *w_.worker_; }

  std::pair<int, int> window_minsize() const { return w_._window_minsize; }
  void refresh_window_minsize() const { w_._refresh_window_minsize(); }
  bool close_hook_installed() const { return w_._close_hook_installed; }
  // The window manager's close request as the window takes it.
  void close() const { w_._on_close_app(); }

  // Hands the window a revision of `items` with `headers` read from `path`, as a successful load does.
  void load(std::string_view revision_name, ItemList items, std::string path = "/data/revision.xlsx",
            std::vector<std::string> headers = {"Марка"}) const;
  // Pretends the worker holds a revision's items under `token` (0: it holds none).
  void set_held_token(std::string_view revision_name, std::uint64_t token) const {
    w_.state_.revision(revision_name).held_token = token;
  }
  // Loads both revisions, confirms `key` and takes `result` in as the compare command's answer; true once
  // the shown table has been filled (the event loop runs meanwhile, at most 10 s).
  bool show_comparison(ItemList rev01, ItemList rev02, std::shared_ptr<const ComparisonResult> result,
                       std::vector<std::string> key = {"Марка"}, std::vector<std::string> headers = {"Марка"}) const;

 private:
  MainWindow& w_;
};

}  // namespace zelpan::testing
