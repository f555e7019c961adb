/*
 * Turns request paths into real files under one root and gives files their ETag and content type.
 * locate() checks twice: the decoded segments while the path is built, then the resolved path,
 * since links can lead elsewhere. etag() keeps its hashes in a map guarded by the lock and reuses
 * one while the file's version stays the same.
 */
#include "server/content_store.h"

#include <openssl/evp.h>

#include <array>
#include <fstream>
#include <memory>

#include "server/text.h"

namespace salon_server {
namespace {

// Compares whole path components, so /srv/content2 is not inside /srv/content, which a plain text
// prefix test would accept. The root itself does not count as inside either.
bool inside(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end(); ++r, ++f) {
    if (f == file.end() || *r != *f) return false;
  }
  return f != file.end();
}

std::optional<std::string> sha256_of_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::array<char, 64 * 1024> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    // The last read usually comes up short and ends the loop, so gcount() and not the buffer size
    // tells how much to hash.
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &size);
  return hex(std::string_view(reinterpret_cast<const char*>(digest.data()), size));
}

}  // namespace

// The root is resolved here so that locate() can compare it component by component with canonical
// paths.
ContentStore::ContentStore(const std::filesystem::path& root)
    : root_(std::filesystem::weakly_canonical(root)) {}

std::optional<std::filesystem::path> ContentStore::locate(std::string_view encoded_path) const {
  // Decoding comes before splitting, so an encoded slash or ".." meets the same checks as a plain
  // one.
  const auto decoded = percent_decode(encoded_path);
  if (!decoded) return std::nullopt;
  std::filesystem::path file = root_;
  size_t start = 0;
  while (start <= decoded->size()) {
    const size_t end = std::min(decoded->find('/', start), decoded->size());
    const std::string_view segment(decoded->data() + start, end - start);
    start = end + 1;
    // The game writes "root//name" for stores without a folder of their own.
    if (segment.empty()) continue;
    if (segment == "." || segment == ".." || segment.find('\0') != std::string_view::npos ||
        segment.find('\\') != std::string_view::npos) {
      return std::nullopt;
    }
    file /= std::string(segment);
  }
  std::error_code error;
  const auto real = std::filesystem::canonical(file, error);
  if (error || !inside(root_, real) || !std::filesystem::is_regular_file(real, error)) {
    return std::nullopt;
  }
  return real;
}

std::optional<std::string> ContentStore::etag(const std::filesystem::path& file) {
  const auto version = file_version(file);
  if (!version) return std::nullopt;
  {
    std::lock_guard lock(mutex_);
    const auto known = etags_.find(file.string());
    if (known != etags_.end() && known->second.version == *version) return known->second.etag;
  }
  // Hashing runs without the lock, so a large file does not hold up other callers; two of them may
  // hash the same file at once, and the later one overwrites the entry.
  const auto digest = sha256_of_file(file);
  if (!digest) return std::nullopt;
  const std::string etag = "\"" + *digest + "\"";
  std::lock_guard lock(mutex_);
  etags_[file.string()] = Entry{*version, etag};
  return etag;
}

std::string ContentStore::content_type(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types{
      {".json", "application/json"}, {".png", "image/png"},       {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".zip", "application/zip"}, {".txt", "text/plain"},
      {".ogg", "audio/ogg"},         {".svg", "image/svg+xml"}};
  // Lower-casing lets "PHOTO.JPG" match ".jpg".
  const auto found = types.find(to_lower(file.extension().string()));
  return found != types.end() ? found->second : "application/octet-stream";
}

}  // namespace salon_server
