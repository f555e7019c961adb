/*
 * Keeps error reports and an outbox of invitation mails in one SQLite file. open_sqlite opens the
 * connection, sets its modes and brings the schema up to date before handing the object out as a
 * Database. A mail's row then moves by its status: queue_invitation inserts it as 'pending',
 * claim_due_mail turns it to 'sending' until a lease runs out, and mark_sent or
 * mark_attempt_failed records the outcome. Each operation of the Database interface holds the one
 * mutex while it builds, runs and finalises its own statements.
 */
#include <sqlite3.h>

#include <iostream>
#include <limits>
#include <mutex>
#include <vector>

#include "server/database.h"

namespace salon_server {
namespace {

// Each entry is one version of the schema, applied once and in order. The first is the schema
// of databases made before versions were kept, written so that it leaves those as they are.
const std::vector<const char*> migrations = {
    R"sql(
CREATE TABLE IF NOT EXISTS error_reports (
  id INTEGER PRIMARY KEY,
  received_at INTEGER NOT NULL,
  game_key TEXT NOT NULL,
  game_version TEXT NOT NULL,
  message TEXT NOT NULL,
  stack_trace TEXT NOT NULL,
  extra_data TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS outbox (
  id INTEGER PRIMARY KEY,
  created_at INTEGER NOT NULL,
  game_key TEXT NOT NULL,
  game_version TEXT NOT NULL,
  store TEXT NOT NULL,
  build TEXT NOT NULL,
  device_id TEXT NOT NULL,
  address TEXT NOT NULL COLLATE NOCASE,
  status TEXT NOT NULL DEFAULT 'pending',
  attempts INTEGER NOT NULL DEFAULT 0,
  next_attempt_at INTEGER,
  sent_at INTEGER,
  last_error TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS outbox_by_device ON outbox (device_id, created_at);
CREATE INDEX IF NOT EXISTS outbox_by_address ON outbox (address, created_at);
CREATE INDEX IF NOT EXISTS outbox_due ON outbox (status, next_attempt_at);
)sql",
};

// One prepared statement, finalised on every path out.
class Statement {
 public:
  // A statement that fails to prepare stays null. bind() then does nothing and step() gives
  // SQLITE_ERROR, so callers can chain the calls and check only the final result.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }

  // Indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the bytes, so the text may go away
  // before step(). An empty string is bound as empty text, not NULL, which the NOT NULL columns
  // rely on.
  Statement& bind(int index, const std::string& text) {
    if (statement_)
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bind(int index, std::int64_t number) {
    if (statement_) sqlite3_bind_int64(statement_, index, number);
    return *this;
  }
  Statement& bind(int index, std::optional<std::int64_t> number) {
    if (statement_ && !number) sqlite3_bind_null(statement_, index);
    return number ? bind(index, *number) : *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() {
    if (!statement_) return SQLITE_ERROR;
    const int result = sqlite3_step(statement_);
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
      std::cerr << "database: " << sqlite3_errmsg(db_) << "\n";
    }
    return result;
  }
  bool run() { return step() == SQLITE_DONE; }

  std::int64_t number(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) const {
    // Takes the blob and then its size, so embedded zero bytes survive. The pointer is null for
    // NULL and for zero length; both give an empty string. The bytes are copied because the next
    // step() invalidates them.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                 : std::string();
  }
  nlohmann::json value(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
      case SQLITE_INTEGER:
        return number(column);
      case SQLITE_NULL:
        return nullptr;
      default:
        return text(column);
    }
  }
  int columns() const { return sqlite3_column_count(statement_); }
  const char* name(int column) const { return sqlite3_column_name(statement_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

bool execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  std::cerr << "database: " << (message ? message : "unknown error") << "\n";
  sqlite3_free(message);
  return false;
}

// Rolls back unless commit() succeeded.
class Transaction {
 public:
  // BEGIN IMMEDIATE asks for the write lock at once and fails when another process holds it beyond
  // the busy timeout. open_ is then false and there is nothing to roll back.
  explicit Transaction(sqlite3* db) : db_(db), open_(execute(db, "BEGIN IMMEDIATE")) {}
  ~Transaction() {
    if (open_) execute(db_, "ROLLBACK");
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool open() const { return open_; }
  bool commit() {
    // A failed COMMIT leaves open_ set, so the destructor still rolls back.
    if (!open_ || !execute(db_, "COMMIT")) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_;
};

// COUNT(*) gives a row even when nothing matches, so -1 can only mean failure.
std::int64_t count(sqlite3* db, const char* sql, const std::string& key, std::int64_t since) {
  Statement statement(db, sql);
  statement.bind(1, key).bind(2, since);
  return statement.step() == SQLITE_ROW ? statement.number(0) : -1;
}

// The server's one SQLite connection, shared by the request threads one statement at a time.
// Other processes may open the same file: SQLite's locks order their writes.
class SqliteDatabase final : public Database {
 public:
  explicit SqliteDatabase(sqlite3* connection) : db_(connection) {}
  ~SqliteDatabase() override { sqlite3_close(db_); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Empty when the schema is up to date, else what went wrong.
  std::string migrate() {
    // Runs without the mutex, as open_sqlite calls it before other threads can see the object. All
    // versions still to apply share one transaction, so a failure leaves the schema as it was. The
    // error returns copy the message before the rollback runs.
    Transaction transaction(db_);
    if (!transaction.open() ||
        !execute(db_,
                 "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
                 "applied_at INTEGER NOT NULL)")) {
      return sqlite3_errmsg(db_);
    }
    Statement current(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (current.step() != SQLITE_ROW) return sqlite3_errmsg(db_);
    const auto version = current.number(0);
    if (version > static_cast<std::int64_t>(migrations.size())) {
      return "its schema version " + std::to_string(version) + " is newer than this server's " +
             std::to_string(migrations.size());
    }
    // Version n is entry n - 1: a new database reads 0 and starts with entry 0. New entries go at
    // the end, since a change to an applied one would not reach databases that already recorded
    // it.
    for (auto next = version + 1; next <= static_cast<std::int64_t>(migrations.size()); ++next) {
      Statement record(db_,
                       "INSERT INTO schema_migrations (version, applied_at) VALUES (?, "
                       "strftime('%s', 'now'))");
      record.bind(1, next);
      if (!execute(db_, migrations[static_cast<size_t>(next - 1)]) || !record.run()) {
        return sqlite3_errmsg(db_);
      }
    }
    return transaction.commit() ? std::string() : std::string(sqlite3_errmsg(db_));
  }

  bool add_report(const ErrorReport& report, std::int64_t now) override {
    std::lock_guard lock(mutex_);
    Statement statement(db_,
                        "INSERT INTO error_reports (received_at, game_key, game_version, message, "
                        "stack_trace, extra_data) VALUES (?, ?, ?, ?, ?, ?)");
    statement.bind(1, now)
        .bind(2, report.game_key)
        .bind(3, report.game_version)
        .bind(4, report.message)
        .bind(5, report.stack_trace)
        .bind(6, report.extra_data);
    return statement.run();
  }

  QueueResult queue_invitation(const Invitation& invitation, const InvitationLimits& limits,
                               std::int64_t now) override {
    // Declared before the transaction, so the rollback on an early return still runs under the
    // mutex.
    std::lock_guard lock(mutex_);
    // BEGIN IMMEDIATE takes the write lock first, so instances on the same file count in turn.
    Transaction transaction(db_);
    if (!transaction.open()) return QueueResult::failed;
    // With now 10000 and a window of 3600, rows created after 6400 count; one from 6400 itself no
    // longer does.
    const std::int64_t since = now - limits.window_seconds;
    const auto by_device =
        count(db_, "SELECT COUNT(*) FROM outbox WHERE device_id = ? AND created_at > ?",
              invitation.device_id, since);
    // The column's NOCASE collation applies, so addresses that differ only in ASCII letter case
    // share one count.
    const auto by_address =
        count(db_, "SELECT COUNT(*) FROM outbox WHERE address = ? AND created_at > ?",
              invitation.address, since);
    if (by_device < 0 || by_address < 0) return QueueResult::failed;
    // The counts leave out the new row: with per_device 5, five earlier rows refuse the sixth. The
    // device limit is the one reported when both are reached.
    if (by_device >= limits.per_device) return QueueResult::device_limit;
    if (by_address >= limits.per_address) return QueueResult::address_limit;
    Statement insert(db_,
                     "INSERT INTO outbox (created_at, game_key, game_version, store, build, "
                     "device_id, address, next_attempt_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, now)
        .bind(2, invitation.game_key)
        .bind(3, invitation.game_version)
        .bind(4, invitation.store)
        .bind(5, invitation.build)
        .bind(6, invitation.device_id)
        .bind(7, invitation.address)
        .bind(8, now);
    if (!insert.run() || !transaction.commit()) return QueueResult::failed;
    return QueueResult::queued;
  }

  // list() takes the mutex itself; locking here too would deadlock, as std::mutex is not
  // recursive.
  std::optional<nlohmann::json> reports(int limit, std::optional<std::int64_t> before_id) override {
    return list(
        "SELECT id, received_at, game_key, game_version, message, stack_trace, extra_data FROM "
        "error_reports WHERE id < ? ORDER BY id DESC LIMIT ?",
        "received_at", limit, before_id);
  }

  std::optional<nlohmann::json> outbox(int limit, std::optional<std::int64_t> before_id) override {
    return list(
        "SELECT id, created_at, game_key, game_version, store, build, device_id, address, "
        "status, attempts, sent_at, last_error FROM outbox WHERE id < ? ORDER BY id DESC LIMIT ?",
        "created_at", limit, before_id);
  }

  // Rows in 'sending' are eligible too, so a mail whose outcome was never recorded comes up again:
  // claimed at 1000 with a lease until 1300, it can be claimed once more from 1300 on. A claim
  // leaves attempts alone; the mark methods raise it.
  std::optional<OutgoingMail> claim_due_mail(std::int64_t now, std::int64_t lease_until) override {
    std::lock_guard lock(mutex_);
    // One statement, so one write: no other process can claim the same row in between.
    Statement statement(db_,
                        "UPDATE outbox SET status = 'sending', next_attempt_at = ?2 WHERE id = "
                        "(SELECT id FROM outbox WHERE status IN ('pending', 'sending') AND "
                        "next_attempt_at <= ?1 ORDER BY next_attempt_at, id LIMIT 1) "
                        "RETURNING id, address, game_key, attempts");
    statement.bind(1, now).bind(2, lease_until);
    if (statement.step() != SQLITE_ROW) return std::nullopt;
    OutgoingMail mail{statement.number(0), statement.text(1), statement.text(2),
                      static_cast<int>(statement.number(3))};
    // The update commits when the statement runs to its end, so the mail is handed over only after
    // SQLITE_DONE.
    if (statement.step() != SQLITE_DONE) return std::nullopt;
    return mail;
  }

  // False means the query failed; true with `next` empty means no mail is waiting. The time lies
  // in the past when a mail is already due, and for a 'sending' row it is the end of its lease.
  bool next_attempt_time(std::optional<std::int64_t>& next) override {
    std::lock_guard lock(mutex_);
    next.reset();
    Statement statement(db_,
                        "SELECT MIN(next_attempt_at) FROM outbox WHERE status IN ('pending', "
                        "'sending')");
    if (statement.step() != SQLITE_ROW) return false;
    if (!statement.value(0).is_null()) next = statement.number(0);
    return true;
  }

  bool mark_sent(std::int64_t id, std::int64_t now) override {
    std::lock_guard lock(mutex_);
    Statement statement(db_,
                        "UPDATE outbox SET status = 'sent', attempts = attempts + 1, sent_at = ?, "
                        "next_attempt_at = NULL, last_error = '' WHERE id = ?");
    return statement.bind(1, now).bind(2, id).run();
  }

  // Without retry_at the row ends as 'failed' with no next attempt; with one it is 'pending'
  // again. Each plain `?` has its own number, so retry_at is bound twice.
  bool mark_attempt_failed(std::int64_t id, const std::string& error,
                           std::optional<std::int64_t> retry_at) override {
    std::lock_guard lock(mutex_);
    Statement statement(db_,
                        "UPDATE outbox SET attempts = attempts + 1, last_error = ?, "
                        "next_attempt_at = ?, status = CASE WHEN ? IS NULL THEN 'failed' ELSE "
                        "'pending' END WHERE id = ?");
    return statement.bind(1, error).bind(2, retry_at).bind(3, retry_at).bind(4, id).run();
  }

 private:
  // Pages run from the newest row down, and before_id is exclusive: with ids 1 to 5 and limit 2,
  // the first page is 5 and 4, and before_id 4 gives 3 and 2. The selected column names become the
  // JSON keys.
  std::optional<nlohmann::json> list(const char* sql, const char* time_column, int limit,
                                     std::optional<std::int64_t> before_id) {
    std::lock_guard lock(mutex_);
    Statement statement(db_, sql);
    statement.bind(1, before_id.value_or(std::numeric_limits<std::int64_t>::max()))
        .bind(2, static_cast<std::int64_t>(limit));
    auto rows = nlohmann::json::array();
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
      nlohmann::json row = nlohmann::json::object();
      for (int column = 0; column < statement.columns(); ++column) {
        row[statement.name(column)] = statement.value(column);
      }
      add_readable_time(row, time_column);
      rows.push_back(std::move(row));
    }
    // An error part way drops the rows read so far; a query without matches gives an empty array
    // instead.
    if (result != SQLITE_DONE) return std::nullopt;
    return rows;
  }

  sqlite3* db_;
  // Held for a whole operation, so one thread's statements cannot fall inside another's
  // transaction on the shared connection.
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<Database> open_sqlite(const std::string& file, std::string& error) {
  sqlite3* connection = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  // SQLite usually gives a handle even when opening fails: it carries the message and must still
  // be closed.
  if (sqlite3_open_v2(file.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
    error = "cannot open database " + file + ": " + sqlite3_errmsg(connection);
    sqlite3_close(connection);
    return nullptr;
  }
  // From here the object owns the connection, so the error returns below close it through the
  // destructor.
  auto database = std::make_unique<SqliteDatabase>(connection);
  sqlite3_busy_timeout(connection, 5000);
  // WAL with a full sync: a committed transaction is on disk when COMMIT returns.
  if (!execute(connection, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;")) {
    error = "cannot set up database " + file + ": " + sqlite3_errmsg(connection);
    return nullptr;
  }
  if (const auto problem = database->migrate(); !problem.empty()) {
    error = "cannot set up database " + file + ": " + problem;
    return nullptr;
  }
  return database;
}

}  // namespace salon_server
