#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/owner.h"

namespace platform {

// An exception that escaped a callback of the game: its text and where it was caught.
struct UnhandledError {
  std::string message;      // what() of a standard exception; empty for anything else
  std::string stack_trace;  // the exception's type, then the frames of the dispatch
};

// The app's unhandled-error event. Every place that calls back into the game (input listeners,
// timers, transitions, network, zip and sound completions, system events, scene handlers,
// posted tasks and frame hooks) catches what escapes the callback and reports it here, and the
// app goes on with the next callback. Handlers hear it newest first until one answers that it
// handled it; an error nobody handles is written to stderr. A handler hears errors while its owner
// lives.
class UnhandledErrors final : public App::Service {
 public:
  using HandlerId = std::uint64_t;
  using Handler = std::function<bool(const UnhandledError&)>;

  explicit UnhandledErrors(App&) {}

  HandlerId add_handler(Owner owner, Handler handler);
  void remove_handler(HandlerId id);
  // True when a handler handled it.
  bool report(const UnhandledError& error);

 private:
  OwnedListeners<bool(const UnhandledError&)> handlers_;
  HandlerId next_id_ = 1;
};

namespace detail {
// A line of backtrace_symbols with its function name demangled.
std::string readable_frame(std::string_view frame);
}  // namespace detail

// Reports the exception being handled to the current app's UnhandledErrors (stderr without an
// app). Call only from inside a catch block.
void report_current_exception() noexcept;

// Runs `fn` at a dispatch boundary: an exception escaping it is reported, not passed on. False
// when `fn` threw.
template <class F>
bool run_guarded(F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (...) {
    report_current_exception();
    return false;
  }
}

}  // namespace platform
