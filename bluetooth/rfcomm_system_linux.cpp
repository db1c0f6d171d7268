/*
 * Supplies the readiness poll that rfcommSocket::wait repeats, and a Unix-domain socket pair for
 * connections without a radio.
 */
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "bluetooth/rfcomm_conn.h"
#include "bluetooth/rfcomm_socket.h"

namespace sail {

result<bool> pollReady(nativeSocket s, direction d, std::chrono::microseconds slice) {
  pollfd one{static_cast<int>(s), static_cast<short>(d == direction::read ? POLLIN : POLLOUT), 0};
  // poll counts in milliseconds; rounding up keeps a short slice from spinning.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
  const int n = ::poll(&one, 1, static_cast<int>(ms));
  if (n < 0) {
    // A signal counts as not ready yet, so wait re-reads the deadline and polls again.
    if (errno == EINTR) return false;
    return fail(osError(errno, "poll"));
  }
  // Error and hang-up conditions count too, as poll reports them unasked.
  return n > 0;
}

result<std::pair<nativeSocket, nativeSocket>> standInSocketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
    return fail(osError(errno, "socketpair"));
  }
  return std::pair<nativeSocket, nativeSocket>{fds[0], fds[1]};
}

}  // namespace sail
