// Widget handles over the bridge. A Widget is a light value (interpreter and window path); it owns
// nothing, and Tk keeps the window until it is destroyed (destroying a window destroys its children).
// Every operation is a Tcl command with the widget's path as its first word and each value a separate
// argument. Window adds the window-manager operations of a top-level window (the root or a toplevel).
//
// REQUIRES: the Interp outlives the handles that are used; the event-loop thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace zelpan::tk {

class Widget {
 public:
  Widget() = default;
  Widget(Interp& interp, std::string path) : interp_(&interp), path_(std::move(path)) {}

  bool empty() const { return interp_ == nullptr; }
  Interp& interp() const { return *interp_; }
  const std::string& path() const { return path_; }

  // Creates a child window of the given Tk kind ("frame", "label", "canvas", "ttk::treeview", ...) with a
  // generated path. Throws TclError (an option the kind does not know, for example).
  Widget create(std::string_view kind, const Options& options = {}, std::string_view prefix = "w") const;

  // `path subcommand args...`
  Obj call(std::string_view subcommand, std::initializer_list<Arg> args = {}) const;
  void configure(const Options& options) const;
  Obj cget(std::string_view option) const;

  // Geometry managers: `pack path options...` and so on.
  void pack(const Options& options = {}) const;
  void grid(const Options& options = {}) const;
  void place(const Options& options = {}) const;
  void grid_columnconfigure(int index, const Options& options) const;
  void grid_rowconfigure(int index, const Options& options) const;
  // `pack propagate path 0|1` and `grid propagate path 0|1`.
  void pack_propagate(bool on) const;
  void grid_propagate(bool on) const;

  // Binds an event sequence of this window to a handler that goes with the window (Interp::bind).
  void bind(std::string_view sequence, Handler handler, std::initializer_list<std::string_view> percent_codes = {},
            bool add = false) const;
  void bind(std::string_view sequence, std::function<void()> fn, bool add = false) const;

  // `winfo what path` as a number or as text.
  long long winfo(std::string_view what) const;
  std::string winfo_text(std::string_view what) const;
  // True while the window exists (false for an empty handle or a deleted interpreter).
  bool exists() const;
  // Destroys the window and its children; a window that is gone already is ignored.
  void destroy() const;
  void focus() const;

 private:
  Interp* interp_ = nullptr;
  std::string path_;
};

// A top-level window: the root "." or a toplevel.
class Window : public Widget {
 public:
  Window() = default;
  Window(Interp& interp, std::string path) : Widget(interp, std::move(path)) {}
  explicit Window(const Widget& widget) : Widget(widget) {}

  // A new toplevel window under `parent`, of the program's window class, with the given options.
  static Window create_toplevel(const Widget& parent, const Options& options = {});

  // `wm what path args...`
  Obj wm(std::string_view what, std::initializer_list<Arg> args = {}) const;
  void title(std::string_view text) const;
  std::string title() const;
  void geometry(std::string_view value) const;
  std::string geometry() const;
  void minsize(int width, int height) const;
  void resizable(bool width, bool height) const;
  // Sets a window-manager attribute ("-topmost", "-zoomed", ...).
  void attribute(std::string_view name, const Arg& value) const;
  Obj attribute(std::string_view name) const;
  void transient(const Widget& master) const;
  // Runs `fn` on the window-manager protocol message (such as "WM_DELETE_WINDOW") instead of Tk's default.
  void protocol(std::string_view name, std::function<void()> fn) const;
  // Local input grab on this window; false when Tk refuses it.
  bool grab() const;
  void grab_release() const;
  void focus_force() const;
};

// Sets one option of a widget for a cosmetic step ("-state", "-text"): `configure`, and `config` where a
// widget answers only to that; false when neither took it. An empty handle or a widget that is gone does
// nothing and gives false.
bool set_option_quietly(const Widget& widget, std::string_view option, const Arg& value);

// An option's value as text, "" when it cannot be read (an empty handle, a widget that is gone).
std::string option_text(const Widget& widget, std::string_view option);

// A Tk styled button (ttk::button) under `parent` whose command runs `command`; the command goes with the
// button. Throws TclError for an option the kind does not know.
Widget ttk_button(const Widget& parent, const Options& options, std::function<void()> command,
                  std::string_view prefix = "btn");

}  // namespace zelpan::tk
