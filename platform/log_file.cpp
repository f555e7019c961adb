#include "platform/log_file.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

namespace platform {

LogFile::LogFile(App& app) : app_(app) {
  const std::filesystem::path path = app.options().folders.support / file_name;
  try {
    // Single-threaded: every line comes from the event thread.
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_st>(path.string(), max_bytes,
                                                                       kept_files);
    logger_ = std::make_shared<spdlog::logger>("salon", std::move(sink));
  } catch (const spdlog::spdlog_ex& error) {
    console(std::string("No log file: ") + error.what());
    return;
  }
  logger_->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
  // A player's crash must not take the last lines with it.
  logger_->flush_on(spdlog::level::warn);
  listener_ = app.log().add_listener(Severity::warning, [this](const LogEntry& entry) {
    logger_->warn("{}", console_line(entry));
  });
}

LogFile::~LogFile() {
  if (listener_) app_.log().remove_listener(listener_);
}

}  // namespace platform
