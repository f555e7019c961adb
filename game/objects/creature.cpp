/*
 * Shows animated pets in display groups, at most one running per group. A registry maps the
 * group's address to its pet, and a frame sequence tied to the group calls back into the pet,
 * which swaps the group's content for the next picture. Removing a pet ends the sequence and drops
 * its registry entry.
 */
#include "game/objects/creature.h"

#include <vector>

#include "game/lib/effects.h"
#include "game/lib/render.h"
#include "platform/modules.h"

namespace game {

creature& creature::instance() {
  return platform::module_instance<creature>(module_name);
}

std::shared_ptr<creature::pet> creature::create_creature(
    std::string_view document, std::string_view key_prefix,
    const std::shared_ptr<platform::Group>& group, double frame_interval_ms) {
  if (!group) return nullptr;
  // A caller may still hold the old pet, so replacing its entry would not stop it: both would draw
  // into this group.
  if (auto shown = pet_of(*group)) shown->remove_creature();
  std::erase_if(pets_, [](const auto& entry) { return !entry.second->is_running(); });
  auto made = std::make_shared<pet>();
  made->group_ = group.get();
  made->document_ = document;
  made->key_prefix_ = key_prefix;
  // The group owns the sequence: once it is removed no frame is drawn into it.
  made->sequence_ = effects::instance().play_frame_sequence(
      group, frame_interval_ms, std::vector<int>(frames.begin(), frames.end()),
      [shown = made.get()](int frame, bool) { shown->draw_creature(frame); }, true);
  pets_[group.get()] = made;
  return made;
}

std::shared_ptr<creature::pet> creature::pet_of(const platform::Group& group) const {
  const auto found = pets_.find(&group);
  if (found == pets_.end() || !found->second->is_running()) return nullptr;
  return found->second;
}

void creature::pet::draw_creature(int frame) {
  if (!is_running()) return;
  group_->remove_all();
  if (auto image = render::instance().new_positioned_image(
          document_, key_prefix_ + "_" + std::to_string(frame)))
    group_->insert(image);
}

void creature::pet::remove_creature() {
  if (!is_running()) return;
  sequence_.cancel();
  group_->remove_all();
  // Comes last: the registry may hold the final reference, and this pet is then destroyed here.
  creature::instance().pets_.erase(group_);
}

}  // namespace game
