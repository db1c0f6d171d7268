/*
 * Runs both ends of the pairing handshake on top of TLS. The guest's end builds client settings
 * whose verification hook checks the pinned certificate and the negotiated protocol, then sends
 * the secret and waits for the confirm byte. The host's end completes TLS, checks the protocol and
 * compares the secret, but leaves sending the confirm byte to its caller. A hostCheck shared with
 * the hook carries the refusal back, so that it can be told from other handshake failures.
 */
#include "pairing/handshake.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <string>

namespace sail {
namespace {

// The client's view of the host: what the verification hook compares and what it found.
struct hostCheck {
  pinBytes pin{};
  std::span<const std::string> protocols;  // what the client offered
  bool refused = false;
};

bool pinMatches(X509* cert, const pinBytes& pin) {
  const int len = i2d_X509(cert, nullptr);
  if (len <= 0) return false;
  std::vector<unsigned char> der(static_cast<std::size_t>(len));
  // i2d_X509 advances the pointer it is given past the bytes written, so it gets a copy and der
  // keeps its start.
  unsigned char* p = der.data();
  if (i2d_X509(cert, &p) != len) return false;
  pinBytes digest{};
  SHA256(der.data(), der.size(), digest.data());
  // Compares in constant time, so the duration does not show how many leading bytes agree.
  return CRYPTO_memcmp(digest.data(), pin.data(), pin.size()) == 0;
}

bool protocolAgreed(const SSL* ssl, std::span<const std::string> offered) {
  const unsigned char* data = nullptr;
  unsigned int len = 0;
  SSL_get0_alpn_selected(ssl, &data, &len);
  // No selection leaves data null, which counts as disagreement, so a host that ignores ALPN is
  // refused.
  if (data == nullptr) return false;
  const std::string_view selected(reinterpret_cast<const char*>(data), len);
  return std::ranges::find(offered, selected) != offered.end();
}

// Replaces chain and name verification: exactly one certificate, whose digest is the pin, and
// one of our protocol identifiers negotiated (TLS 1.3 settles it before the certificate arrives).
int verifyHost(X509_STORE_CTX* store, void* arg) {
  auto* check = static_cast<hostCheck*>(arg);
  const auto* ssl = static_cast<const SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(store);
  // The order matters: the null tests guard the calls after them, and the count of one guarantees
  // that element 0 exists.
  const bool ok = ssl != nullptr && chain != nullptr && sk_X509_num(chain) == 1 &&
                  pinMatches(sk_X509_value(chain, 0), check->pin) &&
                  protocolAgreed(ssl, check->protocols);
  if (ok) return 1;
  // OpenSSL reports only a failed handshake; this flag lets runAuthentication return
  // certificateMismatch instead.
  check->refused = true;
  X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
  return 0;
}

struct ctxDeleter {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using ctxPtr = std::unique_ptr<SSL_CTX, ctxDeleter>;

// The wire form of the ALPN list: the identifiers, length-prefixed, most preferred first.
std::string alpnList(std::span<const std::string> protocols) {
  std::string wire;
  for (const std::string& id : protocols) {
    // The prefix is a single byte, so an identifier must be 1 to 255 bytes long; "ab" becomes 02
    // 61 62.
    wire.push_back(static_cast<char>(static_cast<unsigned char>(id.size())));
    wire.append(id);
  }
  return wire;
}

result<ctxPtr> clientSettings(hostCheck& check) {
  // Errors left in this thread's OpenSSL queue by earlier calls would otherwise mix with those of
  // the calls below.
  ERR_clear_error();
  ctxPtr ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return fail(tlsError("tls settings"));
  const std::string protos = alpnList(check.protocols);
  // The two calls report success differently: 1 for the protocol version, 0 for the ALPN list.
  if (SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_alpn_protos(ctx.get(), reinterpret_cast<const unsigned char*>(protos.data()),
                              static_cast<unsigned int>(protos.size())) != 0) {
    return fail(tlsError("tls settings"));
  }
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // This callback replaces OpenSSL's own chain verification. The context keeps only the address of
  // check, which must therefore outlive every handshake made with it.
  SSL_CTX_set_cert_verify_callback(ctx.get(), verifyHost, &check);
  return ctx;
}

// Sends the secret and waits for the confirm byte.
status proveSecret(connection& tls, const invitation& inv) {
  if (auto sent = tls.Write(std::as_bytes(std::span(inv.secret))); !sent) return sent;
  std::byte answer[1];
  if (auto got = readFull(tls, answer); !got) return got;
  if (answer[0] != confirmByte) return fail(notConfirmed);
  return {};
}

result<tlsPtr> runAuthentication(const token& tok, const connPtr& raw, const invitation& inv,
                                 std::span<const std::string> protocols) {
  hostCheck check{inv.pin, protocols, false};
  auto ctx = clientSettings(check);
  if (!ctx) return fail(ctx.error());
  auto tls = tlsConnection::make(raw, ctx->get(), tlsConnection::side::client);
  if (!tls) return fail(tls.error());
  if (auto set = raw->SetDeadline(tok.deadline()); !set) return fail(set.error());
  if (auto shook = (*tls)->Handshake(); !shook) {
    if (check.refused) return fail(certificateMismatch);
    return fail(shook.error());
  }
  // The secret goes out only after the handshake, and with it the pin check, has passed, so a host
  // with another certificate never receives it.
  if (auto proved = proveSecret(**tls, inv); !proved) return fail(proved.error());
  (void)raw->SetDeadline(noDeadline);
  return *tls;
}

}  // namespace

result<tlsPtr> checkGuest(const connPtr& raw, const serverSettings& settings,
                          const std::array<std::uint8_t, secretSize>& secret,
                          clock::duration limit) {
  auto tls = tlsConnection::make(raw, settings.native(), tlsConnection::side::server);
  if (!tls) return fail(tls.error());
  if (auto set = raw->SetDeadline(clock::now() + limit); !set) return fail(set.error());
  if (auto shook = (*tls)->Handshake(); !shook) return fail(shook.error());
  // Checked again after the handshake, because a client that offers no ALPN at all can still
  // complete TLS.
  if (std::ranges::find(settings.protocols(), (*tls)->alpn()) == settings.protocols().end()) {
    return fail(protocolMismatch);
  }
  std::array<std::uint8_t, secretSize> got{};
  if (auto read = readFull(**tls, std::as_writable_bytes(std::span(got))); !read) {
    return fail(read.error());
  }
  if (CRYPTO_memcmp(got.data(), secret.data(), secretSize) != 0) {
    return fail(secretMismatch);
  }
  return *tls;
}

result<tlsPtr> authenticateHost(const token& tok, const connPtr& raw, const invitation& inv,
                                std::span<const std::string> protocols) {
  // Closing the connection is what ends a blocked read or write on cancellation. The hook holds
  // its own reference to raw.
  hook abort = tok.onDone([raw] { (void)raw->Close(); });
  auto paired = runAuthentication(tok, raw, inv, protocols);
  // If the hook can no longer be taken back and the token is done, the connection may already be
  // closed, so even a handshake that passed counts as aborted and the token's reason replaces its
  // result.
  const bool aborted = !abort.remove() && tok.done();
  if (paired && !aborted) return paired;
  (void)raw->Close();
  if (aborted) return fail(tok.reason());
  return paired;
}

paired pairedOver(const tlsPtr& tls) {
  return {tls, tls->alpn()};
}

}  // namespace sail
