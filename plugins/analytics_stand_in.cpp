#include <cstdio>
#include <optional>
#include <string>

#include "platform/data.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "plugins/stand_ins.h"

namespace plugins {

namespace {

using nlohmann::json;

// Every call becomes one line of JSON, so a run's analytics can be read back and checked.
class AnalyticsStandIn final : public platform::AnalyticsPlugin {
 public:
  explicit AnalyticsStandIn(platform::App& app) : app_(app) {}

  void init(const platform::AnalyticsInitOptions& options) override {
    device_id_ = options.device_id ? std::optional(app_.system_info().device_id) : std::nullopt;
    append({{"call", "init"}});
  }

  void log_event(const std::string& name, const json& params) override {
    append({{"call", "log_event"}, {"name", name}, {"params", params}});
  }

  void set_screen_name(const std::string& screen_name) override {
    append({{"call", "set_screen_name"}, {"screen_name", screen_name}});
  }

  void set_persistent_property(const std::string& name, const std::string& value) override {
    append({{"call", "set_persistent_property"}, {"name", name}, {"value", value}});
  }

 private:
  void append(json line) {
    line["time_ms"] = app_.now_ms();
    // As the analytics service tags what it sends.
    if (device_id_) line["device_id"] = *device_id_;
    const std::string name =
        platform::settings().get_string("analytics_stand_in.file", "analytics.jsonl");
    const auto path = platform::resolve(platform::Folder::support, name);
    std::FILE* file = path ? std::fopen(path->c_str(), "ab") : nullptr;
    bool written = file != nullptr;
    if (file) {
      // One write per line, so a line is never split by a crash between two writes.
      const std::string text = platform::json_encode(line) + "\n";
      written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
      // The buffered bytes reach the disk only here, so a full disk shows here.
      written = std::fclose(file) == 0 && written;
    }
    if (!written && !warned_) {
      platform::console("Test analytics cannot write " + name);
      warned_ = true;
    }
  }

  platform::App& app_;
  std::optional<std::string> device_id_;
  bool warned_ = false;
};

}  // namespace

std::shared_ptr<platform::Plugin> make_analytics_stand_in(platform::App& app) {
  return std::make_shared<AnalyticsStandIn>(app);
}

}  // namespace plugins
