/*
 * Builds the text of a short checklist from two flags. precompare_guide_state reduces the run
 * state to whether each revision is loaded, and _build_precompare_guide_chunks turns those flags
 * into a new chunk list, one chunk per line. The builder reads nothing but the flags, so equal
 * flags give an equal guide, and a guide already built does not follow a later load.
 */
#include "view/precompare_guide.h"

#include <string>
#include <string_view>

namespace zelpan {

namespace {

InspectorChunk line(std::string_view text, std::string_view tag) {
  std::string t(text);
  t += '\n';
  return InspectorChunk::chunk({InspectorSegment(std::move(t), tag)});
}

std::string step(bool done, std::string_view text) { return std::string(done ? "✓" : "□") + std::string(text); }

// Takes the same flag as step(), so that the tick and the colour of a line agree.
std::string_view step_tag(bool done) { return done ? inspector_tag::kSummaryPositive : inspector_tag::kRiskInfo; }

}  // namespace

PrecompareGuideState precompare_guide_state(const RunState& state) {
  return {state.rev01.loaded(), state.rev02.loaded()};
}

InspectorContent _build_precompare_guide_chunks(const PrecompareGuideState& state) {
  using namespace inspector_tag;
  InspectorContent g;
  g.push_back(line("Инспектор готов к сверке ревизий.", kSummaryHeader));
  g.push_back(InspectorChunk::sep());
  g.push_back(
      line(step(state.rev01_loaded, " Шаг 1. Загрузите ревизию 01 для сравнения."), step_tag(state.rev01_loaded)));
  g.push_back(line("Исходная ревизия принимается как базовая.", kDetailText));
  // The two flags are tested separately, not nested: with revision 02 alone the guide skips step 2
  // but still shows steps 3 and 4, which gives 4 + 12 = 16 elements; with both it is 4 + 2 + 12 =
  // 18.
  if (state.rev01_loaded) {
    g.push_back(InspectorChunk::sep());
    g.push_back(line(step(state.rev02_loaded,
                          " Шаг 2. Загрузите ревизию 02 для сравнения и получения результата сверки."),
                     step_tag(state.rev02_loaded)));
    if (!state.rev02_loaded) g.push_back(line("Вторая ревизия будет сопоставлена с исходной.", kDetailText));
  }
  if (state.rev02_loaded) {
    // Steps 3 and 4 are never ticked: the guide gives way to the summary once a comparison exists.
    g.push_back(InspectorChunk::sep());
    g.push_back(line("□ Шаг 3. Проверьте сформированный системой ключ сравнения.", kRiskInfo));
    g.push_back(line("Ключ должен собираться только из статичных данных позиции.", kDetailText));
    g.push_back(line("Например: позиция + марка", kDetailText));
    g.push_back(line("или DP/позиция + марка, если такое поле есть в ведомости.", kDetailText));
    g.push_back(line("Неверно: марка + вес / количество / АКЗ / ОГЗ / ревизия.", kDetailText));
    g.push_back(line("□ Шаг 4. Нажмите «Сравнить ревизии».", kRiskInfo));
    g.push_back(InspectorChunk::sep());
    g.push_back(line("Справка — F1", kDetailText));
    g.push_back(line("Копировать — Ctrl+C", kDetailText));
    g.push_back(line("Вставить — Ctrl+V", kDetailText));
    g.push_back(line("Возврат к общему выводу — Esc", kDetailText));
  }
  return g;
}

}  // namespace zelpan
