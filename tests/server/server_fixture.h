/*
 * Gives the server tests a server to talk to, its settings, and helpers to send requests and read
 * back what was stored. ServerTest fills settings_ in SetUp; a test may then change them, calls
 * start(), and sends requests through client() or, where the exact bytes matter, through
 * raw_request and its shorthands. StorageTest runs the same cases over each Backend by replacing
 * the database setting before the test body begins.
 */
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "server/database.h"
#include "server/salon_server.h"
#include "tests/platform/scratch_folder.h"
#include "tests/server/postgres.h"

namespace salon_server_test {

inline void write_file(const std::filesystem::path& file, const std::string& text) {
  // An ofstream does not make missing folders, so they are made first.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A socket connected to the server on loopback, or -1.
inline int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Ten seconds without data make recv return -1, which ends the reading loops in raw_request
  // instead of hanging the test.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct RawAnswer {
  int status = 0;    // 0 when no answer came
  std::string head;  // status line and headers
  std::string body;
};

// Sends bytes exactly as given (no client-side encoding or clean-up) and reads the answer.
inline RawAnswer raw_request(int port, const std::string& request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  ssize_t got = 0;
  // False when the peer has closed (0) as well as on an error or timeout (-1), so both loops below
  // stop with whatever has arrived.
  const auto receive = [&] {
    got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got > 0) answer.append(buffer, static_cast<size_t>(got));
    return got > 0;
  };
  // Searches the whole answer each time, since the blank line may be split between two reads.
  while (answer.find("\r\n\r\n") == std::string::npos && receive()) {
  }
  RawAnswer result;
  const auto head_end = answer.find("\r\n\r\n");
  // "HTTP/1.1 404 Not Found"
  if (head_end != std::string::npos && answer.rfind("HTTP/1.", 0) == 0 && answer.size() >= 12) {
    // "HTTP/1.", the minor version and a space fill positions 0 to 8, so the three digits start at
    // 9; the size check above makes sure they are there.
    result.status = std::atoi(answer.substr(9, 3).c_str());
    // The + 2 keeps the line end of the last header, so every line in `head` ends in "\r\n".
    result.head = answer.substr(0, head_end + 2);
    // Found in exactly this spelling or the length counts as 0, and the body is then just what
    // came along with the head. The name, colon and space are 16 characters, and stoul stops at
    // the line end.
    const auto length_at = result.head.find("Content-Length: ");
    const size_t length =
        length_at == std::string::npos ? 0 : std::stoul(result.head.substr(length_at + 16));
    // The blank line takes 4 bytes: with head_end 100 and a length of 5, reading goes on until 109
    // bytes are there.
    while (answer.size() < head_end + 4 + length && receive()) {
    }
    result.body = answer.substr(head_end + 4);
  }
  ::close(fd);
  return result;
}

inline int raw_status(int port, const std::string& request) {
  return raw_request(port, request).status;
}

// `count` headers of `value_size` bytes each, to push a request past the bounds on headers.
inline std::string filler_headers(int count, size_t value_size) {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    // The number keeps the names distinct: (2, 3) gives "x-filler-0: vvv" and "x-filler-1: vvv",
    // each with its line end.
    lines += "x-filler-" + std::to_string(i) + ": " + std::string(value_size, 'v') + "\r\n";
  }
  return lines;
}

// `headers` goes in as it stands, so each line in it must end in "\r\n", as those of
// filler_headers do.
inline int raw_get_status(int port, const std::string& target, const std::string& headers = "") {
  return raw_status(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                              "Connection: close\r\n\r\n");
}

// The oldest of the rows a listing gives (newest first), the named columns as text.
inline std::vector<std::string> oldest(const nlohmann::json& rows,
                                       const std::vector<std::string>& columns) {
  std::vector<std::string> values;
  // back() on an empty array is undefined; an empty result simply fails the caller's comparison.
  if (rows.empty()) return values;
  for (const auto& column : columns) {
    const auto& value = rows.back().at(column);
    // dump() would put quotes around a string, so it serves the other types: the number 7 becomes
    // "7".
    values.push_back(value.is_string() ? value.get<std::string>() : value.dump());
  }
  return values;
}

enum class Backend { sqlite, postgresql };

// GoogleTest puts this into the test's name, so it must be unique and hold no spaces or
// punctuation.
inline std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::sqlite ? "SQLite" : "PostgreSQL";
}

// A server on a free loopback port over a fresh data folder, content folder and database.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.data_dir = root_ / "data";
    settings_.config_dir = root_ / "data" / "configs";
    settings_.database = (root_ / "data" / "salon.db").string();
    settings_.content_dir = root_ / "content";
    // Leaves the choice of port to the system; start() puts the real one into port_.
    settings_.port = 0;
    settings_.threads = 8;
    settings_.beluga_secret = "abc123def456";
    settings_.keycdn_secret = "KEY0123456";
    settings_.admin_token = "test-admin-token";
    // Lies inside the data folder, so this makes both.
    std::filesystem::create_directories(settings_.config_dir);
    std::filesystem::create_directories(settings_.content_dir);
  }

  // TearDown runs ahead of the destructors, so the server is gone before any member of a fixture
  // is.
  void TearDown() override { server_.reset(); }

  // A game the server knows: its general configuration document.
  void add_game(const std::string& key) const {
    write_file(settings_.config_dir / key / "general.json", "{}");
  }

  // A failed ASSERT leaves this function, not the test that called it.
  void start() {
    std::string error;
    server_ = salon_server::SalonServer::create(settings_, error);
    ASSERT_TRUE(server_) << error;
    port_ = server_->start(&error);
    ASSERT_GT(port_, 0) << error;
  }

  // What the database holds, read through a connection of the test's own.
  nlohmann::json stored(std::optional<nlohmann::json> (salon_server::Database::*list)(
      int, std::optional<std::int64_t>)) const {
    std::string error;
    const auto database = salon_server::Database::open(settings_.database, error);
    if (!database) {
      // ASSERT needs a function returning void, so the failure is recorded and an empty array
      // returned.
      ADD_FAILURE() << error;
      return nlohmann::json::array();
    }
    return (database.get()->*list)(1000, std::nullopt).value_or(nlohmann::json::array());
  }
  nlohmann::json stored_reports() const { return stored(&salon_server::Database::reports); }
  nlohmann::json stored_outbox() const { return stored(&salon_server::Database::outbox); }

  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    return client;
  }

  // root_ is set from scratch_, and members are initialised in the order they are declared, so
  // this one must stay first.
  platform::testing::ScratchFolder scratch_;
  const std::filesystem::path& root_ = scratch_.path();
  salon_server::Settings settings_;
  std::unique_ptr<salon_server::SalonServer> server_;
  int port_ = 0;
};

// The same cases over each back-end of the storage.
class StorageTest : public ServerTest, public ::testing::WithParamInterface<Backend> {
 protected:
  void SetUp() override {
    // Has to come first: it sets the SQLite path, which would otherwise overwrite the PostgreSQL
    // URL.
    ServerTest::SetUp();
    if (GetParam() == Backend::postgresql) {
      std::string problem;
      // One PostgreSQL server serves the whole program; the new database for each test keeps their
      // rows apart.
      auto* postgres = Postgres::instance(problem);
      ASSERT_TRUE(postgres) << problem;
      settings_.database = postgres->new_database_url();
    }
  }
};

inline const auto all_backends = ::testing::Values(Backend::sqlite, Backend::postgresql);

}  // namespace salon_server_test
