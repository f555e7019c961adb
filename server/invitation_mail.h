#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salon_server {

// Why an address is refused, in words for the caller; nothing when it is fine. The game's own
// rules (4 to 100 bytes, an "@" and a ".") come first; then the address must not hold what
// would end it early in the mail envelope or headers: control characters, blanks, or any of
// <>()[],;:"\ .
std::optional<std::string> address_problem(std::string_view address);

struct MailText {
  std::string from;
  std::string to;
  std::string download_link;
  std::int64_t id;   // makes the Message-ID unique
  std::int64_t now;  // the Date header
};

// The invitation as RFC 5322 text with CRLF line ends, the same words the game's dialog
// previews.
std::string compose_invitation(const MailText& mail);

}  // namespace salon_server
