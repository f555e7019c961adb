#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

struct sqlite3;

namespace salon_server {

struct ErrorReport {
  std::string game_key;
  std::string game_version;
  std::string message;
  std::string stack_trace;
  std::string extra_data;
};

struct Invitation {
  std::string game_key;
  std::string game_version;
  std::string store;
  std::string build;
  std::string device_id;
  std::string address;
};

struct InvitationLimits {
  std::int64_t window_seconds;
  int per_device;
  int per_address;
};

enum class QueueResult { queued, device_limit, address_limit, failed };

struct OutgoingMail {
  std::int64_t id;
  std::string address;
  std::string game_key;
  int attempts;
};

// The server's one SQLite connection, shared by the request threads one statement at a time.
// Every write is its own transaction, committed with a full sync before the call returns, so
// whatever a caller has answered for survives a crash or power cut.
class Database {
 public:
  // Nothing when the file cannot be opened or set up; `error` says why.
  static std::unique_ptr<Database> open(const std::filesystem::path& file, std::string& error);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool add_report(const ErrorReport& report, std::int64_t now);

  // Counts the recent invitations of the device and the address and queues this one only when
  // both are under their limits, all in one transaction so racing requests cannot both slip in.
  QueueResult queue_invitation(const Invitation& invitation, const InvitationLimits& limits,
                               std::int64_t now);

  // Newest first, at most `limit`, only ids below `before_id` when it is given.
  std::optional<nlohmann::json> reports(int limit, std::optional<std::int64_t> before_id);
  std::optional<nlohmann::json> outbox(int limit, std::optional<std::int64_t> before_id);

  std::optional<OutgoingMail> next_due_mail(std::int64_t now);
  std::optional<std::int64_t> next_attempt_time();
  void mark_sent(std::int64_t id, std::int64_t now);
  // Gives the mail another try at `retry_at`, or none (it is given up) when that is empty.
  void mark_attempt_failed(std::int64_t id, const std::string& error,
                           std::optional<std::int64_t> retry_at);

 private:
  explicit Database(sqlite3* connection) : db_(connection) {}
  std::optional<nlohmann::json> list(const char* sql, int limit,
                                     std::optional<std::int64_t> before_id);

  sqlite3* db_;
  std::mutex mutex_;
};

}  // namespace salon_server
