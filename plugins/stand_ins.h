#pragma once

#include <memory>

#include "platform/app.h"
#include "platform/plugins.h"

namespace plugins {

// Registers the three stand-ins with the current app under the names the game looks its plugins
// up by; the settings "plugins.<name>" still decide whether each is present.
void register_stand_in_plugins();

// The ad network: "TEST AD" banners and a test interstitial drawn over the game, events after
// "ad_stand_in.latency_ms" (default 500) on the app clock. "ad_stand_in.fill" false answers
// every load with "No fill"; "ad_stand_in.failing_calls" names calls ("load_i,show_b,show_i")
// that answer with an injected error.
std::shared_ptr<platform::Plugin> make_ad_network_stand_in(platform::App& app);

// Analytics: one JSON line per call appended to the file "analytics_stand_in.file" (default
// "analytics.jsonl") of the support folder; from an init that allows it on, each carries the
// device's "device_id".
std::shared_ptr<platform::Plugin> make_analytics_stand_in(platform::App& app);

// Review helper: a test card in place of the platform's review dialog.
std::shared_ptr<platform::Plugin> make_review_stand_in(platform::App& app);

}  // namespace plugins
