#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

// Where the reports, the invitations and their limits live, shared by every instance of the
// server that opens the same database, so that several behind one balancer act as one. Every
// write is its own transaction, durable before the call returns, so whatever a caller has
// answered for survives a crash of the server or a power cut. Text is stored byte for byte.
class Database {
 public:
  // "postgresql://..." or "postgres://..." (a libpq connection URL) opens PostgreSQL; anything
  // else is the path of an SQLite file. The schema is brought up to date first. Nothing when
  // that fails; `error` says why, without the URL (which may hold a password).
  static std::unique_ptr<Database> open(const std::string& location, std::string& error);
  static bool is_postgres_url(const std::string& location);

  virtual ~Database() = default;

  virtual bool add_report(const ErrorReport& report, std::int64_t now) = 0;

  // Counts the recent invitations of the device and the address and queues this one only when
  // both are under their limits, atomically across every instance, so racing requests cannot
  // both slip in. Addresses are compared without ASCII case.
  virtual QueueResult queue_invitation(const Invitation& invitation, const InvitationLimits& limits,
                                       std::int64_t now) = 0;

  // Newest first, at most `limit`, only ids below `before_id` when it is given.
  virtual std::optional<nlohmann::json> reports(int limit,
                                                std::optional<std::int64_t> before_id) = 0;
  virtual std::optional<nlohmann::json> outbox(int limit,
                                               std::optional<std::int64_t> before_id) = 0;

  // Takes the oldest mail due at `now` for this caller alone until `lease_until`: no other
  // instance gets it meanwhile; one whose sender died is due again when the lease runs out.
  virtual std::optional<OutgoingMail> claim_due_mail(std::int64_t now,
                                                     std::int64_t lease_until) = 0;
  // When the next mail is due, if any is waiting; false when the database could not be asked.
  virtual bool next_attempt_time(std::optional<std::int64_t>& next) = 0;
  // Each is false when the database did not take the change.
  virtual bool mark_sent(std::int64_t id, std::int64_t now) = 0;
  // Gives the mail another try at `retry_at`, or none (it is given up) when that is empty.
  virtual bool mark_attempt_failed(std::int64_t id, const std::string& error,
                                   std::optional<std::int64_t> retry_at) = 0;
};

std::unique_ptr<Database> open_sqlite(const std::string& file, std::string& error);
std::unique_ptr<Database> open_postgres(const std::string& url, std::string& error);

// Beside the row's `column` of unix seconds ("received_at") puts the same time as text
// ("received": "2024-05-01T12:00:00Z"), as the admin view shows it.
void add_readable_time(nlohmann::json& row, const std::string& column);

}  // namespace salon_server
