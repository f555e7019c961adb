/*
 * Checks that stored reports outlast a reopening, an older schema, connections closed by the
 * database and the killing of a server process. Most cases run over both back-ends through
 * StorageTest and its settings_. They write through the Database class or over HTTP, then read
 * back through a Database opened on the same settings. ServerProcess runs the server as a separate
 * program, since a server inside the test process could not be killed without ending the tests.
 */
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <atomic>
#include <pqxx/pqxx>
#include <set>
#include <thread>

#include "tests/server/server_fixture.h"

namespace salon_server_test {
namespace {

constexpr const char* game = "00000000-0000-4000-a000-000000000001";

// Runs SQL on the database through a connection of the test's own, bypassing the server's code.
void execute(const std::string& database, const std::string& sql) {
  if (salon_server::Database::is_postgres_url(database)) {
    pqxx::connection connection(database);
    // Runs the statement outside a transaction block, so nothing has to be committed.
    pqxx::nontransaction work(connection);
    work.exec(sql);
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  // Runs every statement in the string, so one call can create a table and fill it.
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(result, SQLITE_OK) << (message ? message : "");
  // SQLite allocated the message, so SQLite must free it; null is allowed.
  sqlite3_free(message);
  sqlite3_close(db);
}

class SchemaTest : public StorageTest {};

TEST_P(SchemaTest, IsAppliedOnceAndANewerOneIsRefused) {
  std::string error;
  {
    // The block closes this database before the next one opens it again.
    const auto database = salon_server::Database::open(settings_.database, error);
    ASSERT_TRUE(database) << error;
    ASSERT_TRUE(database->add_report({game, "1.0", "kept", "", ""}, 1700000000));
  }
  // Opened again, as every start does: the schema stays and so does what it holds.
  {
    const auto database = salon_server::Database::open(settings_.database, error);
    ASSERT_TRUE(database) << error;
    const auto reports = database->reports(10, std::nullopt);
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->size(), 1u);
    EXPECT_EQ((*reports)[0].value("message", ""), "kept");
    // The 1700000000 seconds given to add_report, written as UTC.
    EXPECT_EQ((*reports)[0].value("received", ""), "2023-11-14T22:13:20Z");
  }
  // A later server changed the schema: this one must not write into what it does not know.
  execute(settings_.database, "INSERT INTO schema_migrations (version, applied_at) VALUES (99, 0)");
  // Opening must give nothing and fill `error`, although the tables themselves are unchanged.
  EXPECT_FALSE(salon_server::Database::open(settings_.database, error));
  EXPECT_NE(error.find("schema version 99 is newer than this server's"), std::string::npos)
      << error;
}

TEST_F(ServerTest, AnSqliteDatabaseFromBeforeSchemaVersionsKeepsItsRows) {
  // The file does not exist yet: opening it creates it, with this table and no schema_migrations.
  execute(settings_.database, R"sql(
    CREATE TABLE error_reports (id INTEGER PRIMARY KEY, received_at INTEGER NOT NULL,
      game_key TEXT NOT NULL, game_version TEXT NOT NULL, message TEXT NOT NULL,
      stack_trace TEXT NOT NULL, extra_data TEXT NOT NULL);
    INSERT INTO error_reports VALUES (7, 1700000000, 'g', '1.0', 'from before', '', '');
  )sql");
  // stored_reports opens the file through Database::open, which is where the old layout is met.
  // The id 7, not 1, shows that the row was kept rather than added anew.
  EXPECT_EQ(oldest(stored_reports(), {"id", "message"}),
            (std::vector<std::string>{"7", "from before"}));
}

// The salon-server program, started as a process of its own on a free port.
class ServerProcess {
 public:
  // Returns once the program has printed its first line or ended. If it never got to listen, port_
  // stays 0, which callers must check.
  ServerProcess(const salon_server::Settings& settings, const std::filesystem::path& log) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      // Errors go to the log, as standard output is the pipe on which the parent waits for the
      // port.
      std::FILE* errors = std::fopen(log.c_str(), "a");
      if (errors) ::dup2(::fileno(errors), 2);
      ::close(out[0]);
      ::execl(SALON_SERVER_EXECUTABLE, SALON_SERVER_EXECUTABLE, "--data", settings.data_dir.c_str(),
              "--database", settings.database.c_str(), "--port", "0", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    // "salon-server listening on http://127.0.0.1:PORT"
    std::string line;
    // The parent's copy of the writing end is closed by now; otherwise a child that died silently
    // would never give end of file and this loop would wait for ever.
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("salon-server listening on", 0) == 0 && colon != std::string::npos) {
      port_ = std::atoi(line.c_str() + colon + 1);
    }
  }
  ~ServerProcess() {
    // After a failed start or kill_hard() pid_ is -1, and kill() with -1 would signal every
    // process this account may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // The process has been waited for, so its number may be given to another; the destructor must
    // not use it.
    pid_ = -1;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class ReconnectTest : public StorageTest {};

TEST_P(ReconnectTest, ConnectionsTheDatabaseClosedAreReplacedUnnoticed) {
  std::string error;
  const auto database = salon_server::Database::open(settings_.database, error);
  ASSERT_TRUE(database) << error;
  ASSERT_TRUE(database->add_report({game, "1.0", "before", "", ""}, 1700000000));
  // What a restart of PostgreSQL does to every connection the server keeps: each is closed on
  // the database's side while it idles.
  pqxx::connection own(settings_.database);
  // Within a transaction PostgreSQL may keep showing the same snapshot of pg_stat_activity;
  // outside one, each query in the loop below sees the present state.
  pqxx::nontransaction work(own);
  // Spares this connection itself, and reaches no other test's, as the database is this test's
  // own.
  const std::string others =
      "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
  // This merely signals the other sessions, which may take a moment to end, hence the wait that
  // follows.
  ASSERT_GE(work.exec1("SELECT COUNT(pg_terminate_backend(pid)) " + others)[0].as<int>(), 1);
  int left = 1;
  // At most 200 waits of 25 ms, about 5 seconds.
  for (int tries = 0; tries < 200 && left > 0; ++tries) {
    left = work.exec1("SELECT COUNT(*) " + others)[0].as<int>();
    if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(left, 0) << "the server's connection outlived its termination";
  // The very first call after the loss must succeed; the caller does not try again.
  EXPECT_TRUE(database->add_report({game, "1.0", "after", "", ""}, 1700000001));
  const auto reports = database->reports(10, std::nullopt);
  ASSERT_TRUE(reports);
  // Exactly two: the report sent over the lost connection is neither missing nor stored twice.
  EXPECT_EQ(reports->size(), 2u);
}

class CrashTest : public StorageTest {};

TEST_P(CrashTest, AKilledInstanceLosesNoAcknowledgedReport) {
  add_game(game);
  // Both processes get the same data folder and database, so what one stored can be checked after
  // its death.
  ServerProcess doomed(settings_, root_ / "doomed.log");
  ServerProcess survivor(settings_, root_ / "survivor.log");
  ASSERT_GT(doomed.port(), 0);
  ASSERT_GT(survivor.port(), 0);

  constexpr int reports = 400;
  std::atomic<int> next{0};
  std::atomic<int> acknowledged_count{0};
  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    // `c` is copied because the loop changes it; the rest is shared by reference and outlives the
    // threads, which are joined below.
    clients.emplace_back([&, c] {
      // Half the clients start on the instance that is killed, and move over once it is gone,
      // as a balancer would send them.
      int port = c % 2 == 0 ? doomed.port() : survivor.port();
      // The shared counter hands each number to a single client, so no two send the same message.
      for (int n = next++; n < reports; n = next++) {
        const std::string message = "crash-" + std::to_string(n);
        // The first try may fail because its instance was killed; the second then goes to the
        // survivor.
        for (int tries = 0; tries < 2; ++tries) {
          httplib::Client client("127.0.0.1", port);
          client.set_read_timeout(10, 0);
          const auto result = client.Post("/api/submit_error",
                                          {{"req_game_key", game}, {"req_error_message", message}},
                                          "", "text/plain");
          if (result && result->status == 204) {
            std::lock_guard lock(mutex);
            acknowledged.insert(message);
            ++acknowledged_count;
            break;
          }
          // Stays set for the client's later messages too.
          port = survivor.port();
        }
      }
    });
  }
  while (acknowledged_count < reports / 4 && next < reports) std::this_thread::yield();
  // Sent once 100 of the 400 reports are acknowledged, so that others are still under way. The
  // wait above also ends when all numbers are handed out, so failing requests cannot make it
  // endless.
  doomed.kill_hard();
  for (auto& client : clients) client.join();

  // A set, because a report stored just before the kill but not yet answered is sent again and may
  // be there twice.
  std::set<std::string> stored;
  for (const auto& row : stored_reports()) stored.insert(row.value("message", ""));
  // At least 300 of 400, or the check below could pass with hardly anything to compare.
  EXPECT_GE(acknowledged.size(), static_cast<size_t>(reports) * 3 / 4);
  // Checked in this direction alone: a report may be stored without its acknowledgement having
  // arrived.
  for (const auto& message : acknowledged) {
    EXPECT_TRUE(stored.contains(message)) << message << " was acknowledged but is not stored";
  }
}

// A TEST_P does not run until its suite is instantiated; here each runs once per back-end, with
// backend_name ending its name.
INSTANTIATE_TEST_SUITE_P(Backends, SchemaTest, all_backends, backend_name);
INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, all_backends, backend_name);
// Only PostgreSQL's connections can be closed under the server.
INSTANTIATE_TEST_SUITE_P(Backends, ReconnectTest, ::testing::Values(Backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace salon_server_test
