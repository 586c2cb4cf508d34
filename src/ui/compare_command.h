// The compare command and the intake of its result.
//
// "СРАВНИТЬ РЕВИЗИИ" gathers what a comparison needs from the two loaded revisions (the common headers,
// the comparison profile id, the key confirmed in the key dialog and the compared fields), enters the busy
// state and hands the comparison to the worker ("compare_revisions"; a fallback thread runs it when the
// worker cannot take it). The answer is resolved against the very item lists the command sent, so a
// revision loaded meanwhile cannot mix into the result; that and the making of its monitor rows and bar
// texts run on a thread of their own (a fifth of a second for 100,000 rows), the event loop going on.
//
// The intake (show_results) takes a result in so that the window never holds one it does not show. It hands
// the result and its monitor rows to the window and builds the revision summary; then each refresh step
// runs under its own guard (a failure is logged and the next step runs): the results shell made whole, the
// tables rebuilt when the layout in force changed, the status and weight-only filters reset, the overlay,
// the hidden table emptied. At the next turn of the event loop the shown table is filled and the totals and
// counts bars written; when that fill is done the busy state ends and the search field gets the focus. When the shown table cannot
// be filled at all, the result is given up whole: the window holds again what it held before (the result
// and its rows, the display profile, and the key, compared fields and monitor columns it held before the
// command chose new ones), the tables are emptied, and the failure is shown as "Ошибка сравнения", which
// also ends the busy state. An answer that cannot be resolved or made into rows fails like the comparison
// itself: logged with its text and trace, and shown. A comparison that fails, or stops before it is sent
// (the key dialog cancelled, no compared field left), leaves a result the window shows with its own key,
// compared fields and monitor columns; the key confirmed is remembered for the next attempt all the same.
// The event-loop thread only, apart from the preparing thread, which reads only what it is handed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "ui/background_job.h"
#include "ui/main_window.h"
#include "ui/window_context.h"
#include "worker/background_tasks.h"
#include "view/results_bars.h"
#include "worker/worker_tasks.h"

namespace zelpan {

// What the intake shows of one comparison, made before the window takes it in: the result, its monitor rows
// and the texts of the totals and counts bars. Made on a thread of its own for a comparison that arrives from
// the background; reads only what it is given.
struct PreparedComparison {
  std::shared_ptr<const ComparisonResult> result;
  MonitorRowList rows;
  ResultsBarTexts bars;
};
// `kpi`: the KPI caption of the display profile of the loaded revisions; `fg`: the window's text colour.
PreparedComparison prepare_comparison(std::shared_ptr<const ComparisonResult> results, const ItemList& rev01_items,
                                      const ItemList& rev02_items, std::string_view kpi, std::string_view fg);

class BusyState;
class EmptyMonitorOverlay;
class Footer;
class Inspector;
class KeyDialog;
class Monitor;
class ResultsShell;
class TaskWorker;

class CompareCommand {
 public:
  CompareCommand(WindowContext& ctx, BusyState& busy, TaskWorker& worker, KeyDialog& keys, Monitor& monitor,
                 Inspector& inspector, EmptyMonitorOverlay& overlay, ResultsShell& shell, Footer& footer);
  CompareCommand(const CompareCommand&) = delete;
  CompareCommand& operator=(const CompareCommand&) = delete;

  // The compare button's command in compare mode.
  void compare_revisions();

  // The intake of a comparison result; `on_complete` runs once, when the shown table has been filled, and
  // never when the result is given up (the key, compared fields and monitor columns held at the call come
  // back then).
  void show_results(std::shared_ptr<const ComparisonResult> results, std::function<void()> on_complete);

  // For tests: runs at the start of each refresh step of the intake with the step's name ("shell",
  // "tables", "filters", "overlay", "inactive", "fill", "bars"); a hook that throws makes that step fail.
  // Also "prepare" on the preparing thread of an answer from the background (a copy of the hook, taken as
  // the answer arrives, so the hook must not touch the window).
  void set_intake_step_hook(std::function<void(std::string_view step)> hook) { step_hook_ = std::move(hook); }

 private:
  // Hands the comparison to the worker, naming the revisions it holds when `held` has both; when it no
  // longer holds them, the same comparison goes again with the items.
  // The lists are shared by the task's steps rather than copied into each: copying 100,000 item pointers
  // touches every item and takes milliseconds.
  // `before`: what the window held before the command chose the key, given back should the result be given up.
  void submit(std::shared_ptr<const ItemList> rev01, std::shared_ptr<const ItemList> rev02,
              std::vector<std::string> key_fields, std::vector<std::string> fields, HeldRevisionTokens held,
              ComparisonChoice before);
  // The success step: the answer is resolved against the lists the command sent and its monitor rows made
  // on a thread of its own; then the intake takes it in.
  void take_answer(const TaskValue& payload, std::shared_ptr<const ItemList> rev01,
                   std::shared_ptr<const ItemList> rev02, std::vector<std::string> key_fields,
                   ComparisonChoice before);
  void on_success(PreparedComparison prepared, const std::vector<std::string>& key_fields,
                  const std::string& display_id, ComparisonChoice before);
  // The comparison failed: a result the window shows keeps its own key, compared fields and monitor
  // columns (`before`); the failure is logged and shown.
  void on_error(const TaskFailure& failure, ComparisonChoice before);
  // The error dialog "Ошибка сравнения" (an empty message reads "Фоновая задача завершилась с ошибкой."),
  // the status text and the end of the busy state.
  void fail_intake(std::string_view message);
  struct Intake;
  // The intake in two turns of the event loop: this one hands the result to the window and runs the refresh
  // steps; the next fills the shown table and writes the bars.
  void show_prepared(PreparedComparison prepared, const std::string& display_id, ComparisonChoice before,
                     std::function<void()> on_complete);
  void fill_shown_table(const std::shared_ptr<Intake>& intake);
  // The shown table cannot be filled: the window holds again what it held before the result (`previous`)
  // and before the comparison was chosen (`before`), its tables are emptied, and the failure is shown.
  void give_up(ComparisonArrival previous, ComparisonChoice before, std::string_view message);
  // Runs one step of the intake under its own guard: a failure is logged with its trace under `log_text`
  // (nothing is logged for an empty one). Returns the failure's text, or none when the step went through.
  std::optional<std::string> run_step(std::string_view name, std::string_view log_text,
                                      const std::function<void()>& step);

  WindowContext& ctx_;
  BusyState& busy_;
  TaskWorker& worker_;
  KeyDialog& keys_;
  Monitor& monitor_;
  Inspector& inspector_;
  EmptyMonitorOverlay& overlay_;
  ResultsShell& shell_;
  Footer& footer_;
  std::function<void(std::string_view step)> step_hook_;
  BackgroundJob preparing_;
};

}  // namespace zelpan
