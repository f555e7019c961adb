/*
 * Checks how settings are gathered from a JSON document, environment entries and command line
 * arguments, and how they are read back and dumped. Most cases write small documents into a
 * scratch folder, load through the fixture and compare what the typed getters return; a few build
 * a Settings object straight from parsed JSON. Small form checkers at the top let the shipped
 * document be tested without spelling out its secrets. Where faults are expected, the printed
 * output is captured too, because what is said, how often, and that it leaks no secret value are
 * part of the behaviour. The last case covers the option helpers by themselves.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/folders.h"
#include "scratch_folder.h"

namespace platform {
namespace {

// Climbs three folders up from the test data folder, so this path holds only while the two keep
// their relative places in the tree.
const std::filesystem::path shipped_defaults =
    std::filesystem::path(SALON_TEST_DATA) / "../../../platform/settings.default.json";

// The size is compared first, so a wrong length fails without looking at a character. The cast to
// unsigned char matters because the cctype functions are undefined for negative values, which a
// plain char above 127 can be.
bool made_of(std::string_view text, size_t size, int (*in_class)(int)) {
  return text.size() == size && std::all_of(text.begin(), text.end(), [&](char c) {
           return in_class(static_cast<unsigned char>(c)) != 0;
         });
}

// Wrappers such as this one have the int(int) shape that made_of takes, and combine two character
// classes where one library function is not enough.
int lower_alnum(int c) {
  return std::islower(c) || std::isdigit(c);
}
int upper_alnum(int c) {
  return std::isupper(c) || std::isdigit(c);
}
// Lower case only, unlike std::isxdigit, which would also let A to F through.
int lower_hex(int c) {
  return std::isdigit(c) || (c >= 'a' && c <= 'f');
}
int digit(int c) {
  return std::isdigit(c);
}
int letter(int c) {
  return std::isalpha(c);
}

bool is_origin(std::string_view text) {
  for (std::string_view scheme : {"https://", "http://"})
    if (text.starts_with(scheme))
      return text.size() > scheme.size() && text.find('/', scheme.size()) == text.npos;
  return false;
}

// The dashes at 8, 13, 18 and 23 split 36 characters into groups of 8, 4, 4, 4 and 12. Upper-case
// hex is refused.
bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !lower_hex(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// "ca-app-pub-" + 16 digits + "/" + 10 digits, the ad network's published form.
bool is_ad_unit(std::string_view text) {
  // The prefix has 11 characters and the rest 16 + 1 + 10 = 27, so a match is 38 long. The size
  // test must come first: it keeps the substr and index calls that follow within the text.
  constexpr std::string_view prefix = "ca-app-pub-";
  return text.size() == prefix.size() + 27 && text.starts_with(prefix) &&
         made_of(text.substr(prefix.size(), 16), 16, digit) && text[prefix.size() + 16] == '/' &&
         made_of(text.substr(prefix.size() + 17), 10, digit);
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the text is
// on disk before the next load. Binary mode keeps line ends as given.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every string value under a key that counts as secret, with its key.
void collect_secrets(const nlohmann::json& value, const std::string& key,
                     std::vector<std::pair<std::string, std::string>>& out) {
  // Nested names are joined with dots, so {"zip": {"password": ...}} gives "zip.password". Arrays
  // are not entered. Empty strings are skipped because searching for one succeeds in any dump,
  // which would fail the leak check for no reason.
  if (value.is_object()) {
    for (const auto& [name, member] : value.items())
      collect_secrets(member, key.empty() ? name : key + "." + name, out);
  } else if (value.is_string() && Settings::is_secret_key(key) &&
             !value.get<std::string>().empty()) {
    out.emplace_back(key, value.get<std::string>());
  }
}

class SettingsTest : public ::testing::Test {
 protected:
  // The scratch folder is where a settings.json is looked for; the fallback is a document to use
  // when there is none.
  std::optional<Settings> load(std::vector<std::string> args, std::vector<std::string> env = {},
                               const std::filesystem::path& fallback = {}) {
    return Settings::load(args, env, scratch.path(), fallback);
  }

  testing::ScratchFolder scratch;
};

TEST_F(SettingsTest, ShippedDefaultsHaveTheRightFormsAndNoSecretInTheDump) {
  // A settings.json here would be used in place of the fallback, and the checks below would then
  // judge the wrong document.
  ASSERT_FALSE(std::filesystem::exists(scratch / "settings.json"));
  auto settings = load({}, {}, shipped_defaults);
  ASSERT_TRUE(settings);

  for (const char* key :
       {"server.origin", "beluga_cdn.origin", "keycdn.origin", "file_host.origin",
        "development.server_origin", "development.cdn_origin", "privacy_policy.site"})
    EXPECT_TRUE(is_origin(settings->get_string(key))) << key;
  EXPECT_TRUE(made_of(settings->get_string("beluga_cdn.secret"), 12, lower_alnum));
  EXPECT_TRUE(made_of(settings->get_string("keycdn.secret"), 10, upper_alnum));
  EXPECT_TRUE(made_of(settings->get_string("zip.password"), 10, letter));
  for (const char* store : {"apple", "amazon", "google"}) {
    const std::string entry = std::string("ad_config.") + store;
    EXPECT_TRUE(is_uuid(settings->get_string(entry + ".game_key"))) << store;
    for (const char* unit : {".admob_inrestital_adunitid", ".admob_banner_adunitid"})
      EXPECT_TRUE(is_ad_unit(settings->get_string(entry + unit))) << entry + unit;
  }
  EXPECT_EQ(settings->get_int("reachability.probe_port", 0), 80);
  EXPECT_GT(settings->get_int("network.max_body_bytes", 0), 0);
  EXPECT_TRUE(settings->get_bool("plugins.analytics", false));

  std::vector<std::pair<std::string, std::string>> secrets;
  collect_secrets(settings->document(), "", secrets);
  // Without this floor, a document with no secrets would let the loop below pass without checking
  // a thing.
  ASSERT_GE(secrets.size(), 3u);  // the two CDN secrets and the zip password at least
  const std::string dump = settings->redacted_dump();
  for (const auto& [key, value] : secrets) EXPECT_EQ(dump.find(value), std::string::npos) << key;
  EXPECT_NE(dump.find("https://config.example.com"), std::string::npos);
}

// Three keys start in the document. One stays there, one is overridden by the environment, and one
// is overridden by both the environment and the command line, where the later of two --setting
// entries wins. The unrelated PATH and --title must not disturb this.
TEST_F(SettingsTest, CommandLineBeatsEnvironmentBeatsDocument) {
  write(scratch / "settings.json",
        R"({"server": {"origin": "doc", "timeout": "doc", "name": "doc"}, "other": 1})");
  auto settings =
      load({"--setting", "server.name=cli-1", "--title", "x", "--setting=server.name=cli-2"},
           {"PATH=/bin", "SALON_SETTING_SERVER__TIMEOUT=env", "SALON_SETTING_SERVER__NAME=env"});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get_string("server.origin"), "doc");
  EXPECT_EQ(settings->get_string("server.timeout"), "env");
  EXPECT_EQ(settings->get_string("server.name"), "cli-2");
  EXPECT_EQ(settings->get_int("other", 0), 1);
}

// A document named by --settings takes the place of the folder's settings.json as a whole: "both"
// changes, and "only_shipped" is gone rather than merged in.
TEST_F(SettingsTest, SettingsFileReplacesTheShippedDocument) {
  write(scratch / "settings.json", R"({"only_shipped": true, "both": "shipped"})");
  write(scratch / "mine.json", R"({"both": "mine"})");
  auto settings = load({"--settings", (scratch / "mine.json").string()}, {}, shipped_defaults);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get_string("both"), "mine");
  EXPECT_FALSE(settings->has("only_shipped"));
  EXPECT_FALSE(settings->has("server.origin"));  // the fallback is not read either
}

// After the SALON_SETTING_ prefix, a double underscore becomes a dot and a single one stays, so
// ZIP__MAX_ENTRY_BYTES is zip.max_entry_bytes. Only the first "=" splits name from value, which
// leaves "a=b" whole.
TEST_F(SettingsTest, EnvironmentNamesMapToLowerCaseDottedKeys) {
  auto settings = load({}, {"SALON_SETTING_ZIP__MAX_ENTRY_BYTES=5", "SALON_SETTING_PLAIN=a=b",
                            "SALON_SETTINGX=ignored", "salon_setting_lower=ignored"});
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get_int("zip.max_entry_bytes", 0), 5);
  EXPECT_EQ(settings->get_string("plain"), "a=b");
  // Counts top-level members, here "zip" and "plain", which shows that the two ignored names left
  // nothing behind.
  EXPECT_EQ(settings->document().size(), 2u);
}

// Overrides arrive as text, so the number and boolean getters must parse strings as well as read
// native JSON values. Fallbacks are chosen to differ from what a wrong reading would give: "12abc"
// must yield 9, not 12.
TEST_F(SettingsTest, TypedGettersReadNativeValuesAndOverrideText) {
  Settings settings(nlohmann::json::parse(R"({
    "n": 42, "f": 2.5, "b": true, "s": "text", "o": {"x": 1}, "nothing": null,
    "ntext": "-7", "ftext": "0.25", "btext": "false", "bad": "12abc"})"));
  EXPECT_EQ(settings.get_int("n", 0), 42);
  EXPECT_EQ(settings.get_int("ntext", 0), -7);
  EXPECT_EQ(settings.get_int("bad", 9), 9);
  EXPECT_EQ(settings.get_int("f", 9), 9);  // not a whole number
  EXPECT_EQ(settings.get_int("missing", 9), 9);
  EXPECT_DOUBLE_EQ(settings.get_number("f", 0), 2.5);
  EXPECT_DOUBLE_EQ(settings.get_number("n", 0), 42);
  EXPECT_DOUBLE_EQ(settings.get_number("ftext", 0), 0.25);
  EXPECT_DOUBLE_EQ(settings.get_number("s", 1.5), 1.5);
  EXPECT_TRUE(settings.get_bool("b", false));
  EXPECT_FALSE(settings.get_bool("btext", true));
  EXPECT_TRUE(settings.get_bool("s", true));
  EXPECT_EQ(settings.get_string("s"), "text");
  EXPECT_EQ(settings.get_string("n"), "42");
  EXPECT_EQ(settings.get_string("o", "fb"), "fb");
  EXPECT_EQ(settings.get_string("nothing", "fb"), "fb");
  EXPECT_EQ(settings.get_int("o.x", 0), 1);
  EXPECT_EQ(settings.get_int("s.x", 3), 3);  // a text has no members
}

// Every case must fail to load and print exactly one line. The "hunter2" case also makes sure that
// a malformed argument is reported without echoing it, since it may be a secret.
TEST_F(SettingsTest, MalformedSourcesAreRefused) {
  write(scratch / "array.json", "[1, 2]");
  write(scratch / "broken.json", "{\"a\": ");
  write(scratch / "base.json", "{}");  // so that each case has only its own fault to report
  const std::string missing = (scratch / "missing.json").string();
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
  } cases[] = {
      {{"--setting", "hunter2"}, {}},  // a value given without its key: never shown
      {{"--setting", "a..b=1"}, {}},
      {{"--setting", "=1"}, {}},
      {{"--setting", "a=1", "--setting", "a.b=2"}, {}},  // a is not an object
      {{"--settings", missing}, {}},
      {{"--settings", (scratch / "array.json").string()}, {}},
      {{"--settings", (scratch / "broken.json").string()}, {}},
      {{}, {"SALON_SETTING_=1"}},
      {{}, {"SALON_SETTING_A"}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    for (const auto& e : c.env) label += e + " ";
    ::testing::internal::CaptureStdout();
    // The valid but empty base document serves as fallback, so a refusal comes from the case's own
    // arguments or environment.
    const bool loaded = load(c.args, c.env, scratch / "base.json").has_value();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(loaded) << label;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << label << output;
    EXPECT_EQ(output.find("hunter2"), std::string::npos) << output;
  }
  // Written only after the loop, because the cases without --settings would otherwise pick up this
  // broken file and fail for the wrong reason.
  write(scratch / "settings.json", "not json");
  EXPECT_FALSE(load({}));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(load({"--settings", scratch.path().string()}));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("is a folder where a file should be"),
            std::string::npos);
}

// The folder's settings.json acts as the pattern for known keys and their types, even though
// mine.json is the document in use. Unknown keys are dropped and values of the wrong type give way
// to the shipped ones.
TEST_F(SettingsTest, UnknownKeysAndWrongKindsAreSaidOnceAndTheShippedValueStays) {
  write(scratch / "settings.json", R"({"server": {"origin": "https://shipped", "port": 80},
    "flag": true, "ratio": 0.5, "links": {}, "font": null, "zip": {"password": "shipped-pw"}})");
  // A document of one's own is checked against the shipped one as well.
  write(scratch / "mine.json", R"({"server": {"orgin": "https://typo"},
    "zip": {"password": {"inner": "hunter2"}}})");
  ::testing::internal::CaptureStderr();
  auto settings =
      load({"--settings", (scratch / "mine.json").string(), "--setting", "server.port=eighty",
            "--setting", "flag=1", "--setting", "ratio=0.25", "--setting", "links.apple=x",
            "--setting", "font=a.ttf", "--setting", "server.origin=https://mine"},
           {"SALON_SETTING_SERVER__PORT=8080", "SALON_SETTING_EXTRA=1"});
  ASSERT_TRUE(settings);
  // Read twice: the faults were mended at load and are not said again.
  for (int read = 0; read < 2; ++read) {
    EXPECT_EQ(settings->get_string("server.origin"), "https://mine");
    EXPECT_FALSE(settings->has("server.orgin"));
    // The command line's "eighty" had already displaced the environment's 8080, so the value falls
    // back to the shipped 80 and not to the next source down.
    EXPECT_EQ(settings->get_int("server.port", 0), 80);  // "eighty" is no port: shipped stays
    EXPECT_TRUE(settings->get_bool("flag", false));
    EXPECT_DOUBLE_EQ(settings->get_number("ratio", 0), 0.25);
    EXPECT_EQ(settings->get_string("links.apple"), "x");  // an open section takes any member
    EXPECT_EQ(settings->get_string("font"), "a.ttf");     // known, its default in the code
    EXPECT_EQ(settings->get_string("zip.password"), "shipped-pw");
    EXPECT_FALSE(settings->has("extra"));
  }
  const std::string said = ::testing::internal::GetCapturedStderr();
  // Compared as a whole, so one extra, missing or reordered line fails. The lines name keys but
  // not the values that were refused.
  EXPECT_EQ(said,
            "Settings: unknown setting extra; it is ignored\n"
            "Settings: unknown setting server.orgin; it is ignored\n"
            "Settings: setting server.port has the wrong type; the default is kept\n"
            "Settings: setting zip.password has the wrong type; the default is kept\n");
  EXPECT_EQ(said.find("hunter2"), std::string::npos);
}

// A fallback that does not exist is no error, unlike a missing file named by --settings; the
// getters then return the caller's defaults.
TEST_F(SettingsTest, NoDocumentAtAllLeavesEveryDefault) {
  auto settings = load({}, {}, scratch / "nowhere.json");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->get_string("server.origin", "fallback"), "fallback");
}

// The last part of the dotted key decides, and the word must be whole or follow an underscore:
// "x.game_key" is secret, while "monkey", "x.keys" and "key.origin" are not.
TEST(SettingsSecrets, SecretKeysAreMaskedWhereverTheyAre) {
  const struct {
    const char* key;
    bool secret;
  } cases[] = {
      {"secret", true},     {"cdn.secret", true},  {"zip.password", true},  {"a.api_token", true},
      {"x.game_key", true}, {"x.key", true},       {"monkey", false},       {"secrets", false},
      {"x.keys", false},    {"key.origin", false}, {"passwordless", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Settings::is_secret_key(c.key), c.secret) << c.key;

  // Covers a secret inside an array element and a secret key that holds an object, whose inner
  // value must be hidden although "inner" is no secret name.
  Settings settings(nlohmann::json::parse(R"({
    "cdn": {"secret": "s-one", "origin": "https://cdn"},
    "list": [{"password": "s-two"}, "plain"],
    "vault_token": {"inner": "s-three"}})"));
  settings.set("from_environment", "caf\xe9");  // Latin-1, not UTF-8
  const std::string dump = settings.redacted_dump();
  for (const char* value : {"s-one", "s-two", "s-three"})
    EXPECT_EQ(dump.find(value), std::string::npos) << value;
  // Parsing the dump again shows that it stays valid JSON despite the stray byte, which comes out
  // as the replacement character U+FFFD.
  const auto shown = nlohmann::json::parse(dump);
  EXPECT_EQ(shown["cdn"]["secret"], "***");
  EXPECT_EQ(shown["cdn"]["origin"], "https://cdn");
  EXPECT_EQ(shown["list"][1], "plain");
  EXPECT_EQ(shown["from_environment"], "caf\uFFFD");
  EXPECT_EQ(settings.get_string("cdn.secret"), "s-one");  // masking is for showing only
}

// Values come from both "--store amazon" and "--store=apple", in order. The final "--store" has
// nothing after it and adds no value. Names must match in full, so "--settingsx" does not count as
// "--settings", nor "--simulator" as "--sim".
TEST(SettingsOptions, OptionsAreTakenInEitherFormAndTheLastWins) {
  const std::vector<std::string> args{"--store", "amazon",      "--store=apple", "--settingsx",
                                      "y",       "--simulator", "--store"};
  EXPECT_EQ(option_values(args, "--store"), (std::vector<std::string>{"amazon", "apple"}));
  EXPECT_EQ(option_value(args, "--store"), "apple");
  EXPECT_FALSE(option_value(args, "--settings"));
  EXPECT_TRUE(has_flag(args, "--simulator"));
  EXPECT_FALSE(has_flag(args, "--sim"));
}

}  // namespace
}  // namespace platform
