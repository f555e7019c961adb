/*
 * Turns log calls into console lines and listener calls. log() wraps the message in a LogEntry,
 * which Log::write hands first to the sink or stdout, then to the listeners; with no current app
 * the entry is printed directly. fatal() shares only the formatting, so neither sink nor listeners
 * get its line. An entry merely views its message, so a receiver that keeps the text must copy it.
 */
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/app.h"

namespace platform {

namespace {

void print(const LogEntry& entry) {
  const std::string line = console_line(entry) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::debug:
      return "debug";
    case Severity::info:
      return "info";
    case Severity::warning:
      return "warning";
    case Severity::error:
      return "error";
  }
  return "info";
}

std::string console_line(const LogEntry& entry) {
  if (entry.severity < Severity::warning) return std::string(entry.message);
  std::string file = entry.where.file_name();
  // Without a slash, npos + 1 wraps to 0 and the whole name stays; "platform/log.cpp" becomes
  // "log.cpp".
  file = file.substr(file.find_last_of('/') + 1);
  std::string line = entry.severity == Severity::error ? "ERROR: " : "WARNING: ";
  line += entry.message;
  line += " (" + file + ":" + std::to_string(entry.where.line()) + ")";
  return line;
}

void Log::write(const LogEntry& entry) {
  if (console_enabled_) {
    if (sink_)
      sink_(entry);
    else
      print(entry);
  }
  // A line logged from inside a listener has reached the console by now but goes to no listener at
  // all, which prevents endless recursion.
  if (reporting_) return;
  reporting_ = true;
  // A copy: a listener may add or remove listeners.
  const std::vector<Listener> listeners = listeners_;
  for (const Listener& listener : listeners) {
    if (entry.severity < listener.at_least) continue;
    // Looked up by id in the live list, so a listener removed by an earlier one is skipped; one
    // added meanwhile first hears the next line.
    const bool still_there = std::any_of(listeners_.begin(), listeners_.end(),
                                         [&](const Listener& l) { return l.id == listener.id; });
    if (still_there) listener.fn(entry);
  }
  reporting_ = false;
}

Log::ListenerId Log::add_listener(Severity at_least, Sink listener) {
  const ListenerId id = next_listener_id_++;
  listeners_.push_back({id, at_least, std::move(listener)});
  return id;
}

void Log::remove_listener(ListenerId id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.id == id; });
}

void log(Severity severity, std::string_view message, std::source_location where) {
  const LogEntry entry{severity, message, where};
  if (App* app = App::current_or_null())
    app->log().write(entry);
  else
    print(entry);
}

void console(std::string_view line, std::source_location where) {
  log(Severity::info, line, where);
}

void set_console_enabled(bool enabled) {
  App::current().log().set_console_enabled(enabled);
}

bool console_enabled() {
  return App::current().log().console_enabled();
}

[[noreturn]] void fatal(std::string_view line, std::source_location where) {
  // Earlier buffered lines go out first, since abort() need not flush them.
  std::fflush(stdout);
  const std::string text = console_line({Severity::error, line, where}) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace platform
