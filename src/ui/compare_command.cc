#include "ui/compare_command.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "comparator/monitor_rows.h"
#include "core/errors.h"
#include "core/text.h"
#include "tk/dialogs.h"
#include "ui/busy_state.h"
#include "ui/footer.h"
#include "ui/inspector.h"
#include "ui/key_dialog.h"
#include "ui/main_window.h"
#include "ui/monitor.h"
#include "ui/results_shell.h"
#include "ui/task_worker.h"
#include "view/display_profiles.h"
#include "view/key_choice.h"
#include "view/results_bars.h"
#include "worker/worker_tasks.h"

namespace zelpan {

namespace {

constexpr std::string_view kBusyText = "Система занята — дождитесь завершения текущей операции.";

std::string count(std::int64_t n) { return std::to_string(n); }

}  // namespace

CompareCommand::CompareCommand(WindowContext& ctx, BusyState& busy, TaskWorker& worker, KeyDialog& keys,
                               Monitor& monitor, Inspector& inspector, ResultsShell& shell, Footer& footer)
    : ctx_(ctx),
      busy_(busy),
      worker_(worker),
      keys_(keys),
      monitor_(monitor),
      inspector_(inspector),
      shell_(shell),
      footer_(footer) {}

void CompareCommand::compare_revisions() {
  const RunState& state = ctx_.state();
  if (state.busy) {
    ctx_._set_status(kBusyText);
    return;
  }
  ctx_._set_status("Сравнение ревизий...");
  try {
    ctx_.interp().update_idletasks();
  } catch (const std::exception&) {
  }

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
  if (key.monitor_columns) {
    ctx_._set_status("Колонки монитора применены");
    return;
  }
  ctx_.window().key_confirmed(key.fields);
  if (key.fields.empty()) {
    ctx_._set_status("Сравнение отменено");
    return;
  }
  // The display profile's own columns come back before the new result.
  try {
    monitor_.rebuild_if_layout_changed();
  } catch (const std::exception&) {
    WindowContext::logger()->error("Не удалось вернуть штатный монитор перед новым сравнением\n{}",
                                   exception_trace(std::current_exception()));
  }

  const std::vector<std::string> fields = _auto_compare_fields(common, profile_id, key.fields);
  ctx_.window().compared_fields_chosen(fields);
  if (fields.empty()) {
    show_warning(&ctx_.root(), "Нет полей сравнения", "После автоочистки не осталось полей для сравнения.");
    if (ctx_.open()) ctx_._set_status("Нет полей сравнения");
    return;
  }
  WindowContext::logger()->info("Ключ сопоставления: {}", join(key.fields, ", "));
  WindowContext::logger()->info("Поля сравнения ({}): {}", fields.size(), join(fields, ", "));

  // The task works on these lists; the answer is resolved against them, whatever is loaded meanwhile.
  busy_._begin_busy();
  HeldRevisionTokens held;
  if (state.rev01.held_token != 0 && state.rev02.held_token != 0) held = {state.rev01.held_token, state.rev02.held_token};
  submit(std::make_shared<const ItemList>(state.rev01.items), std::make_shared<const ItemList>(state.rev02.items),
         key.fields, fields, held);
}

namespace {

std::string failure_type(const TaskFailure& failure) {
  if (const auto* info = std::get_if<TaskErrorInfo>(&failure)) return info->type;
  return task_error_info(std::get<std::exception_ptr>(failure), "").type;
}

}  // namespace

void CompareCommand::submit(std::shared_ptr<const ItemList> rev01, std::shared_ptr<const ItemList> rev02,
                            std::vector<std::string> key_fields, std::vector<std::string> fields,
                            HeldRevisionTokens held) {
  const TaskArgs args = compare_revisions_args(*rev01, *rev02, key_fields, fields, held);
  const bool named = held.rev01 != 0 || held.rev02 != 0;
  SuccessStep success_step = ctx_.guarded_step([this, rev01, rev02, key_fields](const TaskValue& payload) {
    std::shared_ptr<const ComparisonResult> results;
    try {
      results = std::make_shared<const ComparisonResult>(comparison_from_payload(payload, *rev01, *rev02));
    } catch (...) {
      on_error(TaskFailure(std::current_exception()));
      return;
    }
    on_success(std::move(results), key_fields);
  });
  ErrorStep failure_step = ctx_.guarded_step([this, rev01, rev02, key_fields, fields, named](const TaskFailure& failure) {
    if (named && failure_type(failure) == kRevisionNotHeld) {
      WindowContext::logger()->info("Ревизии нет в памяти фонового процесса: сравнение передаёт их целиком");
      submit(rev01, rev02, key_fields, fields, {});
      return;
    }
    on_error(failure);
  });
  try {
    worker_.client().submit_worker_task("compare_revisions", args, success_step, failure_step, 60,
                                        compare_revisions_fallback(args));
  } catch (...) {
    failure_step(TaskFailure(std::current_exception()));
  }
}

void CompareCommand::on_success(std::shared_ptr<const ComparisonResult> results,
                                const std::vector<std::string>& key_fields) {
  ctx_.replace_comparator();
  const ComparisonStats& s = results->stats;
  WindowContext::logger()->info("Сравнение завершено: +{} / -{} / ✎{} / ={}", s.added_count, s.removed_count,
                                s.changed_count, s.unchanged_count);
  const std::string done = "Сравнение завершено: +" + count(s.added_count) + " / -" + count(s.removed_count) +
                           " / ✎" + count(s.changed_count) + " / =" + count(s.unchanged_count) +
                           " | Ключ: " + join(key_fields, " + ");
  ctx_._set_status("Подготовка монитора...");
  show_results(std::move(results), [this, done] {
    ctx_._set_status(done);
    busy_._end_busy("success");
  });
}

void CompareCommand::on_error(const TaskFailure& failure) {
  busy_._log_task_error("Ошибка при сравнении ревизий", failure);
  fail_intake(format_task_error(failure));
}

void CompareCommand::fail_intake(std::string_view message) {
  show_error(&ctx_.root(), "Ошибка сравнения", "Не удалось выполнить сравнение:\n" + std::string(message));
  if (!ctx_.open()) return;
  ctx_._set_status("Ошибка сравнения");
  busy_._end_busy("error");
}

void CompareCommand::show_results(std::shared_ptr<const ComparisonResult> results, std::function<void()> on_complete) {
  // Runs once, whether the fill completes or the intake fails before it starts.
  auto completed = std::make_shared<bool>(false);
  std::function<void()> complete_once = [completed, on_complete] {
    if (*completed) return;
    *completed = true;
    if (on_complete) on_complete();
  };
  try {
    const RunState& state = ctx_.state();
    const std::string display_id = _detect_display_profile(state);
    const DisplayProfile detected = _get_display_profile(state, display_id);
    const ResultsBarTexts bars = results_bar_texts(results->stats, state.rev01.items, state.rev02.items,
                                                   kpi_caption(detected), ctx_.palette().FG);
    footer_.set_results_bars(bars.totals, bars.totals_colour, bars.counts);

    MonitorRowList rows = _build_ui_rows(*results);
    ctx_.window().comparison_arrived({.result = std::move(results), .rows = std::move(rows), .display_id = display_id});
    inspector_._build_revision_summary_report();
    shell_.ensure_alive();
    monitor_.rebuild_if_layout_changed();

    const MonitorFilterState& filters = monitor_.filters();
    filters.status->set("all");
    monitor_._clear_status_filter_checks();
    filters.only_weight->set("0");

    const std::string active = monitor_.current_mode() == "full" ? "full" : "control";
    const std::string inactive = active == "control" ? "full" : "control";
    monitor_.clear_table(inactive);
    const tk::Widget frame = monitor_.table_frame(active);
    if (!frame.empty()) ctx_.interp().try_call({"raise", frame.path()});
    inspector_.animate_summary_once();
    monitor_._apply_filters(active, [this, complete_once] {
      complete_once();
      for (int delay : {80, 360}) {
        try {
          ctx_.scheduler().after(delay, [this] { monitor_._focus_search_field(); });
        } catch (const std::exception&) {
          monitor_._focus_search_field();
        }
      }
    }, true);
  } catch (const std::exception& e) {
    WindowContext::logger()->error("Ошибка при показе результата сравнения\n{}", exception_trace(std::current_exception()));
    if (!*completed) {
      *completed = true;
      fail_intake(e.what());
    }
  }
}

}  // namespace zelpan
