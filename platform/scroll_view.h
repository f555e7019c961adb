#pragma once

#include <deque>
#include <memory>

#include "platform/display.h"

namespace platform {

// A window of width x height onto a content group that the player drags up and down. Only what
// lies inside the window shows or takes touches. The content's origin is the window's top-left
// corner while the view is scrolled to the top.
//  - A touch that moves less than Input::tap_slop scrolls nothing, so a tap still reaches the
//    buttons inside; further, the content follows the finger.
//  - Let go, it flings on and slows down; dragged or flung past either end, it gives half the
//    way and springs back.
class ScrollView : public Container {
 public:
  ScrollView(double width, double height);
  ~ScrollView() override;

  // Behind the content; alpha 0 for none.
  Color background{1, 1, 1, 1};

  void insert(std::shared_ptr<DisplayObject> object) { content_->insert(std::move(object)); }
  Group& content() { return *content_; }

  // The content's offset: 0 at the top, negative once scrolled down.
  double scroll_y() const { return offset_; }
  // From the content's origin to its lowest object.
  double content_height() const;
  // Goes to `offset`, kept within the content, easing out over `time_ms` (0: at once).
  void scroll_to_position(double offset, double time_ms = 0);
  bool is_moving() const { return motion_ != Motion::none; }

  double width() const override { return width_; }
  double height() const override { return height_; }
  void set_size(double w, double h) override;

  bool remove(DisplayObject* child) override;
  void for_each_child(
      const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) const override;
  void update(double dt_ms) override;

 protected:
  void draw_self(RenderContext& context, const Affine& to_target, float opacity) const override;
  void detach(DisplayObject& child) override;

 private:
  enum class Motion { none, fling, spring, glide };
  struct Sample {
    double time_ms, y;
  };

  bool on_drag(const TouchEvent& event);
  double lowest_offset() const;
  void place();
  void settle();

  double width_, height_;
  const std::shared_ptr<Group> content_ = std::make_shared<Group>();
  double offset_ = 0;

  // The touch that scrolls, while it lasts.
  std::int64_t touch_id_ = -1;
  bool dragging_ = false;  // moved past the tap slop
  double drag_from_y_ = 0, drag_from_offset_ = 0;
  std::deque<Sample> samples_;

  Motion motion_ = Motion::none;
  double velocity_ = 0;  // units per ms
  double glide_from_ = 0, glide_to_ = 0, glide_elapsed_ = 0, glide_time_ = 0;
};

}  // namespace platform
