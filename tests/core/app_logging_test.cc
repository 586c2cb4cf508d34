#include "core/app_logging.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/files.h"
#include "core/regex.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Each case runs in a forked child: the service is set up once per process, as in the program.
template <class F>
int in_child(F&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The parent may have set logging up already (all tests in one process): start afresh.
    logging_internal::reset_for_tests();
    int rc = 1;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p) { return fs::exists(p) ? read_file(p) : std::string(); }

TEST(AppLoggingTest, LineFormatAndLevelsPerHandler) {
  TempDir dir;
  const auto err_path = dir / "stderr.txt";
  ASSERT_EQ(in_child([&] {
              const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              logging_internal::setup_once(dir / "logs", err_fd);
              auto log = get_logger("comparator.bom_comparator");
              log->info("x");
              log->debug("debug only");
              log->warn("both");
              get_logger("zelpan.ui.main_window")->critical("crit");
              return get_logger("comparator.bom_comparator") == log ? 0 : 2;
            }),
            0);
  const std::string file = slurp(dir / "logs/app.log");
  const std::string err = slurp(err_path);
  EXPECT_TRUE(Regex(R"(^[0-9]{4}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] \[INFO   \] zelpan\.[a-z_.]+ — x$)",
                    Regex::kMultiline)
                  .contains_match(file))
      << file;
  EXPECT_NE(file.find("[DEBUG  ] zelpan.comparator.bom_comparator — debug only\n"), std::string::npos);
  EXPECT_NE(file.find("[WARNING] zelpan.comparator.bom_comparator — both\n"), std::string::npos);
  EXPECT_NE(file.find("[CRITICAL] zelpan.ui.main_window — crit\n"), std::string::npos);
  EXPECT_EQ(err.find("debug only"), std::string::npos);
  EXPECT_EQ(err.find(" — x\n"), std::string::npos);
  EXPECT_NE(err.find("[WARNING] zelpan.comparator.bom_comparator — both\n"), std::string::npos);
  // Each record once in the file.
  EXPECT_EQ(file.find("both"), file.rfind("both"));
}

TEST(AppLoggingTest, NamesAndTheUnnamedLogger) {
  TempDir dir;
  ASSERT_EQ(in_child([&] {
              logging_internal::setup_once(dir / "logs", 2);
              if (get_logger("ui.main_window")->name() != "zelpan.ui.main_window") return 2;
              if (get_logger("zelpan")->name() != "zelpan") return 3;
              if (get_logger("zelpanx")->name() != "zelpanx") return 4;
              if (!get_logger("")->sinks().empty()) return 5;
              return 0;
            }),
            0);
}

TEST(AppLoggingTest, RotationKeepsThreeBackupsAndLosesNothingAcrossProcesses) {
  TempDir dir;
  const std::size_t max_bytes = 4000;
  // Two processes write to the same file with a small limit; every line must land in some file.
  auto writer = [&](const char* tag) {
    return in_child([&] {
      logging_internal::setup_once(dir / "logs", 2, max_bytes);
      auto log = get_logger("t");
      for (int i = 0; i < 150; ++i) log->info("{} {:03d}", tag, i);
      return 0;
    });
  };
  const pid_t a = ::fork();
  if (a == 0) ::_exit(writer("A"));
  const int rb = writer("B");
  int status = 0;
  ::waitpid(a, &status, 0);
  ASSERT_EQ(rb, 0);
  std::string all;
  int files = 0;
  for (const char* name : {"app.log", "app.log.1", "app.log.2", "app.log.3", "app.log.4"}) {
    const auto p = dir / "logs" / name;
    if (!fs::exists(p)) continue;
    ++files;
    EXPECT_LT(fs::file_size(p), max_bytes) << name;
    all += slurp(p);
  }
  EXPECT_EQ(files, 4);  // app.log and three backups; nothing more
  EXPECT_FALSE(fs::exists(dir / "logs/app.log.4"));
  // 300 lines of about 49 bytes fit in the four files: every line of both writers is kept, once.
  for (const char* tag : {"A", "B"}) {
    for (int i = 0; i < 150; ++i) {
      const std::string line = fmt::format(" — {} {:03d}\n", tag, i);
      const auto at = all.find(line);
      EXPECT_NE(at, std::string::npos) << tag << " " << i;
      EXPECT_EQ(at, all.rfind(line)) << tag << " " << i;
    }
  }
}

TEST(AppLoggingTest, UnwritableHomeStillLogsToStandardError) {
  TempDir dir;
  const auto home = dir / "home";
  fs::create_directories(home);
  fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
  const auto err_path = dir / "stderr.txt";
  ASSERT_EQ(in_child([&] {
              const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              // A file in the way of the log folder fails the same way for root, who ignores permissions.
              testing::write_bytes(home / "blocked", "");
              logging_internal::setup_once(home / "blocked" / "logs", err_fd);
              get_logger("x")->error("still here");
              return 0;
            }),
            0);
  EXPECT_NE(slurp(err_path).find("[ERROR  ] zelpan.x — still here"), std::string::npos);
}

}  // namespace
}  // namespace zelpan
