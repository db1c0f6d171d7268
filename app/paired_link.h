// Where pairing meets the session: pairing negotiates identifiers it knows nothing about, and the
// session speaks the protocol that the negotiated identifier names.
#pragma once

#include "base/error.h"
#include "net/connection.h"
#include "pairing/options.h"
#include "session/protocol.h"

namespace sail {

// A paired connection and the protocol its session speaks.
struct pairedLink {
  connPtr conn;
  const protocol* spoken = nullptr;  // a row of spokenProtocols; never null once paired
};

// `options` offering every protocol the session speaks, most preferred first.
[[nodiscard]] pairingOptions offeringSpokenProtocols(pairingOptions options);

// The link for a pairing's outcome. An identifier that names no protocol the session speaks
// (pairing was offered more than the session knows) closes the connection and fails as a
// protocol mismatch; it is never taken for another protocol.
[[nodiscard]] result<pairedLink> speaking(result<paired> outcome);

}  // namespace sail
