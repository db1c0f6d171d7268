/*
 * Builds a fresh self-signed certificate and turns it into a TLS server context that a host can
 * use for one pairing. pairIdentity drives the sequence: makeCertificate generates the key, fills,
 * signs and encodes the certificate and hashes the encoding; serverSettings::make then loads that
 * encoding and key into a context. The list of application protocols hangs on the context itself,
 * where both the selection callback during a handshake and protocols() read it. OpenSSL failures
 * come back as error results, with the objects made so far released.
 */
#include "pairing/identity.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstring>

#include "net/tls.h"

namespace sail {
namespace {

// SHA256 writes its digest straight into a pinBytes and is given no size, so the array must match
// exactly.
static_assert(std::tuple_size_v<pinBytes> == SHA256_DIGEST_LENGTH);

struct x509Deleter {
  void operator()(X509* x) const { X509_free(x); }
};
using x509Ptr = std::unique_ptr<X509, x509Deleter>;

// The certificate is passed as both issuer and subject because it signs itself. X509_add_ext
// stores a copy, so the extension is freed here whether or not adding it worked.
status addExtension(X509* x, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return fail(tlsError("certificate"));
  const int added = X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  if (added != 1) return fail(tlsError("certificate"));
  return {};
}

// Signing comes last because the signature covers the fields and extensions set before it; a
// change made afterwards would invalidate it.
status fillCertificate(X509* x, EVP_PKEY* key) {
  X509_NAME* empty = X509_NAME_new();
  if (empty == nullptr) return fail(tlsError("certificate"));
  const auto now = std::chrono::system_clock::now();
  // The setters copy the name, so one empty name serves as subject and issuer and is freed once,
  // after the chain has succeeded or stopped at its first failure.
  const bool ok = X509_set_version(x, X509_VERSION_3) == 1 &&
                  ASN1_INTEGER_set(X509_get_serialNumber(x), 1) == 1 &&
                  X509_set_subject_name(x, empty) == 1 && X509_set_issuer_name(x, empty) == 1 &&
                  ASN1_TIME_set(X509_getm_notBefore(x),
                                std::chrono::system_clock::to_time_t(now) - 3600) != nullptr &&
                  ASN1_TIME_set(X509_getm_notAfter(x), oneYearAfter(now)) != nullptr &&
                  X509_set_pubkey(x, key) == 1;
  X509_NAME_free(empty);
  if (!ok) return fail(tlsError("certificate"));
  if (auto r = addExtension(x, NID_key_usage, "critical,digitalSignature"); !r) return r;
  if (auto r = addExtension(x, NID_ext_key_usage, "serverAuth"); !r) return r;
  if (X509_sign(x, key, EVP_sha256()) <= 0) return fail(tlsError("certificate"));
  return {};
}

result<std::vector<std::uint8_t>> derOf(X509* x) {
  const int len = i2d_X509(x, nullptr);
  if (len <= 0) return fail(tlsError("certificate"));
  std::vector<std::uint8_t> der(static_cast<std::size_t>(len));
  // i2d_X509 advances the pointer it is given, so it gets a copy of the buffer's start. The
  // earlier call with null only measured the length.
  unsigned char* p = der.data();
  if (i2d_X509(x, &p) != len) return fail(tlsError("certificate"));
  return der;
}

// Whether the client's list of length-prefixed names holds `wanted`.
bool offers(const unsigned char* in, unsigned int inlen, std::string_view wanted,
            const unsigned char** at) {
  for (unsigned int i = 0; i < inlen;) {
    const unsigned int len = in[i];
    // A name running past the end stops the search. With inlen 3, a first length byte of 2 fits
    // exactly (0 + 1 + 2 = 3), while 3 would need 4 bytes and is rejected before memcmp reads
    // them.
    if (i + 1 + len > inlen) return false;
    if (len == wanted.size() && std::memcmp(in + i + 1, wanted.data(), len) == 0) {
      *at = in + i + 1;
      return true;
    }
    i += 1 + len;
  }
  return false;
}

using protocolList = std::vector<std::string>;

void freeProtocols(void*, void* list, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<protocolList*>(list);
}

// Where a server context keeps the protocols it offers, freed with the context.
int protocolsSlot() {
  // The index is allocated once per process, on first use; a negative result is kept too, which is
  // why make checks for it.
  static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, freeProtocols);
  return slot;
}

// The server's preference decides: the first of our own list that the client offered.
int selectProtocol(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
                   unsigned int inlen, void* list) {
  // Our list is the outer loop, so its order wins: with "b", "a" here and "a", "b" from the
  // client, "b" is chosen. A match has a one-byte length, so the narrowing cast loses nothing.
  for (const std::string& wanted : *static_cast<const protocolList*>(list)) {
    if (offers(in, inlen, wanted, out)) {
      *outlen = static_cast<unsigned char>(wanted.size());
      return SSL_TLSEXT_ERR_OK;
    }
  }
  return SSL_TLSEXT_ERR_ALERT_FATAL;
}

}  // namespace

std::time_t oneYearAfter(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto day = floor<days>(now);
  year_month_day date{day};
  date += years{1};
  // Adding a year leaves the day untouched: 2024-02-29 becomes the invalid 2025-02-29, which
  // `last` turns into 2025-02-28. Without this step the conversion to sys_days would roll over to
  // 1 March.
  if (!date.ok()) date = date.year() / date.month() / last;
  const auto later = sys_days{date} + (now - day);
  return system_clock::to_time_t(time_point_cast<system_clock::duration>(later));
}

void keyDeleter::operator()(EVP_PKEY* key) const {
  EVP_PKEY_free(key);
}

result<identity> makeCertificate() {
  // Drops errors left on this thread's OpenSSL queue by earlier calls, so they cannot be mistaken
  // for a failure below.
  ERR_clear_error();
  identity id;
  id.certificate.key.reset(EVP_EC_gen("P-256"));
  if (!id.certificate.key) return fail(tlsError("key generation"));
  x509Ptr x(X509_new());
  if (!x) return fail(tlsError("certificate"));
  if (auto r = fillCertificate(x.get(), id.certificate.key.get()); !r) return fail(r.error());
  auto der = derOf(x.get());
  if (!der) return fail(der.error());
  id.certificate.der = std::move(*der);
  // The pin covers the exact bytes kept in `der`, so they must not change after this.
  SHA256(id.certificate.der.data(), id.certificate.der.size(), id.pin.data());
  return id;
}

result<std::shared_ptr<const serverSettings>> serverSettings::make(
    const tlsCertificate& certificate, std::vector<std::string> protocols) {
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) return fail(tlsError("tls settings"));
  // From here the settings own the context, so the early returns below free it through the
  // destructor.
  std::shared_ptr<const serverSettings> settings(new serverSettings(ctx));
  auto* offered = new protocolList(std::move(protocols));
  if (protocolsSlot() < 0 || SSL_CTX_set_ex_data(ctx, protocolsSlot(), offered) != 1) {
    // The list belongs to this function until the context has accepted it; after that
    // freeProtocols deletes it, and deleting it here as well would free it twice.
    delete offered;
    return fail(tlsError("tls settings"));
  }
  const unsigned char* p = certificate.der.data();
  x509Ptr x(d2i_X509(nullptr, &p, static_cast<long>(certificate.der.size())));
  // The context takes its own references to the certificate and key, so `x` and the caller's key
  // can be released independently.
  const bool ok = x && SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) == 1 &&
                  SSL_CTX_use_certificate(ctx, x.get()) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, certificate.key.get()) == 1 &&
                  SSL_CTX_check_private_key(ctx) == 1 && SSL_CTX_set_num_tickets(ctx, 0) == 1;
  if (!ok) return fail(tlsError("tls settings"));
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_alpn_select_cb(ctx, selectProtocol, offered);
  return settings;
}

const std::vector<std::string>& serverSettings::protocols() const {
  // Dereferences without a check: make returns settings only once the list is stored.
  return *static_cast<const protocolList*>(SSL_CTX_get_ex_data(ctx_, protocolsSlot()));
}

serverSettings::~serverSettings() {
  // Drops one reference; connections created from the context hold their own, keeping it and its
  // protocol list alive until they end.
  SSL_CTX_free(ctx_);
}

result<std::shared_ptr<const serverSettings>> pairIdentity(
    invitation& inv, const std::vector<std::string>& protocols) {
  auto id = makeCertificate();
  if (!id) return fail(id.error());
  auto settings = serverSettings::make(id->certificate, protocols);
  if (!settings) return fail(settings.error());
  if (RAND_bytes(inv.secret.data(), static_cast<int>(inv.secret.size())) != 1) {
    return fail(tlsError("random"));
  }
  // Written only once nothing can fail any more. The local identity is destroyed on return,
  // leaving the private key held by the context alone.
  inv.pin = id->pin;
  return settings;
}

}  // namespace sail
