/*
 * Gives the current App one HTTP client and one zip extractor and forwards the free functions to
 * them. Each callback is first wrapped by owned(), so it does nothing once its owner has gone.
 * Transfer limits are read from the settings when the service is made, zip limits at every
 * extraction.
 */
#include "platform/app.h"
#include "platform/net.h"
#include "platform/settings.h"
#include "platform/zip.h"

namespace platform {

namespace {

// Zero and negative settings give the fallback, since a negative value cast to unsigned would be a
// huge limit: -1 for "network.max_body_bytes" yields 8388608.
std::uint64_t setting_bytes(std::string_view key, std::uint64_t fallback) {
  const std::int64_t value = settings().get_int(key, static_cast<std::int64_t>(fallback));
  return value > 0 ? static_cast<std::uint64_t>(value) : fallback;
}

NetSettings net_settings() {
  const NetSettings defaults;
  return {
      .max_response_bytes = setting_bytes("network.max_body_bytes", defaults.max_response_bytes),
      .max_download_bytes =
          setting_bytes("network.max_download_bytes", defaults.max_download_bytes),
      .max_redirects = settings().get_int("network.max_redirects", defaults.max_redirects),
      .connect_timeout_s =
          settings().get_number("network.connect_timeout_s", defaults.connect_timeout_s),
      .ca_file = settings().get_string("network.ca_file"),
  };
}

ZipLimits zip_limits() {
  const ZipLimits defaults;
  return {
      .max_total_bytes = setting_bytes("zip.max_total_bytes", defaults.max_total_bytes),
      .max_entry_bytes = setting_bytes("zip.max_entry_bytes", defaults.max_entry_bytes),
      .max_entries = setting_bytes("zip.max_entries", defaults.max_entries),
      .max_ratio = setting_bytes("zip.max_ratio", defaults.max_ratio),
  };
}

// The app's transfers and extractions, moved along once per frame.
class Network final : public App::Service {
 public:
  explicit Network(App& app) : app_(app), client(net_settings(), app.folders()) {
    // Hooked in the body, once client and zip are built, and unhooked in the destructor's body
    // before they are destroyed, so the lambda finds both alive.
    hook_ = app.add_frame_hook(FramePhase::network, [this](double) {
      client.poll();
      zip.poll();
    });
  }
  ~Network() override { app_.remove_hook(hook_); }

 private:
  App& app_;
  App::HookId hook_ = 0;

 public:
  HttpClient client;
  ZipExtractor zip;
};

Network& network() {
  return App::current().service<Network>();
}

}  // namespace

// The owner's end silences the callback but does not cancel the transfer; that takes
// cancel_request() with the returned id.
RequestId http_request(Owner owner, HttpRequest request, HttpCallback on_done) {
  return network().client.request(std::move(request), owned(std::move(owner), std::move(on_done)));
}

RequestId download(Owner owner, DownloadRequest request, DownloadListener listener) {
  return network().client.download(std::move(request),
                                   owned(std::move(owner), std::move(listener)));
}

RequestId probe_reachability(Owner owner, std::string host, int port, double timeout_s,
                             ProbeCallback on_done) {
  return network().client.probe(std::move(host), port, timeout_s,
                                owned(std::move(owner), std::move(on_done)));
}

// Each client counts its ids from 1, so an id is valid only while the App that issued it is
// current.
bool cancel_request(RequestId id) {
  return network().client.cancel(id);
}

void extract_zip(Owner owner, Folder archive_folder, std::string_view archive_name,
                 Folder target_folder, std::string password, ZipListener listener) {
  // A name that does not resolve still goes to extract() with the listener, as an empty path.
  const auto archive = resolve(archive_folder, archive_name);
  network().zip.extract(archive.value_or(std::filesystem::path()), folder_root(target_folder),
                        std::move(password), owned(std::move(owner), std::move(listener)),
                        zip_limits());
}

}  // namespace platform
