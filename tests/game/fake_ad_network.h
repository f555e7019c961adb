/*
 * Stands in for the platform's ad network: requests are written down as short strings and
 * questions are answered from values the test sets. The plugin and the test hold the same state
 * through a shared pointer, so the test can read the calls and change the answers while the game
 * uses the plugin.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/owner.h"
#include "platform/plugins.h"

namespace game::testing {

// What the game asked of the ad network, and what the network will answer.
struct ad_network_state {
  std::vector<std::string> calls;
  platform::AdListener listener;
  platform::AdInitOptions options;
  bool loaded = false;
  std::optional<double> banner_width, banner_height;
  double density = 3;
};

class fake_ad_network final : public platform::AdNetworkPlugin {
 public:
  explicit fake_ad_network(std::shared_ptr<ad_network_state> state) : s_(std::move(state)) {}
  void init(platform::Owner owner, platform::AdListener listener,
            const platform::AdInitOptions& options) override {
    s_->listener = platform::owned(std::move(owner), std::move(listener));
    s_->options = options;
    s_->calls.push_back("init");
  }
  // Loading only records the request; is_loaded_i() stays false until the test itself sets loaded.
  void load_i(const std::string& unit) override { s_->calls.push_back("load_i " + unit); }
  bool is_loaded_i() const override { return s_->loaded; }
  void show_i() override {
    s_->calls.push_back("show_i");
    // Showing uses up the ad, so a test must set loaded again before a second one counts as ready.
    s_->loaded = false;
  }
  void show_b(const std::string& unit, const std::string& type, const std::string& horizontal,
              const std::string& vertical) override {
    s_->calls.push_back("show_b " + unit + " " + type + " " + horizontal + " " + vertical);
  }
  void hide_b() override { s_->calls.push_back("hide_b"); }
  void set_banner_padding(double top, double bottom) override {
    // The casts cut the fraction off: a top of 12.9 is recorded as 12.
    s_->calls.push_back("padding " + std::to_string(int(top)) + " " + std::to_string(int(bottom)));
  }
  std::optional<double> get_banner_width() const override { return s_->banner_width; }
  std::optional<double> get_banner_height() const override { return s_->banner_height; }
  double get_display_density() const override { return s_->density; }
  std::string get_device_type() const override { return "phone"; }

 private:
  std::shared_ptr<ad_network_state> s_;
};

}  // namespace game::testing
