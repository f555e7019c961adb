#include "platform/run.h"

#include "platform/input.h"
#include "platform/script.h"

namespace platform {

int run_app(App& app, const std::optional<std::string>& script) {
  app.service<Input>();  // listening before the first frame, whether or not the game asks for it
  return script ? run_script(app, *script) : app.run();
}

}  // namespace platform
