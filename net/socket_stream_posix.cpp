/*
 * Makes a connected pair of local sockets, non-blocking and close-on-exec from the start, which
 * the caller owns. The plain socketPair leaves both endpoints empty.
 */
#include <sys/socket.h>

#include <cerrno>

#include "net/socket_stream.h"

namespace sail {

result<std::pair<nativeSocket, nativeSocket>> localSocketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
    return fail(osError(errno, "socketpair"));
  }
  return std::pair<nativeSocket, nativeSocket>{fds[0], fds[1]};
}

result<std::pair<connPtr, connPtr>> socketPair() {
  return socketPair({}, {}, closedCalls::report);
}

}  // namespace sail
