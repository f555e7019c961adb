#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "server/settings.h"

namespace httplib {
class Server;
}

namespace salon_server {

class ConfigDocuments;
class ContentStore;
class Database;
class MailRelay;

// The maker's server: remote configuration, error collector, e-mail relay, content storage
// and the admin view, over HTTP or HTTPS.
class SalonServer {
 public:
  // Nothing when the database or TLS cannot be set up; `error` says why.
  static std::unique_ptr<SalonServer> create(Settings settings, std::string& error);
  ~SalonServer();
  SalonServer(const SalonServer&) = delete;
  SalonServer& operator=(const SalonServer&) = delete;

  // Binds the host and port of the settings and serves on a thread of its own; returns once the
  // server accepts connections. Gives the port bound (useful with port 0), or -1 when it cannot
  // be bound.
  int start();
  void stop();

 private:
  explicit SalonServer(Settings settings);
  void add_routes();

  Settings settings_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<ConfigDocuments> configs_;
  std::unique_ptr<ContentStore> content_;
  std::unique_ptr<MailRelay> relay_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::atomic<bool> listen_ended_{false};
};

}  // namespace salon_server
