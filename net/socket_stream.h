// A connection over a connected stream socket (TCP, RFCOMM, a local socket pair), built on a
// non-blocking descriptor and waits bounded by the deadlines.
#pragma once

#include <cstdint>
#include <utility>

#include "net/connection.h"

namespace sail {

// The platform's socket handle: a file descriptor on POSIX, a SOCKET on Windows.
using nativeSocket = std::intptr_t;

// Takes ownership of the connected socket `s`.
[[nodiscard]] result<connPtr> socketStream(nativeSocket s, endpoint local, endpoint remote);

// Two connected local streams, for tests and benchmarks.
[[nodiscard]] result<std::pair<connPtr, connPtr>> socketPair();

}  // namespace sail
