#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/settings.h"

namespace salon_server {

class ConfigDocuments;
class ContentStore;
class Database;
class HttpServer;
class MailRelay;
struct HttpRequest;
struct HttpResponse;

// The maker's server: remote configuration, error collector, e-mail relay, content storage
// and the admin view, over HTTP or HTTPS.
class SalonServer {
 public:
  // Nothing when the database or TLS cannot be set up; `error` says why.
  static std::unique_ptr<SalonServer> create(Settings settings, std::string& error);
  ~SalonServer();
  SalonServer(const SalonServer&) = delete;
  SalonServer& operator=(const SalonServer&) = delete;

  // Binds the host and port of the settings and serves on threads of its own; returns once the
  // server accepts connections. Gives the port bound (useful with port 0), or -1 when it cannot
  // be bound (a port another process listens on, say), with the reason in `error`.
  int start(std::string* error = nullptr);
  void stop();

 private:
  explicit SalonServer(Settings settings);
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  struct Route {
    std::string method;  // "GET" takes HEAD too
    std::string path;    // the whole path, or its start when it ends in '/'
    Handler handle;
  };
  void add_routes();
  void handle(const HttpRequest& req, HttpResponse& res) const;

  Settings settings_;
  std::unique_ptr<Database> database_;
  std::unique_ptr<ConfigDocuments> configs_;
  std::unique_ptr<ContentStore> content_;
  std::unique_ptr<MailRelay> relay_;
  std::vector<Route> routes_;
  std::unique_ptr<HttpServer> http_;
};

}  // namespace salon_server
