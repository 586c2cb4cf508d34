#include "tk/file_dialogs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/gui/gui_support.h"
#include "support/gui/window_probes.h"

namespace zelpan::tk {
namespace {

// Tk's own save dialog speaks the program's language: its labels and buttons come from Tk's Russian
// catalog, with "Папка" for a directory as everywhere else on the desktop. The dialog is read while it is
// open and then cancelled.
TEST(FileDialogTest, TksOwnDialogSpeaksRussian) {
  auto interp = testing::new_interp();
  const Window root(*interp, ".");
  std::set<std::string> texts;
  bool cancelled = false;
  interp->after(300, [&] {
    const Widget dialog(*interp, ".__tk_filedialog");
    if (!dialog.exists()) return;
    Widget cancel;
    for (const Widget& w : testing::descendants(dialog)) {
      const std::string text = testing::shown_text(w);
      if (text.empty()) continue;
      texts.insert(text);
      if (text == "Отмена") cancel = w;
    }
    if (!cancel.empty()) {
      interp->call({cancel.path(), "invoke"});
      cancelled = true;
    }
  });
  EXPECT_EQ(ask_save_filename(root, "Сохранить отчет", {{"Excel files", {"*.xlsx"}}}, "BOM_Compare_Result.xlsx", ".xlsx"),
            "");
  ASSERT_TRUE(cancelled);
  for (const char* expected : {"Папка:", "Имя файла:", "Тип файлов:", "Сохранить", "Отмена"}) {
    EXPECT_EQ(texts.count(expected), 1u) << expected;
  }
  for (const char* english : {"Directory:", "File name:", "Save", "Cancel"}) {
    EXPECT_EQ(texts.count(english), 0u) << english;
  }
}

}  // namespace
}  // namespace zelpan::tk
