/*
 * Turns raw bytes and text into other forms (JSON, Base64, MD5, the path of a URL) and moves whole
 * files to and from disk. Failures come back as nullopt or false, and optional results must be
 * checked before use. Writing goes through AtomicFile, whose open stream is its whole state: a
 * null file_ means failed, committed or discarded, and every later call then does nothing. The
 * temp name it builds is the same pattern that the clean-up of abandoned temps recognises, so the
 * two must change together.
 */
#include "platform/data.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "platform/log.h"

namespace platform {

std::optional<nlohmann::json> json_decode(std::string_view text) {
  // The last argument turns exceptions off, so a parse error comes back as a discarded value,
  // which is distinct from a valid JSON null.
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string json_encode(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<nlohmann::json> json_read_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::nullopt;
  auto value = json_decode(*text);
  // The name only: the content may be binary or hold what is not for a log.
  if (!value) console("Not valid JSON: " + path.string());
  return value;
}

std::string base64_encode(std::string_view bytes) {
  // Every 3 bytes, or part of 3, become 4 characters: 4 bytes give 4 * (6 / 3) = 8.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

namespace {
bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}
}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
  // EVP_DecodeBlock skips whitespace and pads with zeros, so the shape is checked here first.
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // The size is a multiple of 4 and not zero here, so reading the last but one character stays in
  // range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // Only the final one or two characters may be '=', so one that stands earlier is refused: "A==="
  // has padding 2 and fails at index 1.
  for (size_t i = 0; i < text.size() - padding; ++i)
    if (!is_base64_char(text[i])) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  if (text.empty()) return out;
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // The decoder counts padding as zero bytes. "TQ==" is written as 3 bytes, and taking off the
  // padding of 2 leaves the single byte "M".
  out.resize(static_cast<size_t>(written) - padding);
  return out;
}

Md5Digest md5(std::string_view bytes) {
  Md5Digest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

std::string md5_hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : md5(bytes)) {
    // High half first, so the byte 0x0a becomes "0a" and keeps its leading zero.
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::optional<std::string> url_path(std::string_view url) {
  // c_str() below would end at an embedded NUL, and only the front part of the URL would be
  // parsed.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* path = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_PATH, &path, 0) != CURLUE_OK) return std::nullopt;
  // Copied because libcurl allocated the buffer, which must go back through curl_free.
  std::string result(path);
  curl_free(path);
  return result;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::error_code error;
  // A folder opens as a stream and throws on the first read.
  if (std::filesystem::is_directory(path, error)) {
    console("Files: " + path.string() + " is a folder where a file should be");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

namespace {

// A temp file is "." + target name + marker + six letters or digits from mkstemp. The marker is
// what lets a later run tell an abandoned temp from a file that only starts with a dot.
constexpr std::string_view temp_marker = ".salon-tmp-";
// Must equal the number of X's that mkstemp fills in, as the constructor and is_temp_name both
// count on it.
constexpr std::size_t temp_random = 6;

bool is_temp_name(std::string_view name) {
  const std::size_t tail = temp_marker.size() + temp_random;
  // The marker and random part take 11 + 6 = 17 characters, so the shortest match has 19: the dot,
  // one character of target name and the tail, as in ".a.salon-tmp-Ab12Cd".
  if (name.size() <= 1 + tail || name.front() != '.') return false;
  const std::string_view end = name.substr(name.size() - tail);
  return end.starts_with(temp_marker) &&
         std::all_of(end.begin() + temp_marker.size(), end.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {
  // The temp sits in the target's own folder because rename replaces a file atomically only within
  // one file system.
  temp_ = (target_.parent_path() / ("." + target_.filename().string() + std::string(temp_marker) +
                                    std::string(temp_random, 'X')))
              .string();
  // mkstemp overwrites the X's in temp_ itself, so from here on temp_ holds the real name that
  // commit() and discard() use.
  const int fd = mkstemp(temp_.data());
  if (fd < 0) return;
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    unlink(temp_.c_str());
  }
}

AtomicFile::~AtomicFile() {
  discard();
}

bool AtomicFile::write(std::string_view bytes) {
  if (!file_) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
  // A short write ends the whole attempt: file_ becomes null, so a later commit() cannot put a
  // partial file in place.
  discard();
  return false;
}

bool AtomicFile::commit() {
  if (!file_) return false;
  // The stdio buffer must reach the kernel before fsync can make it durable, and both must come
  // before the rename. `synced` stands last in each condition so that the next call still runs
  // after a failure and the stream is closed regardless.
  bool synced = std::fflush(file_) == 0;
  synced = fsync(fileno(file_)) == 0 && synced;
  synced = std::fclose(file_) == 0 && synced;
  file_ = nullptr;
  if (!synced || std::rename(temp_.c_str(), target_.c_str()) != 0) {
    unlink(temp_.c_str());
    return false;
  }
  // The rename itself is durable only once the folder is synced.
  const std::filesystem::path folder = target_.parent_path();
  // A target without a folder part lies in the current directory. The result of this sync does not
  // change the answer, since the target has already been replaced.
  const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void AtomicFile::discard() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  unlink(temp_.c_str());
}

// Call it while no AtomicFile is open in `folder`: a live temp has the same kind of name and would
// be deleted, after which its commit() fails.
void remove_abandoned_temps(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error, ignored;  // one file that cannot go does not stop the rest
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (is_temp_name(it->path().filename().string()) &&
        fs::is_regular_file(it->symlink_status(ignored)))
      fs::remove(it->path(), ignored);
  }
}

bool write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  AtomicFile file(path);
  // When write fails, commit is skipped and the temp is already gone; the destructor then finds
  // nothing to do.
  return file.write(bytes) && file.commit();
}

}  // namespace platform
