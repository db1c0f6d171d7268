// The guest side of pairing: joinPair dials the host of a key and returns the paired TLS
// connection with the protocol negotiated on it.
#pragma once

#include "base/cancel.h"
#include "net/connection.h"
#include "pairing/invitation.h"
#include "pairing/options.h"

namespace sail {

// Dials the host of a parsed key, offering the options' protocols, and returns the paired TLS
// connection with the protocol negotiated, or the one message for the user (connectError, or the
// Bluetooth text). What failed below it never reaches the user as such: the last try's failure
// is kept as the message's cause when a try was made.
[[nodiscard]] result<paired> joinPair(const token& tok, const invitation& inv,
                                      const pairingOptions& options = {});

// The message for a failed attempt over TCP, naming the key's addresses in key order.
[[nodiscard]] error connectError(const invitation& inv);
// The same message over `cause`, the failure of the attempt's last try, which it keeps for code.
[[nodiscard]] error connectError(const invitation& inv, const error& cause);

}  // namespace sail
