// The compare task of the worker ("compare_revisions"): its item lists as plain records, the comparison on a
// comparator of its own, and the answer that names items by position instead of carrying them back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/app_logging.h"
#include "core/parallel.h"
#include "semantics/field_semantics.h"
#include "worker/worker_tasks.h"

namespace zelpan {

namespace {

constexpr std::string_view kTaskName = "compare_revisions";

// Item -> its position in one revision's list; an item listed twice keeps its first position. An open
// table of (item, position) slots probed linearly: a node-based map spends most of the naming of a large
// answer allocating its 200,000 nodes.
class PositionIndex {
 public:
  explicit PositionIndex(const ItemList& items) {
    std::size_t capacity = 16;
    while (capacity < items.size() * 2) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{});
    for (std::size_t i = 0; i < items.size(); ++i) {
      const BomItem* item = items[i].get();
      if (item == nullptr) continue;
      for (std::size_t at = slot_of(item);; at = (at + 1) & mask_) {
        if (slots_[at].item == item) break;  // listed before: the first position stays
        if (slots_[at].item == nullptr) {
          slots_[at] = {item, i};
          break;
        }
      }
    }
  }
  const std::size_t* find(const ItemPtr& item) const {
    if (!item) return nullptr;
    for (std::size_t at = slot_of(item.get());; at = (at + 1) & mask_) {
      if (slots_[at].item == item.get()) return &slots_[at].position;
      if (slots_[at].item == nullptr) return nullptr;
    }
  }

 private:
  struct Slot {
    const BomItem* item = nullptr;
    std::size_t position = 0;
  };
  std::size_t slot_of(const BomItem* item) const {
    // Fibonacci hashing of the address: its low bits are alike for every item (allocations are aligned),
    // so they are mixed into the high bits before the slot is taken from there.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(item) * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// The position of an entry's item. `revision` is the list the item's role says it comes from; the other
// list is asked too, so that only an item in neither list is refused.
ItemPosition position_of(const ItemPtr& item, int revision, const PositionIndex& rev01, const PositionIndex& rev02) {
  if (!item) return {};
  const PositionIndex& first = revision == 1 ? rev01 : rev02;
  const PositionIndex& second = revision == 1 ? rev02 : rev01;
  if (const std::size_t* i = first.find(item)) return {static_cast<std::uint8_t>(revision), *i};
  if (const std::size_t* i = second.find(item)) return {static_cast<std::uint8_t>(3 - revision), *i};
  throw std::logic_error("comparison entry refers to an item outside both revisions");
}

// From this many entries on, a list is positioned or resolved on several threads, in
// slices of kSlice entries; each entry's own, so the list comes out as one thread makes it.
constexpr std::size_t kParallelEntries = 4096;
constexpr std::size_t kSlice = 1024;


// The entries' texts and change lists are moved over: the result they come from is spent.
std::vector<PositionedEntry> positioned(EntryList&& entries, const PositionIndex& rev01,
                                        const PositionIndex& rev02) {
  std::vector<PositionedEntry> out(entries.size());
  run_parallel_slices(entries.size(), kSlice, threads_for(entries.size(), kParallelEntries), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      ComparisonEntry& e = entries[i];
      PositionedEntry& p = out[i];
      p.key = std::move(e.key);
      p.mark = std::move(e.mark);
      p.mark_display = std::move(e.mark_display);
      // An added entry's item is a Rev02 item; the item of any other entry is Rev01's.
      p.item = position_of(e.item, e.status == kStatusAdded ? 2 : 1, rev01, rev02);
      p.item_old = position_of(e.item_old, 1, rev01, rev02);
      p.item_new = position_of(e.item_new, 2, rev01, rev02);
      p.changes = std::move(e.changes);
      p.status = std::move(e.status);
      p.replacement_split = e.replacement_split;
    }
  });
  return out;
}

ItemPtr item_at(const ItemPosition& position, const ItemList& rev01, const ItemList& rev02) {
  if (position.revision == 0) return nullptr;
  const ItemList* list = position.revision == 1 ? &rev01 : position.revision == 2 ? &rev02 : nullptr;
  if (list == nullptr || position.index >= list->size()) {
    throw TaskError("ValueError", "Результат сравнения не соответствует переданным спискам позиций.");
  }
  return (*list)[static_cast<std::size_t>(position.index)];
}

EntryList resolved(const std::vector<PositionedEntry>& entries, const ItemList& rev01, const ItemList& rev02) {
  EntryList out(entries.size());
  run_parallel_slices(entries.size(), kSlice, threads_for(entries.size(), kParallelEntries), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const PositionedEntry& p = entries[i];
      ComparisonEntry& e = out[i];
      e.key = p.key;
      e.mark = p.mark;
      e.mark_display = p.mark_display;
      e.item = item_at(p.item, rev01, rev02);
      e.item_old = item_at(p.item_old, rev01, rev02);
      e.item_new = item_at(p.item_new, rev01, rev02);
      e.changes = p.changes;
      e.status = p.status;
      e.replacement_split = p.replacement_split;
    }
  });
  return out;
}

// An integer argument, or none when absent; TaskError "TypeError" when it holds anything else.
std::optional<std::int64_t> integer_arg(const TaskArgs& args, const std::string& name) {
  const TaskValue* v = args.find(name);
  if (v == nullptr) return std::nullopt;
  const Value* plain = std::get_if<Value>(v);
  if (plain == nullptr || !plain->is_int()) {
    throw TaskError("TypeError", "Аргумент " + name + " фоновой задачи другого типа.");
  }
  return plain->as_int();
}

// One revision of the task: its items as given ("<prefix>_items", none or absent: no items), or the read
// this process holds under "<prefix>_held" when it has "<prefix>_count" items.
std::shared_ptr<const ItemList> revision_arg(const TaskArgs& args, const std::string& prefix,
                                             const std::string& revision_name) {
  const std::optional<std::int64_t> token = integer_arg(args, prefix + "_held");
  if (!token) {
    if (args.find(prefix + "_items") == nullptr) {
      throw TaskError("TypeError", "Фоновая задача " + std::string(kTaskName) + ": не хватает аргумента «" + prefix +
                                       "_items».");
    }
    const auto record = record_arg<RevisionItems>(args, prefix + "_items");
    if (!record) return std::make_shared<const ItemList>();
    return std::shared_ptr<const ItemList>(record, &record->items);
  }
  const std::optional<std::int64_t> count = integer_arg(args, prefix + "_count");
  std::shared_ptr<const ItemList> held = held_revision(revision_name, static_cast<std::uint64_t>(*token));
  if (!held || !count || static_cast<std::int64_t>(held->size()) != *count) {
    throw TaskError(std::string(kRevisionNotHeld), revision_name + " нет в памяти фонового процесса.");
  }
  return held;
}

TaskValue text_list_or_none(const std::optional<std::vector<std::string>>& list) {
  if (!list) return Value();
  return TextList(*list);
}

// The one-time set-up the comparison would otherwise pay at its first run: the semantics tables its
// field changes are enriched from, and its logger (which sets up logging in the worker process).
void preload_comparator() {
  (void)field_semantics();
  (void)get_logger("comparator.bom_comparator");
}

}  // namespace

ComparisonAnswer ComparisonAnswer::of(ComparisonResult& result, const ItemList& rev01_items,
                                      const ItemList& rev02_items) {
  // The two indexes are independent: built side by side.
  std::optional<PositionIndex> indexes[2];
  run_parallel(2, rev01_items.size() + rev02_items.size() < kParallelEntries ? 1 : 2,
               [&](std::size_t side) { indexes[side].emplace(side == 0 ? rev01_items : rev02_items); });
  const PositionIndex& rev01 = *indexes[0];
  const PositionIndex& rev02 = *indexes[1];
  ComparisonAnswer answer;
  answer.added = positioned(std::move(result.added), rev01, rev02);
  answer.removed = positioned(std::move(result.removed), rev01, rev02);
  answer.changed = positioned(std::move(result.changed), rev01, rev02);
  answer.unchanged = positioned(std::move(result.unchanged), rev01, rev02);
  answer.stats = result.stats;
  return answer;
}

ComparisonResult ComparisonAnswer::resolve(const ItemList& rev01_items, const ItemList& rev02_items) const {
  ComparisonResult result;
  result.added = resolved(added, rev01_items, rev02_items);
  result.removed = resolved(removed, rev01_items, rev02_items);
  result.changed = resolved(changed, rev01_items, rev02_items);
  result.unchanged = resolved(unchanged, rev01_items, rev02_items);
  result.stats = stats;
  return result;
}

ComparisonResult compare_revisions_task(const ItemList& rev01_items, const ItemList& rev02_items,
                                        const std::vector<std::string>& key_fields,
                                        const std::vector<std::string>& selected_fields) {
  // A comparator per call: nothing carries over from one comparison to the next. Its indexes are freed
  // once the answer has gone.
  auto comparator = std::make_shared<BOMComparator>();
  comparator->load_revision(rev01_items, 1, key_fields);
  comparator->load_revision(rev02_items, 2, key_fields);
  ComparisonResult result = comparator->compare_and_take(selected_fields);
  release_after_answer(std::move(comparator));
  return result;
}

TaskArgs compare_revisions_args(const ItemList& rev01_items, const ItemList& rev02_items,
                                const std::optional<std::vector<std::string>>& key_fields,
                                const std::optional<std::vector<std::string>>& selected_fields,
                                HeldRevisionTokens held) {
  TaskArgs args;
  const auto revision = [&](const std::string& prefix, const ItemList& items, std::uint64_t token) {
    if (token == 0) {
      args.set(prefix + "_items", TaskRecord::of(RevisionItems{items}));
      return;
    }
    args.set(prefix + "_held", Value(static_cast<long long>(token)));
    args.set(prefix + "_count", Value(static_cast<long long>(items.size())));
  };
  revision("rev01", rev01_items, held.rev01);
  revision("rev02", rev02_items, held.rev02);
  if (key_fields) args.set("key_fields", text_list_or_none(key_fields));
  if (selected_fields) args.set("selected_fields", text_list_or_none(selected_fields));
  return args;
}

ComparisonResult comparison_from_payload(const TaskValue& payload, const ItemList& rev01_items,
                                         const ItemList& rev02_items) {
  const TaskRecord* record = std::get_if<TaskRecord>(&payload);
  if (record == nullptr || !record->holds<ComparisonAnswer>()) {
    throw TaskError("TypeError", "Ответ фоновой задачи " + std::string(kTaskName) + " другого типа.");
  }
  return record->get<ComparisonAnswer>().resolve(rev01_items, rev02_items);
}

TaskValue run_compare_revisions(const TaskArgs& args) {
  const std::shared_ptr<const ItemList> rev01 = revision_arg(args, "rev01", "Rev01");
  const std::shared_ptr<const ItemList> rev02 = revision_arg(args, "rev02", "Rev02");
  const ItemList& rev01_items = *rev01;
  const ItemList& rev02_items = *rev02;
  ComparisonResult result = compare_revisions_task(rev01_items, rev02_items, text_list_arg(args, "key_fields"),
                                                   text_list_arg(args, "selected_fields"));
  auto rec = TaskRecord::of(ComparisonAnswer::of(result, rev01_items, rev02_items));
  // The entries' texts have moved into the answer; what is left holds the items, freed once it has gone.
  release_after_answer(std::make_shared<const ComparisonResult>(std::move(result)));
  return rec;
}

TaskDefinition compare_revisions_task_definition() {
  return {.name = std::string(kTaskName),
          .optional_args = {"rev01_items", "rev02_items", "rev01_held", "rev02_held", "rev01_count", "rev02_count",
                            "key_fields", "selected_fields"},
          .run = run_compare_revisions,
          .preload = preload_comparator};
}

FallbackWorker compare_revisions_fallback(TaskArgs args) {
  return [args = std::move(args)] { return run_compare_revisions(args); };
}

void register_compare_revisions_task() {
  static std::once_flag once;
  std::call_once(once, [] {
    register_task_record<RevisionItems>("revision_items");
    register_task_record<ComparisonAnswer>("comparison_answer");
    register_worker_task(compare_revisions_task_definition());
  });
}

}  // namespace zelpan
