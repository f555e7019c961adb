#include "server/salon_server.h"

#include <httplib.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "server/cdn_tokens.h"
#include "server/config_documents.h"
#include "server/content_store.h"
#include "server/database.h"
#include "server/invitation_mail.h"
#include "server/mail_relay.h"
#include "server/text.h"
#include "server/unix_time.h"

namespace salon_server {
namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;

constexpr const char* beluga_root = "/games/lumora_store/";
constexpr const char* keycdn_root = "/lumora_store/";
constexpr const char* config_path = "/api/config";
constexpr size_t id_header_limit = 128;

std::string json_text(const nlohmann::json& value) {
  // Stored reports may hold any bytes; a broken UTF-8 sequence must not fail the whole answer.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The game takes any body of a configuration answer as its configuration, whatever the status,
// so the configuration's refusals carry none; everywhere else they say why in JSON.
void answer_error(const Request& req, Response& res, int status, const std::string& message) {
  res.status = status;
  if (req.path == config_path) return;
  res.set_content(json_text({{"error", message}}), "application/json");
}

// Every answer of the API and the admin view, refusals of the HTTP library's own included.
void set_no_cache(const Request& req, Response& res) {
  const bool api = req.path.rfind("/api/", 0) == 0 || req.path.rfind("/admin/", 0) == 0;
  if (!api || res.has_header("Cache-Control")) return;
  res.set_header("Cache-Control", "no-cache, no-store, must-revalidate");
  res.set_header("Pragma", "no-cache");
  res.set_header("Expires", "Sat, 12 Oct 2005 05:00:00 GMT");
}

std::optional<std::string> header(const Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  return req.get_header_value(name);
}

// What goes to the log of a request path: the part before the query (which may hold tokens),
// without control bytes that could forge log lines.
std::string loggable_path(const std::string& target) {
  std::string path = target.substr(0, std::min(target.find('?'), size_t{200}));
  for (char& c : path) {
    if (has_control_char(std::string_view(&c, 1))) c = '?';
  }
  return path;
}

// A query value as it was sent, split on the first '=' and percent-decoded; the library's own
// parsing loses what follows a second '=' and turns '+' into a blank, which would bend tokens.
std::string query_value(const std::string& target, std::string_view name) {
  const auto start = target.find('?');
  if (start == std::string::npos) return {};
  std::string_view query(target);
  query.remove_prefix(start + 1);
  while (!query.empty()) {
    const auto end = std::min(query.find('&'), query.size());
    const auto pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) != name) continue;
    return equals == std::string_view::npos
               ? std::string()
               : percent_decode(pair.substr(equals + 1)).value_or(std::string());
  }
  return {};
}

bool etag_matches(const std::string& if_none_match, const std::string& etag) {
  std::istringstream list(if_none_match);
  std::string candidate;
  while (std::getline(list, candidate, ',')) {
    const auto first = candidate.find_first_not_of(" \t");
    const auto last = candidate.find_last_not_of(" \t");
    if (first == std::string::npos) continue;
    candidate = candidate.substr(first, last - first + 1);
    if (candidate.rfind("W/", 0) == 0) candidate.erase(0, 2);
    if (candidate == "*" || candidate == etag) return true;
  }
  return false;
}

// The error report's URL-encoded fields, which arrive decoded and may hold any byte: a stack
// trace has its line breaks.
bool is_report_text(const std::string& header_name) {
  static const std::set<std::string> names{"req_game_version", "req_error_message",
                                           "req_stack_trace", "req_extra_data"};
  return names.contains(to_lower(header_name));
}

std::string reason(int status) {
  switch (status) {
    case 404:
      return "no such path";
    case 413:
      return "the request is too large";
    case 414:
      return "the address is too long";
    default:
      return "the request could not be handled";
  }
}

bool zero_length(const std::string& content_length) {
  return is_decimal(content_length) && content_length.find_first_not_of('0') == std::string::npos;
}

std::optional<int> parse_count(const Request& req, const char* name, int fallback, int max) {
  if (!req.has_param(name)) return fallback;
  const auto text = req.get_param_value(name);
  if (!is_decimal(text) || text.size() > 9) return std::nullopt;
  const int value = std::stoi(text);
  if (value < 1 || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::unique_ptr<SalonServer> SalonServer::create(Settings settings, std::string& error) {
  std::unique_ptr<SalonServer> server(new SalonServer(std::move(settings)));
  server->database_ = Database::open(server->settings_.database, error);
  if (!server->database_) return nullptr;
  const auto& tls_cert = server->settings_.tls_cert_file;
  if (!tls_cert.empty()) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto https = std::make_unique<httplib::SSLServer>(tls_cert.c_str(),
                                                      server->settings_.tls_key_file.c_str());
    if (!https->is_valid()) {
      error = "cannot use the TLS certificate " + tls_cert.string() + " and its key";
      return nullptr;
    }
    server->http_ = std::move(https);
#else
    error = "this server was built without TLS support; leave the certificate and key unset";
    return nullptr;
#endif
  } else {
    server->http_ = std::make_unique<httplib::Server>();
  }
  server->configs_ = std::make_unique<ConfigDocuments>(server->settings_.config_dir);
  if (!server->settings_.content_dir.empty()) {
    server->content_ = std::make_unique<ContentStore>(server->settings_.content_dir);
  }
  if (!server->settings_.smtp.url.empty()) {
    server->relay_ = std::make_unique<MailRelay>(*server->database_, server->settings_.smtp,
                                                 server->settings_.emailer.download_link);
  }
  server->add_routes();
  return server;
}

SalonServer::SalonServer(Settings settings) : settings_(std::move(settings)) {}

SalonServer::~SalonServer() {
  stop();
}

int SalonServer::start() {
  const int port = settings_.port == 0 ? http_->bind_to_any_port(settings_.host)
                   : http_->bind_to_port(settings_.host, settings_.port) ? settings_.port
                                                                         : -1;
  if (port < 0) return -1;
  listen_ended_ = false;
  thread_ = std::thread([this] {
    http_->listen_after_bind();
    listen_ended_ = true;
  });
  // The library ignores a stop until its accept loop runs, and gives no signal when it does;
  // returning before then would let a prompt stop() wait forever for the thread.
  while (!http_->is_running()) {
    if (listen_ended_) {
      thread_.join();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return port;
}

void SalonServer::stop() {
  if (!thread_.joinable()) return;
  http_->stop();
  thread_.join();
}

void SalonServer::add_routes() {
  auto& http = *http_;
  const int threads = settings_.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(64 * 1024);
  http.set_read_timeout(settings_.read_timeout_seconds);
  http.set_write_timeout(settings_.write_timeout_seconds);
  http.set_keep_alive_timeout(settings_.keep_alive_seconds);
  http.set_keep_alive_max_count(static_cast<size_t>(settings_.keep_alive_requests));

  http.set_logger([](const Request& req, const Response& res) {
    std::ostringstream line;
    line << (req.method.empty() ? "-" : req.method) << " " << loggable_path(req.target) << " "
         << res.status << "\n";
    std::cerr << line.str();
  });

  http.set_exception_handler([](const Request& req, Response& res, std::exception_ptr) {
    answer_error(req, res, 500, "internal error");
  });

  // Fills in a reason for the errors that carry none, such as those the HTTP library raises
  // before any handler runs.
  http.set_error_handler(
      httplib::Server::HandlerWithResponse([](const Request& req, Response& res) {
        set_no_cache(req, res);
        if (!res.body.empty()) return HandlerResponse::Unhandled;
        answer_error(req, res, res.status, reason(res.status));
        return HandlerResponse::Handled;
      }));

  http.set_pre_routing_handler([this](const Request& req, Response& res) {
    set_no_cache(req, res);
    // The HTTP library adds both ends' addresses as headers of its own; those are not counted.
    static const std::set<std::string> added_by_library = {"REMOTE_ADDR", "REMOTE_PORT",
                                                           "LOCAL_ADDR", "LOCAL_PORT"};
    size_t sent = 0;
    size_t total = 0;
    for (const auto& [name, value] : req.headers) {
      if (added_by_library.count(name)) continue;
      ++sent;
      total += name.size() + value.size();
    }
    if (sent > static_cast<size_t>(settings_.max_header_count) ||
        total > settings_.max_header_total_bytes) {
      answer_error(req, res, 431, "the headers are too many or too large altogether");
      return HandlerResponse::Handled;
    }
    for (const auto& [name, value] : req.headers) {
      if (!is_report_text(name) &&
          value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        answer_error(req, res, 400, "header " + loggable_path(name) + " holds a line break or NUL");
        return HandlerResponse::Handled;
      }
      if (value.size() > settings_.max_header_bytes) {
        answer_error(req, res, 431, "header " + loggable_path(name) + " is too large");
        return HandlerResponse::Handled;
      }
    }
    // No request of the game has a body; one that comes anyway is not read.
    if ((req.has_header("Content-Length") &&
         !zero_length(req.get_header_value("Content-Length"))) ||
        req.has_header("Transfer-Encoding")) {
      answer_error(req, res, 400, "this server takes no request body");
      return HandlerResponse::Handled;
    }
    return HandlerResponse::Unhandled;
  });

  http.Get(config_path, [this](const Request& req, Response& res) {
    const auto game_key = header(req, "req_game_key");
    if (!game_key) {
      answer_error(req, res, 400, "missing header req_game_key");
      return;
    }
    auto choice = configs_->choose(*game_key, header(req, "req_store").value_or(""),
                                   header(req, "req_build").value_or(""));
    switch (choice.outcome) {
      case ConfigDocuments::Choice::Outcome::unknown_game:
        answer_error(req, res, 404, "unknown game key");
        return;
      case ConfigDocuments::Choice::Outcome::broken:
        std::cerr << "configuration: " << choice.problem << "\n";
        answer_error(req, res, 500, "configuration unavailable");
        return;
      case ConfigDocuments::Choice::Outcome::found:
        res.set_content(json_text(choice.document), "application/json");
        return;
    }
  });

  // Taken as a content-reader handler, which runs before any body is read: a POST without a
  // Content-Length has no body, but a plain handler would wait for one until the time-out.
  http.Post("/api/submit_error", [this](const Request& req, Response& res,
                                        const httplib::ContentReader&) {
    const auto game_key = header(req, "req_game_key");
    if (!game_key || !ConfigDocuments::is_game_key(*game_key)) {
      answer_error(req, res, 400, "header req_game_key is missing or not a game key");
      return;
    }
    // Only the maker's own games report here; reports under made-up keys could fill the disk.
    if (!configs_->has_game(*game_key)) {
      answer_error(req, res, 404, "unknown game key");
      return;
    }
    if (!req.has_header("req_error_message")) {
      answer_error(req, res, 400, "missing header req_error_message");
      return;
    }
    // The HTTP library hands header values over percent-decoded already; decoding once more
    // would turn a reported "%25" into something else.
    const ErrorReport report{
        *game_key, header(req, "req_game_version").value_or(""), *header(req, "req_error_message"),
        header(req, "req_stack_trace").value_or(""), header(req, "req_extra_data").value_or("")};
    if (!database_->add_report(report, unix_now())) {
      answer_error(req, res, 500, "the report could not be stored");
      return;
    }
    res.status = 204;
  });

  http.Get("/api/emailer", [this](const Request& req, Response& res) {
    const auto address = header(req, "req_email_address");
    if (!address) {
      answer_error(req, res, 400, "missing header req_email_address");
      return;
    }
    if (const auto problem = address_problem(*address)) {
      answer_error(req, res, 400, *problem);
      return;
    }
    Invitation invitation;
    invitation.address = *address;
    invitation.device_id = header(req, "req_device_id").value_or("");
    if (invitation.device_id.empty() || invitation.device_id.size() > id_header_limit ||
        has_control_char(invitation.device_id)) {
      answer_error(req, res, 400, "header req_device_id is missing or malformed");
      return;
    }
    // Sent without a game key when the build has none for its store.
    invitation.game_key = header(req, "req_game_key").value_or("");
    if (!invitation.game_key.empty() && !ConfigDocuments::is_game_key(invitation.game_key)) {
      answer_error(req, res, 400, "header req_game_key is not a game key");
      return;
    }
    const std::array<std::pair<const char*, std::string*>, 3> labels{{
        {"req_game_version", &invitation.game_version},
        {"req_store", &invitation.store},
        {"req_build", &invitation.build},
    }};
    for (const auto& [name, field] : labels) {
      *field = header(req, name).value_or("");
      if (field->size() > id_header_limit || has_control_char(*field)) {
        answer_error(req, res, 400, std::string("header ") + name + " is malformed");
        return;
      }
    }
    const auto& limits = settings_.emailer;
    switch (database_->queue_invitation(
        invitation, {limits.window_seconds, limits.per_device, limits.per_address}, unix_now())) {
      case QueueResult::queued:
        if (relay_) relay_->wake();
        res.status = 202;
        res.set_content(json_text({{"status", "queued"}}), "application/json");
        return;
      case QueueResult::device_limit:
        answer_error(req, res, 429,
                     "Too many invitations from this device; please try again later.");
        return;
      case QueueResult::address_limit:
        answer_error(req, res, 429,
                     "Too many invitations to this address; please try again later.");
        return;
      case QueueResult::failed:
        answer_error(req, res, 500, "the invitation could not be stored");
        return;
    }
  });

  const auto admin = [this](auto list) {
    return [this, list](const Request& req, Response& res) {
      const auto given = header(req, "Authorization").value_or("");
      if (settings_.admin_token.empty() ||
          !equal_in_constant_time(given, "Bearer " + settings_.admin_token)) {
        res.set_header("WWW-Authenticate", "Bearer");
        answer_error(req, res, 401, "an admin token is needed");
        return;
      }
      const auto limit = parse_count(req, "limit", 100, 1000);
      const auto before = parse_count(req, "before", 1, 2000000000);
      if (!limit || !before) {
        answer_error(req, res, 400, "limit must be 1 to 1000 and before a positive id");
        return;
      }
      const auto rows = (database_.get()->*list)(
          *limit, req.has_param("before") ? std::optional<std::int64_t>(*before) : std::nullopt);
      if (!rows) {
        answer_error(req, res, 500, "the database could not be read");
        return;
      }
      res.set_content(json_text(*rows), "application/json");
    };
  };
  http.Get("/admin/errors", admin(&Database::reports));
  http.Get("/admin/outbox", admin(&Database::outbox));

  // The content storage under its three names: the two CDNs with their signed links, and the
  // file host without.
  using Check = std::function<TokenVerdict(const Request&, const std::string& path)>;
  const auto content = [this](std::string root, Check check) {
    return [this, root, check](const Request& req, Response& res) {
      const std::string raw_path = req.target.substr(0, req.target.find('?'));
      if (!content_ || raw_path.rfind(root, 0) != 0) {
        answer_error(req, res, 404, "no such file");
        return;
      }
      // The link is judged before the file is looked for, so a request without a valid link
      // learns nothing about which files exist and cannot make the server hash them.
      if (check) {
        switch (check(req, raw_path)) {
          case TokenVerdict::valid:
            break;
          case TokenVerdict::malformed:
            answer_error(req, res, 400, "the link's expiry is missing or not a number");
            return;
          case TokenVerdict::wrong:
            answer_error(req, res, 403, "the link's token is not valid");
            return;
          case TokenVerdict::expired:
            answer_error(req, res, 410, "the link has expired");
            return;
        }
      }
      const auto file = content_->locate(std::string_view(raw_path).substr(root.size()));
      const auto etag = file ? content_->etag(*file) : std::nullopt;
      std::error_code error;
      const auto size = file ? std::filesystem::file_size(*file, error) : 0;
      if (!file || !etag || error) {
        answer_error(req, res, 404, "no such file");
        return;
      }
      res.set_header("ETag", *etag);
      if (etag_matches(req.get_header_value("If-None-Match"), *etag)) {
        res.status = 304;
        return;
      }
      auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
      auto buffer = std::make_shared<std::vector<char>>(64 * 1024);
      res.set_content_provider(
          size, ContentStore::content_type(*file),
          [stream, buffer](size_t offset, size_t length, httplib::DataSink& sink) {
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer->data(),
                         static_cast<std::streamsize>(std::min(length, buffer->size())));
            const auto got = stream->gcount();
            // A file that shrank under us ends the answer early rather than padding it.
            if (got <= 0) return false;
            sink.write(buffer->data(), static_cast<size_t>(got));
            return true;
          });
    };
  };
  const auto token_check = [](const std::string& secret, auto verify, const char* expiry_name) {
    return Check([secret, verify, expiry_name](const Request& req, const std::string& path) {
      if (secret.empty()) return TokenVerdict::wrong;
      return verify(path, query_value(req.target, expiry_name), query_value(req.target, "token"),
                    secret, unix_now());
    });
  };
  const std::string file_host_root = settings_.file_host_prefix + beluga_root;
  http.Get(
      std::string(beluga_root) + ".*",
      content(beluga_root, token_check(settings_.beluga_secret, check_beluga_token, "expires")));
  http.Get(
      std::string(keycdn_root) + ".*",
      content(keycdn_root, token_check(settings_.keycdn_secret, check_keycdn_token, "expire")));
  http.Get(file_host_root + ".*", content(file_host_root, nullptr));
}

}  // namespace salon_server
