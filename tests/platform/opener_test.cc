/*
 * Checks how paths and links get from open_path and open_link to an Opener, and how XdgOpener
 * turns a target into a child process. The path and link tests put a FakeOpener in place through
 * ScopedOpener and read back the targets it collected. The XdgOpener tests call that class
 * directly and change PATH instead, so that the program it finds is a script in a temporary folder
 * or nothing at all. PATH and the working directory belong to the whole process, so two guards
 * change them for one scope only.
 */
#include "platform/opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "support/temp_dir.h"

namespace zelpan::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_bytes;

class FakeOpener : public Opener {
 public:
  void open(const std::string& target) override { targets.push_back(target); }
  std::vector<std::string> targets;
};

class ScopedPath {
 public:
  explicit ScopedPath(const std::string& value) {
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { ::setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

class ScopedCwd {
 public:
  // old_ is set in the initialiser list, before the body changes the directory, so it holds the
  // folder to go back to.
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

TEST(OpenPathTest, EmptyPathDoesNothingAndMissingPathFails) {
  FakeOpener fake;
  ScopedOpener scoped(fake);
  open_path("");
  TempDir dir;
  EXPECT_THROW(open_path((dir / "нет такого.xlsx").string()), OpenError);
  EXPECT_TRUE(fake.targets.empty());
}

TEST(OpenPathTest, OpenerGetsTheAbsolutePath) {
  TempDir dir;
  write_bytes(dir / "-отчёт.xlsx", "x");
  write_bytes(dir / "a b.pdf", "x");
  FakeOpener fake;
  ScopedOpener scoped(fake);
  {
    ScopedCwd cwd(dir.path());
    open_path("-отчёт.xlsx");  // relative, and looking like an option
  }
  open_path((dir / "a b.pdf").string());
  ASSERT_EQ(fake.targets.size(), 2u);
  EXPECT_EQ(fake.targets[0], (dir / "-отчёт.xlsx").string());
  EXPECT_EQ(fake.targets[1], (dir / "a b.pdf").string());
}

// The real opener starts "xdg-open" from PATH with the target as its only argument and no shell; here a
// stand-in script records what it was given.
TEST(XdgOpenerTest, StartsXdgOpenWithTheTargetAsItsOnlyArgument) {
  TempDir dir;
  const fs::path record = dir / "record.txt";
  const fs::path trap = dir / "trap";
  // The script writes under a .tmp name and then renames it, so record.txt appears only when
  // complete and the polling loop below cannot read half of it.
  write_bytes(dir / "bin" / "xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" + record.string() + ".tmp\"\nmv \"" + record.string() +
                  ".tmp\" \"" + record.string() + "\"\n");
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  // A shell that evaluated this text would run the touch and leave the trap file behind.
  const std::string target = "/tmp/файл $(touch " + trap.string() + ") `id` ; a'b\"c.xlsx";
  {
    ScopedPath path((dir / "bin").string() + ":/usr/bin:/bin");
    XdgOpener opener;
    opener.open(target);
  }
  // Waits for at most 500 * 10 ms = 5 s of sleep and stops as soon as the record exists.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(record));
  EXPECT_EQ(read_file(record), "1\n" + target + "\n");
  EXPECT_FALSE(fs::exists(trap));
}

TEST(XdgOpenerTest, MissingOpenerFails) {
  TempDir dir;
  ScopedPath path(dir.path().string());
  XdgOpener opener;
  EXPECT_THROW(opener.open("/tmp"), OpenError);
}

TEST(OpenLinkTest, OnlyWebAndMailLinksReachTheOpener) {
  FakeOpener fake;
  ScopedOpener scoped(fake);
  const std::vector<std::string> opened = {"https://example.org/a?b=1", "HTTP://Example.org", "http://x.ru",
                                           "mailto:help@example.org?subject=%20&body=%0A", "MailTo:a@b"};
  for (const std::string& url : opened) EXPECT_NO_THROW(open_link(url)) << url;
  EXPECT_EQ(fake.targets, opened);

  // Other schemes, texts the opener could read as an option or a file, and links with white space or
  // control characters inside never reach it.
  const std::vector<std::string> refused = {"",
                                            "example.org",
                                            "file:///etc/passwd",
                                            "javascript:alert(1)",
                                            "ftp://example.org",
                                            "https:x",
                                            "https",
                                            "mailto:",
                                            "-https://x.org",
                                            "/usr/bin/xterm",
                                            "https://x.org/a b",
                                            "https://x.org/\x01",
                                            "mailto:a@b\nBcc:c@d",
                                            "https://x.org/\u00a0",
                                            "https://x.org/\u0085"};
  for (const std::string& url : refused) EXPECT_THROW(open_link(url), OpenError) << url;
  EXPECT_EQ(fake.targets.size(), opened.size());
}

}  // namespace
}  // namespace zelpan::platform
