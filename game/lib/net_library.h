#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "platform/net.h"
#include "platform/timer.h"

namespace game {

// What a download handler receives, once per platform event.
struct download_result {
  std::string result{};  // "began", "progress", "success" or "error"
  std::string phase{};   // "began", "progress" or "ended"
  std::string url{};
  std::string file_name{};
  platform::RequestId request_id = 0;
  platform::DownloadEvent event_object{};
  // On "progress" and "success", while the server has said how large the body is.
  std::optional<double> percent_complete{};
  // On "success", and on "error" when the server answered.
  std::optional<int> response_code{};
  // On "success", when the answer carried one.
  std::optional<std::string> e_tag{};
};

using download_handler = std::function<void(const download_result&)>;

struct download_request {
  std::string url{};
  std::string local_file_name{};
  std::optional<std::string> e_tag{};
  double time_out = 30;
  download_handler handler{};
  platform::Folder directory = platform::Folder::support;
};

// File downloads with conditional requests, one result record per platform event, failures
// logged, and a queue that keeps a bounded number of queued downloads in flight.
class net_library : public std::enable_shared_from_this<net_library> {
 public:
  static constexpr const char* module_name = "lib.net_library";
  static net_library& instance();

  ~net_library();

  static constexpr double processor_interval_ms = 250;

  // Starts the queue processor; later calls do nothing until cleanup().
  void init(int max_simultaneous);
  // Stops the processor and forgets the queue; downloads already started run on, but no longer
  // count against a later init's limit.
  void cleanup();
  void queue_resource_download(download_request request);

  // Starts at once, outside the queue and its limit.
  platform::RequestId load_remote_file(const std::string& url, const std::string& local_file_name,
                                       const std::optional<std::string>& e_tag, double time_out,
                                       download_handler handler, platform::Folder directory);
  // The same, freeing its queue slot when it ends or fails.
  platform::RequestId load_remote_file_queued(download_request request);

  static void handle_network_response(const std::string& local_file_name,
                                      const platform::DownloadEvent& event,
                                      const download_handler& handler);
  static std::optional<std::string> get_header_value(const platform::Headers& headers,
                                                     const std::string& name);
  static void log_network_error(const std::string& category, const platform::DownloadEvent& event);
  // What of a URL may reach the console and the reports: its path. The origin is a setting and
  // a signed link's query holds a time-limited token.
  static std::string loggable_url(std::string_view url);
  // One tick: starts at most one queued download when a slot is free.
  void processor();

  bool downloader_initialized() const { return downloader_initialized_; }
  int max_simultaneous_downloads() const { return max_simultaneous_downloads_; }
  int current_downloads() const { return current_downloads_; }
  std::size_t queued() const { return queue_.size(); }

 private:
  // Delivered while this library is loaded.
  platform::RequestId start_download(const std::string& url, const std::string& local_file_name,
                                     const std::optional<std::string>& e_tag, double time_out,
                                     platform::Folder directory,
                                     platform::DownloadListener listener);

  bool downloader_initialized_ = false;
  int max_simultaneous_downloads_ = 2;
  int current_downloads_ = 0;
  // Bumped by cleanup(), so downloads of an earlier queue free no slot of a later one.
  std::uint64_t generation_ = 0;
  std::deque<download_request> queue_;
  platform::TimerHandle processor_timer_;
};

}  // namespace game
