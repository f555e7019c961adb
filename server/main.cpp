/*
 * Runs the server from the command line until SIGINT or SIGTERM, then stops it in order. The exit
 * status is 0 after the usage text or a requested stop, 2 for settings that cannot be used, and 1
 * when the server cannot be created or started.
 */
#include <curl/curl.h>

#include <csignal>
#include <iostream>
#include <variant>

#include "server/salon_server.h"
#include "server/settings.h"

int main(int argc, char** argv) {
  auto loaded = salon_server::load_settings(argc, argv);
  if (const auto* usage = std::get_if<salon_server::Usage>(&loaded)) {
    std::cout << usage->text;
    return 0;
  }
  if (const auto* problem = std::get_if<std::string>(&loaded)) {
    std::cerr << "salon-server: " << *problem << " (--help lists the options)\n";
    return 2;
  }
  auto& settings = std::get<salon_server::Settings>(loaded);
  // This and the host are taken now because `settings` is moved away before they are printed.
  const bool https = !settings.tls_cert_file.empty();
  const std::string host = settings.host;

  // Before any thread starts: they all inherit the blocked signals, and only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a connection the peer has closed then gives an error instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::string error;
  auto server = salon_server::SalonServer::create(std::move(settings), error);
  if (!server) {
    std::cerr << "salon-server: " << error << "\n";
    curl_global_cleanup();
    return 1;
  }
  const int port = server->start(&error);
  if (port < 0) {
    std::cerr << "salon-server: " << error << "\n";
    curl_global_cleanup();
    return 1;
  }
  std::cout << "salon-server listening on " << (https ? "https" : "http") << "://" << host << ":"
            << port << std::endl;
  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::cerr << "salon-server: stopping\n";
  server->stop();
  // Destroyed before the cleanup, which must not run while libcurl is still in use.
  server.reset();
  curl_global_cleanup();
  return 0;
}
