/*
 * Checks how a command line becomes either options to start with or an exit code and a message.
 * The parser keeps its own options in fields such as `options` and `script`, and leaves the rest
 * in `args`, where `option_value`, `option_values` and `has_flag` look them up later. Asking for
 * help stops with code 0 and the usage, a wrong command line with code 2 and a single line.
 */
#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/settings.h"

namespace platform {
namespace {

// A flag of the program's own: the parser accepts it because it is passed in, lists it in the
// usage and leaves it in `args`.
constexpr CommandLineFlag program_flags[] = {{"--verbose", "keep the console"}};

CommandLine parse(std::vector<const char*> args) {
  // The parser expects the program's name in argv[0], so the cases list only what follows it.
  args.insert(args.begin(), "salon");
  return parse_command_line("salon", static_cast<int>(args.size()), args.data(), program_flags);
}

TEST(CommandLine, ReadsItsOptionsAndHandsTheReadersTheirs) {
  const CommandLine c =
      parse({"--script", "a.txt", "--device", "tall_phone", "--window-scale=0.5", "--setting",
             "a=1", "--support=/s", "--setting=b=2", "--verbose", "--simulator"});
  // An empty exit code means the program should go on; 0 would mean stop with success.
  EXPECT_FALSE(c.exit_code) << c.message;
  EXPECT_EQ(c.options.device.name, "tall_phone");
  EXPECT_EQ(c.options.device.pixel_height, 2436);
  EXPECT_TRUE(c.options.headless);  // a script runs headless
  EXPECT_EQ(c.options.window_scale, 0.5);
  EXPECT_EQ(c.script, "a.txt");
  EXPECT_FALSE(c.list_devices);
  EXPECT_EQ(option_value(c.args, "--support"), "/s");
  // Both spellings are gathered in the order given, and "--setting=b=2" splits at its first equals
  // sign only, which leaves "b=2" as the value.
  EXPECT_EQ(option_values(c.args, "--setting"), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_TRUE(has_flag(c.args, "--verbose"));
  EXPECT_TRUE(has_flag(c.args, "--simulator"));

  const CommandLine plain = parse({});
  EXPECT_FALSE(plain.exit_code);
  EXPECT_EQ(plain.options.device.name, "phone");
  EXPECT_FALSE(plain.options.headless);
  EXPECT_TRUE(plain.args.empty());
  EXPECT_TRUE(parse({"--list-devices"}).list_devices);
  // The last word wins, as on any command line.
  const CommandLine twice =
      parse({"--device", "phone", "--device=tablet", "--support", "/a", "--support", "/b"});
  EXPECT_EQ(twice.options.device.name, "tablet");
  // Only the last --support is left, whereas both --setting values survived above.
  EXPECT_EQ(twice.args, (std::vector<std::string>{"--support", "/b"}));
}

TEST(CommandLine, HelpAndWrongCommandLinesStopWithTheirCodeAndOneLine) {
  struct Case {
    std::vector<const char*> args;
    int exit_code;
    // Looked for as a part of the message, so a case can quote just the words that matter.
    const char* says;
  } cases[] = {
      {{"-h"}, 0, "Usage: salon"},
      {{"--help"}, 0, "Usage: salon"},
      {{"--colour", "red"}, 2, "salon: unknown option --colour (--help lists the options)"},
      {{"extra"}, 2, "salon: unknown argument extra"},
      {{"--device"}, 2, "salon: --device: 1 required NAME missing"},
      {{"--support"}, 2, "salon: --support: 1 required DIR missing"},
      {{"--device", "toaster"}, 2, "unknown device \"toaster\"; known: phone, "},
      {{"--device=toaster"}, 2, "unknown device \"toaster\""},
      {{"--window-scale", "big"}, 2, "--window-scale"},
      {{"--window-scale=-1"}, 2, "--window-scale"},
      {{"--window-scale", "0"}, 2, "--window-scale"},
      {{"--platform=windows"}, 2, "\"windows\" is not one of android, ios"},
      {{"--store", "ebay"}, 2, "\"ebay\" is not one of google, amazon, apple, none"},
      {{"--headless"}, 2, "--headless: needs --script FILE"},
      {{"--verbose=yes"}, 2, "salon: verbose was given a disallowed flag override"},
      {{"--verbose=no"}, 2, "salon: verbose was given a disallowed flag override"},
  };
  for (const Case& c : cases) {
    const CommandLine result = parse(c.args);
    // The exit code is dereferenced on the next line, so an empty one has to end the test here.
    ASSERT_TRUE(result.exit_code) << c.args.front();
    EXPECT_EQ(*result.exit_code, c.exit_code) << c.args.front();
    EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
    // The usage runs over several lines, so only the error messages are held to one line with the
    // program's name in front.
    if (c.exit_code == 2) {
      EXPECT_TRUE(result.message.starts_with("salon: ")) << result.message;
      EXPECT_EQ(result.message.find('\n'), std::string::npos) << result.message;
    }
  }
  // The usage names the program's own flags beside the platform's.
  const std::string usage = parse({"--help"}).message;
  for (const char* name : {"--verbose", "--setting", "--script", "--device"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace platform
