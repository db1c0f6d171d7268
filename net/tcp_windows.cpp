
/*
 * Creates IPv4 TCP sockets and sets their options through Winsock, which opening a socket starts
 * first. Only opening reports failure; the options are best effort.
 */
#include "net/tcp.h"
#include "net/tcp_socket.h"
#include "net/winsock_windows.h"

namespace sail {
namespace {

// The keep-alive probe count option of newer Windows versions; older ones refuse it and keep
// their fixed count.
#ifdef TCP_KEEPCNT
constexpr int keepAliveCountOption = TCP_KEEPCNT;
#else
constexpr int keepAliveCountOption = 16;
#endif

// T must be the exact type Winsock expects for the option, since its size is passed as the length.
template <class T>
void setOption(SOCKET s, int level, int name, T value) {
  ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

result<nativeSocket> openTcpSocket() {
  // The start-up outcome is kept, so after one failed start every later open returns that same
  // error.
  if (auto started = startWinsock(); !started) return fail(started.error());
  const SOCKET s =
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return fail(osError(::WSAGetLastError(), "socket"));
  // WSASocketW has no flag for non-blocking mode, so it is set before the socket is handed out.
  makeNonBlocking(static_cast<nativeSocket>(s));
  return static_cast<nativeSocket>(s);
}

void tuneTcp(nativeSocket s) {
  const SOCKET h = native(s);
  setOption<BOOL>(h, SOL_SOCKET, SO_KEEPALIVE, TRUE);
  tcp_keepalive values{};
  values.onoff = 1;
  // This structure counts in milliseconds, so 30 s becomes 30000.
  values.keepalivetime = static_cast<ULONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(keepAlive.idle).count());
  values.keepaliveinterval = static_cast<ULONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(keepAlive.interval).count());
  DWORD returned = 0;
  ::WSAIoctl(h, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
             nullptr);
  // tcp_keepalive has no field for the probe count, so it goes in as an option of its own.
  setOption<DWORD>(h, IPPROTO_TCP, keepAliveCountOption, static_cast<DWORD>(keepAlive.count));
  setOption<BOOL>(h, IPPROTO_TCP, TCP_NODELAY, TRUE);
}

// Windows lets another socket take over a port bound without this.
void prepareListening(nativeSocket s) {
  setOption<BOOL>(native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, TRUE);
}

}  // namespace sail
