#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace platform::testing {

struct ZipEntry {
  std::string name;
  std::string bytes;
  bool symlink = false;
};

// An archive with every entry encrypted by `method` with `password` (ZIP_EM_NONE for none).
inline void make_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
                     zip_uint16_t method, const std::string& password) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << entry.name;
    if (method != ZIP_EM_NONE) {
      ASSERT_EQ(zip_file_set_encryption(archive, index, method, password.c_str()), 0);
    }
    if (entry.symlink)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Bytes that barely compress, as the images and sounds of a real pack.
inline std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

}  // namespace platform::testing
