/*
 * Renders a radio and channel as zero-padded upper-case hex and decimal, such as 0011223344AA/5,
 * also inside endpoints.
 */
#include "bluetooth/address.h"

#include <cinttypes>
#include <cstdio>

namespace sail {

std::string btAddress::text() const {
  char out[40];
  std::snprintf(out, sizeof out, "%012" PRIX64 "/%" PRIu32, radio, port);
  return out;
}

endpoint btAddress::toEndpoint() const {
  return {network, {}, static_cast<std::uint16_t>(port), text()};
}

}  // namespace sail
