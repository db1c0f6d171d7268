// The address of one RFCOMM endpoint (a radio and a channel, net/endpoint.h) and its bounds.
#pragma once

#include <cstdint>

#include "net/endpoint.h"

namespace sail {

// RFCOMM channels outside 1 to 30 are never accepted.
inline constexpr std::uint32_t maxRfcommChannel = 30;

}  // namespace sail
