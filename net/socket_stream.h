// A connection over a connected stream socket (TCP, RFCOMM, a local socket pair), built on a
// non-blocking descriptor and waits bounded by the deadlines.
#pragma once

#include <memory>
#include <utility>

#include "net/connection.h"
#include "net/socket_gate.h"

namespace sail {

// How a closed stream answers the calls that have nothing to do: a second Close and empty reads
// and writes report the closed connection (TCP), or succeed (RFCOMM).
enum class closedCalls { report, succeed };

// Takes ownership of the connected, non-blocking socket behind `gate`.
[[nodiscard]] result<connPtr> socketStream(std::unique_ptr<socketGate> gate, endpoint local,
                                           endpoint remote, closedCalls rule = closedCalls::report);
// Takes ownership of the connected socket `s`.
[[nodiscard]] result<connPtr> socketStream(nativeSocket s, endpoint local, endpoint remote,
                                           closedCalls rule = closedCalls::report);

// Two connected local streams, for tests and benchmarks.
[[nodiscard]] result<std::pair<connPtr, connPtr>> socketPair();
// The same with the ends named `first` and `second` and the given rule: a stand-in for another
// transport.
[[nodiscard]] result<std::pair<connPtr, connPtr>> socketPair(endpoint first, endpoint second,
                                                             closedCalls rule);

}  // namespace sail
