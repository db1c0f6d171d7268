// The host side of pairing: listen opens the listener for one key, acceptPair turns the first
// guest that pairs into one TLS connection and the protocol negotiated on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "net/connection.h"
#include "pairing/invitation.h"
#include "pairing/options.h"

namespace sail {

class serverSettings;  // TLS server settings of one key (pairing/identity.h)

struct hostOffer {
  listenerPtr listener;
  std::shared_ptr<const serverSettings> settings;
  invitation inv;  // complete: `code(inv)` is the key to show
};

// Makes the identity and secret, offering the options' protocols, and opens the listener for one
// key. The token bounds only the opening of the listener. On failure nothing stays open.
[[nodiscard]] result<hostOffer> listen(const token& tok, const std::vector<ipv4>& addresses,
                                       connectionMode mode, const pairingOptions& options = {});

// Waits for the first guest that completes the handshake, confirms it and returns its TLS
// connection with the protocol negotiated. Owns the listener: it is closed on return. Cancelling
// the token ends the wait.
[[nodiscard]] result<paired> acceptPair(const token& tok, hostOffer offer,
                                        const pairingOptions& options = {});

}  // namespace sail
