/*
 * Picks the addresses a host offers from the interface table according to the connection mode, and
 * words the line that shows them.
 */
#include "app/host_addresses.h"

#include "base/joined.h"
#include "pairing/addresses.h"

namespace sail {

std::string offeredText(const std::vector<std::string>& addresses) {
  return "可用地址：" + joined(addresses, " / ") + "。请将密钥发送给对方。";
}

result<std::vector<ipv4>> hostAddresses(connectionMode mode,
                                        const std::vector<netInterface>& table) {
  // An empty list is a success here, so callers cannot take emptiness for failure; the other modes
  // fail instead of returning one.
  if (mode == connectionMode::modeBluetooth) return std::vector<ipv4>{};
  if (mode == connectionMode::modeEthernet) {
    const auto wired = wiredAddresses(table);
    if (wired.empty()) return fail(std::string(words::noWiredAddress));
    return std::vector<ipv4>{wired.front().addr()};
  }
  auto lan = lanAddresses(table);
  if (lan.empty()) return fail(std::string(noLanAddress));
  return lan;
}

}  // namespace sail
