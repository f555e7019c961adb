/*
 * Checks the log file that the LogFile service keeps in the support folder: what goes into it, how
 * it is rotated, and that the app carries on when it cannot be opened. Each test sets a sink
 * first, then asks the app for the service, and logs through the free functions.
 */
#include "platform/log_file.h"

#include <gtest/gtest.h>

#include "platform/data.h"
#include "scratch_folder.h"

namespace platform {
namespace {

TEST(LogFile, KeepsWarningsAndErrorsWhateverTheConsoleAndRotatesSmall) {
  testing::ScratchFolder support;
  App app({.headless = true, .folders = {.support = support.path()}});
  app.log().set_sink([](const LogEntry&) {});
  app.service<LogFile>();
  console("an informational line");
  log(Severity::warning, "a warning");
  set_console_enabled(false);
  log(Severity::error, "an error");

  const auto kept = read_file(support / LogFile::file_name);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->find("informational"), std::string::npos) << *kept;
  const auto warning = kept->find("WARNING: a warning (log_file_test.cpp:");
  const auto error = kept->find("ERROR: an error (log_file_test.cpp:");
  EXPECT_NE(warning, std::string::npos) << *kept;
  EXPECT_NE(error, std::string::npos) << *kept;
  EXPECT_LT(warning, error);

  // Past its size the file starts afresh beside the one before; no more than the two stay.
  const std::string long_line(4000, 'x');
  // Three times the limit forces more than one rotation, so the older file has to be replaced in
  // turn.
  for (std::size_t written = 0; written < 3 * LogFile::max_bytes; written += long_line.size())
    log(Severity::warning, long_line);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(support.path())) {
    names.push_back(entry.path().filename().string());
    // A file may pass the limit by the line that fills it: 4000 characters, with 100 allowed for
    // what is added around them.
    EXPECT_LE(entry.file_size(), LogFile::max_bytes + long_line.size() + 100) << names.back();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"salon.1.log", "salon.log"}));
}

TEST(LogFile, WithoutAPlaceForTheFileTheAppRunsOn) {
  testing::ScratchFolder support;
  std::filesystem::create_directory(support / LogFile::file_name);  // a folder in its place
  App app({.headless = true, .folders = {.support = support.path()}});
  std::vector<std::string> said;
  app.log().set_sink([&](const LogEntry& entry) { said.emplace_back(entry.message); });
  app.service<LogFile>();
  log(Severity::warning, "still heard");
  // One complaint from the start of the service and then the warning, so the failure is not
  // reported again for each line.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_TRUE(said[0].starts_with("No log file: ")) << said[0];
  EXPECT_EQ(said[1], "still heard");
}

}  // namespace
}  // namespace platform
