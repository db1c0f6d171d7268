/*
 * Lets calls on one descriptor wait with a deadline, be woken early, and hold off its closing
 * until the last of them has left. The mutex guards the count of entered calls and the closed
 * flag. Closing sets the flag before it kicks both directions, so a woken call that checks again
 * finds it set.
 */
#include "net/fd_gate_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace sail::linuxfd {

kicker::kicker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

kicker::~kicker() {
  if (fd_ >= 0) ::close(fd_);
}

void kicker::kick() {
  const std::uint64_t one = 1;
  // The counter keeps a kick that comes before the wait, so the next poll returns at once.
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

void kicker::wait(int fd, short events, timePoint deadline) {
  pollfd fds[2] = {{fd, events, 0}, {fd_, POLLIN, 0}};
  int timeoutMs = -1;
  if (deadline != noDeadline) {
    const auto left = deadline - clock::now();
    if (left <= clock::duration::zero()) return;
    // A far deadline is waited for in slices of poll's longest timeout; the caller loops.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // The time left was rounded up: 0.3 ms becomes 1, where 0 would make poll return at once and
    // the caller spin.
    timeoutMs = static_cast<int>(std::min<decltype(ms)>(ms, std::numeric_limits<int>::max()));
  }
  if (::poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    (void)!::read(fd_, &drained, sizeof drained);
  }
}

gate::gate(int fd) : fd_(fd) {}

gate::~gate() {
  if (fd_ >= 0) ::close(fd_);
}

status gate::enter() {
  std::lock_guard lock(mu_);
  if (closed_) return fail(closedError());
  ++inflight_;
  return {};
}

void gate::leave() {
  std::lock_guard lock(mu_);
  if (--inflight_ == 0 && closed_ && fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool gate::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool gate::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    closed_ = true;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    // With calls still inside, the last leave closes the descriptor instead.
    if (inflight_ == 0 && fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  kick(0);
  kick(1);
  return true;
}

void gate::kick(int direction) {
  kicks_[direction].kick();
}

void gate::wait(short events, int direction, timePoint deadline) {
  kicks_[direction].wait(fd_, events, deadline);
}

error gate::failure(int code, const char* operation) const {
  // Checked first, because the shutdown in close can itself make a pending call fail with a system
  // error.
  if (closed()) return closedError();
  return osError(code, operation);
}

void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace sail::linuxfd
