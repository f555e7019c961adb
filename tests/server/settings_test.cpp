/*
 * Checks how load_settings turns a command line and settings.json into one of three results: the
 * settings, the usage text or an error message. SettingsTest writes the files into a scratch
 * folder and load() passes that folder as --data, so a test first writes and then loads. The
 * SettingsLoad tests call load_settings directly, because they leave --data out or name a folder
 * that does not exist.
 */
#include "server/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "tests/platform/scratch_folder.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before load() reads it. An existing file is replaced.
    std::ofstream(dir_ / name) << text;
  }

  std::variant<salon_server::Settings, salon_server::Usage, std::string> load(
      std::vector<std::string> options) {
    std::vector<std::string> words{"salon-server", "--data", dir_.string()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    // The pointers lead into the strings of `words`, so they are taken once it is complete; adding
    // a word later could move the strings.
    for (const auto& word : words) argv.push_back(word.c_str());
    return salon_server::load_settings(static_cast<int>(argv.size()), argv.data());
  }

  platform::testing::ScratchFolder scratch_;
  const std::filesystem::path& dir_ = scratch_.path();
};

// The port stands in both places and 1234 from the command line beats 9000; the token file
// likewise beats admin_token. The host is given in the file alone and must survive.
TEST_F(SettingsTest, CommandLineOverridesTheFile) {
  write("settings.json", R"({"host": "0.0.0.0", "port": 9000, "database": "db/reports.db",
    "admin_token": "from-file", "cdn": {"beluga_secret": "abcdef123456"},
    "max_header_total_bytes": 4096, "emailer": {"per_device": 2}})");
  write("token", "from-token-file\n");
  const auto loaded = load({"--port", "1234", "--admin-token-file", (dir_ / "token").string()});
  ASSERT_TRUE(std::holds_alternative<salon_server::Settings>(loaded))
      << std::get<std::string>(loaded);
  const auto& settings = std::get<salon_server::Settings>(loaded);
  EXPECT_EQ(settings.port, 1234);
  EXPECT_EQ(settings.host, "0.0.0.0");
  // A relative path in the file ends up under the data folder, not the working folder.
  EXPECT_EQ(settings.database, dir_ / "db/reports.db");
  EXPECT_EQ(settings.config_dir, dir_ / "configs");
  // The line end that closes the token file is not part of the token.
  EXPECT_EQ(settings.admin_token, "from-token-file");
  EXPECT_EQ(settings.beluga_secret, "abcdef123456");
  EXPECT_EQ(settings.max_header_total_bytes, 4096u);
  EXPECT_EQ(settings.emailer.per_device, 2);
  // Set nowhere above, so this is the default, kept although its neighbour per_device was given.
  EXPECT_EQ(settings.emailer.per_address, 3);
}

TEST_F(SettingsTest, MistakesAreNamed) {
  struct Case {
    std::string file;
    std::vector<std::string> options;
    std::string message;
  };
  // Cases with "{}" as the file test the command line alone. Number parsers such as strtol take "
  // 80", "+80" and "-1" and stop quietly at the x of "80x"; here each must be refused. A misspelt
  // key inside a section is named with its path, as in smtp.hots.
  const Case cases[] = {
      {R"({"prot": 80})", {}, "unknown setting 'prot'"},
      {R"({"smtp": {"hots": "x"}})", {}, "unknown setting 'smtp.hots'"},
      {R"({"port": "80"})", {}, "setting 'port' has the wrong type"},
      {R"({"port": 70000})", {}, "setting 'port' must be from 0 to 65535"},
      {R"({"cdn": {"beluga_secret": "ABCDEF123456"}})", {}, "cdn.beluga_secret"},
      {R"({"cdn": {"keycdn_secret": "short"}})", {}, "cdn.keycdn_secret"},
      {R"({"smtp": {"url": "smtp://127.0.0.1:25"}})", {}, "smtp.from"},
      {R"({"file_host_prefix": "files/"})", {}, "file_host_prefix"},
      {R"({"tls": {"cert_file": "cert.pem"}})", {}, "both a certificate and a key"},
      {R"({ "port": )", {}, "is not valid JSON"},
      {R"({"read_timeout_seconds": -1})", {}, "'read_timeout_seconds' must be from 1 to 300"},
      {R"({"keep_alive_seconds": 2.5})", {}, "'keep_alive_seconds' has the wrong type"},
      {"{}", {"--port", "80x"}, "--port must be a number"},
      {"{}", {"--port", "99999"}, "--port must be a number from 0 to 65535"},
      {"{}", {"--port", "-1"}, "--port must be a number"},
      {"{}", {"--port", " 80"}, "--port must be a number"},
      {"{}", {"--port", "+80"}, "--port must be a number"},
      {"{}", {"--colour", "red"}, "unknown option --colour"},
      {"{}", {"--verbose", "--port", "80"}, "unknown option --verbose"},
      {"{}", {"--verbose"}, "unknown option --verbose"},
      {"{}", {"--port"}, "--port: 1 required N missing"},
      {"{}", {"--port=80x"}, "--port must be a number"},
      {"{}", {"--admin-token-file", "/"}, "admin token file / is a folder, not a file"},
      {"{}", {"--settings", "/"}, "/ is a folder, not a file"},
      {"{}", {"--content", "/no/such/folder"}, "content folder /no/such/folder does not exist"},
      {"{}", {"--admin-token-file", "/no/such/token"}, "cannot read admin token file"},
  };
  for (const auto& c : cases) {
    // All cases share one folder, so each overwrites the file of the one before.
    write("settings.json", c.file);
    const auto loaded = load(c.options);
    // A case that loads after all has no message to look at, so the test stops here and shows the
    // text it expected.
    ASSERT_TRUE(std::holds_alternative<std::string>(loaded)) << c.message;
    // Looks for a part of the message, so the words around it may change.
    EXPECT_NE(std::get<std::string>(loaded).find(c.message), std::string::npos)
        << std::get<std::string>(loaded);
  }
}

TEST(SettingsLoad, HelpGivesTheUsage) {
  for (const char* flag : {"-h", "--help"}) {
    // Help wins over the missing --data, which alone would be an error, and also when it comes
    // after other options.
    const char* argv[] = {"salon-server", "--port", "1", flag};
    const auto loaded = salon_server::load_settings(4, argv);
    ASSERT_TRUE(std::holds_alternative<salon_server::Usage>(loaded)) << flag;
    EXPECT_NE(std::get<salon_server::Usage>(loaded).text.find("--data DIR"), std::string::npos);
  }
}

TEST(SettingsLoad, NeedsAnExistingDataFolder) {
  const char* without[] = {"salon-server", "--port", "1"};
  // Compares the whole message; std::get throws, and so fails the test, if the result is not an
  // error.
  EXPECT_EQ(std::get<std::string>(salon_server::load_settings(3, without)),
            "--data DIR is required");
  const char* missing[] = {"salon-server", "--data", "/no/such/data"};
  EXPECT_EQ(std::get<std::string>(salon_server::load_settings(3, missing)),
            "data folder /no/such/data does not exist");
}

}  // namespace
