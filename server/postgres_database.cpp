/*
 * Keeps error reports and the invitation outbox in PostgreSQL, one transaction per operation on a
 * connection borrowed from a pool. A database failure reaches the caller as false, an empty
 * optional or a failed result rather than as an exception. The schema is brought up to date before
 * the database is handed out. An outbox row goes from pending to sending, then to sent, failed or
 * back to pending; its next_attempt_at is the time it is due or, while sending, the end of its
 * lease, and is NULL once it is settled.
 */
#include <iostream>
#include <mutex>
#include <pqxx/pqxx>
#include <vector>

#include "server/database.h"
#include "server/text.h"

namespace salon_server {
namespace {

// Each entry is one version of the schema, applied once and in order. Text from outside is
// BYTEA: PostgreSQL's TEXT refuses NUL bytes and broken UTF-8, and reports may hold both.
const std::vector<const char*> migrations = {
    R"sql(
CREATE TABLE error_reports (
  id BIGSERIAL PRIMARY KEY,
  received_at BIGINT NOT NULL,
  game_key TEXT NOT NULL,
  game_version BYTEA NOT NULL,
  message BYTEA NOT NULL,
  stack_trace BYTEA NOT NULL,
  extra_data BYTEA NOT NULL
);
CREATE TABLE outbox (
  id BIGSERIAL PRIMARY KEY,
  created_at BIGINT NOT NULL,
  game_key TEXT NOT NULL,
  game_version BYTEA NOT NULL,
  store BYTEA NOT NULL,
  build BYTEA NOT NULL,
  device_id BYTEA NOT NULL,
  address BYTEA NOT NULL,
  address_folded BYTEA NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at BIGINT,
  sent_at BIGINT,
  last_error BYTEA NOT NULL DEFAULT ''::bytea
);
CREATE INDEX outbox_by_device ON outbox (device_id, created_at);
CREATE INDEX outbox_by_address ON outbox (address_folded, created_at);
CREATE INDEX outbox_due ON outbox (status, next_attempt_at);
)sql",
};

// Advisory lock keys, the same in every instance: one for schema changes, one for counting and
// queueing invitations (rare enough that taking them one at a time costs nothing).
constexpr std::int64_t migration_lock = 0x73616c6f6e01;
// Differs from the migration key, so queueing and schema changes do not wait for each other's
// lock.
constexpr std::int64_t invitation_lock = 0x73616c6f6e02;

// PostgreSQL's fixed type number for BYTEA; 20 and 23 below are built-in numbers too.
constexpr pqxx::oid bytea_type = 17;

// Marks a parameter as binary. A plain string would be read in BYTEA's text notation, where a
// backslash starts an escape.
pqxx::binarystring bytes(const std::string& text) {
  return pqxx::binarystring(text);
}

// Chooses the JSON type by the column's type: integers stay numbers, BYTEA is decoded to its raw
// bytes, and the rest is taken as text. The raw bytes need not be UTF-8, on which the JSON
// library's default dump() throws, so whoever serialises them has to choose another error handler.
nlohmann::json value(const pqxx::field& field) {
  if (field.is_null()) return nullptr;
  switch (field.type()) {
    case 20:  // BIGINT
    case 23:  // INTEGER
      return field.as<std::int64_t>();
    case bytea_type:
      return pqxx::binarystring(field).str();
    default:
      return field.as<std::string>();
  }
}

// Connections for the request threads, one per thread at a time, opened as they are needed.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::string url) : url_(std::move(url)) {}

  // Runs `work` with a connection of its own; false (logged) when the database fails it. A
  // connection that broke is dropped, so the next call opens a fresh one. Pooled connections the
  // database closed meanwhile (a restart of PostgreSQL closes every one) fail only on use: work
  // that broke before its commit was rolled back, so it is run once more on a fresh connection.
  // A commit whose outcome is unknown (pqxx::in_doubt_error) is never run again.
  template <class Work>
  bool run(Work&& work) {
    // The second round skips the idle list and so always connects anew. Since `work` may run
    // twice, it must not leave anything behind in its captures that a second run would add to.
    for (int attempt = 1;; ++attempt) {
      std::unique_ptr<pqxx::connection> connection;
      try {
        if (attempt == 1) connection = take_idle();
        if (!connection) connection = std::make_unique<pqxx::connection>(url_);
        work(*connection);
      } catch (const pqxx::broken_connection& error) {
        // Leaving the round destroys the broken connection. This also gives a first connection
        // that could not be opened one more try.
        if (attempt == 1) continue;
        std::cerr << "database: no connection to PostgreSQL: " << error.what() << "\n";
        return false;
      } catch (const std::exception& error) {
        std::cerr << "database: " << error.what() << "\n";
        // A failed statement leaves the link usable: the transaction was rolled back when the
        // exception left `work`, so the connection can serve another call.
        if (connection && connection->is_open()) give_back(std::move(connection));
        return false;
      }
      give_back(std::move(connection));
      return true;
    }
  }

 private:
  // Null means that nothing is idle and the caller has to connect. The lock covers just the list,
  // so threads do not wait for each other's queries.
  std::unique_ptr<pqxx::connection> take_idle() {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) return nullptr;
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
  }

  void give_back(std::unique_ptr<pqxx::connection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }

  const std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

// Has no state besides the pool, so threads can call it at the same time. Ordering between them,
// and between instances, comes from PostgreSQL's row and advisory locks.
class PostgresDatabase final : public Database {
 public:
  explicit PostgresDatabase(std::string url) : pool_(std::move(url)) {}

  // Empty when the schema is up to date, else what went wrong.
  std::string migrate() {
    std::string problem;
    const bool done = pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      // Instances that start together take turns, so each version is applied once.
      work.exec_params("SELECT pg_advisory_xact_lock($1)", migration_lock);
      // Comes after the lock because two sessions creating the same table at once can collide in
      // spite of IF NOT EXISTS.
      work.exec(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
          "applied_at BIGINT NOT NULL)");
      // 0 on a new database. Version n belongs to migrations[n - 1], so entries may be appended
      // but not reordered or removed.
      const auto version =
          work.exec1("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0].as<int>();
      if (version > static_cast<int>(migrations.size())) {
        problem = "its schema version " + std::to_string(version) +
                  " is newer than this server's " + std::to_string(migrations.size());
        // Leaves without a commit, so nothing is changed. The pool still reports success here;
        // `problem` is what carries the refusal.
        return;
      }
      for (auto next = version + 1; next <= static_cast<int>(migrations.size()); ++next) {
        work.exec(migrations[static_cast<size_t>(next - 1)]);
        work.exec_params(
            "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, "
            "EXTRACT(EPOCH FROM now())::BIGINT)",
            next);
      }
      // All pending versions commit together. Table changes are transactional in PostgreSQL, so a
      // failing step leaves the schema as it was.
      work.commit();
    });
    if (!done && problem.empty()) problem = "the schema could not be brought up to date";
    return problem;
  }

  bool add_report(const ErrorReport& report, std::int64_t now) override {
    return pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      work.exec_params(
          "INSERT INTO error_reports (received_at, game_key, game_version, message, stack_trace, "
          "extra_data) VALUES ($1, $2, $3, $4, $5, $6)",
          now, report.game_key, bytes(report.game_version), bytes(report.message),
          bytes(report.stack_trace), bytes(report.extra_data));
      work.commit();
    });
  }

  QueueResult queue_invitation(const Invitation& invitation, const InvitationLimits& limits,
                               std::int64_t now) override {
    // Stays `failed` unless the transaction gets as far as a limit or a finished commit.
    QueueResult result = QueueResult::failed;
    pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      // Held until the transaction ends. Without it two requests could both count one below the
      // limit and both insert. At the default READ COMMITTED level, the counts that follow see
      // what the previous holder committed.
      work.exec_params("SELECT pg_advisory_xact_lock($1)", invitation_lock);
      // The bound itself is outside the window: with now 1000 and a window of 600, a row created
      // at 400 no longer counts and one at 401 does. Rows count whatever their status, failed ones
      // included.
      const std::int64_t since = now - limits.window_seconds;
      const auto by_device =
          work.exec_params1("SELECT COUNT(*) FROM outbox WHERE device_id = $1 AND created_at > $2",
                            bytes(invitation.device_id), since)[0]
              .as<std::int64_t>();
      const auto by_address =
          work.exec_params1(
                  "SELECT COUNT(*) FROM outbox WHERE address_folded = $1 AND created_at > $2",
                  bytes(to_lower(invitation.address)), since)[0]
              .as<std::int64_t>();
      // With a limit of 3, three rows in the window refuse the fourth. The device is checked
      // first, so its result wins when both limits are reached.
      if (by_device >= limits.per_device) {
        result = QueueResult::device_limit;
        return;
      }
      if (by_address >= limits.per_address) {
        result = QueueResult::address_limit;
        return;
      }
      // $1 fills both created_at and next_attempt_at, which makes the mail due at once; status and
      // attempts take their defaults.
      work.exec_params(
          "INSERT INTO outbox (created_at, game_key, game_version, store, build, device_id, "
          "address, address_folded, next_attempt_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $1)",
          now, invitation.game_key, bytes(invitation.game_version), bytes(invitation.store),
          bytes(invitation.build), bytes(invitation.device_id), bytes(invitation.address),
          bytes(to_lower(invitation.address)));
      work.commit();
      result = QueueResult::queued;
    });
    return result;
  }

  // Newest first. Passing the lowest id of one page as before_id gives the next page, without
  // repeating that row.
  std::optional<nlohmann::json> reports(int limit, std::optional<std::int64_t> before_id) override {
    return list(
        "SELECT id, received_at, game_key, game_version, message, stack_trace, extra_data FROM "
        "error_reports WHERE id < $1 ORDER BY id DESC LIMIT $2",
        "received_at", limit, before_id);
  }

  std::optional<nlohmann::json> outbox(int limit, std::optional<std::int64_t> before_id) override {
    return list(
        "SELECT id, created_at, game_key, game_version, store, build, device_id, address, "
        "status, attempts, sent_at, last_error FROM outbox WHERE id < $1 ORDER BY id DESC "
        "LIMIT $2",
        "created_at", limit, before_id);
  }

  // Also takes 'sending' rows whose lease has run out, which is how a mail left by a dead instance
  // is picked up again. With now 1000 and lease_until 1120, the row cannot be claimed again before
  // 1120 unless a failed attempt reschedules it. `attempts` is not raised here, so a claim that
  // ends without a recorded outcome does not use one up.
  std::optional<OutgoingMail> claim_due_mail(std::int64_t now, std::int64_t lease_until) override {
    std::optional<OutgoingMail> mail;
    pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      // SKIP LOCKED: instances claiming at the same moment take different mails.
      const auto rows = work.exec_params(
          "UPDATE outbox SET status = 'sending', next_attempt_at = $2 WHERE id = (SELECT id FROM "
          "outbox WHERE status IN ('pending', 'sending') AND next_attempt_at <= $1 ORDER BY "
          "next_attempt_at, id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING id, address, game_key, "
          "attempts",
          now, lease_until);
      // The claim is committed before the mail is handed out. If the commit fails, the caller gets
      // nothing and sends nothing.
      work.commit();
      if (rows.empty()) return;
      mail = OutgoingMail{rows[0][0].as<std::int64_t>(), pqxx::binarystring(rows[0][1]).str(),
                          rows[0][2].as<std::string>(), rows[0][3].as<int>()};
    });
    return mail;
  }

  bool next_attempt_time(std::optional<std::int64_t>& next) override {
    // Lets the caller tell an empty outbox (true, no value) from a failed read (false). MIN over
    // no rows still gives one row, holding NULL, so exec1 is satisfied.
    next.reset();
    return pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      const auto row = work.exec1(
          "SELECT MIN(next_attempt_at) FROM outbox WHERE status IN ('pending', 'sending')");
      if (!row[0].is_null()) next = row[0].as<std::int64_t>();
    });
  }

  // True means the update was committed, not that a row with this id existed. Clearing
  // next_attempt_at takes the mail out of the due ones.
  bool mark_sent(std::int64_t id, std::int64_t now) override {
    return pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      work.exec_params(
          "UPDATE outbox SET status = 'sent', attempts = attempts + 1, sent_at = $1, "
          "next_attempt_at = NULL, last_error = ''::bytea WHERE id = $2",
          now, id);
      work.commit();
    });
  }

  bool mark_attempt_failed(std::int64_t id, const std::string& error,
                           std::optional<std::int64_t> retry_at) override {
    return pool_.run([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      // Both branches count the attempt and keep the error. Without a retry time the row becomes
      // 'failed', a status that claim_due_mail does not look at, so it is final.
      if (retry_at) {
        work.exec_params(
            "UPDATE outbox SET attempts = attempts + 1, last_error = $1, next_attempt_at = $2, "
            "status = 'pending' WHERE id = $3",
            bytes(error), *retry_at, id);
      } else {
        work.exec_params(
            "UPDATE outbox SET attempts = attempts + 1, last_error = $1, next_attempt_at = NULL, "
            "status = 'failed' WHERE id = $2",
            bytes(error), id);
      }
      work.commit();
    });
  }

 private:
  // The query must take the exclusive upper id as $1 and the limit as $2, and select the column
  // named by time_column. Without before_id the largest 64-bit value is the bound, so the list
  // starts at the newest row.
  std::optional<nlohmann::json> list(const char* sql, const char* time_column, int limit,
                                     std::optional<std::int64_t> before_id) {
    auto rows = nlohmann::json::array();
    const bool read = pool_.run([&](pqxx::connection& connection) {
      pqxx::read_transaction work(connection);
      const auto result = work.exec_params(
          sql, before_id.value_or(std::numeric_limits<std::int64_t>::max()), limit);
      // The whole result has arrived by now, so a connection that breaks earlier leaves `rows`
      // empty for the second run.
      for (const auto& found : result) {
        nlohmann::json row = nlohmann::json::object();
        for (const auto& field : found) row[field.name()] = value(field);
        add_readable_time(row, time_column);
        rows.push_back(std::move(row));
      }
    });
    // A failed read gives no value, while a table without matching rows gives an empty array.
    if (!read) return std::nullopt;
    return rows;
  }

  ConnectionPool pool_;
};

}  // namespace

// Connects for the first time through migrate(), so a wrong URL or an unreachable server shows up
// here, as null with `error` set.
std::unique_ptr<Database> open_postgres(const std::string& url, std::string& error) {
  auto database = std::make_unique<PostgresDatabase>(url);
  if (const auto problem = database->migrate(); !problem.empty()) {
    error = "cannot set up the PostgreSQL database: " + problem;
    return nullptr;
  }
  return database;
}

}  // namespace salon_server
