/*
 * Wires the HTTP endpoints together and decides how a request is answered. create() opens the
 * database, sets up the HTTP layer with optional TLS, builds the helpers the settings ask for and
 * fills the route table; start() then binds the port. A request goes through handle(), which sets
 * the cache headers, checks the header limits and picks a route, whose lambda fills the response
 * or refuses through answer_error(). The lambdas reach the configurations, database, content store
 * and relay through the server object, so the table is filled before start() and only read
 * afterwards.
 */
#include "server/salon_server.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "server/cdn_tokens.h"
#include "server/config_documents.h"
#include "server/content_store.h"
#include "server/database.h"
#include "server/http_server.h"
#include "server/invitation_mail.h"
#include "server/mail_relay.h"
#include "server/text.h"
#include "server/unix_time.h"

namespace salon_server {
namespace {

using Request = HttpRequest;
using Response = HttpResponse;

// The trailing '/' makes this root and the next match as prefixes in handle(); without it only the
// bare folder path would match.
constexpr const char* beluga_root = "/games/lumora_store/";
constexpr const char* keycdn_root = "/lumora_store/";
constexpr const char* config_path = "/api/config";
// Largest size in bytes, 128 itself included, that the invitation route takes for the device id,
// version, store and build.
constexpr size_t id_header_limit = 128;
// Room for the request line and the separators beside the header bound, in what is read.
constexpr size_t max_request_line_bytes = 16 * 1024;

std::string json_text(const nlohmann::json& value) {
  // Stored reports may hold any bytes; a broken UTF-8 sequence must not fail the whole answer.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The game takes any body of a configuration answer as its configuration, whatever the status,
// so the configuration's refusals carry none; everywhere else they say why in JSON.
void answer_error(const Request& req, Response& res, int status, const std::string& message) {
  res.status = status;
  // The status is set before this return, so a refused configuration request keeps its code: an
  // unknown key gives a bare 404 there, but a 404 with a JSON message on /api/submit_error.
  if (req.path == config_path) return;
  res.content_type = "application/json";
  res.body = json_text({{"error", message}});
}

// Every answer of the API and the admin view, refusals of the HTTP layer's own included.
void set_no_cache(const Request& req, Response& res) {
  // rfind with start 0 can match at the very beginning only, so this is a starts-with test that
  // does not search the rest of the path.
  const bool api = req.path.rfind("/api/", 0) == 0 || req.path.rfind("/admin/", 0) == 0;
  // An answer that already has a Cache-Control header is left alone, so a second pass over the
  // same answer changes nothing.
  if (!api || res.has_header("Cache-Control")) return;
  res.set_header("Cache-Control", "no-cache, no-store, must-revalidate");
  res.set_header("Pragma", "no-cache");
  res.set_header("Expires", "Sat, 12 Oct 2005 05:00:00 GMT");
}

// A query value as it was sent, split on the first '=' and percent-decoded; nothing when the
// name is absent. Splitting on a later '=' or reading '+' as a blank would bend tokens.
std::optional<std::string> query_value(const std::string& target, std::string_view name) {
  const auto start = target.find('?');
  if (start == std::string::npos) return std::nullopt;
  std::string_view query(target);
  query.remove_prefix(start + 1);
  // Each turn takes one pair off the front; the two min() calls cover the last pair, where no '&'
  // follows and find gives npos. For "?expire=9&token=a=b" and the name token, the first turn
  // drops "expire=9" and the second splits "token=a=b" at its first '=' and returns "a=b".
  while (!query.empty()) {
    const auto end = std::min(query.find('&'), query.size());
    const auto pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const auto equals = pair.find('=');
    // Without '=' in the pair, equals is npos and substr gives the whole pair, so "?token" still
    // matches the name. When a name is repeated, its first pair wins.
    if (pair.substr(0, equals) != name) continue;
    // A bare name or a badly encoded value gives an empty string, not nothing, so the name still
    // counts as present. query_count() depends on that difference; token_check treats both alike.
    return equals == std::string_view::npos
               ? std::string()
               : percent_decode(pair.substr(equals + 1)).value_or(std::string());
  }
  return std::nullopt;
}

// Ignores the weak mark on the client's side and takes "*" as a match for whatever the file is.
// With W/"a", "b" sent and "b" as the current tag, the first item is stripped to "a" and fails,
// the second matches. An empty header yields no items and so no match.
bool etag_matches(const std::string& if_none_match, const std::string& etag) {
  std::istringstream list(if_none_match);
  std::string candidate;
  while (std::getline(list, candidate, ',')) {
    const auto first = candidate.find_first_not_of(" \t");
    const auto last = candidate.find_last_not_of(" \t");
    // A blank item, as between two commas, has to be skipped before substr, which throws when its
    // start is npos.
    if (first == std::string::npos) continue;
    candidate = candidate.substr(first, last - first + 1);
    if (candidate.rfind("W/", 0) == 0) candidate.erase(0, 2);
    if (candidate == "*" || candidate == etag) return true;
  }
  return false;
}

// The error report's fields arrive URL-encoded and may hold any byte once decoded: a stack
// trace has its line breaks, a message may hold a NUL. A field that is not well encoded is
// kept as it came.
std::string report_field(const Request& req, const char* name) {
  // An absent header becomes an empty field, so it is up to the route to insist on the ones it
  // needs.
  const auto sent = req.header(name).value_or("");
  return percent_decode(sent).value_or(sent);
}

// Wording for refusals without a message of their own: those the HTTP layer makes itself, and the
// 404 and 405 of handle().
std::string reason(int status) {
  switch (status) {
    case 400:
      return "the request is malformed";
    case 404:
      return "no such path";
    case 405:
      return "this path does not take that method";
    case 414:
      return "the address is too long";
    case 416:
      return "the range lies past the end of the file";
    case 431:
      return "the headers are too many or too large altogether";
    default:
      return "the request could not be handled";
  }
}

// Nothing when the query holds no such name; a number from 1 to `max` when it holds one.
std::optional<std::optional<std::int64_t>> query_count(const Request& req, const char* name,
                                                       std::int64_t max) {
  // The two levels of optional carry three results. An absent name gives a filled outer level
  // around an empty inner one, a usable number fills both, and an unusable value leaves the outer
  // one empty, which the admin routes turn into a 400.
  const auto text = query_value(req.target, name);
  if (!text) return std::optional<std::int64_t>();
  const auto value = parse_decimal(*text);
  // The bound is checked while the value is still unsigned, so the cast to a signed number below
  // cannot overflow.
  if (!value || *value < 1 || *value > static_cast<std::uint64_t>(max)) return std::nullopt;
  return std::optional<std::int64_t>(static_cast<std::int64_t>(*value));
}

}  // namespace

std::unique_ptr<SalonServer> SalonServer::create(Settings settings, std::string& error) {
  std::unique_ptr<SalonServer> server(new SalonServer(std::move(settings)));
  // The parameter was moved from in the line above, so everything below has to read the server's
  // own copy.
  const auto& s = server->settings_;
  server->database_ = Database::open(s.database, error);
  if (!server->database_) return nullptr;
  // The layer may read more than the header bound: with max_header_total_bytes at 1024 it is given
  // 1024 + 16384 = 17408 bytes. The first callback holds a raw pointer, which works because the
  // server lives on the heap, cannot be copied and owns the HTTP layer. The second callback words
  // the layer's own refusals, whose status is already set.
  server->http_ = std::make_unique<HttpServer>(
      HttpLimits{s.threads, s.max_header_total_bytes + max_request_line_bytes,
                 s.read_timeout_seconds, s.write_timeout_seconds, s.keep_alive_seconds,
                 s.keep_alive_requests},
      [raw = server.get()](const Request& req, Response& res) { raw->handle(req, res); },
      [](const Request& req, Response& res) {
        set_no_cache(req, res);
        answer_error(req, res, res.status, reason(res.status));
      });
  // The certificate path alone switches HTTPS on; load_settings() lets it through only together
  // with a key path.
  if (!s.tls_cert_file.empty() && !server->http_->use_tls(s.tls_cert_file, s.tls_key_file, error)) {
    return nullptr;
  }
  server->configs_ = std::make_unique<ConfigDocuments>(s.config_dir);
  // content_ and relay_ stay null when their settings are empty, yet their routes are added all
  // the same: content requests then get 404, and invitations are still queued with no relay to
  // wake.
  if (!s.content_dir.empty()) server->content_ = std::make_unique<ContentStore>(s.content_dir);
  if (!s.smtp.url.empty()) {
    // The relay is given a reference to the database. Members are destroyed in reverse order of
    // declaration, so relay_, declared after database_, goes first; keep that order in the class.
    server->relay_ =
        std::make_unique<MailRelay>(*server->database_, s.smtp, s.emailer.download_link);
  }
  server->add_routes();
  return server;
}

SalonServer::SalonServer(Settings settings) : settings_(std::move(settings)) {}

SalonServer::~SalonServer() {
  stop();
}

int SalonServer::start(std::string* error) {
  // The reason goes through a local string because the caller may pass no error pointer.
  std::string problem;
  const auto port = http_->start(settings_.host, settings_.port, problem);
  if (!port && error) *error = problem;
  return port.value_or(-1);
}

void SalonServer::stop() {
  http_->stop();
}

// Runs on the HTTP layer's threads, so it is const and reads settings_ and routes_ without a lock;
// nothing changes them once create() has returned.
void SalonServer::handle(const Request& req, Response& res) const {
  set_no_cache(req, res);
  if (req.headers.size() > static_cast<size_t>(settings_.max_header_count)) {
    answer_error(req, res, 431, "the headers are too many or too large altogether");
    return;
  }
  size_t total = 0;
  // The sum takes names and values but not the separators: "Host" with "example.org" adds 4 + 11 =
  // 15. One oversized value is refused at once and named, while the sum is judged after the loop.
  // Values exactly at a limit pass.
  for (const auto& [name, value] : req.headers) {
    total += name.size() + value.size();
    if (value.size() > settings_.max_header_bytes) {
      answer_error(req, res, 431, "header " + loggable(name, 64) + " is too large");
      return;
    }
  }
  if (total > settings_.max_header_total_bytes) {
    answer_error(req, res, 431, "the headers are too many or too large altogether");
    return;
  }
  const Route* on_path = nullptr;
  for (const auto& route : routes_) {
    // A request for /lumora_store/a.bin matches the route /lumora_store/, while /api/config/ does
    // not match /api/config, which has to be equal as a whole.
    const bool matches =
        route.path.back() == '/' ? req.path.rfind(route.path, 0) == 0 : req.path == route.path;
    if (!matches) continue;
    // A path match with the wrong method does not end the search, since a later route could still
    // take it. Remembering it makes the answer a 405 with an Allow header instead of a 404.
    on_path = &route;
    if (req.method == route.method || (req.method == "HEAD" && route.method == "GET")) {
      route.handle(req, res);
      return;
    }
  }
  if (on_path) {
    res.set_header("Allow", on_path->method == "GET" ? "GET, HEAD" : on_path->method);
    answer_error(req, res, 405, reason(405));
    return;
  }
  answer_error(req, res, 404, reason(404));
}

// Called once, by create(), after the members are set up. The lambdas capture this and look at the
// members when a request arrives. handle() runs the first route that fits both path and method, so
// the order here decides between overlapping prefixes.
void SalonServer::add_routes() {
  routes_.push_back({"GET", config_path, [this](const Request& req, Response& res) {
                       const auto game_key = req.header("req_game_key");
                       if (!game_key) {
                         answer_error(req, res, 400, "missing header req_game_key");
                         return;
                       }
                       // Store and build may be missing and are then passed as empty strings; the
                       // game key alone is required.
                       auto choice =
                           configs_->choose(*game_key, req.header("req_store").value_or(""),
                                            req.header("req_build").value_or(""));
                       switch (choice.outcome) {
                         case ConfigDocuments::Choice::Outcome::unknown_game:
                           answer_error(req, res, 404, "unknown game key");
                           return;
                         case ConfigDocuments::Choice::Outcome::broken:
                           // The cause goes to standard error only, because answer_error() drops
                           // its message on this path.
                           std::cerr << "configuration: " << choice.problem << "\n";
                           answer_error(req, res, 500, "configuration unavailable");
                           return;
                         case ConfigDocuments::Choice::Outcome::found:
                           res.content_type = "application/json";
                           res.body = std::move(choice.text);
                           return;
                       }
                     }});

  routes_.push_back({"POST", "/api/submit_error", [this](const Request& req, Response& res) {
                       const auto game_key = req.header("req_game_key");
                       // The key's form is checked before it is looked up, and the report is
                       // written last, so a refused request stores nothing.
                       if (!game_key || !ConfigDocuments::is_game_key(*game_key)) {
                         answer_error(req, res, 400,
                                      "header req_game_key is missing or not a game key");
                         return;
                       }
                       // Only the maker's own games report here; reports under made-up keys could
                       // fill the disk.
                       if (!configs_->has_game(*game_key)) {
                         answer_error(req, res, 404, "unknown game key");
                         return;
                       }
                       // Only the message has to be present; the version, stack trace and extra
                       // data may be missing and are then stored as empty strings.
                       if (!req.header("req_error_message")) {
                         answer_error(req, res, 400, "missing header req_error_message");
                         return;
                       }
                       const ErrorReport report{*game_key, report_field(req, "req_game_version"),
                                                report_field(req, "req_error_message"),
                                                report_field(req, "req_stack_trace"),
                                                report_field(req, "req_extra_data")};
                       if (!database_->add_report(report, unix_now())) {
                         answer_error(req, res, 500, "the report could not be stored");
                         return;
                       }
                       res.status = 204;
                     }});

  // Puts an invitation in the database's queue and leaves sending to the relay. The address,
  // device id, game key and labels are checked before queue_invitation(), so a malformed request
  // is not stored and does not reach the limits.
  routes_.push_back(
      {"GET", "/api/emailer", [this](const Request& req, Response& res) {
         const auto address = req.header("req_email_address");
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
         invitation.device_id = req.header("req_device_id").value_or("");
         if (invitation.device_id.empty() || invitation.device_id.size() > id_header_limit ||
             has_control_char(invitation.device_id)) {
           answer_error(req, res, 400, "header req_device_id is missing or malformed");
           return;
         }
         // Sent without a game key when the build has none for its store.
         invitation.game_key = req.header("req_game_key").value_or("");
         if (!invitation.game_key.empty() && !ConfigDocuments::is_game_key(invitation.game_key)) {
           answer_error(req, res, 400, "header req_game_key is not a game key");
           return;
         }
         // Pairs each header with the field it fills, so one loop applies the same bound to all
         // three. A missing header becomes an empty string and passes, unlike the device id above.
         const std::array<std::pair<const char*, std::string*>, 3> labels{{
             {"req_game_version", &invitation.game_version},
             {"req_store", &invitation.store},
             {"req_build", &invitation.build},
         }};
         for (const auto& [name, field] : labels) {
           *field = req.header(name).value_or("");
           if (field->size() > id_header_limit || has_control_char(*field)) {
             answer_error(req, res, 400, std::string("header ") + name + " is malformed");
             return;
           }
         }
         const auto& limits = settings_.emailer;
         switch (database_->queue_invitation(
             invitation, {limits.window_seconds, limits.per_device, limits.per_address},
             unix_now())) {
           case QueueResult::queued:
             // Woken only once the invitation is stored, so the relay can find it. The status is
             // 202 because the mail has been accepted but not yet sent.
             if (relay_) relay_->wake();
             res.status = 202;
             res.content_type = "application/json";
             res.body = json_text({{"status", "queued"}});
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
       }});

  // Makes the handler for one listing. list is a pointer to a Database member function, which lets
  // both admin routes share the token check, the paging and the error answers.
  const auto admin = [this](auto list) {
    return [this, list](const Request& req, Response& res) {
      const auto given = req.header("Authorization").value_or("");
      // An empty admin token closes the view altogether. Without this test the expected header
      // would be just "Bearer ", and a request sending that would match.
      if (settings_.admin_token.empty() ||
          !equal_in_constant_time(given, "Bearer " + settings_.admin_token)) {
        res.set_header("WWW-Authenticate", "Bearer");
        answer_error(req, res, 401, "an admin token is needed");
        return;
      }
      const auto limit = query_count(req, "limit", 1000);
      const auto before = query_count(req, "before", INT64_MAX);
      // Only the outer level is tested, so missing names pass: "limit=1000" is taken, "limit=1001"
      // gives 400, and no limit at all means 100 below.
      if (!limit || !before) {
        answer_error(req, res, 400, "limit must be 1 to 1000 and before a positive id");
        return;
      }
      // Uses the raw pointer because unique_ptr has no ->* operator. before is handed on as an
      // optional, empty when the query does not name it.
      const auto rows = (database_.get()->*list)(static_cast<int>(limit->value_or(100)), *before);
      if (!rows) {
        answer_error(req, res, 500, "the database could not be read");
        return;
      }
      res.content_type = "application/json";
      res.body = json_text(*rows);
    };
  };
  routes_.push_back({"GET", "/admin/errors", admin(&Database::reports)});
  routes_.push_back({"GET", "/admin/outbox", admin(&Database::outbox)});

  // The content storage under its three names: the two CDNs with their signed links, and the
  // file host without.
  using Check = std::function<TokenVerdict(const Request&)>;
  // Makes the handler for one root. root and check are captured by value because the handler
  // outlives this call. An empty check, as the file host has, skips the judging of the link.
  const auto content = [this](std::string root, Check check) {
    return [this, root, check](const Request& req, Response& res) {
      if (!content_) {
        answer_error(req, res, 404, "no such file");
        return;
      }
      // The link is judged before the file is looked for, so a request without a valid link
      // learns nothing about which files exist and cannot make the server hash them.
      if (check) {
        switch (check(req)) {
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
      // handle() has already matched the root, so substr cannot start past the end. With the root
      // /lumora_store/, the path /lumora_store/a/b.bin is looked up as a/b.bin.
      const auto file = content_->locate(std::string_view(req.path).substr(root.size()));
      // A file whose ETag cannot be had is answered with the same 404 as one that does not exist.
      const auto etag = file ? content_->etag(*file) : std::nullopt;
      if (!file || !etag) {
        answer_error(req, res, 404, "no such file");
        return;
      }
      // Set before the comparison so that a 304 carries the tag as well.
      res.set_header("ETag", *etag);
      if (etag_matches(req.header("If-None-Match").value_or(""), *etag)) {
        res.status = 304;
        return;
      }
      res.content_type = ContentStore::content_type(*file);
      res.file = *file;
    };
  };
  // Binds one CDN's secret, verifying function and expiry name into a Check. The verifier gets the
  // whole path, root included, and an empty string for a query value that is absent.
  const auto token_check = [](const std::string& secret, auto verify, const char* expiry_name) {
    return Check([secret, verify, expiry_name](const Request& req) {
      // Without a configured secret the verdict is fixed before any verifying, so that CDN's links
      // get 403.
      if (secret.empty()) return TokenVerdict::wrong;
      return verify(req.path, query_value(req.target, expiry_name).value_or(""),
                    query_value(req.target, "token").value_or(""), secret, unix_now());
    });
  };
  // The two CDNs name their expiry differently, "expires" here and "expire" below; with the wrong
  // name the verifier would see an empty expiry.
  routes_.push_back(
      {"GET", beluga_root,
       content(beluga_root, token_check(settings_.beluga_secret, check_beluga_token, "expires"))});
  routes_.push_back(
      {"GET", keycdn_root,
       content(keycdn_root, token_check(settings_.keycdn_secret, check_keycdn_token, "expire"))});
  // With the prefix "/files" this gives "/files/games/lumora_store/". The prefix has no '/' at its
  // end, which check() in the settings enforces, so no double slash arises.
  const std::string file_host_root = settings_.file_host_prefix + beluga_root;
  routes_.push_back({"GET", file_host_root, content(file_host_root, nullptr)});
}

}  // namespace salon_server
