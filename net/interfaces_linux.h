// How a Linux network link becomes a row of the interface table; exposed so tests can feed a
// synthetic /sys/class/net tree.
#pragma once

#include <filesystem>
#include <string>

#include "net/interfaces.h"

namespace sail::linuxnet {

// Fills `up`, `loopback`, `rowRead`, `type` and `hardware` of `row` (whose `name` is set) from
// the link's flags (IFF_*) and its folder under `sysClassNet` (normally /sys/class/net).
void describeLink(const std::filesystem::path& sysClassNet, unsigned flags, netInterface& row);

}  // namespace sail::linuxnet
