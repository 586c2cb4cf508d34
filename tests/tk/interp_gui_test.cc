/*
 * Tests the bridge between C++ and Tcl/Tk: passing text, reporting errors, callbacks, timers,
 * linked variables, event loops and font choice. Each test makes its own interpreter, and widgets,
 * commands and timers belong to it and end with it. Generated events reach their handlers during
 * the call, while timers, idle work and background errors need the loop to be run by pump, run or
 * wait_window. Exceptions thrown in a handler do not travel back through Tk, so those tests look
 * for them in the shared log.
 */
#include "tk/interp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/gui/gui_support.h"
#include "support/temp_dir.h"
#include "tk/fonts.h"
#include "tk/widget.h"

namespace zelpan::tk {
namespace {

namespace fs = std::filesystem;
using testing::hostile_texts;
using testing::new_interp;
using testing::pump;
using testing::test_log;
using testing::trap_file;

// Every way a text reaches Tk gives it back byte for byte, and nothing in it runs: no file appears,
// "$x" is not replaced by the variable x, unbalanced braces and quotes break nothing.
TEST(BridgeTest, HostileTextsPassThroughWidgetsTreeAndClipboardUnchanged) {
  auto interp = new_interp();
  // If Tcl evaluated a text containing "$x", this value would show up in its place and the
  // comparison would fail.
  interp->set_var("::x", "SUBSTITUTED");
  const Widget root = interp->root();
  const Widget label = root.create("label");
  const Widget entry = root.create("entry");
  const Widget canvas = root.create("canvas");
  // The vector goes over as one list value, which is how ttk expects its column names.
  const Widget tree = root.create("ttk::treeview", {{"-columns", std::vector<std::string>{"c0", "c1"}}});
  label.pack();
  entry.pack();
  tree.pack();
  Variable variable(*interp);
  // The entry is linked to the variable by name, so a write on either side should show up on the
  // other.
  const Widget bound = root.create("entry", {{"-textvariable", variable.name()}});
  // Creating a canvas item returns its integer id, which later calls use to address it.
  const long long text_item = canvas.call("create", {"text", 10, 10}).as_int();
  interp->update();

  for (const std::string& text : hostile_texts()) {
    SCOPED_TRACE(text);
    label.configure({{"-text", text}});
    EXPECT_EQ(label.cget("-text").str(), text);

    // Two separate Window objects name the same ".", so the title is read back from Tk and not
    // from anything held in C++.
    Window(*interp, ".").title(text);
    EXPECT_EQ(Window(*interp, ".").title(), text);

    // Inserting at 0 keeps what is already there, so the previous text has to be deleted first.
    entry.call("delete", {0, "end"});
    entry.call("insert", {0, text});
    EXPECT_EQ(entry.call("get").str(), text);

    variable.set(text);
    // First from the variable to the entry, then from the entry to the variable. Each direction
    // has its own conversion.
    EXPECT_EQ(bound.call("get").str(), text);
    bound.call("delete", {0, "end"});
    bound.call("insert", {0, text});
    EXPECT_EQ(variable.get(), text);

    tree.call("heading", {"c0", "-text", text});
    EXPECT_EQ(tree.call("heading", {"c0", "-text"}).str(), text);
    // The text is one element of a value list. If it were joined into a string instead, spaces or
    // braces in it would shift the columns.
    const std::string item = tree.call("insert", {"", "end", "-values", std::vector<std::string>{text, "b"}}).str();
    EXPECT_EQ(tree.call("set", {item, "c0"}).str(), text);
    // Reading the whole list back shows that the second value stayed in its own column.
    EXPECT_EQ(tree.call("item", {item, "-values"}).strings(), (std::vector<std::string>{text, "b"}));

    canvas.call("itemconfigure", {text_item, "-text", text});
    EXPECT_EQ(canvas.call("itemcget", {text_item, "-text"}).str(), text);

    set_clipboard(*interp, text);
    // The marker makes an unreadable clipboard visible in the failure message as something other
    // than an empty text.
    EXPECT_EQ(get_clipboard(*interp).value_or("<none>"), text);
  }
  // Work that a text might have queued gets its chance to run before the trap file is looked for.
  interp->update();
  EXPECT_FALSE(fs::exists(trap_file()));
  EXPECT_EQ(interp->get_var("::x"), "SUBSTITUTED");
}

TEST(BridgeTest, TextOutsideTheBasicPlaneAndNulBytesRoundTrip) {
  auto interp = new_interp();
  const Widget label = interp->root().create("label");
  // The length 3 is needed because a literal would otherwise end at its NUL byte. Tcl stores NUL
  // and characters of four UTF-8 bytes in its own form, so both need converting on the way in and
  // out.
  for (const std::string& text : {std::string("рост 😀 ∑"), std::string("a\0b", 3), std::string("\xF0\x9F\x8F\x97 Кран")}) {
    label.configure({{"-text", text}});
    EXPECT_EQ(label.cget("-text").str(), text);
    // The same conversion without a widget, which tells a fault in Obj from one in Tk's option
    // handling.
    EXPECT_EQ(Obj::text(text).str(), text);
  }
}

TEST(BridgeTest, FailedCommandThrowsTclErrorWithItsTrace) {
  auto interp = new_interp();
  try {
    interp->call({"winfo", "width", ".missing"});
    // Reached only if the call returned normally, so a missing exception fails the test instead of
    // passing unnoticed.
    FAIL() << "no error";
  } catch (const TclError& e) {
    EXPECT_NE(std::string(e.what()).find("bad window path name"), std::string::npos) << e.what();
    EXPECT_FALSE(e.trace().empty());
  }
  // try_call turns the same failure into an empty optional, for callers that expect it.
  EXPECT_FALSE(interp->try_call({"winfo", "width", ".missing"}).has_value());
  // Any text can become an Obj. Whether it is a number is decided only when it is read as one.
  EXPECT_THROW(Obj::text("abc").as_int(), TclError);
  EXPECT_EQ(Obj::text("42").as_int(), 42);
  // Building a list quotes its elements, so "a b" remains one element and the number 3 comes back
  // as the text "3".
  EXPECT_EQ(list({"a b", 3}).strings(), (std::vector<std::string>{"a b", "3"}));
}

TEST(BridgeTest, RootHasTheProgramsClassAndName) {
  auto interp = new_interp();
  EXPECT_EQ(interp->root().winfo_text("class"), "ZELPAN-TRV");
  // Tk numbers the name ("ZELPAN-TRV #2") while another application of that name runs on the display.
  EXPECT_EQ(interp->root().winfo_text("name").rfind("ZELPAN-TRV", 0), 0u);
  // A toplevel does not inherit its class from the root in Tk, so create_toplevel has to give it.
  const Window top = Window::create_toplevel(interp->root());
  EXPECT_EQ(top.winfo_text("class"), "ZELPAN-TRV");
  EXPECT_EQ(interp->get_var("::tcl_interactive"), "0");
}

TEST(BridgeTest, GeneratedIdsAndPathsAreUnique) {
  auto interp = new_interp();
  // Each prefix counts by itself from 0, so using "c" twice leaves the first number of another
  // prefix untouched.
  EXPECT_EQ(interp->new_id("c"), "c0");
  EXPECT_EQ(interp->new_id("c"), "c1");
  EXPECT_EQ(interp->new_id("zv_other"), "zv_other0");
  const std::string a = interp->new_path(".", "w");
  const std::string b = interp->new_path(".", "w");
  EXPECT_NE(a, b);
  // Under "." the name follows the single dot directly. Under another widget a dot is added,
  // giving a path such as ".w0.x0".
  EXPECT_EQ(a.rfind(".w", 0), 0u);
  EXPECT_EQ(interp->new_path(a, "x").rfind(a + ".x", 0), 0u);
}

TEST(CommandTest, ThrowingHandlerIsLoggedAndReturnsNormally) {
  auto interp = new_interp();
  const std::string name = interp->add_command([] { throw std::runtime_error("handler-failure-1"); });
  // The exception stops at the bridge. It must not unwind through Tcl's C frames, so the script
  // sees an ordinary return.
  EXPECT_NO_THROW(interp->call({name}));
  // A thrown int carries no message, so the log entry is recognised by the name of the command
  // that failed.
  const std::string other = interp->add_command([](CallArgs&) -> Flow { throw 42; });
  EXPECT_NO_THROW(interp->call({other, "arg"}));
  const std::string log = test_log();
  EXPECT_NE(log.find("handler-failure-1"), std::string::npos) << log;
  EXPECT_NE(log.find(other), std::string::npos) << log;
}

// An error inside a script Tk runs by itself goes to the log instead of Tk's error dialog.
TEST(CommandTest, BackgroundErrorsAreLogged) {
  auto interp = new_interp();
  // The script runs from Tk's loop with no C++ call above it, so there is nobody to throw to.
  interp->call({"after", 0, "error tk-background-failure"});
  // Tcl reports background errors from the event loop, some time after they happen, so the test
  // waits for the entry instead of looking at once.
  EXPECT_TRUE(testing::pump_until(*interp, [] { return test_log().find("tk-background-failure") != std::string::npos; }));
  // Tk's error dialog would be a child of the root, so an empty list shows that it did not open.
  EXPECT_EQ(interp->call({"winfo", "children", "."}).str(), "");
}

TEST(CommandTest, HandlerArgumentsResultAndPercentCodes) {
  auto interp = new_interp();
  std::vector<std::string> seen;
  const std::string name = interp->add_command([&](CallArgs& args) {
    for (std::size_t i = 0; i < args.size(); ++i) seen.push_back(args.text(i));
    // The count leaves out the command's own name: two arguments give 2.
    args.set_result(Obj::integer(static_cast<long long>(args.size())));
    return Flow::kContinue;
  });
  // The bracketed text would be run as a command if the call were evaluated as a script, and the
  // lone brace would be a syntax error. As separate words both arrive untouched.
  EXPECT_EQ(interp->call({name, "[exec touch x]", "{"}).as_int(), 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"[exec touch x]", "{"}));

  const Widget frame = interp->root().create("frame", {{"-width", 50}, {"-height", 50}});
  frame.pack();
  interp->update();
  std::vector<std::string> event;
  // The handler's arguments are the listed codes in the order given, filled in by Tk for each
  // event.
  frame.bind(
      "<ButtonPress-1>",
      [&](CallArgs& args) {
        for (std::size_t i = 0; i < args.size(); ++i) event.push_back(args.text(i));
        return Flow::kContinue;
      },
      {"%x", "%y", "%b"});
  // The event is handled before this call returns, so the result can be checked without running
  // the loop.
  interp->call({"event", "generate", frame.path(), "<ButtonPress-1>", "-x", 7, "-y", 9});
  EXPECT_EQ(event, (std::vector<std::string>{"7", "9", "1"}));
  // Each entry has to be exactly one %-code. Anything longer is refused when binding, not when the
  // event arrives.
  EXPECT_THROW(frame.bind("<Enter>", [](CallArgs&) { return Flow::kContinue; }, {"%xx"}), std::invalid_argument);
}

// A binding Tk refuses, or one whose %-codes are wrong, leaves no command behind.
TEST(CommandTest, RefusedBindingsLeaveNoCommand) {
  auto interp = new_interp();
  const Widget frame = interp->root().create("frame");
  // Counts the callback commands registered in Tcl, where a leftover from a failed bind would
  // show.
  const auto commands = [&] { return interp->call({"info", "commands", "zelpan_cb*"}).elements().size(); };
  const std::size_t before = commands();
  const auto nothing = [](CallArgs&) { return Flow::kContinue; };
  // Three ways to fail: an event Tk does not know, a list with one good and one wrong code, and an
  // owner window that does not exist.
  EXPECT_THROW(frame.bind("<Bogus>", nothing), TclError);
  EXPECT_THROW(frame.bind("<ButtonPress-1>", nothing, {"%x", "x"}), std::invalid_argument);
  EXPECT_THROW(interp->add_command(nothing, ".missing"), TclError);
  EXPECT_EQ(commands(), before);
}

TEST(CommandTest, BreakStopsTheRemainingBindings) {
  auto interp = new_interp();
  const Widget frame = interp->root().create("frame", {{"-width", 20}, {"-height", 20}});
  frame.pack();
  interp->update();
  int later = 0;
  // Tk runs an event's bindings tag by tag, by default with the widget's own first and "all" last,
  // so this one shows whether the event got through.
  interp->bind("all", "<<Ping>>", [&](CallArgs&) {
    ++later;
    return Flow::kContinue;
  });
  Flow answer = Flow::kBreak;
  // The answer is captured by reference, so the same binding can break for the first event and
  // continue for the second.
  frame.bind("<<Ping>>", [&](CallArgs&) { return answer; });
  interp->call({"event", "generate", frame.path(), "<<Ping>>"});
  EXPECT_EQ(later, 0);
  answer = Flow::kContinue;
  interp->call({"event", "generate", frame.path(), "<<Ping>>"});
  EXPECT_EQ(later, 1);
}

// A handler bound first runs ahead of the tag's existing binding, whose script stays: a break skips it,
// any other answer lets it run after.
TEST(CommandTest, BindFirstRunsAheadOfTheExistingBinding) {
  auto interp = new_interp();
  const Widget frame = interp->root().create("frame", {{"-width", 20}, {"-height", 20}});
  frame.pack();
  interp->update();
  std::vector<std::string> order;
  // This binding is made first, so the order seen below comes from bind_first and not from the
  // order of registration.
  frame.bind("<<Ping>>", [&](CallArgs&) {
    order.push_back("existing");
    return Flow::kContinue;
  });
  Flow answer = Flow::kBreak;
  // The widget's path serves as the tag here. %W arrives as the handler's first argument and names
  // the widget that got the event.
  interp->bind_first(frame.path(), "<<Ping>>", [&](CallArgs& args) {
    order.push_back("first " + args.text(0));
    return answer;
  }, {"%W"});
  interp->call({"event", "generate", frame.path(), "<<Ping>>"});
  EXPECT_EQ(order, (std::vector<std::string>{"first " + frame.path()}));
  answer = Flow::kContinue;
  interp->call({"event", "generate", frame.path(), "<<Ping>>"});
  // The first entry is left from the event that was broken off. Only the second event got through
  // to the existing handler.
  EXPECT_EQ(order, (std::vector<std::string>{"first " + frame.path(), "first " + frame.path(), "existing"}));
}

TEST(CommandTest, OwnedCommandsGoWithTheirWindow) {
  auto interp = new_interp();
  const Widget label = interp->root().create("label");
  // The use count shows when the closure is released: 2 while the handler holds its copy, 1 once
  // only this variable is left.
  auto token = std::make_shared<int>(0);
  const std::string name = interp->add_command([token] { ++*token; }, label.path());
  EXPECT_EQ(interp->call({"info", "commands", name}).str(), name);
  EXPECT_EQ(token.use_count(), 2);
  // The command was registered with the label as its owner, so destroying the label must remove
  // the Tcl command and also free the closure behind it.
  label.destroy();
  EXPECT_EQ(interp->call({"info", "commands", name}).str(), "");
  EXPECT_EQ(token.use_count(), 1);
}

// A button whose command destroys its own window (a dialog closing itself) must not pull the command's
// state away while it still runs.
TEST(CommandTest, HandlerMayDestroyItsOwnWindow) {
  auto interp = new_interp();
  const Widget frame = interp->root().create("frame", {{"-width", 20}, {"-height", 20}});
  frame.pack();
  interp->update();
  auto after_destroy = std::make_shared<std::string>();
  // Held by value in the closure. If destroying the window freed the closure at once, the copy
  // after it would read released memory.
  const std::string state = "state that lives in the handler";
  frame.bind("<ButtonPress-1>", [frame, after_destroy, state] {
    frame.destroy();
    *after_destroy = state;  // the closure is still intact here
  });
  // The handler runs to its end inside this call, so both the copied text and the window's absence
  // can be checked straight after.
  interp->call({"event", "generate", frame.path(), "<ButtonPress-1>"});
  EXPECT_EQ(*after_destroy, state);
  EXPECT_FALSE(frame.exists());
}

TEST(TimerTest, TimersAndIdleCallsFireInOrderAndCancelledOnesNever) {
  auto interp = new_interp();
  std::vector<std::string> fired;
  bool late_ran = false;
  // Started first but due last, so the expected order can only come from the due times.
  TimerHandle late = interp->after(40, [&] {
    late_ran = true;
    fired.push_back("late");
  });
  TimerHandle early = interp->after(5, [&] { fired.push_back("early"); });
  TimerHandle cancelled = interp->after(20, [&] { fired.push_back("cancelled"); });
  bool idle_ran = false;
  TimerHandle idle = interp->after_idle([&] {
    idle_ran = true;
    fired.push_back("idle");
  });
  EXPECT_TRUE(cancelled.pending());
  // Cancelled before the loop has run at all, so the timer had no chance to fire earlier.
  cancelled.cancel();
  EXPECT_FALSE(cancelled.pending());
  TimerHandle idle_cancelled = interp->after_idle([&] { fired.push_back("idle cancelled"); });
  idle_cancelled.cancel();
  EXPECT_TRUE(testing::pump_until(*interp, [&] { return idle_ran && late_ran; }));
  // Allows more time for a cancelled call that was still alive to show itself.
  pump(*interp, 30);
  // Timers run in the order they fall due; the idle call runs when the loop has nothing else to do
  // (before or after the early timer, depending on how busy the machine is).
  EXPECT_TRUE(idle_ran);
  // The idle call has no fixed place among the timers, so it is taken out before the order is
  // compared.
  std::erase(fired, "idle");
  EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
  EXPECT_FALSE(late.pending());
  late.cancel();  // harmless after firing
  // A handle that never belonged to a timer answers false and can be cancelled without effect, so
  // callers need no separate check.
  TimerHandle none;
  EXPECT_FALSE(none.pending());
  none.cancel();
}

TEST(TimerTest, ThrowingTimerIsLoggedAndTheLoopGoesOn) {
  auto interp = new_interp();
  bool next = false;
  interp->after(0, [] { throw std::runtime_error("timer-failure-7"); });
  // Due after the throwing timer, so it runs only if the loop survived the exception.
  interp->after(5, [&] { next = true; });
  pump(*interp, 40);
  EXPECT_TRUE(next);
  EXPECT_NE(test_log().find("timer-failure-7"), std::string::npos);
}

TEST(TimerTest, PendingTimersGoWithTheirInterpreter) {
  // Supplies an event loop to run after the other interpreter has gone. Without it a leftover
  // timer would have no chance to fire.
  auto survivor = new_interp();
  bool fired = false;
  TimerHandle handle;
  {
    auto doomed = new_interp();
    handle = doomed->after(10, [&] { fired = true; });
    doomed->after_idle([&] { fired = true; });
  }
  // The handle outlives the interpreter. It must notice that, since asking a deleted interpreter
  // about the timer would be an invalid access.
  EXPECT_FALSE(handle.pending());
  handle.cancel();
  // Longer than the 10 ms timer, so a callback that survived its interpreter would have fired by
  // now.
  pump(*survivor, 40);
  EXPECT_FALSE(fired);
}

TEST(VariableTest, WritesFromTkAndFromCodeReachTheTrace) {
  auto interp = new_interp();
  int writes = 0;
  std::string name;
  {
    Variable variable(*interp, "начало");
    name = variable.name();
    variable.on_write([&] { ++writes; });
    const Widget entry = interp->root().create("entry", {{"-textvariable", variable.name()}});
    EXPECT_EQ(entry.call("get").str(), "начало");
    entry.call("insert", {"end", "!"});
    EXPECT_EQ(variable.get(), "начало!");
    // Only a lower bound, because the number of writes Tk makes for one edit is its own affair.
    EXPECT_GE(writes, 1);
    const int before = writes;
    variable.set("x");
    // A write from code has to call the handler exactly once. Twice would repeat whatever a caller
    // hangs on it.
    EXPECT_EQ(writes, before + 1);
    EXPECT_EQ(entry.call("get").str(), "x");
    // Tk's entry sets its linked variable again when that is unset, so the entry has to go before
    // the Variable does, or the name would still exist below.
    entry.destroy();
  }
  EXPECT_EQ(interp->call({"info", "exists", name}).str(), "0");
}

TEST(InterpTest, RunAndWaitReturnWhenTheirWindowIsDestroyed) {
  auto interp = new_interp();
  const Window top = Window::create_toplevel(interp->root());
  // The timer can fire only inside wait_window, which therefore has to keep handling events while
  // it waits.
  interp->after(10, [top] { top.destroy(); });
  interp->wait_window(top.path());
  EXPECT_FALSE(top.exists());
  // Destroying the toplevel ends only the wait for it. The root, and with it the application,
  // lives on.
  EXPECT_TRUE(interp->root_alive());
  const int roots = live_root_windows();
  // run() goes on until the root is destroyed, so without this timer the test would not return.
  interp->after(10, [&] { interp->root().destroy(); });
  interp->run();
  EXPECT_FALSE(interp->root_alive());
  EXPECT_EQ(live_root_windows(), roots - 1);
}

// Script libraries shipped beside the program win over the system's, but only where they exist: a
// system Tcl/Tk must keep finding its own.
TEST(InterpTest, BundledScriptLibrariesOnlyWhereTheirFoldersExist) {
  const char* old_tcl = std::getenv("TCL_LIBRARY");
  const char* old_tk = std::getenv("TK_LIBRARY");
  // The values are copied because a later setenv may invalidate what getenv returned. The old
  // pointers then tell only whether the variable was set.
  const std::string saved_tcl = old_tcl ? old_tcl : "";
  const std::string saved_tk = old_tk ? old_tk : "";
  testing::TempDir dir;
  // Only the Tcl folder is made, so one call covers both cases: TCL_LIBRARY is redirected and
  // TK_LIBRARY keeps its value.
  fs::create_directories(dir / "tcl");
  ::setenv("TK_LIBRARY", "/kept", 1);
  use_bundled_script_libraries(dir.path().string());
  EXPECT_STREQ(std::getenv("TCL_LIBRARY"), (dir / "tcl").c_str());
  EXPECT_STREQ(std::getenv("TK_LIBRARY"), "/kept");
  // Put back because the environment belongs to the whole process and later interpreters read it.
  // A variable that was not set is removed again, not left empty.
  old_tcl ? ::setenv("TCL_LIBRARY", saved_tcl.c_str(), 1) : ::unsetenv("TCL_LIBRARY");
  old_tk ? ::setenv("TK_LIBRARY", saved_tk.c_str(), 1) : ::unsetenv("TK_LIBRARY");
}

TEST(FontTest, MissingFamiliesFallBackToTheirStandIns) {
  auto interp = new_interp();
  const std::vector<std::string> families = interp->call({"font", "families"}).strings();
  // Compares names exactly, including case.
  auto has = [&](const std::string& f) { return std::find(families.begin(), families.end(), f) != families.end(); };
  // The stand-in of "Segoe UI" is the installed candidate that measures closest to the design's widths:
  // Liberation Sans before DejaVu Sans, wider by about a tenth, where both are installed (Lato, where the
  // test fonts are installed, may measure closer still).
  const std::vector<FamilyWidth> candidates = stand_in_candidates(*interp);
  ASSERT_FALSE(candidates.empty());
  // Comparing each neighbouring pair is enough to show that the whole list is ordered by distance
  // from the design's width, nearest first.
  for (std::size_t i = 1; i < candidates.size(); ++i) {
    EXPECT_LE(std::abs(candidates[i - 1].em_per_char - kDesignEmPerChar),
              std::abs(candidates[i].em_per_char - kDesignEmPerChar));
  }
  if (has("Liberation Sans") && has("DejaVu Sans")) {
    const auto at = [&](std::string_view family) {
      return std::find_if(candidates.begin(), candidates.end(),
                          [&](const FamilyWidth& c) { return c.family == family; });
    };
    const auto liberation = at("Liberation Sans"), dejavu = at("DejaVu Sans");
    ASSERT_NE(liberation, candidates.end());
    ASSERT_NE(dejavu, candidates.end());
    EXPECT_LT(liberation, dejavu);
    // If Liberation Sans took 0.50 em per character, DejaVu Sans would need more than 0.525. The
    // margin keeps small measuring differences from deciding.
    EXPECT_GT(dejavu->em_per_char, liberation->em_per_char * 1.05);
  }
  EXPECT_EQ(resolve_family(*interp, "Segoe UI"), has("Segoe UI") ? "Segoe UI" : candidates.front().family);
  // A test can lay the window out in another stand-in.
  override_stand_in("Segoe UI", "DejaVu Sans");
  EXPECT_EQ(resolve_family(*interp, "Segoe UI"), "DejaVu Sans");
  override_stand_in("Segoe UI", "");
  EXPECT_EQ(resolve_family(*interp, "Segoe UI"), has("Segoe UI") ? "Segoe UI" : candidates.front().family);
  EXPECT_EQ(resolve_family(*interp, "Arial"), has("Arial") ? "Arial" : "Liberation Sans");
  EXPECT_EQ(resolve_family(*interp, "Courier"), "Courier");
  // The family is resolved before the font description is built, so callers can name the design's
  // font wherever they are.
  EXPECT_EQ(font(*interp, "Segoe UI", 12, {"bold"}).strings(),
            (std::vector<std::string>{resolve_family(*interp, "Segoe UI"), "12", "bold"}));
}

// A line reaches as far as the faces that draw its characters: the font's own line for the letters it
// holds, and further where a sign it lacks comes from another face whose line is taller (the squared key
// from Symbola, installed wherever the program is set up, under DejaVu Sans, which lacks it).
TEST(FontTest, ALineReachesAsFarAsTheFacesThatDrawIt) {
  auto interp = new_interp();
  for (const int size : {10, 17, 24}) {
    const Obj own = Obj::list(std::vector<Obj>{Obj::text("DejaVu Sans"), Obj::integer(size), Obj::text("bold")});
    const FontMetrics m = font_metrics(*interp, own);
    // The extents count from the middle of the line: a linespace of 20 gives 10 above and 10
    // below. Halves of whole numbers are exact in a double, so they can be compared for equality.
    const double half = m.linespace / 2.0;
    EXPECT_EQ(line_extent(*interp, own, "Ключ сопоставления"), (LineExtent{half, half})) << size;
    // Given a character, Tk answers with the font it would really draw it in, which is another
    // face when the asked one lacks the sign.
    const Obj drawn = interp->call({"font", "actual", own, "--", "\u26bf"});
    // The rest means something only if a different face draws the sign, so the test stops here
    // when none does.
    ASSERT_NE(interp->call({"font", "actual", drawn, "-family"}).str(), "DejaVu Sans") << size;
    const FontMetrics other = font_metrics(*interp, drawn);
    for (const char* text : {"\u26bf", "Ключ \u26bf"}) {
      const LineExtent e = line_extent(*interp, own, text);
      // The baseline stays where the font's own line puts it; the other face reaches from it.
      EXPECT_EQ(e.above - half, std::max(0, other.ascent - m.ascent)) << size << " " << text;
      EXPECT_EQ(e.below - half, std::max(0, other.descent - m.descent)) << size << " " << text;
      // The two parts together must hold the whole line of the other face, or the sign would be
      // cut off at the top or bottom.
      EXPECT_GE(e.height(), other.linespace) << size << " " << text;
    }
  }
}

}  // namespace
}  // namespace zelpan::tk
