// Desktops other than Windows keep no firewall of this kind: there is nothing to read or to mend.
#include "app/reachability.h"

namespace sail {

std::optional<reachFacts> systemReachFacts(const std::vector<ipv4>&,
                                           const std::vector<netInterface>&) {
  return std::nullopt;
}

std::string firewallCommand(const firewallFix&) {
  return {};
}

bool applyFirewallFix(const firewallFix&) {
  return false;
}

}  // namespace sail
