// The ETag table as a damaged or hostile "etags.json" leaves it: loaded, changed and saved as the
// downloads do, and read back the same.
#include <string>
#include <vector>

#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "game/lib/etag_manager.h"

SALON_FUZZ_TARGET(etags) {
  game::testing::test_app& fuzz = salon_fuzz::fuzz_app();
  salon_fuzz::write_input(fuzz.support / game::etag_manager::file_name, input);
  game::etag_manager& etags = game::etag_manager::instance();
  etags.load();
  salon_fuzz::require(etags.table().is_object(), "the table is an object");

  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [group, names] : etags.table().items())
    for (const auto& [name, e_tag] : names.items()) {
      salon_fuzz::require(etags.get(group, name) == e_tag.get<std::string>(),
                          "every kept entry reads back");
      entries.emplace_back(group, name);
    }
  for (const auto& [group, name] : entries) {
    etags.add_or_update(group, name + "~", name);
    etags.update(group, name, std::nullopt);
  }
  etags.add_or_update("moregames", "icon.png", "\"etag\"");
  etags.remove("cdn", "missing.png");

  const nlohmann::json saved = etags.table();
  if (etags.save()) {
    etags.load();
    salon_fuzz::require(etags.table() == saved, "a saved table loads back the same");
  }
  // What an input leaves behind goes with it, so the fuzzer's leak check after each input sees
  // only what was really lost.
  std::filesystem::remove(fuzz.support / game::etag_manager::file_name);
  etags.load();
}
