// A raw HTTP request, bytes exactly as a client may send them, to the maker's server running on
// loopback with the demo data; it answers with one well-formed answer or closes, and serves on.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <string>

#include "fuzz/fuzz_target.h"
#include "server/salon_server.h"
#include "tests/platform/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

int start_server() {
  static platform::testing::ScratchFolder data;
  fs::create_directories(data / "content/images");
  std::FILE* file = std::fopen((data / "content/images/icon.png").c_str(), "wb");
  std::fputs("not really a picture", file);
  std::fclose(file);
  salon_server::Settings settings;
  settings.data_dir = data.path();
  settings.port = 0;
  settings.threads = 4;
  settings.config_dir = fs::path(SALON_SERVER_DEMO) / "configs";
  settings.database = data / "salon.db";
  settings.content_dir = data / "content";
  settings.beluga_secret = "abc123def456";
  settings.keycdn_secret = "ABCDE12345";
  settings.admin_token = "fuzz-admin-token";
  // No invitation is ever refused for its rate, so the fuzzer reaches what comes after.
  settings.emailer.per_device = settings.emailer.per_address = 1 << 30;
  // The server logs each request; thousands a second would drown the fuzzer's own lines.
  std::cerr.rdbuf(nullptr);
  std::string error;
  static std::unique_ptr<salon_server::SalonServer> server =
      salon_server::SalonServer::create(settings, error);
  salon_fuzz::require(server != nullptr, "the server is made");
  const int port = server->start();
  salon_fuzz::require(port > 0, "the server listens");
  return port;
}

// The fuzzer's timer signal cuts short the calls that wait; they go on where they stopped.
template <class Call>
auto retried(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// A connect cut short by a signal goes on by itself: wait until it is made or refused.
bool connected(int fd, const sockaddr_in& address) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINTR) return false;
  pollfd waiting{fd, POLLOUT, 0};
  if (retried([&] { return ::poll(&waiting, 1, 10'000); }) <= 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  errno = error;  // the caller's message names it
  return error == 0;
}

int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Each closed connection holds its pair of addresses for a minute; at thousands a second one
  // source address would run out of ports, so the connections come from all of 127.0.0.0/24.
  static std::uint32_t next_source = 0;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + next_source++ % 254);
  ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Well past the server's own read and keep-alive time-outs.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (!connected(fd, address)) {
    std::perror("fuzz: connecting to the server");
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

SALON_FUZZ_TARGET(server) {
  static const int port = start_server();
  const int fd = connect_to(port);
  salon_fuzz::require(fd >= 0, "the server still takes connections");
  for (std::size_t sent = 0; sent < input.size();) {
    const ssize_t put =
        retried([&] { return ::send(fd, input.data() + sent, input.size() - sent, MSG_NOSIGNAL); });
    if (put <= 0) break;
    sent += static_cast<std::size_t>(put);
  }
  // The request ends here, as a client that sends no more and waits would end it.
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[16 * 1024];
  ssize_t got = 0;
  while ((got = retried([&] { return ::recv(fd, buffer, sizeof buffer, 0); })) > 0)
    answer.append(buffer, static_cast<std::size_t>(got));
  const bool timed_out = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(fd);
  salon_fuzz::require(!timed_out, "the server answers or closes within its time-outs");
  if (answer.empty()) return;
  salon_fuzz::require(answer.starts_with("HTTP/1.1 ") && answer.size() >= 12 &&
                          std::isdigit(static_cast<unsigned char>(answer[9])),
                      "an answer starts with a status line");
}
