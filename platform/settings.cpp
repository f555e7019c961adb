/*
 * Gathers the app's settings into one JSON object and hands them out by dotted key, with the type
 * chosen at the read. Settings::load picks a base document, lays the environment overrides and
 * then the command-line ones over it through set, and has keep_known check the result against the
 * shipped document. That check must come last, since only then does it cover the overrides as well
 * as the file. Overrides stay text in the document, so the check and the typed getters share the
 * same as_* readers. The getters look keys up with find, which treats a null like a missing key.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>

#include "platform/app.h"
#include "platform/data.h"
#include "platform/folders.h"
#include "platform/log.h"

// POSIX leaves the declaration of this null-terminated array to the program. It has to stand
// outside the namespace to name the C library's own variable.
extern char** environ;

namespace platform {

namespace {

constexpr std::string_view environment_prefix = "SALON_SETTING_";

// The parts of a dotted key; nothing when a part is empty.
std::optional<std::vector<std::string>> key_parts(std::string_view key) {
  // Each pass takes the text up to the next dot: "a.b" gives "a" and "b", while "", ".a", "a..b"
  // and "a." all meet an empty part and give nothing. After a trailing dot `start` equals the
  // key's size, which substr still accepts.
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t dot = key.find('.', start);
    const auto part = key.substr(start, dot == std::string_view::npos ? key.npos : dot - start);
    if (part.empty()) return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// An unreadable file and one that holds something other than an object both give nothing; only the
// console line tells them apart. A document that does come back is an object.
std::optional<nlohmann::json> read_document(const std::filesystem::path& path) {
  const auto text = read_file(path);
  if (!text) {
    console("Settings: cannot read " + path.string());
    return std::nullopt;
  }
  auto document = json_decode(*text);
  if (!document || !document->is_object()) {
    console("Settings: " + path.string() + " is not a JSON object");
    return std::nullopt;
  }
  return document;
}

// Underscore pairs are taken from the left, so "A___B" becomes "a._b"; a single underscore stays,
// so "ADS__GAME_KEY" becomes "ads.game_key". The cast to unsigned char is needed because tolower
// is undefined for a negative char.
std::string environment_key(std::string_view name) {
  std::string key;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '_' && i + 1 < name.size() && name[i + 1] == '_') {
      key += '.';
      ++i;
    } else {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
  }
  return key;
}

template <class Number>
std::optional<Number> parse_whole(std::string_view text) {
  Number value{};
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it cannot use, so the whole text counts only if `ptr`
  // reached the end: "12" reads, "12px" and " 12" do not. A number too large for the type sets
  // `ec`. For an integer type "2.5" fails too, as parsing stops at the dot.
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// A value as each getter reads it: overrides arrive as text, so text that spells the kind counts.
std::optional<std::string> as_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return std::nullopt;
}

// A JSON 3.0 is stored as a floating number and is refused although its value is whole; the text
// "3" is accepted.
std::optional<std::int64_t> as_whole(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_string()) return parse_whole<std::int64_t>(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> as_number(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_whole<double>(value.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<bool> as_bool(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text == "true" || text == "1") return true;
  if (text == "false" || text == "0") return false;
  return std::nullopt;
}

// Whether `value` reads as the kind of the known one; a known null is a key whose default lives
// in the code, so any plain value fits it.
bool fits(const nlohmann::json& value, const nlohmann::json& known) {
  // The order of the tests matters: is_number is also true for integers, so the integer test comes
  // first. A known 5 therefore refuses 2.5, while a known 0.5 accepts 3. A known string accepts 42
  // or true as well, because as_text spells them out. A known object ends at the final false,
  // since pairs of objects are handled by the caller.
  if (known.is_null()) return !value.is_object();
  if (known.is_boolean()) return as_bool(value).has_value();
  if (known.is_number_integer()) return as_whole(value).has_value();
  if (known.is_number()) return as_number(value).has_value();
  if (known.is_string()) return as_text(value).has_value();
  if (known.is_array()) return value.is_array();
  return false;
}

// Walks `document` beside `known`; `prefix` is the dotted key of both.
void keep_known_members(nlohmann::json& document, const nlohmann::json& known,
                        const std::string& prefix, std::vector<std::string>& warnings) {
  // An empty known object takes any member (store links by store name).
  if (known.empty()) return;
  for (auto it = document.begin(); it != document.end();) {
    const std::string key = prefix + it.key();
    const auto found = known.find(it.key());
    if (found == known.end()) {
      warnings.push_back("unknown setting " + key + "; it is ignored");
      // erase gives the member after the erased one, so the loop must go on without the ++it
      // below, which would skip it.
      it = document.erase(it);
      continue;
    }
    // Only two objects are compared member by member. A plain value where an object is known falls
    // through to the next branch and is replaced by the whole known object.
    if (found->is_object() && it->is_object()) {
      keep_known_members(*it, *found, key + ".", warnings);
    } else if (it->is_null() || !fits(*it, *found)) {
      if (!it->is_null())
        warnings.push_back("setting " + key + " has the wrong type; the default is kept");
      *it = *found;
    }
    ++it;
  }
}

void report_wrong_kind(std::string_view key, std::string_view kind) {
  console("Setting " + std::string(key) + " is not " + std::string(kind) + "; using the default");
}

// Works on a copy and leaves the settings themselves intact. A secret name hides its whole member,
// even an object or array, while other members and array elements are searched further down.
nlohmann::json redacted(const nlohmann::json& value) {
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value) out.push_back(redacted(element));
    return out;
  }
  if (!value.is_object()) return value;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, member] : value.items())
    out[name] = Settings::is_secret_key(name) ? nlohmann::json("***") : redacted(member);
  return out;
}

}  // namespace

std::vector<std::string> option_values(std::span<const std::string> args, std::string_view name) {
  std::vector<std::string> values;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The word after a bare name is taken as its value whatever it looks like, even if it starts
    // with dashes, and is then skipped. A bare name at the very end gives nothing. The '=' test
    // below keeps "--settings=FILE" from counting as "--setting".
    if (arg == name && i + 1 < args.size()) {
      values.push_back(args[++i]);
    } else if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
      values.emplace_back(arg.substr(name.size() + 1));
    }
  }
  return values;
}

std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name) {
  auto values = option_values(args, name);
  if (values.empty()) return std::nullopt;
  return std::move(values.back());
}

// Matches the whole word only, so "--simulator=1" does not set "--simulator".
bool has_flag(std::span<const std::string> args, std::string_view name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

std::vector<std::string> environment_entries() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

// The root must be an object, because set indexes it by name; anything else is replaced by an
// empty one.
Settings::Settings(nlohmann::json document) : document_(std::move(document)) {
  if (!document_.is_object()) document_ = nlohmann::json::object();
}

std::optional<Settings> Settings::load(std::span<const std::string> args,
                                       std::span<const std::string> environment,
                                       const std::filesystem::path& resource_folder,
                                       const std::filesystem::path& fallback_document) {
  std::optional<nlohmann::json> document;
  const auto shipped = resolve(resource_folder, "settings.json");
  // The shipped document names every setting there is, with its kind.
  std::optional<std::filesystem::path> known_document;
  if (shipped && std::filesystem::is_regular_file(*shipped))
    known_document = *shipped;
  else if (!fallback_document.empty() && std::filesystem::is_regular_file(fallback_document))
    known_document = fallback_document;
  // A file named here is final: if it cannot be read, load fails instead of turning to the shipped
  // document. Its missing keys are not filled in from there either, so they take the fallback
  // given at the read.
  if (auto file = option_value(args, "--settings")) {
    document = read_document(*file);
  } else if (shipped && std::filesystem::exists(*shipped)) {
    document = read_document(*shipped);
  } else if (!fallback_document.empty() && std::filesystem::exists(fallback_document)) {
    document = read_document(fallback_document);
  } else {
    console("Settings: no settings document found; every setting takes its default");
    document = nlohmann::json::object();
  }
  if (!document) return std::nullopt;
  Settings settings(std::move(*document));

  for (const std::string& entry : environment) {
    if (!entry.starts_with(environment_prefix)) continue;
    const size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    // The missing "=" is tested first, so set never sees such an entry. Only the first "=" splits,
    // so a value may contain more of them.
    if (equals == std::string::npos ||
        !settings.set(environment_key(std::string_view(name).substr(environment_prefix.size())),
                      entry.substr(equals + 1))) {
      console("Settings: malformed environment override " + name);
      return std::nullopt;
    }
  }
  // Runs after the environment loop, so for the same key the command line overwrites what the
  // environment set.
  for (const std::string& assignment : option_values(args, "--setting")) {
    const size_t equals = assignment.find('=');
    // Without "=" there is no telling key from value, and the value may be a secret.
    if (equals == std::string::npos) {
      console("Settings: malformed --setting (expected KEY=VALUE)");
      return std::nullopt;
    }
    const std::string key = assignment.substr(0, equals);
    if (!settings.set(key, assignment.substr(equals + 1))) {
      console("Settings: malformed --setting " + key + " (expected KEY=VALUE)");
      return std::nullopt;
    }
  }
  if (known_document) {
    // Said without --verbose: a mistyped key otherwise runs silently on its default.
    if (const auto known = read_document(*known_document))
      for (const std::string& warning : settings.keep_known(*known))
        std::cerr << "Settings: " << warning << std::endl;
  }
  return settings;
}

bool Settings::set(std::string_view key, nlohmann::json value) {
  const auto parts = key_parts(key);
  if (!parts) return false;
  nlohmann::json* at = &document_;
  // Walks all parts but the last: for "server.origin" it runs once, for "server". Indexing a
  // missing member creates it as null, which then becomes an object; text or a number in the way
  // ends the walk with false. The last part is assigned outright, replacing whatever stood there.
  for (size_t i = 0; i + 1 < parts->size(); ++i) {
    nlohmann::json& next = (*at)[(*parts)[i]];
    if (next.is_null()) next = nlohmann::json::object();
    if (!next.is_object()) return false;
    at = &next;
  }
  (*at)[parts->back()] = std::move(value);
  return true;
}

// The pointer leads into the document itself, so it must not be kept across a later change to the
// settings.
const nlohmann::json* Settings::find(std::string_view key) const {
  const auto parts = key_parts(key);
  if (!parts) return nullptr;
  const nlohmann::json* at = &document_;
  for (const auto& part : *parts) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(part);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at->is_null() ? nullptr : at;
}

namespace {

// Keeps two cases apart: a missing or null key falls back silently, while a value the reader
// refuses is also reported.
template <class Value, class Reader>
Value typed_read(const Settings& settings, std::string_view key, Value fallback, Reader read,
                 std::string_view kind) {
  const auto* value = settings.find(key);
  if (!value) return fallback;
  if (auto read_value = read(*value)) return *read_value;
  report_wrong_kind(key, kind);
  return fallback;
}

}  // namespace

std::string Settings::get_string(std::string_view key, std::string_view fallback) const {
  return typed_read(*this, key, std::string(fallback), as_text, "a text");
}

std::int64_t Settings::get_int(std::string_view key, std::int64_t fallback) const {
  return typed_read(*this, key, fallback, as_whole, "a whole number");
}

double Settings::get_number(std::string_view key, double fallback) const {
  return typed_read(*this, key, fallback, as_number, "a number");
}

bool Settings::get_bool(std::string_view key, bool fallback) const {
  return typed_read(*this, key, fallback, as_bool, "true or false");
}

std::vector<std::string> Settings::keep_known(const nlohmann::json& known) {
  std::vector<std::string> warnings;
  if (known.is_object()) keep_known_members(document_, known, "", warnings);
  return warnings;
}

// With its default error handler, dump throws on invalid UTF-8; `replace` writes a substitute
// character instead.
std::string Settings::redacted_dump() const {
  // Overrides come from the environment and the command line as they are, valid UTF-8 or not.
  return redacted(document_).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool Settings::is_secret_key(std::string_view key) {
  const size_t dot = key.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? key : key.substr(dot + 1);
  for (std::string_view word : {"secret", "password", "token", "key"}) {
    if (last == word) return true;
    // The size test keeps the index below from running under zero. "game_key" is secret because
    // "_" stands before "key"; "monkey" is not.
    if (last.size() > word.size() && last.ends_with(word) &&
        last[last.size() - word.size() - 1] == '_')
      return true;
  }
  return false;
}

// Assigns over the current app's settings, so pointers taken earlier from find must not be used
// afterwards.
void install_settings(Settings settings) {
  App::current().settings() = std::move(settings);
}

const Settings& settings() {
  return App::current().settings();
}

}  // namespace platform
