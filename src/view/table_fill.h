// The refill of a monitor table: every change that can alter what a table mode shows ends in one refill.
// It empties the mode's table, takes the mode's rows under the filters and inserts them, at once up to 320
// rows, else in slices of 220 on timers (the first on the next turn of the event loop, each further one 1 ms
// later), so that the window keeps answering while a large result fills in. While a refill runs the
// results controls are disabled.
//
// A completion action handed to a refill runs exactly once: when that refill completes, or, when a later
// refill of the same mode abandons it, when the later one completes; also when preparing or inserting the
// rows fails (the failure is logged and the refill completes with what it inserted). A refill without
// force that arrives while another refill runs is remembered (one per mode) and runs once that one has
// completed, so the table always ends showing the current filters.
//
// Item ids are the mode's name, ":" and the row's index in the mode's list of visible rows. Talks to the
// tables through a sink, so it is tested without Tk. Timers go through the window's scheduler. The
// event-loop thread only.
//
// The cells of a slice's rows are made as the slice is inserted, not all before the first one: on a large
// table they are most of a refill's work, and the user waits on the first rows.
//
// Emptying a table does not delete its rows at once: deleting 100,000 table rows holds the event loop for
// a third of a second, and every deletion makes the table redraw. The rows are taken out of view in one
// cheap step and deleted later, a run at a time: each slice of a new fill first deletes the old rows whose
// ids it is about to reuse, and once no fill runs, the old rows left over are deleted from the top in runs
// of `kDeleteRun`. So the old rows of a mode always hold the ids from the length of its visible list up to
// a high-water mark.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comparator/monitor_rows.h"
#include "core/app_logging.h"
#include "core/scheduler.h"
#include "view/prepared_rows.h"

namespace zelpan {

// What the refill asks of the tables and the window.
class MonitorTableSink {
 public:
  virtual ~MonitorTableSink() = default;
  // Whether the mode has a live table.
  virtual bool has_table(const std::string& mode) const = 0;
  // Takes every row out of the mode's table: none selected any more, none shown, the view at the top; the
  // rows keep their ids until `delete_rows` deletes them.
  virtual void clear(const std::string& mode) = 0;
  // Deletes rows taken out of the mode's table.
  virtual void delete_rows(const std::string& mode, const std::vector<std::string>& item_ids) = 0;
  // Appends one row at the end of the mode's table.
  virtual void insert(const std::string& mode, const std::string& item_id, const PreparedMonitorRow& row) = 0;
  // Enables or disables the results controls.
  virtual void set_controls_enabled(bool enabled) = 0;
  // A refill of the mode has completed: caption the export button, show the revision summary when no row
  // is selected.
  virtual void refill_completed(const std::string& mode) = 0;
};

// The rows of a refill: how many, and the prepared rows of a range of them, made when the fill reaches it.
struct FillRows {
  std::size_t count = 0;
  std::function<PreparedRows(std::size_t begin, std::size_t end)> make;
};

class TableFill {
 public:
  static constexpr std::size_t kDirectLimit = 320;
  static constexpr std::size_t kSliceSize = 220;
  static constexpr std::size_t kSmallestSlice = 50;
  // Old rows deleted per turn of the event loop once no fill runs, and the delay between such turns.
  static constexpr std::size_t kDeleteRun = 3000;
  static constexpr int kDeleteDelayMs = 30;

  using Prepare = std::function<FillRows(const std::string& mode)>;

  // REQUIRES: the scheduler and the sink outlive the fill.
  TableFill(Scheduler& scheduler, MonitorTableSink& sink, Prepare prepare, Logger logger);
  ~TableFill();
  TableFill(const TableFill&) = delete;
  TableFill& operator=(const TableFill&) = delete;

  // Refills `mode`; `on_complete` runs once, as the header says. Without `force` a refill that arrives
  // while another runs waits for it.
  void _apply_filters(const std::string& mode, std::function<void()> on_complete = nullptr, bool force = false);
  // Cancels the pending slices of `mode` (none: every mode); the completion actions stay with the mode.
  void _cancel_tree_fill(const std::optional<std::string>& mode = std::nullopt);

  // The rows a mode's table shows, in table order; index i is the row of the item "<mode>:i".
  const MonitorRowList& visible_rows(const std::string& mode) const;
  // Empties a mode's table (its old rows are deleted later, as the header says) and forgets its rows.
  void clear_table(const std::string& mode);
  // Forgets a mode's rows, old ones included: its table is being destroyed.
  void forget_rows(const std::string& mode);
  // How many old rows of a mode are still to be deleted.
  std::size_t old_rows(const std::string& mode) const;
  bool in_progress() const { return in_progress_; }
  bool slice_pending(const std::string& mode) const;

 private:
  struct ModeFill;
  ModeFill& fill_of(const std::string& mode);
  void fill_slice(const std::string& mode, std::shared_ptr<const FillRows> rows, std::size_t start);
  void insert_row(const std::string& mode, const PreparedMonitorRow& row);
  // Takes the mode's rows out of its table; they become old rows.
  void take_out(const std::string& mode);
  // Deletes the old rows whose ids the next `count` insertions reuse.
  void delete_reused_ids(const std::string& mode, std::size_t count);
  void delete_ids(const std::string& mode, std::size_t from, std::size_t to);
  // Schedules the deletion of the old rows left over, unless one is scheduled.
  void schedule_old_rows_deletion();
  void delete_old_rows_run();
  void complete(const std::string& mode);

  Scheduler& scheduler_;
  MonitorTableSink& sink_;
  Prepare prepare_;
  Logger logger_;
  bool in_progress_ = false;
  std::map<std::string, std::unique_ptr<ModeFill>> modes_;
  std::map<std::string, MonitorRowList> visible_;
  Scheduler::Handle deletion_job_ = 0;
  // Lets timers that outlive the fill do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zelpan
