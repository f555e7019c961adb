#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/log.h"
#include "platform/net.h"

namespace game {

// Sends logged errors and unhandled run-time errors to the configuration server's collector:
// one POST with no body, every field a URL-encoded request header. Sent and forgotten.
class error_reporter : public std::enable_shared_from_this<error_reporter> {
 public:
  static constexpr const char* module_name = "lib.error_reporter";
  static error_reporter& instance();

  // The collector of the "server.origin" setting. Every error the app logs is sent, the console
  // on or off.
  error_reporter();
  ~error_reporter();
  error_reporter(const error_reporter&) = delete;
  error_reporter& operator=(const error_reporter&) = delete;

  bool initialized = false;
  std::string game_key;
  // Container development mode points this elsewhere.
  std::string submit_error_url;

  // Takes the current store's game key; nothing in the "ftu" flavour or without an entry.
  void init(const nlohmann::json& ad_config);
  // The trimmed game key of the current store's entry; nothing when the store has no entry.
  static std::optional<std::string> find_game_key(const nlohmann::json& ad_config);
  void send_error_event(const std::string& error_name, const nlohmann::json& parameters);
  // Dropped unless initialised and the network counts as reachable. `parameters` null: none.
  void send_error(const std::string& message, const std::string& stack_trace,
                  const nlohmann::json& parameters = nullptr);
  // The answer is not needed.
  static void server_response(const platform::HttpResponse&) {}

 private:
  platform::Log::ListenerId log_listener_ = 0;
};

}  // namespace game
