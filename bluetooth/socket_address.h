// The 30-byte RFCOMM socket address of Winsock (packed, little-endian): family, radio, service
// class identifier, port. Built and read here so the layout is checked on every platform.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/error.h"
#include "bluetooth/address.h"

namespace sail {

inline constexpr std::size_t socketAddressSize = 30;
inline constexpr std::uint16_t familyBluetooth = 32;  // AF_BTH
using socketAddressBytes = std::array<std::uint8_t, socketAddressSize>;

// Family 32, the radio, an all-zero class identifier, the port.
[[nodiscard]] socketAddressBytes encodeSocketAddress(btAddress a);
// The radio and port of an address query's answer; "无法识别蓝牙设备地址" unless the length
// is 30 and the family 32.
[[nodiscard]] result<btAddress> decodeSocketAddress(std::span<const std::uint8_t> bytes);

// The transfer service's class: 5E2B7C94-0D3A-4F61-9B8E-27C4D1A6F305.
inline constexpr const char* serviceClassText = "5e2b7c94-0d3a-4f61-9b8e-27c4d1a6f305";
inline constexpr const char* serviceName = "Sail Courier";

}  // namespace sail
