#include "app/host_addresses.h"

#include "net/tcp.h"

namespace sail {

result<std::vector<std::string>> hostAddresses(connectionMode mode,
                                               const std::vector<netInterface>& table) {
  if (mode == connectionMode::modeBluetooth) return std::vector<std::string>{};
  if (mode == connectionMode::modeEthernet) {
    const auto wired = wiredAddresses(table);
    if (wired.empty()) return fail(std::string(words::noWiredAddress));
    return std::vector<std::string>{formatIPv4(wired.front().ip)};
  }
  auto lan = lanAddresses(table);
  if (lan.empty()) return fail(std::string(noLanAddress));
  return lan;
}

}  // namespace sail
