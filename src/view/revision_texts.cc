/*
 * Turns the outcome of a load into its texts. _format_load_warnings cleans the messages through
 * trimmed_messages, splits them by the low-confidence notice and picks one of two dialogs, or
 * none. _revision_status_text stands apart and makes the row's status from the count, the profile
 * and the confidence.
 */
#include "view/revision_texts.h"

#include "core/text.h"

namespace zelpan {

namespace {

// Must stay in lower case, because it is looked for in the lowered message.
constexpr std::string_view kLowConfidenceNotice = "профиль определён неуверенно";
constexpr std::size_t kMaxWarningLines = 10;

}  // namespace

std::vector<std::string> trimmed_messages(const std::vector<std::string>& errors) {
  std::vector<std::string> out;
  for (const std::string& e : errors) {
    std::string t(trim(e));
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> _format_load_warnings(
    const std::vector<std::string>& errors, std::string_view revision_name, std::string_view profile_name) {
  const std::vector<std::string> messages = trimmed_messages(errors);
  if (messages.empty()) return std::nullopt;
  std::vector<std::string> notices;
  std::vector<std::string> others;
  for (const std::string& m : messages) {
    (contains(to_lower(m), kLowConfidenceNotice) ? notices : others).push_back(m);
  }
  if (others.empty()) {
    // The notices alone: the profile was chosen by the system; the user should check the key it chose.
    return std::make_pair(
        std::string("Проверьте выбранный системой ключ"),
        (revision_name.empty() ? std::string("Файл") : std::string(revision_name)) +
            " Загружена, тип ведомости определён системой.\n\nСистема выбрала профиль: " +
            (profile_name.empty() ? std::string("выбранный профиль") : std::string(profile_name)) +
            ".\nДанные ревизии прочитаны, перед сверкой перепроверьте выбранный системой ключ.");
  }
  std::vector<std::string> lines = std::move(others);
  lines.insert(lines.end(), notices.begin(), notices.end());
  // Notices stand last, so the cut drops them first: 9 others and 3 notices leave 9 and 1, and 12
  // others leave no notice.
  if (lines.size() > kMaxWarningLines) lines.resize(kMaxWarningLines);
  return std::make_pair(std::string("Предупреждения при загрузке"), join(lines, "\n"));
}

std::string _revision_status_text(std::size_t count, const std::optional<std::string>& profile_name,
                                              std::string_view confidence) {
  // This mode ends here, so neither a profile name nor the ⚠ is added to it.
  if (confidence == "generic") return "⚙ Загружено (ручной режим): " + std::to_string(count) + " строк";
  std::string text = "✅ Загружено: " + std::to_string(count) + " марок";
  if (profile_name && !profile_name->empty() && *profile_name != "legacy") {
    text += " | " + *profile_name;
    // Nested under the name: low confidence with no name, or with "legacy", shows no ⚠.
    if (confidence == "low") text += " ⚠";
  }
  return text;
}

}  // namespace zelpan
