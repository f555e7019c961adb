#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Malformed, empty or binary text gives nothing; nothing throws out of here.
std::optional<nlohmann::json> json_decode(std::string_view text);
// Invalid UTF-8 in strings is replaced rather than thrown on.
std::string json_encode(const nlohmann::json& value);
// A missing or unreadable file gives nothing, like malformed text; a file that is read but is
// not JSON (empty, binary, malformed) also gives one console line naming it.
std::optional<nlohmann::json> json_read_file(const std::filesystem::path& path);

std::string base64_encode(std::string_view bytes);
// Text that is not valid Base64 gives nothing.
std::optional<std::string> base64_decode(std::string_view text);

using Md5Digest = std::array<std::uint8_t, 16>;
Md5Digest md5(std::string_view bytes);
// 32 lower-case hex digits.
std::string md5_hex(std::string_view bytes);

// The path of an absolute URL ("/" when it has none); nothing when the URL does not parse.
std::optional<std::string> url_path(std::string_view url);

// The whole file, or nothing when it cannot be read (a folder in its place says so).
std::optional<std::string> read_file(const std::filesystem::path& path);

// A file written under a temporary name beside its target and renamed over it by commit(), so a
// reader, or the next run after a crash, sees the old file whole or the new one whole. Dropped
// before commit(), or on any failure, it leaves the target as it was and no temp file behind.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // False when the temp file could not be made or a write failed.
  bool ok() const { return file_ != nullptr; }
  bool write(std::string_view bytes);
  // Flushes, fsyncs and renames over the target; false (target untouched) on any failure.
  bool commit();
  void discard();

 private:
  std::filesystem::path target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

// Deletes the temp files that AtomicFiles of a process that was killed left in `folder` (its top
// level; regular files named exactly as AtomicFile names them), whose bytes no name would show.
void remove_abandoned_temps(const std::filesystem::path& folder);

// Replaces `path` with `bytes` so that a reader, or the next run after a crash, sees the old file
// whole or the new one whole: a temp file in the same folder is written, flushed, fsynced and
// renamed over the target. On failure the old file is untouched, the temp removed, and the answer
// is false.
bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
