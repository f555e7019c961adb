/*
 * Builds paths and links for files on a host and passes them to net_library, either at once or
 * through its queue. The path depends on the current store, and the same path serves for the URL
 * and for signing. signed_file_host adds a query with an expiry time to the link, computed from
 * the wall clock whenever a link is made.
 */
#include "game/lib/file_host.h"

#include <chrono>

#include "game/lib/helper_library.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

file_host& file_host::instance() {
  return platform::module_instance<file_host>(module_name);
}

file_host::file_host()
    : file_host(platform::settings().get_string("file_host.origin"), "/games/lumora_store/",
                "[File Host]") {}

file_host::file_host(std::string origin, std::string root, std::string console_tag)
    : host_url(std::move(origin)),
      root_folder(std::move(root)),
      console_tag_(std::move(console_tag)) {}

// The store name is appended directly, so the root must end in a slash: "/games/lumora_store/"
// becomes "/games/lumora_store/apple" for that store.
std::string file_host::get_path() const {
  const std::string& store = helper_library::instance().store;
  return store == "apple" || store == "google" ? root_folder + store : root_folder;
}

std::string file_host::get_file_path(std::string_view file_name) const {
  return get_path() + "/" + std::string(file_name);
}

// Joined without a separator: the leading slash comes from the root folder.
std::string file_host::get_file_url(std::string_view file_name) const {
  return host_url + get_file_path(file_name);
}

// Starts the request directly and returns its id, which the queued variant does not offer.
platform::RequestId file_host::download(const std::string& file_name, platform::Folder directory,
                                        download_handler handler,
                                        const std::optional<std::string>& e_tag) const {
  platform::console(console_tag_ + " Downloading: " + file_name);
  return net_library::instance().load_remote_file(
      link_for(file_name), file_name, e_tag, download_time_out_s, std::move(handler), directory);
}

void file_host::download_queued(const std::string& file_name, platform::Folder directory,
                                download_handler handler,
                                const std::optional<std::string>& e_tag) const {
  platform::console(console_tag_ + " Downloading: " + file_name);
  // The link is made now, not when the queue reaches the item, so an expiry time in it counts from
  // this call.
  net_library::instance().queue_resource_download({.url = link_for(file_name),
                                                   .local_file_name = file_name,
                                                   .e_tag = e_tag,
                                                   .time_out = download_time_out_s,
                                                   .handler = std::move(handler),
                                                   .directory = directory});
}

signed_file_host::signed_file_host(std::string origin, std::string root, std::string console_tag,
                                   std::string shared_secret, long long expiration_sec)
    : file_host(std::move(origin), std::move(root), std::move(console_tag)),
      secret(std::move(shared_secret)),
      token_expiration_sec(expiration_sec) {}

// The expiry is an absolute time: at second 1000000 with a lifetime of 600 the query is made for
// 1000600.
std::string signed_file_host::get_token_secured_params(std::string_view path) const {
  return token_query(path, unix_time_now() + token_expiration_sec);
}

std::string signed_file_host::get_downloadable_url(std::string_view url) const {
  std::string_view path = url;
  // Only the path is signed, so a leading host is cut off: for host "H", "H/games/a.png" is signed
  // as "/games/a.png". A URL that does not start with this host is signed whole.
  if (!host_url.empty() && path.starts_with(host_url)) path.remove_prefix(host_url.size());
  return std::string(url) + get_token_secured_params(path);
}

std::string signed_file_host::link_for(std::string_view file_name) const {
  // The signed path must be the very one inside the URL, so both come from get_file_path.
  return get_file_url(file_name) + get_token_secured_params(get_file_path(file_name));
}

// Whole seconds since the Unix epoch. It needs the system clock, since a steady clock has no fixed
// relation to the epoch; the result therefore follows changes to the device's time.
long long unix_time_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace game
