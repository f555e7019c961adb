#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/folders.h"
#include "platform/owner.h"

namespace platform {

// Limits and trust of every transfer.
struct NetSettings {
  std::uint64_t max_response_bytes = 8u << 20;
  std::uint64_t max_download_bytes = 1u << 30;
  long max_redirects = 5;
  double connect_timeout_s = 10;
  // A PEM bundle trusted in place of the system's, for a development server; empty for none.
  std::string ca_file{};
};

using RequestId = std::uint64_t;
// In order; response headers keep the server's spelling and repeats.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header whose name matches `name` in any letter case.
const std::string* find_header(const Headers& headers, std::string_view name);

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  Headers headers{};
  std::string body{};
  double timeout_s = 30;
};

// `is_error` means no complete answer came (refused request, unreachable host, time-out, too many
// redirects, body over the limit); an answer with any HTTP status, 500 included, is not an error
// here and carries its status and body.
struct HttpResponse {
  RequestId request_id = 0;
  std::string url{};
  bool is_error = false;
  std::string error{};
  int status = 0;
  std::string response{};
  Headers response_headers{};
};

struct DownloadRequest {
  std::string url{};
  Folder folder = Folder::support;
  std::string name{};
  Headers headers{};
  double timeout_s = 30;
};

enum class DownloadPhase { began, progress, ended };
// "began", "progress", "ended".
const char* phase_name(DownloadPhase phase);

// A download reports "began", then "progress" as bytes arrive, then one "ended" (also when it
// fails). The target file is replaced only by a complete 200 answer.
struct DownloadEvent {
  RequestId request_id = 0;
  std::string url{};
  std::string name{};
  DownloadPhase phase = DownloadPhase::began;
  bool is_error = false;
  std::string error{};
  int status = 0;
  std::uint64_t bytes_transferred = 0;
  // 0 while the server has not said how large the body is.
  std::uint64_t bytes_estimated = 0;
  Headers response_headers{};
};

struct ProbeResult {
  RequestId request_id = 0;
  bool reachable = false;
  std::string error{};
};

using HttpCallback = std::function<void(const HttpResponse&)>;
using DownloadListener = std::function<void(const DownloadEvent&)>;
using ProbeCallback = std::function<void(const ProbeResult&)>;

// Runs transfers on curl's multi interface. Nothing blocks and no callback runs inside the call
// that started the work: poll() moves every transfer along and delivers what finished, so the
// owner calls it each frame on the event thread.
class HttpClient {
 public:
  // Downloads land in `folders`, which must outlive the client.
  HttpClient(NetSettings settings, const FolderRoots& folders);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  RequestId request(HttpRequest request, HttpCallback on_done);
  RequestId download(DownloadRequest request, DownloadListener listener);
  // A TCP connect to host:port, closed as soon as it is made.
  RequestId probe(std::string host, int port, double timeout_s, ProbeCallback on_done);
  // Stops the transfer; nothing more is delivered for it. False when it was already over.
  bool cancel(RequestId id);

  void poll();
  // No transfer running and nothing waiting to be delivered.
  bool idle() const { return transfers_.empty() && deliveries_.empty(); }
  // The limits in force: those given, with the built-in ones in place of any that make no sense.
  const NetSettings& settings() const { return settings_; }

 private:
  struct Transfer;
  struct Delivery {
    RequestId id;
    std::function<void()> run;
  };

  RequestId start(std::unique_ptr<Transfer> transfer);
  void finish(Transfer& transfer, int curl_code);
  void report_progress(Transfer& transfer);
  void deliver(RequestId id, std::function<void()> run);

  NetSettings settings_;
  const FolderRoots& folders_;
  void* multi_;
  RequestId next_id_ = 1;
  std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
  std::deque<Delivery> deliveries_;
};

// The same on the current App, polled in its network frame phase, with the limits of the
// "network" settings. What finishes after its owner has gone is not delivered.
RequestId http_request(Owner owner, HttpRequest request, HttpCallback on_done);
RequestId download(Owner owner, DownloadRequest request, DownloadListener listener);
RequestId probe_reachability(Owner owner, std::string host, int port, double timeout_s,
                             ProbeCallback on_done);
bool cancel_request(RequestId id);

}  // namespace platform
