/*
 * Gives GUI tests their means to drive a Tk interpreter, look at windows from outside and run
 * programs. Inside the process, pump() and click() work through the interpreter's own event loop.
 * From outside, XProbe opens a second connection to the X server, so what it reports is what other
 * clients see, and Tk's pending work must be processed first. ChildProcess spawns a program with
 * its output going to a temporary directory; screenshot() is built on it. The log directory, the
 * private X server and the trap path are one per process, made at first use.
 */
#include "support/gui/gui_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/app_logging.h"
#include "core/files.h"
#include "support/gui/window_font.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// POSIX leaves the declaration of this variable to the program; both the Xvfb child and
// ChildProcess pass it on.
extern char** environ;

namespace zelpan::testing {

namespace fs = std::filesystem;

namespace {

// The process id keeps test processes that run side by side out of each other's logs. The static
// fixes the path, so setup, reading and removal agree on it.
fs::path log_dir() {
  static const fs::path dir = fs::temp_directory_path() / ("zelpan-gui-test-log-" + std::to_string(::getpid()));
  return dir;
}

// Sets logging up before the first test and deletes the log directory after the last one. The
// error_code overload keeps a failed removal from throwing out of the teardown.
class LogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { logging_internal::setup_once(log_dir(), 2); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(log_dir(), ec);
  }
};

// Registration happens during static initialization, before the tests run. GoogleTest owns the
// object and deletes it, so nothing here may; the variable only gives the call a place to run.
[[maybe_unused]] ::testing::Environment* const g_log_environment =
    ::testing::AddGlobalTestEnvironment(new LogEnvironment);

}  // namespace

fs::path test_log_file() { return log_dir() / "app.log"; }

std::string test_log() {
  // Flushing first brings lines still held in buffers into the file; without it a test could miss
  // what it has just logged. A log file that does not exist yet reads as empty.
  logging_internal::flush_all();
  return fs::exists(test_log_file()) ? read_file(test_log_file()) : std::string();
}

std::unique_ptr<tk::Interp> new_interp(const std::string& display) {
  tk::InterpOptions options;
  options.display = display;
  return tk::Interp::create(options);
}

// Blocks in Tcl's vwait until a timer sets a variable, and events are handled meanwhile. Each call
// takes a fresh variable name, so a pump started from an event handler does not end the outer one.
// The variable is unset afterwards so that they do not pile up.
void pump(tk::Interp& interp, int ms) {
  const std::string var = "::" + interp.new_id("zelpan_pump");
  interp.after(ms, [&interp, var] { interp.set_var(var, "1"); });
  interp.call({"vwait", var});
  interp.call({"unset", var});
}

bool pump_until(tk::Interp& interp, const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock: one that already holds returns true without
  // processing events, even with a timeout of 0. The wait goes in steps of 10 ms, so it can
  // overrun the deadline by about one step.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump(interp, 10);
  }
  return true;
}

void click(const tk::Widget& widget) {
  tk::Interp& interp = widget.interp();
  // The events are generated at (5, 5) in the widget's own coordinates. No button release follows,
  // so bindings on the release do not run.
  interp.call({"event", "generate", widget.path(), "<Enter>", "-x", 5, "-y", 5});
  interp.call({"event", "generate", widget.path(), "<ButtonPress-1>", "-x", 5, "-y", 5});
}

namespace {

// Tk answers in the form display.screen, such as ":1.0", which XOpenDisplay accepts as it is.
std::string screen_of(const tk::Window& window) { return window.winfo_text("screen"); }


// Owns one Xvfb process from fork to reaping. The server picks a free display number itself and
// reports it through a pipe, so parallel runs need not agree on numbers.
class XServer {
 public:
  XServer() {
    // Everything the child needs is prepared here: after fork() it may only make async-signal-safe calls.
    std::string program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    // Takes the first PATH directory that holds an executable Xvfb; the loop condition stops the
    // search once program is set.
    for (std::string dir; std::getline(dirs, dir, ':') && program.empty();) {
      if (::access((dir + "/Xvfb").c_str(), X_OK) == 0) program = dir + "/Xvfb";
    }
    if (program.empty()) throw std::runtime_error("Xvfb not found");
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // The write end stays open across exec, and its number goes on the command line so that Xvfb
    // knows where to write the display number.
    const std::string fd = std::to_string(fds[1]);
    const char* const argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                                nullptr};
    // Remembered before the fork so that the child can tell whether its parent is still there.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl took effect, no death signal would ever arrive and the
      // server would be left running. A changed parent id shows that case.
      if (::getppid() != parent) ::_exit(1);
      ::close(fds[0]);
      // The server's standard streams go to /dev/null, which keeps its messages out of the test
      // output.
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execve(program.c_str(), const_cast<char* const*>(argv), environ);
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so a child that dies early gives end of file here
    // instead of a full wait. The 15 seconds apply to each byte, and a newline ends the number:
    // "99\n" becomes ":99".
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, 15000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    // Nothing was read: the exec failed, the server quit, or the time ran out.
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    name_ = ":" + number;
  }
  ~XServer() {
    // Waiting after the signal reaps the child and lets the server finish its own shutdown before
    // this process goes on.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Polls every 10 ms without blocking. Returns 1 when the child has ended and status is filled in,
// 0 when the time is up and it still runs, and -1 when waitpid fails, which leaves status as it
// was.
int wait_for(pid_t pid, int timeout_ms, int& status) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return 1;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() > end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

unsigned long outer_window(const tk::Window& window) {
  // Tk puts off creating and mapping windows until it is idle; update() carries that out, so the
  // probe's separate connection finds the finished window tree.
  window.interp().update();
  XProbe probe(screen_of(window));
  // Tk gives the window id as hexadecimal text with a 0x prefix, which stoul accepts in base 16.
  return probe.top_of(std::stoul(window.winfo_text("id"), nullptr, 16));
}

void send_close_request(const tk::Window& window) {
  const unsigned long outer = outer_window(window);
  XProbe probe(screen_of(window));
  probe.send_close_request(outer);
}

const std::string& private_display() {
  // The static starts the server once, even with several callers, and stops it at process exit;
  // the returned reference stays valid until then.
  static XServer server;
  return server.name();
}

fs::path screenshot(const std::string& display, const std::string& name) {
  fs::path dir = fs::path(ZELPAN_BINARY_DIR) / "screenshots";
  // A run in a named font keeps its screenshots apart from the other runs'.
  if (std::string font = named_window_font(); !font.empty()) {
    // Blanks are dropped from the folder name: "Noto Sans" becomes "NotoSans".
    font.erase(std::remove(font.begin(), font.end(), ' '), font.end());
    dir /= font;
  }
  fs::create_directories(dir);
  const fs::path file = dir / (name + ".png");
  // A picture from an earlier run must not pass for this one's if the capture fails. Removing a
  // file that is not there is no error.
  fs::remove(file);
  ChildProcess import({.argv = {"import", "-display", display, "-window", "root", file.string()}});
  // A timeout or a death by signal comes back as -1 and lands here too. The error text is read
  // while the child object lives, since its destructor deletes the output files.
  if (import.wait(20000) != 0) throw std::runtime_error("import failed: " + import.err());
  return file;
}

// ---- XProbe ----

XProbe::XProbe(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  // Throwing here means the destructor does not run, so XCloseDisplay never gets a null display.
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
}

XProbe::~XProbe() { XCloseDisplay(static_cast<Display*>(display_)); }

// Looks only at direct children of the root window and wants the exact title; the first match in
// the server's order wins.
unsigned long XProbe::find_window(const std::string& title) {
  Display* d = static_cast<Display*>(display_);
  // False makes the server create the atom if it does not exist yet, so the result is usable even
  // before a program has set such a title.
  const Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  ::Window root_return = 0, parent_return = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root_return, &parent_return, &children, &count)) return 0;
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 16384 bytes of title are read. The property is
    // requested as UTF8_STRING and left in place, and a returned buffer must be freed whether or
    // not it matches.
    if (XGetWindowProperty(d, children[i], net_name, 0, 4096, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      if (std::string(reinterpret_cast<char*>(data), items) == title) found = children[i];
      XFree(data);
    }
  }
  if (children) XFree(children);
  return found;
}

std::pair<int, int> XProbe::size(unsigned long window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(static_cast<Display*>(display_), window, &attributes);
  return {attributes.width, attributes.height};
}

std::pair<int, int> XProbe::min_size(unsigned long window) {
  XSizeHints hints{};
  long supplied = 0;
  // The minimum fields mean something only when PMinSize is set; without the hints or that flag
  // the answer is {0, 0}.
  if (!XGetWMNormalHints(static_cast<Display*>(display_), window, &hints, &supplied) || !(hints.flags & PMinSize)) {
    return {0, 0};
  }
  return {hints.min_width, hints.min_height};
}

std::pair<std::string, std::string> XProbe::wm_class(unsigned long window) {
  XClassHint hint{};
  if (!XGetClassHint(static_cast<Display*>(display_), window, &hint)) return {};
  // Xlib allocates both names, so they are copied into strings before being freed. A missing one
  // becomes an empty string.
  std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

bool XProbe::has_property(unsigned long window, const char* name) {
  Display* d = static_cast<Display*>(display_);
  int count = 0;
  // A window without properties gives null and a count of 0; the loop then does nothing and the
  // answer is false.
  Atom* atoms = XListProperties(d, window, &count);
  const Atom wanted = XInternAtom(d, name, False);
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || atoms[i] == wanted;
  if (atoms) XFree(atoms);
  return found;
}

// Climbs parent by parent: for a window 30 inside 20 inside 10 inside the root, the result is 10.
// The root itself has parent 0 and is returned unchanged, and a failed query ends the climb where
// it stands.
unsigned long XProbe::top_of(unsigned long window) {
  Display* d = static_cast<Display*>(display_);
  ::Window current = window;
  while (true) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, current, &root, &parent, &children, &count)) return current;
    if (children) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

void XProbe::send_close_request(unsigned long window) {
  Display* d = static_cast<Display*>(display_);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 means the data is passed as an array of long, even where long has 64 bits.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever events it selected. The flush sends it without waiting for a reaction, so a test must
  // still process events to see the effect.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

// ---- ChildProcess ----

ChildProcess::ChildProcess(const Options& options) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/zelpan-child-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;

  // The map starts as a copy of this process's environment, split at the first '=' so that values
  // may contain more of them: "A=b=c" gives A the value "b=c". The options then replace or remove
  // entries.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  // These pointers lead into env_strings, which must be complete by now: growing it later could
  // move the strings. The same holds for args and argv below.
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With the streams closed no output files are created, so out() and err() return empty strings.
  if (options.close_standard_streams) {
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The change of directory is the last action, and the output paths are absolute, so cwd does not
  // affect where output goes.
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  // Needs at least one entry in options.argv. The call returns the error number itself rather than
  // setting errno, hence strerror(rc).
  const int rc = ::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + options.argv[0] + ": " + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
  // A child nobody waited for is killed and reaped before its directory goes, so it cannot write
  // there during the removal.
  if (!done_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

// The first call settles the result and later calls decode the stored status without waiting
// again. If waitpid fails, status_ keeps its initial -1, which does not count as a normal exit, so
// the answer is -1.
int ChildProcess::wait(int timeout_ms) {
  if (!done_) {
    const int r = wait_for(pid_, timeout_ms, status_);
    if (r == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      done_ = true;
      return -1;
    }
    done_ = true;
  }
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string ChildProcess::out() const { return fs::exists(dir_ / "out") ? read_file(dir_ / "out") : ""; }
std::string ChildProcess::err() const { return fs::exists(dir_ / "err") ? read_file(dir_ / "err") : ""; }

fs::path program_path() { return fs::path(ZELPAN_BINARY_DIR) / "zelpan-trv"; }

// Fixed for the process, so the path written into the hostile texts is the one a test checks
// afterwards.
fs::path trap_file() {
  static const fs::path path = fs::temp_directory_path() / ("zelpan-trap-" + std::to_string(::getpid()));
  return path;
}

// Covers Tcl's command and variable substitution, unbalanced braces and quotes, the backslash, the
// command separator and the % fields of bindings, then blanks at the edges, line breaks and the
// empty text. Two of the texts would create the trap file if evaluated.
std::vector<std::string> hostile_texts() {
  const std::string trap = trap_file().string();
  return {
      "[exec touch " + trap + "]",
      "{",
      "}",
      "\"",
      "$x",
      "${x}",
      "\\",
      "a;b",
      "[set x]",
      "%W %x",
      "Лист \"КМД\" {ревизия} $x [exec touch " + trap + "] ё",
      "  пробелы по краям  ",
      "строка 1\nстрока 2\tтаб",
      "",
  };
}

}  // namespace zelpan::testing
