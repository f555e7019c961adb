#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.h"

namespace platform {

// What a run that died of a fatal signal left behind.
struct CrashReport {
  std::string message;      // "Crash: signal 11 (SIGSEGV)"
  std::string stack_trace;  // the build line, then the frames at the fault
};

// From now on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT write a small report (signal, `build`,
// the stack) to the file `name` of `folder`, then end the process as the signal would have. The
// handler only calls async-signal-safe functions: everything it needs is prepared here. False
// when the file's path does not resolve or is too long. Installing again replaces the target.
bool install_crash_handler(Folder folder, std::string_view name, std::string_view build);

// The report an earlier run left, read and deleted, so it is handed out once; nothing when
// there is none. An empty or unreadable file is deleted too.
std::optional<CrashReport> take_crash_report(Folder folder, std::string_view name);

}  // namespace platform
