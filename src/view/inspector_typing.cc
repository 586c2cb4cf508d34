/*
 * Plans and plays the insertion of inspector content, either in timed pieces or all at once. For
 * typing, the chunks are grouped, each group gets its timing from its length, and the result is a
 * flat list of insert, rule and wait steps. The renderer plays that list from the scheduler: each
 * timer callback runs the steps up to the next wait, sets one timer for the rest and returns. The
 * token and the job handle are the state shared between render, cancel and the callbacks; a
 * callback goes on only while its run's token is still the current one.
 */
#include "view/inspector_typing.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"

namespace zelpan {

namespace {

// The zero test precedes the clamp: a header target of 10 is raised to 60, while 0 becomes 220.
int defaulted_clamp(int value, int fallback, int low, int high) {
  const int v = value == 0 ? fallback : value;
  return std::clamp(v, low, high);
}

void append_chunk_at_once(std::vector<TypingStep>& steps, const InspectorChunk& chunk) {
  if (chunk.kind == InspectorChunk::Kind::kSep) {
    steps.push_back(TypingStep::separator());
    return;
  }
  for (const InspectorSegment& seg : chunk.segments) {
    if (!seg.text.empty()) steps.push_back(TypingStep::insert(seg.text, seg.tags));
  }
}

// Every timer but the first one is set at least 1 ms ahead.
int scheduled(int delay_ms) { return std::max(1, delay_ms); }

}  // namespace

InspectorTypingSettings clamp_typing_settings(const InspectorTypingSettings& c) {
  InspectorTypingSettings s;
  s.header_target_ms = defaulted_clamp(c.header_target_ms, 220, 60, 1800);
  s.block_target_ms = defaulted_clamp(c.block_target_ms, 320, 80, 2500);
  s.group_pause_ms = defaulted_clamp(c.group_pause_ms, 18, 0, 400);
  s.chars_per_tick = defaulted_clamp(c.chars_per_tick, 5, 1, 16);
  s.min_tick_ms = defaulted_clamp(c.min_tick_ms, 1, 1, 20);
  return s;
}

std::vector<TypingGroup> _build_groups(const InspectorContent& chunks) {
  std::vector<TypingGroup> groups;
  TypingGroup current;
  for (const InspectorChunk& chunk : chunks) {
    if (chunk.kind == InspectorChunk::Kind::kSep) {
      // With A, rule, rule, B the second rule finds `current` empty and pushes nothing, so the
      // groups are A and B with one rule between them. A rule before any chunk still marks the
      // first group.
      if (!current.chunks.empty()) groups.push_back(std::move(current));
      current = TypingGroup{};
      current.leading_sep = true;
    } else {
      // Stores the address of the caller's element, so the groups are valid only while the chunk
      // list lives unchanged.
      current.chunks.push_back(&chunk);
    }
  }
  if (!current.chunks.empty()) groups.push_back(std::move(current));
  return groups;
}

std::size_t _group_text_len(const TypingGroup& group) {
  std::size_t n = 0;
  for (const InspectorChunk* chunk : group.chunks) {
    for (const InspectorSegment& seg : chunk->segments) n += cp_length(seg.text);
  }
  return n;
}

TypingGroupTiming _group_timing(std::size_t index, std::size_t chars, const InspectorTypingSettings& clamped) {
  TypingGroupTiming t;
  t.target_ms = index == 0 ? clamped.header_target_ms : clamped.block_target_ms;
  t.chars = chars;
  const auto per_tick = static_cast<std::size_t>(clamped.chars_per_tick);
  // Rounds up: 11 characters at 5 per step give (11 + 4) / 5 = 3. The floor of 1 keeps the
  // division below defined for a group without text.
  t.steps = std::max<std::size_t>(1, (chars + per_tick - 1) / per_tick);
  // At a target of 320 ms, 200 characters by 5 make 40 steps of 8 ms. Short groups hit the cap and
  // finish early: 20 characters make 4 steps of 80 ms, cut to 18. Very long ones overrun: 4000
  // characters make 800 steps of 0.4 ms, rounded to 0 and raised to the minimum tick.
  const double ideal = static_cast<double>(t.target_ms) / static_cast<double>(t.steps);
  const int rounded = static_cast<int>(round_half_even(ideal));
  // The cap comes first: a minimum tick above it wins.
  t.char_delay_ms = std::max(std::min(rounded, kMaxCharDelayMs), clamped.min_tick_ms);
  return t;
}

InspectorRenderPlan plan_typed_render(const InspectorContent& chunks, const InspectorTypingSettings& settings) {
  InspectorRenderPlan plan;
  plan.typed = true;
  const std::vector<TypingGroup> groups = _build_groups(chunks);
  if (groups.empty()) return plan;
  const InspectorTypingSettings s = clamp_typing_settings(settings);
  const auto per_tick = static_cast<std::size_t>(s.chars_per_tick);

  // render() takes its first timer from this step and resumes at index 1, so it must stay at the
  // front.
  plan.steps.push_back(TypingStep::wait(0));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const TypingGroup& group = groups[g];
    const TypingGroupTiming timing = _group_timing(g, _group_text_len(group), s);
    plan.groups.push_back(timing);
    if (group.leading_sep) plan.steps.push_back(TypingStep::separator());
    for (const InspectorChunk* chunk : group.chunks) {
      for (const InspectorSegment& seg : chunk->segments) {
        const std::size_t len = cp_length(seg.text);
        // Offsets count code points, so a multi-byte letter is not split. Since `at` is below
        // `len`, the piece is not empty and back() is valid.
        for (std::size_t at = 0; at < len; at += per_tick) {
          std::string piece = cp_substr(seg.text, at, per_tick);
          int delay = timing.char_delay_ms;
          if (piece.back() == '\n') {
            // A delay of 18 gives 16.2, cut to 16.
            delay = std::max(s.min_tick_ms, static_cast<int>(timing.char_delay_ms * 0.9));
          } else if (piece.back() == ' ') {
            delay = s.min_tick_ms;
          }
          plan.steps.push_back(TypingStep::insert(std::move(piece), seg.tags));
          plan.steps.push_back(TypingStep::wait(scheduled(delay)));
        }
      }
    }
    // Added after the last group too, so typing() stays true until that final pause has run out.
    plan.steps.push_back(TypingStep::wait(scheduled(s.group_pause_ms)));
  }
  return plan;
}

InspectorRenderPlan plan_immediate_render(const InspectorContent& chunks) {
  InspectorRenderPlan plan;
  for (const InspectorChunk& chunk : chunks) append_chunk_at_once(plan.steps, chunk);
  return plan;
}

// ---- Renderer -------------------------------------------------------------------------------------------

// One typed render: its plan, its sink and the token it was started with. Shared with its pending timer,
// so a step never reads the plan of another render.
struct InspectorRenderer::Run {
  InspectorRenderPlan plan;
  InspectorTextSink* sink = nullptr;
  std::uint64_t token = 0;
};

InspectorRenderer::InspectorRenderer(Scheduler& scheduler) : scheduler_(scheduler) {}

InspectorRenderer::~InspectorRenderer() { cancel(); }

void InspectorRenderer::cancel() noexcept {
  if (job_ != 0) {
    try {
      scheduler_.cancel(job_);
    } catch (...) {
      // The timer may belong to a closed loop; the token below still stops the render.
    }
  }
  // Cleared even when the scheduler threw, so typing() reports false after every cancel.
  job_ = 0;
  ++token_;
}

void InspectorRenderer::render(InspectorTextSink& sink, const InspectorContent& chunks, bool animated,
                               const InspectorTypingSettings& settings) {
  cancel();
  if (!animated) {
    play_at_once(sink, plan_immediate_render(chunks));
    return;
  }
  auto run = std::make_shared<Run>();
  run->plan = plan_typed_render(chunks, settings);
  run->sink = &sink;
  // Must be read after cancel() has advanced the token; an earlier value would make resume()
  // reject this run's own steps.
  run->token = token_;
  if (run->plan.steps.empty()) return;
  // The plan opens with its first wait.
  try {
    // The callback shares ownership of the run, which keeps the plan alive after render() returns,
    // but holds the renderer itself as a plain pointer.
    job_ = scheduler_.after(run->plan.steps.front().delay_ms, [this, run] { resume(run, 1); });
  } catch (...) {
    job_ = 0;
    // Nothing has been inserted at this point, so the fallback cannot duplicate text.
    play_at_once(sink, plan_immediate_render(chunks));
  }
}

void InspectorRenderer::play_at_once(InspectorTextSink& sink, const InspectorRenderPlan& plan) {
  for (const TypingStep& step : plan.steps) {
    if (step.kind == TypingStep::Kind::kSeparator) {
      sink.insert_separator();
    } else if (step.kind == TypingStep::Kind::kText) {
      sink.insert_text(step.text, step.tags);
    } else {
      continue;
    }
    try {
      sink.see_end();
    } catch (...) {
    }
  }
}

void InspectorRenderer::resume(const std::shared_ptr<const Run>& run, std::size_t index) {
  // A newer render owns the job slot; this step only returns.
  if (run->token != token_) return;
  // This timer has fired and its handle is spent. Clearing comes after the token check, since a
  // stale step would otherwise wipe the handle of the newer render.
  job_ = 0;
  const std::vector<TypingStep>& steps = run->plan.steps;
  for (std::size_t i = index; i < steps.size(); ++i) {
    const TypingStep& step = steps[i];
    switch (step.kind) {
      case TypingStep::Kind::kWait:
        try {
          // The next callback starts behind this wait, at i + 1; starting at `i` would set the
          // same wait again without end.
          job_ = scheduler_.after(step.delay_ms, [this, run, next = i + 1] { resume(run, next); });
        } catch (...) {
          job_ = 0;
        }
        // Also reached when the timer could not be set: the remaining steps are dropped rather
        // than inserted without delay.
        return;
      case TypingStep::Kind::kSeparator:
        run->sink->insert_separator();
        try {
          run->sink->see_end();
        } catch (...) {
        }
        break;
      case TypingStep::Kind::kText:
        try {
          run->sink->insert_text(step.text, step.tags);
          run->sink->see_end();
        } catch (...) {
          return;  // the box is gone or refuses text: typing ends where it stands
        }
        break;
    }
  }
}

}  // namespace zelpan
