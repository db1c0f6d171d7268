#include "net/socket_stream.h"
#include "net/tcp_socket.h"
#include "net/winsock_windows.h"

namespace sail {
namespace {

SOCKET blockingTcpSocket() {
  return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

// The far end of the connection that `dialled` made to the listening `l`; a stranger that
// connects first is turned away.
SOCKET acceptFrom(SOCKET l, SOCKET dialled) {
  sockaddr_in mine{};
  int length = sizeof mine;
  if (::getsockname(dialled, reinterpret_cast<sockaddr*>(&mine), &length) != 0) {
    return INVALID_SOCKET;
  }
  for (int stranger = 0; stranger < 16; ++stranger) {
    const SOCKET a = ::accept(l, nullptr, nullptr);
    if (a == INVALID_SOCKET) return INVALID_SOCKET;
    sockaddr_in peer{};
    length = sizeof peer;
    if (::getpeername(a, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_port == mine.sin_port && peer.sin_addr.s_addr == mine.sin_addr.s_addr) {
      return a;
    }
    ::closesocket(a);
  }
  ::WSASetLastError(WSAEADDRINUSE);
  return INVALID_SOCKET;
}

}  // namespace

// Windows has no local socket pair: a loopback TCP connection stands in for one. The listener
// lives only until the pair is made.
result<std::pair<nativeSocket, nativeSocket>> localSocketPair() {
  if (auto started = startWinsock(); !started) return fail(started.error());
  const SOCKET l = blockingTcpSocket();
  const SOCKET dialled = blockingTcpSocket();
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof at;
  SOCKET accepted = INVALID_SOCKET;
  if (l != INVALID_SOCKET && dialled != INVALID_SOCKET &&
      ::bind(l, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(l, 1) == 0 &&
      ::getsockname(l, reinterpret_cast<sockaddr*>(&at), &length) == 0 &&
      ::connect(dialled, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
    accepted = acceptFrom(l, dialled);
  }
  const int code = ::WSAGetLastError();
  if (l != INVALID_SOCKET) ::closesocket(l);
  if (accepted == INVALID_SOCKET) {
    if (dialled != INVALID_SOCKET) ::closesocket(dialled);
    if (code == WSAEADDRINUSE) return fail("无法建立本机回环连接：监听端口被其他程序占用。");
    return fail(osError(code, "socket pair"));
  }
  makeNonBlocking(static_cast<nativeSocket>(dialled));
  makeNonBlocking(static_cast<nativeSocket>(accepted));
  return std::pair<nativeSocket, nativeSocket>{static_cast<nativeSocket>(dialled),
                                               static_cast<nativeSocket>(accepted)};
}

// The ends carry their loopback addresses, as any TCP connection does.
result<std::pair<connPtr, connPtr>> socketPair() {
  auto ends = localSocketPair();
  if (!ends) return fail(ends.error());
  auto stream = [](nativeSocket s) {
    return socketStream(s, tcpEndpoint(localName(s)), tcpEndpoint(peerName(s)));
  };
  auto a = stream(ends->first);
  auto b = stream(ends->second);
  return std::pair{*a, *b};
}

}  // namespace sail
