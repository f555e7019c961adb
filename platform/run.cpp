#include "platform/run.h"

#include <iostream>
#include <optional>

#include "platform/input.h"
#include "platform/script.h"

namespace platform {

int run_app(App& app, const std::vector<std::string>& leftover_args) {
  std::optional<std::string> script;
  for (std::size_t i = 0; i < leftover_args.size(); ++i) {
    if (leftover_args[i] == "--script" && i + 1 < leftover_args.size() && !script) {
      script = leftover_args[++i];
      continue;
    }
    std::cerr << "unknown or incomplete argument: " << leftover_args[i] << std::endl;
    return 2;
  }
  app.service<Input>();  // listening before the first frame, whether or not the game asks for it
  return script ? run_script(app, *script) : app.run();
}

}  // namespace platform
