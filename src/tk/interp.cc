/*
 * Turns C++ calls into Tcl commands and routes Tcl's callbacks back into C++ functions. Calls go
 * out as vectors of Tcl objects through one evaluator, which converts a Tcl error into an
 * exception. On the way back, C functions registered with Tcl recover their C++ state from a raw
 * pointer, run the stored function and stop exceptions before they reach Tcl's C frames. A
 * registry shared by the interpreter, its timers and its variables records what is still alive.
 * Interpreter creation must come first, and teardown cancels timers before it deletes the
 * interpreter.
 */
#include "tk/interp.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "core/app_logging.h"
#include "tk/binding_script.h"
#include "tk/focus_repair.h"
#include "tk/widget.h"

// Tk's headers pull in Xlib, whose macros (None, Bool, Status, ...) must come after every other header.
#include <tcl.h>
#include <tk.h>

#ifndef TCL_SIZE_MAX
using Tcl_Size = int;  // Tcl 8.6 counts in int
#endif

namespace zelpan::tk {

namespace fs = std::filesystem;

namespace detail {

// What the bridge keeps per interpreter. Shared with timer and variable states through weak pointers,
// so that a handle outliving its interpreter finds it gone instead of dangling.
struct Registry {
  Interp* owner = nullptr;
  Tcl_Interp* interp = nullptr;
  // Turns false while the interpreter is being torn down. Variable methods and command cleanup
  // test it before they touch `interp`.
  bool alive = true;
  // Set by the destroy callback that create() puts on "."; the event loops stop on it, and it
  // stays readable after the window is gone.
  bool root_destroyed = false;
  // Next number for each prefix, so "w" and "zv" both count from 0 independently.
  std::unordered_map<std::string, std::uint64_t> counters;
  // Owns every pending timer and idle call, keyed by the raw address Tcl holds as client data. An
  // entry leaves the map when it fires or is cancelled, so presence here is what "pending" means.
  std::unordered_map<TimerState*, std::shared_ptr<TimerState>> timers;
};

// State of one timer or idle call. `token` is set only for timers; an idle call is identified to
// Tcl by its function and data pointer instead, which is why `idle` selects the way to cancel.
struct TimerState {
  std::weak_ptr<Registry> registry;
  std::function<void()> fn;
  Tcl_TimerToken token = nullptr;
  bool idle = false;
};

// State behind one Variable. Its address is handed to Tcl as the trace's client data, so it must
// stay put until the trace is removed; `traced` records whether there is one to remove.
struct VariableState {
  std::weak_ptr<Registry> registry;
  std::string name;
  std::vector<std::function<void()>> writers;
  bool traced = false;
};

}  // namespace detail

namespace {

using detail::Registry;
using detail::TimerState;
using detail::VariableState;

Tcl_Encoding utf8_encoding() {
  static Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
  return encoding;
}

// Tcl keeps text in its own form of UTF-8: NUL as C0 80 and characters above U+FFFF as surrogate
// pairs. Plain UTF-8 without those passes through unchanged; the rest goes through Tcl's converter.
Tcl_Obj* new_text(std::string_view s) {
  // Bytes from 0xF0 up lead four-byte sequences, the characters above U+FFFF. For example, U+1F600
  // arrives as F0 9F 98 80, so its first byte already selects the converter.
  bool convert = false;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0 || b >= 0xF0) {
      convert = true;
      break;
    }
  }
  if (!convert) return Tcl_NewStringObj(s.data(), static_cast<Tcl_Size>(s.size()));
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(utf8_encoding(), s.data(), static_cast<Tcl_Size>(s.size()), &ds);
  Tcl_Obj* obj = Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds));
  Tcl_DStringFree(&ds);
  return obj;
}

// The reverse of new_text: 0xC0 can only begin Tcl's NUL, and 0xED begins each half of a surrogate
// pair (U+1F600 is kept as ED A0 BD ED B8 80). 0xED also leads ordinary characters U+D000 to
// U+D7FF; those take the slower path and come out the same.
std::string text_of(Tcl_Obj* obj) {
  if (obj == nullptr) return {};
  Tcl_Size len = 0;
  const char* p = Tcl_GetStringFromObj(obj, &len);
  const std::string_view s(p, static_cast<std::size_t>(len));
  bool convert = false;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0xC0 || b == 0xED) {
      convert = true;
      break;
    }
  }
  if (!convert) return std::string(s);
  Tcl_DString ds;
  Tcl_UtfToExternalDString(utf8_encoding(), p, len, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

// Copies the message and the stack before the reset, because both pointers refer to storage owned
// by the interpreter. The reset keeps the failed command's text from showing up as the result of
// whatever runs next.
TclError error_from(Tcl_Interp* interp) {
  std::string message = Tcl_GetStringResult(interp);
  const char* info = Tcl_GetVar2(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
  std::string trace = info ? info : "";
  Tcl_ResetResult(interp);
  return TclError(message, std::move(trace));
}

// Evaluates at global level even when called from inside a running Tcl procedure. Only TCL_ERROR
// throws; any other return code is treated as success. The result gets its own reference before
// the interpreter's result is cleared, so it survives the reset and later commands.
Obj eval_words(Tcl_Interp* interp, int objc, Tcl_Obj* const* objv) {
  const int code = Tcl_EvalObjv(interp, objc, const_cast<Tcl_Obj**>(objv), TCL_EVAL_GLOBAL);
  if (code == TCL_ERROR) throw error_from(interp);
  Obj result(Tcl_GetObjResult(interp));
  Tcl_ResetResult(interp);
  return result;
}

// A registered command. Tcl may delete the command while it runs (a button whose command destroys its
// own window); the record then lives on until the call has returned.
struct CommandRecord {
  Interp* owner;
  std::string name;
  Handler handler;
  int active = 0;
  bool deleted = false;
};

// Entry point for every command made by add_command. `active` counts nested calls, since a handler
// may process events and be invoked again before it returns. An exception is logged and reported
// to Tcl as TCL_OK with an empty result, so neither an error nor a break reaches the caller.
int run_command(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* record = static_cast<CommandRecord*>(data);
  ++record->active;
  int code = TCL_OK;
  Tcl_ResetResult(interp);
  try {
    CallArgs args(*record->owner, objc, objv);
    code = record->handler(args) == Flow::kBreak ? TCL_BREAK : TCL_OK;
  } catch (const std::exception& e) {
    Tcl_ResetResult(interp);
    Interp::log_callback_error(record->name, &e);
  } catch (...) {
    Tcl_ResetResult(interp);
    Interp::log_callback_error(record->name, nullptr);
  }
  --record->active;
  // The last use of the record: when the command was deleted during the call, the outermost
  // invocation frees it, after the name was still available for logging.
  if (record->deleted && record->active == 0) delete record;
  return code;
}

// Tcl calls this once when the command goes. An idle record is freed here; a running one is only
// marked, and run_command frees it when the count returns to 0, so exactly one of the two deletes
// it.
void delete_command_record(ClientData data) {
  auto* record = static_cast<CommandRecord*>(data);
  record->deleted = true;
  if (record->active == 0) delete record;
}

// Tcl has already dropped the handler by the time this runs. The entry leaves the map before the
// function is called, so inside the callback pending() is false and cancel() does nothing, and the
// callback may schedule a new timer freely. `keep` holds the state alive meanwhile.
void run_timer(ClientData data) {
  auto* raw = static_cast<TimerState*>(data);
  std::shared_ptr<Registry> registry = raw->registry.lock();
  if (!registry) return;
  const auto it = registry->timers.find(raw);
  if (it == registry->timers.end()) return;
  const std::shared_ptr<TimerState> keep = it->second;
  registry->timers.erase(it);
  const std::function<void()> fn = std::move(keep->fn);
  try {
    fn();
  } catch (const std::exception& e) {
    Interp::log_callback_error("after", &e);
  } catch (...) {
    Interp::log_callback_error("after", nullptr);
  }
}

// Only withdraws the call from Tcl and leaves the registry's map alone, so that the destructor can
// use it while iterating over that map. The caller removes the entry afterwards.
void cancel_timer(TimerState& state) {
  if (state.idle) {
    Tcl_CancelIdleCall(run_timer, &state);
  } else {
    Tcl_DeleteTimerHandler(state.token);
  }
}

// One-shot record allocated by on_destroy and freed by on_structure_event when the window goes.
struct DestroyWatch {
  Tk_Window window;
  std::function<void()> fn;
};

// StructureNotifyMask also delivers moves, resizes and mapping, so everything but the destruction
// is ignored. The handler is removed and the record freed before the function runs; the function
// is moved to the stack first and needs neither of them.
void on_structure_event(ClientData data, XEvent* event) {
  if (event->type != DestroyNotify) return;
  auto* watch = static_cast<DestroyWatch*>(data);
  Tk_DeleteEventHandler(watch->window, StructureNotifyMask, on_structure_event, data);
  const std::function<void()> fn = std::move(watch->fn);
  delete watch;
  try {
    fn();
  } catch (const std::exception& e) {
    Interp::log_callback_error("<Destroy>", &e);
  } catch (...) {
    Interp::log_callback_error("<Destroy>", nullptr);
  }
}

// Runs the writers in the order they were added. Working on a copy means that a writer added
// during this write first runs at the next one. Tcl disables a variable's traces while one is
// active, so a writer that sets the same variable does not call itself again. Returning null tells
// Tcl that the write stands.
char* on_variable_write(ClientData data, Tcl_Interp*, const char*, const char*, int flags) {
  auto* state = static_cast<VariableState*>(data);
  if (flags & TCL_INTERP_DESTROYED) return nullptr;
  const std::vector<std::function<void()>> writers = state->writers;  // a writer may add another
  for (const auto& fn : writers) {
    try {
      fn();
    } catch (const std::exception& e) {
      Interp::log_callback_error(state->name, &e);
    } catch (...) {
      Interp::log_callback_error(state->name, nullptr);
    }
  }
  return nullptr;
}

// Gives an empty string when the link cannot be read; create() then passes null to Tcl.
std::string executable_path() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

}  // namespace

// ---- TclError, Obj, Arg, CallArgs ----

TclError::TclError(const std::string& message, std::string trace)
    : std::runtime_error(message), trace_(std::move(trace)) {}

// New Tcl objects start with a reference count of 0, so wrapping one here makes this the sole
// owner and the destructor frees it.
Obj::Obj(Tcl_Obj* obj) : obj_(obj) {
  if (obj_) Tcl_IncrRefCount(obj_);
}

Obj::Obj(const Obj& other) : obj_(other.obj_) {
  if (obj_) Tcl_IncrRefCount(obj_);
}

Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }

// Takes its argument by value, so one operator serves copying, moving and self-assignment. The
// previous object leaves in `other` and is released when that goes out of scope.
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(obj_, other.obj_);
  return *this;
}

Obj::~Obj() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

Obj Obj::text(std::string_view utf8) { return Obj(new_text(utf8)); }
Obj Obj::integer(long long value) { return Obj(Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(value))); }
Obj Obj::real(double value) { return Obj(Tcl_NewDoubleObj(value)); }
Obj Obj::boolean(bool value) { return Obj(Tcl_NewBooleanObj(value ? 1 : 0)); }

// A null item becomes an empty text, because Tcl's list needs a real object in every place. The
// list takes its own reference to each item, so `items` may go away afterwards.
Obj Obj::list(const std::vector<Obj>& items) {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(items.size());
  for (const Obj& item : items) raw.push_back(item.get() ? item.get() : Tcl_NewObj());
  return Obj(Tcl_NewListObj(static_cast<Tcl_Size>(raw.size()), raw.data()));
}

Obj Obj::list(const std::vector<std::string>& items) {
  std::vector<Obj> objs;
  objs.reserve(items.size());
  for (const std::string& item : items) objs.push_back(Obj::text(item));
  return list(objs);
}

std::string Obj::str() const { return text_of(obj_); }

// Passes no interpreter to the conversion, so a failure leaves the interpreter's result untouched
// and the thrown message is the only report. A null object fails too, unlike in str() and
// elements(), which treat it as empty.
long long Obj::as_int() const {
  Tcl_WideInt v = 0;
  if (obj_ == nullptr || Tcl_GetWideIntFromObj(nullptr, obj_, &v) != TCL_OK) {
    throw TclError("expected integer but got \"" + str() + "\"", {});
  }
  return static_cast<long long>(v);
}

double Obj::as_double() const {
  double v = 0;
  if (obj_ == nullptr || Tcl_GetDoubleFromObj(nullptr, obj_, &v) != TCL_OK) {
    throw TclError("expected number but got \"" + str() + "\"", {});
  }
  return v;
}

bool Obj::as_bool() const {
  int v = 0;
  if (obj_ == nullptr || Tcl_GetBooleanFromObj(nullptr, obj_, &v) != TCL_OK) {
    throw TclError("expected boolean but got \"" + str() + "\"", {});
  }
  return v != 0;
}

// The array Tcl returns belongs to the list object and can vanish when that object is converted to
// another type. Each element therefore gets its own reference before anything else runs.
std::vector<Obj> Obj::elements() const {
  if (obj_ == nullptr) return {};
  Tcl_Size n = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(nullptr, obj_, &n, &items) != TCL_OK) {
    throw TclError("expected list but got \"" + str() + "\"", {});
  }
  std::vector<Obj> out;
  out.reserve(static_cast<std::size_t>(n));
  for (Tcl_Size i = 0; i < n; ++i) out.emplace_back(items[i]);
  return out;
}

std::vector<std::string> Obj::strings() const {
  std::vector<std::string> out;
  for (const Obj& item : elements()) out.push_back(item.str());
  return out;
}

Obj list(std::initializer_list<Arg> items) {
  std::vector<Obj> objs;
  objs.reserve(items.size());
  for (const Arg& item : items) objs.push_back(item.obj());
  return Obj::list(objs);
}

// Skips the command's own name in objv_[0]. With objc_ of 3, indexes 0 and 1 are valid and 2
// throws, since 2 + 1 >= 3. Thrown inside a handler, the error ends up in run_command's log entry.
Obj CallArgs::obj(std::size_t i) const {
  if (i + 1 >= static_cast<std::size_t>(objc_)) throw TclError("missing argument", {});
  return Obj(objv_[i + 1]);
}

void CallArgs::set_result(const Obj& result) { Tcl_SetObjResult(interp_.raw(), result.get()); }

// ---- TimerHandle, Variable ----

void TimerHandle::cancel() {
  const std::shared_ptr<TimerState> state = state_.lock();
  state_.reset();
  if (!state) return;
  const std::shared_ptr<Registry> registry = state->registry.lock();
  if (!registry) return;
  const auto it = registry->timers.find(state.get());
  if (it == registry->timers.end()) return;
  cancel_timer(*state);
  registry->timers.erase(it);
}

bool TimerHandle::pending() const {
  const std::shared_ptr<TimerState> state = state_.lock();
  if (!state) return false;
  const std::shared_ptr<Registry> registry = state->registry.lock();
  return registry && registry->timers.count(state.get()) > 0;
}

// The leading "::" makes the name absolute, so it means the same variable from any namespace.
Variable::Variable(Interp& interp, std::string_view initial) : state_(std::make_shared<VariableState>()) {
  state_->registry = interp.registry_;
  state_->name = "::" + interp.new_id("zv");
  Tcl_SetVar2Ex(interp.raw(), state_->name.c_str(), nullptr, new_text(initial), TCL_GLOBAL_ONLY);
}

// Does nothing once the interpreter is gone, since the variable went with it. Otherwise the trace
// must be removed with the same flags, function and data it was set with, because Tcl holds a raw
// pointer to the state that is about to be released.
Variable::~Variable() {
  const std::shared_ptr<Registry> registry = state_->registry.lock();
  if (!registry || !registry->alive) return;
  if (state_->traced) {
    Tcl_UntraceVar2(registry->interp, state_->name.c_str(), nullptr, TCL_TRACE_WRITES | TCL_GLOBAL_ONLY,
                    on_variable_write, state_.get());
  }
  Tcl_UnsetVar2(registry->interp, state_->name.c_str(), nullptr, TCL_GLOBAL_ONLY);
}

const std::string& Variable::name() const { return state_->name; }

std::string Variable::get() const {
  const std::shared_ptr<Registry> registry = state_->registry.lock();
  if (!registry || !registry->alive) return {};
  return text_of(Tcl_GetVar2Ex(registry->interp, state_->name.c_str(), nullptr, TCL_GLOBAL_ONLY));
}

// Goes through Tcl's variable, so the on_write functions run before this returns. After the end of
// the interpreter the value is silently dropped, and get() gives an empty string.
void Variable::set(std::string_view value) {
  const std::shared_ptr<Registry> registry = state_->registry.lock();
  if (!registry || !registry->alive) return;
  Tcl_SetVar2Ex(registry->interp, state_->name.c_str(), nullptr, new_text(value), TCL_GLOBAL_ONLY);
}

// Installs a single Tcl trace, at the first writer; later ones only join the vector. A trace for
// each writer would run the whole vector once per trace, so two writers would run four times per
// write.
void Variable::on_write(std::function<void()> fn) {
  const std::shared_ptr<Registry> registry = state_->registry.lock();
  if (!registry || !registry->alive) return;
  state_->writers.push_back(std::move(fn));
  if (!state_->traced) {
    Tcl_TraceVar2(registry->interp, state_->name.c_str(), nullptr, TCL_TRACE_WRITES | TCL_GLOBAL_ONLY,
                  on_variable_write, state_.get());
    state_->traced = true;
  }
}

// ---- Interp ----

void use_bundled_script_libraries(const std::string& program_dir) {
  std::error_code ec;
  const fs::path dir(program_dir);
  if (fs::is_directory(dir / "tcl", ec)) ::setenv("TCL_LIBRARY", (dir / "tcl").c_str(), 1);
  if (fs::is_directory(dir / "tk", ec)) ::setenv("TK_LIBRARY", (dir / "tk").c_str(), 1);
}

int live_root_windows() { return Tk_GetNumMainWindows(); }

namespace {

// Texts of Tk's file dialog that its Russian catalog leaves in English, or words otherwise than the rest
// of the window ("Папка", as the desktop calls a directory).
constexpr std::pair<const char*, const char*> kRussianDialogTexts[] = {
    {"&Directory:", "&Папка:"},
    {"Choose Directory", "Выберите папку"},
    {"&Selection:", "&Выбор:"},
    {"Show &Hidden Directories", "Показать скрытые папки"},
    {"Show &Hidden Files and Directories", "Показать скрытые файлы и папки"},
};

// Tk's dialogs take their texts from its message catalog, in the locale chosen here. A catalog that
// cannot be switched leaves Tk's own texts: the window still works.
void use_message_locale(Interp& interp, const std::string& locale) {
  // Without a working message catalog there is nothing to add to, so the rest is skipped.
  if (!interp.try_call({"::msgcat::mclocale", locale})) return;
  if (locale != "ru") return;
  // Each translation is stored from within ::tk, because the catalog keeps texts per namespace and
  // Tk looks its own up there. Building the inner command as a list keeps "Choose Directory" one
  // word when `namespace eval` evaluates it.
  for (const auto& [source, translation] : kRussianDialogTexts) {
    interp.try_call({"namespace", "eval", "::tk",
                     Obj::list(std::vector<std::string>{"::msgcat::mcset", "ru", source, translation})});
  }
}

}  // namespace

std::unique_ptr<Interp> Interp::create(const InterpOptions& options) {
  // Tcl's record of the executable is shared by the whole process, so it is set once, ahead of the
  // first interpreter.
  static std::once_flag found;
  std::call_once(found, [] {
    const std::string exe = executable_path();
    Tcl_FindExecutable(exe.empty() ? nullptr : exe.c_str());
  });
  Tcl_Interp* raw = Tcl_CreateInterp();
  // Never let an unknown command name fall through to running a program of that name.
  Tcl_SetVar2(raw, "tcl_interactive", nullptr, "0", TCL_GLOBAL_ONLY);
  // Tk reads its start options from the interpreter's argv.
  std::vector<Obj> argv = {Obj::text("-name"), Obj::text(options.app_name)};
  // With the default options argv is {-name ZELPAN-TRV} and argc is 2; a display adds two more
  // words, making 4. These variables must be set before Tk_Init, which reads them.
  if (!options.display.empty()) {
    argv.push_back(Obj::text("-display"));
    argv.push_back(Obj::text(options.display));
  }
  Tcl_SetVar2Ex(raw, "argv", nullptr, Obj::list(argv).get(), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(raw, "argc", nullptr, Tcl_NewIntObj(static_cast<int>(argv.size())), TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(raw, "argv0", nullptr, new_text(options.app_name), TCL_GLOBAL_ONLY);
  // Tk needs an initialised Tcl, and the short circuit leaves the message of the first step that
  // failed.
  if (Tcl_Init(raw) != TCL_OK || Tk_Init(raw) != TCL_OK) {
    // The message lives in the interpreter, so it is copied out before the deletion.
    TclError error = error_from(raw);
    Tcl_DeleteInterp(raw);
    throw error;
  }
  // Tk derives the class from the name in title case ("Zelpan-trv"); the desktop groups by the class.
  Tk_SetClass(Tk_MainWindow(raw), options.class_name.c_str());

  // From here on the object owns the interpreter: an exception in the remaining steps deletes it
  // through the destructor.
  std::unique_ptr<Interp> self(new Interp(raw));
  if (!options.message_locale.empty()) use_message_locale(*self, options.message_locale);
  const std::shared_ptr<Registry> registry = self->registry_;
  // Captures the registry and not the object, because this also fires while the interpreter is
  // being destroyed.
  self->on_destroy(".", [registry] { registry->root_destroyed = true; });
  // Errors inside Tk's own bindings go to the log, never to Tk's error dialog.
  const std::string handler = self->add_command([](CallArgs& args) {
    std::string message = args.size() > 0 ? args.text(0) : std::string();
    get_logger("tk")->error("Фоновая ошибка Tk: {}", message);
    return Flow::kContinue;
  });
  // The empty path means this interpreter itself. Tcl appends the error message and an options
  // dictionary to the handler's name, so the message is argument 0.
  self->call({"interp", "bgerror", "", handler});
  return self;
}

Interp::Interp(Tcl_Interp* interp) : interp_(interp), registry_(std::make_shared<Registry>()) {
  registry_->owner = this;
  registry_->interp = interp;
}

// Tcl holds raw pointers to the timer states, so they are withdrawn before the map releases them.
Interp::~Interp() {
  for (auto& [raw, state] : registry_->timers) cancel_timer(*state);
  registry_->timers.clear();
  // While preserved, the interpreter is only marked as deleted by Tcl_DeleteInterp; the real
  // teardown waits for Tcl_Release. `alive` is therefore already false when the windows go and
  // their destroy callbacks run, and a Variable released there leaves the dying interpreter alone.
  Tcl_Preserve(interp_);
  Tcl_DeleteInterp(interp_);
  registry_->alive = false;
  Tcl_Release(interp_);
  // Tk may still remember a window of this application as the display's focus.
  forget_dead_focus_windows();
}

// Borrows the pointers without counting references: the Arg temporaries belong to the caller's
// full expression and outlive the evaluation.
Obj Interp::call(std::initializer_list<Arg> words) {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(words.size());
  for (const Arg& word : words) raw.push_back(word.obj().get());
  return eval_words(interp_, static_cast<int>(raw.size()), raw.data());
}

Obj Interp::call(const std::vector<Obj>& words) {
  std::vector<Tcl_Obj*> raw;
  raw.reserve(words.size());
  for (const Obj& word : words) raw.push_back(word.get() ? word.get() : Tcl_NewObj());
  // The empty objects made for null words have no owner yet. Holding every word across the call
  // and releasing it on both exits frees those and leaves the caller's objects at their former
  // count.
  for (Tcl_Obj* o : raw) Tcl_IncrRefCount(o);
  try {
    Obj result = eval_words(interp_, static_cast<int>(raw.size()), raw.data());
    for (Tcl_Obj* o : raw) Tcl_DecrRefCount(o);
    return result;
  } catch (...) {
    for (Tcl_Obj* o : raw) Tcl_DecrRefCount(o);
    throw;
  }
}

// Being noexcept, it also turns failures other than TclError, such as running out of memory, into
// nullopt.
std::optional<Obj> Interp::try_call(std::initializer_list<Arg> words) noexcept {
  try {
    return call(words);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> Interp::get_var(std::string_view name) const {
  const std::string n(name);
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_, n.c_str(), nullptr, TCL_GLOBAL_ONLY);
  if (value == nullptr) return std::nullopt;
  return text_of(value);
}

void Interp::set_var(std::string_view name, std::string_view value) {
  const std::string n(name);
  // TCL_LEAVE_ERR_MSG is what gives error_from a message to read; the write can fail, for
  // instance, when the name is already an array.
  if (Tcl_SetVar2Ex(interp_, n.c_str(), nullptr, new_text(value), TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) ==
      nullptr) {
    throw error_from(interp_);
  }
}

// Once the command is created, Tcl owns the record and frees it through delete_command_record, so
// the name is copied for the caller beforehand.
std::string Interp::add_command(Handler handler, std::string_view owner) {
  auto* record = new CommandRecord{this, new_id(detail::kCommandPrefix), std::move(handler)};
  const std::string name = record->name;
  Tcl_CreateObjCommand(interp_, name.c_str(), run_command, record, delete_command_record);
  if (!owner.empty()) {
    const std::shared_ptr<Registry> registry = registry_;
    try {
      // The callback may run after this Interp has gone or while it is ending, hence the registry
      // instead of `this`. In that case Tcl removes the commands itself and the deletion is
      // skipped.
      on_destroy(owner, [registry, name] {
        if (registry->alive && !Tcl_InterpDeleted(registry->interp)) Tcl_DeleteCommand(registry->interp, name.c_str());
      });
    } catch (...) {
      // No owner, no command: it would otherwise live on with nothing to end it.
      Tcl_DeleteCommand(interp_, name.c_str());
      throw;
    }
  }
  return name;
}

// Wraps a function that takes no arguments; the wrapper ignores what Tk passes and never stops the
// remaining bindings.
std::string Interp::add_command(std::function<void()> fn, std::string_view owner) {
  return add_command(
      [fn = std::move(fn)](CallArgs&) {
        fn();
        return Flow::kContinue;
      },
      owner);
}

void Interp::delete_command(const std::string& name) { Tcl_DeleteCommand(interp_, name.c_str()); }

void Interp::bind(std::string_view tag, std::string_view sequence, Handler handler,
                  std::initializer_list<std::string_view> percent_codes, bool add, std::string_view owner) {
  detail::bind_handler(*this, std::move(handler), percent_codes, add, owner,
                       [&](const std::string& script) { call({"bind", tag, sequence, script}); });
}

// Tk's bind replaces the whole script, so the existing text is read first and written back after
// the new one, separated by a newline. `add` is passed as false because the merging happens here.
// With no existing script the new one is stored alone.
void Interp::bind_first(std::string_view tag, std::string_view sequence, Handler handler,
                        std::initializer_list<std::string_view> percent_codes, std::string_view owner) {
  detail::bind_handler(*this, std::move(handler), percent_codes, false, owner, [&](const std::string& script) {
    const std::string existing = call({"bind", tag, sequence}).str();
    call({"bind", tag, sequence, existing.empty() ? script : script + "\n" + existing});
  });
}

// A negative delay counts as 0. Adding the state to the map after creating the timer is in order,
// since Tcl fires timers only while events are processed. The returned handle holds just a weak
// reference; the map is the owner.
TimerHandle Interp::after(int ms, std::function<void()> fn) {
  auto state = std::make_shared<TimerState>();
  state->registry = registry_;
  state->fn = std::move(fn);
  state->token = Tcl_CreateTimerHandler(ms < 0 ? 0 : ms, run_timer, state.get());
  registry_->timers.emplace(state.get(), state);
  return TimerHandle(state);
}

TimerHandle Interp::after_idle(std::function<void()> fn) {
  auto state = std::make_shared<TimerState>();
  state->registry = registry_;
  state->fn = std::move(fn);
  state->idle = true;
  Tcl_DoWhenIdle(run_timer, state.get());
  registry_->timers.emplace(state.get(), state);
  return TimerHandle(state);
}

// Also throws once the root window is gone, because no main window is left to resolve the path
// against. The reset removes the message Tk_NameToWindow leaves behind, so it does not become the
// result of a command in progress.
void Interp::on_destroy(std::string_view path, std::function<void()> fn) {
  const std::string p(path);
  Tk_Window main = Tk_MainWindow(interp_);
  Tk_Window window = main ? Tk_NameToWindow(interp_, p.c_str(), main) : nullptr;
  if (window == nullptr) {
    Tcl_ResetResult(interp_);
    throw TclError("bad window path name \"" + p + "\"", {});
  }
  auto* watch = new DestroyWatch{window, std::move(fn)};
  Tk_CreateEventHandler(window, StructureNotifyMask, on_structure_event, watch);
}

std::string Interp::new_id(std::string_view prefix) {
  std::uint64_t& counter = registry_->counters[std::string(prefix)];
  return std::string(prefix) + std::to_string(counter++);
}

// Under "." the id follows the dot directly (".w1"), under ".w0" it becomes ".w0.w1". The number
// comes from the interpreter-wide counter, so it does not restart for each parent.
std::string Interp::new_path(std::string_view parent, std::string_view prefix) {
  const std::string id = new_id(prefix);
  return parent == "." ? "." + id : std::string(parent) + "." + id;
}

bool Interp::root_alive() const { return !registry_->root_destroyed; }

// Each round sleeps until an event arrives. The flag changes during such a round, when the
// destruction of "." reaches the callback set in create().
void Interp::run() {
  while (!registry_->root_destroyed) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

// A nested event loop: timers, bindings and commands keep running while the caller waits. A window
// that is already gone returns at once, which also meets on_destroy's requirement that it exists.
void Interp::wait_window(std::string_view path) {
  if (registry_->root_destroyed || !Widget(*this, std::string(path)).exists()) return;
  // Shared with the callback, which may still be registered if the loop ends because the root went
  // first.
  auto done = std::make_shared<bool>(false);
  on_destroy(path, [done] { *done = true; });
  // A local copy, so that the loop condition does not depend on `this` while arbitrary callbacks
  // run.
  const std::shared_ptr<Registry> registry = registry_;
  while (!*done && !registry->root_destroyed) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

// Tk's own commands, which also flush the display connection between rounds.
void Interp::update() { call({"update"}); }

void Interp::update_idletasks() { call({"update", "idletasks"}); }

Widget Interp::root() { return Widget(*this, "."); }

// Called from the catch blocks of C callbacks, so a failure of the logging itself is swallowed
// too. A null `error` stands for something thrown that is not a std::exception; a TclError with a
// stack gets that stack on the following lines.
void Interp::log_callback_error(std::string_view where, const std::exception* error) noexcept {
  try {
    const auto* tcl = dynamic_cast<const TclError*>(error);
    if (tcl != nullptr && !tcl->trace().empty()) {
      get_logger("tk")->error("Ошибка в обработчике {}: {}\n{}", where, tcl->what(), tcl->trace());
    } else {
      get_logger("tk")->error("Ошибка в обработчике {}: {}", where,
                              error ? error->what() : "неизвестное исключение");
    }
  } catch (...) {
  }
}

void set_clipboard(Interp& interp, std::string_view text) {
  interp.call({"clipboard", "clear"});
  // "--" ends the options, so a text such as "-5" is stored and not read as a switch.
  interp.call({"clipboard", "append", "--", text});
}

// Tk raises an error when there is no text to fetch, and try_call turns that into nullopt; an
// empty text still comes back as an empty string.
std::optional<std::string> get_clipboard(Interp& interp) {
  std::optional<Obj> value = interp.try_call({"clipboard", "get"});
  if (!value) return std::nullopt;
  return value->str();
}

}  // namespace zelpan::tk
