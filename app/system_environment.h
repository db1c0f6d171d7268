// The facts of this machine that the controller reads: the interface table, the user's folders
// and the firewall. Every front end uses it; what differs between systems sits behind the
// platform layers it calls (known_folders_*.cpp, reachability_*.cpp, the interface table).
#pragma once

#include "app/view.h"

namespace sail {

class systemEnvironment final : public environment {
 public:
  [[nodiscard]] std::vector<netInterface> interfaces() const override;
  [[nodiscard]] std::string homeDirectory() const override;
  // See `downloadsFolder`.
  [[nodiscard]] std::string downloadsDirectory() const override;
  [[nodiscard]] std::optional<reachFacts> reachability(
      const std::vector<ipv4>& addresses) const override;
  [[nodiscard]] saveRoom saveRoomOf(const std::string& directory) const override;
  [[nodiscard]] std::string firewallCommand(const firewallFix& fix) const override;
  [[nodiscard]] bool canApplyFirewallFix(const firewallFix& fix) const override;
  [[nodiscard]] bool applyFirewallFix(const firewallFix& fix) const override;
};

}  // namespace sail
