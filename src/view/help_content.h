// What the F1 help window says: its section cards and the monitor's statuses. Plain data; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelpan {

struct HelpSection {
  std::string title;
  std::string accent;  // colour of the card's bar
  std::string body;
};

struct HelpStatusItem {
  std::string title;
  std::string description;
  std::string colour;
};

// The eight section cards in reading order; two of them take the window's accent and border colours.
std::vector<HelpSection> _help_sections(std::string_view accent, std::string_view border);
// The four monitor statuses in the order the monitor sorts them.
std::vector<HelpStatusItem> _help_status_items();

// The hint under the cards.
inline constexpr std::string_view kHelpHint = "F1 — открыть справку в любой момент работы на главном мониторе.";

}  // namespace zelpan
