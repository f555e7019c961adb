#pragma once

#include <optional>
#include <string>

#include "platform/app.h"

namespace platform {

// With a script, runs that script on the (headless) app; else runs the app until it quits. Gives
// the exit code.
int run_app(App& app, const std::optional<std::string>& script);

}  // namespace platform
