// TLS over any of our connections, itself a connection.
//
// Design: OpenSSL talks to a memory BIO of our own that never blocks. Records that OpenSSL
// writes are collected in an outgoing buffer; records it reads come from an incoming buffer. All
// waiting happens on the underlying connection, outside the lock that guards the SSL object:
//   - Read calls SSL_read under the SSL lock; when OpenSSL needs more bytes, Read releases the
//     lock and reads from the underlying connection straight into the free tail of the incoming
//     buffer, then tries again;
//   - Write encrypts a slice with SSL_write under the SSL lock, takes the outgoing records and
//     writes them to the underlying connection after releasing it.
// So a Read blocked on the network never holds a lock that a Write needs, and deadlines, Close
// and the error values of the underlying connection pass through unchanged: the closed
// connection, "i/o timeout", and "EOF". A peer that drops the stream without a TLS close_notify
// is reported as "EOF", the same as an orderly end.
//
// Outgoing records leave in the order OpenSSL produced them: whoever takes them from the
// outgoing buffer (Write, or Read when OpenSSL answers a post-handshake message) holds the write
// lock from taking them until they are written. A failed write leaves the TLS stream in an
// unknown state, so every later Write reports the same error.
//
// Close sends close_notify when no Write is in progress, giving it a short write deadline so that
// a peer that stopped reading cannot hold Close up, and then closes the underlying connection.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

#include "net/connection.h"

namespace sail {

class tlsConnection : public connection {
 public:
  enum class side { client, server };

  // Wraps `raw` with settings `ctx` (which the connection keeps a reference to). The handshake
  // runs in `Handshake`, before the first Read or Write.
  [[nodiscard]] static result<std::shared_ptr<tlsConnection>> make(connPtr raw, SSL_CTX* ctx,
                                                                   side role);

  // Runs the TLS handshake, bounded by the deadlines of the underlying connection; closing the
  // underlying connection aborts it with the closed-connection error.
  [[nodiscard]] virtual status Handshake() = 0;
  // The negotiated application protocol; empty when none was negotiated.
  [[nodiscard]] virtual std::string alpn() const = 0;
  // The negotiated cipher suite's standard name; empty before the handshake.
  [[nodiscard]] virtual std::string cipher() const = 0;
};

using tlsPtr = std::shared_ptr<tlsConnection>;

// OpenSSL's most recent error on this thread as a plain error: its reason as the text, `operation`
// kept beside it.
[[nodiscard]] error tlsError(const std::string& operation);

}  // namespace sail
