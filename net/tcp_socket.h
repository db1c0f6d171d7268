// The TCP parts of the platform's socket layer: the IPv4 socket, its addresses and its options.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "net/connection.h"
#include "net/ipv4.h"
#include "net/socket_gate.h"

namespace sail {

// A new IPv4 TCP socket: non-blocking and not inherited by child processes.
[[nodiscard]] result<nativeSocket> openTcpSocket();
[[nodiscard]] socketAddress ipv4SocketAddress(ipv4 ip, std::uint16_t port);
// The IPv4 address and port of `a`; nullopt for another family.
[[nodiscard]] std::optional<std::pair<ipv4, std::uint16_t>> ipv4Of(const socketAddress& a);
// A TCP connection's end as the connection reports it; empty when `name` is not IPv4.
[[nodiscard]] endpoint tcpEndpoint(const result<socketAddress>& name);
// The keep-alive setting, and small writes sent at once.
void tuneTcp(nativeSocket s);
// The socket options a listening socket needs before it binds.
void prepareListening(nativeSocket s);

}  // namespace sail
