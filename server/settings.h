#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <variant>

namespace salon_server {

struct EmailerSettings {
  // A device may queue `per_device` and an address may receive `per_address` invitations
  // within any `window_seconds`.
  int window_seconds = 3600;
  int per_device = 5;
  int per_address = 3;
  std::string download_link;  // where the mail's "Download game" line points
};

struct SmtpSettings {
  std::string
      url;  // "smtp://host:port" or "smtps://host:port"; empty: invitations wait in the outbox
  std::string username;
  std::string password;  // secret
  std::string from;      // the sender's address
  std::string ca_file;
  int timeout_seconds = 30;
  int max_attempts = 3;
  int retry_delay_seconds = 60;
};

struct Settings {
  std::filesystem::path data_dir;
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  // Threads that run the handlers; connections are read and written without holding one, so
  // more only help while handlers wait on the database.
  int threads = 16;
  int read_timeout_seconds = 2;
  int write_timeout_seconds = 5;
  int keep_alive_seconds = 2;        // how long an idle connection waits for its next request
  int keep_alive_requests = 10;      // requests on one connection before it is closed
  std::filesystem::path config_dir;  // configuration documents, one folder per game key
  // Reports and outbox: the path of an SQLite file, or a "postgresql://" URL shared by every
  // instance of the server.
  std::string database;
  std::filesystem::path content_dir;  // files served by the content storage; empty: none
  std::string file_host_prefix = "/files";
  std::string beluga_secret;  // secret; empty: every link under "/games/lumora_store/" is refused
  std::string keycdn_secret;  // secret; empty: every link under "/lumora_store/" is refused
  std::string admin_token;    // secret; empty: the admin view answers 401 to everyone
  std::filesystem::path tls_cert_file;
  std::filesystem::path tls_key_file;
  std::size_t max_header_bytes = 8192;  // each header value
  int max_header_count = 64;
  std::size_t max_header_total_bytes = 32 * 1024;  // all names and values together
  EmailerSettings emailer;
  SmtpSettings smtp;
};

// Reads DATA/settings.json (or the --settings file) and applies the command-line options over
// it. Relative paths in the file are taken from the data folder, those on the command line from
// the working folder. Gives the usage after -h/--help, a one-line message fit for the user when
// anything is wrong.
struct Usage {
  std::string text;
};
std::variant<Settings, Usage, std::string> load_settings(int argc, const char* const argv[]);

}  // namespace salon_server
