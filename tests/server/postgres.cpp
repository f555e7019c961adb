// The test program's own PostgreSQL server: initdb into a scratch folder, the server on a free
// loopback port, a fresh database per test. PostgreSQL refuses to run as root, so a root test
// run hands both programs to the "nobody" account.
#include "tests/server/postgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

namespace salon_server_test {
namespace {

std::filesystem::path installed_bin() {
  glob_t found{};
  std::filesystem::path bin;
  if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
    bin = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path();
  }
  ::globfree(&found);
  return bin;
}

// Starts the program as the account PostgreSQL accepts; it dies with the test program. The
// child of a threaded program may only make async-signal-safe calls until it execs, so the log
// and the arguments are made ready before the fork.
pid_t spawn(const std::vector<std::string>& words, const std::filesystem::path& log) {
  const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
  const uid_t uid = nobody ? nobody->pw_uid : 0;
  const gid_t gid = nobody ? nobody->pw_gid : 0;
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const int out = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  const pid_t child = ::fork();
  if (child != 0) {
    if (out >= 0) ::close(out);
    return child;
  }
  if (nobody && (::setgid(gid) != 0 || ::setuid(uid) != 0)) ::_exit(127);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

std::string url(int port, const std::string& database) {
  return "postgresql://salon@127.0.0.1:" + std::to_string(port) + "/" + database;
}

}  // namespace

int free_loopback_port() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return ntohs(address.sin_port);
}

Postgres* Postgres::instance(std::string& problem, bool synced) {
  static std::string failure;
  static const std::unique_ptr<Postgres> postgres = [synced] {
    const auto bin = installed_bin();
    if (bin.empty()) {
      failure =
          "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); "
          "scripts/install-deps installs it";
      return std::unique_ptr<Postgres>();
    }
    std::unique_ptr<Postgres> started(new Postgres);
    if (!started->start(bin, synced)) {
      failure = "PostgreSQL is installed but did not start; its log is in " +
                (started->dir_ / "log").string();
      started->dir_.clear();
      return std::unique_ptr<Postgres>();
    }
    return started;
  }();
  problem = failure;
  return postgres.get();
}

bool Postgres::start(const std::filesystem::path& bin, bool synced) {
  char pattern[] = "/tmp/salon-postgres-XXXXXX";
  dir_ = ::mkdtemp(pattern);
  if (const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr) {
    if (::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  }
  const auto log = dir_ / "log";
  const auto data = (dir_ / "data").string();
  int status = 0;
  const pid_t init = spawn({(bin / "initdb").string(), "--no-sync", "--auth=trust",
                            "--username=salon", "--encoding=UTF8", "-D", data},
                           log);
  if (::waitpid(init, &status, 0) != init || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return false;
  }
  // A port found free may be taken by another test program before this server binds it; the
  // server then stops, and the next try takes another. Readiness is asked through the socket
  // file in this folder, so a server of another program on that port is never taken for ours.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = free_loopback_port();
    std::vector<std::string> words{(bin / "postgres").string(), "-D", data,          "-p",
                                   std::to_string(port_),       "-k", dir_.string(), "-c",
                                   "listen_addresses=127.0.0.1"};
    // Without fsync for tests: their data is scratch, and this server is never the one killed.
    if (!synced) words.push_back("-F");
    server_ = spawn(words, log);
    const auto own_socket =
        "postgresql://salon@/postgres?host=" + dir_.string() + "&port=" + std::to_string(port_);
    // Bounded only against a server that hangs: a busy machine may take long to start one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(server_, &status, WNOHANG) == server_) {
        server_ = -1;
        break;
      }
      try {
        pqxx::connection connection(own_socket);
        return true;
      } catch (const std::exception&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (server_ > 0) return false;
  }
  return false;
}

Postgres::~Postgres() {
  if (server_ > 0) {
    ::kill(server_, SIGINT);
    ::waitpid(server_, nullptr, 0);
  }
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::string Postgres::new_database_url() {
  const std::string name = "test_" + std::to_string(++databases_);
  pqxx::connection connection(url(port_, "postgres"));
  pqxx::nontransaction work(connection);
  work.exec("CREATE DATABASE " + connection.quote_name(name));
  return url(port_, name);
}

}  // namespace salon_server_test
