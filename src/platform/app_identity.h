// The program's identity towards the desktop: the name and class under which its windows are grouped.
// On X11 that is the Tk application name and class of every top-level window ("ZELPAN-TRV"), set by the
// Tk bridge when it creates a root or a top-level window; the shell's explicit application identity
// exists only on Windows. Safe to call from any thread.
#pragma once

#include <string_view>

namespace zelpan::platform {

// Tk application name and window class of every top-level window of the program.
inline constexpr std::string_view kAppName = "ZELPAN-TRV";

// The shell's application identity of the process (used where the platform has one).
inline constexpr std::string_view kAppUserModelId = "ZELPAN.ZELPAN-TRV";

// Sets kAppUserModelId as the process's explicit application identity where the platform has such a
// thing; elsewhere it does nothing. Any failure is ignored; may be called any number of times.
void apply_app_user_model_id() noexcept;

}  // namespace zelpan::platform
