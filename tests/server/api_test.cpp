#include <nlohmann/json.hpp>

#include "server/mail_relay.h"
#include "tests/server/server_fixture.h"

namespace salon_server_test {
namespace {

constexpr const char* game = "00000000-0000-4000-a000-000000000001";

void expect_no_cache(const httplib::Result& result) {
  EXPECT_EQ(result->get_header_value("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(result->get_header_value("Pragma"), "no-cache");
  EXPECT_TRUE(result->has_header("Expires"));
}

class ConfigTest : public ServerTest {
 protected:
  const nlohmann::json general = {{"ads", {{"home", "OFF"}, {"spa", "on"}}},
                                  {"rating", {{"show_max_times", 3}}},
                                  {"more_games", {{"game_1", {{"title", "Pony"}}}}}};

  void SetUp() override {
    ServerTest::SetUp();
    const auto dir = settings_.config_dir / game;
    write_file(dir / "general.json", general.dump());
    write_file(dir / "store" / "google.json",
               R"({"ads": {"spa": "OFF"}, "more_games": {"game_1": {"url": "g"}}})");
    write_file(dir / "build" / "paid.json", R"({"ads": null, "rating": {"show_max_times": 0}})");
    write_file(dir / "google.json", R"({"read": "a file outside the store folder"})");
    write_file(settings_.config_dir / "broken-game" / "general.json", "{ not json");
    settings_.max_header_bytes = 1024;
    start();
  }

  httplib::Result get(const httplib::Headers& headers) {
    return client().Get("/api/config", headers);
  }
};

TEST_F(ConfigTest, MergesStoreThenBuildOverridesOverTheGeneralDocument) {
  struct Case {
    const char* store;
    const char* build;
    nlohmann::json expected;
  };
  const nlohmann::json google_free = {
      {"ads", {{"home", "OFF"}, {"spa", "OFF"}}},
      {"rating", {{"show_max_times", 3}}},
      {"more_games", {{"game_1", {{"title", "Pony"}, {"url", "g"}}}}}};
  const nlohmann::json google_paid = {
      {"rating", {{"show_max_times", 0}}},
      {"more_games", {{"game_1", {{"title", "Pony"}, {"url", "g"}}}}}};
  const Case cases[] = {
      {"apple", "free", general},
      {"google", "free", google_free},
      {"google", "paid", google_paid},
      {"../google", "free", general},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.store) + "/" + c.build);
    const auto result = get({{"req_game_key", game},
                             {"req_store", c.store},
                             {"req_build", c.build},
                             {"req_game_version", "1.0"},
                             {"req_device_id", "d"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(nlohmann::json::parse(result->body), c.expected);
    expect_no_cache(result);
  }
}

TEST_F(ConfigTest, AnEditIsAnsweredAtTheNextRequest) {
  const httplib::Headers headers{
      {"req_game_key", game}, {"req_store", "apple"}, {"req_build", "free"}};
  const auto dir = settings_.config_dir / game;
  ASSERT_EQ(nlohmann::json::parse(get(headers)->body), general);
  // Same size, other bytes; then a build document that was not there before.
  write_file(dir / "general.json", R"({"rating": 1})");
  ASSERT_EQ(get(headers)->body, R"({"rating":1})");
  write_file(dir / "general.json", R"({"rating": 2})");
  EXPECT_EQ(get(headers)->body, R"({"rating":2})");
  write_file(dir / "build" / "free.json", R"({"ads": "OFF"})");
  EXPECT_EQ(get(headers)->body, R"({"ads":"OFF","rating":2})");
  std::filesystem::remove(dir / "build" / "free.json");
  EXPECT_EQ(get(headers)->body, R"({"rating":2})");
}

TEST_F(ConfigTest, RefusalsCarryNoBody) {
  // The game takes any body as its configuration, whatever the status: a JSON error object
  // would replace the game's configuration.
  const auto request = [](const std::string& headers, const std::string& body = "") {
    return "GET /api/config HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "\r\n" + body;
  };
  const std::string key = std::string("req_game_key: ") + game + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"unknown game key", request("req_game_key: 11111111-0000-4000-a000-000000000009\r\n"), 404},
      {"game key that climbs", request("req_game_key: ../configs\r\n"), 404},
      {"no game key", request(""), 400},
      {"broken document", request("req_game_key: broken-game\r\n"), 500},
      {"carriage return", request(key + "req_store: goo\rgle\r\n"), 400},
      {"oversized header", request(key + "req_store: " + std::string(2000, 'g') + "\r\n"), 431},
      {"past the longest header taken at all",
       request(key + "req_store: " + std::string(9000, 'g') + "\r\n"), 431},
      {"65 headers", request(key + filler_headers(62, 1)), 431},
      {"headers too large altogether", request(key + filler_headers(40, 1000)), 431},
      {"a body", request(key + "Content-Length: 3\r\n", "abc"), 400},
      {"posted", "POST" + request(key).substr(3), 405},
  };
  for (const auto& c : cases) {
    const auto answer = raw_request(port_, c.request);
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.body, "") << c.what;
    EXPECT_NE(answer.head.find("Cache-Control: no-cache, no-store, must-revalidate"),
              std::string::npos)
        << c.what;
  }
  // With Host, Connection and the game key: 64 headers, as many as are taken.
  EXPECT_EQ(raw_status(port_, request(key + filler_headers(61, 100))), 200);
}

class ErrorReportTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    if (IsSkipped()) return;
    add_game(game);
    settings_.max_header_bytes = 1024;
    start();
  }
  std::string report_request(const std::string& headers, const std::string& body = "") {
    return "POST /api/submit_error HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers +
           "\r\n" + body;
  }
};

TEST_P(ErrorReportTest, DecodesTheHeadersAndStoresTheReportOnce) {
  const auto result =
      client().Post("/api/submit_error",
                    {{"req_game_key", game},
                     {"req_game_version", "1%2E2"},
                     {"req_error_message", "attempt to call %26 index nil 100%25%00 and on"},
                     {"req_stack_trace", "home%2Ecpp%3A10%3A in show%0D%0A%5Bnative%5D%3A ?"},
                     {"req_extra_data", "category%3Dnetlib%5Ferror%2Curl%3Dhttp%3A%2F%2Fx%2Fy"}},
                    "", "text/plain");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 204) << result->body;
  const auto reports = stored_reports();
  ASSERT_EQ(reports.size(), 1u);
  using namespace std::string_literals;
  const std::vector<std::string> expected{game, "1.2", "attempt to call & index nil 100%\0 and on"s,
                                          "home.cpp:10: in show\r\n[native]: ?",
                                          "category=netlib_error,url=http://x/y"};
  EXPECT_EQ(oldest(reports, {"game_key", "game_version", "message", "stack_trace", "extra_data"}),
            expected);
}

TEST_P(ErrorReportTest, ABodilessPostWithoutLengthIsAnsweredAtOnce) {
  // As a client sends it when it posts nothing at all: no Content-Length header.
  EXPECT_EQ(raw_status(port_, report_request(std::string("req_game_key: ") + game +
                                             "\r\nreq_error_message: boom\r\n")),
            204);
  EXPECT_EQ(oldest(stored_reports(), {"message", "stack_trace", "extra_data"}),
            (std::vector<std::string>{"boom", "", ""}));
}

TEST_P(ErrorReportTest, BadReportsAreRefusedAndNothingIsStored) {
  const std::string key = std::string("req_game_key: ") + game + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  std::filesystem::create_directories(settings_.config_dir /
                                      "11111111-0000-4000-a000-000000000008");
  const Case cases[] = {
      {"no game key", report_request("req_error_message: x\r\n"), 400},
      {"no message", report_request(key), 400},
      {"a game without configuration",
       report_request("req_game_key: 11111111-0000-4000-a000-000000000009\r\n"
                      "req_error_message: x\r\n"),
       404},
      {"a game folder without its general document",
       report_request("req_game_key: 11111111-0000-4000-a000-000000000008\r\n"
                      "req_error_message: x\r\n"),
       404},
      {"game key with a slash", report_request("req_game_key: a/b\r\nreq_error_message: x\r\n"),
       400},
      {"carriage return", report_request("req_game_key: a\rb\r\nreq_error_message: x\r\n"), 400},
      {"NUL", report_request(std::string("req_game_key: a\0b\r\nreq_error_message: x\r\n", 41)),
       400},
      {"oversized", report_request(key + "req_stack_trace: " + std::string(2000, 'x') + "\r\n"),
       431},
      {"past the longest header taken at all",
       report_request(key + "req_stack_trace: " + std::string(9000, 'x') + "\r\n"), 431},
      {"too many headers", report_request(key + "req_error_message: x\r\n" + filler_headers(70, 1)),
       431},
      {"headers too large altogether",
       report_request(key + "req_error_message: x\r\n" + filler_headers(40, 1000)), 431},
      {"a body", report_request(key + "req_error_message: x\r\nContent-Length: 3\r\n", "abc"), 400},
      {"a chunked body",
       report_request(key + "req_error_message: x\r\nTransfer-Encoding: chunked\r\n",
                      "3\r\nabc\r\n0\r\n\r\n"),
       400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raw_status(port_, c.request), c.status) << c.what;
  }
  EXPECT_EQ(stored_reports().size(), 0u);
  EXPECT_EQ(raw_status(port_, report_request(key + "req_error_message: x\r\n")), 204);
  EXPECT_EQ(stored_reports().size(), 1u);
}

TEST_F(ServerTest, KeepsServingAfterMalformedRequests) {
  start();
  const std::string junk[] = {
      "BREW /api/config HTTP/1.1\r\n\r\n",
      "GET /api/config\r\n\r\n",
      "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
      std::string("GET /api/config\0 HTTP/1.1\r\n\r\n", 30),
      "GET /api/config HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello",
      "GET /no/such/path HTTP/1.1\r\nConnection: close\r\n\r\n",
      "\r\n\r\n",
  };
  for (const auto& request : junk) {
    const int status = raw_status(port_, request);
    EXPECT_TRUE(status == 0 || (status >= 400 && status < 500)) << status;
  }
  const auto result = client().Get("/no/such/path");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
  EXPECT_EQ(nlohmann::json::parse(result->body).value("error", ""), "no such path");
}

class EmailerTest : public StorageTest {
 protected:
  httplib::Result invite(const std::string& address, const std::string& device) {
    return client().Get("/api/emailer", {{"req_game_key", game},
                                         {"req_game_version", "1.0"},
                                         {"req_build", "free"},
                                         {"req_store", "google"},
                                         {"req_email_address", address},
                                         {"req_device_id", device}});
  }
};

TEST_P(EmailerTest, ValidatesTheAddressLikeTheGameAndNoMore) {
  start();
  const std::string hundred = std::string(94, 'x') + "@y.com";
  struct Case {
    std::string address;
    int status;
    const char* error;  // empty when queued
  };
  const Case cases[] = {
      {"a@b.", 202, ""},
      {hundred, 202, ""},
      {"ab@c", 400, "You have entered an invalid email!"},
      {"abc.d", 400, "You have entered an invalid email!"},
      {"a@.", 400, "The email address you have entered is too long or too short!"},
      {hundred + "m", 400, "The email address you have entered is too long or too short!"},
      {"a b@c.de", 400, "The email address holds characters that are not allowed."},
      {"x@y.z>,<z@y.x", 400, "The email address holds characters that are not allowed."},
      {"a\t@b.cd", 400, "The email address holds characters that are not allowed."},
  };
  int device = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto result = invite(c.address, "device-" + std::to_string(++device));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    const auto body = nlohmann::json::parse(result->body);
    if (c.status == 202) {
      EXPECT_EQ(body, nlohmann::json({{"status", "queued"}}));
    } else {
      EXPECT_EQ(body.value("error", ""), c.error);
    }
    expect_no_cache(result);
  }
  const auto outbox = stored_outbox();
  EXPECT_EQ(outbox.size(), 2u);
  EXPECT_EQ(oldest(outbox, {"game_key", "store", "build", "device_id", "address", "status"}),
            (std::vector<std::string>{game, "google", "free", "device-1", "a@b.", "pending"}));
}

TEST_P(EmailerTest, RequiresTheAddressAndTheDevice) {
  start();
  EXPECT_EQ(client().Get("/api/emailer", {{"req_device_id", "d"}})->status, 400);
  EXPECT_EQ(client().Get("/api/emailer", {{"req_email_address", "a@b.cd"}})->status, 400);
  EXPECT_EQ(stored_outbox().size(), 0u);
}

// Invitations in the order asked, with 2 allowed per device and 3 per address.
struct LimitCase {
  const char* device;
  const char* address;
  int status;
};
const LimitCase limit_cases[] = {
    {"d1", "one@x.io", 202}, {"d1", "two@x.io", 202},  {"d1", "three@x.io", 429},
    {"d2", "one@x.io", 202}, {"d3", "one@x.io", 202},  {"d4", "one@x.io", 429},
    {"d4", "ONE@X.IO", 429}, {"d4", "four@x.io", 202},
};

TEST_P(EmailerTest, LimitsInvitationsPerDeviceAndPerAddress) {
  settings_.emailer.per_device = 2;
  settings_.emailer.per_address = 3;
  start();
  for (const auto& c : limit_cases) {
    EXPECT_EQ(invite(c.address, c.device)->status, c.status) << c.device << " " << c.address;
  }
  EXPECT_EQ(stored_outbox().size(), 5u);
}

// Just enough of an SMTP relay to take mails, one connection after another, recording what it
// was told.
class FakeRelay {
 public:
  FakeRelay() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeRelay() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  std::string transcript() {
    std::lock_guard lock(mutex_);
    return transcript_;
  }

 private:
  void serve() {
    for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) serve(fd);
  }

  void serve(int fd) {
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const auto say = [fd](const std::string& line) {
      ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    };
    say("220 relay ready\r\n");
    std::string pending;
    bool in_data = false;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
      pending.append(buffer, static_cast<size_t>(got));
      {
        std::lock_guard lock(mutex_);
        transcript_.append(buffer, static_cast<size_t>(got));
      }
      size_t end = 0;
      while ((end = pending.find(in_data ? "\r\n.\r\n" : "\r\n")) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + (in_data ? 5 : 2));
        if (in_data) {
          in_data = false;
          say("250 queued\r\n");
        } else if (line.rfind("DATA", 0) == 0) {
          in_data = true;
          say("354 go ahead\r\n");
        } else if (line.rfind("QUIT", 0) == 0) {
          say("221 bye\r\n");
        } else {
          say("250 ok\r\n");
        }
      }
    }
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string transcript_;
};

TEST_P(EmailerTest, DeliversQueuedInvitationsThroughTheRelay) {
  FakeRelay relay;
  settings_.smtp.url = "smtp://127.0.0.1:" + std::to_string(relay.port());
  settings_.smtp.from = "invites@salon.example";
  settings_.emailer.download_link = "https://store.example.com/salon";
  start();
  ASSERT_EQ(invite("friend@mail.example", "d1")->status, 202);

  std::vector<std::string> row;
  for (int tries = 0; tries < 200; ++tries) {
    row = oldest(stored_outbox(), {"status", "attempts"});
    if (!row.empty() && row[0] != "pending" && row[0] != "sending") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(row, (std::vector<std::string>{"sent", "1"}));
  const auto transcript = relay.transcript();
  EXPECT_NE(transcript.find("MAIL FROM:<invites@salon.example>"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("RCPT TO:<friend@mail.example>"), std::string::npos);
  EXPECT_NE(transcript.find("Subject: Makeup and Dress up Games\r\n"), std::string::npos);
  EXPECT_NE(transcript.find("Download game: https://store.example.com/salon"), std::string::npos);
}

TEST_P(EmailerTest, AFailedDeliveryStaysInTheOutboxWithItsReason) {
  // A port that was free a moment ago and that nobody listens on.
  settings_.smtp.url = "smtp://127.0.0.1:" + std::to_string(free_loopback_port());
  settings_.smtp.from = "invites@salon.example";
  settings_.smtp.max_attempts = 1;
  start();
  ASSERT_EQ(invite("friend@mail.example", "d1")->status, 202);
  std::vector<std::string> row;
  for (int tries = 0; tries < 200; ++tries) {
    row = oldest(stored_outbox(), {"status", "attempts"});
    if (!row.empty()) row.push_back(stored_outbox()[0].value("last_error", "").empty() ? "0" : "1");
    if (!row.empty() && row[0] != "pending" && row[0] != "sending") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(row, (std::vector<std::string>{"failed", "1", "1"}));
}

// An outbox of one mail whose database fails where the test says: the relay's answers to a
// database that is briefly away.
class FlakyOutbox final : public salon_server::Database {
 public:
  bool add_report(const salon_server::ErrorReport&, std::int64_t) override { return false; }
  salon_server::QueueResult queue_invitation(const salon_server::Invitation&,
                                             const salon_server::InvitationLimits&,
                                             std::int64_t) override {
    return salon_server::QueueResult::failed;
  }
  std::optional<nlohmann::json> reports(int, std::optional<std::int64_t>) override {
    return std::nullopt;
  }
  std::optional<nlohmann::json> outbox(int, std::optional<std::int64_t>) override {
    return std::nullopt;
  }
  std::optional<salon_server::OutgoingMail> claim_due_mail(std::int64_t, std::int64_t) override {
    std::lock_guard lock(mutex_);
    if (claims_++ > 0) return std::nullopt;
    return salon_server::OutgoingMail{7, "friend@mail.example", game, 0};
  }
  bool next_attempt_time(std::optional<std::int64_t>& next) override {
    next.reset();
    return false;
  }
  bool mark_sent(std::int64_t, std::int64_t) override {
    std::lock_guard lock(mutex_);
    return ++marks_ >= 2;
  }
  bool mark_attempt_failed(std::int64_t, const std::string&, std::optional<std::int64_t>) override {
    return false;
  }

  // The claims and the marks as sent seen so far.
  std::pair<int, int> calls() {
    std::lock_guard lock(mutex_);
    return {claims_, marks_};
  }

 private:
  std::mutex mutex_;
  int claims_ = 0;
  int marks_ = 0;
};

TEST(MailRelayTest, RetriesWhatTheDatabaseFailedToTake) {
  FakeRelay relay;
  FlakyOutbox outbox;
  salon_server::SmtpSettings smtp;
  smtp.url = "smtp://127.0.0.1:" + std::to_string(relay.port());
  smtp.from = "invites@salon.example";
  smtp.retry_delay_seconds = 1;
  std::pair<int, int> calls;
  {
    salon_server::MailRelay sender(outbox, smtp, "https://store.example.com/salon");
    for (int tries = 0; tries < 200; ++tries) {
      calls = outbox.calls();
      if (calls.first >= 3 && calls.second >= 2) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // A sent mail the database did not mark is marked again rather than left to be sent twice;
  // and a database that could not say when the next mail is due is asked again after the retry
  // delay, not after an idle hour.
  EXPECT_EQ(calls.second, 2);
  EXPECT_GE(calls.first, 3);
}

TEST_P(EmailerTest, InstancesOnOneDatabaseShareTheLimitsAndSendEachMailOnce) {
  settings_.emailer.per_device = 2;
  settings_.emailer.per_address = 3;
  FakeRelay relay;
  settings_.smtp.url = "smtp://127.0.0.1:" + std::to_string(relay.port());
  settings_.smtp.from = "invites@salon.example";
  std::vector<std::unique_ptr<salon_server::SalonServer>> instances;
  std::vector<int> ports;
  for (int i = 0; i < 2; ++i) {
    std::string error;
    instances.push_back(salon_server::SalonServer::create(settings_, error));
    ASSERT_TRUE(instances.back()) << error;
    ports.push_back(instances.back()->start(&error));
    ASSERT_GT(ports.back(), 0) << error;
  }
  // Every request goes to the other instance than the one before.
  int turn = 0;
  for (const auto& c : limit_cases) {
    httplib::Client instance("127.0.0.1", ports[static_cast<size_t>(turn++ % 2)]);
    const auto result = instance.Get(
        "/api/emailer",
        {{"req_game_key", game}, {"req_email_address", c.address}, {"req_device_id", c.device}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << c.device << " " << c.address;
  }
  // Both relays look at the outbox at once; each mail goes out through one of them.
  nlohmann::json outbox;
  for (int tries = 0; tries < 200; ++tries) {
    outbox = stored_outbox();
    if (std::all_of(outbox.begin(), outbox.end(),
                    [](const auto& row) { return row.value("status", "") == "sent"; })) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(outbox.size(), 5u);
  const auto transcript = relay.transcript();
  for (const auto& row : outbox) {
    EXPECT_EQ(row.value("status", ""), "sent") << row;
    EXPECT_EQ(row.value("attempts", 0), 1) << row;
  }
  const std::pair<const char*, size_t> expected[] = {
      {"RCPT TO:<one@x.io>", 3}, {"RCPT TO:<two@x.io>", 1}, {"RCPT TO:<four@x.io>", 1}};
  for (const auto& [line, times] : expected) {
    size_t seen = 0;
    for (auto at = transcript.find(line); at != std::string::npos;
         at = transcript.find(line, at + 1)) {
      ++seen;
    }
    EXPECT_EQ(seen, times) << line;
  }
}

class AdminViewTest : public StorageTest {};

TEST_P(AdminViewTest, NeedsTheTokenAndPages) {
  add_game(game);
  start();
  ASSERT_EQ(client()
                .Post("/api/submit_error", {{"req_game_key", game}, {"req_error_message", "a%26b"}},
                      "", "text/plain")
                ->status,
            204);
  struct Case {
    httplib::Headers headers;
    int status;
  };
  const Case cases[] = {
      {{}, 401},
      {{{"Authorization", "Bearer wrong"}}, 401},
      {{{"Authorization", "test-admin-token"}}, 401},
      {{{"Authorization", "Bearer test-admin-token-and-more"}}, 401},
      {{{"Authorization", "Bearer test-admin-token"}}, 200},
  };
  for (const auto& path : {"/admin/errors", "/admin/outbox"}) {
    for (const auto& c : cases) {
      const auto result = client().Get(path, c.headers);
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, c.status) << path;
    }
  }
  const httplib::Headers admin{{"Authorization", "Bearer test-admin-token"}};
  const auto errors = nlohmann::json::parse(client().Get("/admin/errors", admin)->body);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].value("message", ""), "a&b");
  EXPECT_EQ(errors[0].value("received", "").size(), 20u) << errors[0];
  EXPECT_EQ(client().Get("/admin/errors?limit=0", admin)->status, 400);

  for (const auto* message : {"second", "third"}) {
    client().Post("/api/submit_error", {{"req_game_key", game}, {"req_error_message", message}}, "",
                  "text/plain");
  }
  const auto newest = nlohmann::json::parse(client().Get("/admin/errors?limit=2", admin)->body);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0].value("message", ""), "third");
  EXPECT_EQ(newest[1].value("message", ""), "second");
  const auto before = newest[1].at("id").get<std::int64_t>();
  const auto older = nlohmann::json::parse(
      client().Get("/admin/errors?before=" + std::to_string(before), admin)->body);
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].value("message", ""), "a&b");
}

TEST_F(ServerTest, AdminViewIsClosedWithoutAToken) {
  settings_.admin_token.clear();
  start();
  EXPECT_EQ(client().Get("/admin/errors", {{"Authorization", "Bearer "}})->status, 401);
  EXPECT_EQ(client().Get("/admin/outbox", {{"Authorization", "Bearer"}})->status, 401);
}

TEST_F(ServerTest, StopsRightAfterStarting) {
  // A stop that came before the accept loop ran was lost and left the server serving.
  for (int round = 0; round < 20; ++round) {
    start();
    server_->stop();
    const int fd = connect_loopback(port_);
    EXPECT_LT(fd, 0) << "round " << round;
    if (fd >= 0) ::close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ErrorReportTest, all_backends, backend_name);
INSTANTIATE_TEST_SUITE_P(Backends, EmailerTest, all_backends, backend_name);
INSTANTIATE_TEST_SUITE_P(Backends, AdminViewTest, all_backends, backend_name);

}  // namespace
}  // namespace salon_server_test
