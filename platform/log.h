#pragma once

#include <string_view>

namespace platform {

// Console output of the whole app goes through here, so one switch silences it.
void set_console_enabled(bool enabled);
bool console_enabled();
void console(std::string_view line);

}  // namespace platform
