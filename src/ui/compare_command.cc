/*
 * Takes one comparison of two revisions from the button press to a filled monitor table.
 * compare_revisions settles the questions and stops before the busy state when an answer is
 * missing. After that submit, take_answer and on_success carry the worker's answer through a
 * preparing thread to show_prepared, which finishes one turn later in fill_shown_table. What the
 * window held before the key was chosen travels along the chain as `before`, so that on_error or
 * give_up can hand it back. The busy state entered ahead of submit ends in the completion callback
 * of on_success or in fail_intake.
 */
#include "ui/compare_command.h"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>

#include "comparator/monitor_rows.h"
#include "core/errors.h"
#include "core/text.h"
#include "tk/dialogs.h"
#include "ui/busy_state.h"
#include "ui/empty_monitor_overlay.h"
#include "ui/footer.h"
#include "ui/inspector.h"
#include "ui/key_dialog.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "ui/results_shell.h"
#include "ui/task_worker.h"
#include "view/display_profiles.h"
#include "view/key_choice.h"
#include "view/revision_summary_view.h"
#include "view/results_bars.h"
#include "worker/worker_tasks.h"

namespace zelpan {

namespace {

// How often the event loop looks whether a comparison's answer has been prepared.
constexpr int kPreparePollMs = 15;

std::string count(std::int64_t n) { return std::to_string(n); }

}  // namespace

PreparedComparison prepare_comparison(std::shared_ptr<const ComparisonResult> results, const ItemList& rev01_items,
                                      const ItemList& rev02_items, std::string_view kpi, std::string_view fg) {
  PreparedComparison prepared;
  // The bar texts and the rows are read through `results`, so both come before the move below,
  // which leaves that pointer null.
  prepared.bars = results_bar_texts(results->stats, rev01_items, rev02_items, kpi, fg);
  prepared.rows = _build_ui_rows(*results);
  prepared.result = std::move(results);
  return prepared;
}

// Only references are kept, so the window's parts must outlive the command. `preparing_` is the
// last member declared and therefore the first destroyed, while the members its steps use still
// exist.
CompareCommand::CompareCommand(WindowContext& ctx, BusyState& busy, TaskWorker& worker, KeyDialog& keys,
                               Monitor& monitor, Inspector& inspector, EmptyMonitorOverlay& overlay,
                               ResultsShell& shell, Footer& footer)
    : ctx_(ctx),
      busy_(busy),
      worker_(worker),
      keys_(keys),
      monitor_(monitor),
      inspector_(inspector),
      overlay_(overlay),
      shell_(shell),
      footer_(footer),
      preparing_(ctx, kPreparePollMs) {}

// Each early return lies before _begin_busy, so none of them has a busy state to end. The dialogs
// may let the window be closed while they are up, which is why ctx_.open() is asked after each one
// before the window is touched again.
void CompareCommand::compare_revisions() {
  const RunState& state = ctx_.state();
  if (state.busy) {
    ctx_._set_status(kBusyStatusText);
    return;
  }
  ctx_._set_status("Сравнение ревизий...");
  try {
    // Lets the status text be drawn before the dialogs and the gathering below hold the event
    // loop; a failure costs only that redraw.
    ctx_.interp().update_idletasks();
  } catch (const std::exception&) {
  }

  // A revision without a profile counts as an empty id, and the question is put only for two
  // known, different ids: "a" against "b" asks, "a" against none does not.
  const std::string p1 = state.rev01.profile_id.value_or("");
  const std::string p2 = state.rev02.profile_id.value_or("");
  if (!p1.empty() && !p2.empty() && p1 != p2) {
    const bool go_on = ask_yes_no(&ctx_.root(), "Разные типы ведомостей",
                                  "Ревизии загружены с разными профилями:\n  Rev01: " + p1 + "\n  Rev02: " + p2 +
                                      "\n\nСравнение разнотипных ведомостей может дать некорректные результаты.\n"
                                      "Продолжить?");
    if (!ctx_.open()) return;
    if (!go_on) {
      ctx_._set_status("Сравнение отменено (разные профили)");
      return;
    }
    WindowContext::logger()->warn("Сравнение разнотипных профилей: {} vs {}", p1, p2);
  }

  const std::vector<std::string> common = compare_common_headers(state.rev01.headers, state.rev02.headers);
  if (common.empty()) {
    show_warning(&ctx_.root(), "Нет общих столбцов", "Не найдено общих столбцов для сопоставления.");
    if (ctx_.open()) ctx_._set_status("Нет общих столбцов");
    return;
  }
  const std::string profile_id = comparison_profile_id(state.rev01.profile_id, state.rev02.profile_id);

  const KeyFieldsAnswer key = keys_._get_key_fields_for_compare(common, profile_id);
  if (!ctx_.open()) return;
  // An answer about the monitor's columns ends the command here, before the key is reported or
  // anything has to be given back.
  if (key.monitor_columns) {
    ctx_._set_status("Колонки монитора применены");
    return;
  }
  // Given back should this comparison not come to be shown.
  ComparisonChoice before = state.comparison_choice();
  // An empty key, the sign of a cancelled dialog, is reported too and undone just below. The
  // snapshot in `before` must therefore be taken ahead of this call.
  ctx_.window().key_confirmed(key.fields);
  if (key.fields.empty()) {
    ctx_.window().comparison_abandoned(std::move(before));
    ctx_._set_status("Сравнение отменено");
    return;
  }
  // The display profile's own columns come back before the new result.
  try {
    // A failure here is logged and the comparison goes on, since the intake tries the same rebuild
    // again in its "tables" step.
    monitor_.rebuild_if_layout_changed();
  } catch (const std::exception&) {
    WindowContext::logger()->error("Не удалось вернуть штатный монитор перед новым сравнением\n{}",
                                   exception_trace(std::current_exception()));
  }

  const std::vector<std::string> fields = _auto_compare_fields(common, profile_id, key.fields);
  // The chosen fields are reported even when the list is empty; the branch below then gives the
  // earlier choice back before its warning goes up.
  ctx_.window().compared_fields_chosen(fields);
  if (fields.empty()) {
    ctx_.window().comparison_abandoned(std::move(before));
    show_warning(&ctx_.root(), "Нет полей сравнения", "После автоочистки не осталось полей для сравнения.");
    if (ctx_.open()) ctx_._set_status("Нет полей сравнения");
    return;
  }
  WindowContext::logger()->info("Ключ сопоставления: {}", join(key.fields, ", "));
  WindowContext::logger()->info("Поля сравнения ({}): {}", fields.size(), join(fields, ", "));

  // The task works on these lists; the answer is resolved against them, whatever is loaded meanwhile.
  busy_._begin_busy();
  HeldRevisionTokens held;
  // Zero stands for a revision without a token, and the pair is filled only when both have one.
  // Tokens 7 and 0 leave `held` as it was, so the items are sent for both revisions.
  if (state.rev01.held_token != 0 && state.rev02.held_token != 0) held = {state.rev01.held_token, state.rev02.held_token};
  submit(std::make_shared<const ItemList>(state.rev01.items), std::make_shared<const ItemList>(state.rev02.items),
         key.fields, fields, held, std::move(before));
}

namespace {

// A failure comes either as a ready record or as a live exception. The exception is turned into a
// record first, so that submit can compare one type name in both cases.
std::string failure_type(const TaskFailure& failure) {
  if (const auto* info = std::get_if<TaskErrorInfo>(&failure)) return info->type;
  return task_error_info(std::get<std::exception_ptr>(failure), "").type;
}

}  // namespace

// Submits the task and, when the named revisions are gone, submits it once more. The second call
// gets empty tokens, so `named` is false there and the same failure goes to on_error instead of
// round again. Both steps hold the lists by shared pointer, which keeps the items alive until an
// answer has been dealt with.
void CompareCommand::submit(std::shared_ptr<const ItemList> rev01, std::shared_ptr<const ItemList> rev02,
                            std::vector<std::string> key_fields, std::vector<std::string> fields,
                            HeldRevisionTokens held, ComparisonChoice before) {
  const TaskArgs args = compare_revisions_args(*rev01, *rev02, key_fields, fields, held);
  const bool named = held.rev01 != 0 || held.rev02 != 0;
  SuccessStep success_step = ctx_.guarded_step([this, rev01, rev02, key_fields, before](const TaskValue& payload) {
    take_answer(payload, rev01, rev02, key_fields, before);
  });
  ErrorStep failure_step = ctx_.guarded_step([this, rev01, rev02, key_fields, fields, named,
                                              before](const TaskFailure& failure) {
    if (named && failure_type(failure) == kRevisionNotHeld) {
      WindowContext::logger()->info("Ревизии нет в памяти фонового процесса: сравнение передаёт их целиком");
      submit(rev01, rev02, key_fields, fields, {}, before);
      return;
    }
    on_error(failure, before);
  });
  try {
    worker_.client().submit_worker_task("compare_revisions", args, success_step, failure_step, 60,
                                        compare_revisions_fallback(args));
  } catch (...) {
    // A submission that throws goes the way of a failed task, so the earlier choice is given back
    // and the busy state ends here as well.
    failure_step(TaskFailure(std::current_exception()));
  }
}

// Everything that depends on the window (the display profile, its caption, the text colour, the
// hook) is read here, on the event-loop thread, and handed to the preparing thread by value.
// `prepared` is the one object the two steps share: the first fills it and the second empties it.
void CompareCommand::take_answer(const TaskValue& payload, std::shared_ptr<const ItemList> rev01,
                                 std::shared_ptr<const ItemList> rev02, std::vector<std::string> key_fields,
                                 ComparisonChoice before) {
  const RunState& state = ctx_.state();
  const std::string display_id = _detect_display_profile(state);
  const std::string kpi = kpi_caption(_get_display_profile(state, display_id));
  auto prepared = std::make_shared<PreparedComparison>();
  // Resolving the answer against the items and making 100,000 monitor rows takes a fifth of a second: the
  // event loop goes on meanwhile.
  auto prepare = [payload, rev01, rev02, kpi, fg = ctx_.palette().FG, prepared, hook = step_hook_](std::stop_token) {
    if (hook) hook("prepare");
    auto results = std::make_shared<const ComparisonResult>(comparison_from_payload(payload, *rev01, *rev02));
    *prepared = prepare_comparison(std::move(results), *rev01, *rev02, kpi, fg);
  };
  // Runs after the preparation, with its exception or with none. On an error `prepared` is not
  // looked at, since it may never have been filled.
  auto done = [this, prepared, key_fields, display_id, before = std::move(before)](std::exception_ptr error) {
    if (error) {
      // Unlike the error of a fallback thread, nothing has logged this one yet: as the worker's record, it
      // brings its text and trace to the log.
      on_error(TaskFailure(task_error_info(error, "")), before);
      return;
    }
    // The result is moved out of the shared holder, which has no reader after this.
    on_success(std::move(*prepared), key_fields, display_id, before);
  };
  preparing_.start(std::move(prepare), std::move(done));
}

// Logs the counts, then starts the intake with a completion that shows the final status and ends
// the busy state. Until that callback runs the status says that the monitor is being prepared.
void CompareCommand::on_success(PreparedComparison prepared, const std::vector<std::string>& key_fields,
                                const std::string& display_id, ComparisonChoice before) {
  ctx_.replace_comparator();
  const ComparisonStats& s = prepared.result->stats;
  WindowContext::logger()->info("Сравнение завершено: +{} / -{} / ✎{} / ={}", s.added_count, s.removed_count,
                                s.changed_count, s.unchanged_count);
  // Built before `prepared` is moved on, because `s` refers into the result it holds. Counts of 3,
  // 1, 2 and 40 with the key fields A and B read "+3 / -1 / ✎2 / =40 | Ключ: A + B".
  const std::string done = "Сравнение завершено: +" + count(s.added_count) + " / -" + count(s.removed_count) +
                           " / ✎" + count(s.changed_count) + " / =" + count(s.unchanged_count) +
                           " | Ключ: " + join(key_fields, " + ");
  ctx_._set_status("Подготовка монитора...");
  show_prepared(std::move(prepared), display_id, std::move(before), [this, done] {
    ctx_._set_status(done);
    busy_._end_busy("success");
  });
}

// The earlier choice is given back before the error dialog goes up, so the window already agrees
// with the result it shows while the dialog is open.
void CompareCommand::on_error(const TaskFailure& failure, ComparisonChoice before) {
  busy_._log_task_error("Ошибка при сравнении ревизий", failure);
  ctx_.window().comparison_abandoned(std::move(before));
  fail_intake(format_task_error(failure));
}

void CompareCommand::fail_intake(std::string_view message) {
  const std::string shown = message.empty() ? std::string(kTaskFailedText) : std::string(message);
  show_error(&ctx_.root(), "Ошибка сравнения", "Не удалось выполнить сравнение:\n" + shown);
  // When the window was closed during the dialog, neither the status nor the busy state is touched
  // any more.
  if (!ctx_.open()) return;
  ctx_._set_status("Ошибка сравнения");
  busy_._end_busy("error");
}

// The hook runs inside the guard, so a throwing hook counts as a failure of the step. An exception
// with an empty text still gives a value, the empty string; callers must test whether there is a
// value, not whether it has text.
std::optional<std::string> CompareCommand::run_step(std::string_view name, std::string_view log_text,
                                                    const std::function<void()>& step) {
  try {
    if (step_hook_) step_hook_(name);
    step();
    return std::nullopt;
  } catch (const std::exception& e) {
    if (!log_text.empty()) {
      WindowContext::logger()->error("{}\n{}", log_text, exception_trace(std::current_exception()));
    }
    return std::string(e.what());
  }
}

// Unlike take_answer, this prepares the result on the calling thread and against the items loaded
// now, so the result must belong to them. The choice held at the call serves as `before`.
void CompareCommand::show_results(std::shared_ptr<const ComparisonResult> results, std::function<void()> on_complete) {
  const RunState& state = ctx_.state();
  const std::string display_id = _detect_display_profile(state);
  PreparedComparison prepared;
  try {
    prepared = prepare_comparison(std::move(results), state.rev01.items, state.rev02.items,
                                  kpi_caption(_get_display_profile(state, display_id)), ctx_.palette().FG);
  } catch (const std::exception& e) {
    // The result never reached the window: there is nothing to give up.
    WindowContext::logger()->error("Ошибка при показе результата сравнения\n{}",
                                   exception_trace(std::current_exception()));
    fail_intake(e.what());
    return;
  }
  show_prepared(std::move(prepared), display_id, state.comparison_choice(), std::move(on_complete));
}

// One intake between its two turns of the event loop.
struct CompareCommand::Intake {
  ComparisonArrival previous;  // what the window held before the result
  ComparisonChoice before;     // and before the comparison was chosen
  // Text of a failed "shell" or "tables" step; the later one replaces the earlier. It is shown
  // only if the fill then fails without a text of its own.
  std::optional<std::string> table_failure;
  // Kept for the second turn, since the bars are written only after the fill has started without
  // an error.
  ResultsBarTexts bars;
  std::function<void()> on_complete;
};

void CompareCommand::show_prepared(PreparedComparison prepared, const std::string& display_id,
                                   ComparisonChoice before, std::function<void()> on_complete) {
  auto intake = std::make_shared<Intake>();
  intake->before = std::move(before);
  intake->bars = std::move(prepared.bars);
  intake->on_complete = std::move(on_complete);
  // From here on the window holds the new result. The returned `previous` is the only way back,
  // and it is kept in the intake until the shown table has taken the rows.
  intake->previous = ctx_.window().comparison_arrived(
      {.result = std::move(prepared.result), .rows = std::move(prepared.rows), .display_id = display_id});
  try {
    // Guarded apart from the named steps, under its own log text; a summary that cannot be built
    // does not keep the tables from being refreshed.
    inspector_._build_revision_summary_report();
  } catch (const std::exception& e) {
    WindowContext::logger()->error("{}\n{}", kRevisionSummaryBuildError, exception_trace(std::current_exception()));
  }

  // A failure of the shell or of the tables leaves its text for the error dialog, should the shown table
  // be missing afterwards.
  intake->table_failure =
      run_step("shell", "Не удалось пересоздать оболочку результатов", [this] { shell_.ensure_alive(); });
  if (std::optional<std::string> failed = run_step("tables", "Ошибка при пересоздании таблиц (профиль: " + display_id + ")",
                                                   [this] { monitor_.rebuild_if_layout_changed(); })) {
    intake->table_failure = std::move(failed);
  }
  // Filters left from the previous result would hide rows of the new one, so they are reset before
  // the table is filled. A filter variable that does not exist is passed over.
  run_step("filters", "Ошибка при сбросе фильтра результатов", [this] {
    const MonitorFilterState& filters = monitor_.filters();
    if (filters.status) filters.status->set("all");
    monitor_._clear_status_filter_checks();
    if (filters.only_weight) filters.only_weight->set("0");
  });
  run_step("overlay", "", [this] { overlay_._sync_empty_monitor_overlay(); });
  run_step("inactive", "Ошибка при очистке неактивной таблицы", [this] {
    // Any mode other than "full" counts as "control", here and in fill_shown_table, so the table
    // emptied now is never the one filled next. Its fill is cancelled first, lest one still under
    // way put rows back.
    const std::string inactive = monitor_.current_mode() == "full" ? "control" : "full";
    monitor_._cancel_tree_fill(inactive);
    monitor_.clear_table(inactive);
  });

  // The shown table is filled at the next turn: together with the steps above, sorting and filtering a large
  // result would hold the event loop too long.
  try {
    ctx_.scheduler().after(0, [this, intake] { fill_shown_table(intake); });
  } catch (const std::exception&) {
    // Without a timer the table is filled at once, provided the window is still open; the long
    // hold of the event loop is then accepted.
    if (ctx_.open()) fill_shown_table(intake);
  }
}

// The second turn of the intake. A failure before or inside _apply_filters leads to give_up;
// without one the bars are written, whether or not the fill has already reported its end.
void CompareCommand::fill_shown_table(const std::shared_ptr<Intake>& intake) {
  const std::string active = monitor_.current_mode() == "full" ? "full" : "control";
  const std::optional<std::string> fill_failure =
      run_step("fill", "Ошибка при применении фильтров после сравнения", [this, &active, intake] {
        const tk::Widget tree = monitor_.tree(active);
        // The empty text is deliberate in its effect: the failure is noticed, but the message
        // below is then taken from the earlier shell or table failure, which says why the table is
        // missing.
        if (tree.empty() || !tree.exists()) throw std::runtime_error("");
        const tk::Widget frame = monitor_.table_frame(active);
        if (!frame.empty()) ctx_.interp().try_call({"raise", frame.path()});
        inspector_.animate_summary_once();
        // The callback holds its own copy of `on_complete`, so it does not depend on the intake.
        // That callback runs first, and the search field is focused afterwards.
        monitor_._apply_filters(active, [this, on_complete = intake->on_complete] {
          if (on_complete) on_complete();
          // Focus is asked for twice, after delays of 80 and 360; a delay that cannot be scheduled
          // becomes an immediate focus.
          for (int delay : {80, 360}) {
            try {
              ctx_.scheduler().after(delay, [this] { monitor_._focus_search_field(); });
            } catch (const std::exception&) {
              monitor_._focus_search_field();
            }
          }
        }, true);
      });
  // The fill's own text goes first, then the saved table failure. If both are empty, fail_intake
  // puts in its general text.
  if (fill_failure) {
    give_up(std::move(intake->previous), std::move(intake->before),
            fill_failure->empty() ? intake->table_failure.value_or("") : *fill_failure);
    return;
  }
  // A failure of the bars is neither logged nor a reason to give the result up, since the table is
  // already being shown.
  run_step("bars", "", [this, &intake] {
    footer_.set_results_bars(intake->bars.totals, intake->bars.totals_colour, intake->bars.counts);
  });
}

void CompareCommand::give_up(ComparisonArrival previous, ComparisonChoice before, std::string_view message) {
  // The window's data goes back before the tables are emptied, so a later refill cannot find the
  // result that was given up.
  ctx_.window().comparison_withdrawn(std::move(previous), std::move(before));
  // The tables may hold rows of the result given up; the rows held again show on the next refill.
  for (const std::string mode : {"control", "full"}) {
    // Each table has its own guard, so a failure on the first does not leave rows in the second.
    try {
      monitor_._cancel_tree_fill(mode);
      monitor_.clear_table(mode);
    } catch (const std::exception& e) {
      WindowContext::logger()->debug("Не удалось очистить таблицу монитора {}: {}", mode, e.what());
    }
  }
  fail_intake(message);
}

}  // namespace zelpan
