// Winsock for our Windows files: the headers in the order they need, and the start-up that must
// precede every socket call.
#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>
// clang-format on

#include "base/error.h"
#include "net/socket_gate.h"

namespace sail {

// Starts Winsock 2.2 once for the whole process; later calls return the first outcome.
[[nodiscard]] status startWinsock();

inline SOCKET native(nativeSocket s) {
  return static_cast<SOCKET>(s);
}

}  // namespace sail
