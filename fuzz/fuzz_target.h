#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A fuzz target is one function of the input bytes. In the fuzz build (SALON_FUZZ) each target is
// a libFuzzer binary of its own; in the ordinary build every target is linked into one replay
// program, which the tests run over the target's seeds and regression inputs.
namespace salon_fuzz {

using Entry = void (*)(std::string_view input);

// Replay build only; gives true so it can initialise a static.
bool register_target(std::string_view name, Entry entry);

// A broken promise of the code under test: says what, then aborts, which the fuzzer reports as a
// crash and the replay as a failed test.
void require(bool holds, const char* what);

}  // namespace salon_fuzz

#ifdef SALON_FUZZ_LIBFUZZER
#define SALON_FUZZ_TARGET(name)                                                       \
  static void fuzz_input(std::string_view input);                                     \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    fuzz_input(std::string_view(reinterpret_cast<const char*>(data), size));          \
    return 0;                                                                         \
  }                                                                                   \
  static void fuzz_input(std::string_view input)
#else
#define SALON_FUZZ_TARGET(name)                        \
  static void fuzz_input(std::string_view input);      \
  [[maybe_unused]] static const bool fuzz_registered = \
      salon_fuzz::register_target(#name, fuzz_input);  \
  static void fuzz_input(std::string_view input)
#endif
