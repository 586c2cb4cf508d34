/*
 * Turns method calls into Tcl commands, built as lists with one Obj per word, so a value with
 * spaces or brackets stays one word without quoting. A handle holds an interpreter and a path;
 * creation asks the interpreter for a new path, runs the Tk command and only then returns the
 * handle. Callbacks are first registered with the interpreter, which is also given the widget's
 * path. Where a widget or option may be absent, try_call turns the failure into a false or empty
 * result.
 */
#include "tk/widget.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/app_identity.h"
#include "tk/focus_repair.h"

namespace zelpan::tk {

namespace {

// Adds a name word and a value word per option, in the given order; Tk applies them left to right,
// so a repeated option takes its last value.
void append_options(std::vector<Obj>& words, const Options& options) {
  for (const Option& option : options) {
    words.push_back(Obj::text(option.name));
    words.push_back(option.value.obj());
  }
}

}  // namespace

Arg::Arg(const Widget& widget) : obj_(Obj::text(widget.path())) {}

// `kind` is the Tcl command itself: "ttk::button" with {"-text", "OK"} runs `ttk::button <path>
// -text OK`.
Widget Widget::create(std::string_view kind, const Options& options, std::string_view prefix) const {
  const std::string path = interp_->new_path(path_, prefix);
  std::vector<Obj> words = {Obj::text(kind), Obj::text(path)};
  append_options(words, options);
  interp_->call(words);
  return Widget(*interp_, path);
}

Obj Widget::call(std::string_view subcommand, std::initializer_list<Arg> args) const {
  std::vector<Obj> words = {Obj::text(path_), Obj::text(subcommand)};
  for (const Arg& arg : args) words.push_back(arg.obj());
  return interp_->call(words);
}

void Widget::configure(const Options& options) const {
  // Without options, Tk's configure is a query that lists every option, so there is nothing to
  // run.
  if (options.empty()) return;
  std::vector<Obj> words = {Obj::text(path_), Obj::text("configure")};
  append_options(words, options);
  interp_->call(words);
}

Obj Widget::cget(std::string_view option) const { return call("cget", {option}); }

namespace {

void manage(const Widget& w, std::string_view manager, const Options& options) {
  std::vector<Obj> words = {Obj::text(manager), Obj::text(w.path())};
  append_options(words, options);
  w.interp().call(words);
}

// Here `w` is the container, not a gridded child: index 1 with {"-weight", 1} runs `grid
// columnconfigure <path> 1 -weight 1`.
void manage_slot(const Widget& w, std::string_view what, int index, const Options& options) {
  std::vector<Obj> words = {Obj::text("grid"), Obj::text(what), Obj::text(w.path()), Obj::integer(index)};
  append_options(words, options);
  w.interp().call(words);
}

}  // namespace

void Widget::pack(const Options& options) const { manage(*this, "pack", options); }
void Widget::grid(const Options& options) const { manage(*this, "grid", options); }
void Widget::place(const Options& options) const { manage(*this, "place", options); }

void Widget::grid_columnconfigure(int index, const Options& options) const {
  manage_slot(*this, "columnconfigure", index, options);
}

void Widget::grid_rowconfigure(int index, const Options& options) const {
  manage_slot(*this, "rowconfigure", index, options);
}

// Off makes the container keep its own requested size instead of fitting its packed children.
void Widget::pack_propagate(bool on) const { interp_->call({"pack", "propagate", path_, on}); }
void Widget::grid_propagate(bool on) const { interp_->call({"grid", "propagate", path_, on}); }

void Widget::bind(std::string_view sequence, Handler handler, std::initializer_list<std::string_view> percent_codes,
                  bool add) const {
  interp_->bind(path_, sequence, std::move(handler), percent_codes, add, path_);
}

// The wrapper asks for no percent codes and returns kContinue every time; a binding that needs
// event details or another flow must use the Handler overload.
void Widget::bind(std::string_view sequence, std::function<void()> fn, bool add) const {
  bind(
      sequence,
      [fn = std::move(fn)](CallArgs&) {
        fn();
        return Flow::kContinue;
      },
      {}, add);
}

// For numeric answers only. Tk reports a width and height of 1 until the widget has been laid out.
long long Widget::winfo(std::string_view what) const { return interp_->call({"winfo", what, path_}).as_int(); }

std::string Widget::winfo_text(std::string_view what) const { return interp_->call({"winfo", what, path_}).str(); }

bool Widget::exists() const {
  if (interp_ == nullptr) return false;
  // Tk answers 0 for an unknown path, but the command itself fails once the application is
  // destroyed; that too reads as false.
  const std::optional<Obj> result = interp_->try_call({"winfo", "exists", path_});
  return result && result->str() == "1";
}

void Widget::destroy() const {
  if (interp_ != nullptr) interp_->try_call({"destroy", path_});
}

void Widget::focus() const { interp_->call({"focus", path_}); }

// The class is passed at creation because Tk does not let a toplevel's -class change later.
Window Window::create_toplevel(const Widget& parent, const Options& options) {
  Interp& interp = parent.interp();
  const std::string path = interp.new_path(parent.path(), "top");
  std::vector<Obj> words = {Obj::text("toplevel"), Obj::text(path), Obj::text("-class"),
                            Obj::text(platform::kAppName)};
  append_options(words, options);
  interp.call(words);
  return Window(interp, path);
}

// The subcommand comes before the path, unlike in Widget::call. With an argument wm usually sets
// and without one it reads: `wm title <path> Log` against `wm title <path>`.
Obj Window::wm(std::string_view what, std::initializer_list<Arg> args) const {
  std::vector<Obj> words = {Obj::text("wm"), Obj::text(what), Obj::text(path())};
  for (const Arg& arg : args) words.push_back(arg.obj());
  return interp().call(words);
}

void Window::title(std::string_view text) const { wm("title", {text}); }
std::string Window::title() const { return wm("title").str(); }
void Window::geometry(std::string_view value) const { wm("geometry", {value}); }
std::string Window::geometry() const { return wm("geometry").str(); }
void Window::minsize(int width, int height) const { wm("minsize", {width, height}); }
void Window::resizable(bool width, bool height) const { wm("resizable", {width, height}); }
void Window::attribute(std::string_view name, const Arg& value) const { wm("attributes", {name, value}); }
Obj Window::attribute(std::string_view name) const { return wm("attributes", {name}); }
void Window::transient(const Widget& master) const { wm("transient", {master.path()}); }

// Tk stores a command to run later, so the function is registered first. A handler for
// WM_DELETE_WINDOW replaces Tk's default of destroying the window, so it must close the window
// itself if that is wanted.
void Window::protocol(std::string_view name, std::function<void()> fn) const {
  const std::string command = interp().add_command(std::move(fn), path());
  wm("protocol", {name, command});
}

// Tk refuses a grab while the window is not viewable or another application holds one; the result
// is then false, so grab after the window is shown.
bool Window::grab() const { return interp().try_call({"grab", "set", path()}).has_value(); }

void Window::grab_release() const { interp().try_call({"grab", "release", path()}); }

void Window::focus_force() const {
  // A forced focus reads the display's remembered focus window, which may belong to a dead application.
  forget_dead_focus_windows();
  interp().call({"focus", "-force", path()});
}

// Tries "configure", then "config" only if that failed. An option that the widget rejects under
// both names gives false.
bool set_option_quietly(const Widget& widget, std::string_view option, const Arg& value) {
  if (widget.empty()) return false;
  if (widget.interp().try_call({widget.path(), "configure", option, value})) return true;
  return widget.interp().try_call({widget.path(), "config", option, value}).has_value();
}

// An empty result may mean an empty value, an unknown option or no widget; callers cannot tell
// these apart.
std::string option_text(const Widget& widget, std::string_view option) {
  if (widget.empty()) return {};
  const std::optional<Obj> value = widget.interp().try_call({widget.path(), "cget", option});
  return value ? value->str() : std::string();
}

// The button is created first because its command is registered under its path. Setting -command
// afterwards overrides one given in `options`.
Widget ttk_button(const Widget& parent, const Options& options, std::function<void()> command,
                  std::string_view prefix) {
  const Widget button = parent.create("ttk::button", options, prefix);
  button.configure({{"-command", parent.interp().add_command(std::move(command), button.path())}});
  return button;
}

}  // namespace zelpan::tk
