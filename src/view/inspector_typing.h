// Typing the inspector's content in. The content is cut into groups at its separator rules; each group is
// typed a few characters per step on one-shot timers so that it takes about its target time (the first
// group a shorter one), with a short pause between groups. The planner turns a chunk list into a plan: the
// insertions, rules and waits in the order they happen. The renderer replays a plan on the window's
// Scheduler into a text sink; a newer render or a cancellation advances its token, and every queued step
// of an older render then inserts nothing.
//
// The planner is pure and may run on any thread. The renderer, the sink and the scheduler belong to the
// event-loop thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyzer/inspector_content.h"
#include "core/scheduler.h"

namespace zelpan {

// The window's typing settings as configured. A value of 0 stands for "not set" and gives the default.
struct InspectorTypingSettings {
  int header_target_ms = 220;  // target typing time of the first group
  int block_target_ms = 320;   // target typing time of every later group
  int group_pause_ms = 18;     // pause before the next group
  int chars_per_tick = 5;      // characters inserted per step
  int min_tick_ms = 1;         // shortest delay between steps
};

// The settings a render uses: each one defaulted when 0 and clamped to its bounds (header 60-1800, block
// 80-2500, pause 0-400, characters 1-16, minimum tick 1-20). So a pause of 0 gives 18, and only a negative
// pause reaches 0.
InspectorTypingSettings clamp_typing_settings(const InspectorTypingSettings& configured);

// The longest delay between two steps of a group, whatever its target time.
inline constexpr int kMaxCharDelayMs = 18;

// A group of content: whether a rule is drawn before it, and its "chunk" elements in content order
// (pointers into the chunk list).
struct TypingGroup {
  bool leading_sep = false;
  std::vector<const InspectorChunk*> chunks;
};

// The groups of a content: a rule closes the group before it, consecutive rules draw one rule, a rule at the
// very end draws none, and every group after the first rule has a leading rule.
std::vector<TypingGroup> _build_groups(const InspectorContent& chunks);

// The characters (code points) of a group's segment texts.
std::size_t _group_text_len(const TypingGroup& group);

// How one group is typed.
struct TypingGroupTiming {
  int target_ms = 0;        // the header target for group 0, the block target for every other group
  std::size_t chars = 0;    // _group_text_len
  std::size_t steps = 0;    // chars / chars_per_tick rounded up, at least 1
  int char_delay_ms = 0;    // target / steps, halves to even, at most 18, at least the minimum tick
};

// The timing of group `index` of a content whose group has `chars` characters, under clamped settings.
TypingGroupTiming _group_timing(std::size_t index, std::size_t chars, const InspectorTypingSettings& clamped);

// One step of a plan.
struct TypingStep {
  enum class Kind {
    kText,       // insert `text` at the end in `tags` (empty: no tags), then show the end
    kSeparator,  // insert a separator rule and a line break at the end, then show the end
    kWait,       // let `delay_ms` pass on a one-shot timer before the next step
  };
  Kind kind = Kind::kText;
  std::string text;
  std::vector<std::string> tags;
  int delay_ms = 0;

  static TypingStep insert(std::string text, std::vector<std::string> tags) {
    return {Kind::kText, std::move(text), std::move(tags), 0};
  }
  static TypingStep separator() { return {Kind::kSeparator, {}, {}, 0}; }
  static TypingStep wait(int delay_ms) { return {Kind::kWait, {}, {}, delay_ms}; }
  bool operator==(const TypingStep&) const = default;
};

// A render as data. An empty plan inserts nothing and sets no timer.
struct InspectorRenderPlan {
  bool typed = false;  // false: everything at once, without waits
  std::vector<TypingStep> steps;
  std::vector<TypingGroupTiming> groups;  // typed plans: one per group, in order
};

// The plan that types `chunks` in: a first wait of 0 ms, then per group its leading rule, its pieces (at
// most chars_per_tick characters, never across two segments; empty segments are skipped), each followed by
// its wait, and then the group pause. A piece waits char_delay, one that ends a line the larger of the
// minimum tick and 90 % of char_delay cut to whole milliseconds, one that ends with a blank the minimum
// tick. Every wait after the first is at least 1 ms. No groups: an empty plan. `settings` are clamped here.
InspectorRenderPlan plan_typed_render(const InspectorContent& chunks, const InspectorTypingSettings& settings = {});

// The plan that inserts `chunks` at once: one rule per "sep" (consecutive and trailing ones included) and
// one insertion per non-empty segment, in order, without waits.
InspectorRenderPlan plan_immediate_render(const InspectorContent& chunks);

// Where a render writes: the end of the inspector's text widget.
class InspectorTextSink {
 public:
  virtual ~InspectorTextSink() = default;
  // Appends `text` at the end in `tags` (none when empty).
  virtual void insert_text(std::string_view text, const std::vector<std::string>& tags) = 0;
  // Appends a separator rule and a line break at the end.
  virtual void insert_separator() = 0;
  // Scrolls so that the end of the text is visible.
  virtual void see_end() = 0;
};

// Replays render plans on a scheduler, one render at a time. A typed render returns after setting its first
// timer and goes on from the event loop; at most one of its timers is pending. Every render and every
// cancel() advances the token; a step of an older render returns without touching its sink.
//
// Failures while typing: a failed insertion or scroll after a piece ends the typing quietly (the text typed
// so far stays); a failed rule ends the typing and its error leaves the timer callback; a scroll that fails
// after a rule is ignored; a timer that cannot be set ends the typing, except the first one, whose failure
// makes the render insert everything at once instead. An at-once render lets insertion failures reach the
// caller and ignores scroll failures.
class InspectorRenderer {
 public:
  // REQUIRES: `scheduler` outlives the renderer.
  explicit InspectorRenderer(Scheduler& scheduler);
  // Cancels the pending step.
  ~InspectorRenderer();
  InspectorRenderer(const InspectorRenderer&) = delete;
  InspectorRenderer& operator=(const InspectorRenderer&) = delete;

  // Cancels the render in progress, then puts `chunks` into `sink`: typed in (`animated`) under `settings`,
  // or at once. Appends only; preparing the box is the caller's.
  // REQUIRES: `sink` stays valid until the render ends or is cancelled.
  void render(InspectorTextSink& sink, const InspectorContent& chunks, bool animated,
              const InspectorTypingSettings& settings = {});

  // Stops the render in progress, if any: cancels its pending timer (a failure to cancel is ignored) and
  // advances the token, also when nothing is being typed.
  void cancel() noexcept;

  // The render generation; grows by one per cancel() and per render().
  std::uint64_t token() const { return token_; }
  // True while a typed render has a step pending.
  bool typing() const { return job_ != 0; }

 private:
  struct Run;
  void resume(const std::shared_ptr<const Run>& run, std::size_t index);
  void play_at_once(InspectorTextSink& sink, const InspectorRenderPlan& plan);

  Scheduler& scheduler_;
  Scheduler::Handle job_ = 0;
  std::uint64_t token_ = 0;
};

}  // namespace zelpan
