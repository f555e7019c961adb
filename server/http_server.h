#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace salon_server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // as sent: "GET", "POST", "HEAD", ...
  std::string target;  // path and query as sent
  std::string path;    // the target before its '?'
  HeaderList headers;  // in the order sent, values as sent

  // The first value of the header (names compared without case), if it was sent.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  HeaderList headers;
  std::string content_type;
  std::string body;
  // Streamed from disk in place of the body; the HTTP layer answers a Range on it.
  std::optional<std::filesystem::path> file;

  bool has_header(std::string_view name) const;
  void set_header(std::string name, std::string value);
};

struct HttpLimits {
  int threads;  // event loops, one thread each
  // The request line and headers together, the most read before a request is refused with
  // 431; nothing more of a request is ever held in memory.
  std::size_t max_head_bytes;
  int read_timeout_seconds;  // for a whole request head, however slowly it trickles in
  int write_timeout_seconds;
  int keep_alive_seconds;
  int keep_alive_requests;
};

// An HTTP/1.1 server for requests without bodies. Each thread runs an event loop of its own,
// and each connection stays on one loop; connections are read and written asynchronously, so a
// client that sends or reads slowly holds no thread, while a handler holds its loop until it
// returns. Every request head is bounded in size and time before anything looks at it, and a
// request whose length is ambiguous or that brings a body is refused and its connection closed.
class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  // Called for the refusals the HTTP layer makes itself, with the status already set and what
  // could be read of the request, so the answer can be dressed like every other.
  using RefusalHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

  HttpServer(HttpLimits limits, Handler handler, RefusalHandler refusal);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves HTTPS with the PEM files from now on; false with `error` set when they do not work.
  bool use_tls(const std::filesystem::path& cert_file, const std::filesystem::path& key_file,
               std::string& error);

  // Listens on the host and port (0: any free one) and serves on threads of its own. A port
  // another socket listens on is refused, never shared. Gives the port bound, or nothing with
  // `error` set.
  std::optional<int> start(const std::string& host, int port, std::string& error);
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace salon_server
