#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace salon_server_test {

// A loopback port that was free a moment ago; another program may take it before it is used.
int free_loopback_port();

// A PostgreSQL server of the program's own, in a scratch folder, started on first use and
// stopped when the program ends.
class Postgres {
 public:
  // Nothing, with the reason in `problem`, when it is not installed or did not start. The first
  // call decides whether commits wait for the disk: tests need not, benchmarks must.
  static Postgres* instance(std::string& problem, bool synced = false);
  // A fresh, empty database of its own.
  std::string new_database_url();
  ~Postgres();

 private:
  Postgres() = default;
  bool start(const std::filesystem::path& bin, bool synced);

  std::filesystem::path dir_;
  int port_ = 0;
  pid_t server_ = -1;
  int databases_ = 0;
};

}  // namespace salon_server_test
