// The address of one end of a connection, typed by its transport: an IPv4 address and TCP port,
// or a Bluetooth radio and RFCOMM channel. Streams that no transport names (local socket pairs,
// in-memory ends in tests) have an empty endpoint.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "net/ipv4.h"

namespace sail {

struct tcpAddress {
  ipv4 host;
  std::uint16_t port = 0;

  // "a.b.c.d:port".
  [[nodiscard]] std::string text() const;
  constexpr bool operator==(const tcpAddress&) const = default;
};

struct btAddress {
  std::uint64_t radio = 0;  // the 48-bit device address in the low six bytes
  std::uint32_t port = 0;   // the RFCOMM channel

  // "%012X/%d": 00:11:22:33:44:AA on channel 5 is "0011223344AA/5".
  [[nodiscard]] std::string text() const;
  constexpr bool operator==(const btAddress&) const = default;
};

enum class endpointKind { none, tcp, bluetooth };

class endpoint {
 public:
  constexpr endpoint() = default;
  // Implicit: every address is an endpoint of its kind.
  constexpr endpoint(tcpAddress at) : at_(at) {}
  constexpr endpoint(btAddress at) : at_(at) {}

  [[nodiscard]] constexpr endpointKind kind() const {
    return static_cast<endpointKind>(at_.index());
  }
  // The address of that kind; null for an endpoint of another kind.
  [[nodiscard]] constexpr const tcpAddress* tcp() const { return std::get_if<tcpAddress>(&at_); }
  [[nodiscard]] constexpr const btAddress* bluetooth() const {
    return std::get_if<btAddress>(&at_);
  }
  // The address's text; empty for an empty endpoint.
  [[nodiscard]] std::string text() const;
  constexpr bool operator==(const endpoint&) const = default;

 private:
  // In the order of endpointKind.
  std::variant<std::monostate, tcpAddress, btAddress> at_;
};

}  // namespace sail
