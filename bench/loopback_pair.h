// One full pairing on loopback, shared by the benchmarks: the host listens on 127.0.0.1 and
// accepts on a thread while the guest joins with the key text, as a user would paste it.
#pragma once

#include <future>
#include <utility>

#include "pairing/guest.h"
#include "pairing/host.h"
#include "pairing/invitation.h"

namespace sail::bench {

inline pairingOptions loopbackOptions() {
  pairingOptions options;
  options.listenHost = ipv4{127, 0, 0, 1};
  return options;
}

struct pairedEnds {
  connPtr guest;
  connPtr host;
  explicit operator bool() const { return guest && host; }
};

// listen, acceptPair and joinPair until both ends hold the paired connection; empty ends when
// any step failed.
inline pairedEnds pairOnce() {
  auto offer = listen(token{}, {ipv4{127, 0, 0, 1}}, connectionMode::modeLAN, loopbackOptions());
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
  return {*joined, *hosted};
}

}  // namespace sail::bench
