// TCP over IPv4: listening on a system-chosen port and dialling under a cancellation token.
// Every connection, listened or dialled, uses the keep-alive setting below.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/cancel.h"
#include "net/connection.h"
#include "net/ipv4.h"

namespace sail {

// First probe after 30 s idle, a probe every 10 s, dropped after 4 unanswered probes.
struct keepAliveSetting {
  std::chrono::seconds idle{30};
  std::chrono::seconds interval{10};
  int count = 4;
};
inline constexpr keepAliveSetting keepAlive{};

// Listens on `host` (0.0.0.0: every local IPv4 address) and `port` (0: chosen by the system).
[[nodiscard]] result<listenerPtr> listenTCP(ipv4 host, std::uint16_t port = 0);

struct dialOptions {
  std::optional<ipv4> localAddress;                 // none: any local address
  clock::duration limit = clock::duration::zero();  // zero: bounded only by the token
};

// Dials host:port over IPv4. Cancelling `tok` aborts the dial with the token's error; the
// per-dial limit ends it with the time-out error. A failure is the cause as the dial of
// "host:port" (its subject), but for a failed bind, which names the local address.
[[nodiscard]] result<connPtr> dialTCP(const token& tok, ipv4 host, std::uint16_t port,
                                      const dialOptions& options = {});

}  // namespace sail
