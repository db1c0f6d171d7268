// How a Windows network adapter becomes a row of the interface table. Kept apart from the calls
// that read the adapters (interfaces_windows.cpp) so tests on every platform can feed synthetic
// adapters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/interfaces.h"

namespace sail::winnet {

// IF_OPER_STATUS value of a link that is up, and the IANA type of the loopback adapter.
inline constexpr std::uint32_t operStatusUp = 1;
inline constexpr std::uint32_t ifTypeSoftwareLoopback = 24;

struct unicastAddress {
  ipv4 ip;
  std::uint8_t prefixLength = 0;  // OnLinkPrefixLength
};

// What the adapter list (GetAdaptersAddresses) reports of one adapter.
struct adapterFacts {
  std::string name;  // FriendlyName, as UTF-8
  std::uint32_t index = 0;
  std::uint32_t operStatus = 0;
  std::uint32_t ifType = 0;
  std::vector<unicastAddress> addresses;  // in the system's order
};

// What the interface table (GetIfEntry2Ex, MIB_IF_ROW2) reports of the adapter's row.
struct ifRowFacts {
  std::uint32_t type = 0;
  std::uint8_t interfaceAndOperStatusFlags = 0;  // bit 0: HardwareInterface
  std::uint32_t operStatus = 0;
};

// The table row of `adapter`; `row` is nullopt when the interface-table row could not be read.
[[nodiscard]] netInterface adapterRow(const adapterFacts& adapter,
                                      const std::optional<ifRowFacts>& row);

}  // namespace sail::winnet
