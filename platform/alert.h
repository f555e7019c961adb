#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/input.h"

namespace platform {

using AlertId = std::uint64_t;

// The button chosen, counted from 1 as the buttons were given; 0 when the alert was cancelled
// (cancel_alert, or the back key).
using AlertAnswer = std::function<void(int button)>;

// What an open alert shows.
struct AlertContent {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};

// Modal alerts drawn in the scene manager's top layer: a dim cover that swallows every touch, a
// panel with title, message and one button per label. One shows at a time; later ones wait their
// turn. The answer always arrives later on the event thread, never inside show_alert or the tap.
class Alerts final : public App::Service {
 public:
  explicit Alerts(App& app);
  ~Alerts() override;

  AlertId show(AlertContent content, AlertAnswer on_answer);
  // Closes the alert, or drops it from the queue; its answer is 0. Unknown ids are ignored.
  void cancel(AlertId id);
  // As a tap on button `button` (from 1) of the alert on screen; false when none is open or
  // there is no such button.
  bool choose(int button);

  // The alert on screen, or nullptr.
  const AlertContent* open_alert() const;
  // Its cover and panel, for tests and screenshots.
  std::shared_ptr<Group> open_view() const { return view_.lock(); }

 private:
  struct Pending {
    AlertId id;
    AlertContent content;
    AlertAnswer on_answer;
  };

  void present_next();
  void close(int button);
  bool on_key(const KeyEvent& event);

  App& app_;
  std::vector<Pending> queue_;  // front is on screen once view_ is set
  std::weak_ptr<Group> view_;
  Input::ListenerId key_listener_ = 0;
  bool swallow_back_up_ = false;
  AlertId next_id_ = 1;
};

// On the current app. An empty button list shows a single "OK".
AlertId show_alert(std::string title, std::string message, std::vector<std::string> buttons,
                   AlertAnswer on_answer = {});
void cancel_alert(AlertId id);

}  // namespace platform
