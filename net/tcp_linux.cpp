/*
 * Creates IPv4 TCP sockets and sets their options through Linux system calls. Only opening reports
 * failure; the options are best effort.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "net/tcp.h"
#include "net/tcp_socket.h"

namespace sail {

result<nativeSocket> openTcpSocket() {
  // Setting both flags at creation leaves no gap in which another thread's fork and exec could
  // inherit the descriptor.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail(osError(errno, "socket"));
  return fd;
}

void tuneTcp(nativeSocket s) {
  const int fd = static_cast<int>(s);
  const int on = 1;
  // These options take whole seconds: an idle peer that stops answering is dropped after about 30
  // + 4 * 10 = 70.
  const int idle = static_cast<int>(keepAlive.idle.count());
  const int interval = static_cast<int>(keepAlive.interval.count());
  const int count = keepAlive.count;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void prepareListening(nativeSocket s) {
  const int on = 1;
  ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

}  // namespace sail
