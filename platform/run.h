#pragma once

#include <string>
#include <vector>

#include "platform/app.h"

namespace platform {

// With "--script FILE" among the arguments, runs that script on the (headless) app; else runs the
// app until it quits. Gives the exit code; an argument it does not know gives 2 and one stderr
// line.
int run_app(App& app, const std::vector<std::string>& leftover_args);

}  // namespace platform
