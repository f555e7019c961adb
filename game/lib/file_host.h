#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "game/lib/net_library.h"

namespace game {

// Content lies in one folder per store under a root folder of a host. The plain file host
// serves it without a token; the CDNs derive from this and sign their links.
class file_host {
 public:
  static constexpr const char* module_name = "lib.file_host";
  static file_host& instance();

  // Origin from the "file_host.origin" setting.
  file_host();
  virtual ~file_host() = default;
  file_host(const file_host&) = delete;
  file_host& operator=(const file_host&) = delete;

  // The origin; container development mode points it elsewhere.
  std::string host_url;
  std::string root_folder;

  // The root folder and "apple" or "google" on those stores; nothing added on others.
  std::string get_path() const;
  std::string get_file_path(std::string_view file_name) const;
  // Without a token.
  std::string get_file_url(std::string_view file_name) const;

  // The link is made now, so a download that waits in the queue keeps it.
  platform::RequestId download(const std::string& file_name, platform::Folder directory,
                               download_handler handler,
                               const std::optional<std::string>& e_tag) const;
  void download_queued(const std::string& file_name, platform::Folder directory,
                       download_handler handler, const std::optional<std::string>& e_tag) const;

  static constexpr double download_time_out_s = 30;

 protected:
  file_host(std::string origin, std::string root, std::string console_tag);
  // The link a download of the file fetches.
  virtual std::string link_for(std::string_view file_name) const { return get_file_url(file_name); }

 private:
  std::string console_tag_;
};

// A host whose links carry an expiring token made with a secret shared with the CDN.
class signed_file_host : public file_host {
 public:
  std::string secret;
  long long token_expiration_sec;

  // The query to append to a link of the path, expiring token_expiration_sec from now.
  std::string get_token_secured_params(std::string_view path) const;
  virtual std::string get_secure_token(std::string_view path, long long expires) const = 0;
  // The URL with the token query appended, signed over what follows host_url (over the whole
  // URL when it does not start with host_url).
  std::string get_downloadable_url(std::string_view url) const;

 protected:
  signed_file_host(std::string origin, std::string root, std::string console_tag,
                   std::string shared_secret, long long expiration_sec);
  virtual std::string token_query(std::string_view path, long long expires) const = 0;
  std::string link_for(std::string_view file_name) const override;
};

// Seconds since the Unix epoch, which signed links expire against.
long long unix_time_now();

}  // namespace game
