#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"

namespace game {

class parental_gate_view;

// What a grown-up passes and a young child does not before anything leaves the game in a build for
// the children's section of a store: the digits of a number written in words, a new one each time.
// A wrong digit or the cross closes it with nothing opened; the callback runs only once it is
// passed. One gate at a time: while one is on screen, asking for another opens nothing.
class parental_gate {
 public:
  static constexpr const char* module_name = "lib.parental_gate";
  static constexpr const char* document = "parental_gate";
  static constexpr int lowest_number = 10;
  static constexpr int highest_number = 99;
  static constexpr double slide_time = 400;
  // Smaller than the dialogs, so that what it guards still shows around it.
  static constexpr double shrink = 0.2;
  static parental_gate& instance();

  // The way out at once, or in a children's-store build only once a grown-up has passed the gate.
  static void before_leaving(std::function<void()> way_out);

  // Opens the gate over whatever is on screen, the open dialog included, and with it goes. False
  // while a gate is on screen, or with no scene to open over.
  bool open(std::function<void()> on_passed);
  bool is_open() const;
  // The number the gate on screen asks for.
  std::optional<int> asked() const;

  // "twenty-four"; 0 to 99.
  static std::string number_in_words(int number);

 private:
  // Weak, as the display tree has others hold its objects: the gate belongs to the view it lies in,
  // and is asked after and removed through this, never kept.
  std::weak_ptr<parental_gate_view> gate_;
  // The scene or dialog it lies over: a gate counts only while that is on screen.
  std::string host_;
  int last_asked_ = 0;
};

}  // namespace game
