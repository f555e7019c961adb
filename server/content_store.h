#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/file_version.h"

namespace salon_server {

// The files of the content folder, as the CDN and the file host hand them out.
class ContentStore {
 public:
  explicit ContentStore(const std::filesystem::path& root);

  // The regular file that a percent-encoded path relative to the root names, or nothing when the
  // path is malformed, climbs ("..", also encoded), holds a NUL or a backslash, or leads (through
  // a link, say) anywhere outside the root.
  std::optional<std::filesystem::path> locate(std::string_view encoded_path) const;

  // A strong ETag: the quoted SHA-256 of the content, hashed once per version of the file.
  std::optional<std::string> etag(const std::filesystem::path& file);

  static std::string content_type(const std::filesystem::path& file);

 private:
  struct Entry {
    FileVersion version;
    std::string etag;
  };

  std::filesystem::path root_;
  std::mutex mutex_;
  std::map<std::string, Entry> etags_;
};

}  // namespace salon_server
