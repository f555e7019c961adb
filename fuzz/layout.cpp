// A layout document, and after a NUL byte its mask document, read as the game reads them and
// looked up as the scenes look them up.
#include <string>
#include <vector>

#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"

namespace {

constexpr const char* document = "fuzz";
constexpr std::size_t max_members = 64;

}  // namespace

SALON_FUZZ_TARGET(layout) {
  game::testing::test_app& fuzz = salon_fuzz::fuzz_app();
  const std::size_t nul = input.find('\0');
  salon_fuzz::write_input(fuzz.resources / "json/fuzz.json", input.substr(0, nul));
  std::filesystem::remove(fuzz.resources / "json/fuzz_mask.json");
  if (nul != std::string_view::npos)
    salon_fuzz::write_input(fuzz.resources / "json/fuzz_mask.json", input.substr(nul + 1));

  game::helper_library& helper = game::helper_library::instance();
  game::render& render = game::render::instance();
  // Documents stay registered while their module lives, and each input is a new one: a fresh
  // helper takes the module's place after each input, as at the start of a run. (Unloading the
  // module instead would grow the registry's record of creations with every input, and so set
  // off the fuzzer's costly leak check after each one.)
  struct forget_documents {
    game::helper_library& helper;
    game::render& render;
    ~forget_documents() {
      helper = game::helper_library();
      render.missing_tables.clear();
    }
  } forget{helper, render};
  if (!helper.preload_json(document)) return;
  const nlohmann::json* table = helper.get_scene_table(document);
  salon_fuzz::require(table != nullptr, "a preloaded document is found");

  std::vector<std::string> members;
  if (table->is_object())
    for (const auto& [name, fields] : table->items()) {
      if (members.size() == max_members) break;
      members.push_back(name);
      if (fields.is_object())
        for (const auto& [field, value] : fields.items())
          if (value.is_string()) game::render::from_web_color(value.get<std::string>());
    }
  for (const std::string& member : members) {
    // Scenes name members without their extension.
    const std::string key = member.substr(0, member.rfind('.'));
    game::render::member_name(*helper.get_scene_table(document), key);
    render.get_image_info(document, key);
    render.get_mask_info(document, member);
    render.new_positioned_image(document, key);
    render.new_positioned_image(document, key, true);
    platform::Group group;
    render.position_group_and_insert_image(group, document, key);
    render.new_positioned_object_other_key(std::make_shared<platform::Group>(), document, key);
  }
}
