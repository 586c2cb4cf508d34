/*
 * Holds the help cards as one constant table and answers every query by walking it from the top,
 * so the order of the rows is both the listing order and the paging order. Callers receive copies
 * built as HelpCard records and cannot alter the table. The overlay controller looks a card up by
 * id before opening it, and asks for the neighbouring id when it pages.
 */
#include "view/overlay_help_cards.h"

#include <array>

namespace zelpan {

namespace {

// One row of the table, with plain literal pointers so that the whole table can be a compile-time
// constant. The rows are filled by position, so a new or moved field must be changed in every row
// and in make_card together.
struct CardData {
  // The lookup key for opening and paging. It must be unique, since the searches stop at the first
  // match.
  const char* id;
  // Written by hand and not derived from the row's position, so moving a row means renumbering the
  // cards it passes.
  const char* num;
  const char* icon;
  const char* accent;
  // An empty literal where the card explains no control, never a null pointer, because make_card
  // builds a std::string from it. Rows with an empty action have the control kind "none".
  const char* action;
  const char* control_kind;
  const char* title;
  const char* short_text;
  const char* body;
  const char* note;
  bool status_demo;
};

// Every dash between words is an em dash with a blank on each side; quotations use « and ».
constexpr std::array<CardData, 10> kCards = {{
    {"load", "1", "▦", "#5ea8ff", "Обзор", "button", "Загрузить\nRev01 / Rev02", "Добавьте две ведомости Excel.",
     "Загрузите Rev01 как базовую ревизию и Rev02 как актуальную.\n\nПосле загрузки обеих ведомостей система "
     "подготовит их к сопоставлению и подсветит готовность к сравнению.",
     "Rev02 считается актуальной ведомостью.", false},
    {"compare", "2", "△", "#7fb8ff", "СРАВНИТЬ РЕВИЗИИ", "button", "Сравнить\nревизии", "Запустите анализ ведомостей.",
     "Нажмите «СРАВНИТЬ РЕВИЗИИ». ZELPAN-TRV сформирует ключи строк, сопоставит позиции и выведет результат в монитор "
     "изменений.\n\nВ таблице появятся добавленные, удалённые, изменённые и неизменившиеся позиции.",
     "Сравнение выполняется без ручной чистки Excel.", false},
    {"filters", "3", "▽", "#73c8ff", "Фильтры", "section", "Фильтры\nмонитора", "Соберите нужную выборку.",
     "Фильтры справа позволяют оставить только нужные строки: изменённые, добавленные, удалённые, без изменений или "
     "найденные через поиск.\n\nИменно текущая выборка монитора используется для пользовательской Excel-выгрузки.",
     "Фильтр меняет вывод, но не исходные данные.", false},
    {"columns", "4", "▥", "#9cb7ff", "УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА", "button", "Выбор\nколонок",
     "Оставьте поля под задачу.",
     "После сверки ревизий вместо кнопки сравнения появляется кнопка «УПРАВЛЕНИЕ КОЛОНКАМИ МОНИТОРА».\n\nЧерез неё "
     "выбирают только нужные поля: марка, DP, масса, количество, профиль, ЛКП, ОГЗ и другие.\n\nВыбранные колонки "
     "попадают на монитор и в индивидуальную Excel-выгрузку.",
     "Порядок в Excel сохраняется по Rev02.", false},
    {"excel", "5", "X", "#55d38a", "ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL", "button", "Excel по текущей\nвыборке",
     "Выгрузите личный отчёт.",
     "Без фильтров кнопка «ЭКСПОРТ В EXCEL» формирует общий Excel-отчёт по всей сверке.\n\nПосле применения фильтров "
     "кнопка меняется на «ВЫГРУЗИТЬ ВЫБОРКУ МОНИТОРА В EXCEL».\n\nВ файл попадает только текущая выборка строк и "
     "выбранные колонки. Порядок сохраняется по Rev02.",
     "Фильтры делают Excel-выгрузку индивидуальной.", false},
    {"deltas", "6", "Σ", "#e6c15a", "", "none", "Дельты\nв Excel", "Карточки считают видимые строки.",
     "Если в выгрузке есть столбцы Δ, сверху Excel формируются карточки дельт.\n\nОни пересчитываются при фильтрации "
     "уже внутри Excel и показывают суммы только по видимым строкам. Клик по карточке переносит к соответствующему "
     "Δ-столбцу.",
     "Карточки динамические, не статичная картинка.", false},
    {"pdf", "7", "PDF", "#ff88aa", "Выгрузить PDF", "button", "PDF\nИнспектора", "Выгрузите инженерный вывод.",
     "«Выгрузить PDF» относится к Инспектору. Это не таблица, а аналитическое заключение.\n\nPDF показывает, что "
     "изменилось и какие производственные блоки затронуты по ревизии в целом.\n\nПосле клика по строке монитора "
     "Инспектор даёт вывод по конкретной позиции. Его тоже можно выгрузить в PDF.",
     "Excel — строки и фильтры. PDF — вывод Инспектора.", false},
    {"statuses", "8", "◉", "#9ed1ff", "", "none", "Как читать\nстатусы", "Понимайте результат монитора.",
     "Статус показывает, что произошло с позицией между ревизиями. Цвет строк помогает быстро отделить новые, снятые, "
     "изменённые и неизменившиеся позиции.\n\nКлик по строке монитора открывает в Инспекторе подробный вывод именно по "
     "выбранной позиции.",
     "Статус — первый ориентир для производства и ПТО.", true},
    {"key", "9", "⚿", "#a78bfa", "", "none", "Ключ\nсопоставления", "Как система связывает строки.",
     "Ключ сопоставления собирается только из устойчивых полей позиции: например, марка + DP или позиция + марка.\n\nВ "
     "ключ нельзя включать динамические поля: массу, количество, покрытие, ОГЗ или ревизию.",
     "Правильный ключ — основа точной сверки.", false},
    {"use", "10", "◎", "#b8d7ff", "", "none", "Где применять\nрезультат", "Передайте вывод в работу.",
     "Результат сверки можно использовать для ПТО, КМД, производства, закупки, контроля поставщика и обсуждения "
     "изменений с проектным институтом.\n\nФильтры и выбор колонок позволяют подготовить отдельную выгрузку под "
     "каждого получателя.",
     "Один монитор — разные рабочие отчёты.", false},
}};

// Matches the fields of HelpCard by position. Ten of them are strings, so two swapped by mistake
// would still compile and show up only as wrong text on the card.
HelpCard make_card(const CardData& d) {
  return {d.id,    d.num,        d.icon, d.accent, d.action,     d.control_kind,
          d.title, d.short_text, d.body, d.note,   d.status_demo};
}

}  // namespace

std::vector<HelpCard> _empty_monitor_help_cards() {
  std::vector<HelpCard> cards;
  cards.reserve(kCards.size());
  for (const CardData& d : kCards) cards.push_back(make_card(d));
  return cards;
}

// Compares whole contents, so "Load" or "load " finds nothing. Only the matching row is copied
// into strings.
std::optional<HelpCard> _empty_monitor_help_card_by_id(std::string_view card_id) {
  for (const CardData& d : kCards) {
    if (card_id == d.id) return make_card(d);
  }
  return std::nullopt;
}

std::vector<std::string> _empty_monitor_help_card_ids() {
  std::vector<std::string> ids;
  for (const CardData& d : kCards) {
    // A row with an empty id would be left out here, and so could never be reached by paging,
    // though it would still appear in the full card list.
    if (*d.id != '\0') ids.emplace_back(d.id);
  }
  return ids;
}

// Finds the place of `card_id` and steps from there. A direction of 0 returns the same id, and
// steps longer than the catalogue wrap as well.
std::optional<std::string> _help_card_after(std::string_view card_id, int direction) {
  const std::vector<std::string> ids = _empty_monitor_help_card_ids();
  const auto n = static_cast<long long>(ids.size());
  for (long long i = 0; i < n; ++i) {
    if (ids[static_cast<std::size_t>(i)] != card_id) continue;
    // The remainder takes the sign of the left side in C++, so a step back from the first card
    // gives -1 % 10 = -1, and adding 10 gives index 9, "use". Forward from "use", 10 % 10 = 0
    // leads to "load".
    long long next = (i + direction) % n;
    if (next < 0) next += n;
    return ids[static_cast<std::size_t>(next)];
  }
  // An unknown id has no neighbour; the controller then leaves the open card as it is and reports
  // that it did not page.
  return std::nullopt;
}

std::string _help_icon_family(std::string_view icon, std::string_view family) {
  // Searches within the text instead of comparing it whole, so the symbol is also found when other
  // characters stand beside it. In the table only the "key" card has it; letter icons such as
  // "PDF" keep the caller's family.
  if (icon.find("\u26bf") != std::string_view::npos) return kSymbolFont;
  return std::string(family);
}

}  // namespace zelpan
