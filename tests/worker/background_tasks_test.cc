/*
 * Runs the worker's message loop, its task table and the message format inside the test process.
 * LoopbackWorker puts worker_process_main on a thread and talks to it over two socket pairs: a
 * test sends messages, ends the loop with a shutdown or a closed queue, then reads the answers
 * back as lines of text. Further tests encode and decode messages directly, down to single bytes,
 * and check what is refused. The record registry belongs to the whole process, so
 * register_test_records may run repeatedly, and NeverRegistered has to stay without a tag.
 */
#include "worker/background_tasks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/tuple.hpp>
#include <cereal/types/vector.hpp>

#include "core/files.h"
#include "core/text.h"
#include "platform/channel.h"
#include "support/worker_messages.h"

namespace zelpan {
namespace {

using namespace std::chrono_literals;

// A record with shared parts, as item lists and comparison results have.
enum class Finish { kNone, kPrimer, kPaint };
// Has text, an enum and a list of numbers, so a record of this type uses several encodings at
// once.
struct Part {
  std::string mark;
  Finish finish = Finish::kNone;
  std::vector<double> lengths;
  template <class A>
  void serialize(A& ar) {
    ar(mark, finish, lengths);
  }
};
// main may point to the same Part as an entry of parts. The round trip has to keep that: cereal
// writes a shared object once and refers back to it by number afterwards.
struct Assembly {
  std::vector<std::shared_ptr<Part>> parts;
  std::shared_ptr<Part> main;
  template <class A>
  void serialize(A& ar) {
    ar(parts, main);
  }
};
// Can be serialized, so it fits into a TaskRecord; what it lacks is a tag, and that shows only
// when a message is encoded.
struct NeverRegistered {
  int x = 0;
  template <class A>
  void serialize(A& ar) {
    ar(x);
  }
};

// Called by each test that needs the record; repeating the same type and tag is allowed, so the
// tests do not depend on their order.
void register_test_records() { register_task_record<Assembly>("test_assembly"); }

// A worker loop on a thread of this process, fed and read through a real socket pair per queue.
class LoopbackWorker {
 public:
  // Each queue has one end for the test and one for the worker thread. All four channels exist
  // before the thread starts, because the loop uses its two at once. The table is only referred
  // to, so it must outlive this object.
  explicit LoopbackWorker(TaskTable& table) {
    auto [task_here, task_there] = platform::make_socket_pair();
    auto [result_here, result_there] = platform::make_socket_pair();
    tasks_ = std::make_unique<platform::FrameChannel>(task_here);
    results_ = std::make_unique<platform::FrameChannel>(result_here);
    worker_tasks_ = std::make_unique<platform::FrameChannel>(task_there);
    worker_results_ = std::make_unique<platform::FrameChannel>(result_there);
    done_ = std::async(std::launch::async, [this, &table] {
      // Returns when a shutdown arrives or a take fails. Closing the worker's ends afterwards is
      // what lets answers() come to an end.
      worker_process_main(*worker_tasks_, *worker_results_, table);
      // The worker's ends close with it, as they do when the worker process ends.
      worker_tasks_.reset();
      worker_results_.reset();
    });
  }
  ~LoopbackWorker() {
    // Closing the task queue comes first: a loop still waiting for a message then fails its take
    // and returns. Waiting first would block for ever on a worker that was never told to stop.
    tasks_.reset();
    if (done_.valid()) done_.wait();
  }

  // A worker that has already ended leaves the rest unsent.
  void send(const WorkerMessage& m) { send_bytes(encode_worker_message(m)); }
  void send_bytes(const std::string& payload) {
    try {
      // A put can fail because the loop has already ended, as in the cases that send more after a
      // shutdown. That is expected there, so the error is dropped and the test judges by the
      // answers.
      tasks_->put(payload);
    } catch (const platform::ChannelError&) {
    }
  }
  // Ends the window's side of the task queue: the worker's next take fails.
  void close_tasks() { tasks_.reset(); }

  // Does not stop the worker; it only reports whether the thread has returned within the time.
  bool ended_within(std::chrono::milliseconds t) { return done_.wait_for(t) == std::future_status::ready; }

  // The next answer (waits for it).
  WorkerMessage next_answer() { return decode_worker_message(results_->take()); }

  // Every answer up to the end of the worker's result queue. REQUIRES: the loop will end.
  std::vector<WorkerMessage> answers() {
    std::vector<WorkerMessage> out;
    for (;;) {
      try {
        out.push_back(decode_worker_message(results_->take()));
      } catch (const platform::ChannelError&) {
        // Answers already in the socket are still read after the worker has closed its end; the
        // error comes when nothing is left, so it marks the end of the list.
        return out;
      }
    }
  }

 private:
  std::unique_ptr<platform::FrameChannel> tasks_, results_, worker_tasks_, worker_results_;
  // Set last in the constructor and declared last, so it is also destroyed before the channels
  // that its thread uses.
  std::future<void> done_;
};

// Writes out maps and lists item by item, each closed with ";": the warm-up's map becomes "{ok:
// True;}". The expected lines of the cases depend on this form.
std::string text_of(const TaskValue& v) {
  if (const Value* plain = std::get_if<Value>(&v)) return plain->is_none() ? "<none>" : to_text(*plain);
  if (const ValueMap* map = std::get_if<ValueMap>(&v)) {
    std::string s = "{";
    for (const auto& [k, val] : *map) s += k + ": " + to_text(val) + ";";
    return s + "}";
  }
  if (const TextList* list = std::get_if<TextList>(&v)) {
    std::string s = "[";
    for (const auto& t : *list) s += t + ";";
    return s + "]";
  }
  return "<record>";
}

// One answer as a line: "ok 3 payload" or "err 3 Type | message".
std::string describe(const WorkerMessage& m) {
  // An answer without a task id shows "-" in place of the number.
  std::string id = m.task_id ? std::to_string(*m.task_id) : "-";
  if (m.kind == "ok") return "ok " + id + " " + text_of(m.payload);
  return m.kind + " " + id + " " + m.error.type + " | " + m.error.message;
}

// Left by the task "leaves" to be freed after its answer: its destructor waits (up to 5 s) for the test to
// have read that answer and records whether it had.
std::atomic<bool> g_answer_read{false};
// The flag and both counters are atomic because the destructor runs on the worker's thread while
// the test reads and sets them on its own.
std::atomic<int> g_freed_after_answer{0};
std::atomic<int> g_freed_before_answer{0};
struct LeftOver {
  ~LeftOver() {
    // The limit keeps a wrong order from hanging the worker: if the object were freed before its
    // answer was sent, the test could not have read it, and after 5 s the destructor would count
    // it as freed too early.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!g_answer_read.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    (g_answer_read.load() ? g_freed_after_answer : g_freed_before_answer) += 1;
  }
};

// Built on first use and never freed, so it is there for every worker thread up to the end of the
// process. The tests share it, and none of its tasks has a preload that would carry state from one
// test to the next.
TaskTable& test_table() {
  static TaskTable* table = [] {
    auto* t = new TaskTable();
    t->add({.name = "echo",
            .required_args = {"value"},
            .optional_args = {"note"},
            .run = [](const TaskArgs& a) -> TaskValue { return *a.find("value"); }});
    t->add({.name = "profile",
            .required_args = {},
            .optional_args = {"default_profile_id"},
            .run = [](const TaskArgs& a) -> TaskValue {
              return Value(optional_text_arg(a, "default_profile_id").value_or("<none>"));
            }});
    t->add({.name = "leaves", .run = [](const TaskArgs&) -> TaskValue {
              // Handed over before the task returns, when the answer does not exist yet; the
              // object has to survive until that answer has gone out.
              release_after_answer(std::make_shared<LeftOver>());
              return Value("left");
            }});
    t->add({.name = "slow", .run = [](const TaskArgs&) -> TaskValue {
              // Long enough for the messages behind this task to queue up while it runs, so the
              // cases can show that they wait their turn.
              std::this_thread::sleep_for(150ms);
              return Value("done");
            }});
    t->add({.name = "refuse", .run = [](const TaskArgs&) -> TaskValue {
              throw TaskError("ValueError", "Файл не найден:\n/nowhere.xlsx");
            }});
    // Throws an ordinary program error and not a TaskError, so the type in the answer has to come
    // from the exception's class.
    t->add({.name = "crash", .run = [](const TaskArgs&) -> TaskValue { throw FileError("диск недоступен"); }});
    // The task itself succeeds; the failure comes when its answer is encoded, and the loop then
    // has to send an error in its place.
    t->add({.name = "unsendable",
            .run = [](const TaskArgs&) -> TaskValue { return TaskRecord::of(NeverRegistered{}); }});
    return t;
  }();
  return *table;
}

WorkerMessage task(std::int64_t id, std::string name, TaskArgs args = {}) {
  return WorkerMessage::task(id, std::move(name), std::move(args));
}

// Carries an id, so that an answer sent by mistake to such a message would show up as a line with
// 99.
WorkerMessage of_kind(std::string kind) {
  WorkerMessage m;
  m.kind = std::move(kind);
  m.task_id = 99;
  return m;
}

TEST(WorkerLoopTest, AnswersFollowTheTaskTable) {
  struct Case {
    const char* name;
    std::vector<WorkerMessage> messages;
    std::vector<std::string> answers;
  };
  const std::vector<Case> cases = {
      {"warm-up", {task(1, "warmup")}, {"ok 1 {ok: True;}"}},
      {"warm-up ignores its arguments", {task(1, "warmup", {{"anything", Value(1)}})}, {"ok 1 {ok: True;}"}},
      {"unknown task, then the next is served",
       {task(3, "export"), task(4, "echo", {{"value", Value("a")}})},
       {"err 3 ValueError | Неизвестная фоновая задача: export", "ok 4 a"}},
      {"task names keep their letter case",
       {task(1, "Warmup")},
       {"err 1 ValueError | Неизвестная фоновая задача: Warmup"}},
      {"an argument the task does not take",
       {task(5, "echo", {{"value", Value("a")}, {"fn", Value("x.xlsx")}})},
       {"err 5 TypeError | Фоновая задача echo: лишний аргумент «fn»."}},
      {"a required argument missing",
       {task(6, "echo", {{"note", Value("n")}})},
       {"err 6 TypeError | Фоновая задача echo: не хватает аргумента «value»."}},
      {"an optional argument absent, none or given",
       {task(7, "profile"), task(8, "profile", {{"default_profile_id", Value()}}),
        task(9, "profile", {{"default_profile_id", Value("km_kmd")}})},
       {"ok 7 <none>", "ok 8 <none>", "ok 9 km_kmd"}},
      {"an argument of the wrong kind", {task(2, "profile", {{"default_profile_id", Value(5)}})},
       {"err 2 TypeError | Аргумент default_profile_id фоновой задачи другого типа."}},
      {"messages that are not tasks get no answer",
       {WorkerMessage{}, of_kind("bogus"), of_kind("ok"), of_kind("err"), of_kind("Task"),
        task(8, "echo", {{"value", Value(2.5)}})},
       {"ok 8 2.5"}},
      {"answers in the order of the tasks, under their own ids",
       {task(10, "slow"), task(11, "echo", {{"value", Value("b")}}), task(2, "echo", {{"value", Value("c")}})},
       {"ok 10 done", "ok 11 b", "ok 2 c"}},
      {"a refused task and a failing one",
       {task(12, "refuse"), task(13, "crash")},
       {"err 12 ValueError | Файл не найден:\n/nowhere.xlsx", "err 13 FileError | диск недоступен"}},
      {"an answer that cannot be sent is answered with the reason",
       {task(14, "unsendable"), task(15, "echo", {{"value", Value("after")}})},
       {"err 14 TypeError | Запись типа " + std::string(typeid(NeverRegistered).name()) +
            " нельзя передать в worker-процесс: тип не зарегистрирован.",
        "ok 15 after"}},
      {"shutdown when idle ends the loop; what follows is never read",
       {WorkerMessage::shutdown(), task(16, "echo", {{"value", Value("late")}})},
       {}},
      {"shutdown behind a long task: the task is answered first",
       {task(17, "slow"), WorkerMessage::shutdown(), task(18, "echo", {{"value", Value("late")}})},
       {"ok 17 done"}},
  };
  // Each case gets a new worker but the same table, and its answers are compared as a whole list,
  // so an extra answer fails the test as much as a lost one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackWorker worker(test_table());
    for (const auto& m : c.messages) worker.send(m);
    // Ends the loop for cases that have no shutdown of their own. For the others the worker may be
    // gone already, and send ignores that.
    worker.send(WorkerMessage::shutdown());
    // The answers are read only after the loop has ended. This works because they are few and
    // short enough to wait in the socket; large ones could block the worker's put before its end.
    ASSERT_TRUE(worker.ended_within(10s));
    std::vector<std::string> got;
    for (const auto& a : worker.answers()) got.push_back(describe(a));
    EXPECT_EQ(got, c.answers);
  }
}

// What a task leaves with release_after_answer is freed once its answer has gone, not before, and before
// the next task runs.
TEST(WorkerLoopTest, WhatATaskLeavesIsFreedAfterItsAnswerIsSent) {
  LoopbackWorker worker(test_table());
  worker.send(task(1, "leaves"));
  // The worker sends this answer before it frees the left-over object. Its destructor then waits
  // for the flag set on the next line, so it is counted as freed after the answer.
  EXPECT_EQ(describe(worker.next_answer()), "ok 1 left");
  g_answer_read = true;
  worker.send(task(2, "echo", {{"value", Value("next")}}));
  // One thread frees the object and runs the next task, so the second answer proves that the
  // destructor has finished and that the counters can be compared.
  EXPECT_EQ(describe(worker.next_answer()), "ok 2 next");
  EXPECT_EQ(g_freed_after_answer.load(), 1);
  EXPECT_EQ(g_freed_before_answer.load(), 0);
  worker.send(WorkerMessage::shutdown());
  ASSERT_TRUE(worker.ended_within(10s));
}

TEST(WorkerLoopTest, ErrorRecordCarriesATraceEndingWithTypeAndMessage) {
  LoopbackWorker worker(test_table());
  worker.send(task(3, "export"));
  worker.send(task(4, "refuse"));
  worker.send(WorkerMessage::shutdown());
  ASSERT_TRUE(worker.ended_within(10s));
  const auto answers = worker.answers();
  ASSERT_EQ(answers.size(), 2u);
  // The trace ends with a line made of the type, a colon and the message. A message with a line
  // break makes that ending two lines long, as the second check shows.
  EXPECT_TRUE(ends_with(answers[0].error.traceback, "\nValueError: Неизвестная фоновая задача: export"))
      << answers[0].error.traceback;
  EXPECT_TRUE(ends_with(answers[1].error.traceback, "\nValueError: Файл не найден:\n/nowhere.xlsx"))
      << answers[1].error.traceback;
}

TEST(WorkerLoopTest, AFailedTakeEndsTheLoopWithoutAnAnswer) {
  struct Case {
    const char* name;
    std::function<void(LoopbackWorker&)> spoil;
  };
  const std::vector<Case> cases = {
      {"the window's end closes", [](LoopbackWorker& w) { w.close_tasks(); }},
      {"a frame that is no message", [](LoopbackWorker& w) { w.send_bytes("not a message"); }},
      {"a message with bytes left over",
       [](LoopbackWorker& w) { w.send_bytes(encode_worker_message(task(1, "warmup")) + "x"); }},
      {"an empty frame", [](LoopbackWorker& w) { w.send_bytes(""); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackWorker worker(test_table());
    // Each of these makes the worker's next take fail, either because the queue is closed or
    // because the frame cannot be decoded. The loop has no task id to answer to, so it ends
    // without a word.
    c.spoil(worker);
    ASSERT_TRUE(worker.ended_within(10s));
    EXPECT_TRUE(worker.answers().empty());
  }
}

TEST(WorkerLoopTest, PreloadRunsOnceInOrderAndAFailureStopsItQuietly) {
  // The preloads write to this list on the worker's thread. The test reads it only after that
  // worker has ended, so no lock is used.
  std::vector<std::string> ran;
  TaskTable table;
  table.add({.name = "a", .run = [](const TaskArgs&) -> TaskValue { return Value(); }, .preload = [&] {
               ran.push_back("a");
             }});
  table.add({.name = "b", .run = [](const TaskArgs&) -> TaskValue { return Value(); }, .preload = [&] {
               // Recorded before the throw, so the list shows that b was tried. The c after it is
               // not reached, and the warm-up is still answered with ok.
               ran.push_back("b");
               throw std::runtime_error("cannot load");
             }});
  table.add({.name = "c", .run = [](const TaskArgs&) -> TaskValue { return Value(); }, .preload = [&] {
               ran.push_back("c");
             }});
  EXPECT_FALSE(table.preloaded());
  {
    // The inner block ends the worker before the table and the list are looked at; both are
    // declared outside because the worker refers to them.
    LoopbackWorker worker(table);
    worker.send(task(1, "warmup"));
    // The second warm-up gets the same answer but runs nothing again, not even the preload that
    // failed or the one that was skipped.
    worker.send(task(2, "warmup"));
    worker.send(WorkerMessage::shutdown());
    ASSERT_TRUE(worker.ended_within(10s));
    std::vector<std::string> got;
    for (const auto& a : worker.answers()) got.push_back(describe(a));
    EXPECT_EQ(got, (std::vector<std::string>{"ok 1 {ok: True;}", "ok 2 {ok: True;}"}));
  }
  // True although b failed: the flag says that the preload has been gone through, not that every
  // part of it succeeded.
  EXPECT_TRUE(table.preloaded());
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST(TaskTableTest, AddRefusesNamelessDuplicateAndEmptyTasks) {
  TaskTable table;
  auto run = [](const TaskArgs&) -> TaskValue { return Value(); };
  EXPECT_THROW(table.add({.name = "", .run = run}), std::invalid_argument);
  // The loop answers "warmup" itself, so a task of that name is refused like a duplicate.
  EXPECT_THROW(table.add({.name = "warmup", .run = run}), std::invalid_argument);
  // Refused for having no run function. The name stays free, as the add on the next line shows by
  // succeeding.
  EXPECT_THROW(table.add({.name = "x"}), std::invalid_argument);
  table.add({.name = "x", .run = run});
  EXPECT_THROW(table.add({.name = "x", .run = run}), std::invalid_argument);
}

TEST(WorkerMessageTest, EveryKindOfValueSurvivesTheRoundTrip) {
  register_test_records();
  // The same Part is used three times: as parts[0], as parts[2] and as main.
  auto shared = std::make_shared<Part>(Part{"Б-1", Finish::kNone, {}});
  Assembly assembly{{shared, std::make_shared<Part>(Part{"Б-2", Finish::kPaint, {1.5, 2.25}}), shared}, shared};

  // One argument for each kind of value a message can carry, with awkward members: a negative
  // number, 29 February, an empty text inside a list and a record that holds nothing.
  TaskArgs args;
  args.set("none", Value());
  args.set("flag", Value(false));
  args.set("count", Value(-7));
  args.set("mass", Value(12.5));
  args.set("fn", Value("C:/Ревизии/rev 01.xlsx"));
  args.set("when", Value(DateTime{2024, 2, 29, 13, 5, 9, 120}));
  args.set("key_fields", TextList{"Марка", "", "Кол."});
  args.set("map", ValueMap{{"ok", Value(true)}, {"n", Value(1)}});
  args.set("items", TaskRecord::of(assembly));
  args.set("empty record", TaskRecord());

  const WorkerMessage back = decode_worker_message(encode_worker_message(task(42, "compare", args)));
  EXPECT_EQ(back.kind, "task");
  EXPECT_EQ(back.task_id, 42);
  EXPECT_EQ(back.task_name, "compare");
  ASSERT_EQ(back.args.size(), args.size());
  // Arguments come back in the order in which they were set, not just with the same names.
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(back.args.items()[i].first, args.items()[i].first);
  for (const char* key : {"none", "flag", "count", "mass", "fn", "when"}) {
    EXPECT_TRUE(std::get<Value>(*back.args.find(key)) == std::get<Value>(*args.find(key))) << key;
  }
  EXPECT_EQ(std::get<TextList>(*back.args.find("key_fields")), (TextList{"Марка", "", "Кол."}));
  EXPECT_TRUE(std::get<ValueMap>(*back.args.find("map")) == (ValueMap{{"ok", Value(true)}, {"n", Value(1)}}));
  // An empty record has no type to name, so it must pass without any registration.
  EXPECT_TRUE(std::get<TaskRecord>(*back.args.find("empty record")).empty());

  const Assembly& copy = std::get<TaskRecord>(*back.args.find("items")).get<Assembly>();
  ASSERT_EQ(copy.parts.size(), 3u);
  EXPECT_EQ(copy.parts[1]->mark, "Б-2");
  EXPECT_EQ(copy.parts[1]->finish, Finish::kPaint);
  EXPECT_EQ(copy.parts[1]->lengths, (std::vector<double>{1.5, 2.25}));
  // Shared parts stay shared in the copy, and the copy shares nothing with the original.
  EXPECT_EQ(copy.parts[0], copy.parts[2]);
  // Compares pointers, not contents: the copy holds two Parts where four separate ones would look
  // the same by value.
  EXPECT_EQ(copy.parts[0], copy.main);
  EXPECT_NE(copy.parts[0], shared);

  // An error may have no task id. The decoded id must then be absent and not 0, which could be
  // taken for a number.
  const WorkerMessage err = decode_worker_message(
      encode_worker_message(WorkerMessage::err(std::nullopt, {"ValueError", "м", "trace\nValueError: м"})));
  EXPECT_EQ(err.kind, "err");
  EXPECT_FALSE(err.task_id.has_value());
  EXPECT_EQ(err.error, (TaskErrorInfo{"ValueError", "м", "trace\nValueError: м"}));
}

// Integers travel in 7-bit groups: every width and sign at its limits comes back, and a group sequence
// that is cut short, runs past 64 bits or does not fit the integer read is refused.
TEST(WorkerMessageTest, IntegersOfEveryWidthTravelInTheCompactForm) {
  using Ints = std::tuple<bool, std::int8_t, std::uint8_t, std::int32_t, std::uint32_t, std::int64_t, std::uint64_t>;
  // Checks that reading used up all bytes as well as the value, since a reader that stopped early
  // would leave the rest to the next field.
  const auto round_trip = [&](const Ints& value) {
    const std::string bytes = testing::message_bytes(value);
    MessageInputArchive in(bytes);
    Ints back;
    in(back);
    EXPECT_EQ(in.remaining(), 0u);
    return back;
  };
  using L8 = std::numeric_limits<std::int8_t>;
  using L32 = std::numeric_limits<std::int32_t>;
  using L64 = std::numeric_limits<std::int64_t>;
  // The values sit on both sides of the group limits. Signed numbers are folded so that small
  // negative ones stay short: -1 becomes 1, 63 becomes 126 and -64 becomes 127, the last that fits
  // one group. Unsigned, 127 takes one byte, 128 and 16383 take two, and 16384 takes three.
  for (const Ints& value : {Ints{false, 0, 0, 0, 0, 0, 0}, Ints{true, -1, 127, -64, 128, 63, 16383},
                            Ints{true, L8::min(), 255, L32::min(), 4294967295u, L64::min(), ~std::uint64_t{0}},
                            Ints{false, L8::max(), 128, L32::max(), 16384, L64::max(), std::uint64_t{1} << 63}}) {
    EXPECT_EQ(round_trip(value), value);
  }
  EXPECT_EQ(testing::message_bytes(std::uint64_t{127}).size(), 1u);
  EXPECT_EQ(testing::message_bytes(std::int64_t{-64}).size(), 1u);
  // The smallest 64-bit number folds to 64 one-bits. Nine groups hold 63 of them, so a tenth byte
  // is needed.
  EXPECT_EQ(testing::message_bytes(L64::min()).size(), 10u);

  // The target only fixes which type is read. The bytes are printed on failure because several
  // cases share a type.
  const auto refused = [](const std::string& bytes, auto target) {
    MessageInputArchive in(bytes);
    EXPECT_THROW(in(target), cereal::Exception) << ::testing::PrintToString(bytes);
  };
  // Both bytes have the high bit set, which promises another group, but the data ends there.
  refused(std::string("\x80\x80", 2), std::uint64_t{});                 // cut short
  refused(std::string(10, '\xff') + '\x01', std::uint64_t{});          // more than 64 bits
  // Nine groups fill bits 0 to 62, so the tenth may add only bit 63, the value 1. A 2 there would
  // be bit 64, which has to be refused and not silently dropped.
  refused(std::string(9, '\xff') + '\x02', std::uint64_t{});           // the 64th bit and beyond
  refused(std::string("\x02", 1), bool{});                              // no boolean
  // The groups are 0 and 2, so the number is 2 * 128 = 256, one more than the type holds. Read as
  // a signed number the same bytes unfold to 128, one more than 127.
  refused(std::string("\x80\x02", 2), std::uint8_t{});                  // 256
  refused(std::string("\x80\x02", 2), std::int8_t{});                   // folded 128
}

// A message written piece by piece through a buffer of any size gives the bytes it has when written whole,
// and read piece by piece it is the same again; over a real channel as well.
TEST(WorkerMessageTest, AMessageTravelsPieceByPieceThroughBuffersOfAnySize) {
  register_test_records();
  auto shared = std::make_shared<Part>(Part{"Б-1", Finish::kNone, {0.5}});
  using Content = std::tuple<std::string, std::vector<std::string>, Assembly>;
  // The long texts do not fit the smaller buffers, so they have to be split across pieces, while
  // the 4096-byte buffer can take the whole message at once.
  const Content content{"C:/Ревизии/rev 01.xlsx", {"Марка", std::string(1000, 'k')},
                        Assembly{{shared, std::make_shared<Part>(Part{std::string(300, 'L'), Finish::kPaint, {1.5}})},
                                 shared}};
  const std::string whole = testing::message_bytes(content);
  for (const std::size_t buffer_size : {1u, 2u, 7u, 64u, 4096u}) {
    SCOPED_TRACE(buffer_size);
    std::string written;
    std::vector<char> buffer(buffer_size);
    // The callback gets each piece as the buffer is handed on; the pieces are appended because the
    // buffer is used again for the next one.
    MessageOutputArchive writer([&](std::string_view piece) { written += piece; }, buffer);
    writer(content);
    // Hands on what is still in the buffer. Without it the last piece, or with a large buffer the
    // whole message, would not reach the callback.
    writer.finish();
    EXPECT_EQ(written, whole);

    std::size_t at = 0;
    std::vector<char> read_buffer(buffer_size);
    MessageInputArchive reader(
        [&](char* data, std::size_t size) {
          // The reader is told the message's size and must not ask for more than that, however
          // large its buffer is.
          ASSERT_LE(at + size, whole.size());
          std::memcpy(data, whole.data() + at, size);
          at += size;
        },
        whole.size(), read_buffer);
    Content back;
    reader(back);
    EXPECT_EQ(reader.remaining(), 0u);
    // Encoding the copy again compares all fields in one go, and the types need no comparison of
    // their own.
    EXPECT_EQ(testing::message_bytes(back), whole);
    EXPECT_EQ(std::get<2>(back).parts[0], std::get<2>(back).main);

    // Only the first half of the message.
    at = 0;
    // The source could deliver more, but the reader is told that the message is half as long. It
    // has to stop at that limit by itself, and at shows that it asked for nothing beyond it.
    MessageInputArchive short_reader(
        [&](char* data, std::size_t size) {
          std::memcpy(data, whole.data() + at, size);
          at += size;
        },
        whole.size() / 2, read_buffer);
    EXPECT_ANY_THROW(short_reader(back));
    EXPECT_LE(at, whole.size() / 2);
  }

  const WorkerMessage message =
      task(9, "compare", {{"fn", Value(std::get<0>(content))}, {"items", TaskRecord::of(std::get<2>(content))},
                          {"key_fields", TextList(std::get<1>(content))}});
  const std::string message_bytes = encode_worker_message(message);
  auto [a, b] = platform::make_socket_pair();
  platform::FrameChannel sender(a);
  platform::FrameChannel taker(b);
  // The writer has its own thread because a put may block once the socket is full, until the taker
  // on this thread has read some of it.
  std::thread writer([&] {
    put_worker_message(sender, message);
    sender.put(message_bytes + "x");  // a frame with a byte after the message
  });
  // The sender wrote the message piece by piece; encoding what was taken must give the same bytes
  // as encoding the original whole.
  EXPECT_EQ(encode_worker_message(take_worker_message(taker)), message_bytes);
  // The message inside this frame is complete and readable; the single byte behind it is reason
  // enough to refuse the frame.
  EXPECT_ANY_THROW(take_worker_message(taker));
  writer.join();
}

TEST(WorkerMessageTest, CorruptBytesAreRefusedWithoutHugeAllocations) {
  const std::string good = encode_worker_message(task(1, "echo", {{"value", Value("текст")}}));
  // Shows that the starting message can be decoded, so each refusal below is due to the change
  // made to it.
  ASSERT_NO_THROW(decode_worker_message(good));
  // The kind's length comes first: claim far more bytes than there are.
  std::string huge_length = good;
  // 0x7f is a complete group by itself, so the first byte alone now gives the kind a length of 127
  // where "task" has 4.
  for (int i = 0; i < 8; ++i) huge_length[static_cast<std::size_t>(i)] = '\x7f';
  std::string wrong_variant = encode_worker_message(WorkerMessage::ok(1, Value(1)));
  // The payload's alternative index sits right after the kind "ok" (its length and two letters), the id
  // (a flag and one byte), the empty task name and the empty arguments map (one length byte each).
  const std::size_t index_at = 1 + 2 + 1 + 1 + 1 + 1;
  // Guards the offset: if the layout moved, the test would stop here and not go on to spoil some
  // other byte.
  ASSERT_EQ(wrong_variant[index_at], '\x00');  // the first alternative, a Value
  wrong_variant[index_at] = '\x09';           // folded: -5, no alternative
  // Beside the two changed messages: one cut by its last byte, one with a byte too many, one with
  // no bytes, and eight groups that all announce another and so never finish a length.
  for (const std::string& bytes : {huge_length, wrong_variant, good.substr(0, good.size() - 1), good + "x",
                                   std::string(), std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8)}) {
    EXPECT_ANY_THROW(decode_worker_message(bytes));
  }
}

TEST(WorkerMessageTest, RecordTypesMustBeRegisteredOnBothSides) {
  register_test_records();
  EXPECT_THROW(encode_worker_message(WorkerMessage::ok(1, TaskRecord::of(NeverRegistered{}))), TaskError);

  // Bytes naming a record type this process does not know are no message.
  std::string bytes = encode_worker_message(WorkerMessage::ok(1, TaskRecord::of(Assembly{})));
  const std::string tag = "test_assembly";
  const auto at = bytes.find(tag);
  ASSERT_NE(at, std::string::npos);
  // Only the first letter changes, so all lengths in the message still hold and the unknown tag is
  // the one thing wrong with it.
  bytes[at] = 'T';
  EXPECT_ANY_THROW(decode_worker_message(bytes));
  EXPECT_ANY_THROW(decode_worker_message(bytes.substr(0, bytes.size() / 2)));

  register_task_record<Assembly>("test_assembly");  // the same pair again is fine
  // The tag belongs to Assembly already, and in the next line the type has a tag already. Both are
  // refused, so a tag and a type always name each other. The refused call must also leave
  // NeverRegistered without a tag, since other tests here count on that.
  EXPECT_THROW(register_task_record<NeverRegistered>("test_assembly"), std::logic_error);
  EXPECT_THROW(register_task_record<Assembly>("another_tag"), std::logic_error);
}

TEST(TaskArgsTest, ReadersCheckTheKindOfEachArgument) {
  register_test_records();
  TaskArgs args{{"fn", Value("a.xlsx")},
                {"none", Value()},
                {"number", Value(3)},
                {"fields", TextList{"A"}},
                {"items", TaskRecord::of(Assembly{})}};
  EXPECT_EQ(text_arg(args, "fn"), "a.xlsx");
  EXPECT_THROW(text_arg(args, "number"), TaskError);
  // For a required text, none is no better than an absent argument. The optional reader below
  // takes both as "not given" but still refuses a value of another kind.
  EXPECT_THROW(text_arg(args, "none"), TaskError);
  EXPECT_THROW(text_arg(args, "absent"), TaskError);
  EXPECT_EQ(optional_text_arg(args, "absent"), std::nullopt);
  EXPECT_EQ(optional_text_arg(args, "none"), std::nullopt);
  EXPECT_THROW(optional_text_arg(args, "fields"), TaskError);
  EXPECT_EQ(text_list_arg(args, "fields"), TextList{"A"});
  // A list that is none or absent reads as an empty one, so a task cannot tell these cases apart
  // through this reader.
  EXPECT_EQ(text_list_arg(args, "none"), TextList{});
  EXPECT_EQ(text_list_arg(args, "absent"), TextList{});
  EXPECT_THROW(text_list_arg(args, "fn"), TaskError);
  EXPECT_NE(record_arg<Assembly>(args, "items"), nullptr);
  // The null pointer stands for "not given". A record of another type, as in the next line, is an
  // error and does not give null.
  EXPECT_EQ(record_arg<Assembly>(args, "none"), nullptr);
  EXPECT_THROW(record_arg<Part>(args, "items"), TaskError);
  EXPECT_THROW(record_arg<Assembly>(args, "fn"), TaskError);
}

TEST(TaskErrorTest, TheShownTextOfAFailure) {
  // Takes the error by value and keeps its concrete type, so the cases can use the program's own
  // errors, standard ones and a plain int alike.
  auto error_of = [](auto e) { return std::make_exception_ptr(e); };
  struct Case {
    const char* name;
    TaskFailure failure;
    std::string text;
  };
  // The two forms are treated differently. A record's message is trimmed, with the no-break space
  // counted as blank, and replaced by a general sentence if nothing remains; the text of an error
  // object is passed on as it is, even when empty.
  const std::vector<Case> cases = {
      {"a record's message, trimmed", TaskErrorInfo{"ValueError", "\u00a0 Файл пустой (0 байт).\n", ""},
       "Файл пустой (0 байт)."},
      {"a blank message", TaskErrorInfo{"ValueError", " \t ", ""}, "Фоновая задача завершилась с ошибкой."},
      {"no message", TaskErrorInfo{"ProcessExitError", "", ""}, "Фоновая задача завершилась с ошибкой."},
      {"an error object's text unchanged", error_of(FileError(" нет доступа ")), " нет доступа "},
      {"an error object with an empty text", error_of(std::runtime_error("")), ""},
      {"an error that is no std::exception", error_of(42), ""},
      {"a dead worker", TaskErrorInfo{"ProcessExitError", "Worker-процесс завершился аварийно.", ""},
       "Worker-процесс завершился аварийно."},
      {"an error object with a protocol type", error_of(TaskError("TypeError", "нет аргумента")), "нет аргумента"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_task_error(c.failure), c.text);
  }
  // The name is the class without its namespace, except that a TaskError gives the type it was
  // made with. Something that is no std::exception is called "Exception".
  EXPECT_EQ(error_type_name(error_of(FileError("x"))), "FileError");
  EXPECT_EQ(error_type_name(error_of(TaskError("TypeError", "x"))), "TypeError");
  EXPECT_EQ(error_type_name(error_of(42)), "Exception");
  const TaskErrorInfo info = task_error_info(error_of(std::out_of_range("")), "context");
  // The trace is the context, a line break and the type. With an empty message the colon is left
  // out too, so the last line is just "out_of_range".
  EXPECT_EQ(info, (TaskErrorInfo{"out_of_range", "", "context\nout_of_range"}));
}

}  // namespace
}  // namespace zelpan
