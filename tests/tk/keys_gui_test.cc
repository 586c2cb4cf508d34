#include "tk/keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/gui/gui_support.h"
#include "tk/widget.h"

namespace zelpan::tk {
namespace {

using testing::new_interp;

TEST(EditKeysTest, TheDisplaysEditKeysAreFoundAndDistinct) {
  auto interp = new_interp();
  const EditKeyCodes keys = edit_key_codes(*interp);
  const std::vector<int> codes = {keys.select_all, keys.copy, keys.paste, keys.cut};
  for (const int code : codes) EXPECT_GT(code, 0);
  EXPECT_EQ(std::set<int>(codes.begin(), codes.end()).size(), codes.size());
  EXPECT_EQ(keycode_of_keysym(*interp, "c"), keys.copy);
  EXPECT_EQ(keycode_of_keysym(*interp, "x"), keys.cut);
}

// The code found is the one Tk reports for the key in its events (%k), which is what shortcut handlers
// will compare, whatever keysym the current layout gives the key.
TEST(EditKeysTest, AControlKeyEventCarriesTheFoundCode) {
  auto interp = new_interp();
  const Widget root = interp->root();
  interp->update();
  std::vector<std::string> seen;
  root.bind(
      "<Control-KeyPress>",
      [&](CallArgs& args) {
        seen = {args.text(0), args.text(1)};
        return Flow::kContinue;
      },
      {"%k", "%K"});
  const EditKeyCodes keys = edit_key_codes(*interp);
  for (const int code : {keys.select_all, keys.copy, keys.paste, keys.cut}) {
    SCOPED_TRACE(code);
    seen.clear();
    // Tk hands key events to the focus window only, and other programs on the display may take the
    // focus: it is asked for again until the key arrives.
    testing::pump_until(*interp, [&] {
      interp->call({"focus", "-force", root.path()});
      interp->call({"event", "generate", root.path(), "<KeyPress>", "-keycode", code, "-state", 4});
      return !seen.empty();
    }, 2000);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::to_string(code));
    EXPECT_EQ(keycode_of_keysym(*interp, seen[1]), code) << seen[1];
  }
}

TEST(EditKeysTest, NamesThatAreNoKeysymGiveNone) {
  auto interp = new_interp();
  for (const std::string& name : {std::string(), std::string("NoSuchKeysym"), std::string("c\0x", 3),
                                   std::string("Control-c"), std::string("<KeyPress-c>")}) {
    EXPECT_EQ(keycode_of_keysym(*interp, name), std::nullopt) << name;
  }
}

TEST(EditKeysTest, NoCodesOnceTheRootWindowIsGone) {
  auto interp = new_interp();
  interp->root().destroy();
  EXPECT_EQ(keycode_of_keysym(*interp, "c"), std::nullopt);
  const EditKeyCodes keys = edit_key_codes(*interp);
  EXPECT_EQ(keys.copy, -1);
  EXPECT_EQ(keys.select_all, -1);
}

}  // namespace
}  // namespace zelpan::tk
