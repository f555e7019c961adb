#include "game/lib/misc.h"

#include "game/lib/helper_library.h"
#include "platform/modules.h"
#include "platform/plugins.h"

namespace game {

misc& misc::instance() {
  return platform::module_instance<misc>(module_name);
}

void misc::show_ingame_review_popup() {
  if (!helper_library::instance().is_apple) return;
  if (auto review = platform::find_plugin<platform::ReviewPlugin>(platform::review_plugin_name))
    review->review_popup();
}

}  // namespace game
