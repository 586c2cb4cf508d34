// Helpers for the GUI tests: driving the event loop from a test, pressing widgets, the window manager's
// close request through the X server, a private X server with 24-bit colour for screenshots, screenshots,
// inspecting other processes' windows, and running the program as a child process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tk/interp.h"
#include "tk/widget.h"

namespace zelpan::testing {

// The log file of this test process: logging is set up in a folder of its own before any test runs, so
// that tests can read what was logged and never write to the user's log.
std::filesystem::path test_log_file();
// What the log file holds now.
std::string test_log();

// A new interpreter on the display of the environment, with the program's identity.
std::unique_ptr<tk::Interp> new_interp(const std::string& display = {});

// Processes events for about `ms` milliseconds.
void pump(tk::Interp& interp, int ms);

// Processes events until `done()` holds or `timeout_ms` has passed; returns done().
bool pump_until(tk::Interp& interp, const std::function<bool()>& done, int timeout_ms = 5000);

// The pointer entering the widget and pressing the left button inside it.
void click(const tk::Widget& widget);

// The window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW), sent through the X server to the
// window's outer (wrapper) window, as a window manager sends it.
void send_close_request(const tk::Window& window);

// The X window that carries a Tk top-level window's window-manager properties (Tk's wrapper, a child of
// the screen's root window).
unsigned long outer_window(const tk::Window& window);

// An X server of our own (Xvfb, 1920x1080, 24-bit colour) for this test process, started at the first
// call and stopped when the process exits; its display name (":N").
const std::string& private_display();

// A screenshot of the whole screen of `display`, saved as <build>/screenshots/<name>.png (in a run that names
// the window's font, in a folder of that font's name without blanks: screenshots/NotoSans/); returns the path.
std::filesystem::path screenshot(const std::string& display, const std::string& name);

// A connection to an X server for looking at windows of other processes.
class XProbe {
 public:
  explicit XProbe(const std::string& display);
  ~XProbe();
  XProbe(const XProbe&) = delete;
  XProbe& operator=(const XProbe&) = delete;

  // The top-level window whose title (_NET_WM_NAME) is `title`, or 0.
  unsigned long find_window(const std::string& title);
  std::pair<int, int> size(unsigned long window);
  std::pair<int, int> min_size(unsigned long window);
  // WM_CLASS: (instance name, class).
  std::pair<std::string, std::string> wm_class(unsigned long window);
  bool has_property(unsigned long window, const char* name);
  // The ancestor of `window` that is a child of the root window.
  unsigned long top_of(unsigned long window);
  void send_close_request(unsigned long window);

 private:
  void* display_;
};

// The program (or any executable) running as a child process, its output going to files.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> argv{};
    std::map<std::string, std::optional<std::string>> env{};  // nullopt removes the variable
    std::filesystem::path cwd{};
    bool close_standard_streams = false;
  };
  explicit ChildProcess(const Options& options);
  ~ChildProcess();

  // The exit code, or -1 after killing a child that ran longer than `timeout_ms` or died of a signal.
  int wait(int timeout_ms = 20000);
  std::string out() const;
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool done_ = false;
  std::filesystem::path dir_;
};

// The built executable.
std::filesystem::path program_path();

// The file a text of the injection tests tries to create; it must never exist.
std::filesystem::path trap_file();
// Texts that would run or break something if they were ever parsed as Tcl script.
std::vector<std::string> hostile_texts();

}  // namespace zelpan::testing
