/*
 * Runs one fuzz target over saved inputs without a fuzzer. Targets enter a shared table during
 * static initialisation; main then finds one by name and passes it each file's bytes in turn.
 */
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "platform/data.h"

namespace salon_fuzz {

namespace {

// The table is made at first use because registrations run from other files' static initialisers,
// whose order is not fixed.
std::map<std::string, Entry, std::less<>>& targets() {
  static std::map<std::string, Entry, std::less<>> all;
  return all;
}

}  // namespace

bool register_target(std::string_view name, Entry entry) {
  // If a name is registered twice, the first entry stays.
  targets().emplace(std::string(name), entry);
  return true;
}

}  // namespace salon_fuzz

// replay TARGET PATH...: feeds every file (folders: every file in them, in name order) to the
// target, as its fuzzer would; a failure aborts, naming the target's complaint.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET PATH...\n", argv[0]);
    return 2;
  }
  const auto target = salon_fuzz::targets().find(std::string_view(argv[1]));
  if (target == salon_fuzz::targets().end()) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    std::error_code error;
    // With the error code, a missing path gives false instead of throwing, and is skipped.
    if (fs::is_directory(argv[i], error)) {
      for (const auto& entry : fs::directory_iterator(argv[i]))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (fs::is_regular_file(argv[i], error)) {
      files.emplace_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs for %s\n", argv[1]);
    return 1;
  }
  for (const fs::path& file : files) {
    const std::optional<std::string> input = platform::read_file(file);
    if (!input) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return 1;
    }
    // Printed before the target runs, so after an abort the last such line names the input
    // responsible.
    std::fprintf(stderr, "%s: %s\n", argv[1], file.filename().c_str());
    target->second(*input);
  }
  std::printf("%s: %zu inputs replayed\n", argv[1], files.size());
  return 0;
}
