#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/lib/dialogs.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace game {

// A modal question with "yes"/"no" or "ok" buttons, for the host app of container mode: the
// chosen answer goes to the opener's callback.
class confirm final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "shared.scenes.confirm";
  static constexpr const char* document = "confirm";
  // The question panel sits smaller than the full dialogs.
  static constexpr double extra_shrink = 0.3;

  using answer_function = std::function<void(const std::string& answer)>;

  // `params`: "dialog_type" ("yes_no" or "ok"; anything else shows no button) and "text".
  static bool open_dialog(const nlohmann::json& params, answer_function dialog_closed = {});

  explicit confirm(answer_function on_answer) : dialog_closed(std::move(on_answer)) {}

  answer_function dialog_closed;

  void create(const nlohmann::json& params) override;
  // What a button does once it has bounced: the dialog closes and the callback hears the answer.
  void close(const std::string& answer);

 private:
  dialog_buttons buttons_;
};

}  // namespace game
