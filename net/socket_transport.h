// Listening and dialling, written once for every transport over its socket family
// (socket_family.h): TCP and RFCOMM differ only in what the family does.
#pragma once

#include <expected>
#include <functional>
#include <optional>

#include "base/cancel.h"
#include "net/connection.h"
#include "net/socket_family.h"

namespace sail {

// The step at which opening a listening socket failed, so that each transport can say so in its
// own words.
enum class listenStep { open, bind, listen, name };
struct listenFailure {
  listenStep step;
  error cause;
};

// A listening socket and the address the system gave it.
struct listeningSocket {
  ownedSocket socket;
  endpoint addr;
};

// Opens a socket of `f`, binds it to `at` and listens with room for `backlog` waiting peers.
[[nodiscard]] std::expected<listeningSocket, listenFailure> openListening(socketFamily& f,
                                                                          const endpoint& at,
                                                                          int backlog);

// The listener over `listening`: Accept hands out each connection tuned and named by `f`, and
// `onClose` runs at the first Close (or when the listener goes without one). `f` must outlive
// the listener.
[[nodiscard]] listenerPtr socketListener(socketFamily& f, listeningSocket listening,
                                         std::function<void()> onClose = {});

// Dials `to` from `from` (none: any local address) until `deadline`. Cancelling `tok` aborts the
// dial with the token's error, and a dial never hands out a connection once `tok` has fired;
// the deadline ends it with the time-out error. A failure is the cause as the dial of `to` (its
// subject), but for a failed bind, which names the local address.
[[nodiscard]] result<connPtr> dialSocket(socketFamily& f, const token& tok, const endpoint& to,
                                         const std::optional<endpoint>& from, timePoint deadline);

}  // namespace sail
