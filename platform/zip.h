#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/folders.h"
#include "platform/owner.h"

namespace platform {

// An archive past any bound is refused before anything is written, by the sizes it declares,
// and again while it is inflated, by what it really gives. The bounds leave room for a few times
// the largest pack the content build makes; an entry expanding more than max_ratio times its
// stored size is a bomb, not content (the game's images and sounds barely compress).
struct ZipLimits {
  std::uint64_t max_total_bytes = 256ull << 20;
  std::uint64_t max_entry_bytes = 16ull << 20;
  std::uint64_t max_entries = 8192;
  std::uint64_t max_ratio = 200;
};

// The one event of an extraction; its type is always "uncompress".
struct ZipEvent {
  bool is_error = false;
  std::string error{};
  std::string type = "uncompress";
  std::filesystem::path archive{};
};

using ZipListener = std::function<void(const ZipEvent&)>;

// Extracts password-protected archives (traditional or AES encryption) on a worker thread, one
// after another. No entry lands outside the target folder: absolute, climbing, backslashed and
// drive-letter names and symbolic links are refused. Each entry is written to a temp name and
// renamed, so a failure leaves no partial file of the failing entry. poll() delivers finished
// extractions on the calling thread.
class ZipExtractor {
 public:
  ZipExtractor() = default;
  // Running work stops at its next chunk; nothing more is delivered.
  ~ZipExtractor();
  ZipExtractor(const ZipExtractor&) = delete;
  ZipExtractor& operator=(const ZipExtractor&) = delete;

  // An empty archive or target path fails without touching anything.
  void extract(std::filesystem::path archive, std::filesystem::path target, std::string password,
               ZipListener listener, ZipLimits limits = {});
  void poll();
  bool idle();

 private:
  struct Job {
    std::filesystem::path archive;
    std::filesystem::path target;
    std::string password;
    ZipListener listener;
    ZipLimits limits;
  };
  struct Finished {
    ZipEvent event;
    ZipListener listener;
  };

  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::vector<Finished> finished_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

// The same on the current App, delivered in its network frame phase while the owner lives, with
// the limits of the "zip" settings. A name that does not resolve fails at once, through the
// listener.
void extract_zip(Owner owner, Folder archive_folder, std::string_view archive_name,
                 Folder target_folder, std::string password, ZipListener listener);

}  // namespace platform
