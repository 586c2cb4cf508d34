// The empty-monitor overlay's ten help cards: a constant catalogue of quick-start cards, one per working
// step of the tool, in the order the strip shows them and the paging walks them. Pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelpan {

struct HelpCard {
  std::string id;            // short lower-case Latin key, unique in the catalogue
  std::string num;           // place in the catalogue, "1" to "10"
  std::string icon;          // one symbol, or the letters "X" or "PDF"
  std::string accent;        // "#rrggbb"
  std::string action;        // caption of the control the card explains; empty when none
  std::string control_kind;  // "button", "section" or "none"
  std::string title;         // two lines split by one line feed
  std::string short_text;    // the strip card's one-sentence summary (the catalogue's `short`)
  std::string body;          // paragraphs separated by an empty line
  std::string note;          // the expanded card's closing sentence
  bool status_demo = false;  // the expanded card shows the status legend ("statuses" alone)
  bool operator==(const HelpCard&) const = default;
};

// A new list of the ten cards in catalogue order; changing it leaves later calls unchanged.
std::vector<HelpCard> _empty_monitor_help_cards();
// The card whose id equals `card_id` exactly (no trimming, no case folding), or none.
std::optional<HelpCard> _empty_monitor_help_card_by_id(std::string_view card_id);
// The ids in catalogue order: "load", "compare", ..., "use".
std::vector<std::string> _empty_monitor_help_card_ids();

// The id `direction` places after `card_id` in catalogue order, wrapping at both ends (-1 from the first
// gives the last); none when `card_id` is not in the catalogue.
std::optional<std::string> _help_card_after(std::string_view card_id, int direction);

// The font family that has the glyphs of `icon`: `family` itself, except for the squared key (U+26BF),
// which the UI fonts lack and "Symbola" carries.
std::string _help_icon_family(std::string_view icon, std::string_view family);

inline constexpr const char* kSymbolFont = "Symbola";

}  // namespace zelpan
