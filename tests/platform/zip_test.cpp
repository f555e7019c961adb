#include "platform/zip.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/data.h"
#include "tests/platform/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  std::string bytes;
  bool symlink = false;
};

constexpr const char* password = "QwErTyUiOp";

// Builds an archive with every entry encrypted by `method` (ZIP_EM_NONE for none).
void make_zip(const fs::path& path, const std::vector<Entry>& entries, zip_uint16_t method) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(archive, nullptr);
  for (const auto& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << entry.name;
    if (method != ZIP_EM_NONE) {
      ASSERT_EQ(zip_file_set_encryption(archive, index, method, password), 0);
    }
    if (entry.symlink)
      zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
  }
  ASSERT_EQ(zip_close(archive), 0);
}

class Zip : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(target); }

  std::optional<platform::ZipEvent> extract(const fs::path& archive, const std::string& pass,
                                            platform::ZipLimits limits = {}) {
    std::optional<platform::ZipEvent> event;
    extractor.extract(
        archive, target, pass, [&](const platform::ZipEvent& e) { event = e; }, limits);
    for (int i = 0; i < 10000 && !event; ++i) {
      extractor.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return event;
  }

  // Every file and folder under the root but the archives themselves.
  std::vector<std::string> written() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.path().extension() != ".zip")
        found.push_back(fs::relative(entry.path(), root).string());
    std::sort(found.begin(), found.end());
    return found;
  }

  platform::testing::ScratchFolder scratch;
  const fs::path& root = scratch.path();
  const fs::path target = root / "support";
  platform::ZipExtractor extractor;
};

TEST_F(Zip, CorrectPasswordExtractsEitherEncryption) {
  const std::string big(300 * 1024, 'x');
  for (zip_uint16_t method : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256}) {
    fs::remove_all(target / "ravella");
    make_zip(root / "ravella.zip",
             {{"ravella/", ""}, {"ravella/json/home.json", "{\"a\":1}"}, {"ravella/big.bin", big}},
             method);
    auto event = extract(root / "ravella.zip", password);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->is_error) << event->error;
    EXPECT_EQ(event->type, "uncompress");
    EXPECT_EQ(platform::read_file(target / "ravella/json/home.json"), "{\"a\":1}");
    EXPECT_EQ(platform::read_file(target / "ravella/big.bin"), big);
    EXPECT_EQ(written(),
              (std::vector<std::string>{"support", "support/ravella", "support/ravella/big.bin",
                                        "support/ravella/json", "support/ravella/json/home.json"}));
  }
}

TEST_F(Zip, WrongPasswordFailsAndKeepsTheOldFile) {
  fs::create_directory(target / "game");
  ASSERT_TRUE(platform::write_file_atomic(target / "game/a.txt", "old a"));
  for (zip_uint16_t method : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256}) {
    make_zip(root / "update.zip", {{"game/a.txt", std::string(5000, 'n')}}, method);
    for (const char* wrong : {"wrong-pass", ""}) {
      auto event = extract(root / "update.zip", wrong);
      ASSERT_TRUE(event);
      EXPECT_TRUE(event->is_error);
      EXPECT_EQ(event->type, "uncompress");
      EXPECT_EQ(platform::read_file(target / "game/a.txt"), "old a");
      EXPECT_EQ(written(),
                (std::vector<std::string>{"support", "support/game", "support/game/a.txt"}));
    }
  }
}

TEST_F(Zip, UnsafeEntriesAreRefusedBeforeAnythingIsWritten) {
  const std::vector<Entry> cases[] = {
      {{"ok.txt", "fine"}, {"../escape.txt", "out"}},
      {{"ok.txt", "fine"}, {"game/../../escape.txt", "out"}},
      {{"ok.txt", "fine"}, {(root / "escape.txt").string(), "out"}},
      {{"ok.txt", "fine"}, {"game\\..\\..\\escape.txt", "out"}},
      {{"ok.txt", "fine"}, {"C:escape.txt", "out"}},
      {{"ok.txt", "fine"}, {"link", "/etc/passwd", true}},
  };
  for (const auto& entries : cases) {
    make_zip(root / "bad.zip", entries, ZIP_EM_AES_256);
    auto event = extract(root / "bad.zip", password);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->is_error) << entries[1].name;
    EXPECT_EQ(written(), std::vector<std::string>{"support"}) << entries[1].name;
  }
}

TEST_F(Zip, ArchivesPastTheBoundsAreRefused) {
  make_zip(root / "many.zip", {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}},
           ZIP_EM_NONE);
  const platform::ZipLimits limits[] = {
      {.max_total_bytes = 1000}, {.max_entry_bytes = 500}, {.max_entries = 1}};
  for (const auto& limit : limits) {
    auto event = extract(root / "many.zip", "", limit);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->is_error);
    EXPECT_EQ(written(), std::vector<std::string>{"support"});
  }
  auto fits = extract(root / "many.zip", "", {.max_total_bytes = 1200, .max_entries = 2});
  ASSERT_TRUE(fits);
  EXPECT_FALSE(fits->is_error) << fits->error;
}

TEST_F(Zip, MissingOrCorruptArchiveFails) {
  ASSERT_TRUE(platform::write_file_atomic(root / "corrupt.zip", "PK\x03\x04 not really"));
  for (const fs::path& archive : {root / "missing.zip", root / "corrupt.zip", fs::path()}) {
    auto event = extract(archive, password);
    ASSERT_TRUE(event) << archive;
    EXPECT_TRUE(event->is_error) << archive;
  }
  EXPECT_EQ(written(), std::vector<std::string>{"support"});
}

}  // namespace
