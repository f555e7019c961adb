// Zip extraction of hostile archives: the input is an archive as it stands (when it starts with
// "PK"), or the recipe of one that the target builds, entry by entry, with names, kinds,
// compression and encryption from the input. Whatever the archive, nothing lands outside the
// target folder, the bounds hold, and no half-written file is left behind.
#include "platform/zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <thread>

#include "fuzz/fuzz_target.h"
#include "tests/platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* password = "fuzz-password";
constexpr platform::ZipLimits limits{
    .max_total_bytes = 1 << 20, .max_entry_bytes = 256 << 10, .max_entries = 64};

// Reads the recipe: per entry a kind byte, a name length byte, the name, a two-byte content
// length and the content; a content shorter than its length is repeated up to it, so a few
// input bytes can make an entry past the bounds.
class Recipe {
 public:
  explicit Recipe(std::string_view input) : rest_(input) {}
  bool done() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  std::string bytes(std::size_t count) {
    std::string taken(rest_.substr(0, count));
    rest_.remove_prefix(taken.size());
    return taken;
  }

 private:
  std::string_view rest_;
};

enum Kind : std::uint8_t {
  folder = 1,
  symbolic_link = 2,
  stored = 4,
  encrypted_traditional = 8,
  encrypted_aes = 16,
  executable = 32,
};

bool build_archive(const fs::path& path, std::string_view input) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  Recipe recipe(input);
  std::deque<std::string> contents;
  for (int entries = 0; !recipe.done() && entries < 80; ++entries) {
    const std::uint8_t kind = recipe.byte();
    const std::string name = recipe.bytes(recipe.byte());
    const std::size_t high = recipe.byte(), low = recipe.byte();
    const std::size_t length = high << 12 | low << 4;
    std::string unit = recipe.bytes(recipe.byte());
    if (unit.empty()) unit.push_back('x');
    std::string content;
    content.reserve(length + unit.size());
    while (content.size() < length) content += unit;
    content.resize(length);
    zip_int64_t index = -1;
    if (kind & folder) {
      index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      // The archive reads the bytes only when it is closed.
      const std::string& bytes = contents.emplace_back(std::move(content));
      zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
      index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW) : -1;
      if (index < 0 && source) zip_source_free(source);
    }
    if (index < 0) continue;
    if (kind & stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    if (kind & encrypted_aes)
      zip_file_set_encryption(archive, index, ZIP_EM_AES_128, password);
    else if (kind & encrypted_traditional)
      zip_file_set_encryption(archive, index, ZIP_EM_TRAD_PKWARE, password);
    if (kind & symbolic_link)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    else if (kind & executable)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFREG | 0755) << 16);
  }
  const bool closed = zip_close(archive) == 0;
  if (!closed) zip_discard(archive);
  return closed;
}

// The names of the archive's entries, as they stand in it.
std::set<std::string> entry_names(const fs::path& path) {
  std::set<std::string> names;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (!archive) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    if (const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW))
      names.insert(name);
  zip_discard(archive);
  return names;
}

// A file the extraction began and did not finish: "." + the entry's file name + ".salon-tmp-"
// and six letters or digits. An entry may well be named so itself.
bool is_half_written(const fs::path& path, const fs::path& target,
                     const std::set<std::string>& entries) {
  const std::string name = path.filename().string();
  constexpr std::string_view marker = ".salon-tmp-";
  const std::size_t tail = marker.size() + 6;
  if (name.size() <= tail + 1 || name.front() != '.' ||
      name.compare(name.size() - tail, marker.size(), marker) != 0 ||
      !std::all_of(name.end() - 6, name.end(), [](unsigned char c) { return std::isalnum(c); }))
    return false;
  return !entries.contains(path.lexically_relative(target).string());
}

}  // namespace

SALON_FUZZ_TARGET(zip) {
  static const platform::testing::ScratchFolder scratch;
  const fs::path archive = scratch / "archive.zip";
  const fs::path root = scratch / "out";
  // The target lies one level down, so a climbing entry would have somewhere to land.
  const fs::path target = root / "target";
  fs::remove_all(root);
  fs::create_directories(root);
  if (input.starts_with("PK")) {
    std::FILE* file = std::fopen(archive.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
  } else if (!build_archive(archive, input)) {
    return;
  }

  platform::ZipExtractor extractor;
  bool delivered = false;
  extractor.extract(
      archive, target, password, [&](const platform::ZipEvent&) { delivered = true; }, limits);
  while (!delivered) {
    extractor.poll();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }

  const std::set<std::string> entries = entry_names(archive);
  std::uint64_t files = 0, total = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path& path = it->path();
    salon_fuzz::require(path == target || path.string().starts_with(target.string() + "/"),
                        "nothing lands outside the target folder");
    salon_fuzz::require(!is_half_written(path, target, entries), "no half-written entry is left");
    const fs::file_status status = it->symlink_status();
    salon_fuzz::require(!fs::is_symlink(status), "no symbolic link is made");
    if (!fs::is_regular_file(status)) continue;
    ++files;
    const std::uint64_t size = it->file_size();
    total += size;
    salon_fuzz::require(size <= limits.max_entry_bytes, "an entry stays within its bound");
  }
  salon_fuzz::require(files <= limits.max_entries, "the entry count stays within its bound");
  salon_fuzz::require(total <= limits.max_total_bytes, "the archive stays within its bound");
}
