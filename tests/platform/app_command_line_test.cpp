#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace platform {
namespace {

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "salon");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ReadsItsOptionsAndLeavesTheRestInOrder) {
  const CommandLine c = parse(
      {"--script", "a.txt", "--device", "tall_phone", "--headless", "--window-scale=0.5", "extra"});
  EXPECT_TRUE(c.error.empty()) << c.error;
  EXPECT_EQ(c.options.device.name, "tall_phone");
  EXPECT_EQ(c.options.device.pixel_height, 2436);
  EXPECT_TRUE(c.options.headless);
  EXPECT_EQ(c.options.window_scale, 0.5);
  EXPECT_FALSE(c.list_devices);
  EXPECT_EQ(c.rest, (std::vector<std::string>{"--script", "a.txt", "extra"}));

  const CommandLine plain = parse({});
  EXPECT_EQ(plain.options.device.name, "phone");
  EXPECT_FALSE(plain.options.headless);
  EXPECT_TRUE(parse({"--list-devices"}).list_devices);
}

TEST(CommandLine, WrongOptionsAreClearErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--device", "toaster"}, "Unknown device \"toaster\"; known: phone, "},
      {{"--device"}, "--device needs a value"},
      {{"--window-scale", "big"}, "positive number"},
      {{"--window-scale=-1"}, "positive number"},
      {{"--window-scale", "0"}, "positive number"},
  };
  for (const Case& c : cases) {
    const std::string error = parse(c.args).error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace platform
