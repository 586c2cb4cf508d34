/*
 * Checks the guide shown before a comparison. Two flags, one for each loaded revision, go to the
 * builder, and lines() flattens the returned chunks so that they can be compared with string lists
 * joined from shared pieces by concat(). The last test covers the step before that, where the
 * flags are read from a RunState.
 */
#include "view/precompare_guide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_bom_item.h"

namespace zelpan {
namespace {

// Each element as one line: "---" for a rule, else "<tag>text" without the line feed.
std::vector<std::string> lines(const InspectorContent& chunks) {
  std::vector<std::string> out;
  for (const InspectorChunk& c : chunks) {
    if (c.kind == InspectorChunk::Kind::kSep) {
      out.push_back("---");
      continue;
    }
    // These expectations fix the shape of an element that is not a rule: one segment, one tag, and
    // a line feed at the end. The last one matters to the substr below, which cuts the final
    // character without looking at it.
    EXPECT_EQ(c.segments.size(), 1u);
    const InspectorSegment& s = c.segments.front();
    EXPECT_EQ(s.text.back(), '\n');
    EXPECT_EQ(s.tags.size(), 1u);
    out.push_back("<" + s.tags.front() + ">" + s.text.substr(0, s.text.size() - 1));
  }
  return out;
}

const std::vector<std::string> kHead = {
    "<summary_header>Инспектор готов к сверке ревизий.",
    "---",
};
// Expected in both cases where revision 02 is loaded, whether or not revision 01 is. The list
// brings its own opening rule, so the steps before it end without one.
const std::vector<std::string> kKeyAndHints = {
    "---",
    "<risk_info>□ Шаг 3. Проверьте сформированный системой ключ сравнения.",
    "<detail_text>Ключ должен собираться только из статичных данных позиции.",
    "<detail_text>Например: позиция + марка",
    "<detail_text>или DP/позиция + марка, если такое поле есть в ведомости.",
    "<detail_text>Неверно: марка + вес / количество / АКЗ / ОГЗ / ревизия.",
    "<risk_info>□ Шаг 4. Нажмите «Сравнить ревизии».",
    "---",
    "<detail_text>Справка — F1",
    "<detail_text>Копировать — Ctrl+C",
    "<detail_text>Вставить — Ctrl+V",
    "<detail_text>Возврат к общему выводу — Esc",
};

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PrecompareGuideTest, StepsFollowTheLoadedRevisions) {
  const std::string step1 = " Шаг 1. Загрузите ревизию 01 для сравнения.";
  const std::string base = "<detail_text>Исходная ревизия принимается как базовая.";
  const std::string step2 = " Шаг 2. Загрузите ревизию 02 для сравнения и получения результата сверки.";
  struct Case {
    bool rev01;
    bool rev02;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {false, false, concat({kHead, {"<risk_info>□" + step1, base}})},
      {true, false,
       concat({kHead,
               {"<summary_positive>✓" + step1, base, "---", "<risk_info>□" + step2,
                "<detail_text>Вторая ревизия будет сопоставлена с исходной."}})},
      {true, true,
       concat({kHead, {"<summary_positive>✓" + step1, base, "---", "<summary_positive>✓" + step2}, kKeyAndHints})},
      // Revision 02 alone: step 1 open, no step 2, then the key advice and the hints.
      {false, true, concat({kHead, {"<risk_info>□" + step1, base}, kKeyAndHints})},
  };
  // Runs parallel to cases, so the two must keep the same order. The numbers are the parts added
  // up: the head has 2 elements and the key advice with hints 12, so both revisions loaded gives 2
  // + 4 + 12 = 18.
  const std::vector<std::size_t> sizes = {4, 7, 18, 16};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const InspectorContent guide = _build_precompare_guide_chunks({cases[i].rev01, cases[i].rev02});
    EXPECT_EQ(guide.size(), sizes[i]);
    EXPECT_EQ(lines(guide), cases[i].expected) << cases[i].rev01 << cases[i].rev02;
  }
}

TEST(PrecompareGuideTest, StateReadsWhichRevisionsHoldItems) {
  RunState state;
  EXPECT_FALSE(precompare_guide_state(state).rev01_loaded);
  // Only revision 02 gets items, so the flags must differ and a mix-up of the two would show.
  state.rev02.items = {testing::fake_item()};
  state.rev01.path = "/tmp/a.xlsx";  // a path alone loads nothing
  const PrecompareGuideState s = precompare_guide_state(state);
  EXPECT_FALSE(s.rev01_loaded);
  EXPECT_TRUE(s.rev02_loaded);
}

}  // namespace
}  // namespace zelpan
