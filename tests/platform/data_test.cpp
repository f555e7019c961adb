/*
 * Checks the helpers that turn bytes into values and back, and those that read and write files.
 * The decoders answer bad input with an empty result instead of an exception, so most refusals are
 * tested as a false value. The file tests work in a scratch folder and count its entries to find
 * leftovers. The last test kills a child process during a write to show that the target file is
 * never left half written.
 */
#include "platform/data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/platform/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

struct TempDir : platform::testing::ScratchFolder {
  // Hides the base's `path()` function behind a member of the same name, so tests can write
  // `dir.path / name`.
  const fs::path& path = ScratchFolder::path();
  // Counts only the top level; what lies inside a subfolder is not seen.
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(path), {}));
  }
};

TEST(Json, DecodesValidText) {
  auto value = platform::json_decode(R"({"name":"salon","list":[1,2.5,"x"],"on":true})");
  ASSERT_TRUE(value);
  EXPECT_EQ((*value)["name"], "salon");
  EXPECT_EQ((*value)["list"][1], 2.5);
  // Compares values rather than text, since encoding may lay out the same content differently.
  EXPECT_EQ(platform::json_decode(platform::json_encode(*value)), value);
}

TEST(Json, RefusesMalformedEmptyAndBinaryText) {
  // Among these are a value with something after it, a trailing comma, and 100000 open brackets,
  // which must be refused without running out of stack.
  const std::string cases[] = {
      "",
      "   ",
      "{\"a\":",
      "{\"a\":1}}",
      "[1,2,]",
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
      "\"\xff\xfe\"",
      std::string(100000, '['),
  };
  for (const auto& text : cases)
    EXPECT_FALSE(platform::json_decode(text)) << "accepted: " << text.substr(0, 20);
}

TEST(Json, EncodeReplacesInvalidUtf8InsteadOfThrowing) {
  const std::string encoded = platform::json_encode(nlohmann::json{{"k", "a\xff"}});
  // The byte 0xff can never occur in UTF-8; it comes out as U+FFFD, which is the three bytes EF BF
  // BD.
  EXPECT_EQ(encoded, "{\"k\":\"a\xEF\xBF\xBD\"}");
}

TEST(Json, ReadFileGivesNothingForMissingEmptyOrBinaryFilesAndNamesTheBadOnes) {
  TempDir dir;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(platform::json_read_file(dir.path / "missing.json"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // absence is for the caller to judge

  const struct {
    std::string name, bytes, unshown;  // `unshown`: content that must stay out of the line
  } bad[] = {
      {"empty.json", "", ""},
      {"binary.json", std::string("\0\x01\xff{", 4), "\xff{"},
      {"cut.json", "{\"token\": \"hunter2\"", "hunter2"},
  };
  for (const auto& c : bad) {
    ASSERT_TRUE(platform::write_file_atomic(dir.path / c.name, c.bytes));
    ::testing::internal::CaptureStdout();
    const auto value = platform::json_read_file(dir.path / c.name);
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(value) << c.name;
    // Exactly one line per bad file, and it must name the full path so that the file can be found.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find((dir.path / c.name).string()), std::string::npos) << output;
    if (!c.unshown.empty()) {
      // A damaged file may hold a password or token, so the message must not quote its content.
      EXPECT_EQ(output.find(c.unshown), std::string::npos) << output;
    }
  }
  // A folder where the file should be is one more damaged file, not an exception.
  fs::create_directory(dir.path / "folder.json");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(platform::json_read_file(dir.path / "folder.json"));
  EXPECT_FALSE(platform::read_file(dir.path / "folder.json"));
  const std::string line =
      "Files: " + (dir.path / "folder.json").string() + " is a folder where a file should be\n";
  // The line appears twice because both calls above met the folder.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), line + line);
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "good.json", "{\"v\":3}"));
  EXPECT_EQ(platform::json_read_file(dir.path / "good.json"), nlohmann::json({{"v", 3}}));
}

TEST(Base64, EncodesKnownVectorsAndRoundTrips) {
  // Covers each padding case: one byte left over gives two characters and "==", two give three and
  // "=", and a full group of three gives four with no padding.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(platform::base64_encode(plain), encoded);
    EXPECT_EQ(platform::base64_decode(encoded), plain) << encoded;
  }
  // All 256 byte values, so zero bytes and those above 127 are covered in both directions.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  EXPECT_EQ(platform::base64_decode(platform::base64_encode(all)), all);
}

TEST(Base64, RefusesText) {
  // Refused are wrong lengths, line breaks and spaces, characters outside the alphabet, and "="
  // anywhere but at the end. The decoder does not skip what it cannot use.
  for (const char* text : {"Zg=", "Zm9v\n", "Zm 9", "Zm9v!A==", "=Zm9", "Z===", "Zg=a"})
    EXPECT_FALSE(platform::base64_decode(text)) << text;
}

TEST(Md5, DigestsKnownStrings) {
  EXPECT_EQ(platform::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(platform::md5_hex("The quick brown fox jumps over the lazy dog"),
            "9e107d9d372bb6826bd81d3542a419d6");
  const platform::Md5Digest raw = platform::md5("abc");
  // The raw digest has the bytes in the order of the hex text: the first pair is 90, the last 72.
  EXPECT_EQ(raw[0], 0x90);
  EXPECT_EQ(raw[15], 0x72);
}

TEST(UrlPath, GivesThePathOfAnAddress) {
  // Query, fragment, login and port are all left out, and an address without a path gives "/".
  const std::pair<const char*, const char*> cases[] = {
      {"https://example.test/games/list.json?x=1#top", "/games/list.json"},
      {"http://example.test", "/"},
      {"http://user:pw@example.test:8080/a/b/", "/a/b/"},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(platform::url_path(url), path) << url;
  for (const char* bad : {"", "not a url", "http://"}) EXPECT_FALSE(platform::url_path(bad)) << bad;
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNoTemp) {
  TempDir dir;
  const fs::path target = dir.path / "state.json";
  ASSERT_TRUE(platform::write_file_atomic(target, "old"));
  ASSERT_TRUE(platform::write_file_atomic(target, "new contents"));
  EXPECT_EQ(platform::read_file(target), "new contents");
  // One entry after two writes: the target alone, with no temporary file beside it.
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(WriteFileAtomic, FailureKeepsTheOldFileAndRemovesTheTemp) {
  TempDir dir;
  // There is no folder to hold even the temporary file, so the write fails before anything exists.
  EXPECT_FALSE(platform::write_file_atomic(dir.path / "no-such-folder" / "f", "x"));
  // A folder in the target's place makes the rename fail after the temp was written.
  fs::create_directory(dir.path / "taken");
  // Puts a file inside, so the folder is not empty and cannot simply be replaced.
  ASSERT_TRUE(platform::write_file_atomic(dir.path / "taken" / "inner", "kept"));
  EXPECT_FALSE(platform::write_file_atomic(dir.path / "taken", "x"));
  EXPECT_EQ(platform::read_file(dir.path / "taken" / "inner"), "kept");
  // Only `taken` is left, so the temporary file of the failed write was removed.
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(WriteFileAtomic, ProcessKilledMidWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const fs::path target = dir.path / "save.dat";
  const std::string old_bytes = "the old file, whole";
  ASSERT_TRUE(platform::write_file_atomic(target, old_bytes));
  // 64 MiB, so the write lasts long enough for the parent to catch the child in the middle of it.
  const std::string new_bytes(64 << 20, 'n');

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // `_exit` skips destructors and exit handlers; the child shares the parent's scratch folder and
  // must not delete it.
  if (child == 0) _exit(platform::write_file_atomic(target, new_bytes) ? 0 : 1);
  // Kill the writer as soon as its temp file shows up: between write and rename.
  while (dir.entries() < 2) {
    int status = 0;
    // Asks without blocking. If the child has already ended, a second entry may never appear and
    // the loop would not stop.
    if (waitpid(child, &status, WNOHANG) == child) FAIL() << "writer finished before it was seen";
  }
  kill(child, SIGKILL);
  int status = 0;
  // Collects the child before the file is read, so it can no longer be writing.
  waitpid(child, &status, 0);
  // The child may finish in the moment before the signal arrives. It then ends normally, and the
  // new content must be there in full.
  if (WIFSIGNALED(status))
    EXPECT_EQ(platform::read_file(target), old_bytes);
  else
    EXPECT_EQ(platform::read_file(target)->size(), new_bytes.size());
}

}  // namespace
