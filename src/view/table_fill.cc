#include "view/table_fill.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace zelpan {

namespace {

// The id of the row at `index` of a mode's list: the row selection finds the row by it.
std::string item_id(const std::string& mode, std::size_t index) { return mode + ":" + std::to_string(index); }

}  // namespace

struct TableFill::ModeFill {
  Scheduler::Handle job = 0;
  // Completion actions of this refill and of the refills it abandoned, in the order they were handed in.
  std::vector<std::function<void()>> completions;
  // A refill without force arrived while another ran.
  bool waiting = false;
  std::vector<std::function<void()>> waiting_completions;
  // The old rows hold the ids from the length of the visible list up to this mark (none below it).
  std::size_t old_end = 0;
};

TableFill::TableFill(Scheduler& scheduler, MonitorTableSink& sink, Prepare prepare, Logger logger)
    : scheduler_(scheduler), sink_(sink), prepare_(std::move(prepare)), logger_(std::move(logger)) {}

TableFill::~TableFill() {
  _cancel_tree_fill();
  if (deletion_job_ != 0) {
    try {
      scheduler_.cancel(deletion_job_);
    } catch (...) {
    }
  }
}

TableFill::ModeFill& TableFill::fill_of(const std::string& mode) {
  std::unique_ptr<ModeFill>& fill = modes_[mode];
  if (!fill) fill = std::make_unique<ModeFill>();
  return *fill;
}

const MonitorRowList& TableFill::visible_rows(const std::string& mode) const {
  static const MonitorRowList kNone;
  const auto it = visible_.find(mode);
  return it == visible_.end() ? kNone : it->second;
}

void TableFill::forget_rows(const std::string& mode) {
  visible_[mode].clear();
  fill_of(mode).old_end = 0;
}

std::size_t TableFill::old_rows(const std::string& mode) const {
  const auto it = modes_.find(mode);
  if (it == modes_.end()) return 0;
  const std::size_t shown = visible_rows(mode).size();
  return it->second->old_end > shown ? it->second->old_end - shown : 0;
}

void TableFill::clear_table(const std::string& mode) {
  _cancel_tree_fill(mode);
  if (!sink_.has_table(mode)) {
    forget_rows(mode);
    return;
  }
  try {
    take_out(mode);
  } catch (const std::exception& e) {
    logger_->debug("Не удалось очистить таблицу монитора {}: {}", mode, e.what());
  }
}

void TableFill::take_out(const std::string& mode) {
  ModeFill& fill = fill_of(mode);
  MonitorRowList& visible = visible_[mode];
  fill.old_end = std::max(fill.old_end, visible.size());
  visible.clear();
  schedule_old_rows_deletion();
  sink_.clear(mode);
}

void TableFill::delete_ids(const std::string& mode, std::size_t from, std::size_t to) {
  std::vector<std::string> ids;
  ids.reserve(to - from);
  for (std::size_t i = from; i < to; ++i) ids.push_back(item_id(mode, i));
  sink_.delete_rows(mode, ids);
}

void TableFill::delete_reused_ids(const std::string& mode, std::size_t count) {
  ModeFill& fill = fill_of(mode);
  const std::size_t from = visible_[mode].size();
  const std::size_t to = std::min(from + count, fill.old_end);
  if (from < to) delete_ids(mode, from, to);
  if (from + count >= fill.old_end) fill.old_end = 0;
}

void TableFill::schedule_old_rows_deletion() {
  if (deletion_job_ != 0 || in_progress_) return;
  bool any = false;
  for (const auto& [name, fill] : modes_) any = any || old_rows(name) > 0;
  if (!any) return;
  const std::weak_ptr<int> alive = alive_;
  try {
    deletion_job_ = scheduler_.after(kDeleteDelayMs, [this, alive] {
      if (!alive.lock()) return;
      deletion_job_ = 0;
      delete_old_rows_run();
    });
  } catch (const std::exception&) {
    // The old rows stay until the next fill of their mode reuses their ids.
    deletion_job_ = 0;
  }
}

void TableFill::delete_old_rows_run() {
  // A fill deletes the old rows it reaches itself; the rest waits until it completes.
  if (in_progress_) return;
  for (auto& [name, fill] : modes_) {
    const std::size_t shown = visible_rows(name).size();
    if (fill->old_end <= shown) {
      fill->old_end = 0;
      continue;
    }
    if (!sink_.has_table(name)) {
      fill->old_end = 0;
      continue;
    }
    const std::size_t from = fill->old_end - std::min(fill->old_end - shown, kDeleteRun);
    try {
      delete_ids(name, from, fill->old_end);
    } catch (const std::exception& e) {
      logger_->debug("Не удалось удалить старые строки таблицы монитора {}: {}", name, e.what());
    }
    fill->old_end = from == shown ? 0 : from;
    break;
  }
  schedule_old_rows_deletion();
}

bool TableFill::slice_pending(const std::string& mode) const {
  const auto it = modes_.find(mode);
  return it != modes_.end() && it->second->job != 0;
}

void TableFill::_cancel_tree_fill(const std::optional<std::string>& mode) {
  for (auto& [name, fill] : modes_) {
    if (mode && name != *mode) continue;
    if (fill->job == 0) continue;
    try {
      scheduler_.cancel(fill->job);
    } catch (...) {
      // A timer that cannot be cancelled any more cannot fire either.
    }
    fill->job = 0;
  }
}

void TableFill::_apply_filters(const std::string& mode, std::function<void()> on_complete, bool force) {
  ModeFill& fill = fill_of(mode);
  if (in_progress_ && !force) {
    fill.waiting = true;
    if (on_complete) fill.waiting_completions.push_back(std::move(on_complete));
    return;
  }
  if (on_complete) fill.completions.push_back(std::move(on_complete));
  // A forced refill also serves a request that was waiting for this mode.
  if (fill.waiting) {
    fill.waiting = false;
    for (auto& c : fill.waiting_completions) fill.completions.push_back(std::move(c));
    fill.waiting_completions.clear();
  }
  if (!sink_.has_table(mode)) {
    complete(mode);
    return;
  }
  in_progress_ = true;
  sink_.set_controls_enabled(false);
  // An earlier refill of this mode that was still slicing is abandoned; its completions stay in the list.
  _cancel_tree_fill(mode);
  try {
    take_out(mode);
  } catch (const std::exception& e) {
    logger_->debug("Не удалось очистить таблицу монитора {}: {}", mode, e.what());
  }
  std::shared_ptr<const FillRows> rows;
  try {
    rows = std::make_shared<const FillRows>(prepare_(mode));
  } catch (const std::exception& e) {
    logger_->error("Ошибка при подготовке строк монитора ({}): {}", mode, e.what());
    complete(mode);
    return;
  }
  if (rows->count <= kDirectLimit) {
    try {
      const PreparedRows prepared = rows->count > 0 ? rows->make(0, rows->count) : PreparedRows{};
      delete_reused_ids(mode, prepared.size());
      for (const PreparedMonitorRow& row : prepared) insert_row(mode, row);
    } catch (const std::exception& e) {
      logger_->error("Ошибка при заполнении таблицы монитора ({}): {}", mode, e.what());
    }
    complete(mode);
    return;
  }
  const std::weak_ptr<int> alive = alive_;
  try {
    fill.job = scheduler_.after(0, [this, alive, mode, rows] {
      if (!alive.lock()) return;
      fill_of(mode).job = 0;
      fill_slice(mode, rows, 0);
    });
  } catch (const std::exception&) {
    fill.job = 0;
    fill_slice(mode, rows, 0);
  }
}

void TableFill::insert_row(const std::string& mode, const PreparedMonitorRow& row) {
  MonitorRowList& visible = visible_[mode];
  const std::string id = item_id(mode, visible.size());
  // Listed once the table holds it: a row the table refused must not shift the ids of the rows after it.
  sink_.insert(mode, id, row);
  visible.push_back(row.row);
}

void TableFill::fill_slice(const std::string& mode, std::shared_ptr<const FillRows> rows, std::size_t start) {
  ModeFill& fill = fill_of(mode);
  if (!sink_.has_table(mode)) {
    complete(mode);
    return;
  }
  const std::size_t end = std::min(start + std::max(kSmallestSlice, kSliceSize), rows->count);
  try {
    const PreparedRows slice = rows->make(start, end);
    delete_reused_ids(mode, slice.size());
    for (const PreparedMonitorRow& row : slice) insert_row(mode, row);
  } catch (const std::exception& e) {
    logger_->error("Ошибка при заполнении таблицы монитора ({}): {}", mode, e.what());
    complete(mode);
    return;
  }
  if (end >= rows->count) {
    complete(mode);
    return;
  }
  const std::weak_ptr<int> alive = alive_;
  try {
    fill.job = scheduler_.after(1, [this, alive, mode, rows, end] {
      if (!alive.lock()) return;
      fill_of(mode).job = 0;
      fill_slice(mode, rows, end);
    });
  } catch (const std::exception&) {
    // The fill ends with the rows inserted so far.
    fill.job = 0;
    complete(mode);
  }
}

void TableFill::complete(const std::string& mode) {
  ModeFill& fill = fill_of(mode);
  in_progress_ = false;
  sink_.set_controls_enabled(true);
  try {
    sink_.refill_completed(mode);
  } catch (const std::exception& e) {
    logger_->error("Ошибка после заполнения таблицы монитора ({}): {}", mode, e.what());
  }
  std::vector<std::function<void()>> completions = std::exchange(fill.completions, {});
  for (const auto& c : completions) {
    try {
      c();
    } catch (const std::exception& e) {
      logger_->error("Ошибка в завершении заполнения монитора ({}): {}", mode, e.what());
    }
  }
  // A refill that waited for this one runs now.
  for (auto& [name, other] : modes_) {
    if (!other->waiting || in_progress_) continue;
    other->waiting = false;
    std::vector<std::function<void()>> waiting = std::exchange(other->waiting_completions, {});
    std::function<void()> done;
    if (!waiting.empty()) {
      done = [waiting = std::move(waiting)] {
        for (const auto& c : waiting) c();
      };
    }
    _apply_filters(name, std::move(done), false);
  }
  schedule_old_rows_deletion();
}

}  // namespace zelpan
