// The addresses a host offers in each connection mode, for the window and the command line alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/system_words.h"
#include "net/interfaces.h"
#include "pairing/invitation.h"

namespace sail {

inline constexpr std::string_view noLanAddress =
    "没有可用的局域网地址。请先连接路由器或本地热点，或选择网线直连或蓝牙直连。";

// The host's waiting line in the network modes: the addresses its key carries.
[[nodiscard]] std::string offeredText(const std::vector<std::string>& addresses);

// Every LAN address in the network modes, the first wired address in Ethernet mode (the key
// carries that one only), none in Bluetooth mode; the text for the user when a network mode
// finds none.
[[nodiscard]] result<std::vector<ipv4>> hostAddresses(connectionMode mode,
                                                      const std::vector<netInterface>& table);

}  // namespace sail
