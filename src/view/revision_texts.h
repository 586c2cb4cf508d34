// The texts a load shows: the warning dialog for a read's messages and the revision row's status.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelpan {

// A reader's messages trimmed, without the empty ones, in their order.
std::vector<std::string> trimmed_messages(const std::vector<std::string>& errors);

// The warning dialog for a read's messages as (title, text): none when no message is left after
// trimming; the low-confidence notice alone gives "Проверьте выбранный системой ключ"; otherwise
// "Предупреждения при загрузке" with at most the first 10 messages, the others before the low-confidence
// notices.
std::optional<std::pair<std::string, std::string>> _format_load_warnings(const std::vector<std::string>& errors,
                                                                         std::string_view revision_name = {},
                                                                         std::string_view profile_name = {});

// The row's status text after a successful read of `count` items.
std::string _revision_status_text(std::size_t count, const std::optional<std::string>& profile_name,
                                  std::string_view confidence);

}  // namespace zelpan
