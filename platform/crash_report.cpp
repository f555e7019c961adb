#include "platform/crash_report.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace {

constexpr std::array<std::pair<int, const char*>, 5> fatal_signals{{{SIGSEGV, "SIGSEGV"},
                                                                    {SIGBUS, "SIGBUS"},
                                                                    {SIGFPE, "SIGFPE"},
                                                                    {SIGILL, "SIGILL"},
                                                                    {SIGABRT, "SIGABRT"}}};
constexpr int max_frames = 64;

// Filled before the handlers are installed and only read by them, so the handler needs no
// allocation, no locale and no lock. A re-install may race a crash on another thread; the
// worst that does is a report with the old build line.
char report_path[4096];
char build_line[512];
// A stack of its own, so a stack overflow can still be reported.
char* alternate_stack = nullptr;

void write_all(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, text, size);
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void write_text(int fd, const char* text) {
  write_all(fd, text, std::strlen(text));
}

void write_number(int fd, int number) {
  char digits[16];
  std::size_t at = sizeof digits;
  unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > 0);
  write_all(fd, digits + at, sizeof digits - at);
}

void on_fatal_signal(int signal_number) {
  const int saved_errno = errno;
  const int fd = ::open(report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    write_text(fd, "signal ");
    write_number(fd, signal_number);
    write_text(fd, "\n");
    write_text(fd, build_line);
    void* frames[max_frames];
    const int count = backtrace(frames, max_frames);
    backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  errno = saved_errno;
  // SA_RESETHAND put the default action back: a fault happens again when the handler returns,
  // and a sent signal is raised again here; either way the process ends as it would have.
  ::raise(signal_number);
}

const char* signal_name(int number) {
  for (const auto& [known, name] : fatal_signals)
    if (known == number) return name;
  return "unknown";
}

}  // namespace

bool install_crash_handler(Folder folder, std::string_view name, std::string_view build) {
  const std::optional<std::filesystem::path> path = resolve(folder, name);
  const std::string line = "build " + std::string(build) + "\n";
  if (!path || path->native().size() >= sizeof report_path || line.size() >= sizeof build_line) {
    console("No crash reports: the report's path or the build line does not fit");
    return false;
  }
  std::memcpy(report_path, path->c_str(), path->native().size() + 1);
  std::memcpy(build_line, line.c_str(), line.size() + 1);
  // The first backtrace loads the unwinder, which allocates: done now, never in the handler.
  void* warm_up[1];
  backtrace(warm_up, 1);
  if (!alternate_stack) {
    const std::size_t size = 64 * 1024;
    alternate_stack = static_cast<char*>(std::malloc(size));
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = size;
    if (alternate_stack) sigaltstack(&stack, nullptr);
  }
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  for (const auto& [number, signal_label] : fatal_signals) sigaction(number, &action, nullptr);
  return true;
}

std::optional<CrashReport> take_crash_report(Folder folder, std::string_view name) {
  if (!file_exists(folder, name)) return std::nullopt;
  const std::optional<std::string> text = read_file(folder, name);
  delete_file(folder, name);
  if (!text || !text->starts_with("signal ")) return std::nullopt;
  const std::size_t line_end = text->find('\n');
  const int number = std::atoi(text->c_str() + 7);
  CrashReport report;
  report.message =
      "Crash: signal " + std::to_string(number) + " (" + std::string(signal_name(number)) + ")";
  if (line_end == std::string::npos) return report;
  std::size_t at = line_end + 1;
  while (at < text->size()) {
    std::size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    report.stack_trace += detail::readable_frame(std::string_view(*text).substr(at, end - at));
    report.stack_trace += '\n';
    at = end + 1;
  }
  return report;
}

}  // namespace platform
