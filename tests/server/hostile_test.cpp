// Requests as an attacker sends them, straight onto the socket.
#include <netinet/tcp.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/server/server_fixture.h"

namespace salon_server_test {
namespace {

constexpr const char* game = "00000000-0000-4000-a000-000000000001";

// Everything the server sends until it closes the connection (or 10 s pass).
std::string read_until_closed(int fd) {
  std::string answer;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    answer.append(buffer, static_cast<size_t>(got));
  }
  return answer;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class HostileTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    add_game(game);
  }
};

TEST_F(HostileTest, AmbiguousLengthsAreRefusedAndTheConnectionClosed) {
  start();
  // Whatever follows the first request is what a proxy in front might have taken as part of
  // it; were it answered, a request could be smuggled past the proxy.
  const std::string smuggled =
      "GET /api/config HTTP/1.1\r\nHost: x\r\nreq_game_key: " + std::string(game) + "\r\n\r\n";
  const std::string head =
      "POST /api/submit_error HTTP/1.1\r\nHost: x\r\nreq_game_key: " + std::string(game) +
      "\r\nreq_error_message: x\r\n";
  struct Case {
    const char* what;
    std::string request;
  };
  const Case cases[] = {
      {"two lengths", head + "Content-Length: 0\r\nContent-Length: " +
                          std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled},
      {"two equal lengths", head + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n" + smuggled},
      {"a list of lengths", head + "Content-Length: 0, 0\r\n\r\n" + smuggled},
      {"length and chunked",
       head + "Content-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n" + "0\r\n\r\n" + smuggled},
      {"chunked and length",
       head + "Transfer-Encoding: chunked\r\nContent-Length: 0\r\n\r\n" + "0\r\n\r\n" + smuggled},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"an unknown coding", head + "Transfer-Encoding: gzip\r\n\r\n" + smuggled},
      {"a negative length", head + "Content-Length: -1\r\n\r\n" + smuggled},
  };
  for (const auto& c : cases) {
    const int fd = connect_loopback(port_);
    ASSERT_GE(fd, 0);
    ::send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
    const auto answer = read_until_closed(fd);
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << c.what << ": " << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
    EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1u) << c.what << ": " << answer;
  }
  EXPECT_EQ(stored_reports().size(), 0u);
  // A length of zero on its own is no body at all, and the connection stays open.
  const int fd = connect_loopback(port_);
  const std::string twice = head + "Content-Length: 0\r\n\r\n" + smuggled;
  ::send(fd, twice.data(), twice.size(), MSG_NOSIGNAL);
  std::string answers;
  char buffer[4096];
  while (count_of(answers, "HTTP/1.1 ") < 2 || answers.find("{}") == std::string::npos) {
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answers.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  EXPECT_EQ(answers.rfind("HTTP/1.1 204 ", 0), 0u) << answers;
  EXPECT_NE(answers.find("HTTP/1.1 200 "), std::string::npos) << answers;
}

TEST_F(HostileTest, EndlessHeaderLinesAreCutOffEarly) {
  start();
  const int fd = connect_loopback(port_);
  ASSERT_GE(fd, 0);
  const std::string line = "x-filler: " + std::string(1000, 'v') + "\r\n";
  std::string block;
  while (block.size() < 256 * 1024) block += line;
  // 64 MiB of header lines, were they all taken; the answer is read while sending, so the
  // refusal is seen even if the connection is reset afterwards.
  const size_t offered = 64u << 20;
  std::string pending = "GET /api/config HTTP/1.1\r\nHost: x\r\n";
  size_t sent = 0;
  std::string answer;
  bool open = true;
  while (open && sent < offered) {
    pollfd watch{fd, POLLIN | POLLOUT, 0};
    if (::poll(&watch, 1, 10000) <= 0) break;
    if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) answer.append(buffer, static_cast<size_t>(got));
      open = got > 0 || (got < 0 && errno == EAGAIN);
    } else if (watch.revents & POLLOUT) {
      if (pending.empty()) pending = block;
      const auto put = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put > 0) {
        sent += static_cast<size_t>(put);
        pending.erase(0, static_cast<size_t>(put));
      }
      open = put > 0 || (put < 0 && errno == EAGAIN);
    }
  }
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 431 ", 0), 0u) << answer;
  EXPECT_LT(sent, offered) << "the server took every header line";
  EXPECT_EQ(raw_get_status(port_, "/api/config", std::string("req_game_key: ") + game + "\r\n"),
            200);
}

TEST_F(HostileTest, SlowClientsDoNotHoldUpOthers) {
  // One request thread, and more slow clients than that: they must hold none of it.
  settings_.threads = 1;
  settings_.read_timeout_seconds = 2;
  start();
  std::atomic<int> cut_off{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < 16; ++i) {
    slow.emplace_back([&] {
      const int fd = connect_loopback(port_);
      if (fd < 0) return;
      const std::string start_line = "GET /api/config HTTP/1.1\r\nHost: x\r\n";
      ::send(fd, start_line.data(), start_line.size(), MSG_NOSIGNAL);
      // A header line every 100 ms, each well within any wait for the next bytes; the whole
      // head would take 10 s.
      for (int n = 0; n < 100; ++n) {
        const std::string header = "x-slow-" + std::to_string(n) + ": v\r\n";
        if (::send(fd, header.data(), header.size(), MSG_NOSIGNAL) < 0) {
          ++cut_off;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (int i = 0; i < 10; ++i) {
    auto quick = client();
    quick.set_read_timeout(5, 0);
    const auto result = quick.Get("/api/config", {{"req_game_key", game}});
    ASSERT_TRUE(result) << "request " << i << " got no answer";
    EXPECT_EQ(result->status, 200);
  }
  for (auto& thread : slow) thread.join();
  // The read time-out bounds a whole head, not the gap between its bytes.
  EXPECT_EQ(cut_off, 16);
}

TEST_F(HostileTest, ASecondServerOnATakenPortRefusesToStart) {
  start();
  auto settings = settings_;
  settings.port = port_;
  std::string error;
  auto second = salon_server::SalonServer::create(settings, error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->start(&error), -1);
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(port_)), std::string::npos)
      << error;
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

int local_port(int fd, int (*name)(int, sockaddr*, socklen_t*)) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (name(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      address.sin_family != AF_INET) {
    return -1;
  }
  return ntohs(address.sin_port);
}

TEST_F(HostileTest, KeptAliveAnswersAreSentWithoutWaitingForAcknowledgements) {
  start();
  const int client_fd = connect_loopback(port_);
  ASSERT_GE(client_fd, 0);
  const std::string request =
      "GET /api/config HTTP/1.1\r\nHost: x\r\nreq_game_key: " + std::string(game) + "\r\n\r\n";
  ::send(client_fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  ASSERT_GT(::recv(client_fd, buffer, sizeof buffer, 0), 0);
  // The server runs in this process: its end of the connection is among this process's
  // descriptors, the one whose peer is the client's port.
  const int client_port = local_port(client_fd, ::getsockname);
  int server_side = -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (fd != client_fd && local_port(fd, ::getsockname) == port_ &&
        local_port(fd, ::getpeername) == client_port) {
      server_side = fd;
    }
  }
  ASSERT_GE(server_side, 0) << "the server's end of the connection was not found";
  int no_delay = 0;
  socklen_t size = sizeof no_delay;
  ASSERT_EQ(::getsockopt(server_side, IPPROTO_TCP, TCP_NODELAY, &no_delay, &size), 0);
  // With Nagle's algorithm a small answer that follows another waits for the client's delayed
  // acknowledgement, tens of milliseconds per request on a kept-alive connection.
  EXPECT_NE(no_delay, 0);
  ::close(client_fd);
}

TEST_F(HostileTest, QueryNumbersAreReadStrictly) {
  start();
  const std::string admin = "Authorization: Bearer test-admin-token\r\n";
  struct Case {
    const char* query;
    int status;
  };
  const Case cases[] = {
      {"?limit=5", 200},
      {"?limit=1%20OR%201=1", 400},
      {"?limit=1 OR 1=1", 400},
      {"?limit=+5", 400},
      {"?limit=5.0", 400},
      {"?limit=0x10", 400},
      {"?limit=", 400},
      {"?limit=1001", 400},
      {"?before=-1", 400},
      {"?before=99999999999999999999", 400},
      {"?before=9223372036854775807", 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(raw_get_status(port_, std::string("/admin/errors") + c.query, admin), c.status)
        << c.query;
  }
}

}  // namespace
}  // namespace salon_server_test
