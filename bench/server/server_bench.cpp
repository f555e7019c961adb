// The maker's server measured side by side in one run, on loopback:
//   - configuration requests per second from keep-alive clients, against nginx serving the
//     same document as a static file;
//   - error reports per second committed on SQLite and on PostgreSQL, with a check that every
//     one was stored;
//   - two instances on PostgreSQL behind nginx, with a check that the e-mail limits held
//     across both.
// PostgreSQL and nginx are started here in a scratch folder; a part whose program is missing
// is skipped with a message.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/database.h"
#include "server/salon_server.h"
#include "tests/platform/scratch_folder.h"
#include "tests/server/postgres.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Names the game's folder under configs and goes out as req_game_key with the requests measured
// here. The demo folder must hold a general.json under this same key, since main copies it from
// there.
constexpr const char* game_key = "00000000-0000-4000-8000-000000000001";

// Defaults that main overrides from the command line. The configuration part makes four timed runs
// of `seconds` and four warm-ups of 0.5 s, so the default of 5 takes about 22 s.
struct Options {
  double seconds = 5;
  int config_clients = 50;
  int reports = 1000;
  int report_clients = 20;
};

// Binary mode keeps the bytes as given, which matters for the document nginx serves in comparison.
// The temporary stream closes at the end of its statement, so the file is complete on return.
void write_file(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The configuration folder is shared by the parts of the run, while each part passes its own
// database, so counts of stored rows are not mixed with another part's.
salon_server::Settings settings_over(const fs::path& data, const std::string& database) {
  salon_server::Settings settings;
  settings.data_dir = data;
  settings.config_dir = data / "configs";
  settings.database = database;
  // Port 0 asks for a free port, which lets two instances run at once. The real number is the one
  // start() puts in Running::port.
  settings.port = 0;
  // As deployed (server/deploy/settings.json): clients, or nginx, keep their connections.
  settings.keep_alive_seconds = 75;
  // The same figure as keepalive_requests in the static nginx block, so neither side of the
  // comparison has to reconnect more often.
  settings.keep_alive_requests = 10000;
  return settings;
}

// Owns one server. A port of -1 means it did not start.
struct Running {
  std::unique_ptr<salon_server::SalonServer> server;
  int port = -1;
};

// Returns only with a running server, so callers need no check. When create gives null the port
// stays -1, and one test covers both kinds of failure before the program exits with 1.
Running start(const salon_server::Settings& settings) {
  Running running;
  std::string error;
  running.server = salon_server::SalonServer::create(settings, error);
  if (running.server) running.port = running.server->start(&error);
  if (running.port < 0) {
    std::cerr << "server_bench: " << error << "\n";
    std::exit(1);
  }
  return running;
}

// nginx from Debian, as a child that dies with this program.
class Nginx {
 public:
  // `http_block` is pasted inside http { }, so it must hold complete server or upstream blocks.
  // The configuration, pid file and error log go into `dir`, which gives each instance its own.
  Nginx(const fs::path& dir, const std::string& http_block) : dir_(dir) {
    write_file(dir / "nginx.conf", "worker_processes auto;\npid " + (dir / "nginx.pid").string() +
                                       ";\nerror_log " + (dir / "error.log").string() +
                                       ";\nevents { worker_connections 4096; }\nhttp {\n"
                                       "access_log off;\n" +
                                       http_block + "}\n");
    // With "daemon off" nginx stays in the foreground, so pid_ is the very process the destructor
    // signals and waits for. If nginx is not installed, the child leaves with 127 through _exit,
    // which skips the parent's exit handlers and copied stream buffers; the constructor reports
    // nothing, and ready() is what tells.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::execlp("nginx", "nginx", "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(), "-g",
               "daemon off;", nullptr);
      ::_exit(127);
    }
  }
  // The guard matters: after a failed fork pid_ is -1, and kill(-1) would signal every process
  // this user may signal. Waiting after the signal reaps the child before the destructor returns.
  ~Nginx() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Whether it answers on the port within a few seconds.
  bool ready(int port) const {
    // While connections are refused at once, 100 tries 50 ms apart make about 5 seconds; tries
    // that run into the timeouts take longer. An answer of whatever status will do, even a 404 for
    // "/", since it shows that nginx is listening.
    for (int tries = 0; tries < 100; ++tries) {
      httplib::Client client("127.0.0.1", port);
      client.set_connection_timeout(0, 200000);
      client.set_read_timeout(1, 0);
      if (client.Get("/")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

// Requests per second of GET /api/config from `clients` keep-alive connections.
double config_rate(int port, int clients, double seconds) {
  const httplib::Headers headers{
      {"req_game_key", game_key}, {"req_store", "google"}, {"req_build", "free"}};
  std::atomic<long> answered{0};
  std::atomic<long> failed{0};
  // One deadline for all the clients, set before the threads start, so the time spent starting
  // them is part of the measured span.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      // The deadline is looked at between requests, so a client may finish one request after it.
      // That answer still counts, while the rate divides by the nominal `seconds`.
      while (Clock::now() < end) {
        // An empty result, such as a refused connection, counts as failed just like a status other
        // than 200.
        const auto result = client.Get("/api/config", headers);
        (result && result->status == 200 ? answered : failed)++;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  if (failed > 0) std::cerr << "  " << failed << " configuration requests failed\n";
  return static_cast<double>(answered) / seconds;
}

// Sends `reports` error reports from `clients` clients; prints the rate and whether every one
// was stored. False when any is missing.
bool report_burst(const char* name, const salon_server::Settings& settings,
                  const Options& options) {
  auto running = start(settings);
  std::atomic<int> next{0};
  std::atomic<int> answered{0};
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < options.report_clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", running.port);
      client.set_keep_alive(true);
      // The atomic increment gives each number to exactly one client. With 1000 reports and 20
      // clients, 0 to 999 are sent and each client then draws one number too many, which ends its
      // loop and leaves `next` at 1020.
      for (int n = next++; n < options.reports; n = next++) {
        // Header values are percent-encoded. The number makes each message different, which the
        // count of distinct messages below depends on.
        const httplib::Headers headers{{"req_game_key", game_key},
                                       {"req_game_version", "1%2E0"},
                                       {"req_error_message", "load%2D" + std::to_string(n)},
                                       {"req_stack_trace", "home%2Ecpp%3A1%3A in show%0D%0A"},
                                       {"req_extra_data", "category%3Dload"}};
        const auto result = client.Post("/api/submit_error", headers, "", "text/plain");
        if (result && result->status == 204) ++answered;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Taken before the server is reset, so shutting it down is not part of the rate.
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  // The server goes away before the database is opened below, so the check reads what was really
  // stored rather than what a live server would report.
  running.server.reset();

  std::string error;
  const auto database = salon_server::Database::open(settings.database, error);
  std::set<std::string> stored;
  // Reads the reports in pages of up to 1000, passing the last row's id as the bound for the next
  // page; this relies on rows coming in descending id order. An empty page or a failed read ends
  // the loop. If the database did not open, the loop never runs, `stored` stays empty and the
  // check fails.
  for (std::optional<std::int64_t> before; database;) {
    const auto rows = database->reports(1000, before);
    if (!rows || rows->empty()) break;
    // A set, so a report stored twice counts once and cannot make up for a lost one.
    for (const auto& row : *rows) stored.insert(row.value("message", ""));
    before = rows->back().at("id").get<std::int64_t>();
  }
  std::cout << "error reports, " << name << ": " << options.reports << " from "
            << options.report_clients << " clients in " << seconds << " s, "
            << static_cast<long>(options.reports / seconds) << " per second; answered " << answered
            << ", stored " << stored.size() << " of " << options.reports << "\n";
  return answered == options.reports && static_cast<int>(stored.size()) == options.reports;
}

// Invitations through nginx to two instances: 40 devices ask 8 times each (5 allowed per
// device), 40 more devices invite one address (3 allowed per address).
bool limits_behind_nginx(const fs::path& scratch, const salon_server::Settings& settings) {
  // Both instances get the same settings and so the same database, the one place where they can
  // share their counts.
  auto first = start(settings);
  auto second = start(settings);
  // Picked beforehand because the number has to be written into nginx's configuration. There,
  // underscores_in_headers is needed because nginx by default drops headers with names like
  // req_game_key, and HTTP/1.1 with an empty Connection header lets it reuse its connections to
  // the instances.
  const int port = salon_server_test::free_loopback_port();
  // Round robin: each instance takes every other request.
  Nginx nginx(scratch / "nginx-limits",
              "upstream instances {\n server 127.0.0.1:" + std::to_string(first.port) +
                  ";\n server 127.0.0.1:" + std::to_string(second.port) +
                  ";\n keepalive 32;\n}\nserver {\n listen 127.0.0.1:" + std::to_string(port) +
                  ";\n underscores_in_headers on;\n location / {\n  proxy_pass http://instances;\n "
                  " proxy_http_version 1.1;\n"
                  "  proxy_set_header Connection \"\";\n }\n}\n");
  if (!nginx.ready(port)) {
    std::cout << "e-mail limits: nginx did not start\n";
    return false;
  }
  std::vector<std::pair<std::string, std::string>> requests;
  // Every address here is different, from friend0 for device 0 to friend319 for device 39, so only
  // the limit per device can refuse. Of these 320 requests, 5 for each of 40 devices should pass:
  // 200.
  for (int device = 0; device < 40; ++device) {
    for (int n = 0; n < 8; ++n) {
      requests.emplace_back("device-" + std::to_string(device),
                            "friend" + std::to_string(device * 8 + n) + "@mail.example");
    }
  }
  // Each sharer asks once, so only the limit per address can refuse, and 3 of these 40 should
  // pass.
  for (int device = 0; device < 40; ++device) {
    requests.emplace_back("sharer-" + std::to_string(device), "Popular@Mail.Example");
  }
  std::atomic<size_t> next{0};
  std::atomic<int> queued{0};
  std::atomic<int> limited{0};
  std::atomic<int> other{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < 20; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      // One device's eight requests are neighbours in the list, so several clients tend to send
      // them at the same moment and to both instances, which is where a limit counted per instance
      // would let too many through.
      for (size_t n = next++; n < requests.size(); n = next++) {
        const auto result = client.Get("/api/emailer", {{"req_game_key", game_key},
                                                        {"req_device_id", requests[n].first},
                                                        {"req_email_address", requests[n].second}});
        // A request without an answer counts as `other`, and a single one of those fails the
        // check.
        if (!result) {
          ++other;
        } else {
          (result->status == 202 ? queued : result->status == 429 ? limited : other)++;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::string error;
  const auto database = salon_server::Database::open(settings.database, error);
  const auto outbox = database ? database->outbox(1000, std::nullopt) : std::nullopt;
  // 200 by device and 3 by address make 203 of the 360 requests, leaving 157 to be refused. The
  // outbox is read with a limit of 1000, so one page has room for them all.
  const int expected = 40 * 5 + 3;
  // -1 can never equal `expected`, so an outbox that cannot be read fails the check.
  const int rows = outbox ? static_cast<int>(outbox->size()) : -1;
  std::cout << "e-mail limits, two instances behind nginx on PostgreSQL: " << requests.size()
            << " invitations, " << queued << " queued (" << expected << " allowed), " << limited
            << " refused 429, " << other << " other; outbox holds " << rows << "\n";
  // Answers and stored rows must both match, so an invitation answered 202 but not stored, or
  // stored but not answered so, is noticed.
  return queued == expected && rows == expected && other == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Options come as name and value pairs. An unknown name or a last name without a value is passed
  // over. Text that is not a number becomes 0 in atof, which the range check below turns into the
  // usage message.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const double value = std::atof(argv[i + 1]);
    if (option == "--seconds") options.seconds = value;
    if (option == "--clients") options.config_clients = static_cast<int>(value);
    if (option == "--reports") options.reports = static_cast<int>(value);
    if (option == "--report-clients") options.report_clients = static_cast<int>(value);
  }
  if (options.seconds <= 0 || options.config_clients < 1 || options.reports < 1 ||
      options.report_clients < 1) {
    std::cerr << "usage: server_bench [--seconds S] [--clients N] [--reports N] "
                 "[--report-clients N]\n";
    return 2;
  }
  // Without this, writing to a connection the other side has closed could end the whole program;
  // ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  const platform::testing::ScratchFolder scratch_folder;
  const fs::path& scratch = scratch_folder.path();
  // nginx's workers run as another account when this runs as root.
  fs::permissions(scratch, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  const fs::path data = scratch / "data";
  write_file(data / "configs" / game_key / "general.json",
             read_file(fs::path(SALON_SERVER_DEMO) / "configs" / game_key / "general.json"));
  // Gathers the outcome of the storage and limit checks for the exit status. The speeds printed do
  // not affect it.
  bool sound = true;

  // Configuration: the server, then nginx with the very body the server answers, in turns.
  {
    // The block ends this server and its nginx before the error report parts start, so they do not
    // compete for the machine.
    auto running = start(settings_over(data, (scratch / "config.db").string()));
    httplib::Client probe("127.0.0.1", running.port);
    const auto document =
        probe.Get("/api/config",
                  {{"req_game_key", game_key}, {"req_store", "google"}, {"req_build", "free"}});
    if (!document || document->status != 200) {
      std::cerr << "server_bench: the server gave no configuration\n";
      return 1;
    }
    write_file(scratch / "static" / "config.json", document->body);
    // Readable by others for the same reason as the scratch folder: nginx's workers may run as
    // another account.
    fs::permissions(scratch / "static" / "config.json",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const int nginx_port = salon_server_test::free_loopback_port();
    Nginx nginx(scratch / "nginx-static",
                "server {\n listen 127.0.0.1:" + std::to_string(nginx_port) +
                    ";\n keepalive_requests 10000;\n location = /api/config {\n  alias " +
                    (scratch / "static" / "config.json").string() +
                    ";\n  default_type application/json;\n"
                    "  add_header Cache-Control \"no-cache, no-store, must-revalidate\";\n }\n}\n");
    // The rounds still run in this case. nginx's requests then fail, its rate comes out as 0, and
    // the ratio is printed as 0 rather than dividing by it.
    if (!nginx.ready(nginx_port)) {
      std::cout << "configuration: nginx did not start, only the server is measured\n";
    }
    std::cout << "configuration requests, " << options.config_clients
              << " keep-alive clients, document of " << document->body.size() << " bytes:\n";
    for (int round = 1; round <= 2; ++round) {
      // A warm-up of half a second whose rate is thrown away, done before each timed run. Taking
      // turns over two rounds lets a change in the machine's load show up as a difference between
      // them.
      config_rate(running.port, options.config_clients, 0.5);
      const double server = config_rate(running.port, options.config_clients, options.seconds);
      config_rate(nginx_port, options.config_clients, 0.5);
      const double static_file = config_rate(nginx_port, options.config_clients, options.seconds);
      std::cout << "  round " << round << ": salon-server " << static_cast<long>(server)
                << " per second, nginx static file " << static_cast<long>(static_file)
                << " per second, ratio " << (static_file > 0 ? server / static_file : 0) << "\n";
    }
  }

  // `&=` does not short-circuit as && would, so a later part still runs after an earlier one has
  // failed.
  sound &= report_burst("SQLite", settings_over(data, (scratch / "reports.db").string()), options);
  std::string problem;
  // Null means PostgreSQL is not available, with the reason in `problem`. Its two parts are then
  // skipped without making the run count as failed.
  auto* postgres = salon_server_test::Postgres::instance(problem, true);
  if (postgres) {
    // The burst and the limits each ask for a new database, so rows from one cannot upset the
    // exact counts of the other.
    sound &= report_burst("PostgreSQL", settings_over(data, postgres->new_database_url()), options);
    sound &= limits_behind_nginx(scratch, settings_over(data, postgres->new_database_url()));
  } else {
    std::cout << problem << "\n";
  }
  return sound ? 0 : 1;
}
