/*
 * Builds TLS peers over raw connections that the caller supplies. tlsPair makes a fresh
 * certificate and both sides' settings, then hands them to handshakePair, which wraps each end and
 * runs the two handshakes.
 */
#include "tests/tls_support.h"

#include <gtest/gtest.h>

#include <future>

#include "net/tcp.h"

namespace sail::testing {

ctxPtr rogueServer(const identity& id, int extra) {
  auto settings = serverSettings::make(id.certificate, spokenProtocolIDs());
  EXPECT_TRUE(settings.has_value());
  SSL_CTX* ctx = (*settings)->native();
  // The settings object drops its reference when this function returns, so the returned ctxPtr
  // needs one of its own.
  SSL_CTX_up_ref(ctx);
  for (int i = 0; i < extra; ++i) {
    auto other = makeCertificate();
    const unsigned char* p = other->certificate.der.data();
    X509* x = d2i_X509(nullptr, &p, static_cast<long>(other->certificate.der.size()));
    // add0 hands the certificate over to the context, so x is not freed here.
    EXPECT_EQ(SSL_CTX_add0_chain_cert(ctx, x), 1);
  }
  return ctxPtr(ctx);
}

std::pair<tlsPtr, tlsPtr> handshakePair(std::pair<connPtr, connPtr> raw, SSL_CTX* client,
                                        SSL_CTX* server) {
  auto c = tlsConnection::make(raw.first, client, tlsConnection::side::client);
  auto s = tlsConnection::make(raw.second, server, tlsConnection::side::server);
  if (!c || !s) return {};
  // Each side waits for the other's messages, so running both handshakes on one thread would block
  // for good.
  auto serverDone = std::async(std::launch::async, [s = *s] { return s->Handshake(); });
  const bool clientOk = (*c)->Handshake().has_value();
  // The server's result is collected even when the client failed, so its thread has finished
  // before the function returns.
  const bool serverOk = serverDone.get().has_value();
  if (!clientOk || !serverOk) return {};
  return {*c, *s};
}

std::pair<connPtr, connPtr> tlsPair(std::pair<connPtr, connPtr> raw) {
  auto id = makeCertificate();
  EXPECT_TRUE(id.has_value());
  auto settings = serverSettings::make(id->certificate, spokenProtocolIDs());
  EXPECT_TRUE(settings.has_value());
  auto client = plainClient({std::string(protocol1.id)});
  auto [c, s] = handshakePair(std::move(raw), client.get(), (*settings)->native());
  EXPECT_TRUE(c && s);
  return {c, s};
}

}  // namespace sail::testing
