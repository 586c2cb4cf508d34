// Opening a file with the application the desktop associates with it, through a small interface so that
// tests can put a fake in place of the desktop. The real opener starts "xdg-open" with the target as its
// one argument (no shell) and does not wait for it. Used on the event-loop thread; the opener in use is
// process-wide and replaced only by tests.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zelpan::platform {

class OpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Opener {
 public:
  virtual ~Opener() = default;
  // Hands `target` to the desktop and returns at once. Throws OpenError when that cannot be started.
  virtual void open(const std::string& target) = 0;
};

// posix_spawnp("xdg-open", {"xdg-open", target}) with every descriptor above 2 closed in the child; the
// child is reaped by a detached thread, so no zombie stays behind and the caller never waits.
class XdgOpener final : public Opener {
 public:
  void open(const std::string& target) override;
};

// The opener in use: an XdgOpener unless a ScopedOpener has replaced it.
Opener& current_opener();

// Puts `fake` in place of the process's opener until the object goes. Not nestable across threads.
class ScopedOpener {
 public:
  explicit ScopedOpener(Opener& fake);
  ~ScopedOpener();
  ScopedOpener(const ScopedOpener&) = delete;
  ScopedOpener& operator=(const ScopedOpener&) = delete;

 private:
  Opener* previous_;
};

// Opens a web page or a mail link with the desktop's handler. Only "http://", "https://" and "mailto:" links
// are opened (scheme in any letter case); any other text, and a link holding white space or control
// characters, throws OpenError before anything is started.
void open_link(std::string_view url);

// Opens a file or folder with its associated application. An empty path does nothing. The path is made
// absolute first (so it can never be read as an option of the opener). Throws OpenError when nothing
// exists at the path or the opener cannot be started.
void open_path(std::string_view path);

}  // namespace zelpan::platform
