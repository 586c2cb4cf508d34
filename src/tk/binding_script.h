// How the bridge hands Tk a C++ handler for an event: a command under a generated name, and a script that
// holds only that name and %-codes, which Tk substitutes into separate, quoted words before it runs the
// script. Every kind of binding (bind tags, canvas items, treeview and text tags, treeview headings) makes
// its script here, so that the rule is written once. Internal to the bridge.
//
// Threading: the event-loop thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tk/interp.h"

namespace zelpan::tk::detail {

// Every command Interp::add_command registers is named this and a number.
inline constexpr std::string_view kCommandPrefix = "zelpan_cb";

using PercentCodes = std::initializer_list<std::string_view>;

// Throws std::invalid_argument unless every code is "%" and one character other than a space.
void check_percent_codes(PercentCodes percent_codes);

// "command %a %b", with Tk's "+" in front when `add` (the "+" keeps earlier bindings of the same event).
// Throws std::invalid_argument for a bad %-code.
std::string binding_script(std::string_view command, PercentCodes percent_codes, bool add);

// Checks the %-codes, registers `handler` as a command that goes with the window `owner` and passes the
// script that calls it to `install`, which gives it to Tk. When check or install throws, no command is
// left behind, so a sequence Tk refuses leaks nothing.
void bind_handler(Interp& interp, Handler handler, PercentCodes percent_codes, bool add, std::string_view owner,
                  const std::function<void(const std::string& script)>& install);

// True when `script` is one or more scripts that binding_script made without "+", each on a line of its
// own, as Tk joins bindings added with "+".
bool is_binding_script(std::string_view script);

}  // namespace zelpan::tk::detail
