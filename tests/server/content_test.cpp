/*
 * Runs the server on loopback and checks how it hands out content files. The helpers at the top
 * build signed links apart from the server's code: a hex MD5 token for paths under "/games", a
 * URL-safe Base64 one for those under "/lumora_store", while "/files/games" needs none.
 * ContentTest fills the content folder and then starts the server, so a test may still add or
 * change files while it runs. SlowDownloadTest reads over a plain socket at its own pace instead,
 * to set one long download against the write time-out and against a stop.
 */
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/server/server_fixture.h"

namespace salon_server_test {
namespace {

// Gives the 16 raw digest bytes, not text. The size is passed to the string because a digest may
// hold a zero byte, at which a plain C string would end.
std::string md5_bytes(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string md5_hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes are taken as unsigned so that the shift gives an index from 0 to 15; a negative char
  // would index before the table. 0x4f becomes digits[4] and digits[15], "4f".
  for (const unsigned char byte : md5_bytes(text)) {
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// Standard Base64 with padding, written out here so the test does not lean on the server's code.
std::string base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Up to three bytes fill 24 bits, which are then cut into four 6-bit indexes. The casts to
    // unsigned char keep a byte of 0x80 or more from spreading its sign over the bits of its
    // neighbours.
    uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(chunk >> 18) & 63];
    out += alphabet[(chunk >> 12) & 63];
    // A missing second or third byte becomes '='. An MD5 digest is five full groups and one byte
    // over, so its text has 24 characters and ends in "==".
    out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
  }
  return out;
}

// Changes only the two characters that differ between the alphabets and strips the padding, so the
// 24 characters of an MD5 digest come out as 22.
std::string url_safe_unpadded(std::string text) {
  for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

long long now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ContentTest : public ServerTest {
 protected:
  // The version is the only '3' in this text; the ETag test relies on that when it swaps the digit
  // to change the bytes but not the size.
  const std::string catalog = R"({"some-game": {"current_content_version": 3}})";

  // The files are in place before start(). secret.txt really exists outside the content folder, so
  // a path that got out would find something to serve instead of a 404 for want of a file.
  void SetUp() override {
    ServerTest::SetUp();
    write_file(settings_.content_dir / "google" / "asset_catalog.json", catalog);
    write_file(settings_.content_dir / "shared.txt", "for stores without a folder");
    write_file(root_ / "secret.txt", "outside the content folder");
    start();
  }

  // The hash covers the path, the expiry and the secret, but the link shows only the first two.
  // For "/a" and 100 the hashed text is "/a?expires=100&pass=" and the secret, and the link is
  // "/a?expires=100&token=" and 32 hex digits.
  std::string beluga_link(const std::string& path, long long expires,
                          const std::string& secret = "abc123def456") {
    const std::string e = std::to_string(expires);
    return path + "?expires=" + e + "&token=" + md5_hex(path + "?expires=" + e + "&pass=" + secret);
  }

  // Path, key and expiry are joined without separators, and the raw digest is encoded, not its hex
  // form. The result is still in the standard alphabet with padding; callers convert it before it
  // goes into a valid link.
  std::string keycdn_token(const std::string& path, long long expire) {
    return base64(md5_bytes(path + "KEY0123456" + std::to_string(expire)));
  }
};

// Each status stands for one kind of refusal: 400 for an expiry that cannot be read, 403 for a
// token that does not fit, 410 for a fitting token whose time is past, and 404 for a good link to
// a file that is not there.
TEST_F(ContentTest, BelugaLinksAreCheckedLikeTheCdnDoes) {
  const std::string path = "/games/lumora_store/google/asset_catalog.json";
  const std::string valid = beluga_link(path, now() + 86500);
  const std::string token = valid.substr(valid.find("&token=") + 7);
  std::string flipped = token;
  // Changes one digit into another hex digit, so the token keeps its length and alphabet and is
  // wrong only in value.
  flipped[0] = flipped[0] == 'a' ? 'b' : 'a';
  const std::string expires = std::to_string(now() + 86500);
  struct Case {
    const char* what;
    std::string target;
    int status;
  };
  // The double slash in "/games/lumora_store//shared.txt" is an empty store name, which leads to
  // the content root. In the case signed for another file, substr(33) cuts off the 33 characters
  // of "/games/lumora_store/google/x.json" and leaves its query to be put behind the path of the
  // catalogue.
  const Case cases[] = {
      {"valid", valid, 200},
      {"the root folder of stores without their own",
       beluga_link("/games/lumora_store//shared.txt", now() + 60), 200},
      {"wrong token", path + "?expires=" + expires + "&token=" + flipped, 403},
      // The link is judged first: without a valid one, nothing tells which files exist.
      {"wrong token for a missing file",
       "/games/lumora_store/google/missing.json?expires=" + expires + "&token=" + flipped, 403},
      {"valid link to a missing file",
       beluga_link("/games/lumora_store/google/missing.json", now() + 60), 404},
      {"token too short", path + "?expires=" + expires + "&token=" + token.substr(1), 403},
      {"no token", path + "?expires=" + expires, 403},
      {"signed with another secret", beluga_link(path, now() + 60, "zzz123def456"), 403},
      {"signed for another file",
       path + beluga_link("/games/lumora_store/google/x.json", now() + 60).substr(33), 403},
      {"expired", beluga_link(path, now() - 10), 410},
      {"expiry not a number", path + "?expires=soon&token=" + token, 400},
      {"negative expiry", path + "?expires=-5&token=" + token, 400},
      {"no expiry", path + "?token=" + token, 400},
  };
  for (const auto& c : cases) {
    const auto result = client().Get(c.target);
    // A failed request gives an empty result, so this must stop the test before the status is read
    // through it.
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
  }
  EXPECT_EQ(client().Get(valid)->body, catalog);
}

TEST_F(ContentTest, KeyCdnLinksUseTheUrlSafeAlphabetWithoutPadding) {
  const std::string path = "/lumora_store/google/asset_catalog.json";
  // An expiry whose token needs '+' or '/' in the standard alphabet, where the two differ.
  long long expire = now() + 21600;
  while (keycdn_token(path, expire).find_first_of("+/") == std::string::npos) ++expire;
  // The search above only moves the expiry later, so it stays in the future, and the token holds
  // at least one character that the URL-safe form must replace.
  const std::string standard = keycdn_token(path, expire);
  const std::string url_safe = url_safe_unpadded(standard);
  const std::string e = std::to_string(expire);
  const std::string expired = std::to_string(now() - 10);
  struct Case {
    const char* what;
    std::string query;
    int status;
  };
  // Each refused token differs from the good one in a single respect. The standard one is cut to
  // 22 characters, which removes its "==" and leaves the alphabet as the only difference; the
  // padded one has the right alphabet and only the "==" too many.
  const Case cases[] = {
      {"url-safe", "?token=" + url_safe + "&expire=" + e, 200},
      {"standard alphabet", "?token=" + standard.substr(0, 22) + "&expire=" + e, 403},
      {"padded", "?token=" + url_safe + "==&expire=" + e, 403},
      {"another expiry", "?token=" + url_safe + "&expire=" + std::to_string(expire + 1), 403},
      {"expired",
       "?token=" + url_safe_unpadded(keycdn_token(path, now() - 10)) + "&expire=" + expired, 410},
      {"expiry not a number", "?token=" + url_safe + "&expire=12ab", 400},
  };
  for (const auto& c : cases) {
    const auto result = client().Get(path + c.query);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, c.status) << c.what;
  }
}

TEST_F(ContentTest, FileHostServesWithoutToken) {
  const auto result = client().Get("/files/games/lumora_store/google/asset_catalog.json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, catalog);
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(client().Get("/files/games/lumora_store/google/missing.json")->status, 404);
}

TEST_F(ContentTest, AnswersAMatchingETagWith304UntilTheFileChanges) {
  const std::string path = "/files/games/lumora_store/google/asset_catalog.json";
  const auto first = client().Get(path);
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  // More than two characters means there is something between the quotes.
  ASSERT_GT(etag.size(), 2u);
  EXPECT_EQ(etag.front(), '"') << "a strong ETag";

  // The tag must match alone, as the second entry of a list, and with the weak prefix W/, since
  // If-None-Match compares tags weakly.
  for (const auto& if_none_match : {etag, "\"other\", " + etag, "W/" + etag}) {
    const auto cached = client().Get(path, {{"If-None-Match", if_none_match}});
    EXPECT_EQ(cached->status, 304) << if_none_match;
    EXPECT_EQ(cached->body, "");
    EXPECT_EQ(cached->get_header_value("ETag"), etag);
  }
  EXPECT_EQ(client().Get(path, {{"If-None-Match", "\"other\""}})->status, 200);

  // Same size, new content: the tag must follow the bytes, not the length.
  std::string changed = catalog;
  changed[changed.find('3')] = '4';
  write_file(settings_.content_dir / "google" / "asset_catalog.json", changed);
  const auto fresh = client().Get(path, {{"If-None-Match", etag}});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200);
  EXPECT_EQ(fresh->body, changed);
  EXPECT_NE(fresh->get_header_value("ETag"), etag);
  EXPECT_EQ(client().Get(path, {{"If-None-Match", fresh->get_header_value("ETag")}})->status, 304);
}

TEST_F(ContentTest, HeadAndLargeFilesAreServedWhole) {
  // The 17 odd bytes keep the size from being a multiple of any even block size, so the last block
  // sent is a partial one.
  std::string archive(5 * 1024 * 1024 + 17, '\0');
  // Neighbouring bytes differ, so lost or shifted bytes show up: index 0 gives 0, and index 1
  // gives 7919 >> 3 = 989, stored as 0xDD.
  for (size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>((i * 7919) >> 3);
  write_file(settings_.content_dir / "google" / "game_update_2.zip", archive);
  const std::string path = "/files/games/lumora_store/google/game_update_2.zip";

  const auto head = client().Head(path);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(archive.size()));
  EXPECT_TRUE(head->has_header("ETag"));
  EXPECT_EQ(head->body, "");

  const auto get = client().Get(path);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->get_header_value("Content-Type"), "application/zip");
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies of 5 MiB on a failure.
  EXPECT_TRUE(get->body == archive) << "body of " << get->body.size() << " bytes differs";
}

TEST_F(ContentTest, RangesAreServedWithinTheFileAndRefusedPastItsEnd) {
  write_file(settings_.content_dir / "digits.txt", "0123456789");
  const std::string path = "/files/games/lumora_store/digits.txt";
  struct Case {
    const char* range;
    int status;
    const char* body;
    const char* content_range;  // empty: none
  };
  // With ten bytes the last position is 9. "7-" and "-3" both name the last three, and an end of
  // 100 is cut to 9. A start of 10 or an empty suffix has no byte to give, so the answer is 416
  // with only the size in Content-Range.
  const Case cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=9-9", 206, "9", "bytes 9-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=20-30", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      // Malformed or several ranges: the whole file, as a server may answer any Range.
      {"bytes=4-2", 200, "0123456789", ""},
      {"bytes=1-2,5-6", 200, "0123456789", ""},
      {"bytes=+1-2", 200, "0123456789", ""},
      {"lines=1-2", 200, "0123456789", ""},
  };
  for (const auto& c : cases) {
    const auto result = client().Get(path, {{"Range", c.range}});
    ASSERT_TRUE(result) << c.range;
    EXPECT_EQ(result->status, c.status) << c.range;
    if (c.status != 416) {
      EXPECT_EQ(result->body, c.body) << c.range;
    }
    EXPECT_EQ(result->get_header_value("Content-Range"), c.content_range) << c.range;
  }
}

// A large file fetched by a client that reads it slowly, as a phone on a poor network does:
// far longer in all than the write time-out, though it never stops reading for long.
class SlowDownloadTest : public ServerTest {
 protected:
  static constexpr int write_timeout_seconds = 1;

  // The archive is filled and the short time-out set before start(), so that the server runs with
  // both.
  void SetUp() override {
    ServerTest::SetUp();
    for (size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>((i * 7919) >> 3);
    write_file(settings_.content_dir / "game_update_3.zip", archive);
    settings_.write_timeout_seconds = write_timeout_seconds;
    start();
  }

  struct Download {
    std::string answer;
    // The longest the client stood still between two reads: its own pause after a read, and
    // the time its thread waited for a processor while data had come, which a busy machine can
    // make long. Waiting in recv for a server that sends nothing is not the client's.
    std::chrono::steady_clock::duration longest_pause{};
  };

  // How long this thread has waited for a processor in all, as the kernel's scheduler counts.
  static std::chrono::nanoseconds run_queue_wait() {
    // The first two numbers are nanoseconds spent running and nanoseconds spent waiting to run. If
    // the file cannot be read both stay 0, and only the client's own pauses are counted.
    std::ifstream stat("/proc/thread-self/schedstat");
    long long running = 0, waiting = 0;
    stat >> running >> waiting;
    return std::chrono::nanoseconds(waiting);
  }

  // The whole answer, read a little at a time until the server closes the connection;
  // `progress` hears how much has come so far.
  Download download(const std::function<void(size_t)>& progress) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small window, set before connecting, so the server cannot hand most of the file to
    // the kernel at once.
    const int window = 64 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    // Ends a recv that gets nothing for 10 seconds, so a stalled server leaves a short answer to
    // be judged and does not hang the test.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Download result;
    // If the connection fails the answer stays empty, and expect_whole then fails for want of a
    // header end.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      const std::string request =
          "GET /files/games/lumora_store/game_update_3.zip HTTP/1.1\r\nHost: x\r\n"
          "Connection: close\r\n\r\n";
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      // A read takes at most 16 KiB, so 12 MiB need at least 768 reads. With 5 ms of sleep after
      // each, the download lasts at least 3.8 seconds, well past the write time-out of 1 second.
      char buffer[16 * 1024];
      ssize_t got = 0;
      auto last_read = std::chrono::steady_clock::now();
      for (;;) {
        // Taken before recv, so the pause covers the append, the callback and the sleep since the
        // last read, but not the wait for the server.
        const auto asking = std::chrono::steady_clock::now();
        const auto queued_before = run_queue_wait();
        if ((got = ::recv(fd, buffer, sizeof buffer, 0)) <= 0) break;
        const auto queued_in_recv = run_queue_wait() - queued_before;
        result.longest_pause = std::max(
            result.longest_pause,
            asking - last_read +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(queued_in_recv));
        last_read = std::chrono::steady_clock::now();
        result.answer.append(buffer, static_cast<size_t>(got));
        progress(result.answer.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ::close(fd);
    return result;
  }

  // Checks that the answer is a 200 with the full archive. The fatal checks and the skip return
  // only from this function, so the tests call it last.
  void expect_whole(const Download& download) const {
    const std::string& answer = download.answer;
    const auto head_end = answer.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, head_end);
    const auto body = answer.substr(head_end + 4);
    // Both conditions are needed: a short body after a brisk client is a real failure, and a whole
    // body passes however long the client stood still.
    if (body.size() < archive.size() &&
        download.longest_pause >= std::chrono::seconds(write_timeout_seconds)) {
      // The server may rightly let go of a client that took nothing for the write time-out,
      // and this client's thread was held up that long: this run cannot tell.
      GTEST_SKIP()
          << "the client stood still for "
          << std::chrono::duration_cast<std::chrono::milliseconds>(download.longest_pause).count()
          << " ms, past the write time-out, and was let go after " << body.size() << " bytes";
    }
    EXPECT_EQ(body.size(), archive.size());
    EXPECT_TRUE(body == archive) << "the body differs";
  }

  std::string archive = std::string(12 * 1024 * 1024, '\0');
};

TEST_F(SlowDownloadTest, ReachesAClientThatKeepsReading) {
  expect_whole(download([](size_t) {}));
}

// Stops the server in mid-download and expects new connections to be refused while the answer
// under way still arrives whole.
TEST_F(SlowDownloadTest, AStopFinishesTheAnswersBeingWritten) {
  std::thread stopping;
  const Download fetched = download([&](size_t received) {
    // The callback runs on the reading thread, so stop() gets a thread of its own; were it to wait
    // here for the answer to finish, nobody would be reading it. The joinable() test lets this
    // happen only once, after the first MiB.
    if (received > 1024 * 1024 && !stopping.joinable()) {
      stopping = std::thread([this] { server_->stop(); });
    }
  });
  ASSERT_TRUE(stopping.joinable()) << "the download never began";
  stopping.join();
  // Tried only after the join, when stop() has returned, so a connection that still succeeds is a
  // real fault and not a race.
  const int late = connect_loopback(port_);
  EXPECT_LT(late, 0) << "still accepting after the stop";
  if (late >= 0) ::close(late);
  expect_whole(fetched);
}

TEST_F(ContentTest, PathsThatLeaveTheContentFolderAreNotFound) {
  std::filesystem::create_symlink(root_ / "secret.txt", settings_.content_dir / "link.txt");
  const std::string file_host = "/files/games/lumora_store/";
  // The climbs are spelled plainly, percent-encoded in either case, half encoded, and with
  // backslashes. The others are an encoded zero byte behind a real name, the symbolic link made
  // above, and two folders, which are not files to serve.
  const std::string targets[] = {
      file_host + "../secret.txt",
      file_host + "google/../../secret.txt",
      file_host + "%2e%2e/secret.txt",
      file_host + "%2E%2E/secret.txt",
      file_host + ".%2e/secret.txt",
      file_host + "google%2f..%2f..%2fsecret.txt",
      file_host + "..%5csecret.txt",
      file_host + "google\\..\\..\\secret.txt",
      file_host + "google/asset_catalog.json%00.png",
      file_host + "link.txt",
      file_host + "google",
      file_host,
  };
  for (const auto& target : targets) {
    EXPECT_EQ(raw_get_status(port_, target), 404) << target;
  }
  // Signed as it climbs, so that only the path is left to refuse.
  const std::string climbing = "/lumora_store/%2e%2e/secret.txt";
  const auto expire = now() + 60;
  EXPECT_EQ(raw_get_status(
                port_, climbing + "?token=" + url_safe_unpadded(keycdn_token(climbing, expire)) +
                           "&expire=" + std::to_string(expire)),
            404);
  // The same host and helper give 200 for a real file, which shows that the 404s above come from
  // the paths themselves.
  EXPECT_EQ(raw_get_status(port_, file_host + "google/asset_catalog.json"), 200);
}

}  // namespace
}  // namespace salon_server_test
