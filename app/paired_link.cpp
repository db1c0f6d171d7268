/*
 * Gives pairing the identifiers the session can speak, then turns the one pairing settled on back
 * into a protocol row.
 */
#include "app/paired_link.h"

#include "pairing/handshake.h"

namespace sail {

pairingOptions offeringSpokenProtocols(pairingOptions options) {
  options.protocols = spokenProtocolIDs();
  return options;
}

result<pairedLink> speaking(result<paired> outcome) {
  if (!outcome) return fail(std::move(outcome.error()));
  const protocol* spoken = protocolNamed(outcome->protocol);
  // The caller gets the mismatch whether or not closing succeeds.
  if (spoken == nullptr) {
    (void)outcome->conn->Close();
    return fail(protocolMismatch);
  }
  return pairedLink{std::move(outcome->conn), spoken};
}

}  // namespace sail
