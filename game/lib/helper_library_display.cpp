/*
 * Tests whether two display objects overlap, finds a child's position in a group and inserts at
 * it, and builds the button that leads to the privacy policy. The helpers are static and keep no
 * state between calls. The button comes back with its look and tap handler set but in no group
 * yet, so the caller has to insert it. A tap goes through the parental gate before the page opens.
 */
#include "game/lib/helper_library.h"
#include "game/lib/parental_gate.h"
#include "platform/app.h"
#include "platform/native.h"
#include "platform/settings.h"

namespace game {

namespace {

constexpr const char* privacy_font = "shared/fonts/fredokaone-regular.ttf";

}  // namespace

bool helper_library::has_collided(const platform::DisplayObject* a,
                                  const platform::DisplayObject* b) {
  // A removed object has no place on screen.
  if (!a || !b || a->is_removed() || b->is_removed()) return false;
  const platform::Bounds ra = a->content_bounds(), rb = b->content_bounds();
  // The two halves cover either box starting first. Edges that only touch count as overlap: 0 to
  // 10 against 10 to 20 passes, because 10 >= 10.
  const bool x_overlap =
      (ra.minx <= rb.minx && ra.maxx >= rb.minx) || (ra.minx >= rb.minx && ra.minx <= rb.maxx);
  const bool y_overlap =
      (ra.miny <= rb.miny && ra.maxy >= rb.miny) || (ra.miny >= rb.miny && ra.miny <= rb.maxy);
  return x_overlap && y_overlap;
}

std::optional<std::size_t> helper_library::get_object_index(const platform::Group& group,
                                                            const platform::DisplayObject* object) {
  const auto& children = group.children();
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i].get() == object) return i;
  return std::nullopt;
}

std::optional<std::size_t> helper_library::replace_group_object(
    platform::Group& group, const platform::DisplayObject* old_object,
    std::shared_ptr<platform::DisplayObject> new_object) {
  const std::optional<std::size_t> index = get_object_index(group, old_object);
  // Both checks come before the insert, so the group stays as it was when the old object is not
  // its child or there is no new one.
  if (!index || !new_object) return std::nullopt;
  group.insert(*index, std::move(new_object));
  return index;
}

std::shared_ptr<privacy_policy_button> helper_library::show_privacy_policy(
    std::string_view horizontal, std::string_view vertical, std::function<void()> on_tap) {
  constexpr double width = 100, height = 20;
  auto button = std::make_shared<privacy_policy_button>();
  button->background = std::make_shared<platform::Rect>(width, height, 5);
  button->background->fill = {1, 1, 1, 0.85f};
  button->privacy_policy_text =
      std::make_shared<platform::Text>("Privacy Policy", privacy_font, 14);
  button->privacy_policy_text->embossed = true;
  button->privacy_policy_text->align = platform::TextAlign::center;
  // The game's round font runs wider than the box at size 14: the label shrinks to fit.
  const double label_width = button->privacy_policy_text->width();
  // The room is 100 - 16 = 84. A label 105 wide is scaled by 84 / 105 = 0.8 on both axes, which
  // keeps its proportions; a narrower one is never enlarged.
  constexpr double label_room = width - 16;
  if (label_width > label_room)
    button->privacy_policy_text->x_scale = button->privacy_policy_text->y_scale =
        label_room / label_width;
  button->insert(button->background);
  button->insert(button->privacy_policy_text);

  const platform::ScreenMetrics& metrics = platform::App::current().metrics();
  // With this width, x is 48 for "left" and content_width - 48 for "right"; the height gives 8 in
  // the same way. Another word leaves that coordinate untouched, so the caller can place the
  // button itself.
  if (horizontal == "left") button->x = width / 2 - 2;
  if (horizontal == "right") button->x = metrics.content_width - (width / 2 - 2);
  if (vertical == "top") button->y = height / 2 - 2;
  if (vertical == "bottom") button->y = metrics.content_height - (height / 2 - 2);

  // The handler must not capture the button by shared pointer: the button owns the background,
  // which owns this handler, and such a cycle would never be freed.
  button->background->on_tap = [on_tap = std::move(on_tap)](const platform::TapEvent&) {
    // The inner callback takes its own copy of on_tap, so it does not depend on this handler still
    // existing when the gate calls it.
    parental_gate::before_leaving([on_tap] {
      // The setting is joined directly to "/privacy.htm", so it should hold the site without a
      // closing slash. The caller's on_tap runs only after the request to open the page.
      platform::open_url(platform::settings().get_string("privacy_policy.site") + "/privacy.htm");
      if (on_tap) on_tap();
    });
    return true;
  };
  return button;
}

}  // namespace game
