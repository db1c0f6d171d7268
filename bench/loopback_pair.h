// One full pairing, shared by the benchmarks: the host listens (on 127.0.0.1, or on Bluetooth)
// and accepts on a thread while the guest joins with the key text, as a user would paste it.
#pragma once

#include <future>
#include <utility>
#include <vector>

#include "pairing/guest.h"
#include "pairing/host.h"
#include "pairing/invitation.h"
#include "session/protocol.h"

namespace sail::bench {

inline pairingOptions loopbackOptions() {
  pairingOptions options;
  options.protocols = spokenProtocolIDs();
  options.listenHost = ipv4{127, 0, 0, 1};
  return options;
}

struct pairedEnds {
  connPtr guest;
  connPtr host;
  explicit operator bool() const { return guest && host; }
};

// listen, acceptPair and joinPair until both ends hold the paired connection; empty ends when
// any step failed. On loopback, or in `modeBluetooth` over the computer's own adapters (the host
// listens on the default one, and the kernel routes the guest's dial through another).
inline pairedEnds pairOnce(connectionMode mode = connectionMode::modeLAN) {
  const bool bluetooth = mode == connectionMode::modeBluetooth;
  auto offer = listen(token{}, bluetooth ? std::vector<ipv4>{} : std::vector{ipv4{127, 0, 0, 1}},
                      mode, loopbackOptions());
  if (!offer) return {};
  auto key = parseCode(code(offer->inv));
  if (!key) {
    (void)offer->listener->Close();
    return {};
  }
  auto hosting = std::async(std::launch::async,
                            [o = *offer] { return acceptPair(token{}, o, loopbackOptions()); });
  auto joined = joinPair(token{}, *key, loopbackOptions());
  if (!joined) (void)offer->listener->Close();
  auto hosted = hosting.get();
  if (!joined || !hosted) return {};
  return {joined->conn, hosted->conn};
}

}  // namespace sail::bench
