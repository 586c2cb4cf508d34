// Background work: the task protocol between the window process and the worker process, the worker's
// task table and loop, and the window's task client with its thread fallback.
//
// Messages (WorkerMessage) carry task arguments and answers as TaskValue: a cell Value, a list of texts,
// a map of Values, or a TaskRecord, a typed record of a task module (items, a comparison result). A
// record crosses the process boundary inside the message's binary archive (cereal's binary layout with
// compact integers, see MessageOutputArchive) once its type has been registered with
// register_task_record; in the window process (the thread fallback) it is handed over as it is. Large
// messages are written while they are sent and read while they arrive (put_worker_message,
// take_worker_message), so that neither side holds a message's bytes whole.
//
// How a task plugs in: its module registers, in both processes and before the worker loop runs or the
// window submits anything, the record types its arguments and payload use and its TaskDefinition:
//
//   register_task_record<std::vector<MarkItem>>("mark_items");
//   register_worker_task({.name = "compare_revisions",
//                         .required_args = {"rev01_items", "rev02_items"},
//                         .optional_args = {"key_fields", "selected_fields"},
//                         .run = [](const TaskArgs& a) -> TaskValue { ... record_arg<...>(a, "rev01_items") ... },
//                         .preload = [] { /* one-time set-up the task would otherwise pay at its first run */ }});
//
// The record types bring their own cereal serialize functions (and include the cereal type headers
// they need, such as cereal/types/vector.hpp and cereal/types/memory.hpp; shared pointers stay shared
// within one message). The same task function serves the window's fallback: the window passes it,
// bound to its arguments, as `fallback_worker` of TaskClient::submit_worker_task.
//
// Threads: the record types and the task table are filled at start and only read afterwards; reading
// them is safe from any thread. A TaskClient and every step it calls run on the event-loop thread only;
// its feeder, reader and fallback threads touch nothing but their own queues.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include <cereal/archives/binary.hpp>

#include "core/app_logging.h"
#include "core/ordered_map.h"
#include "core/scheduler.h"
#include "core/value.h"

namespace zelpan {

namespace platform {
class FrameChannel;
class ChildProcess;
}  // namespace platform

// ---------------------------------------------------------------------------------------------------
// Values carried by messages

using TextList = std::vector<std::string>;
using ValueMap = OrderedMap<std::string, Value>;

// An error with the class name the protocol reports for it ("ValueError", "TypeError", ...).
class TaskError : public std::runtime_error {
 public:
  TaskError(std::string type, const std::string& message) : std::runtime_error(message), type_(std::move(type)) {}
  const std::string& type() const { return type_; }

 private:
  std::string type_;
};

// A typed record of a task module, shared read-only. Copies share the record.
class TaskRecord {
 public:
  TaskRecord() = default;

  template <class T>
  static TaskRecord of(T value) {
    return TaskRecord(typeid(T), std::make_shared<const T>(std::move(value)));
  }
  template <class T>
  static TaskRecord shared(std::shared_ptr<const T> value) {
    return TaskRecord(typeid(T), std::move(value));
  }

  bool empty() const { return data_ == nullptr; }
  std::type_index type() const { return type_; }
  template <class T>
  bool holds() const {
    return data_ != nullptr && type_ == std::type_index(typeid(T));
  }
  // The record; throws TaskError "TypeError" when it holds another type or nothing.
  template <class T>
  const T& get() const {
    return *share<T>();
  }
  template <class T>
  std::shared_ptr<const T> share() const {
    if (!holds<T>()) throw TaskError("TypeError", "Запись фоновой задачи другого типа.");
    return std::static_pointer_cast<const T>(data_);
  }
  const std::shared_ptr<const void>& data() const { return data_; }

  // Made by the message decoder.
  TaskRecord(std::type_index type, std::shared_ptr<const void> data) : type_(type), data_(std::move(data)) {}

 private:
  std::type_index type_ = typeid(void);
  std::shared_ptr<const void> data_;
};

using TaskValue = std::variant<Value, TextList, ValueMap, TaskRecord>;
using TaskArgs = OrderedMap<std::string, TaskValue>;

// The binary form of messages: cereal's binary layout, except that every integer (lengths of texts,
// lists and maps, variant indexes, booleans, ids, integer values) is written in 7-bit groups, low group
// first, signed ones zig-zag folded. Most integers in a message are small lengths and indexes, so a message
// of items takes about half the bytes of cereal's fixed-width form, and on the worker road every byte is
// written, sent, received and read once more. Floating-point numbers and the characters of texts are
// written as they lie in memory; both processes are the same executable.

// Reads a message straight from the received bytes. It refuses a length (of a text, a list, a map) larger
// than the bytes left and an integer that does not fit its type, so that corrupt input fails at once
// instead of asking for a huge allocation. Record types must therefore not hold lists of elements that
// take no bytes (empty classes).
class MessageInputArchive : public cereal::InputArchive<MessageInputArchive, cereal::AllowEmptyClassElision> {
 public:
  // Reads the next `size` bytes of a message that arrives piece by piece into `data`.
  using Source = std::function<void(char* data, std::size_t size)>;

  // Over the whole message.
  explicit MessageInputArchive(std::string_view bytes)
      : cereal::InputArchive<MessageInputArchive, cereal::AllowEmptyClassElision>(this),
        pos_(bytes.data()),
        end_(bytes.data() + bytes.size()) {}
  // Over a message of `size` bytes read from `source` as needed, through `buffer` (which must outlive
  // the archive).
  MessageInputArchive(Source source, std::size_t size, std::span<char> buffer)
      : cereal::InputArchive<MessageInputArchive, cereal::AllowEmptyClassElision>(this),
        pos_(buffer.data()),
        end_(buffer.data()),
        source_(std::move(source)),
        buffer_(buffer),
        unfetched_(size) {}

  void loadBinary(void* data, std::size_t size);
  // One integer of the compact form, unfolded; throws cereal::Exception for one cut short or longer than
  // 64 bits.
  std::uint64_t load_varint();
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_) + unfetched_; }

 private:
  void refill();

  const char* pos_;
  const char* end_;
  Source source_;
  std::span<char> buffer_;
  std::size_t unfetched_ = 0;  // bytes of the message the source has not given yet
};

template <class T>
std::enable_if_t<std::is_floating_point_v<T>> CEREAL_LOAD_FUNCTION_NAME(MessageInputArchive& ar, T& t) {
  ar.loadBinary(std::addressof(t), sizeof(t));
}
template <class T>
std::enable_if_t<std::is_integral_v<T>> CEREAL_LOAD_FUNCTION_NAME(MessageInputArchive& ar, T& t) {
  static_assert(sizeof(T) <= sizeof(std::uint64_t));
  const std::uint64_t raw = ar.load_varint();
  if constexpr (std::is_same_v<T, bool>) {
    if (raw > 1) throw cereal::Exception("a boolean out of range");
    t = raw != 0;
  } else if constexpr (std::is_signed_v<T>) {
    const auto value = static_cast<std::int64_t>((raw >> 1) ^ (~(raw & 1) + 1));
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
      throw cereal::Exception("an integer out of range");
    }
    t = static_cast<T>(value);
  } else {
    if (raw > std::numeric_limits<T>::max()) throw cereal::Exception("an integer out of range");
    t = static_cast<T>(raw);
  }
}
template <class T>
void CEREAL_LOAD_FUNCTION_NAME(MessageInputArchive& ar, cereal::NameValuePair<T>& t) {
  ar(t.value);
}
template <class T>
void CEREAL_LOAD_FUNCTION_NAME(MessageInputArchive& ar, cereal::SizeTag<T>& t) {
  ar(t.size);
  if (static_cast<std::uint64_t>(t.size) > ar.remaining()) {
    throw cereal::Exception("length " + std::to_string(t.size) + " beyond the message's end");
  }
}
template <class T>
void CEREAL_LOAD_FUNCTION_NAME(MessageInputArchive& ar, cereal::BinaryData<T>& bd) {
  ar.loadBinary(bd.data, static_cast<std::size_t>(bd.size));
}

// Writes a message straight into memory of a known size, or only counts its bytes: no stream sits
// between cereal and the bytes.
class MessageOutputArchive : public cereal::OutputArchive<MessageOutputArchive, cereal::AllowEmptyClassElision> {
 public:
  // Takes the next piece of a message that is sent while it is written.
  using Sink = std::function<void(std::string_view piece)>;

  // Counts the bytes of what it is given and writes none.
  MessageOutputArchive() : MessageOutputArchive(nullptr, 0) {}
  // Writes into `size` bytes at `data`; writing beyond them throws cereal::Exception.
  MessageOutputArchive(char* data, std::size_t size)
      : cereal::OutputArchive<MessageOutputArchive, cereal::AllowEmptyClassElision>(this),
        start_(data),
        cur_(data),
        room_(size) {}
  // Writes through `buffer` (which must outlive the archive), handing every full buffer to `sink`;
  // finish() hands over the rest.
  MessageOutputArchive(Sink sink, std::span<char> buffer)
      : MessageOutputArchive(buffer.data(), buffer.size()) {
    sink_ = std::move(sink);
  }

  void saveBinary(const void* data, std::size_t size) {
    written_ += size;
    if (cur_ == nullptr) return;  // counting
    if (size <= room_) {
      if (size != 0) std::memcpy(cur_, data, size);
      cur_ += size;
      room_ -= size;
      return;
    }
    spill(static_cast<const char*>(data), size);
  }
  // Hands the bytes still buffered to the sink.
  void finish();
  void save_varint(std::uint64_t value) {
    unsigned char group[10];
    std::size_t n = 0;
    while (value >= 0x80) {
      group[n++] = static_cast<unsigned char>(value | 0x80);
      value >>= 7;
    }
    group[n++] = static_cast<unsigned char>(value);
    saveBinary(group, n);
  }
  std::size_t written() const { return written_; }

 private:
  void spill(const char* data, std::size_t size);

  char* start_;
  char* cur_;
  std::size_t room_;
  Sink sink_;
  std::size_t written_ = 0;
};

template <class T>
std::enable_if_t<std::is_floating_point_v<T>> CEREAL_SAVE_FUNCTION_NAME(MessageOutputArchive& ar, const T& t) {
  ar.saveBinary(std::addressof(t), sizeof(t));
}
template <class T>
std::enable_if_t<std::is_integral_v<T>> CEREAL_SAVE_FUNCTION_NAME(MessageOutputArchive& ar, const T& t) {
  static_assert(sizeof(T) <= sizeof(std::uint64_t));
  if constexpr (std::is_signed_v<T>) {
    const auto value = static_cast<std::int64_t>(t);
    ar.save_varint((static_cast<std::uint64_t>(value) << 1) ^ (value < 0 ? ~std::uint64_t{0} : std::uint64_t{0}));
  } else {
    ar.save_varint(static_cast<std::uint64_t>(t));
  }
}
template <class T>
void CEREAL_SAVE_FUNCTION_NAME(MessageOutputArchive& ar, const cereal::NameValuePair<T>& t) {
  ar(t.value);
}
template <class T>
void CEREAL_SAVE_FUNCTION_NAME(MessageOutputArchive& ar, const cereal::SizeTag<T>& t) {
  ar(t.size);
}
template <class T>
void CEREAL_SAVE_FUNCTION_NAME(MessageOutputArchive& ar, const cereal::BinaryData<T>& bd) {
  ar.saveBinary(bd.data, static_cast<std::size_t>(bd.size));
}

namespace task_record_internal {
struct Codec {
  std::string tag;
  std::type_index type;
  void (*save)(MessageOutputArchive&, const void*);
  std::shared_ptr<const void> (*load)(MessageInputArchive&);
};
void add_codec(Codec codec);
}  // namespace task_record_internal

// Lets records of type T cross the process boundary under the name `tag`. T is default-constructible and
// cereal-serialisable. Registering the same pair again does nothing; a tag or a type already registered
// with another partner throws std::logic_error.
template <class T>
void register_task_record(std::string tag) {
  task_record_internal::add_codec(
      {std::move(tag), std::type_index(typeid(T)),
       [](MessageOutputArchive& ar, const void* p) { ar(*static_cast<const T*>(p)); },
       [](MessageInputArchive& ar) -> std::shared_ptr<const void> {
         auto value = std::make_shared<T>();
         ar(*value);
         return value;
       }});
}

// ---------------------------------------------------------------------------------------------------
// Messages

// The record of a failed task: the error's class name, its text (may be empty) and its trace as lines
// of text ending with "Type: message".
struct TaskErrorInfo {
  std::string type;
  std::string message;
  std::string traceback;

  bool operator==(const TaskErrorInfo&) const = default;
};

// One message on either queue. Its kind says which fields count:
//   "task"     window to worker: task_id, task_name, args
//   "shutdown" window to worker: nothing else
//   "ok"       worker to window: task_id (the task's, unchanged), payload
//   "err"      worker to window: task_id, error
// The worker skips an empty kind and any kind other than "task" and "shutdown" without an answer.
struct WorkerMessage {
  std::string kind;
  std::optional<std::int64_t> task_id;
  std::string task_name;
  TaskArgs args;
  TaskValue payload;
  TaskErrorInfo error;

  static WorkerMessage task(std::int64_t id, std::string name, TaskArgs args);
  static WorkerMessage shutdown();
  static WorkerMessage ok(std::optional<std::int64_t> id, TaskValue payload);
  static WorkerMessage err(std::optional<std::int64_t> id, TaskErrorInfo error);
};

// The message as a cereal binary archive. Throws TaskError "TypeError" for a record whose type is not
// registered.
std::string encode_worker_message(const WorkerMessage& message);
// The message back from its bytes. Throws for bytes that are not a whole message (a record tag that is
// not registered included).
WorkerMessage decode_worker_message(std::string_view bytes);
// The number of bytes of the message. Throws like encode_worker_message.
std::size_t measure_worker_message(const WorkerMessage& message);
// Puts `message` into `channel`, writing it while it is sent (it never lies in memory whole). It is
// measured first, so a message that cannot be encoded fails before anything is sent. Throws like
// encode_worker_message and FrameChannel::put.
void put_worker_message(platform::FrameChannel& channel, const WorkerMessage& message);
// The same with the size measure_worker_message gave (REQUIRES: the message has not changed since).
void put_worker_message(platform::FrameChannel& channel, const WorkerMessage& message, std::size_t size);
// Takes the next message from `channel`, decoding it while it arrives. Throws like FrameChannel::take and
// for bytes that are not a whole message; the channel is then broken.
WorkerMessage take_worker_message(platform::FrameChannel& channel);

// The class name an error is reported under: a TaskError's own type; otherwise the C++ class name
// without its namespace ("FileError", "runtime_error"); "Exception" for anything that is not a
// std::exception.
std::string error_type_name(const std::exception_ptr& error);
// The record of an error being handled. `context` becomes the first line of the trace.
TaskErrorInfo task_error_info(const std::exception_ptr& error, std::string_view context);

// What the failure step of a task receives: the worker's record, or in the fallback the error itself.
using TaskFailure = std::variant<TaskErrorInfo, std::exception_ptr>;

// What the user reads for a failed task that gives no message of its own.
inline constexpr std::string_view kTaskFailedText = "Фоновая задача завершилась с ошибкой.";
// The text the user sees for a failed task: a record's message, trimmed, or kTaskFailedText when that is
// empty; an error object's own text unchanged.
std::string format_task_error(const TaskFailure& failure);

// ---------------------------------------------------------------------------------------------------
// The worker's task table

struct TaskDefinition {
  std::string name;
  // Arguments a task message must carry, and those it may leave out (the task reads them as none).
  // Any other entry, or a missing required one, fails the task with a "TypeError".
  TextList required_args = {};
  TextList optional_args = {};
  // The task takes whatever map it is given ("warmup").
  bool ignores_args = false;
  std::function<TaskValue(const TaskArgs&)> run = nullptr;
  // One-time set-up of the task's code, run by the worker before it reads its first message.
  std::function<void()> preload = nullptr;
};

// The named tasks the worker runs. A new table holds "warmup". Filled at start; thread-safe.
class TaskTable {
 public:
  TaskTable();
  TaskTable(const TaskTable&) = delete;
  TaskTable& operator=(const TaskTable&) = delete;

  // Throws std::invalid_argument for an empty name, a name already in the table or a missing run.
  void add(TaskDefinition definition);

  // Runs one task and returns its payload. Fails with TaskError "ValueError" "Неизвестная фоновая
  // задача: <name>" for a name outside the table (letter case counts), with TaskError "TypeError" for an
  // argument the task does not take or a required one that is missing, and with the task's own error.
  TaskValue run_task(std::string_view task_name, const TaskArgs& kwargs) const;

  // Runs the preload steps once per table, in the order the tasks were added; the first failure stops
  // the rest and is ignored. Never fails. Steps of tasks added later are not run.
  void preload_worker_modules();
  bool preloaded() const;

 private:
  mutable std::mutex mu_;
  std::vector<TaskDefinition> tasks_;
  std::once_flag preload_once_;
  std::atomic<bool> preloaded_{false};
};

// The process-wide table the worker process serves.
TaskTable& worker_task_table();
// Adds a task to the process-wide table; see TaskTable::add.
void register_worker_task(TaskDefinition definition);

// Reading arguments inside a task. Each throws TaskError "TypeError" when the entry holds another kind.
// A required text argument.
std::string text_arg(const TaskArgs& args, std::string_view name);
// A text or none; none when absent.
std::optional<std::string> optional_text_arg(const TaskArgs& args, std::string_view name);
// A list of texts or none; an empty list for none and when absent.
TextList text_list_arg(const TaskArgs& args, std::string_view name);
// A record of type T or none; null for none and when absent.
template <class T>
std::shared_ptr<const T> record_arg(const TaskArgs& args, std::string_view name) {
  const TaskValue* v = args.find(std::string(name));
  if (v == nullptr) return nullptr;
  if (const Value* plain = std::get_if<Value>(v); plain != nullptr && plain->is_none()) return nullptr;
  const TaskRecord* record = std::get_if<TaskRecord>(v);
  if (record == nullptr || !record->holds<T>()) {
    throw TaskError("TypeError", "Аргумент " + std::string(name) + " фоновой задачи другого типа.");
  }
  return record->share<T>();
}

// ---------------------------------------------------------------------------------------------------
// The worker process

// What a task leaves to be destroyed once its answer is on its way: freeing a large comparison's indexes
// and entries takes a fifth of a second that the window need not wait for. The worker's loop destroys it
// right after sending the answer; on any other thread (a fallback) it goes at the thread's next
// release_answered or at its end. Each thread keeps its own list.
void release_after_answer(std::shared_ptr<const void> garbage);
// Destroys what the calling thread's tasks left with release_after_answer.
void release_answered() noexcept;

// The worker's loop: runs the preload, then takes one task message at a time from `task_queue`, runs it
// and puts the answer into `result_queue`, until "shutdown" or a failed take. Throws only when an "err"
// answer cannot be put.
void worker_process_main(platform::FrameChannel& task_queue, platform::FrameChannel& result_queue,
                         TaskTable& table = worker_task_table());

// The worker process's body, for main: ends with the parent, serves the process-wide task table over the
// inherited descriptors and returns the exit code (0 after "shutdown" or a closed queue, 1 when an answer
// could not be put, 2 for a command line that is not a worker's: platform::kWorkerModeMarker, the
// parent's pid, the task queue's descriptor and the result queue's descriptor). main calls it before
// anything else (no Tk), once the task modules have registered:
//   if (platform::is_worker_command_line(argc, argv)) return run_worker_process(argc, argv);
int run_worker_process(int argc, const char* const* argv);
int run_worker_process(const std::vector<std::string>& args);

// ---------------------------------------------------------------------------------------------------
// The window side

using SuccessStep = std::function<void(const TaskValue& payload)>;
using ErrorStep = std::function<void(const TaskFailure& failure)>;
using FallbackWorker = std::function<TaskValue()>;

struct TaskClientOptions {
  // The program's own executable, started with platform::kWorkerModeMarker.
  std::filesystem::path worker_executable = "/proc/self/exe";
  // How long a stop waits for the worker to end after "shutdown" before it terminates it.
  std::chrono::milliseconds stop_wait{250};
};

struct TaskClientState;

// The window's side of the worker process: starts the worker on demand, hands it named tasks, polls the
// answers from the event loop every 60 ms and calls each task's success or failure step, fails the
// waiting tasks of a worker that has died, runs a task whose hand-over failed in a fallback thread, and
// stops the worker. Only for the event-loop thread. The scheduler must outlive the client.
class TaskClient {
 public:
  // `logger` is the window's own (a null one gives the logger "zelpan.utils.background_tasks").
  TaskClient(Scheduler& scheduler, Logger logger, TaskClientOptions options = {});
  // Stops the worker.
  ~TaskClient();
  TaskClient(const TaskClient&) = delete;
  TaskClient& operator=(const TaskClient&) = delete;

  // How the warm-up learns that the window is busy; without it the window is never busy.
  void set_busy_check(std::function<bool()> is_busy);

  // Schedules the warm-up (the window does so once it has been built) and keeps its handle.
  void schedule_warmup(int delay_ms = 900);

  // Makes sure a live worker with both queues exists, starting a new one when needed; with `preload`
  // sends "warmup" once per worker. Throws only when a new worker cannot be started.
  void ensure_task_worker(bool preload = false);

  // Hands a task to the worker; exactly one of the steps follows on the event-loop thread unless the
  // worker is stopped first. When the hand-over fails, logs a warning, stops the worker and runs
  // `fallback_worker` in a fallback thread; throws the hand-over's error when there is no fallback.
  void submit_worker_task(std::string_view task_name, TaskArgs task_kwargs, SuccessStep on_success = nullptr,
                          ErrorStep on_error = nullptr, int poll_ms = 60, FallbackWorker fallback_worker = nullptr);

  // The poll timer's callback: delivers the answers, fails the tasks of a dead worker, polls on.
  void poll_task_worker();

  // Stops the worker ("shutdown", a wait of stop_wait, terminate, kill and reap) and forgets it with
  // its pending tasks, whose steps are never called. Never fails.
  void shutdown_task_worker() noexcept;

  // The warm-up timer's callback: skipped when the window is busy.
  void warmup_task_worker();

  // Runs `worker` on a new detached thread and delivers its result (or its error) to one of the steps
  // by polling every max(20, poll_ms) ms, 60 for a poll_ms of 0.
  void start_background_task(FallbackWorker worker, SuccessStep on_success, ErrorStep on_error = nullptr,
                             int poll_ms = 60);

  // What the client holds, for the window and for tests.
  std::int64_t task_worker_seq() const;
  std::vector<std::int64_t> pending_task_ids() const;
  bool has_worker() const;
  std::optional<std::int64_t> worker_pid() const;
  bool warmup_pending() const;
  bool poll_pending() const;
  bool task_worker_preloaded() const;

 private:
  struct Slot;
  bool worker_alive() const;
  Scheduler::Handle schedule(int delay_ms, std::function<void()> callback) noexcept;
  void cancel_timer(Scheduler::Handle& handle) noexcept;
  void deliver(const WorkerMessage& message);
  template <class Step, class Arg>
  void call_step(const Step& step, const Arg& arg);
  void poll_background_task(std::shared_ptr<Slot> slot, SuccessStep on_success, ErrorStep on_error, int poll_ms);

  Scheduler& scheduler_;
  Logger logger_;
  TaskClientOptions options_;
  std::function<bool()> is_busy_;
  std::unique_ptr<TaskClientState> state_;
  // Callbacks left on the scheduler check this before they touch a client that is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Runs `body` on a new detached thread that counts among running_background_tasks() until it ends. Throws
// std::system_error when no thread can be started.
void start_background_thread(std::function<void()> body);

// The number of fallback threads and other background threads of this process still running.
int running_background_tasks();
// For the end of main: when a background thread still runs, flushes the log and ends the process at once
// with `exit_code`, without running static destructors under the thread's feet; returns otherwise.
void exit_now_if_background_tasks_running(int exit_code);

}  // namespace zelpan

// The message reader and writer are a pair (cereal checks this pairing for types with minimal serialisation).
CEREAL_SETUP_ARCHIVE_TRAITS(zelpan::MessageInputArchive, zelpan::MessageOutputArchive)
