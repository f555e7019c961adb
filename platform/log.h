#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Severity { debug, info, warning, error };

// "debug", "info", "warning", "error".
const char* severity_name(Severity severity);

struct LogEntry {
  Severity severity;
  std::string_view message;
  std::source_location where;
};

// The one channel every message of an app goes through. A line reaches the sink (the console
// unless a test installed its own) while the console switch is on; a line as severe as a
// listener asks for reaches that listener as well, switch or not, which is how a player build
// still reports its errors and keeps its log file.
class Log {
 public:
  using Sink = std::function<void(const LogEntry&)>;
  using ListenerId = std::uint64_t;

  void write(const LogEntry& entry);

  // Nothing puts the console back.
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  void set_console_enabled(bool enabled) { console_enabled_ = enabled; }
  bool console_enabled() const { return console_enabled_; }

  // Hears every line of `at_least` severity or more.
  ListenerId add_listener(Severity at_least, Sink listener);
  void remove_listener(ListenerId id);

 private:
  struct Listener {
    ListenerId id;
    Severity at_least;
    Sink fn;
  };
  Sink sink_;
  bool console_enabled_ = true;
  std::vector<Listener> listeners_;
  ListenerId next_listener_id_ = 1;
  // A listener that logs must not hear itself again.
  bool reporting_ = false;
};

// The line as the console shows it: the message alone below warning, else severity, message and
// where it was written.
std::string console_line(const LogEntry& entry);

// Into the current app's log; before (or without) an app, straight to the console.
void log(Severity severity, std::string_view message,
         std::source_location where = std::source_location::current());
// An informational line.
void console(std::string_view line, std::source_location where = std::source_location::current());

// The current app's console switch.
void set_console_enabled(bool enabled);
bool console_enabled();

// A fault of the program itself: the line goes to the error stream, which no switch silences, and
// the app ends there (in every build), so nothing runs on after it in a broken state.
[[noreturn]] void fatal(std::string_view line,
                        std::source_location where = std::source_location::current());

}  // namespace platform
