// The throw-away identity of one pairing key: a self-signed certificate whose SHA-256 digest
// travels in the key as its pin, the key's secret, and the TLS server settings built on both.
#pragma once

#include <openssl/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pairing/invitation.h"

namespace sail {

using pinBytes = std::array<std::uint8_t, 32>;

struct keyDeleter {
  void operator()(EVP_PKEY* key) const;
};
using privateKey = std::unique_ptr<EVP_PKEY, keyDeleter>;

struct tlsCertificate {
  std::vector<std::uint8_t> der;
  privateKey key;
};

struct identity {
  tlsCertificate certificate;
  pinBytes pin{};  // SHA-256 of certificate.der
};

// The end of a certificate's validity for one made at `now`: the same date and time one year
// later; 29 February becomes 28 February, so the validity never exceeds one calendar year.
[[nodiscard]] std::time_t oneYearAfter(std::chrono::system_clock::time_point now);

// A fresh P-256 key and a self-signed X.509 v3 certificate: serial 1, empty subject and issuer,
// valid from an hour ago until the same date and time next year (29 February becomes
// 28 February), key usage digital signature only (critical), extended key usage server
// authentication only, nothing else; signed with ECDSA-SHA256.
[[nodiscard]] result<identity> makeCertificate();

// TLS server settings of one key, shared read-only by all its handshakes: TLS 1.3 only, the
// throw-away certificate, the first of `protocols` (most preferred first) that the client offered
// as the application protocol (a client that offers none of them is refused; one that offers no
// protocol at all is left to checkGuest), no client certificate, no session tickets.
class serverSettings {
 public:
  [[nodiscard]] static result<std::shared_ptr<const serverSettings>> make(
      const tlsCertificate& certificate, std::vector<std::string> protocols);
  ~serverSettings();
  serverSettings(const serverSettings&) = delete;
  serverSettings& operator=(const serverSettings&) = delete;
  SSL_CTX* native() const { return ctx_; }
  // The application protocols offered, most preferred first. The context owns them: its
  // protocol choice may run in a handshake that outlives these settings.
  const std::vector<std::string>& protocols() const;

 private:
  explicit serverSettings(SSL_CTX* ctx) : ctx_(ctx) {}
  SSL_CTX* ctx_;
};

// Makes the identity for `inv`, offering `protocols`: fills its `pin` and draws its 24-byte
// `secret`.
[[nodiscard]] result<std::shared_ptr<const serverSettings>> pairIdentity(
    invitation& inv, const std::vector<std::string>& protocols);

}  // namespace sail
