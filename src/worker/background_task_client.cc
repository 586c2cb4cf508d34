// The window side of background work: the two queues of a worker (a feeder thread that writes the
// task queue, a reader thread that decodes the result queue), the task client and the thread fallback.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <optional>
#include <thread>
#include <utility>

#include "platform/channel.h"
#include "platform/process.h"
#include "platform/worker_process.h"
#include "worker/background_tasks.h"

namespace zelpan {

namespace {

constexpr int kPollMs = 60;
constexpr std::chrono::milliseconds kTerminateWait{100};
// How long closing the task queue waits for its feeder to hand over what is still buffered.
constexpr std::chrono::milliseconds kFlushWait{1000};

std::atomic<int> g_running_background_tasks{0};

std::string trace_of(const std::exception_ptr& error) { return task_error_info(error, "").traceback; }

int poll_period(int poll_ms) { return poll_ms == 0 ? kPollMs : std::max(20, poll_ms); }

}  // namespace

// The task queue as the window sees it: put measures the message at once, which runs every step of its
// encoding (so a message that cannot be encoded fails the hand-over), and never blocks; the feeder thread
// writes the message while it sends it, waiting for credits. The message's records are read-only and
// shared, so the feeder may read them while the event loop goes on.
class WorkerTaskQueue {
 public:
  explicit WorkerTaskQueue(std::unique_ptr<platform::FrameChannel> channel)
      : channel_(std::move(channel)), feeder_([this] { feed(); }) {}
  ~WorkerTaskQueue() { close(); }
  WorkerTaskQueue(const WorkerTaskQueue&) = delete;
  WorkerTaskQueue& operator=(const WorkerTaskQueue&) = delete;

  void put(const WorkerMessage& message) {
    const std::size_t size = measure_worker_message(message);
    if (size > platform::kMaxFrameBytes) {
      throw platform::ChannelError("Сообщение слишком большое: " + std::to_string(size) + " байт.");
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (broken_ || closing_) throw platform::ChannelError("Канал worker-процесса закрыт.");
    frames_.push_back({{}, message, size, false});
    cv_.notify_all();
  }

  // Sent only when a credit is left at the time of sending; dropped otherwise. Never fails.
  void put_nowait(const WorkerMessage& message) noexcept {
    try {
      std::string bytes = encode_worker_message(message);
      std::lock_guard<std::mutex> lock(mu_);
      if (broken_ || closing_) return;
      frames_.push_back({std::move(bytes), std::nullopt, 0, true});
      cv_.notify_all();
    } catch (...) {
    }
  }

  // Lets the feeder hand over what is buffered (it gives up at once when the worker is gone), then stops it.
  void close() noexcept {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (!closing_) {
        closing_ = true;
        cv_.notify_all();
      }
      if (!cv_.wait_for(lock, kFlushWait, [this] { return done_; })) channel_->shutdown();
    }
    if (feeder_.joinable()) feeder_.join();
  }

 private:
  struct Frame {
    std::string bytes;
    std::optional<WorkerMessage> message;  // written while it is sent, in place of `bytes`
    std::size_t message_size = 0;
    bool drop_without_credit = false;
  };

  void feed() {
    for (;;) {
      Frame frame;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !frames_.empty() || closing_; });
        if (frames_.empty()) break;
        frame = std::move(frames_.front());
        frames_.pop_front();
      }
      try {
        if (frame.message) {
          put_worker_message(*channel_, *frame.message, frame.message_size);
        } else if (frame.drop_without_credit) {
          channel_->put_nowait(frame.bytes);
        } else {
          channel_->put(frame.bytes);
        }
      } catch (...) {
        // A frame may have been left half sent: the worker must see its queue end rather than wait for
        // the rest.
        channel_->shutdown();
        std::lock_guard<std::mutex> lock(mu_);
        broken_ = true;
        frames_.clear();
        break;
      }
    }
    std::lock_guard<std::mutex> lock(mu_);
    done_ = true;
    cv_.notify_all();
  }

  std::unique_ptr<platform::FrameChannel> channel_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Frame> frames_;
  bool closing_ = false;
  bool broken_ = false;
  bool done_ = false;
  std::thread feeder_;  // last: starts once everything it uses exists
};

// The result queue as the window sees it: the reader thread takes and decodes every answer into a
// locked queue that the event loop drains without waiting. The reader stops at the end of input or at
// the first failed take; finished() turns true only after everything it read is queued.
class WorkerResultQueue {
 public:
  explicit WorkerResultQueue(std::unique_ptr<platform::FrameChannel> channel)
      : channel_(std::move(channel)), reader_([this] { read(); }) {}
  ~WorkerResultQueue() { close(); }
  WorkerResultQueue(const WorkerResultQueue&) = delete;
  WorkerResultQueue& operator=(const WorkerResultQueue&) = delete;

  std::optional<WorkerMessage> take_nowait() {
    std::lock_guard<std::mutex> lock(mu_);
    if (messages_.empty()) return std::nullopt;
    WorkerMessage m = std::move(messages_.front());
    messages_.pop_front();
    return m;
  }

  bool finished() const { return finished_.load(std::memory_order_acquire); }

  void close() noexcept {
    channel_->shutdown();
    if (reader_.joinable()) reader_.join();
  }

 private:
  void read() {
    try {
      for (;;) {
        WorkerMessage m = take_worker_message(*channel_);
        std::lock_guard<std::mutex> lock(mu_);
        messages_.push_back(std::move(m));
      }
    } catch (...) {
    }
    finished_.store(true, std::memory_order_release);
  }

  std::unique_ptr<platform::FrameChannel> channel_;
  std::mutex mu_;
  std::deque<WorkerMessage> messages_;
  std::atomic<bool> finished_{false};
  std::thread reader_;  // last: starts once everything it uses exists
};

struct TaskHandlers {
  SuccessStep on_success;
  ErrorStep on_error;
};

// The task client's fields. The queues are shared so that a poll still holds the queue it drains when
// a step it calls stops the worker.
struct TaskClientState {
  std::unique_ptr<platform::ChildProcess> task_worker_proc;
  std::shared_ptr<WorkerTaskQueue> task_worker_in;
  std::shared_ptr<WorkerResultQueue> task_worker_out;
  OrderedMap<std::int64_t, TaskHandlers> task_worker_tasks;
  std::int64_t task_worker_seq = 0;
  Scheduler::Handle task_worker_poll_job = 0;
  Scheduler::Handle task_worker_warmup_job = 0;
  bool task_worker_preloaded = false;
};

// One fallback task's one-slot queue, shared by its thread and the event loop.
struct TaskClient::Slot {
  std::mutex mu;
  bool full = false;
  bool ok = false;
  TaskValue result;
  std::exception_ptr error;
};

TaskClient::TaskClient(Scheduler& scheduler, Logger logger, TaskClientOptions options)
    : scheduler_(scheduler),
      logger_(std::move(logger)),
      options_(std::move(options)),
      state_(std::make_unique<TaskClientState>()) {
  if (!logger_) logger_ = get_logger("utils.background_tasks");
}

TaskClient::~TaskClient() { shutdown_task_worker(); }

void TaskClient::set_busy_check(std::function<bool()> is_busy) { is_busy_ = std::move(is_busy); }

Scheduler::Handle TaskClient::schedule(int delay_ms, std::function<void()> callback) noexcept {
  std::weak_ptr<int> alive = alive_;
  try {
    return scheduler_.after(delay_ms, [alive, callback = std::move(callback)] {
      if (alive.lock()) callback();
    });
  } catch (...) {
    return 0;
  }
}

void TaskClient::cancel_timer(Scheduler::Handle& handle) noexcept {
  if (handle == 0) return;
  try {
    scheduler_.cancel(handle);
  } catch (...) {
  }
  handle = 0;
}

void TaskClient::schedule_warmup(int delay_ms) {
  cancel_timer(state_->task_worker_warmup_job);
  state_->task_worker_warmup_job = schedule(delay_ms, [this] { warmup_task_worker(); });
}

bool TaskClient::worker_alive() const {
  const TaskClientState& s = *state_;
  if (!s.task_worker_proc || !s.task_worker_out) return false;
  // A result queue that has stopped reading serves no more answers, whatever the process does.
  return s.task_worker_proc->is_running() && !s.task_worker_out->finished();
}

void TaskClient::ensure_task_worker(bool preload) {
  TaskClientState& s = *state_;
  if (worker_alive() && s.task_worker_in && s.task_worker_out) {
    if (preload && !s.task_worker_preloaded) {
      s.task_worker_preloaded = true;
      submit_worker_task("warmup", {}, nullptr, nullptr);
    }
    if (s.task_worker_poll_job == 0) s.task_worker_poll_job = schedule(kPollMs, [this] { poll_task_worker(); });
    return;
  }

  shutdown_task_worker();

  platform::StartedWorker started = platform::start_worker_process(options_.worker_executable);
  std::unique_ptr<platform::ChildProcess> proc = std::move(started.process);
  auto task_channel = std::make_unique<platform::FrameChannel>(started.task_fd);
  auto result_channel = std::make_unique<platform::FrameChannel>(started.result_fd);
  auto in = std::make_shared<WorkerTaskQueue>(std::move(task_channel));
  auto out = std::make_shared<WorkerResultQueue>(std::move(result_channel));

  s.task_worker_proc = std::move(proc);
  s.task_worker_in = std::move(in);
  s.task_worker_out = std::move(out);
  s.task_worker_tasks.clear();
  s.task_worker_poll_job = 0;
  s.task_worker_preloaded = false;
  s.task_worker_poll_job = schedule(kPollMs, [this] { poll_task_worker(); });

  if (preload) {
    s.task_worker_preloaded = true;
    submit_worker_task("warmup", {}, nullptr, nullptr);
  }
}

void TaskClient::submit_worker_task(std::string_view task_name, TaskArgs task_kwargs, SuccessStep on_success,
                                    ErrorStep on_error, int poll_ms, FallbackWorker fallback_worker) {
  TaskClientState& s = *state_;
  try {
    ensure_task_worker(false);
    const std::int64_t task_id = ++s.task_worker_seq;
    s.task_worker_tasks.set(task_id, TaskHandlers{on_success, on_error});
    s.task_worker_in->put(WorkerMessage::task(task_id, std::string(task_name), std::move(task_kwargs)));
  } catch (...) {
    logger_->warn("Не удалось отправить задачу {} в worker-процесс, используем fallback.\n{}", task_name,
                  trace_of(std::current_exception()));
    shutdown_task_worker();
    if (!fallback_worker) throw;
    start_background_task(std::move(fallback_worker), std::move(on_success), std::move(on_error), poll_ms);
    return;
  }
  // Normally the ensure step has left a poll pending; this acts only after a failed scheduling.
  if (s.task_worker_poll_job == 0) {
    s.task_worker_poll_job = schedule(poll_period(poll_ms), [this] { poll_task_worker(); });
  }
}

template <class Step, class Arg>
void TaskClient::call_step(const Step& step, const Arg& arg) {
  if (!step) return;
  try {
    step(arg);
  } catch (...) {
    logger_->error("Ошибка при обработке результата фоновой задачи.\n{}", trace_of(std::current_exception()));
  }
}

void TaskClient::deliver(const WorkerMessage& message) {
  if (message.kind.empty()) return;
  TaskHandlers handlers;
  if (message.task_id) {
    if (TaskHandlers* h = state_->task_worker_tasks.find(*message.task_id)) {
      // Moved, not copied: a step may hold large data (a comparison keeps the item lists it submitted).
      handlers = std::move(*h);
      state_->task_worker_tasks.erase(*message.task_id);
    }
  }
  if (message.kind == "ok") {
    call_step(handlers.on_success, message.payload);
    return;
  }
  if (handlers.on_error) {
    call_step(handlers.on_error, TaskFailure(message.error));
  } else if (message.kind == "err") {
    // A task without a failure step (the warm-up) or an answer nobody waits for.
    logger_->error("{}", format_task_error(TaskFailure(message.error)));
  }
}

void TaskClient::poll_task_worker() {
  TaskClientState& s = *state_;
  s.task_worker_poll_job = 0;
  std::shared_ptr<WorkerResultQueue> out = s.task_worker_out;
  if (!out) return;

  // Seen before the drain: once the reader has stopped, this drain delivers everything the worker sent.
  const bool reader_done = out->finished();
  for (;;) {
    std::optional<WorkerMessage> message;
    try {
      message = out->take_nowait();
    } catch (...) {
      break;
    }
    if (!message) break;
    deliver(*message);
  }

  bool alive;
  if (s.task_worker_out == out) {
    // A process that has ended still counts until its last answers have been read.
    alive = !reader_done;
    s.task_worker_proc->is_running();  // reaps an ended worker at once
  } else {
    alive = worker_alive();  // a step stopped or replaced the worker
  }

  if (!alive && !s.task_worker_tasks.empty()) {
    std::vector<TaskHandlers> pending;
    for (auto& [id, handlers] : s.task_worker_tasks) pending.push_back(std::move(handlers));
    s.task_worker_tasks.clear();
    shutdown_task_worker();
    const TaskFailure dead = TaskErrorInfo{"ProcessExitError", "Worker-процесс завершился аварийно.", ""};
    for (const auto& handlers : pending) call_step(handlers.on_error, dead);
    return;
  }
  if (alive && s.task_worker_poll_job == 0) {
    s.task_worker_poll_job = schedule(kPollMs, [this] { poll_task_worker(); });
  }
}

void TaskClient::shutdown_task_worker() noexcept {
  TaskClientState& s = *state_;
  cancel_timer(s.task_worker_warmup_job);
  cancel_timer(s.task_worker_poll_job);

  std::unique_ptr<platform::ChildProcess> proc = std::move(s.task_worker_proc);
  std::shared_ptr<WorkerTaskQueue> in = std::move(s.task_worker_in);
  std::shared_ptr<WorkerResultQueue> out = std::move(s.task_worker_out);
  s.task_worker_proc.reset();
  s.task_worker_in.reset();
  s.task_worker_out.reset();
  s.task_worker_preloaded = false;
  s.task_worker_tasks.clear();

  if (in) in->put_nowait(WorkerMessage::shutdown());
  if (proc) {
    try {
      if (!proc->wait_for(options_.stop_wait)) {
        proc->terminate();
        if (!proc->wait_for(kTerminateWait)) proc->kill_and_reap();
      }
    } catch (...) {
    }
    proc.reset();  // kills and reaps a worker still there: no zombie is left
  }
  if (in) in->close();
  if (out) out->close();
}

void TaskClient::warmup_task_worker() {
  state_->task_worker_warmup_job = 0;
  if (is_busy_ && is_busy_()) return;
  try {
    ensure_task_worker(true);
  } catch (...) {
    logger_->debug("Не удалось прогреть worker-процесс.\n{}", trace_of(std::current_exception()));
  }
}

void TaskClient::start_background_task(FallbackWorker worker, SuccessStep on_success, ErrorStep on_error,
                                       int poll_ms) {
  auto slot = std::make_shared<Slot>();
  Logger logger = logger_;
  start_background_thread([slot, worker = std::move(worker), logger] {
    TaskValue result;
    std::exception_ptr error;
    try {
      result = worker();
    } catch (...) {
      error = std::current_exception();
      logger->error("Ошибка фоновой задачи интерфейса\n{}", trace_of(error));
    }
    {
      std::lock_guard<std::mutex> lock(slot->mu);
      slot->full = true;
      slot->ok = error == nullptr;
      slot->result = std::move(result);
      slot->error = error;
    }
    // What the task left to free goes now, while the thread still counts as running.
    release_answered();
  });
  poll_background_task(std::move(slot), std::move(on_success), std::move(on_error), poll_period(poll_ms));
}

void TaskClient::poll_background_task(std::shared_ptr<Slot> slot, SuccessStep on_success, ErrorStep on_error,
                                      int poll_ms) {
  bool answered = false;
  bool ok = false;
  TaskValue result;
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> lock(slot->mu);
    if (slot->full) {
      answered = true;
      ok = slot->ok;
      result = std::move(slot->result);
      error = slot->error;
    }
  }
  if (!answered) {
    // Poll again later. The handle is not kept; a timer that cannot be set ends the polling.
    schedule(poll_ms, [this, slot, on_success, on_error, poll_ms] {
      poll_background_task(slot, on_success, on_error, poll_ms);
    });
    return;
  }
  if (ok) {
    call_step(on_success, result);
  } else {
    call_step(on_error, TaskFailure(error));
  }
}

std::int64_t TaskClient::task_worker_seq() const { return state_->task_worker_seq; }

std::vector<std::int64_t> TaskClient::pending_task_ids() const {
  std::vector<std::int64_t> ids;
  for (const auto& [id, handlers] : state_->task_worker_tasks) ids.push_back(id);
  return ids;
}

bool TaskClient::has_worker() const { return state_->task_worker_proc != nullptr; }

std::optional<std::int64_t> TaskClient::worker_pid() const {
  if (!state_->task_worker_proc) return std::nullopt;
  return state_->task_worker_proc->pid();
}

bool TaskClient::warmup_pending() const { return state_->task_worker_warmup_job != 0; }
bool TaskClient::poll_pending() const { return state_->task_worker_poll_job != 0; }
bool TaskClient::task_worker_preloaded() const { return state_->task_worker_preloaded; }

void start_background_thread(std::function<void()> body) {
  ++g_running_background_tasks;
  try {
    std::thread([body = std::move(body)]() mutable {
      body();
      body = nullptr;  // what it holds goes while the thread still counts as running
      --g_running_background_tasks;
    }).detach();
  } catch (...) {
    --g_running_background_tasks;
    throw;
  }
}

int running_background_tasks() { return g_running_background_tasks.load(); }

void exit_now_if_background_tasks_running(int exit_code) {
  if (running_background_tasks() == 0) return;
  logging_internal::flush_all();
  std::_Exit(exit_code);
}

}  // namespace zelpan
