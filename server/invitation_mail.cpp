/*
 * Judges whether an address can be used for an invitation, and composes the mail as headers, a
 * blank line and a plain-text body. Neither function keeps any state. The composer inserts its
 * fields unescaped, so it relies on the recipient having passed the check beforehand.
 */
#include "server/invitation_mail.h"

#include <ctime>

#include "server/text.h"

namespace salon_server {

std::optional<std::string> address_problem(std::string_view address) {
  if (address.size() < 4 || address.size() > 100) {
    return "The email address you have entered is too long or too short!";
  }
  if (address.find('@') == std::string_view::npos || address.find('.') == std::string_view::npos) {
    return "You have entered an invalid email!";
  }
  if (has_control_char(address) ||
      address.find_first_of(" <>()[],;:\"\\") != std::string_view::npos) {
    return "The email address holds characters that are not allowed.";
  }
  return std::nullopt;
}

std::string compose_invitation(const MailText& mail) {
  static constexpr const char* subject = "Makeup and Dress up Games";
  const std::time_t seconds = static_cast<std::time_t>(mail.now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char date[64];
  // %a and %b give the English day and month names a mail date needs as long as the process stays
  // in the C locale.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  const auto at = mail.from.find('@');
  const std::string domain = at == std::string::npos ? "localhost" : mail.from.substr(at + 1);

  std::string text;
  text += "Date: " + std::string(date) + "\r\n";
  text += "From: <" + mail.from + ">\r\n";
  text += "To: <" + mail.to + ">\r\n";
  text += "Subject: " + std::string(subject) + "\r\n";
  text += "Message-ID: <invitation-" + std::to_string(mail.id) + "." + std::to_string(mail.now) +
          "@" + domain + ">\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=utf-8\r\n";
  text += "\r\n";
  text += "Hi, \r\n \r\nI found a nice collection of " + std::string(subject) +
          ". I think you'll like it, give it a try!\r\n\r\n";
  text += "Download game: " + mail.download_link + "\r\n\r\n";
  text += "Goodbye\r\n";
  return text;
}

}  // namespace salon_server
