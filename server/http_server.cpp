#include "server/http_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <future>
#include <iostream>
#include <sstream>
#include <thread>

#include "server/text.h"

namespace salon_server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SslStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t max_target_bytes = 8192;
// After a refusal that closes the connection, what the client is still sending is read and
// dropped for a moment, so that closing does not reset the connection before the client has
// read why.
constexpr auto linger_time = std::chrono::seconds(1);
// How long a stop waits for the answers being written: each of them also ends on its own once
// its client takes nothing for the write time-out.
constexpr auto drain_time = std::chrono::seconds(30);

// What a stop needs to know of the connections: whether answers are still being written.
struct InFlight {
  std::atomic<bool> stopping{false};
  // Requests read whose answers are not yet written out.
  std::atomic<int> answers{0};
};

// A slice of an open file, read from disk as it is sent.
struct FileSliceBody {
  struct value_type {
    std::shared_ptr<const int> fd;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = net::const_buffer;

    template <bool is_request, class Fields>
    writer(const http::header<is_request, Fields>&, const value_type& body) : body_(body) {}

    void init(beast::error_code& error) { error = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& error) {
      error = {};
      if (sent_ == body_.length) return boost::none;
      const auto wanted = std::min<std::uint64_t>(buffer_.size(), body_.length - sent_);
      const auto got =
          ::pread(*body_.fd, buffer_.data(), wanted, static_cast<off_t>(body_.offset + sent_));
      // A file that shrank under us ends the answer early rather than padding it.
      if (got <= 0) {
        error = boost::system::errc::make_error_code(boost::system::errc::io_error);
        return boost::none;
      }
      sent_ += static_cast<std::uint64_t>(got);
      return std::make_pair(const_buffers_type(buffer_.data(), static_cast<std::size_t>(got)),
                            sent_ < body_.length);
    }

   private:
    const value_type& body_;
    std::uint64_t sent_ = 0;
    std::array<char, 64 * 1024> buffer_{};
  };
};

struct ByteRange {
  enum class Kind { whole, part, unsatisfiable } kind = Kind::whole;
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// One range of "bytes=A-B", "bytes=A-" or "bytes=-N" over a file of `size` bytes. A header of
// another form or with several ranges is ignored, as a server may; one that starts at or past
// the end cannot be met.
ByteRange judge_range(const std::optional<std::string>& header, std::uint64_t size) {
  constexpr std::string_view unit = "bytes=";
  if (!header || header->rfind(unit, 0) != 0) return {};
  const std::string_view spec = std::string_view(*header).substr(unit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  const auto first_text = spec.substr(0, dash);
  const auto last_text = spec.substr(dash + 1);
  if (first_text.empty()) {
    const auto suffix = parse_decimal(last_text);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {ByteRange::Kind::unsatisfiable};
    return {ByteRange::Kind::part, size - std::min(*suffix, size), size - 1};
  }
  const auto first = parse_decimal(first_text);
  const auto last =
      last_text.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : parse_decimal(last_text);
  if (!first || !last || *last < *first) return {};
  if (*first >= size) return {ByteRange::Kind::unsatisfiable};
  return {ByteRange::Kind::part, *first, std::min(*last, size - 1)};
}

bool no_body_status(int status) {
  return status == 204 || status == 304 || (status >= 100 && status < 200);
}

}  // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

bool HttpResponse::has_header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (beast::iequals(entry.first, name)) return true;
  }
  return false;
}

void HttpResponse::set_header(std::string name, std::string value) {
  for (auto& entry : headers) {
    if (beast::iequals(entry.first, name)) {
      entry.second = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

struct HttpServer::State {
  State(HttpLimits limits_, Handler handler_, RefusalHandler refusal_)
      : limits(limits_), handler(std::move(handler_)), refusal(std::move(refusal_)) {}

  HttpLimits limits;
  Handler handler;
  RefusalHandler refusal;
  std::optional<net::ssl::context> tls;
  // One event loop per thread, each connection kept on one of them: threads that shared one
  // loop would spend their time contending for its lock.
  std::vector<std::unique_ptr<net::io_context>> loops;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
  std::size_t next_loop = 0;
  std::optional<tcp::acceptor> acceptor;
  std::optional<net::steady_timer> accept_pause;
  std::vector<std::thread> threads;
  InFlight in_flight;

  void accept();
};

namespace {

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Stream stream, const HttpLimits& limits, const HttpServer::Handler& handler,
          const HttpServer::RefusalHandler& refusal, InFlight& in_flight)
      : stream_(std::move(stream)),
        limits_(limits),
        handler_(handler),
        refusal_(refusal),
        in_flight_(in_flight) {}

  void run() {
    if constexpr (std::is_same_v<Stream, SslStream>) {
      lowest().expires_after(std::chrono::seconds(limits_.read_timeout_seconds));
      stream_.async_handshake(net::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (!error) self->read_next();
                              });
    } else {
      read_next();
    }
  }

 private:
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  void read_next() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.max_head_bytes));
    // The whole head has to arrive within the time-out, however it trickles in; between
    // requests a kept-alive connection may first idle for its own while.
    const int seconds =
        limits_.read_timeout_seconds + (served_ > 0 ? limits_.keep_alive_seconds : 0);
    lowest().expires_after(std::chrono::seconds(seconds));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code error, size_t) {
                              self->on_head(error);
                            });
  }

  HttpRequest request_read() const {
    const auto& message = parser_->get();
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.path = request.target.substr(0, request.target.find('?'));
    for (const auto& field : message) {
      request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    return request;
  }

  void on_head(beast::error_code error) {
    if (error == http::error::end_of_stream || error == beast::error::timeout ||
        error == net::error::eof || error == net::error::connection_reset ||
        error == net::error::operation_aborted) {
      return;
    }
    // From here on every path writes an answer.
    ++in_flight_.answers;
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
      refuse(request_read(), 431);
      return;
    }
    // The parser also refuses a Content-Length beside a Transfer-Encoding, and two lengths
    // that differ.
    if (error) {
      refuse(request_read(), 400);
      return;
    }
    const HttpRequest request = request_read();
    const auto& message = parser_->get();
    // Two lengths, even equal ones, a list of them, or any body at all: a proxy in front may
    // have read the request differently, so what follows on this connection cannot be trusted.
    const auto length = message.find(http::field::content_length);
    if (message.count(http::field::content_length) > 1 ||
        (length != message.end() && !is_decimal(length->value())) ||
        message.count(http::field::transfer_encoding) > 0 ||
        parser_->content_length().value_or(0) > 0) {
      refuse(request, 400);
      return;
    }
    if (request.target.size() > max_target_bytes) {
      refuse(request, 414);
      return;
    }
    HttpResponse response;
    try {
      handler_(request, response);
    } catch (const std::exception& exception) {
      std::cerr << "request failed: " << exception.what() << "\n";
      response = HttpResponse{};
      response.status = 500;
      refusal_(request, response);
    }
    ++served_;
    // A server that is stopping says so in the last answer of each connection.
    const bool close =
        !message.keep_alive() || served_ >= limits_.keep_alive_requests || in_flight_.stopping;
    respond(request, std::move(response), close);
  }

  void refuse(const HttpRequest& request, int status) {
    HttpResponse response;
    response.status = status;
    refusal_(request, response);
    respond(request, std::move(response), true);
  }

  template <class Body>
  http::response<Body> message(const HttpResponse& response, bool close) const {
    http::response<Body> out(static_cast<http::status>(response.status), 11);
    for (const auto& [name, value] : response.headers) out.insert(name, value);
    if (!response.content_type.empty()) out.set(http::field::content_type, response.content_type);
    out.keep_alive(!close);
    return out;
  }

  void respond(const HttpRequest& request, HttpResponse response, bool close) {
    const bool head_only = request.method == "HEAD";
    std::shared_ptr<const int> fd;
    ByteRange range;
    std::uint64_t size = response.body.size();
    if (response.file && response.status == 200) {
      const int opened = ::open(response.file->c_str(), O_RDONLY | O_CLOEXEC);
      struct stat info {};
      if (opened >= 0 && ::fstat(opened, &info) == 0) {
        fd = std::shared_ptr<const int>(new int(opened), [](const int* owned) {
          ::close(*owned);
          delete owned;
        });
        size = static_cast<std::uint64_t>(info.st_size);
        range = judge_range(request.header("Range"), size);
        response.set_header("Accept-Ranges", "bytes");
      } else {
        if (opened >= 0) ::close(opened);
        response = HttpResponse{};
        response.status = 404;
        refusal_(request, response);
        size = response.body.size();
      }
    }
    if (range.kind == ByteRange::Kind::unsatisfiable) {
      fd.reset();
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(size));
      refusal_(request, response);
      size = response.body.size();
    } else if (range.kind == ByteRange::Kind::part) {
      response.status = 206;
      response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                               std::to_string(range.last) + "/" +
                                               std::to_string(size));
      size = range.last - range.first + 1;
    }
    log(request, response.status);
    if (head_only || no_body_status(response.status)) {
      auto out = message<http::empty_body>(response, close);
      if (!no_body_status(response.status)) out.content_length(size);
      send(std::move(out), close);
    } else if (fd) {
      auto out = message<FileSliceBody>(response, close);
      out.body() = {fd, range.kind == ByteRange::Kind::part ? range.first : 0, size};
      out.prepare_payload();
      send(std::move(out), close);
    } else {
      auto out = message<http::string_body>(response, close);
      out.body() = std::move(response.body);
      out.prepare_payload();
      send(std::move(out), close);
    }
  }

  static void log(const HttpRequest& request, int status) {
    std::ostringstream line;
    line << (request.method.empty() ? "-" : loggable(request.method, 20)) << " "
         << loggable(request.path, 200) << " " << status << "\n";
    std::cerr << line.str();
  }

  // An answer and what writes it out, kept together until its last byte is sent.
  template <class Body>
  struct Outgoing {
    explicit Outgoing(http::response<Body> out) : message(std::move(out)), serializer(message) {}
    http::response<Body> message;
    http::response_serializer<Body> serializer;
  };

  template <class Body>
  void send(http::response<Body> out, bool close) {
    write_some(std::make_shared<Outgoing<Body>>(std::move(out)), close);
  }

  // The write time-out bounds each piece of the answer, not the whole: a large file reaches a
  // slow client as long as it keeps reading, while one that stops reading is let go.
  template <class Body>
  void write_some(std::shared_ptr<Outgoing<Body>> outgoing, bool close) {
    lowest().expires_after(std::chrono::seconds(limits_.write_timeout_seconds));
    http::async_write_some(
        stream_, outgoing->serializer,
        [self = this->shared_from_this(), outgoing, close](beast::error_code error, size_t) {
          if (!error && !outgoing->serializer.is_done()) {
            self->write_some(outgoing, close);
            return;
          }
          --self->in_flight_.answers;
          if (error) return;
          if (close) {
            self->linger();
          } else {
            self->read_next();
          }
        });
  }

  void linger() {
    beast::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
    lowest().expires_after(linger_time);
    drain();
  }

  void drain() {
    lowest().async_read_some(net::buffer(drained_),
                             [self = this->shared_from_this()](beast::error_code error, size_t) {
                               if (!error) self->drain();
                             });
  }

  Stream stream_;
  const HttpLimits& limits_;
  const HttpServer::Handler& handler_;
  const HttpServer::RefusalHandler& refusal_;
  InFlight& in_flight_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::array<char, 4096> drained_{};
  int served_ = 0;
};

}  // namespace

void HttpServer::State::accept() {
  auto& loop = *loops[next_loop++ % loops.size()];
  acceptor->async_accept(loop, [this, &loop](beast::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted) return;
    if (error) {
      // Out of file descriptors, most likely: wait rather than spin.
      accept_pause->expires_after(std::chrono::milliseconds(50));
      accept_pause->async_wait([this](beast::error_code waited) {
        if (!waited) accept();
      });
      return;
    }
    beast::error_code ignored;
    // Each answer goes out as soon as it is written, not held back for the client's ACK.
    socket.set_option(tcp::no_delay(true), ignored);
    // The connection is served on its own loop's thread from its first byte on.
    const auto serve = [&loop](auto session) { net::post(loop, [session] { session->run(); }); };
    if (tls) {
      serve(std::make_shared<Session<SslStream>>(SslStream(std::move(socket), *tls), limits,
                                                 handler, refusal, in_flight));
    } else {
      serve(std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)),
                                                         limits, handler, refusal, in_flight));
    }
    accept();
  });
}

HttpServer::HttpServer(HttpLimits limits, Handler handler, RefusalHandler refusal)
    : state_(std::make_unique<State>(limits, std::move(handler), std::move(refusal))) {}

HttpServer::~HttpServer() {
  stop();
}

bool HttpServer::use_tls(const std::filesystem::path& cert_file,
                         const std::filesystem::path& key_file, std::string& error) {
  net::ssl::context context(net::ssl::context::tls_server);
  beast::error_code failure;
  context.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                          net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                          net::ssl::context::no_tlsv1_1,
                      failure);
  if (!failure) context.use_certificate_chain_file(cert_file.string(), failure);
  if (!failure) context.use_private_key_file(key_file.string(), net::ssl::context::pem, failure);
  if (failure) {
    error = "cannot use the TLS certificate " + cert_file.string() + " and its key";
    return false;
  }
  state_->tls.emplace(std::move(context));
  return true;
}

std::optional<int> HttpServer::start(const std::string& host, int port, std::string& error) {
  auto& state = *state_;
  for (int i = 0; i < state.limits.threads; ++i) {
    state.loops.push_back(std::make_unique<net::io_context>(1));
    // A loop that has no connection yet must wait for one, not return.
    state.keep_running.push_back(net::make_work_guard(*state.loops.back()));
  }
  auto& first = *state.loops.front();
  beast::error_code failure;
  const auto where = host + ":" + std::to_string(port);
  tcp::resolver resolver(first);
  const auto endpoints =
      resolver.resolve(host, std::to_string(port), tcp::resolver::passive, failure);
  if (failure || endpoints.empty()) {
    error = "cannot listen on " + where + ": " + failure.message();
    return std::nullopt;
  }
  const tcp::endpoint endpoint = *endpoints.begin();
  tcp::acceptor acceptor(first);
  // SO_REUSEADDR only lets a restart bind while old connections linger; a port that another
  // socket listens on stays refused (no SO_REUSEPORT).
  acceptor.open(endpoint.protocol(), failure);
  if (!failure) acceptor.set_option(net::socket_base::reuse_address(true), failure);
  if (!failure) acceptor.bind(endpoint, failure);
  if (!failure) acceptor.listen(net::socket_base::max_listen_connections, failure);
  if (failure) {
    error = "cannot listen on " + where + ": " + failure.message();
    return std::nullopt;
  }
  const int bound = acceptor.local_endpoint().port();
  state.acceptor.emplace(std::move(acceptor));
  state.accept_pause.emplace(first);
  state.accept();
  for (const auto& loop : state.loops) {
    state.threads.emplace_back([&io = *loop] { io.run(); });
  }
  return bound;
}

void HttpServer::stop() {
  auto& state = *state_;
  if (state.loops.empty()) return;
  if (!state.threads.empty()) {
    // No new connections; the answers being written go out whole, each connection closing
    // after its current one, and only then are the loops stopped.
    state.in_flight.stopping = true;
    std::promise<void> closed;
    net::post(*state.loops.front(), [&state, &closed] {
      beast::error_code ignored;
      state.acceptor->close(ignored);
      state.accept_pause->cancel();
      closed.set_value();
    });
    closed.get_future().wait();
    const auto deadline = std::chrono::steady_clock::now() + drain_time;
    while (state.in_flight.answers > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  for (const auto& loop : state.loops) loop->stop();
  for (auto& thread : state.threads) thread.join();
  state.threads.clear();
  // Closing the listener and dropping every pending operation closes each connection too.
  state.acceptor.reset();
  state.accept_pause.reset();
  state.keep_running.clear();
  state.loops.clear();
}

}  // namespace salon_server
