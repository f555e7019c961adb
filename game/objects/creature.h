#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/timer.h"

namespace game {

// An animated pet shown in a group of its own: the frames prefix + "_1" to "_5" of a layout
// document, each at its layout place, one after the other for as long as the group lives.
class creature {
 public:
  static constexpr const char* module_name = "objects.creature";
  static creature& instance();

  static constexpr std::array<int, 5> frames{1, 2, 3, 4, 5};

  // The pet a group shows.
  class pet {
   public:
    pet() = default;
    pet(const pet&) = delete;
    pet& operator=(const pet&) = delete;
    // Its frames end with it: the sequence draws through it.
    ~pet() { sequence_.cancel(); }

    // Empties the group and puts in the frame's image, while the frames run.
    void draw_creature(int frame);
    // Stops the frames and empties the group; the group is then free for another pet.
    void remove_creature();
    // Not removed, and its group still there and in the display tree: the group owns the frames.
    bool is_running() const { return sequence_.active(); }

   private:
    friend class creature;
    // Touched only while the frames run, which is only while the group is there.
    platform::Group* group_ = nullptr;
    std::string document_;
    std::string key_prefix_;
    platform::TimerHandle sequence_;
  };

  // Makes the group an animated pet, in place of any pet it already shows; the first frame comes
  // after one interval.
  std::shared_ptr<pet> create_creature(std::string_view document, std::string_view key_prefix,
                                       const std::shared_ptr<platform::Group>& group,
                                       double frame_interval_ms);
  // The pet the group shows, or nullptr.
  std::shared_ptr<pet> pet_of(const platform::Group& group) const;

 private:
  // One pet per group, forgotten when it is removed or its group goes; a stopped pet's key may name
  // a group long gone, so only a running pet is ever answered.
  std::map<const platform::Group*, std::shared_ptr<pet>> pets_;
};

}  // namespace game
