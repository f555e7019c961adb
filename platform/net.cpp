/*
 * Runs HTTP requests, file downloads and connection probes side by side on one curl multi handle.
 * Each kind fills a Transfer and hands it to start, which gives it to curl or, if it was refused,
 * finishes it at once. poll drives curl, finishes what is done and then runs the queued callbacks,
 * so callers hear results from poll and not from the call that started the transfer. The client
 * needs poll to be called repeatedly, as nothing moves between calls.
 */
#include "platform/net.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <optional>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/unhandled_error.h"

namespace platform {

using namespace std::literals;

namespace {

// Decides where on_body puts the bytes and which callback finish uses.
enum class Kind { request, download, probe };

// The four-iterator form of std::equal also compares lengths, so a prefix does not match. The
// casts matter because std::tolower is undefined for negative values.
bool same_letters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Gives a view into the caller's text, so it lives no longer than that text.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_valid_timeout(double seconds) {
  // NaN and infinity are refused as well, since to_ms could not turn them into a whole number.
  return std::isfinite(seconds) && seconds > 0;
}

constexpr const char* bad_timeout = "time-out must be a positive number of seconds";

// A header that would end the line early could smuggle further headers or a second request, and a
// NUL would cut the URL short.
std::optional<std::string> request_problem(const std::string& url, const Headers& headers,
                                           double timeout_s) {
  if (url.find('\0') != std::string::npos) return "bad URL";
  for (const auto& [name, value] : headers) {
    // The `sv` suffix keeps the NUL inside the set; a plain literal would end there and lose the
    // space and tab after it.
    if (name.empty() || name.find_first_of(":\r\n\0 \t"sv) != std::string::npos)
      return "bad header name";
    // Unlike a name, a value may hold spaces, tabs and colons.
    if (value.find_first_of("\r\n\0"sv) != std::string::npos)
      return "header " + name + " holds a line break or NUL";
  }
  if (!is_valid_timeout(timeout_s)) return bad_timeout;
  return std::nullopt;
}

// Capital letters only, so "get" is refused rather than corrected; set_method compares with "GET",
// "HEAD" and "POST" exactly.
bool is_token(std::string_view method) {
  return !method.empty() &&
         std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// A limit that makes no sense (a time-out of zero or less, a negative redirect count) would mean
// "none" to curl, so it takes the built-in value: every transfer stays bounded.
NetSettings bounded(NetSettings settings) {
  const NetSettings defaults;
  if (!is_valid_timeout(settings.connect_timeout_s))
    settings.connect_timeout_s = defaults.connect_timeout_s;
  if (settings.max_redirects < 0) settings.max_redirects = defaults.max_redirects;
  return settings;
}

long to_ms(double seconds) {
  // Rounds up so that a tiny time-out does not become 0, which curl does not take as "at once":
  // 0.0004 s gives 0.4 and then 1 ms.
  return static_cast<long>(std::ceil(seconds * 1000));
}

// Shared by all clients of the process, since curl's global set-up has to come before its handles
// and is wanted once.
std::once_flag curl_ready;

// curl drops a header given as "Name:", so an empty value goes as "Name;".
curl_slist* make_header_list(const Headers& headers) {
  // curl copies each string, so the temporaries may go. The list itself belongs to the caller and
  // must last as long as the handle uses it.
  curl_slist* list = nullptr;
  for (const auto& [name, value] : headers)
    list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
  return list;
}

// `body` must outlive the transfer, because curl keeps the pointer and makes no copy. GET and HEAD
// ignore it.
void set_method(CURL* easy, const std::string& method, const std::string& body) {
  if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    // An empty POST still sets its fields, as nothing else here makes the handle a POST. A DELETE
    // with an empty body skips them and goes out without one.
    if (method == "POST" || !body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
  }
}

// curl's own URL builder puts the parts together, so a host it does not accept gives nullopt
// instead of an odd URL.
std::optional<std::string> probe_url(const std::string& host, int port) {
  if (port < 1 || port > 65535) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "http", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, std::to_string(port).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  // `text` is curl's allocation: copied first, then released with curl_free.
  std::string result(text);
  curl_free(text);
  return result;
}

}  // namespace

// The first match wins when a name repeats. The pointer leads into `headers` and is good only
// while that list is unchanged; null when the name is absent.
const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (same_letters(key, name)) return &value;
  return nullptr;
}

const char* phase_name(DownloadPhase phase) {
  switch (phase) {
    case DownloadPhase::began:
      return "began";
    case DownloadPhase::progress:
      return "progress";
    case DownloadPhase::ended:
      return "ended";
  }
  return "";
}

// The state of one transfer. curl holds raw pointers to this object and to its url, body and
// header list, so it has to stay at one address until its handle has left the multi handle; that
// is why it lives behind a unique_ptr.
struct HttpClient::Transfer {
  Kind kind = Kind::request;
  RequestId id = 0;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string url;
  std::string body;
  // Why the transfer fails before anything is sent; empty when it may go out.
  std::string refusal;

  // The most body bytes accepted, from the settings for requests and downloads. A probe fetches no
  // body and leaves it at 0.
  std::uint64_t limit = 0;
  std::uint64_t received_bytes = 0;
  // on_body can only tell curl to stop, not why; these two flags keep the reason for failure_text.
  bool over_limit = false;
  bool write_failed = false;
  std::string received;
  Headers response_headers;

  std::string name;
  std::unique_ptr<AtomicFile> file;
  // The latest counts from curl, against the count last told to the listener; report_progress
  // compares them.
  std::uint64_t bytes_now = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t bytes_reported = 0;

  // Only the callback that fits `kind` is set.
  HttpCallback on_response;
  DownloadListener listener;
  ProbeCallback on_probe;

  // A refused transfer has no handle. Any other must be out of the multi handle before this runs,
  // which finish, cancel and the client's destructor see to.
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
  }

  // 0 when the transfer was refused or no answer has come.
  long status() const {
    long code = 0;
    if (easy) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
  }

  // Only the final answer's headers are kept; a redirect or a 100 starts a new set.
  static size_t on_header(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      transfer.response_headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      // "Content-Type: text/html" is kept as "Content-Type" and "text/html". Only the first colon
      // splits, so a value may hold more; the blank line that ends the headers has none and is
      // skipped.
      transfer.response_headers.emplace_back(trim(line.substr(0, colon)),
                                             trim(line.substr(colon + 1)));
    }
    return size * count;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    const size_t bytes = size * count;
    // Counted before anything is stored, so what is kept stays within the limit: with a limit of
    // 10 and two chunks of 6, the second makes 12 and is dropped whole.
    transfer.received_bytes += bytes;
    if (transfer.received_bytes > transfer.limit) {
      transfer.over_limit = true;
      // Taking fewer bytes than offered makes curl end the transfer with a write error.
      return 0;
    }
    const std::string_view chunk(data, bytes);
    if (transfer.kind == Kind::request) {
      transfer.received.append(chunk);
    } else if (transfer.status() == 200 && !transfer.file->write(chunk)) {
      // Any other answer's body (an error page) is not the file and is dropped.
      transfer.write_failed = true;
      return 0;
    }
    return bytes;
  }

  // Only notes the numbers; report_progress makes the events, so many calls within one poll become
  // one event. curl gives a total of 0 while the size is unknown, and returning 0 lets the
  // transfer go on.
  static int on_progress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(self);
    transfer.bytes_total = static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0));
    transfer.bytes_now = static_cast<std::uint64_t>(std::max<curl_off_t>(now, 0));
    return 0;
  }

  // Every transfer is bounded in time and size and speaks only HTTP(S), with verified TLS.
  void open(const NetSettings& settings, double timeout_s) {
    easy = curl_easy_init();
    // Lets poll find this object again from a finished curl handle.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, settings.max_redirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl check that the certificate is for the host asked for.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, to_ms(timeout_s));
    // Connecting gets no more than the whole transfer: with 5 s for the transfer and 10 s in the
    // settings, it is 5000 ms.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     to_ms(std::min(timeout_s, settings.connect_timeout_s)));
    // Ends early when the server announces too large a size; on_body catches the answers that
    // announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  }

  void send_headers(const Headers& headers) {
    header_list = make_header_list(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);
  }

  DownloadEvent event(DownloadPhase phase) const {
    // A copy of the moment, so an event waiting in the queue does not change as more bytes arrive.
    DownloadEvent event;
    event.request_id = id;
    event.url = url;
    event.name = name;
    event.phase = phase;
    event.bytes_transferred = bytes_now;
    event.bytes_estimated = bytes_total;
    return event;
  }

  std::string failure_text(CURLcode code) const {
    // Our own reasons come first, since curl would name them only as a write error.
    if (over_limit || code == CURLE_FILESIZE_EXCEEDED)
      return "response larger than " + std::to_string(limit) + " bytes";
    if (write_failed) return "could not write " + name;
    return curl_easy_strerror(code);
  }
};

HttpClient::HttpClient(NetSettings settings, const FolderRoots& folders)
    : settings_(bounded(std::move(settings))), folders_(folders) {
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
  // Handles must leave the multi handle before they are cleaned up, and the multi handle goes
  // last. Callbacks still queued are dropped without being run.
  for (auto& [id, transfer] : transfers_) curl_multi_remove_handle(multi_, transfer->easy);
  transfers_.clear();
  curl_multi_cleanup(multi_);
}

// A bad request still gets an id, and its error reaches the callback through poll like any other
// failure. Only the url and body are moved out of `request`, so its headers and method can still
// be read below.
RequestId HttpClient::request(HttpRequest request, HttpCallback on_done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->kind = Kind::request;
  transfer->url = std::move(request.url);
  transfer->body = std::move(request.body);
  transfer->limit = settings_.max_response_bytes;
  transfer->on_response = std::move(on_done);
  if (auto problem = request_problem(transfer->url, request.headers, request.timeout_s)) {
    transfer->refusal = *problem;
  } else if (!is_token(request.method)) {
    transfer->refusal = "bad method";
  } else {
    transfer->open(settings_, request.timeout_s);
    // Takes the transfer's body, not the request's, because curl keeps pointing at it after this
    // method returns.
    set_method(transfer->easy, request.method, transfer->body);
    transfer->send_headers(request.headers);
  }
  return start(std::move(transfer));
}

RequestId HttpClient::download(DownloadRequest request, DownloadListener listener) {
  auto transfer = std::make_unique<Transfer>();
  transfer->kind = Kind::download;
  transfer->url = std::move(request.url);
  transfer->name = std::move(request.name);
  transfer->limit = settings_.max_download_bytes;
  transfer->listener = std::move(listener);
  // The order of the checks counts: the AtomicFile is made last, so a bad name, URL or header ends
  // the download before that.
  const auto target = resolve(folders_[request.folder], transfer->name);
  if (!target) {
    transfer->refusal = "bad file name";
  } else if (auto problem = request_problem(transfer->url, request.headers, request.timeout_s)) {
    transfer->refusal = *problem;
  } else if (transfer->file = std::make_unique<AtomicFile>(*target); !transfer->file->ok()) {
    transfer->refusal = "could not write " + transfer->name;
  } else {
    transfer->open(settings_, request.timeout_s);
    curl_easy_setopt(transfer->easy, CURLOPT_HTTPGET, 1L);
    // curl calls no progress function unless this is switched off.
    curl_easy_setopt(transfer->easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(transfer->easy, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
    curl_easy_setopt(transfer->easy, CURLOPT_XFERINFODATA, transfer.get());
    transfer->send_headers(request.headers);
  }
  return start(std::move(transfer));
}

RequestId HttpClient::probe(std::string host, int port, double timeout_s, ProbeCallback on_done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->kind = Kind::probe;
  transfer->on_probe = std::move(on_done);
  auto url = probe_url(host, port);
  if (!url) {
    transfer->refusal = "bad host or port";
  } else if (!is_valid_timeout(timeout_s)) {
    transfer->refusal = bad_timeout;
  } else {
    transfer->url = std::move(*url);
    transfer->open(settings_, timeout_s);
    // curl stops once connected and sends no HTTP request.
    curl_easy_setopt(transfer->easy, CURLOPT_CONNECT_ONLY, 1L);
    // Replaces the shorter limit that open may have set from the settings: a probe may spend its
    // whole time-out on connecting.
    curl_easy_setopt(transfer->easy, CURLOPT_CONNECTTIMEOUT_MS, to_ms(timeout_s));
  }
  return start(std::move(transfer));
}

RequestId HttpClient::start(std::unique_ptr<Transfer> transfer) {
  const RequestId id = next_id_++;
  transfer->id = id;
  // Still good after the move below, as only the pointer changes hands and not the object.
  Transfer& ref = *transfer;
  transfers_.emplace(id, std::move(transfer));
  if (!ref.refusal.empty()) {
    // CURLE_OK does not mean success here: finish looks at the refusal first. `ref` is gone
    // afterwards, and a refused download hears `ended` without `began`.
    finish(ref, CURLE_OK);
    return id;
  }
  if (ref.kind == Kind::download) {
    // Queued before curl gets the handle, so `began` comes ahead of any progress.
    deliver(id, [listener = ref.listener, event = ref.event(DownloadPhase::began)] {
      if (listener) listener(event);
    });
  }
  curl_multi_add_handle(multi_, ref.easy);
  return id;
}

// Queues the result and then destroys `transfer`, so callers must not touch it afterwards.
void HttpClient::finish(Transfer& transfer, int curl_code) {
  const auto code = static_cast<CURLcode>(curl_code);
  const bool refused = !transfer.refusal.empty();
  // An error status is not a failure: a 404 arrives with is_error false and status 404, and the
  // callback has to look at the status.
  const bool failed = refused || code != CURLE_OK;
  const std::string error = refused ? transfer.refusal : failed ? transfer.failure_text(code) : "";
  const int status = static_cast<int>(transfer.status());
  const std::string id_text = std::to_string(transfer.id);

  switch (transfer.kind) {
    case Kind::request: {
      HttpResponse response{.request_id = transfer.id,
                            .url = transfer.url,
                            .is_error = failed,
                            .error = error,
                            .status = status,
                            .response = std::move(transfer.received),
                            .response_headers = std::move(transfer.response_headers)};
      if (failed)
        console("net: request " + id_text + " failed: " + error);
      else if (status >= 400)
        console("net: request " + id_text + " answered " + std::to_string(status));
      // The callback moves into the queue because the transfer is erased before it runs.
      deliver(transfer.id, [callback = std::move(transfer.on_response), response] {
        if (callback) callback(response);
      });
      break;
    }
    case Kind::download: {
      // Comes first so that the listener hears the final byte count before `ended`.
      report_progress(transfer);
      DownloadEvent event = transfer.event(DownloadPhase::ended);
      event.is_error = failed;
      event.error = error;
      event.status = status;
      event.response_headers = std::move(transfer.response_headers);
      // Only a complete 200 is committed. With a 304 or a 404 the download ends without an error
      // and without a new file.
      if (!failed && status == 200 && !transfer.file->commit()) {
        event.is_error = true;
        event.error = "could not save " + transfer.name;
      }
      if (event.is_error)
        console("net: download of " + transfer.name + " failed: " + event.error);
      else if (status != 200 && status != 304)
        console("net: download of " + transfer.name + " answered " + std::to_string(status));
      deliver(transfer.id, [listener = std::move(transfer.listener), event] {
        if (listener) listener(event);
      });
      break;
    }
    case Kind::probe: {
      ProbeResult result{.request_id = transfer.id, .reachable = !failed, .error = error};
      if (failed) console("net: probe " + id_text + " found no connection: " + error);
      deliver(transfer.id, [callback = std::move(transfer.on_probe), result] {
        if (callback) callback(result);
      });
      break;
    }
  }
  // The handle leaves the multi handle before the erase, whose destructor cleans it up.
  if (transfer.easy) curl_multi_remove_handle(multi_, transfer.easy);
  transfers_.erase(transfer.id);
}

void HttpClient::report_progress(Transfer& transfer) {
  // Nothing new since the last report, so no event.
  if (transfer.bytes_now == transfer.bytes_reported) return;
  transfer.bytes_reported = transfer.bytes_now;
  deliver(transfer.id,
          [listener = transfer.listener, event = transfer.event(DownloadPhase::progress)] {
            if (listener) listener(event);
          });
}

void HttpClient::deliver(RequestId id, std::function<void()> run) {
  // Only queued, not run, so no callback can start or cancel a transfer while finish or poll is
  // still working through them.
  deliveries_.push_back({id, std::move(run)});
}

bool HttpClient::cancel(RequestId id) {
  // Queued calls go as well, so nothing more is heard of this id. A transfer that has finished but
  // whose result still waits here counts as cancelled; once the result is out, this gives false.
  const auto pending = std::erase_if(deliveries_, [id](const Delivery& d) { return d.id == id; });
  const auto it = transfers_.find(id);
  if (it == transfers_.end()) return pending > 0;
  curl_multi_remove_handle(multi_, it->second->easy);
  transfers_.erase(it);
  return true;
}

void HttpClient::poll() {
  int running = 0;
  // The header, body and progress functions of Transfer run inside this call.
  curl_multi_perform(multi_, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    // The result is read out before finish removes the handle, because curl's message does not
    // outlive that.
    finish(*transfer, message->data.result);
  }
  // Finished downloads are already erased, so this covers the ones still running.
  for (auto& [id, transfer] : transfers_)
    if (transfer->kind == Kind::download) report_progress(*transfer);
  while (!deliveries_.empty()) {
    // Taken off the queue before it runs, since a callback may add or cancel deliveries. What it
    // adds, such as the error of a refused request, is still delivered in this poll.
    Delivery next = std::move(deliveries_.front());
    deliveries_.pop_front();
    run_guarded(next.run);
  }
}

}  // namespace platform
