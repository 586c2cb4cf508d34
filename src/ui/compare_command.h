// The compare command and the intake of its result.
//
// "СРАВНИТЬ РЕВИЗИИ" gathers what a comparison needs from the two loaded revisions (the common headers,
// the comparison profile id, the key confirmed in the key dialog and the compared fields), enters the busy
// state and hands the comparison to the worker ("compare_revisions"; a fallback thread runs it when the
// worker cannot take it). The answer is resolved against the very item lists the command sent, so a
// revision loaded meanwhile cannot mix into the result.
//
// The intake (show_results) writes the totals and counts bars, hands the result and its monitor rows to the
// window, builds the revision summary, rebuilds the tables when the layout in force changed, resets the
// status and weight-only filters, empties the hidden table and fills the shown one; when that fill is done
// the busy state ends and the search field gets the focus. The intake is guarded as a whole: whatever
// fails is logged and shown as "Ошибка сравнения", and the busy state always ends. The event-loop thread
// only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "comparator/bom_comparator.h"
#include "ui/window_context.h"
#include "worker/background_tasks.h"
#include "worker/worker_tasks.h"

namespace zelpan {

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
                 Inspector& inspector, ResultsShell& shell, Footer& footer);
  CompareCommand(const CompareCommand&) = delete;
  CompareCommand& operator=(const CompareCommand&) = delete;

  // The compare button's command in compare mode.
  void compare_revisions();

  // The intake of a comparison result; `on_complete` runs once, when the shown table has been filled.
  void show_results(std::shared_ptr<const ComparisonResult> results, std::function<void()> on_complete);

 private:
  // Hands the comparison to the worker, naming the revisions it holds when `held` has both; when it no
  // longer holds them, the same comparison goes again with the items.
  // The lists are shared by the task's steps rather than copied into each: copying 100,000 item pointers
  // touches every item and takes milliseconds.
  void submit(std::shared_ptr<const ItemList> rev01, std::shared_ptr<const ItemList> rev02,
              std::vector<std::string> key_fields, std::vector<std::string> fields, HeldRevisionTokens held);
  void on_success(std::shared_ptr<const ComparisonResult> results, const std::vector<std::string>& key_fields);
  void on_error(const TaskFailure& failure);
  void fail_intake(std::string_view message);

  WindowContext& ctx_;
  BusyState& busy_;
  TaskWorker& worker_;
  KeyDialog& keys_;
  Monitor& monitor_;
  Inspector& inspector_;
  ResultsShell& shell_;
  Footer& footer_;
};

}  // namespace zelpan
