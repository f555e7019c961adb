#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game/lib/dialogs.h"
#include "game/lib/look_gallery.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/scroll_view.h"

namespace game {

// The looks kept from the show, reached from home: a scrolling grid of their thumbnails, newest
// first, on the stage's backdrop. A tap opens one large where the show had her, to save as a photo
// or to delete (a grown-up's gate first in a children's-store build, then a question). Back leads
// from the look to the grid and from the grid home. Every visit builds the scene afresh.
class gallery final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "scenes.gallery";
  static constexpr const char* document = "gallery";
  static constexpr int columns = 3;
  // Between the well's edge and the scrolling cards.
  static constexpr double well_inset = 8;
  static constexpr double card_gap = 8;
  // Where the thumbnail goes on the card, and where the date is written under it.
  static constexpr double thumbnail_margin = 8, thumbnail_room = 128, date_from_bottom = 17;
  static constexpr double rocking_half_period_ms = 1000;
  static constexpr double rocking_amplitude = 0.3;
  static constexpr const char* delete_question = "Delete this look? It cannot be brought back.";

  static void register_scene();
  // Home's button, where its layout puts it; nullptr while the gallery is off.
  static std::shared_ptr<platform::DisplayObject> draw_home_button();

  void create(const nlohmann::json& params) override;
  void hide(platform::ScenePhase phase, const nlohmann::json& params) override;

  void show_grid();
  // False (the grid stays) when the look or its picture is gone.
  bool open_look(int id);
  void save_look_photo();
  void ask_to_delete();
  void delete_look();
  // From the look to the grid, from the grid home.
  void back();

  std::shared_ptr<platform::Group> page;
  std::shared_ptr<platform::ScrollView> grid;
  std::optional<kept_look> opened;
  std::shared_ptr<platform::Group> look_controls;

 private:
  // A fresh page over the backdrop, in place of the one shown.
  platform::Group& new_page();
  void add_card(const kept_look& look, std::size_t place, double cell_width, double cell_height);

  dialog_buttons buttons_;
};

}  // namespace game
