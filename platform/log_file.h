#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/app.h"
#include "platform/log.h"

namespace spdlog {
class logger;
}

namespace platform {

// The app's warnings and errors, also kept in a small rotating file of the support folder, so a
// player's problem can be reported with what led to it. It hears the log whatever the console
// switch says. When the file cannot be made, one console line and the app runs on without it.
class LogFile final : public App::Service {
 public:
  static constexpr std::string_view file_name = "salon.log";
  // The file is started afresh past this size, keeping the one before as "salon.1.log".
  static constexpr std::size_t max_bytes = 256 * 1024;
  static constexpr std::size_t kept_files = 1;

  explicit LogFile(App& app);
  ~LogFile() override;

 private:
  App& app_;
  std::shared_ptr<spdlog::logger> logger_;
  Log::ListenerId listener_ = 0;
};

}  // namespace platform
