/*
 * Checks that an archive either unpacks into the target folder or ends in an error event that
 * leaves the files there as they were. The tests keep their archives in a scratch folder, extract
 * them through the fixture, which polls until the event arrives, and compare file contents or a
 * listing of the scratch tree. Since that listing starts above the target, it also shows files
 * written outside the target and leftovers of a failed run.
 */
#include "platform/zip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/data.h"
#include "tests/platform/scratch_folder.h"
#include "tests/platform/zip_maker.h"

namespace fs = std::filesystem;

namespace {

using platform::testing::noise;
using Entry = platform::testing::ZipEntry;

constexpr const char* password = "QwErTyUiOp";

void make_zip(const fs::path& path, const std::vector<Entry>& entries, zip_uint16_t method) {
  platform::testing::make_zip(path, entries, method, password);
}

class Zip : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(target); }

  std::optional<platform::ZipEvent> extract(const fs::path& archive, const std::string& pass,
                                            platform::ZipLimits limits = {}) {
    std::optional<platform::ZipEvent> event;
    extractor.extract(
        archive, target, pass, [&](const platform::ZipEvent& e) { event = e; }, limits);
    // The callback writes a plain local that this loop reads without a lock, so it has to run on
    // this thread, from extract or poll. The loop gives up after 10000 rounds of at least 1 ms,
    // some ten seconds. The result is then empty, which is why callers assert it first.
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

  // The order of these members matters: root refers to the path of scratch and target is built
  // from root. The extractor comes last and so is destroyed before the folder it works in.
  platform::testing::ScratchFolder scratch;
  const fs::path& root = scratch.path();
  const fs::path target = root / "support";
  platform::ZipExtractor extractor;
};

TEST_F(Zip, CorrectPasswordExtractsEitherEncryption) {
  const std::string big = noise(300 * 1024);
  for (zip_uint16_t method : {ZIP_EM_TRAD_PKWARE, ZIP_EM_AES_256}) {
    // Clears the first method's output, so that the second has to write the files itself. The json
    // folder has no entry of its own in the archive and must be created for the file in it.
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
    make_zip(root / "update.zip", {{"game/a.txt", noise(5000)}}, method);
    for (const char* wrong : {"wrong-pass", ""}) {
      auto event = extract(root / "update.zip", wrong);
      ASSERT_TRUE(event);
      EXPECT_TRUE(event->is_error);
      EXPECT_EQ(event->type, "uncompress");
      // The old text survives the failed decryption, and the listing below would show a temporary
      // file left beside it.
      EXPECT_EQ(platform::read_file(target / "game/a.txt"), "old a");
      EXPECT_EQ(written(),
                (std::vector<std::string>{"support", "support/game", "support/game/a.txt"}));
    }
  }
}

TEST_F(Zip, UnsafeEntriesAreRefusedBeforeAnythingIsWritten) {
  // The acceptable entry comes first, so an extractor that checked names one by one while writing
  // would leave ok.txt behind. From the target, game/../../ goes one folder down and two up, which
  // ends in root. The backslash and drive forms must be refused even on systems where they are
  // plain file names. The last case is a symbolic link, whose bytes are the path it points to.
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
  // Two entries of 600 bytes break each limit in turn: 1200 in total against 1000, 600 against
  // 500, two entries against one. Limits of exactly 1200 and 2 are accepted below, so the bounds
  // are inclusive.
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

TEST_F(Zip, EntriesThatExpandAbsurdlyAreRefusedBeforeAnythingIsWritten) {
  // A layout document, as compressible as text gets in a pack.
  std::mt19937 random(3);
  std::string document;
  while (document.size() < 64 * 1024)
    document += R"("member_)" + std::to_string(random() % 1000) + R"(": {"center_x_perc": )" +
                std::to_string(random() % 100) + R"(, "img_width_px": )" +
                std::to_string(random() % 450) + "},\n";
  struct Case {
    std::string bytes;
    platform::ZipLimits limits;
    std::string refusal;  // empty: extracted
  };
  // Refused cases must stay ahead of the accepted ones. An accepted one leaves ok.txt in the
  // target, which the loop does not remove, and the listing for a later refused case would then
  // differ.
  const Case cases[] = {
      // A bomb of zeros: its declared size alone stops it.
      {std::string(200u << 20, '\0'), {}, "expands past"},
      // Within any byte bound, but a thousand times its stored size.
      {std::string(4u << 20, '\0'),
       {.max_total_bytes = 1ull << 30, .max_entry_bytes = 1ull << 30},
       "expands more than 200 times"},
      {document, {}, ""},
      {noise(1u << 20), {}, ""},
  };
  for (const Case& c : cases) {
    fs::remove_all(target / "game");
    make_zip(root / "bomb.zip", {{"ok.txt", "fine"}, {"game/entry.bin", c.bytes}}, ZIP_EM_AES_256);
    auto event = extract(root / "bomb.zip", password, c.limits);
    ASSERT_TRUE(event);
    if (c.refusal.empty()) {
      EXPECT_FALSE(event->is_error) << event->error;
      EXPECT_EQ(platform::read_file(target / "game/entry.bin"), c.bytes);
    } else {
      EXPECT_TRUE(event->is_error);
      EXPECT_NE(event->error.find(c.refusal), std::string::npos) << event->error;
      EXPECT_EQ(written(), std::vector<std::string>{"support"});
    }
  }
}

TEST_F(Zip, MissingOrCorruptArchiveFails) {
  // Begins like a zip entry but has no central directory to open. Its .zip ending keeps it out of
  // written().
  ASSERT_TRUE(platform::write_file_atomic(root / "corrupt.zip", "PK\x03\x04 not really"));
  for (const fs::path& archive : {root / "missing.zip", root / "corrupt.zip", fs::path()}) {
    auto event = extract(archive, password);
    ASSERT_TRUE(event) << archive;
    EXPECT_TRUE(event->is_error) << archive;
  }
  EXPECT_EQ(written(), std::vector<std::string>{"support"});
}

}  // namespace
