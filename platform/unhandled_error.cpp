#include "platform/unhandled_error.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

namespace platform {

namespace {

constexpr int max_frames = 48;

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace

// "binary(_ZN...+0x1f) [0x...]" with the function name made readable.
std::string detail::readable_frame(std::string_view frame) {
  const auto open = frame.find('(');
  const auto plus = frame.find('+', open);
  if (open == std::string_view::npos || plus == std::string_view::npos || plus == open + 1)
    return std::string(frame);
  const std::string mangled(frame.substr(open + 1, plus - open - 1));
  return std::string(frame.substr(0, open + 1)) + demangled(mangled.c_str()) +
         std::string(frame.substr(plus));
}

namespace {

// The frames that led to the catch, from its caller down: the unwinding has already gone, so
// this names the dispatch that ran the callback, which says whether it was a timer, a tap or a
// download.
[[gnu::noinline]] std::string dispatch_frames() {
  void* frames[max_frames];
  const int count = backtrace(frames, max_frames);
  std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count), &std::free);
  std::string out;
  // Frames 0 to 2 are this function, current_error and report_current_exception.
  for (int i = 3; i < count; ++i) {
    out += names ? detail::readable_frame(names.get()[i]) : std::string("?");
    out += '\n';
  }
  return out;
}

[[gnu::noinline]] UnhandledError current_error() {
  UnhandledError error;
  const std::type_info* type = abi::__cxa_current_exception_type();
  error.stack_trace = "exception " + (type ? demangled(type->name()) : std::string("unknown")) +
                      " caught at\n" + dispatch_frames();
  try {
    throw;
  } catch (const std::exception& e) {
    error.message = e.what();
  } catch (...) {
  }
  return error;
}

}  // namespace

UnhandledErrors::HandlerId UnhandledErrors::add_handler(Owner owner, Handler handler) {
  handlers_.add(next_id_, std::move(owner), std::move(handler));
  return next_id_++;
}

void UnhandledErrors::remove_handler(HandlerId id) {
  handlers_.remove(id);
}

bool UnhandledErrors::report(const UnhandledError& error) {
  const bool handled = handlers_.deliver(true, [&error](const Handler& handler) {
    try {
      return handler(error);
    } catch (...) {
      // A handler that fails is passed over; reporting its failure could only loop.
      return false;
    }
  });
  if (handled) return true;
  std::fprintf(stderr, "Unhandled error: %s\n%s", error.message.c_str(), error.stack_trace.c_str());
  return false;
}

void report_current_exception() noexcept {
  try {
    const UnhandledError error = current_error();
    if (App* app = App::current_or_null())
      app->service<UnhandledErrors>().report(error);
    else
      std::fprintf(stderr, "Unhandled error: %s\n%s", error.message.c_str(),
                   error.stack_trace.c_str());
  } catch (...) {
    // Out of memory while reporting: nothing more can be said.
  }
}

}  // namespace platform
