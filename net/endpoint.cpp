/*
 * Writes endpoints as text, trying each address kind in turn.
 */
#include "net/endpoint.h"

#include <cinttypes>
#include <cstdio>

namespace sail {

std::string tcpAddress::text() const {
  return hostPortText(host, port);
}

std::string btAddress::text() const {
  // Sixteen hex digits, a slash, ten decimal digits and the terminator take at most 28 bytes.
  char out[40];
  std::snprintf(out, sizeof out, "%012" PRIX64 "/%" PRIu32, radio, port);
  return out;
}

std::string endpoint::text() const {
  if (const auto* t = tcp()) return t->text();
  if (const auto* b = bluetooth()) return b->text();
  return {};
}

}  // namespace sail
