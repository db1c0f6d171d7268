/*
 * Supplies the readiness poll through select and builds a connected socket pair with a loopback
 * listener, which is closed before the pair is returned.
 */
#include "bluetooth/rfcomm_conn.h"
#include "bluetooth/rfcomm_socket.h"
#include "net/winsock_windows.h"

namespace sail {
namespace {

// The Winsock set of one handle.
fd_set oneHandle(SOCKET s) {
  fd_set set{};
  set.fd_count = 1;
  set.fd_array[0] = s;
  return set;
}

}  // namespace

result<bool> pollReady(nativeSocket s, direction d, std::chrono::microseconds slice) {
  fd_set wanted = oneHandle(native(s));
  fd_set failed = oneHandle(native(s));
  // Only the microseconds field is set, so the slice has to stay under a second; waitSlice gives
  // at most 120000.
  timeval limit{0, static_cast<long>(slice.count())};
  const bool reading = d == direction::read;
  // Winsock reports a failed connect attempt in the third set, not as writable, so without it such
  // a socket would seem unready until the deadline.
  const int n =
      ::select(0, reading ? &wanted : nullptr, reading ? nullptr : &wanted, &failed, &limit);
  if (n == SOCKET_ERROR) return fail(osError(::WSAGetLastError(), "select"));
  return n > 0;
}

// Windows has no local socket pair: a loopback TCP connection stands in for one.
result<std::pair<nativeSocket, nativeSocket>> standInSocketPair() {
  if (auto started = startWinsock(); !started) return fail(started.error());
  SOCKET l = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  SOCKET dialled = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof at;
  SOCKET accepted = INVALID_SOCKET;
  // Port 0 lets the system choose, and getsockname writes the choice back for connect. The sockets
  // still block here: connect completes through the backlog before accept runs, so one thread can
  // do both.
  if (l != INVALID_SOCKET && dialled != INVALID_SOCKET &&
      ::bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(l, 1) == 0 &&
      ::getsockname(l, reinterpret_cast<sockaddr*>(&at), &length) == 0 &&
      ::connect(dialled, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
    accepted = ::accept(l, nullptr, nullptr);
  }
  // Taken before the closes, which may replace it.
  const int code = ::WSAGetLastError();
  if (l != INVALID_SOCKET) ::closesocket(l);
  if (accepted == INVALID_SOCKET) {
    if (dialled != INVALID_SOCKET) ::closesocket(dialled);
    return fail(osError(code, "socket pair"));
  }
  u_long on = 1;
  ::ioctlsocket(dialled, FIONBIO, &on);
  ::ioctlsocket(accepted, FIONBIO, &on);
  return std::pair<nativeSocket, nativeSocket>{static_cast<nativeSocket>(dialled),
                                               static_cast<nativeSocket>(accepted)};
}

}  // namespace sail
