// Running SHA-256 of a file's content and its digest text.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"

namespace sail {

inline constexpr std::size_t digestSize = 32;
inline constexpr std::size_t digestTextSize = 2 * digestSize;  // lower-case hexadecimal

class sha256 {
 public:
  [[nodiscard]] static result<sha256> make();
  void add(std::span<const std::byte> data);
  // The digest of everything added; the state is finished afterwards.
  std::array<std::uint8_t, digestSize> finish();

 private:
  struct context;
  struct release {
    void operator()(context* c) const;
  };
  explicit sha256(std::unique_ptr<context, release> ctx) : ctx_(std::move(ctx)) {}
  std::unique_ptr<context, release> ctx_;
};

// The digest text of a finished state: 64 lower-case hexadecimal characters, high nibble first.
[[nodiscard]] std::string checksum(sha256& state);

}  // namespace sail
