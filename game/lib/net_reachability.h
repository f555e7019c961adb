#pragma once

#include <memory>

#include "platform/net.h"
#include "platform/timer.h"

namespace game {

// One cached answer to whether the network can be reached. Reading it never touches the
// network; only a check does, and until one has answered the network counts as reachable.
class net_reachability : public std::enable_shared_from_this<net_reachability> {
 public:
  static constexpr const char* module_name = "lib.net_reachability";
  static net_reachability& instance();

  ~net_reachability();

  bool is_reachable() const { return reachable_; }
  // Probes the host of the "reachability" settings; the flag follows when the probe answers.
  void check_reachability();
  // The same, started on a later turn of the event loop.
  void check_reachability_async();
  // What a network-status facility reports.
  void network_listener(bool reachable) { reachable_ = reachable; }

  static constexpr double probe_timeout_s = 4;

 private:
  bool reachable_ = true;
  platform::RequestId probe_ = 0;
  platform::TimerHandle async_check_;
};

}  // namespace game
