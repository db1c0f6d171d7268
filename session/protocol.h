// The session protocols this program speaks and the application-protocol identifiers that name
// them during pairing. The identifiers are matched here and nowhere else: everything after the
// handshake decides on the `protocol` value.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sail {

enum class protocol {
  v1 = 1,  // one file at a time, bare names, up to 256 files: what every peer speaks
  v2 = 2,  // relative paths and folders, larger batches, receipts that do not stall the sender
};

inline constexpr std::string_view protocol1ID = "sail-courier-lan/1";
inline constexpr std::string_view protocol2ID = "sail-courier-lan/2";

// What both sides offer, most preferred first; the host takes the first of these the guest
// offered.
inline constexpr std::array<std::string_view, 2> offeredProtocols = {protocol2ID, protocol1ID};

// The protocol an identifier names; none for any other text (letter case included).
[[nodiscard]] constexpr std::optional<protocol> protocolNamed(std::string_view id) {
  if (id == protocol2ID) return protocol::v2;
  if (id == protocol1ID) return protocol::v1;
  return std::nullopt;
}

}  // namespace sail
