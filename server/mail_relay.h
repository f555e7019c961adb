#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "server/database.h"
#include "server/settings.h"

namespace salon_server {

// Sends the outbox's pending invitations through the SMTP relay on a thread of its own, oldest
// first, so a slow relay never holds up a request. Each mail is claimed in the database before
// it is sent, so of several instances on one database only one sends it. A failed attempt is
// tried again later, up to the configured number of attempts; mail left pending by an earlier
// run, or claimed by an instance that died, goes out on start.
class MailRelay {
 public:
  MailRelay(Database& database, SmtpSettings smtp, std::string download_link);
  ~MailRelay();
  MailRelay(const MailRelay&) = delete;
  MailRelay& operator=(const MailRelay&) = delete;

  // Something was queued: look at the outbox now rather than at the next planned attempt.
  void wake();

 private:
  void run();
  void record_sent(std::int64_t id);
  // Nothing when the relay took the mail, else what went wrong.
  std::optional<std::string> send(const OutgoingMail& mail, std::int64_t now) const;

  Database& database_;
  const SmtpSettings smtp_;
  const std::string download_link_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace salon_server
