#include "game/lib/net_reachability.h"

#include "game/lib/helper_library.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

net_reachability& net_reachability::instance() {
  return platform::module_instance<net_reachability>(module_name);
}

net_reachability::~net_reachability() {
  async_check_.cancel();
  if (probe_ != 0 && platform::App::current_or_null()) platform::cancel_request(probe_);
}

void net_reachability::check_reachability() {
  // Apple devices learn of changes from a status listener; this platform offers none, so the
  // flag stays as it is there.
  if (helper_library::instance().is_apple) {
    platform::console("net_reachability: no network-status facility, flag unchanged");
    return;
  }
  const auto& settings = platform::settings();
  const std::string host = settings.get_string("reachability.probe_host");
  const auto port = static_cast<int>(settings.get_int("reachability.probe_port", 80));
  if (host.empty()) {
    platform::console("net_reachability: no probe host set, flag unchanged");
    return;
  }
  // A newer check supersedes one still waiting, so the last check asked for sets the flag.
  if (probe_ != 0) platform::cancel_request(probe_);
  probe_ = platform::probe_reachability(weak_from_this(), host, port, probe_timeout_s,
                                        [this](const platform::ProbeResult& result) {
                                          if (result.request_id != probe_) return;
                                          probe_ = 0;
                                          reachable_ = result.reachable;
                                        });
}

void net_reachability::check_reachability_async() {
  async_check_.cancel();
  async_check_ = platform::timer(weak_from_this(), 1,
                                 [this](const platform::TimerEvent&) { check_reachability(); });
}

}  // namespace game
