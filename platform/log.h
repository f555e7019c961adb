#pragma once

#include <string_view>

namespace platform {

// Console output of the whole app goes through here, so one switch silences it.
void set_console_enabled(bool enabled);
bool console_enabled();
void console(std::string_view line);
// A fault of the program itself: the line goes to the error stream, which no switch silences, and
// the app ends there (in every build), so nothing runs on after it in a broken state.
[[noreturn]] void fatal(std::string_view line);

}  // namespace platform
