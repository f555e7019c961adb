#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace salon_server {

// What tells one version of a file from the next without reading it: its inode, size and
// change times. A cache keyed by it sees every edit, also one that keeps the size.
struct FileVersion {
  dev_t device;
  ino_t inode;
  off_t size;
  long long modified_ns;
  long long changed_ns;
  bool operator==(const FileVersion&) const = default;
};

// Nothing when the file is not there.
inline std::optional<FileVersion> file_version(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  const auto nanoseconds = [](const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
  };
  return FileVersion{info.st_dev, info.st_ino, info.st_size, nanoseconds(info.st_mtim),
                     nanoseconds(info.st_ctim)};
}

}  // namespace salon_server
