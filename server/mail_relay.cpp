/*
 * Delivers the outbox from one background thread: claim a due mail, send it with libcurl, record
 * the outcome, then sleep until the next planned attempt, a wake or the stop. The mutex guards
 * just the two flags and is released during database and network work, so wake() does not wait for
 * a delivery. Progress lives in the database, so a mail whose outcome was not recorded goes out
 * twice rather than getting lost.
 */
#include "server/mail_relay.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>

#include "server/invitation_mail.h"
#include "server/unix_time.h"

namespace salon_server {
namespace {

struct Upload {
  std::string text;
  size_t offset = 0;
};

// libcurl calls this until it returns 0, which ends the mail: 150 bytes read through a 100-byte
// buffer give 100, 50, then 0. The offset cannot pass the size, so the subtraction does not wrap.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto& upload = *static_cast<Upload*>(user);
  const size_t amount = std::min(size * count, upload.text.size() - upload.offset);
  std::memcpy(buffer, upload.text.data() + upload.offset, amount);
  upload.offset += amount;
  return amount;
}

}  // namespace

// The thread starts here and uses the other members at once, so thread_ has to stay the last one
// declared.
MailRelay::MailRelay(Database& database, SmtpSettings smtp, std::string download_link)
    : database_(database),
      smtp_(std::move(smtp)),
      download_link_(std::move(download_link)),
      thread_([this] { run(); }) {}

// The join waits for a delivery in progress, so destruction can take as long as its time-outs. The
// database must outlive this object.
MailRelay::~MailRelay() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void MailRelay::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  changed_.notify_all();
}

void MailRelay::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Cleared before the outbox is read, so a wake that arrives during the pass stays set and
    // causes another one. Clearing it afterwards could lose a mail's wake.
    woken_ = false;
    lock.unlock();
    const auto now = unix_now();
    // Long enough for a whole delivery with its time-outs: no other instance takes the mail
    // while this one may still be sending it.
    const auto mail = database_.claim_due_mail(now, now + 2 * smtp_.timeout_seconds + 60);
    if (mail) {
      const auto failure = send(*mail, now);
      if (!failure) {
        record_sent(mail->id);
      } else {
        std::cerr << "mail relay: invitation " << mail->id << " not sent: " << *failure << "\n";
        // `attempts` does not count the attempt just made. With max_attempts 3, the values 0 and 1
        // lead to a retry and 2 gives up; with a delay of 60 seconds the retries come 60 and then
        // 120 seconds later.
        const bool again = mail->attempts + 1 < smtp_.max_attempts;
        // Unrecorded, the mail is simply tried again once its lease runs out.
        if (!database_.mark_attempt_failed(
                mail->id, *failure,
                again ? std::optional(unix_now() + std::int64_t{smtp_.retry_delay_seconds} *
                                                       (mail->attempts + 1))
                      : std::nullopt)) {
          std::cerr << "mail relay: the failed attempt at invitation " << mail->id
                    << " could not be recorded\n";
        }
      }
    }
    std::optional<std::int64_t> next;
    const bool read = database_.next_attempt_time(next);
    lock.lock();
    // After a mail the next one is tried without a pause, so a backlog drains in one go.
    if (mail || stopping_ || woken_) continue;
    // A database that cannot be reached is asked again soon, not after an idle hour.
    const auto wait = !read  ? std::chrono::seconds(smtp_.retry_delay_seconds)
                      : next ? std::chrono::seconds(std::max<std::int64_t>(*next - unix_now(), 1))
                             : std::chrono::seconds(3600);
    // The predicate covers flags set before the wait began and spurious wake-ups. The minimum of
    // one second keeps an overdue mail that another instance has locked from turning this into a
    // busy loop.
    changed_.wait_for(lock, wait, [this] { return stopping_ || woken_; });
  }
}

void MailRelay::record_sent(std::int64_t id) {
  // A mail left marked as being sent goes out again when its lease runs out: worth a few tries.
  constexpr int tries = 3;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (database_.mark_sent(id, unix_now())) return;
    if (attempt < tries) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  std::cerr << "mail relay: error: invitation " << id
            << " was sent but could not be recorded as sent; it will be sent again\n";
}

// Blocks until the transfer ends. libcurl keeps pointers to the upload, the recipient list and the
// error buffer, so these must live until curl_easy_perform returns.
std::optional<std::string> MailRelay::send(const OutgoingMail& mail, std::int64_t now) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return "cannot start a mail transfer";
  Upload upload{compose_invitation({smtp_.from, mail.address, download_link_, mail.id, now})};
  const std::string from = "<" + smtp_.from + ">";
  const std::string to = "<" + mail.address + ">";
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(
      curl_slist_append(nullptr, to.c_str()), &curl_slist_free_all);
  char error[CURL_ERROR_SIZE] = "";

  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, smtp_.url.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
  curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for time-outs, which would not work reliably in a process
  // with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(smtp_.timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(smtp_.timeout_seconds));
  if (!smtp_.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, smtp_.ca_file.c_str());
  if (!smtp_.username.empty()) {
    curl_easy_setopt(handle, CURLOPT_USERNAME, smtp_.username.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, smtp_.password.c_str());
    // Credentials never cross the wire in the clear: STARTTLS or smtps, or no mail.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  const CURLcode result = curl_easy_perform(handle);
  if (result == CURLE_OK) return std::nullopt;
  // The buffer stays empty when libcurl has no details to give; the general text for the code
  // stands in.
  return error[0] ? std::string(error) : std::string(curl_easy_strerror(result));
}

}  // namespace salon_server
