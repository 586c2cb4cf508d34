// The Tcl/Tk bridge: one tk::Interp owns a Tcl interpreter with Tk loaded, and all C++ code drives Tk
// through it. Commands are called as argument vectors of Tcl objects (Tcl_EvalObjv): a text, a path or a
// message is always one separate argument and is never parsed as script. Lists are list objects. C++ code
// is reached from Tk only through commands registered here (generated names), timers and idle calls,
// variable traces and Tk event handlers; every one of them catches every exception at its boundary, logs
// it to "zelpan.tk" and returns a Tcl result, so an error ends only that callback and the event loop
// goes on. Background errors of Tk's own (errors inside Tk bindings) are logged the same way.
//
// Threading: an Interp and everything made from it are used on the thread that created it (the
// event-loop thread) only.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;

namespace zelpan::tk {

class Interp;
class Widget;

namespace detail {
struct Registry;
struct TimerState;
struct VariableState;
}  // namespace detail

// A failed Tcl command: what() is Tcl's error message, trace() its error stack ("errorInfo").
class TclError : public std::runtime_error {
 public:
  TclError(const std::string& message, std::string trace);
  const std::string& trace() const { return trace_; }

 private:
  std::string trace_;
};

// An owned reference to a Tcl object. Copies share the object (Tcl's reference count).
class Obj {
 public:
  Obj() = default;
  // Takes a new reference to `obj` (which may be null).
  explicit Obj(Tcl_Obj* obj);
  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  static Obj text(std::string_view utf8);
  static Obj integer(long long value);
  static Obj real(double value);
  static Obj boolean(bool value);
  static Obj list(const std::vector<Obj>& items);
  static Obj list(const std::vector<std::string>& items);

  Tcl_Obj* get() const { return obj_; }
  bool is_null() const { return obj_ == nullptr; }

  // The value as UTF-8 text (empty for a null object).
  std::string str() const;
  // The value read as a number, a boolean or a list; each throws TclError when the value is not one.
  long long as_int() const;
  double as_double() const;
  bool as_bool() const;
  std::vector<Obj> elements() const;
  std::vector<std::string> strings() const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

// One argument of a call, converted from the C++ value: texts stay texts, numbers become numbers, a
// vector of texts becomes a list, a widget becomes its path.
class Arg {
 public:
  Arg(const char* utf8) : obj_(Obj::text(utf8 ? utf8 : "")) {}
  Arg(std::string_view utf8) : obj_(Obj::text(utf8)) {}
  Arg(const std::string& utf8) : obj_(Obj::text(utf8)) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Arg(T value) : obj_(Obj::integer(static_cast<long long>(value))) {}
  Arg(double value) : obj_(Obj::real(value)) {}
  template <std::same_as<bool> T>
  Arg(T value) : obj_(Obj::boolean(value)) {}
  Arg(Obj obj) : obj_(std::move(obj)) {}
  Arg(const std::vector<std::string>& items) : obj_(Obj::list(items)) {}
  Arg(const Widget& widget);

  const Obj& obj() const { return obj_; }

 private:
  Obj obj_;
};

// A list of its arguments, for option values such as padding pairs or font descriptions.
Obj list(std::initializer_list<Arg> items);

// An option and its value, as in {"-text", title}.
struct Option {
  std::string_view name;
  Arg value;
};
using Options = std::vector<Option>;

// The arguments a registered command was called with (after the command's own name).
class CallArgs {
 public:
  CallArgs(Interp& interp, int objc, Tcl_Obj* const* objv) : interp_(interp), objc_(objc), objv_(objv) {}
  Interp& interp() const { return interp_; }
  std::size_t size() const { return static_cast<std::size_t>(objc_ > 0 ? objc_ - 1 : 0); }
  Obj obj(std::size_t i) const;
  std::string text(std::size_t i) const { return obj(i).str(); }
  long long integer(std::size_t i) const { return obj(i).as_int(); }
  // Sets the command's result (empty unless set).
  void set_result(const Obj& result);

 private:
  Interp& interp_;
  int objc_;
  Tcl_Obj* const* objv_;
};

// What a handler tells Tk: go on, or stop the remaining bindings of the event (TCL_BREAK).
enum class Flow { kContinue, kBreak };

using Handler = std::function<Flow(CallArgs&)>;

// A handle of a timer or idle call; it does not own the call (dropping the handle leaves the call
// pending). Empty, fired and cancelled handles are all "not pending"; cancel() on them does nothing.
class TimerHandle {
 public:
  TimerHandle() = default;
  void cancel();
  bool pending() const;

 private:
  friend class Interp;
  explicit TimerHandle(std::weak_ptr<detail::TimerState> state) : state_(std::move(state)) {}
  std::weak_ptr<detail::TimerState> state_;
};

// A global Tcl variable with a generated name ("::zv0", "::zv1", ...), for -textvariable and -variable
// options. The object owns the variable: it is unset, with its traces, when the object goes.
class Variable {
 public:
  explicit Variable(Interp& interp, std::string_view initial = {});
  ~Variable();
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  const std::string& name() const;
  std::string get() const;
  void set(std::string_view value);
  // Runs `fn` after every write of the variable, from C++ or from Tk (an entry being typed in).
  void on_write(std::function<void()> fn);

 private:
  std::shared_ptr<detail::VariableState> state_;
};

struct InterpOptions {
  // Tk application name and class of the root window.
  std::string app_name = "ZELPAN-TRV";
  std::string class_name = "ZELPAN-TRV";
  // X display to use ("" = $DISPLAY).
  std::string display;
  // The locale of Tk's own texts (file dialogs, message boxes); "" keeps Tk's choice.
  std::string message_locale = "ru";
};

// Points TCL_LIBRARY and TK_LIBRARY at the folders "tcl" and "tk" in `program_dir`, each only when that
// folder exists (a system Tcl/Tk finds its own script libraries). Call before the first Interp.
void use_bundled_script_libraries(const std::string& program_dir);

// Number of Tk root windows alive in this thread, across all interpreters.
int live_root_windows();

class Interp {
 public:
  // Creates an interpreter, loads Tcl's and Tk's script libraries and creates the root window "." (not
  // yet mapped: Tk maps it when the event loop first goes idle). Throws TclError when Tcl or Tk cannot
  // start (no display, missing script library).
  static std::unique_ptr<Interp> create(const InterpOptions& options = {});

  // Cancels this interpreter's pending timers and idle calls, then deletes the interpreter, which
  // destroys its windows.
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const { return interp_; }

  // Runs one command given as its words; returns its result. Throws TclError when the command fails.
  Obj call(std::initializer_list<Arg> words);
  Obj call(const std::vector<Obj>& words);
  // The same, for cosmetic steps: a failure gives nullopt and is not logged.
  std::optional<Obj> try_call(std::initializer_list<Arg> words) noexcept;

  // Reads / writes a global variable.
  std::optional<std::string> get_var(std::string_view name) const;
  void set_var(std::string_view name, std::string_view value);

  // Registers a C++ command under a generated name and returns the name. With an `owner` window path
  // the command is deleted when that window is destroyed; otherwise it lives until delete_command or
  // the end of the interpreter. A handler may destroy its own owner: the command's state outlives the
  // call that is running. Throws TclError, and registers nothing, when `owner` names no window.
  std::string add_command(Handler handler, std::string_view owner = {});
  std::string add_command(std::function<void()> fn, std::string_view owner = {});
  void delete_command(const std::string& name);

  // Binds `sequence` on a bind tag (a window path, a class or "all") to a C++ handler. The bind script
  // holds only the generated command name and the given %-codes (each "%" and one character), which Tk
  // substitutes as separate words: the handler receives them as its arguments in that order. `add`
  // keeps the tag's existing bindings for the sequence. A handler returning Flow::kBreak stops the
  // event's remaining bindings. With an `owner` the command goes with that window. Throws
  // std::invalid_argument for a bad %-code and TclError when Tk refuses the sequence; neither leaves a command.
  void bind(std::string_view tag, std::string_view sequence, Handler handler,
            std::initializer_list<std::string_view> percent_codes = {}, bool add = false,
            std::string_view owner = {});
  // bind() ahead of the tag's existing bindings for the sequence: the handler runs first, and when it
  // answers Flow::kBreak the existing ones do not run; otherwise they run after it, as before.
  void bind_first(std::string_view tag, std::string_view sequence, Handler handler,
                  std::initializer_list<std::string_view> percent_codes = {}, std::string_view owner = {});

  // One-shot timer after `ms` milliseconds; idle call when the event loop next goes idle.
  TimerHandle after(int ms, std::function<void()> fn);
  TimerHandle after_idle(std::function<void()> fn);

  // Runs `fn` once when the window at `path` is destroyed (also when the interpreter ends).
  // REQUIRES: the window exists.
  void on_destroy(std::string_view path, std::function<void()> fn);

  // A new unique name with the prefix ("c" gives "c0", "c1", ...), unique within this interpreter.
  std::string new_id(std::string_view prefix);
  // A new window path under `parent` ("." + name for the root).
  std::string new_path(std::string_view parent, std::string_view prefix = "w");

  // True while the root window "." exists.
  bool root_alive() const;
  // Processes events until the root window has been destroyed.
  void run();
  // Processes events until the window at `path` has been destroyed (or the interpreter's root goes).
  void wait_window(std::string_view path);
  // Processes every pending event and idle call, without waiting (Tk's "update").
  void update();
  // Runs pending idle calls only (geometry and redraws: Tk's "update idletasks").
  void update_idletasks();

  // Window root ".".
  Widget root();

  // The logger all callbacks report to ("zelpan.tk").
  static void log_callback_error(std::string_view where, const std::exception* error) noexcept;

 private:
  explicit Interp(Tcl_Interp* interp);
  friend class Variable;

  Tcl_Interp* interp_;
  std::shared_ptr<detail::Registry> registry_;
};

// The clipboard of the interpreter's display. set_clipboard replaces its content with the text
// (Tk's "clipboard clear" and "clipboard append --"); get_clipboard gives nullopt when it holds no text.
void set_clipboard(Interp& interp, std::string_view text);
std::optional<std::string> get_clipboard(Interp& interp);

}  // namespace zelpan::tk
