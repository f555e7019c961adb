/*
 * Builds the server's settings from the defaults in Settings, an optional JSON file and the
 * command line, where a later source replaces an earlier one. load_settings() parses the options
 * first, because they name the data folder and the file, then has read_settings_file() apply the
 * JSON, lays the given options over it and passes the result to check(). A Section reads one JSON
 * object and remembers which keys were asked for, so that leftovers can be refused. Problems
 * travel as SettingsError and come back as a text in place of the settings; a call for help comes
 * back as Usage.
 */
#include "server/settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "server/database.h"
#include "server/text.h"

namespace salon_server {

namespace {

// Settings problems surface as this, caught once in load_settings and turned into its message.
struct SettingsError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The error code passed to is_directory keeps a missing path from throwing there; it counts as no
// folder, and the failed open then reports it. what names the file's role in the message.
std::string read_text_file(const std::filesystem::path& path, const std::string& what) {
  std::error_code error;
  // A folder opens as a stream and fails only on the first read, with a library's words.
  if (std::filesystem::is_directory(path, error))
    throw SettingsError(what + " " + path.string() + " is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SettingsError("cannot read " + what + " " + path.string());
  // An empty file gives an empty string, not an error. As a settings file it then fails as JSON;
  // as an admin token file it leaves the token empty, which closes the admin view.
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lets a token file end in a line break, which would otherwise become part of the token and never
// match a request's header.
std::string trimmed(std::string text) {
  // The parameter is unsigned char because isspace is undefined for negative values, which a plain
  // char above 127 can have.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  // base() of the reverse iterator points just behind the last character that is not blank: for "
  // ab \n" the search stops at 'b' and the two characters after it go. A text of blanks only is
  // erased whole here.
  text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  return text;
}

// Reads one JSON object of the settings, refusing keys nobody reads so a typo is not ignored.
class Section {
 public:
  // Keeps a reference to the object, not a copy, so the parsed document has to outlive the
  // Section.
  Section(const nlohmann::json& object, std::string name)
      : object_(object), name_(std::move(name)) {
    if (!object_.is_object()) throw SettingsError("setting '" + name_ + "' must be an object");
  }

  // Called once every key was read.
  void refuse_unknown_keys() const {
    // known_ holds the keys asked for so far, whether present or not, so a key read only after
    // this call would be refused as unknown.
    for (const auto& [key, value] : object_.items()) {
      if (!known_.contains(key)) throw SettingsError("unknown setting '" + path(key) + "'");
    }
  }

  void text(const char* key, std::string& target) { read(key, target, &nlohmann::json::is_string); }

  void number(const char* key, int& target, int min, int max) {
    // The range is checked only when the file holds the key; otherwise the target keeps its
    // default untested.
    read(key, target, &nlohmann::json::is_number_integer);
    if (object_.contains(key) && (target < min || target > max)) {
      throw SettingsError("setting '" + path(key) + "' must be from " + std::to_string(min) +
                          " to " + std::to_string(max));
    }
  }

  void byte_count(const char* key, std::size_t& target, int min, int max) {
    // Goes through an int to share the check in number(). It starts from the current value, so an
    // absent key writes the default back unchanged.
    int value = static_cast<int>(target);
    number(key, value, min, max);
    target = static_cast<std::size_t>(value);
  }

  // Tells three cases apart: an absent key keeps the target, an empty string clears it, and other
  // text is taken relative to base. With base "data", "certs/a.pem" becomes "data/certs/a.pem",
  // while an absolute path replaces base entirely, as operator/ does.
  void file(const char* key, std::filesystem::path& target, const std::filesystem::path& base) {
    std::string value;
    text(key, value);
    if (object_.contains(key)) target = value.empty() ? std::filesystem::path() : base / value;
  }

  // Marks the key as known in the parent and gives a Section over the nested object. An absent key
  // reads as an empty object, so its settings keep their defaults. That object is static, and both
  // branches are const lvalues, so the reference the Section keeps does not point at a temporary.
  Section section(const char* key) {
    known_.insert(key);
    static const nlohmann::json empty = nlohmann::json::object();
    return Section(object_.contains(key) ? object_.at(key) : empty, path(key));
  }

 private:
  // The type is tested before get(), so a mismatch is reported under the setting's own name rather
  // than as a library exception. With is_number_integer, both "8080" in quotes and 8080.0 are
  // refused.
  template <typename T>
  void read(const char* key, T& target, bool (nlohmann::json::*is_type)() const noexcept) {
    known_.insert(key);
    if (!object_.contains(key)) return;
    const auto& value = object_.at(key);
    if (!(value.*is_type)()) throw SettingsError("setting '" + path(key) + "' has the wrong type");
    target = value.get<T>();
  }

  // Gives the name used in messages: "url" inside "smtp" becomes "smtp.url", while keys of the
  // root, whose name is empty, stay as they are.
  std::string path(const std::string& key) const { return name_.empty() ? key : name_ + "." + key; }

  const nlohmann::json& object_;
  std::string name_;
  std::set<std::string> known_;
};

// Overwrites only what the file mentions in most cases, so the defaults must be in settings before
// the call, and data_dir above all, since the file's relative paths start there.
void read_settings_file(const std::filesystem::path& file, Settings& settings) {
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(read_text_file(file, "settings file"));
  } catch (const nlohmann::json::parse_error& error) {
    throw SettingsError("settings file " + file.string() + " is not valid JSON: " + error.what());
  }
  const auto& base = settings.data_dir;
  Section root(document, "");
  root.text("host", settings.host);
  root.number("port", settings.port, 0, 65535);
  root.number("threads", settings.threads, 1, 1024);
  root.number("read_timeout_seconds", settings.read_timeout_seconds, 1, 300);
  root.number("write_timeout_seconds", settings.write_timeout_seconds, 1, 300);
  root.number("keep_alive_seconds", settings.keep_alive_seconds, 1, 300);
  root.number("keep_alive_requests", settings.keep_alive_requests, 1, 10000);
  root.file("config_dir", settings.config_dir, base);
  root.text("database", settings.database);
  if (!settings.database.empty() && !Database::is_postgres_url(settings.database)) {
    settings.database = (base / settings.database).string();
  }
  root.file("content_dir", settings.content_dir, base);
  root.text("file_host_prefix", settings.file_host_prefix);
  root.byte_count("max_header_bytes", settings.max_header_bytes, 256, 8192);
  root.number("max_header_count", settings.max_header_count, 8, 1000);
  root.byte_count("max_header_total_bytes", settings.max_header_total_bytes, 1024, 1024 * 1024);
  root.text("admin_token", settings.admin_token);
  std::filesystem::path admin_token_file;
  root.file("admin_token_file", admin_token_file, base);
  // A token file wins over an admin_token written in the settings file; an absent or empty
  // admin_token_file leaves that one in place.
  if (!admin_token_file.empty()) {
    settings.admin_token = trimmed(read_text_file(admin_token_file, "admin token file"));
  }
  Section cdn = root.section("cdn");
  cdn.text("beluga_secret", settings.beluga_secret);
  cdn.text("keycdn_secret", settings.keycdn_secret);
  cdn.refuse_unknown_keys();

  Section tls = root.section("tls");
  tls.file("cert_file", settings.tls_cert_file, base);
  tls.file("key_file", settings.tls_key_file, base);
  tls.refuse_unknown_keys();

  Section emailer = root.section("emailer");
  emailer.number("window_seconds", settings.emailer.window_seconds, 1, 365 * 86400);
  emailer.number("per_device", settings.emailer.per_device, 0, 1000000);
  emailer.number("per_address", settings.emailer.per_address, 0, 1000000);
  emailer.text("download_link", settings.emailer.download_link);
  emailer.refuse_unknown_keys();

  Section smtp = root.section("smtp");
  smtp.text("url", settings.smtp.url);
  smtp.text("username", settings.smtp.username);
  smtp.text("password", settings.smtp.password);
  smtp.text("from", settings.smtp.from);
  std::filesystem::path ca_file;
  smtp.file("ca_file", ca_file, base);
  // The setting is a string, so the path is resolved in a local first; an absent or empty key
  // gives an empty string.
  settings.smtp.ca_file = ca_file.string();
  smtp.number("timeout_seconds", settings.smtp.timeout_seconds, 1, 600);
  smtp.number("max_attempts", settings.smtp.max_attempts, 1, 100);
  smtp.number("retry_delay_seconds", settings.smtp.retry_delay_seconds, 1, 86400);
  smtp.refuse_unknown_keys();

  // Comes last because the section() calls above are what mark "cdn", "tls", "emailer" and "smtp"
  // as known to the root.
  root.refuse_unknown_keys();
}

// True for an empty text, so callers test the length themselves. The plain function pointer
// accepts only lambdas without captures.
bool all_of_alphabet(const std::string& text, bool (*allowed)(char)) {
  return std::all_of(text.begin(), text.end(), allowed);
}

// Judges the merged result, not the single sources, so it also covers values from the command line
// and pairs whose halves come from different places.
void check(const Settings& settings) {
  const auto lower_or_digit = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  const auto upper_or_digit = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  // An empty secret is allowed and means that this CDN's links are all refused; a secret that is
  // set must have exactly this form. The same goes for the second secret below.
  if (!settings.beluga_secret.empty() &&
      (settings.beluga_secret.size() != 12 ||
       !all_of_alphabet(settings.beluga_secret, lower_or_digit))) {
    throw SettingsError("setting 'cdn.beluga_secret' must be 12 lower-case letters or digits");
  }
  if (!settings.keycdn_secret.empty() &&
      (settings.keycdn_secret.size() != 10 ||
       !all_of_alphabet(settings.keycdn_secret, upper_or_digit))) {
    throw SettingsError("setting 'cdn.keycdn_secret' must be 10 upper-case letters or digits");
  }
  if (settings.database.empty() || settings.config_dir.empty()) {
    throw SettingsError("settings 'database' and 'config_dir' cannot be empty");
  }
  const auto& prefix = settings.file_host_prefix;
  const auto path_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '-' || c == '_';
  };
  // The server puts this prefix before a path that starts with '/', so it must start with one and
  // not end with one: "/files" and "/a/b" pass, while "files", "/files/" and "/" do not.
  if (prefix.size() < 2 || prefix.front() != '/' || prefix.back() == '/' ||
      !all_of_alphabet(prefix, path_char)) {
    throw SettingsError("setting 'file_host_prefix' must look like \"/files\"");
  }
  // The two sides differ when just one path is set; both empty means plain HTTP.
  if (settings.tls_cert_file.empty() != settings.tls_key_file.empty()) {
    throw SettingsError("HTTPS needs both a certificate and a key");
  }
  if (!settings.smtp.url.empty() && settings.smtp.from.empty()) {
    throw SettingsError("setting 'smtp.from' is needed when 'smtp.url' is set");
  }
  // An empty path switches the content storage off and passes; one that is set must already exist,
  // as the folder is not created here.
  if (!settings.content_dir.empty() && !std::filesystem::is_directory(settings.content_dir)) {
    throw SettingsError("content folder " + settings.content_dir.string() + " does not exist");
  }
}

}  // namespace

std::variant<Settings, Usage, std::string> load_settings(int argc, const char* const argv[]) {
  CLI::App cli("", "salon-server");
  // An option given twice is not an error; its last value counts.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  cli.allow_extras();  // named below as the user typed them
  struct {
    std::string data, settings_file, host, port, content, database, admin_token_file, tls_cert,
        tls_key;
  } given;
  cli.add_option("--data", given.data,
                 "data folder (settings.json, configuration documents, database); required")
      ->type_name("DIR");
  cli.add_option("--settings", given.settings_file, "settings file instead of DIR/settings.json")
      ->type_name("FILE");
  cli.add_option("--host", given.host, "address to listen on (default 127.0.0.1)")
      ->type_name("HOST");
  cli.add_option("--port", given.port, "port to listen on (default 8080, 0 for any free port)")
      ->type_name("N");
  cli.add_option("--content", given.content, "folder served by the content storage")
      ->type_name("DIR");
  cli.add_option("--database", given.database,
                 "reports and invitations: an SQLite file or a postgresql:// URL")
      ->type_name("FILE|URL");
  cli.add_option("--admin-token-file", given.admin_token_file, "file holding the admin token")
      ->type_name("FILE");
  cli.add_option("--tls-cert", given.tls_cert, "certificate (PEM) for HTTPS")->type_name("FILE");
  cli.add_option("--tls-key", given.tls_key, "private key (PEM) for HTTPS")->type_name("FILE");
  // Counts occurrences instead of testing for an empty text, so options that were not typed leave
  // the file's values alone. It makes sense only after parse().
  const auto was_given = [&](const char* name) { return cli.count(name) > 0; };
  try {
    // The inner try translates the library's exceptions, so that the outer one has a single type
    // to catch. CallForHelp derives from ParseError and must be caught first, or asking for help
    // would come back as an error.
    try {
      cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      return Usage{cli.help()};
    } catch (const CLI::ParseError& error) {
      throw SettingsError(error.what());
    }
    const std::vector<std::string> extras = cli.remaining();
    // Walks argv instead of taking the first of extras, so the option named is the first unknown
    // one in the order typed.
    for (int i = 1; i < argc && !extras.empty(); ++i)
      if (std::find(extras.begin(), extras.end(), argv[i]) != extras.end())
        throw SettingsError(std::string("unknown option ") + argv[i]);
    Settings settings;
    settings.data_dir = given.data;
    std::filesystem::path settings_file = given.settings_file;
    // Checked before anything is derived from it, since the paths below are built on the data
    // folder.
    if (settings.data_dir.empty()) throw SettingsError("--data DIR is required");
    if (!std::filesystem::is_directory(settings.data_dir)) {
      throw SettingsError("data folder " + settings.data_dir.string() + " does not exist");
    }
    settings.config_dir = settings.data_dir / "configs";
    settings.database = (settings.data_dir / "salon.db").string();
    // A missing settings.json in the data folder is fine and leaves the defaults, but a file named
    // with --settings has to be readable, because read_settings_file() throws otherwise.
    if (settings_file.empty() && std::filesystem::exists(settings.data_dir / "settings.json")) {
      settings_file = settings.data_dir / "settings.json";
    }
    if (!settings_file.empty()) read_settings_file(settings_file, settings);

    // From here on the options replace what the file set. Their paths are used as typed, relative
    // to the working directory, whereas relative paths in the settings file start at the data
    // folder.
    if (was_given("--host")) settings.host = given.host;
    if (was_given("--port")) {
      // The port is taken as text and parsed here, so a bad one gets this message: 0 and 65535
      // pass, 65536 does not. The range is checked before the cast to int.
      const auto port = parse_decimal(given.port);
      if (!port || *port > 65535) throw SettingsError("--port must be a number from 0 to 65535");
      settings.port = static_cast<int>(*port);
    }
    if (was_given("--content")) settings.content_dir = given.content;
    if (was_given("--database")) settings.database = given.database;
    if (was_given("--admin-token-file"))
      settings.admin_token = trimmed(read_text_file(given.admin_token_file, "admin token file"));
    if (was_given("--tls-cert")) settings.tls_cert_file = given.tls_cert;
    if (was_given("--tls-key")) settings.tls_key_file = given.tls_key;
    // Has to follow the overrides: a certificate from the command line may go with a key from the
    // file, and only here are both known.
    check(settings);
    return settings;
  } catch (const SettingsError& error) {
    return std::string(error.what());
  }
}

}  // namespace salon_server
