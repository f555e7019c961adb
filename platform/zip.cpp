/*
 * Unpacks zip archives on one background thread and hands the results back on whichever thread
 * calls poll(). extract() queues a job, work() takes the jobs in order and runs an Extraction for
 * each with the lock released, and the outcome waits in finished_ until poll() passes it to the
 * listener. An Extraction walks the whole archive once to refuse bad names, links and sizes, then
 * walks it again to write. Errors travel as text, an empty string meaning success. One mutex
 * guards the queues and flags, and the worker takes it between chunks to see whether to stop.
 */
#include "platform/zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <system_error>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace {

// Only plain relative names stay inside the target folder.
bool is_safe_entry_name(std::string_view name) {
  // A backslash is refused anywhere in the name, since some systems read it as a separator and the
  // split on '/' below would not see it.
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
    return false;
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
    return false;
  size_t start = 0;
  // Looks at the name part by part: "a/../b" gives "a", then ".." at 2 to 4, and is refused, while
  // "a..b" is one part and passes. For "a/" the last round starts at 2, the size, where substr
  // still gives an empty part; a larger start would make it throw.
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Unix archivers keep the file mode in the upper 16 bits of the attributes. A link with mode
// 0120777 is stored as 0xA1FF0000; shifted and masked with S_IFMT it gives 0xA000, which is
// S_IFLNK.
bool is_symlink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Copies the text, because libzip's string belongs to the error object; run() therefore calls this
// before zip_error_fini.
std::string zip_error_text(zip_error_t* error) {
  return zip_error_strerror(error);
}

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using EntryFile = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// Serves a single archive, as written_ adds up over its entries and is not reset. The target,
// limits, flag and mutex are references and must outlive the object. run() has to be called with
// the mutex unlocked, because stopped() locks it.
class Extraction {
 public:
  Extraction(const std::filesystem::path& target, const ZipLimits& limits, const bool& stopping,
             std::mutex& mutex)
      : target_(target), limits_(limits), stopping_(stopping), mutex_(mutex) {}

  // Empty on success, else why it failed.
  std::string run(const std::filesystem::path& path, const std::string& password) {
    int code = 0;
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY, &code), zip_discard);
    if (!archive) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      std::string text = "cannot open archive: " + zip_error_text(&error);
      zip_error_fini(&error);
      return text;
    }
    if (!password.empty()) zip_set_default_password(archive.get(), password.c_str());
    // Nothing is created until the whole archive has passed, so a refused one does not even leave
    // the target folder behind.
    if (auto problem = check(archive.get()); !problem.empty()) return problem;
    std::error_code error;
    std::filesystem::create_directories(target_, error);
    if (error) return "cannot make the target folder";
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive.get(), 0));
    // The first failing entry ends the run; entries committed before it stay in the target folder.
    for (zip_uint64_t i = 0; i < count; ++i)
      if (auto problem = write_entry(archive.get(), i); !problem.empty()) return problem;
    return "";
  }

 private:
  // Every name and the declared sizes are checked before the first byte is written.
  std::string check(zip_t* archive) const {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return "cannot read archive";
    if (static_cast<std::uint64_t>(count) > limits_.max_entries)
      return "more than " + std::to_string(limits_.max_entries) + " entries";
    std::uint64_t declared = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
      const char* name = zip_get_name(archive, i, 0);
      if (!name) return "cannot read entry names";
      if (!is_safe_entry_name(name)) return std::string("refused entry ") + name;
      if (is_symlink(archive, i)) return std::string("refused symbolic link ") + name;
      zip_stat_t stat;
      if (zip_stat_index(archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::string("cannot read entry ") + name;
      // Found here rather than when the entry is opened, where the library loses memory on them.
      if (!(stat.valid & ZIP_STAT_COMP_METHOD) ||
          !zip_compression_method_supported(stat.comp_method, 0))
        return std::string("unknown compression of entry ") + name;
      if (!(stat.valid & ZIP_STAT_ENCRYPTION_METHOD) ||
          (stat.encryption_method != ZIP_EM_NONE &&
           !zip_encryption_method_supported(stat.encryption_method, 0)))
        return std::string("unknown encryption of entry ") + name;
      // With the default limits, sixteen entries of 16 MiB make exactly 256 MiB and pass, and one
      // more byte is refused. A size big enough to wrap the sum fails the entry test before the
      // sum is looked at.
      declared += stat.size;
      if (stat.size > limits_.max_entry_bytes) return entry_too_large(name);
      if (declared > limits_.max_total_bytes) return too_large();
      if (!(stat.valid & ZIP_STAT_COMP_SIZE)) return std::string("cannot read entry ") + name;
      if (expands_too_far(stat.size, stat.comp_size)) return expands_too_far_text(name);
    }
    return "";
  }

  // The division drops the remainder: at a ratio of 200, 10 stored bytes may give up to 2009, and
  // 2010 is refused. Data from zero stored bytes is refused without dividing; an empty entry
  // passes.
  bool expands_too_far(std::uint64_t expanded, std::uint64_t stored) const {
    return expanded > 0 && (stored == 0 || expanded / stored > limits_.max_ratio);
  }

  std::string expands_too_far_text(const std::string& name) const {
    return name + " expands more than " + std::to_string(limits_.max_ratio) + " times";
  }

  std::string too_large() const {
    return "expands past " + std::to_string(limits_.max_total_bytes) + " bytes";
  }

  std::string entry_too_large(const std::string& name) const {
    return name + " expands past " + std::to_string(limits_.max_entry_bytes) + " bytes";
  }

  std::string write_entry(zip_t* archive, zip_uint64_t index) {
    const std::string name = zip_get_name(archive, index, 0);
    const std::filesystem::path destination = target_ / name;
    std::error_code error;
    // back() needs a name that is not empty, which check() has made sure of. A trailing slash
    // marks a folder, which has no data to write.
    if (name.back() == '/') {
      std::filesystem::create_directories(destination, error);
      return error ? "cannot make folder " + name : "";
    }
    std::filesystem::create_directories(destination.parent_path(), error);
    if (error) return "cannot make folder for " + name;
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) return "cannot read entry " + name;
    EntryFile entry(zip_fopen_index(archive, index, 0), zip_fclose);
    if (!entry) return name + ": " + zip_error_text(zip_get_error(archive));
    AtomicFile file(destination);
    if (!file.ok()) return "cannot write " + name;
    std::string buffer(64 * 1024, '\0');
    std::uint64_t entry_bytes = 0;
    while (true) {
      if (stopped()) return "stopped";
      const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (got < 0) return name + ": " + zip_error_text(zip_file_get_error(entry.get()));
      if (got == 0) break;
      // Declared sizes can lie; what is actually inflated counts.
      written_ += static_cast<std::uint64_t>(got);
      // This count starts anew with each entry, while written_ runs on through the archive. The
      // tests come before the write, so a chunk that crosses a limit is not written.
      entry_bytes += static_cast<std::uint64_t>(got);
      if (entry_bytes > limits_.max_entry_bytes) return entry_too_large(name);
      if (written_ > limits_.max_total_bytes) return too_large();
      if (expands_too_far(entry_bytes, stat.comp_size)) return expands_too_far_text(name);
      if (!file.write({buffer.data(), static_cast<size_t>(got)})) return "cannot write " + name;
    }
    // Comes after the last chunk has been read and counted, so an entry gets its real name only
    // when complete.
    return file.commit() ? "" : "cannot write " + name;
  }

  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  const std::filesystem::path& target_;
  const ZipLimits& limits_;
  const bool& stopping_;
  std::mutex& mutex_;
  std::uint64_t written_ = 0;
};

}  // namespace

// The flag is set under the lock so that the worker cannot miss it between testing its condition
// and going to sleep. The lock is released before join(), since the worker needs it to finish.
// Without any queued job there is no thread to join.
ZipExtractor::~ZipExtractor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// Does not call the listener itself: even a bad path is queued as a finished event, so the
// listener hears of it from poll() like any other result.
void ZipExtractor::extract(std::filesystem::path archive, std::filesystem::path target,
                           std::string password, ZipListener listener, ZipLimits limits) {
  std::lock_guard lock(mutex_);
  if (archive.empty() || target.empty()) {
    ZipEvent event{.is_error = true, .error = "bad archive or target name", .archive = archive};
    finished_.push_back({std::move(event), std::move(listener)});
    return;
  }
  jobs_.push_back(
      {std::move(archive), std::move(target), std::move(password), std::move(listener), limits});
  // The thread starts with the first job and serves the later ones too. It waits at the mutex
  // until this call returns.
  if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
  wake_.notify_one();
}

void ZipExtractor::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // Stopping is tested before the queue, so jobs still waiting are dropped.
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // Set under the same lock that empties the queue, so idle() cannot see the job in neither
    // place. The same holds below, where busy_ is cleared together with the push to finished_.
    busy_ = true;
    lock.unlock();
    Extraction extraction(job.target, job.limits, stopping_, mutex_);
    const std::string error = extraction.run(job.archive, job.password);
    ZipEvent event{.is_error = !error.empty(), .error = error, .archive = job.archive};
    lock.lock();
    busy_ = false;
    finished_.push_back({std::move(event), std::move(job.listener)});
  }
}

// The results are swapped out first so that listeners run without the lock and may call extract()
// again; what finishes meanwhile waits for the next poll(). A listener that throws does not keep
// the others from being called.
void ZipExtractor::poll() {
  std::vector<Finished> ready;
  {
    std::lock_guard lock(mutex_);
    ready.swap(finished_);
  }
  for (auto& done : ready) {
    if (done.event.is_error)
      console("zip: extracting " + done.event.archive.filename().string() +
              " failed: " + done.event.error);
    if (done.listener) run_guarded([&] { done.listener(done.event); });
  }
}

// Results count as pending until poll() takes them, so this can already be true while poll() is
// still calling listeners.
bool ZipExtractor::idle() {
  std::lock_guard lock(mutex_);
  return jobs_.empty() && !busy_ && finished_.empty();
}

}  // namespace platform
