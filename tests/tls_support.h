// TLS peers for tests: plain client settings (plain_client.h), rogue hosts, and connected TLS
// pairs over any raw connection pair.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "net/tls.h"
#include "pairing/identity.h"
#include "session/protocol.h"
#include "tests/conformance.h"
#include "tests/plain_client.h"

namespace sail::testing {

// Server settings presenting `id`'s certificate followed by `extra` more certificates in its
// chain, offering this program's application protocols.
ctxPtr rogueServer(const identity& id, int extra);

// Runs both handshakes at once; {client end, server end}, or nulls when either failed.
std::pair<tlsPtr, tlsPtr> handshakePair(std::pair<connPtr, connPtr> raw, SSL_CTX* client,
                                        SSL_CTX* server);

// A TLS pair with a fresh identity over `raw`.
std::pair<connPtr, connPtr> tlsPair(std::pair<connPtr, connPtr> raw);

}  // namespace sail::testing
