/*
 * Makes two connected streams from one AF_UNIX socket pair, each end naming the other as its
 * remote. socketStream makes the descriptors non-blocking and takes them over.
 */
#include <sys/socket.h>

#include <cerrno>

#include "net/socket_stream.h"

namespace sail {

result<std::pair<connPtr, connPtr>> socketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return fail(osError(errno, "socketpair"));
  }
  const endpoint a{"pipe", {}, 0, "pipe:a"};
  const endpoint b{"pipe", {}, 0, "pipe:b"};
  auto first = socketStream(fds[0], a, b);
  auto second = socketStream(fds[1], b, a);
  return std::pair{*first, *second};
}

}  // namespace sail
