#include "view/inspector_typing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/manual_scheduler.h"

namespace zelpan {
namespace {

using Kind = TypingStep::Kind;

InspectorChunk text_chunk(const std::string& text, std::string_view tag = {}) {
  return InspectorChunk::chunk({InspectorSegment(text, tag)});
}

// The inserted texts of a plan, in order.
std::vector<std::string> pieces(const InspectorRenderPlan& plan) {
  std::vector<std::string> out;
  for (const TypingStep& s : plan.steps) {
    if (s.kind == Kind::kText) out.push_back(s.text);
  }
  return out;
}

// The plan as a compact script: "|" a rule, "[text]" an insertion, a number a wait.
std::string script(const InspectorRenderPlan& plan) {
  std::string out;
  for (const TypingStep& s : plan.steps) {
    if (!out.empty()) out += ' ';
    if (s.kind == Kind::kSeparator) out += '|';
    if (s.kind == Kind::kText) out += "[" + s.text + "]";
    if (s.kind == Kind::kWait) out += std::to_string(s.delay_ms);
  }
  return out;
}

TEST(InspectorTypingTest, GroupTimingFollowsTargetsAndBounds) {
  const InspectorTypingSettings defaults = clamp_typing_settings({});
  struct Case {
    std::size_t index;
    std::size_t chars;
    std::size_t steps;
    int delay;
  };
  const std::vector<Case> cases = {
      {0, 23, 5, 18},     // 220 / 5 = 44, capped at 18
      {0, 61, 13, 17},    // 220 / 13 = 16.9
      {1, 95, 19, 17},    // 320 / 19 = 16.8
      {1, 640, 128, 2},   // 320 / 128 = 2.5, half to even
      {3, 1760, 352, 1},  // 0.9 rounds to 1
      {0, 0, 1, 18},      // an empty group still takes one step
      {2, 5, 1, 18},
      {2, 6, 2, 18},
  };
  for (const Case& c : cases) {
    const TypingGroupTiming t = _group_timing(c.index, c.chars, defaults);
    EXPECT_EQ(t.steps, c.steps) << c.chars;
    EXPECT_EQ(t.char_delay_ms, c.delay) << c.chars;
    EXPECT_EQ(t.target_ms, c.index == 0 ? 220 : 320);
  }
  // A target below its bound is raised first (80 ms over 16 steps); a 5.5 ms step rounds to 6.
  InspectorTypingSettings slow;
  slow.block_target_ms = 11;  // clamped to 80
  EXPECT_EQ(_group_timing(1, 5 * 16, clamp_typing_settings(slow)).char_delay_ms, 5);
  InspectorTypingSettings odd;
  odd.header_target_ms = 66;
  EXPECT_EQ(_group_timing(0, 60, clamp_typing_settings(odd)).char_delay_ms, 6);  // 66 / 12 = 5.5
}

TEST(InspectorTypingTest, PlanOfOneGroupMatchesItsTiming) {
  // 23 characters ending a line: five pieces, four waits of 18 ms, 16 ms after the line end, then the pause.
  InspectorContent c = {text_chunk("Статус: ✎  Изменен 123\n")};
  const InspectorRenderPlan plan = plan_typed_render(c);
  ASSERT_EQ(plan.groups.size(), 1u);
  EXPECT_EQ(plan.groups[0].chars, 23u);
  EXPECT_EQ(plan.groups[0].steps, 5u);
  EXPECT_EQ(plan.groups[0].char_delay_ms, 18);
  EXPECT_EQ(script(plan), "0 [Стату] 18 [с: ✎ ] 1 [ Изме] 18 [нен 1] 18 [23\n] 16 18");

  // 61 characters in the first group, 95 and 640 in later ones.
  InspectorContent three = {text_chunk(std::string(61, 'a')), InspectorChunk::sep(), text_chunk(std::string(95, 'b')),
                            InspectorChunk::sep(), text_chunk(std::string(640, 'c'))};
  const InspectorRenderPlan p3 = plan_typed_render(three);
  ASSERT_EQ(p3.groups.size(), 3u);
  EXPECT_EQ(p3.groups[0].steps, 13u);
  EXPECT_EQ(p3.groups[0].char_delay_ms, 17);
  EXPECT_EQ(p3.groups[1].steps, 19u);
  EXPECT_EQ(p3.groups[1].char_delay_ms, 17);
  EXPECT_EQ(p3.groups[2].steps, 128u);
  EXPECT_EQ(p3.groups[2].char_delay_ms, 2);
  EXPECT_EQ(pieces(p3).size(), 13u + 19u + 128u);
}

TEST(InspectorTypingTest, SettingsDefaultWhenZeroAndClampToBounds) {
  struct Case {
    InspectorTypingSettings in;
    InspectorTypingSettings out;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0, 0}, {220, 320, 18, 5, 1}},
      {{10, 10, -5, -3, -1}, {60, 80, 0, 1, 1}},
      {{5000, 9000, 1000, 100, 50}, {1800, 2500, 400, 16, 20}},
      {{300, 400, 25, 7, 3}, {300, 400, 25, 7, 3}},
  };
  for (const Case& c : cases) {
    const InspectorTypingSettings s = clamp_typing_settings(c.in);
    EXPECT_EQ(s.header_target_ms, c.out.header_target_ms);
    EXPECT_EQ(s.block_target_ms, c.out.block_target_ms);
    EXPECT_EQ(s.group_pause_ms, c.out.group_pause_ms);
    EXPECT_EQ(s.chars_per_tick, c.out.chars_per_tick);
    EXPECT_EQ(s.min_tick_ms, c.out.min_tick_ms);
  }
}

TEST(InspectorTypingTest, ClampedSettingsShapeThePlan) {
  const InspectorContent c = {text_chunk(std::string(40, 'x'))};
  InspectorTypingSettings s;
  s.group_pause_ms = -5;  // reaches 0, scheduled as 1 ms
  EXPECT_EQ(plan_typed_render(c, s).steps.back(), TypingStep::wait(1));
  s.group_pause_ms = 0;  // reads as not set: 18
  EXPECT_EQ(plan_typed_render(c, s).steps.back(), TypingStep::wait(18));

  InspectorTypingSettings wide;
  wide.chars_per_tick = 100;  // 16 characters per step
  EXPECT_EQ(pieces(plan_typed_render(c, wide)), (std::vector<std::string>{std::string(16, 'x'), std::string(16, 'x'),
                                                                         std::string(8, 'x')}));
  // A minimum tick above the 18 ms cap makes every step wait the minimum, line ends and blanks included.
  InspectorTypingSettings slow;
  slow.min_tick_ms = 50;
  const InspectorRenderPlan plan = plan_typed_render({text_chunk("abcd abcd\nabcd")}, slow);
  EXPECT_EQ(script(plan), "0 [abcd ] 20 [abcd\n] 20 [abcd] 20 18");
}

TEST(InspectorTypingTest, SeparatorsCutGroupsWhenTypedAndAllShowAtOnce) {
  const InspectorContent c = {InspectorChunk::sep(), text_chunk("A"), InspectorChunk::sep(), InspectorChunk::sep(),
                              text_chunk("B"), InspectorChunk::sep()};
  const InspectorRenderPlan typed = plan_typed_render(c);
  // A leading rule opens the first group, which keeps the header target; two rules in a row draw one; the
  // trailing rule draws none.
  EXPECT_EQ(script(typed), "0 | [A] 18 18 | [B] 18 18");
  ASSERT_EQ(typed.groups.size(), 2u);
  EXPECT_EQ(typed.groups[0].target_ms, 220);
  EXPECT_EQ(typed.groups[1].target_ms, 320);

  const InspectorRenderPlan at_once = plan_immediate_render(c);
  EXPECT_FALSE(at_once.typed);
  EXPECT_EQ(script(at_once), "| [A] | | [B] |");

  const InspectorContent only_rules = {InspectorChunk::sep(), InspectorChunk::sep()};
  EXPECT_TRUE(plan_typed_render(only_rules).steps.empty());
  EXPECT_EQ(script(plan_immediate_render(only_rules)), "| |");
  EXPECT_TRUE(plan_typed_render({}).steps.empty());
}

TEST(InspectorTypingTest, PiecesStayInsideTheirSegmentAndKeepItsTags) {
  const InspectorContent c = {
      InspectorChunk::chunk({InspectorSegment("abc"), InspectorSegment("", "risk_high"),
                             InspectorSegment("Привет мир", "changed_new")}),
      InspectorChunk::sep(),
      InspectorChunk::chunk({InspectorSegment(""), InspectorSegment("", "detail_text")}),
  };
  const InspectorRenderPlan plan = plan_typed_render(c);
  // Code points, not bytes; the empty segments and the empty group type nothing, the group's rule still shows.
  EXPECT_EQ(script(plan), "0 [abc] 18 [Приве] 18 [т мир] 18 18 | 18");
  EXPECT_EQ(plan.groups[0].chars, 13u);
  ASSERT_EQ(plan.steps[1].kind, Kind::kText);
  EXPECT_TRUE(plan.steps[1].tags.empty());
  EXPECT_EQ(plan.steps[3].tags, std::vector<std::string>{"changed_new"});
  EXPECT_EQ(plan.steps[5].tags, std::vector<std::string>{"changed_new"});
}

// ---- Renderer -------------------------------------------------------------------------------------------

// Records what a render writes: rules as "|", and whether the end was shown after the last write.
class RecordingSink : public InspectorTextSink {
 public:
  void insert_text(std::string_view text, const std::vector<std::string>& tags) override {
    if (fail_text_after >= 0 && inserts >= fail_text_after) throw std::runtime_error("widget gone");
    ++inserts;
    content += text;
    if (!tags.empty()) tagged += text;
    at_end = false;
  }
  void insert_separator() override {
    if (fail_separator) throw std::runtime_error("rule refused");
    content += "|";
    at_end = false;
  }
  void see_end() override {
    if (fail_scroll) throw std::runtime_error("no scrolling");
    at_end = true;
  }

  std::string content;
  std::string tagged;
  int inserts = 0;
  int fail_text_after = -1;
  bool fail_separator = false;
  bool fail_scroll = false;
  bool at_end = true;
};

// A loop in which a cancelled step may already be on its way: cancelling does nothing.
class UncancellableScheduler : public testing::ManualScheduler {
 public:
  void cancel(Handle) override {}
};

const InspectorContent kTwoGroups = {text_chunk("Статус: изменён\n"), InspectorChunk::sep(),
                                     text_chunk("Вес: 10 → ", {}), text_chunk("12\n", "changed_new")};

TEST(InspectorRendererTest, TypesThePlanOnTheSchedulerAndFollowsTheEnd) {
  testing::ManualScheduler loop;
  InspectorRenderer renderer(loop);
  RecordingSink sink;
  renderer.render(sink, kTwoGroups, true);
  EXPECT_TRUE(renderer.typing());
  EXPECT_EQ(sink.content, "");  // the first step runs from the loop

  const InspectorRenderPlan plan = plan_typed_render(kTwoGroups);
  int total = 0;
  for (const TypingStep& s : plan.steps) total += s.delay_ms;
  loop.advance(0);
  EXPECT_EQ(sink.content, "Стату");
  loop.advance(total - 1);
  EXPECT_EQ(sink.content, "Статус: изменён\n|Вес: 10 → 12\n");
  EXPECT_TRUE(sink.at_end);
  EXPECT_EQ(sink.tagged, "12\n");
  EXPECT_TRUE(renderer.typing());  // the closing group pause is still pending
  loop.advance(1);
  EXPECT_FALSE(renderer.typing());
  EXPECT_EQ(loop.pending(), 0u);
}

TEST(InspectorRendererTest, ANewRenderOrACancelSilencesTheOldOne) {
  UncancellableScheduler loop;
  InspectorRenderer renderer(loop);
  RecordingSink first;
  RecordingSink second;
  renderer.render(first, kTwoGroups, true);
  loop.advance(40);
  const std::string typed_so_far = first.content;
  ASSERT_FALSE(typed_so_far.empty());
  const auto token = renderer.token();
  renderer.render(second, {text_chunk("Новое\n")}, true);
  EXPECT_EQ(renderer.token(), token + 1);
  loop.advance(2000);  // the old render's step was still due: it inserts nothing
  EXPECT_EQ(first.content, typed_so_far);
  EXPECT_EQ(second.content, "Новое\n");

  RecordingSink third;
  renderer.render(third, kTwoGroups, true);
  loop.advance(30);
  const std::string before_cancel = third.content;
  renderer.cancel();
  EXPECT_FALSE(renderer.typing());
  loop.advance(2000);
  EXPECT_EQ(third.content, before_cancel);

  // Cancelling while idle still advances the token.
  const auto idle = renderer.token();
  renderer.cancel();
  EXPECT_EQ(renderer.token(), idle + 1);
}

TEST(InspectorRendererTest, AtOnceAndEmptyRendersSetNoTimer) {
  testing::ManualScheduler loop;
  InspectorRenderer renderer(loop);
  RecordingSink sink;
  renderer.render(sink, {InspectorChunk::sep(), InspectorChunk::sep(), text_chunk("a\n")}, false);
  EXPECT_EQ(sink.content, "||a\n");
  EXPECT_TRUE(sink.at_end);
  EXPECT_EQ(loop.pending(), 0u);

  RecordingSink empty;
  renderer.render(empty, {}, true);
  renderer.render(empty, {InspectorChunk::sep()}, true);
  EXPECT_FALSE(renderer.typing());
  EXPECT_EQ(loop.pending(), 0u);
  EXPECT_EQ(empty.content, "");
}

TEST(InspectorRendererTest, FailuresEndTheTypingWithoutHarm) {
  {
    // An insertion that fails (the box was destroyed) ends the typing; what was typed stays.
    testing::ManualScheduler loop;
    InspectorRenderer renderer(loop);
    RecordingSink sink;
    sink.fail_text_after = 2;
    renderer.render(sink, kTwoGroups, true);
    loop.advance(5000);
    EXPECT_EQ(sink.content, "Статус: из");
    EXPECT_FALSE(renderer.typing());
    EXPECT_EQ(loop.pending(), 0u);
  }
  {
    // So does a scroll that fails after a piece.
    testing::ManualScheduler loop;
    InspectorRenderer renderer(loop);
    RecordingSink sink;
    sink.fail_scroll = true;
    renderer.render(sink, kTwoGroups, true);
    loop.advance(5000);
    EXPECT_EQ(sink.content, "Стату");
    EXPECT_FALSE(renderer.typing());
  }
  {
    // A rule that cannot be drawn ends the typing and reports its error to the loop.
    testing::ManualScheduler loop;
    InspectorRenderer renderer(loop);
    RecordingSink sink;
    sink.fail_separator = true;
    renderer.render(sink, kTwoGroups, true);
    EXPECT_THROW(loop.advance(5000), std::runtime_error);
    EXPECT_FALSE(renderer.typing());
    EXPECT_EQ(sink.content, "Статус: изменён\n");
  }
  {
    // A first timer that cannot be set: everything at once, every rule included.
    testing::ManualScheduler loop;
    loop.set_failing(true);
    InspectorRenderer renderer(loop);
    RecordingSink sink;
    renderer.render(sink, {text_chunk("a"), InspectorChunk::sep(), InspectorChunk::sep(), text_chunk("b")}, true);
    EXPECT_EQ(sink.content, "a||b");
    EXPECT_FALSE(renderer.typing());
  }
  {
    // A later timer that cannot be set ends the typing where it stands.
    testing::ManualScheduler loop;
    InspectorRenderer renderer(loop);
    RecordingSink sink;
    renderer.render(sink, kTwoGroups, true);
    loop.advance(0);
    loop.set_failing(true);
    loop.advance(5000);
    EXPECT_EQ(sink.content, "Статус: из");
    EXPECT_FALSE(renderer.typing());
  }
}

}  // namespace
}  // namespace zelpan
