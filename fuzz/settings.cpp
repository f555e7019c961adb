// The settings document named by `--settings`, and after each NUL byte one `--setting` value, as
// the game's command line hands them over.
#include "platform/settings.h"

#include <string>
#include <vector>

#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "platform/data.h"

namespace {

// Every member named as a secret is hidden, however deep.
void require_redacted(const nlohmann::json& shown) {
  // A list is walked element by element and then falls out at the object test below; a plain value
  // does nothing in either step, which ends the recursion.
  if (shown.is_array())
    for (const auto& element : shown) require_redacted(element);
  if (!shown.is_object()) return;
  for (const auto& [name, value] : shown.items()) {
    // The value must be the text "***" itself, even where an object or list stood, so nothing
    // beneath a secret is visited.
    if (platform::Settings::is_secret_key(name))
      salon_fuzz::require(value == "***", "a secret never shows");
    else
      require_redacted(value);
  }
}

}  // namespace

SALON_FUZZ_TARGET(settings) {
  static const platform::testing::ScratchFolder folder;
  const std::filesystem::path document = folder / "settings.json";
  // With no NUL, `end` is npos: the whole input is the document and the loop below never runs. An
  // input of "{}", NUL, "a=1", NUL, "b" gives the document "{}", the values "a=1" and "b", and the
  // keys "a" and "b".
  std::size_t end = input.find('\0');
  salon_fuzz::write_input(document, input.substr(0, end));
  std::vector<std::string> args{"salon", "--settings", document.string()};
  std::vector<std::string> keys;
  while (end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = input.find('\0', start);
    const std::string value(input.substr(start, end == std::string_view::npos ? end : end - start));
    args.push_back("--setting");
    args.push_back(value);
    // A value without "=" makes `find` return npos, so the whole value serves as the key.
    keys.push_back(value.substr(0, value.find('=')));
  }

  const std::optional<platform::Settings> settings =
      platform::Settings::load(args, {}, folder.path(), {});
  if (!settings) return;
  // The results are dropped: each getter only has to cope with a key whose value may be of another
  // type or absent.
  for (const std::string& key : keys) {
    settings->get_string(key);
    settings->get_int(key, 0);
    settings->get_number(key, 0);
    settings->get_bool(key, false);
    settings->has(key);
  }
  const std::optional<nlohmann::json> shown = platform::json_decode(settings->redacted_dump());
  salon_fuzz::require(shown.has_value(), "the dump is JSON");
  require_redacted(*shown);
}
