/*
 * Answers questions about this machine by forwarding them to free functions, with no state of its
 * own.
 */
#include "app/system_environment.h"

#include "app/known_folders.h"

namespace sail {

std::vector<netInterface> systemEnvironment::interfaces() const {
  return systemInterfaces();
}

std::string systemEnvironment::homeDirectory() const {
  return homeFolder();
}

std::string systemEnvironment::downloadsDirectory() const {
  return downloadsFolder();
}

std::optional<reachFacts> systemEnvironment::reachability(
    const std::vector<ipv4>& addresses) const {
  return systemReachFacts(addresses, systemInterfaces());
}

saveRoom systemEnvironment::saveRoomOf(const std::string& directory) const {
  return systemSaveRoom(directory);
}

std::string systemEnvironment::firewallCommand(const firewallFix& fix) const {
  // Unqualified, the name would find this member and call itself without end.
  return sail::firewallCommand(fix);
}

bool systemEnvironment::canApplyFirewallFix(const firewallFix& fix) const {
  // Here the bare name is the member above, so an empty command means the fix cannot be applied.
  return !firewallCommand(fix).empty();
}

bool systemEnvironment::applyFirewallFix(const firewallFix& fix) const {
  return sail::applyFirewallFix(fix);
}

}  // namespace sail
