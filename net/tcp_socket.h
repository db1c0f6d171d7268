// The TCP parts of the platform's socket layer: the IPv4 socket, its family and its options.
#pragma once

#include "net/connection.h"
#include "net/socket_family.h"
#include "net/socket_gate.h"

namespace sail {

// A new IPv4 TCP socket: non-blocking and not inherited by child processes.
[[nodiscard]] result<nativeSocket> openTcpSocket();
// The keep-alive setting, and small writes sent at once.
void tuneTcp(nativeSocket s);
// The socket options a listening socket needs before it binds.
void prepareListening(nativeSocket s);

// TCP over IPv4 as the shared listener and dial see it.
[[nodiscard]] socketFamily& tcpSockets();
// A TCP connection's end as the connection reports it; empty when `name` is not IPv4.
[[nodiscard]] endpoint tcpEndpoint(const result<socketAddress>& name);

}  // namespace sail
