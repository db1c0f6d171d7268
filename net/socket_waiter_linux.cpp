// The wait for a socket's readiness, woken from another thread through Linux's event
// descriptors.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>

#include "net/socket_gate.h"

namespace sail {

// The socket and one event descriptor per direction that wakes its poll from another thread.
struct socketWaiter::state {
  int fd;
  int kicks[2];
};

socketWaiter::socketWaiter(nativeSocket s)
    : state_(std::make_unique<state>(state{
          static_cast<int>(s),
          {::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC), ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)}})) {}

socketWaiter::~socketWaiter() {
  for (const int k : state_->kicks) {
    if (k >= 0) ::close(k);
  }
}

void socketWaiter::kick(direction d) {
  const std::uint64_t one = 1;
  const int k = state_->kicks[static_cast<int>(d)];
  if (k >= 0) (void)!::write(k, &one, sizeof one);
}

// A reset reaches the read itself (ECONNRESET); the peer's close carries nothing more.
int socketWaiter::closeError() {
  return 0;
}

void socketWaiter::wait(direction d, timePoint deadline) {
  const int k = state_->kicks[static_cast<int>(d)];
  const short events = d == direction::read ? POLLIN : POLLOUT;
  pollfd fds[2] = {{state_->fd, events, 0}, {k, POLLIN, 0}};
  int timeoutMs = -1;
  if (deadline != noDeadline) {
    const auto left = deadline - clock::now();
    if (left <= clock::duration::zero()) return;
    // A far deadline is waited for in slices of poll's longest timeout; the caller loops.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    timeoutMs = static_cast<int>(std::min<decltype(ms)>(ms, std::numeric_limits<int>::max()));
  }
  if (::poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    (void)!::read(k, &drained, sizeof drained);
  }
}

}  // namespace sail
