#include "view/table_fill.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace zelpan {

struct TableFill::ModeFill {
  Scheduler::Handle job = 0;
  // Completion actions of this refill and of the refills it abandoned, in the order they were handed in.
  std::vector<std::function<void()>> completions;
  // A refill without force arrived while another ran.
  bool waiting = false;
  std::vector<std::function<void()>> waiting_completions;
};

TableFill::TableFill(Scheduler& scheduler, MonitorTableSink& sink, Prepare prepare, Logger logger)
    : scheduler_(scheduler), sink_(sink), prepare_(std::move(prepare)), logger_(std::move(logger)) {}

TableFill::~TableFill() { _cancel_tree_fill(); }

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

void TableFill::forget_rows(const std::string& mode) { visible_[mode].clear(); }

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
  visible_[mode].clear();
  try {
    sink_.clear(mode);
  } catch (const std::exception& e) {
    logger_->debug("Не удалось очистить таблицу монитора {}: {}", mode, e.what());
  }
  auto rows = std::make_shared<const PreparedRows>();
  try {
    rows = std::make_shared<const PreparedRows>(prepare_(mode));
  } catch (const std::exception& e) {
    logger_->error("Ошибка при подготовке строк монитора ({}): {}", mode, e.what());
    complete(mode);
    return;
  }
  if (rows->size() <= kDirectLimit) {
    try {
      for (const PreparedMonitorRow& row : *rows) insert_row(mode, row);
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
  const std::string id = mode + ":" + std::to_string(visible.size());
  visible.push_back(row.row);
  sink_.insert(mode, id, row);
}

void TableFill::fill_slice(const std::string& mode, std::shared_ptr<const PreparedRows> rows, std::size_t start) {
  ModeFill& fill = fill_of(mode);
  if (!sink_.has_table(mode)) {
    complete(mode);
    return;
  }
  const std::size_t end = std::min(start + std::max(kSmallestSlice, kSliceSize), rows->size());
  try {
    for (std::size_t i = start; i < end; ++i) insert_row(mode, (*rows)[i]);
  } catch (const std::exception& e) {
    logger_->error("Ошибка при заполнении таблицы монитора ({}): {}", mode, e.what());
    complete(mode);
    return;
  }
  if (end >= rows->size()) {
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
}

}  // namespace zelpan
