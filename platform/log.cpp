#include "platform/log.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
bool enabled = true;
}

void set_console_enabled(bool on) {
  enabled = on;
}
bool console_enabled() {
  return enabled;
}

void console(std::string_view line) {
  if (!enabled) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void fatal(std::string_view line) {
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
