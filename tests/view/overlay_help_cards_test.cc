/*
 * Checks the fixed catalogue of ten help cards, the lookup by id, the paging from card to card and
 * the choice of the icon font. The order of the ids carries the rest: it gives each card its
 * number and decides which card comes before and after it. Cards are handed out as copies, so a
 * caller may change them freely.
 */
#include "view/overlay_help_cards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"

namespace zelpan {
namespace {

// A card's number is its position counted from 1, so "statuses" at index 7 has number 8. A card
// that is added or moved shifts the numbers of those after it and the neighbours used in paging.
TEST(HelpCardCatalogueTest, TenCardsInOrder) {
  const std::vector<std::string> ids = {"load",   "compare", "filters",  "columns", "excel",
                                        "deltas", "pdf",     "statuses", "key",     "use"};
  EXPECT_EQ(_empty_monitor_help_card_ids(), ids);
  EXPECT_EQ(_empty_monitor_help_card_ids()[7], "statuses");
  const std::vector<HelpCard> cards = _empty_monitor_help_cards();
  ASSERT_EQ(cards.size(), 10u);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].id, ids[i]);
    EXPECT_EQ(cards[i].num, std::to_string(i + 1));
    // Two-line titles, paragraphs split by an empty line, no stray blanks.
    EXPECT_EQ(std::count(cards[i].title.begin(), cards[i].title.end(), '\n'), 1) << cards[i].id;
    EXPECT_TRUE(contains(cards[i].body, "\n\n")) << cards[i].id;
    for (const std::string* text :
         {&cards[i].title, &cards[i].short_text, &cards[i].body, &cards[i].note, &cards[i].action}) {
      // Trimming must leave each text as it is. An empty action passes as well, and some cards
      // have one.
      EXPECT_EQ(trim(*text), *text) << cards[i].id;
    }
  }
  EXPECT_EQ(cards[9].num, "10");
}

TEST(HelpCardCatalogueTest, CardsOfTheCatalogue) {
  const HelpCard load = *_empty_monitor_help_card_by_id("load");
  EXPECT_EQ(load.icon, "\u25a6");
  EXPECT_EQ(load.accent, "#5ea8ff");
  EXPECT_EQ(load.action, "Обзор");
  EXPECT_EQ(load.control_kind, "button");
  EXPECT_EQ(load.title, "Загрузить\nRev01 / Rev02");
  EXPECT_EQ(load.short_text, "Добавьте две ведомости Excel.");
  EXPECT_EQ(load.body,
            "Загрузите Rev01 как базовую ревизию и Rev02 как актуальную.\n\nПосле загрузки обеих ведомостей система "
            "подготовит их к сопоставлению и подсветит готовность к сравнению.");
  EXPECT_EQ(load.note, "Rev02 считается актуальной ведомостью.");

  const HelpCard pdf = *_empty_monitor_help_card_by_id("pdf");
  EXPECT_EQ(pdf.num, "7");
  EXPECT_EQ(pdf.icon, "PDF");
  EXPECT_EQ(pdf.note, "Excel \u2014 строки и фильтры. PDF \u2014 вывод Инспектора.");
  EXPECT_EQ(_empty_monitor_help_card_by_id("key")->icon, "\u26bf");
  EXPECT_TRUE(contains(_empty_monitor_help_card_by_id("deltas")->body, "\u0394-столбцу"));

  // The lookup is exact: another case, a leading blank or an empty id finds nothing and gives an
  // empty optional, not a default card.
  for (const char* unknown : {"PDF", "", " pdf", "help"}) {
    EXPECT_FALSE(_empty_monitor_help_card_by_id(unknown).has_value()) << unknown;
  }
}

// A card without an action must have the control kind "none". The sets name every card that is an
// exception, so a new card of such a kind has to be added here too.
TEST(HelpCardCatalogueTest, KindsOfControlAndTheStatusLegend) {
  std::set<std::string> without_action, sections, with_legend;
  for (const HelpCard& card : _empty_monitor_help_cards()) {
    if (card.action.empty()) {
      without_action.insert(card.id);
      EXPECT_EQ(card.control_kind, "none") << card.id;
    }
    if (card.control_kind == "section") sections.insert(card.id);
    if (card.status_demo) with_legend.insert(card.id);
  }
  EXPECT_EQ(without_action, (std::set<std::string>{"deltas", "statuses", "key", "use"}));
  EXPECT_EQ(sections, std::set<std::string>{"filters"});
  EXPECT_EQ(with_legend, std::set<std::string>{"statuses"});
}

// Each call returns fresh values. If callers shared the catalogue, the changed title, the removed
// card and the number "70" would turn up in later calls.
TEST(HelpCardCatalogueTest, AReturnedCardCanBeChangedWithoutAffectingTheNextCall) {
  std::vector<HelpCard> cards = _empty_monitor_help_cards();
  cards[0].title = "changed";
  cards.pop_back();
  HelpCard pdf = *_empty_monitor_help_card_by_id("pdf");
  pdf.num = "70";
  EXPECT_EQ(_empty_monitor_help_cards()[0].title, "Загрузить\nRev01 / Rev02");
  EXPECT_EQ(_empty_monitor_help_cards().size(), 10u);
  EXPECT_EQ(_empty_monitor_help_card_by_id("pdf")->num, "7");
}

// The step is added to the card's index and wrapped at ten, also for steps longer than the
// catalogue. From "load" at index 0, 11 leads to index 1, "compare", and -21 to index 9, "use". In
// C++ -21 % 10 is -1, so a negative remainder has to be brought back into range. An unknown id has
// no neighbour and gives no value.
TEST(HelpCardCatalogueTest, PagingWrapsAtBothEnds) {
  struct Case {
    const char* from;
    int direction;
    std::optional<std::string> to;
  };
  const std::vector<Case> cases = {
      {"load", 1, "compare"}, {"compare", -1, "load"},   {"use", 1, "load"},
      {"load", -1, "use"},    {"key", 1, "use"},         {"load", 11, "compare"},
      {"load", -21, "use"},   {"nope", 1, std::nullopt}, {"", 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_help_card_after(c.from, c.direction), c.to) << c.from << " " << c.direction;
  }
}

// Every other icon keeps the family the caller passes in. The font depends on the icon, not on the
// card id, which serves here only to pick the expected answer.
TEST(HelpCardCatalogueTest, OnlyTheSquaredKeyNeedsTheSymbolFont) {
  for (const HelpCard& card : _empty_monitor_help_cards()) {
    EXPECT_EQ(_help_icon_family(card.icon, "Segoe UI"), card.id == "key" ? "Symbola" : "Segoe UI") << card.id;
  }
}

}  // namespace
}  // namespace zelpan
