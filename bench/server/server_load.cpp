// A burst of error reports from concurrent clients against a server on loopback, then a check
// that every single one was stored. Prints reports per second.
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "server/salon_server.h"
#include "tests/platform/scratch_folder.h"

namespace {

// Counts the different messages that start with the prefix, reading the database file directly.
// DISTINCT keeps a report stored twice from making up for a lost one. Gives -1 if opening,
// preparing or stepping fails, which cannot equal a valid report count.
int stored_reports(const std::filesystem::path& database, const std::string& prefix) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT COUNT(DISTINCT message) FROM error_reports WHERE message LIKE ?";
    const std::string pattern = prefix + "%";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(statement, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  // SQLite can hand back a handle even when opening fails, so it is closed on both paths.
  sqlite3_close(db);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  int reports = 1000;
  int clients = 20;
  // Options are read in pairs: a last option without its value is ignored, and so is an unknown
  // pair. Text that is not a number becomes 0 and ends in the usage message.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--reports") reports = std::atoi(argv[i + 1]);
    if (option == "--clients") clients = std::atoi(argv[i + 1]);
  }
  if (reports < 1 || clients < 1) {
    std::cerr << "usage: server_load [--reports N] [--clients N]\n";
    return 2;
  }

  const platform::testing::ScratchFolder scratch;
  salon_server::Settings settings;
  settings.data_dir = scratch.path();
  settings.config_dir = scratch / "configs";
  settings.database = scratch / "salon.db";
  settings.port = 0;
  settings.threads = clients + 4;
  const std::string game_key = "00000000-0000-4000-a000-000000000001";
  // Reports are taken only for games the server has a configuration for.
  std::filesystem::create_directories(settings.config_dir / game_key);
  std::ofstream(settings.config_dir / game_key / "general.json") << "{}";
  std::string error;
  auto server = salon_server::SalonServer::create(settings, error);
  if (!server) {
    std::cerr << error << "\n";
    return 1;
  }
  const int port = server->start();
  if (port < 0) return 1;

  std::atomic<int> next{0};
  std::atomic<int> answered{0};
  std::atomic<int> refused{0};
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      // The shared counter gives each number to exactly one client. Each client takes one number
      // past the end before it stops: with 1000 reports and 20 clients, 0 to 999 are sent and the
      // counter ends at 1020.
      for (int n = next++; n < reports; n = next++) {
        // The values are percent-encoded: "load%2D7" has to be stored as "load-7" for the count
        // below to find it.
        const httplib::Headers headers{{"req_game_key", game_key},
                                       {"req_game_version", "1%2E0"},
                                       {"req_error_message", "load%2D" + std::to_string(n)},
                                       {"req_stack_trace", "home%2Ecpp%3A1%3A in show%0D%0A"},
                                       {"req_extra_data", "category%3Dload"}};
        const auto result = client.Post("/api/submit_error", headers, "", "text/plain");
        (result && result->status == 204 ? answered : refused)++;
      }
    });
  }
  // Every client is done before the clock is read, so the counters are final and the server's
  // shutdown stays out of the rate.
  for (auto& thread : threads) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The server is destroyed before its database is opened for counting.
  server.reset();

  const int stored = stored_reports(settings.database, "load-");
  std::cout << reports << " reports from " << clients << " clients in " << seconds
            << " s: " << static_cast<long>(reports / seconds) << " reports per second; answered "
            << answered << ", refused " << refused << ", stored " << stored << " of " << reports
            << "\n";
  // Both counts must match: a report answered but not stored fails the run, and so does one stored
  // but not answered with 204.
  return stored == reports && answered == reports ? 0 : 1;
}
