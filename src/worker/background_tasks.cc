// The task protocol and the worker side: record types, message encoding, error records, the task table
// and the worker's loop. The window side is in background_task_client.cc.
#include "worker/background_tasks.h"

#include <cstdlib>
#include <cstring>

#include <cereal/types/optional.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>

#include "core/errors.h"
#include "core/text.h"
#include "platform/channel.h"
#include "platform/worker_process.h"

namespace zelpan {

// ---------------------------------------------------------------------------------------------------
// Record types

namespace task_record_internal {

namespace {

// Registered codecs, searched linearly by tag or by type. add_codec keeps each tag and each type
// in the list at most once, so either search has one possible answer. `mu` guards the list.
struct CodecTable {
  std::mutex mu;
  std::vector<Codec> codecs;
};

// Built on the first call, so a registration made while statics are still being initialised finds
// a ready table.
CodecTable& codec_table() {
  // Never destroyed: fallback threads may still encode while the process ends.
  static auto* table = new CodecTable();
  return *table;
}

}  // namespace

// The scan and the push share one lock, so two threads cannot both find a tag free and add it.
// With ("items", A) registered, ("items", A) again is ignored, while ("items", B) and ("other", A)
// throw.
void add_codec(Codec codec) {
  CodecTable& t = codec_table();
  std::lock_guard<std::mutex> lock(t.mu);
  for (const Codec& c : t.codecs) {
    const bool same_tag = c.tag == codec.tag;
    const bool same_type = c.type == codec.type;
    if (same_tag && same_type) return;
    if (same_tag || same_type) {
      throw std::logic_error("task record type registered twice: " + codec.tag);
    }
  }
  t.codecs.push_back(std::move(codec));
}

// Gives back a copy: a pointer into the list could dangle when a later registration makes the
// vector grow, and the codec's functions run without the lock held.
std::optional<Codec> find_codec(std::type_index type) {
  CodecTable& t = codec_table();
  std::lock_guard<std::mutex> lock(t.mu);
  for (const Codec& c : t.codecs) {
    if (c.type == type) return c;
  }
  return std::nullopt;
}

std::optional<Codec> find_codec(const std::string& tag) {
  CodecTable& t = codec_table();
  std::lock_guard<std::mutex> lock(t.mu);
  for (const Codec& c : t.codecs) {
    if (c.tag == tag) return c;
  }
  return std::nullopt;
}

}  // namespace task_record_internal

// cereal finds these through the argument types; only message archives carry records.
void save(MessageOutputArchive& ar, const TaskRecord& record) {
  // An empty record is an empty tag with nothing after it; load stops at the same point, so both
  // sides stay at the same position in the message.
  if (record.empty()) {
    ar(std::string());
    return;
  }
  auto codec = task_record_internal::find_codec(record.type());
  if (!codec) {
    throw TaskError("TypeError", std::string("Запись типа ") + record.type().name() +
                                     " нельзя передать в worker-процесс: тип не зарегистрирован.");
  }
  ar(codec->tag);
  // The record's pointer has lost its type. The codec was found by record.type(), so its cast back
  // to T matches what the pointer refers to.
  codec->save(ar, record.data().get());
}

void load(MessageInputArchive& ar, TaskRecord& record) {
  std::string tag;
  ar(tag);
  if (tag.empty()) {
    record = TaskRecord();
    return;
  }
  auto codec = task_record_internal::find_codec(tag);
  if (!codec) throw TaskError("TypeError", "Неизвестный тип записи фоновой задачи: " + tag);
  // The type comes from this process's own table, not from the message, so holds<T>() and
  // share<T>() work on the decoded record as on a local one.
  record = TaskRecord(codec->type, codec->load(ar));
}

// ---------------------------------------------------------------------------------------------------
// Messages

template <class Archive>
void serialize(Archive& ar, TaskErrorInfo& e) {
  ar(e.type, e.message, e.traceback);
}

// Serves both reading and writing, so the field order here is the message layout. Every kind
// carries all six fields; those it does not use travel in their empty form.
template <class Archive>
void serialize(Archive& ar, WorkerMessage& m) {
  ar(m.kind, m.task_id, m.task_name, m.args, m.payload, m.error);
}

WorkerMessage WorkerMessage::task(std::int64_t id, std::string name, TaskArgs args) {
  WorkerMessage m;
  m.kind = "task";
  m.task_id = id;
  m.task_name = std::move(name);
  m.args = std::move(args);
  return m;
}

WorkerMessage WorkerMessage::shutdown() {
  WorkerMessage m;
  m.kind = "shutdown";
  return m;
}

WorkerMessage WorkerMessage::ok(std::optional<std::int64_t> id, TaskValue payload) {
  WorkerMessage m;
  m.kind = "ok";
  m.task_id = id;
  m.payload = std::move(payload);
  return m;
}

WorkerMessage WorkerMessage::err(std::optional<std::int64_t> id, TaskErrorInfo error) {
  WorkerMessage m;
  m.kind = "err";
  m.task_id = id;
  m.error = std::move(error);
  return m;
}

// Over a whole message in memory nothing is unfetched, so a read that passes the length check
// always ends in the first copy and never calls the source. Over a source, the buffered tail is
// used up first to keep the bytes in order. With 100 bytes buffered, a read of 1000 copies 100,
// refills and copies 900.
void MessageInputArchive::loadBinary(void* data, std::size_t size) {
  if (size > remaining()) throw cereal::Exception("message cut short");
  if (size == 0) return;  // an empty list may have no storage at all
  auto* out = static_cast<char*>(data);
  const auto buffered = static_cast<std::size_t>(end_ - pos_);
  if (size <= buffered) {
    std::memcpy(out, pos_, size);
    pos_ += size;
    return;
  }
  if (buffered != 0) std::memcpy(out, pos_, buffered);
  pos_ = end_;
  out += buffered;
  size -= buffered;
  if (size >= buffer_.size()) {
    // A long run (the characters of a long text) goes straight where it belongs.
    source_(out, size);
    unfetched_ -= size;
    return;
  }
  // One refill is enough: the rest is smaller than the buffer, and the length check at the top
  // proved that the message still has that many bytes.
  refill();
  std::memcpy(out, pos_, size);
  pos_ += size;
}

// Overwrites the buffer from its start, so it may be called only once the buffered bytes are used
// up. The minimum keeps the source from being asked for bytes beyond this message.
void MessageInputArchive::refill() {
  const std::size_t n = std::min(buffer_.size(), unfetched_);
  source_(buffer_.data(), n);
  unfetched_ -= n;
  pos_ = buffer_.data();
  end_ = pos_ + n;
}

// Reached from saveBinary when the piece does not fit; the piece is already counted in written_.
// With a buffer of 10 and 3 bytes of room, a piece of 5 puts 3 in, hands 10 to the sink and leaves
// 2 buffered with room for 8.
void MessageOutputArchive::spill(const char* data, std::size_t size) {
  if (!sink_) throw cereal::Exception("message larger than its measured size");
  if (room_ != 0) std::memcpy(cur_, data, room_);
  data += room_;
  size -= room_;
  cur_ += room_;
  room_ = 0;
  finish();
  // The buffer is empty here, so a piece at least as large as it goes to the sink directly,
  // without a copy and still in order.
  if (size >= room_) {
    sink_(std::string_view(data, size));
    return;
  }
  std::memcpy(cur_, data, size);
  cur_ += size;
  room_ -= size;
}

// Does nothing for an archive that counts or writes to fixed memory, nor when nothing is buffered,
// so a repeated call is harmless. The room grows back by exactly the bytes handed over.
void MessageOutputArchive::finish() {
  if (!sink_ || cur_ == start_) return;
  sink_(std::string_view(start_, static_cast<std::size_t>(cur_ - start_)));
  room_ += static_cast<std::size_t>(cur_ - start_);
  cur_ = start_;
}

// Each byte gives seven bits, low group first, and its top bit says that another follows. The
// bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
std::uint64_t MessageInputArchive::load_varint() {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    // Checked before each byte, because an integer may begin at the end of one buffer and go on in
    // the next.
    if (pos_ == end_) {
      if (unfetched_ == 0) throw cereal::Exception("message cut short");
      refill();
    }
    const auto group = static_cast<unsigned char>(*pos_++);
    // Nine groups fill 63 bits, so the tenth may add only one. A value above 1 here would overflow
    // or announce an eleventh group.
    if (shift == 63 && group > 1) break;
    value |= std::uint64_t{group & 0x7fu} << shift;
    if ((group & 0x80) == 0) return value;
  }
  throw cereal::Exception("an integer longer than 64 bits");
}

std::string encode_worker_message(const WorkerMessage& message) {
  // Measured first, then written once into memory of its final size: a message of a few hundred megabytes
  // written into a growing buffer would touch about twice that memory and copy it on every growth.
  MessageOutputArchive counter;
  counter(message);
  std::string bytes(counter.written(), '\0');
  MessageOutputArchive writer(bytes.data(), bytes.size());
  writer(message);
  // A message that grew has already thrown in spill, which has no sink here; this catches one that
  // came out shorter than measured.
  if (writer.written() != bytes.size()) throw std::logic_error("message changed while it was written");
  return bytes;
}

WorkerMessage decode_worker_message(std::string_view bytes) {
  MessageInputArchive ar(bytes);
  WorkerMessage message;
  ar(message);
  // Lengths are checked against the bytes left while they are read, so only a surplus remains to
  // be detected here.
  if (ar.remaining() != 0) throw std::runtime_error("Лишние байты после сообщения.");
  return message;
}

namespace {

// Large enough that the pieces of a message cost few system calls, small enough to stay in the cache.
constexpr std::size_t kStreamBuffer = std::size_t{256} << 10;

}  // namespace

std::size_t measure_worker_message(const WorkerMessage& message) {
  MessageOutputArchive counter;
  counter(message);
  return counter.written();
}

void put_worker_message(platform::FrameChannel& channel, const WorkerMessage& message) {
  put_worker_message(channel, message, measure_worker_message(message));
}

void put_worker_message(platform::FrameChannel& channel, const WorkerMessage& message, std::size_t size) {
  channel.put_streamed(size, [&](const platform::FrameChannel::PayloadWriter& write) {
    // A small message gets a buffer of just its own size instead of the full 256 KiB.
    std::vector<char> buffer(std::min(size, kStreamBuffer));
    MessageOutputArchive writer(write, buffer);
    writer(message);
    // written() counts what the archive accepted, not what it sent. Without this call the last,
    // partly filled buffer would never reach the channel, and the size check below would still
    // pass.
    writer.finish();
    if (writer.written() != size) throw std::logic_error("message changed while it was written");
  });
}

WorkerMessage take_worker_message(platform::FrameChannel& channel) {
  WorkerMessage message;
  channel.take_streamed([&](std::size_t size, const platform::FrameChannel::PayloadReader& read) {
    std::vector<char> buffer(std::min(size, kStreamBuffer));
    MessageInputArchive ar(read, size, buffer);
    ar(message);
    if (ar.remaining() != 0) throw std::runtime_error("Лишние байты после сообщения.");
  });
  return message;
}

// ---------------------------------------------------------------------------------------------------
// Errors

std::string error_type_name(const std::exception_ptr& error) {
  if (!error) return "Exception";
  try {
    std::rethrow_exception(error);
  } catch (const TaskError& e) {
    // Caught ahead of the general case, so that the name given to the error is reported
    // ("ValueError") and not the C++ class TaskError.
    return e.type();
  } catch (...) {
    return exception_class_name(error);
  }
}

// For the context "Task 7:" and a "ValueError" with the message "bad", the trace is "Task 7:", a
// line break and "ValueError: bad". Without a message its last line is just "ValueError".
TaskErrorInfo task_error_info(const std::exception_ptr& error, std::string_view context) {
  TaskErrorInfo info;
  info.type = error_type_name(error);
  info.message = exception_message(error);
  info.traceback = std::string(context);
  if (!info.traceback.empty()) info.traceback += '\n';
  info.traceback += info.message.empty() ? info.type : info.type + ": " + info.message;
  return info;
}

std::string format_task_error(const TaskFailure& failure) {
  if (const auto* info = std::get_if<TaskErrorInfo>(&failure)) {
    std::string text(trim(info->message));
    return text.empty() ? std::string(kTaskFailedText) : text;
  }
  return exception_message(std::get<std::exception_ptr>(failure));
}

// ---------------------------------------------------------------------------------------------------
// Task table

TaskTable::TaskTable() {
  TaskDefinition warmup;
  warmup.name = "warmup";
  warmup.ignores_args = true;
  // The worker has run the preload before its first message, so the warm-up only answers; its effect
  // is the early start of the worker process.
  warmup.run = [this](const TaskArgs&) -> TaskValue {
    // Takes mu_ if the preload has not run yet, so run_task must not hold that lock while it calls
    // a task. The captured `this` stays valid because a table cannot be copied.
    preload_worker_modules();
    return ValueMap{{"ok", Value(true)}};
  };
  tasks_.push_back(std::move(warmup));
}

void TaskTable::add(TaskDefinition definition) {
  if (definition.name.empty()) throw std::invalid_argument("background task without a name");
  if (!definition.run) throw std::invalid_argument("background task without a function: " + definition.name);
  // Held from the duplicate check to the insertion, so that of two threads adding the same name
  // one gets the error.
  std::lock_guard<std::mutex> lock(mu_);
  for (const auto& t : tasks_) {
    if (t.name == definition.name) throw std::invalid_argument("background task added twice: " + definition.name);
  }
  tasks_.push_back(std::move(definition));
}

TaskValue TaskTable::run_task(std::string_view task_name, const TaskArgs& kwargs) const {
  // The definition is copied out under the lock and run after its release: a long task does not
  // hold up the table, and a task may use the table itself.
  std::function<TaskValue(const TaskArgs&)> run;
  bool ignores_args = false;
  TextList required;
  TextList optional;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& t : tasks_) {
      if (t.name == task_name) {
        run = t.run;
        ignores_args = t.ignores_args;
        required = t.required_args;
        optional = t.optional_args;
        break;
      }
    }
  }
  // add refuses a task without a function, so an empty `run` means that no name matched.
  if (!run) throw TaskError("ValueError", "Неизвестная фоновая задача: " + std::string(task_name));
  if (!ignores_args) {
    auto listed = [](const TextList& names, const std::string& key) {
      for (const auto& n : names) {
        if (n == key) return true;
      }
      return false;
    };
    // Unknown arguments are reported before missing ones: a task that requires "a" and is given
    // only "b" complains about "b".
    for (const auto& [key, value] : kwargs) {
      if (!listed(required, key) && !listed(optional, key)) {
        throw TaskError("TypeError", "Фоновая задача " + std::string(task_name) + ": лишний аргумент «" + key + "».");
      }
    }
    for (const auto& name : required) {
      // Only presence is checked. A required argument that holds none or the wrong kind gets past
      // this point and is left to the readers the task uses, such as text_arg.
      if (!kwargs.contains(name)) {
        throw TaskError("TypeError",
                        "Фоновая задача " + std::string(task_name) + ": не хватает аргумента «" + name + "».");
      }
    }
  }
  return run(kwargs);
}

// Callers that arrive during the first run wait for it to end. The steps are copied and run
// without mu_, so a step may use the table, but it must not call this method again, which would
// deadlock.
void TaskTable::preload_worker_modules() {
  std::call_once(preload_once_, [this] {
    std::vector<std::function<void()>> steps;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (const auto& t : tasks_) {
        if (t.preload) steps.push_back(t.preload);
      }
    }
    // A step that fails here fails again, visibly, in the task that needs it.
    try {
      for (const auto& step : steps) step();
    } catch (...) {
    }
    // Set after a failed step too: it says that the preload was tried, not that it succeeded. As
    // the exception is caught inside, call_once counts the run as done and does not repeat it.
    preloaded_ = true;
  });
}

bool TaskTable::preloaded() const { return preloaded_; }

TaskTable& worker_task_table() {
  static auto* table = new TaskTable();
  return *table;
}

void register_worker_task(TaskDefinition definition) { worker_task_table().add(std::move(definition)); }

// ---------------------------------------------------------------------------------------------------
// Arguments

namespace {

// Tells three cases apart: `*raw` null means the argument is absent; `*raw` set with a null result
// means it is a list, map or record; both set means a cell Value, which may be none.
const Value* plain_arg(const TaskArgs& args, std::string_view name, const TaskValue** raw) {
  const TaskValue* v = args.find(std::string(name));
  *raw = v;
  return v == nullptr ? nullptr : std::get_if<Value>(v);
}

[[noreturn]] void wrong_kind(std::string_view name) {
  throw TaskError("TypeError", "Аргумент " + std::string(name) + " фоновой задачи другого типа.");
}

}  // namespace

std::string text_arg(const TaskArgs& args, std::string_view name) {
  const TaskValue* raw = nullptr;
  const Value* v = plain_arg(args, name, &raw);
  // Absent, none and non-text values all end in the same error, so `raw` needs no look here.
  if (v == nullptr || !v->is_text()) wrong_kind(name);
  return v->as_text();
}

std::optional<std::string> optional_text_arg(const TaskArgs& args, std::string_view name) {
  const TaskValue* raw = nullptr;
  const Value* v = plain_arg(args, name, &raw);
  if (raw == nullptr) return std::nullopt;
  if (v == nullptr) wrong_kind(name);
  if (v->is_none()) return std::nullopt;
  if (!v->is_text()) wrong_kind(name);
  return v->as_text();
}

TextList text_list_arg(const TaskArgs& args, std::string_view name) {
  const TaskValue* raw = nullptr;
  const Value* v = plain_arg(args, name, &raw);
  // A null `v` alone does not mean absent: a list is not a Value either, so `raw` decides.
  if (raw == nullptr || (v != nullptr && v->is_none())) return {};
  const TextList* list = std::get_if<TextList>(raw);
  if (list == nullptr) wrong_kind(name);
  return *list;
}

// ---------------------------------------------------------------------------------------------------
// The worker

namespace {
// One list per thread needs no lock. A shared_ptr to void keeps the deleter of the object it was
// made from, so garbage of any type is destroyed properly.
thread_local std::vector<std::shared_ptr<const void>> t_after_answer;
}  // namespace

void release_after_answer(std::shared_ptr<const void> garbage) { t_after_answer.push_back(std::move(garbage)); }

void release_answered() noexcept {
  // Swapped out first: a destructor that leaves more garbage does not touch the list being destroyed.
  std::vector<std::shared_ptr<const void>> garbage;
  // The old entries are destroyed when `garbage` leaves scope. What their destructors add waits in
  // the thread's list for the next call.
  garbage.swap(t_after_answer);
}

void worker_process_main(platform::FrameChannel& task_queue, platform::FrameChannel& result_queue, TaskTable& table) {
  table.preload_worker_modules();
  for (;;) {
    WorkerMessage message;
    try {
      message = take_worker_message(task_queue);
    } catch (...) {
      // The window has gone, the queue broke, or the bytes were no message: the worker ends.
      return;
    }
    if (message.kind.empty()) continue;
    if (message.kind == "shutdown") return;
    if (message.kind != "task") continue;
    try {
      TaskValue payload = table.run_task(message.task_name, message.args);
      // Inside the try on purpose: a payload with an unregistered record type throws while it is
      // measured, before any byte is sent, and so becomes an "err" answer.
      put_worker_message(result_queue, WorkerMessage::ok(message.task_id, std::move(payload)));
      // Cannot throw, which matters here: an exception after the "ok" was put would reach the
      // handler below and send a second answer for the same task.
      release_answered();
    } catch (...) {
      const std::string context = "Фоновая задача " + message.task_name + " (id " +
                                  (message.task_id ? std::to_string(*message.task_id) : std::string("нет")) +
                                  ") завершилась с ошибкой:";
      // An answer that cannot be put here ends the loop with that error.
      put_worker_message(result_queue,
                         WorkerMessage::err(message.task_id, task_error_info(std::current_exception(), context)));
      // A failed task may have left garbage before it threw, so this path releases it as well.
      release_answered();
    }
  }
}

int run_worker_process(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // A null entry becomes an empty text, so the arguments after it keep their positions.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return run_worker_process(args);
}

int run_worker_process(const std::vector<std::string>& args) {
  const auto ends = platform::worker_ends_from_command_line(args);
  if (!ends) return 2;
  if (!platform::attach_worker_to_parent(ends->parent_pid)) return 0;
  int code = 0;
  {
    platform::FrameChannel task_queue(ends->task_fd);
    platform::FrameChannel result_queue(ends->result_fd);
    try {
      // Returns normally after "shutdown" and after a failed take, so both leave the code at 0.
      worker_process_main(task_queue, result_queue);
    } catch (...) {
      code = 1;
    }
  }
  // Runs after both channels are closed by the end of their block, and on the failure path too.
  logging_internal::flush_all();
  return code;
}

}  // namespace zelpan
