/*
 * Wraps an OpenSSL digest context so that the header needs no OpenSSL types. A state comes from
 * `make`, takes data through any number of `add` calls and is ended once by `finish`, which
 * `checksum` calls itself.
 */
#include "session/checksum.h"

#include <openssl/evp.h>

namespace sail {

struct sha256::context {
  EVP_MD_CTX* md;
};

void sha256::release::operator()(context* c) const {
  EVP_MD_CTX_free(c->md);
  delete c;
}

result<sha256> sha256::make() {
  // Owned before the check, so a failure frees it; `EVP_MD_CTX_free` accepts null.
  std::unique_ptr<context, release> ctx(new context{EVP_MD_CTX_new()});
  if (ctx->md == nullptr || EVP_DigestInit_ex(ctx->md, EVP_sha256(), nullptr) != 1) {
    return fail("SHA-256 is not available");
  }
  return sha256(std::move(ctx));
}

void sha256::add(std::span<const std::byte> data) {
  (void)EVP_DigestUpdate(ctx_->md, data.data(), data.size());
}

std::array<std::uint8_t, digestSize> sha256::finish() {
  std::array<std::uint8_t, digestSize> digest{};
  unsigned int length = 0;
  (void)EVP_DigestFinal_ex(ctx_->md, digest.data(), &length);
  return digest;
}

std::string checksum(sha256& state) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digestTextSize);
  for (const std::uint8_t b : state.finish()) {
    // For example, 0xa7 gives "a7".
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 0x0f]);
  }
  return text;
}

}  // namespace sail
