// TLS 1.3 client settings without any pin check, for peers that only need the host to answer:
// tests and the pairing benchmark's strangers.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

namespace sail::testing {

struct ctxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using ctxPtr = std::unique_ptr<SSL_CTX, ctxDeleter>;

// Accepts any certificate and offers `protocols` (none when empty).
inline ctxPtr plainClient(const std::vector<std::string>& protocols) {
  ctxPtr ctx(SSL_CTX_new(TLS_client_method()));
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  std::string wire;
  for (const std::string& p : protocols) wire += static_cast<char>(p.size()) + p;
  if (!wire.empty()) {
    SSL_CTX_set_alpn_protos(ctx.get(), reinterpret_cast<const unsigned char*>(wire.data()),
                            static_cast<unsigned int>(wire.size()));
  }
  return ctx;
}

}  // namespace sail::testing
