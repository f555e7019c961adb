/*
 * Downloads files into a platform folder and turns the platform's events into download_result
 * records for the caller's handler. A request either starts at once through load_remote_file or
 * waits in the queue until a timer tick hands it to load_remote_file_queued; both ways meet in
 * start_download and handle_network_response. The queue moves only between init and cleanup, and
 * current_downloads_ and generation_ tie each finished download to the slot it took. A failure
 * reaches the handler first and the analytics log after it.
 */
#include "game/lib/net_library.h"

#include <ctime>

#include "game/lib/analytics_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/net_reachability.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

namespace {

// The device's time-zone name as "%Z" gives it.
std::string time_zone_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own struct, where localtime would share one static buffer.
  localtime_r(&now, &local);
  char name[64] = {};
  // strftime returns 0 when the name does not fit or is empty, and the buffer's content then
  // cannot be relied on.
  return std::strftime(name, sizeof name, "%Z", &local) > 0 ? name : "";
}

std::optional<double> percent_of(const platform::DownloadEvent& event) {
  // An estimate of 0 means the size is unknown, and dividing by it would give no usable number.
  // The casts keep the fraction: 512 of 2048 bytes gives 25, where whole-number division would
  // give 0.
  if (event.bytes_estimated == 0) return std::nullopt;
  return static_cast<double>(event.bytes_transferred) / static_cast<double>(event.bytes_estimated) *
         100;
}

}  // namespace

net_library& net_library::instance() {
  return platform::module_instance<net_library>(module_name);
}

net_library::~net_library() {
  // The timer's callback holds a bare pointer to this object, so it must not outlive it.
  processor_timer_.cancel();
}

void net_library::init(int max_simultaneous) {
  // A second init with another limit changes nothing until cleanup has run.
  if (downloader_initialized_) return;
  downloader_initialized_ = true;
  max_simultaneous_downloads_ = max_simultaneous;
  processor_timer_ = platform::timer(
      weak_from_this(), processor_interval_ms, [this](const platform::TimerEvent&) { processor(); },
      0);
}

void net_library::cleanup() {
  processor_timer_.cancel();
  // Requests still waiting are dropped without a call to their handlers.
  queue_.clear();
  current_downloads_ = 0;
  ++generation_;
  downloader_initialized_ = false;
}

void net_library::queue_resource_download(download_request request) {
  // Nothing starts here; the request waits for a processor tick, and before init there are none.
  queue_.push_back(std::move(request));
}

platform::RequestId net_library::load_remote_file(const std::string& url,
                                                  const std::string& local_file_name,
                                                  const std::optional<std::string>& e_tag,
                                                  double time_out, download_handler handler,
                                                  platform::Folder directory) {
  return start_download(
      url, local_file_name, e_tag, time_out, directory,
      [local_file_name, handler = std::move(handler)](const platform::DownloadEvent& event) {
        handle_network_response(local_file_name, event, handler);
      });
}

platform::RequestId net_library::load_remote_file_queued(download_request request) {
  // Only the handler is moved out of the request and the name is copied, so the references passed
  // beside the lambda stay valid whichever argument is evaluated first.
  return start_download(
      request.url, request.local_file_name, request.e_tag, request.time_out, request.directory,
      [this, generation = generation_, name = request.local_file_name,
       handler = std::move(request.handler)](const platform::DownloadEvent& event) {
        // The slot was taken in processor and is given back before the handler runs. Say two
        // downloads are running at cleanup and a new queue then starts one: when an old one ends,
        // its generation differs and the count stays 1. The test against 0 keeps the count from
        // going negative.
        if (generation_ == generation && current_downloads_ > 0 &&
            (event.is_error || event.phase == platform::DownloadPhase::ended))
          --current_downloads_;
        handle_network_response(name, event, handler);
      });
}

platform::RequestId net_library::start_download(const std::string& url,
                                                const std::string& local_file_name,
                                                const std::optional<std::string>& e_tag,
                                                double time_out, platform::Folder directory,
                                                platform::DownloadListener listener) {
  platform::Headers headers;
  // If-None-Match lets the server answer 304 when the file is unchanged, and no-cache makes caches
  // on the way ask the server first. Without an e_tag the request is a plain one.
  if (e_tag) headers = {{"If-None-Match", *e_tag}, {"Cache-Control", "no-cache"}};
  return platform::download(weak_from_this(),
                            {.url = url,
                             .folder = directory,
                             .name = local_file_name,
                             .headers = std::move(headers),
                             .timeout_s = time_out},
                            std::move(listener));
}

void net_library::handle_network_response(const std::string& local_file_name,
                                          const platform::DownloadEvent& event,
                                          const download_handler& handler) {
  // Without a handler a failure is not logged either.
  if (!handler) return;
  download_result record{.phase = platform::phase_name(event.phase),
                         .url = event.url,
                         .file_name = local_file_name,
                         .request_id = event.request_id,
                         .event_object = event};
  // An error is settled before the phase is looked at, since it may come in any of them. Status 0
  // means no server answered, so response_code stays empty.
  if (event.is_error) {
    record.result = "error";
    if (event.status != 0) record.response_code = event.status;
    handler(record);
    log_network_error("netlib_error", event);
    return;
  }
  switch (event.phase) {
    case platform::DownloadPhase::began:
      record.result = "began";
      handler(record);
      return;
    case platform::DownloadPhase::progress:
      record.result = "progress";
      record.percent_complete = percent_of(event);
      handler(record);
      return;
    case platform::DownloadPhase::ended:
      break;
  }
  // A 304 brings no new body but counts as success; the handler can tell the two apart by
  // response_code.
  if (event.status == 200 || event.status == 304) {
    record.result = "success";
    record.response_code = event.status;
    record.e_tag = get_header_value(event.response_headers, "etag");
    record.percent_complete = percent_of(event);
    handler(record);
    return;
  }
  // The server answered with another status: a 404 gives "error" with response_code 404 and is
  // logged apart from transport failures.
  record.result = "error";
  if (event.status != 0) record.response_code = event.status;
  handler(record);
  log_network_error("netlib_unknown_response", event);
}

std::optional<std::string> net_library::get_header_value(const platform::Headers& headers,
                                                         const std::string& name) {
  const std::string* value = platform::find_header(headers, name);
  if (!value) return std::nullopt;
  return *value;
}

void net_library::log_network_error(const std::string& category,
                                    const platform::DownloadEvent& event) {
  // A download's body is the file, so the response text is the platform's reason, or the
  // status when the server answered with one the game does not take.
  const std::string response =
      event.error.empty() ? "http status " + std::to_string(event.status) : event.error;
  analytics_library::instance().log_variable_error(
      category, response,
      {{"is_internet_on", net_reachability::instance().is_reachable()},
       {"url", loggable_url(event.url)},
       {"http_code", event.status},
       {"response", response},
       {"phase", platform::phase_name(event.phase)},
       {"timezone", time_zone_name()}});
}

std::string net_library::loggable_url(std::string_view url) {
  // A URL without a readable path is replaced by a fixed text, so the raw string is not logged.
  return platform::url_path(url).value_or("<unreadable url>");
}

void net_library::processor() {
  // One start per tick of 250 ms means at most four queued downloads start in a second, even with
  // many slots free.
  if (queue_.empty() || current_downloads_ >= max_simultaneous_downloads_) return;
  download_request next = std::move(queue_.front());
  queue_.pop_front();
  // Counted before the start, so an event arriving during it already finds the slot taken.
  ++current_downloads_;
  platform::console("Queue downloading items: " + next.local_file_name +
                    " e_tag: " + next.e_tag.value_or(""));
  load_remote_file_queued(std::move(next));
}

}  // namespace game
