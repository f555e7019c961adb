#include "platform/alert.h"
#include "plugins/stand_ins.h"

namespace plugins {

namespace {

// Where a device would show its store's own rating card, a test card says one would be here.
class ReviewStandIn final : public platform::ReviewPlugin {
 public:
  explicit ReviewStandIn(platform::App& app) : app_(app) {}

  void review_popup() override {
    app_.service<platform::Alerts>().show(
        {"Enjoying the game?",
         "Test review card: the store's rating dialog shows here on a device.",
         {"Not Now", "Rate"}},
        {});
  }

 private:
  platform::App& app_;
};

}  // namespace

std::shared_ptr<platform::Plugin> make_review_stand_in(platform::App& app) {
  return std::make_shared<ReviewStandIn>(app);
}

}  // namespace plugins
