/*
 * Checks two text builders for a loaded revision: one that folds load messages into a single
 * dialog (title and body) or none, and one that writes the status line. Both are called directly
 * with plain values and compared with the full expected text, so a changed space or line break
 * fails. The cases share no state.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "view/revision_texts.h"

namespace zelpan {
namespace {

TEST(LoadWarningsTest, MessagesBecomeOneDialogOrNone) {
  using Warning = std::optional<std::pair<std::string, std::string>>;
  const std::string notice = "Rev01: Профиль определён НЕУВЕРЕННО (КМ/КМД)";
  const std::string key_check =
      " Загружена, тип ведомости определён системой.\n\nСистема выбрала профиль: КМ/КМД.\n"
      "Данные ревизии прочитаны, перед сверкой перепроверьте выбранный системой ключ.";
  std::vector<std::string> fourteen;
  for (int i = 1; i <= 13; ++i) fourteen.push_back("Rev01: строка " + std::to_string(i));
  fourteen.insert(fourteen.begin() + 2, notice);
  std::vector<std::string> first_ten(fourteen.begin(), fourteen.begin() + 2);
  first_ten.insert(first_ten.end(), fourteen.begin() + 3, fourteen.begin() + 11);
  EXPECT_EQ(_format_load_warnings(fourteen, "Rev01", "КМ/КМД"),
            Warning({"Предупреждения при загрузке", join(first_ten, "\n")}));
  EXPECT_EQ(_format_load_warnings({"a", notice}, "Rev01", "КМ/КМД"),
            Warning({"Предупреждения при загрузке", "a\n" + notice}));
  EXPECT_EQ(_format_load_warnings({" ", "\t\n", ""}, "Rev01", "КМ/КМД"), std::nullopt);
  EXPECT_EQ(_format_load_warnings({}, "Rev01"), std::nullopt);
  // With blanks ignored the notice stands alone, which selects the other title and body.
  EXPECT_EQ(_format_load_warnings({notice, " "}, "Rev01", "КМ/КМД"),
            Warning({"Проверьте выбранный системой ключ", "Rev01" + key_check}));
  // Without a name and a profile, "Файл" and "выбранный профиль" fill their places.
  const Warning unnamed = _format_load_warnings({notice});
  ASSERT_TRUE(unnamed);
  EXPECT_TRUE(unnamed->second.starts_with("Файл Загружена")) << unnamed->second;
  EXPECT_NE(unnamed->second.find("Система выбрала профиль: выбранный профиль.\n"), std::string::npos);
}

TEST(RevisionStatusTest, TheTextFollowsCountProfileAndConfidence) {
  const std::optional<std::string> km = "КМ/КМД — Стальные конструкции";
  EXPECT_EQ(_revision_status_text(120, km, "high"), "✅ Загружено: 120 марок | КМ/КМД — Стальные конструкции");
  EXPECT_EQ(_revision_status_text(120, km, "low"),
            "✅ Загружено: 120 марок | КМ/КМД — Стальные конструкции ⚠");
  // "legacy" as profile and confidence leaves only the count.
  EXPECT_EQ(_revision_status_text(5, "legacy", "legacy"), "✅ Загружено: 5 марок");
  EXPECT_EQ(_revision_status_text(5, "", "low"), "✅ Загружено: 5 марок");  // no name, no mark
  EXPECT_EQ(_revision_status_text(12, "generic", "generic"), "⚙ Загружено (ручной режим): 12 строк");
  EXPECT_EQ(_revision_status_text(3, "auto", "high"), "✅ Загружено: 3 марок | auto");
}

}  // namespace
}  // namespace zelpan
