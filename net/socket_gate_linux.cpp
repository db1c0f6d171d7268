/*
 * Wraps the Linux socket calls in the program's own results, and lets a thread sleep until a
 * socket is ready, a deadline passes or another thread kicks it. Nothing here retries: a return
 * value and its errno become a state, and the caller repeats the call on interrupted or waits on
 * wouldBlock. A connect begins in startConnect and, when that gives false, is settled by
 * connectOutcome. wait and kick meet through one eventfd per direction, so kicking a sleeping
 * reader leaves a writer on the same socket asleep.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "net/socket_gate.h"

namespace sail {

// The socket and one event descriptor per direction that wakes its poll from another thread.
struct socketWaiter::state {
  // Borrowed: the destructor closes the kicks and leaves this descriptor open.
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
  // The eventfd counter holds a kick until a wait drains it, so one sent just before the poll
  // still ends it. The write can fail when the counter is full, but the descriptor is readable
  // then anyway.
  if (k >= 0) (void)!::write(k, &one, sizeof one);
}

// A reset reaches the read itself (ECONNRESET); the peer's close carries nothing more.
int socketWaiter::closeError() {
  return 0;
}

// Returns alike for readiness, a kick, a timeout or a signal, so the caller must check its state
// and try its call again.
void socketWaiter::wait(direction d, timePoint deadline) {
  const int k = state_->kicks[static_cast<int>(d)];
  const short events = d == direction::read ? POLLIN : POLLOUT;
  // poll skips a negative descriptor, so a failed eventfd costs the kicks but not the wait.
  pollfd fds[2] = {{state_->fd, events, 0}, {k, POLLIN, 0}};
  int timeoutMs = -1;
  if (deadline != noDeadline) {
    const auto left = deadline - clock::now();
    if (left <= clock::duration::zero()) return;
    // A far deadline is waited for in slices of poll's longest timeout; the caller loops.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // Rounding up turns 0.4 ms left into 1; a 0 would make the caller spin until the deadline.
    timeoutMs = static_cast<int>(std::min<decltype(ms)>(ms, std::numeric_limits<int>::max()));
  }
  // One read resets the counter however many kicks came; left undrained, it would end the next
  // wait at once.
  if (::poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN) != 0) {
    std::uint64_t drained = 0;
    (void)!::read(k, &drained, sizeof drained);
  }
}

namespace {

// Must be given the call's result directly, since another call in between could overwrite errno.
ioResult outcome(ssize_t n) {
  if (n > 0) return {ioState::moved, static_cast<std::size_t>(n)};
  if (n == 0) return {ioState::ended};
  if (errno == EINTR) return {ioState::interrupted};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {ioState::wouldBlock};
  return {ioState::failed, 0, errno};
}

}  // namespace

ioResult receiveSome(nativeSocket s, std::span<std::byte> buffer) {
  return outcome(::recv(static_cast<int>(s), buffer.data(), buffer.size(), 0));
}

ioResult sendSome(nativeSocket s, std::span<const std::byte> data) {
  // Without MSG_NOSIGNAL, sending to a peer that has gone would raise SIGPIPE, which by default
  // ends the process; with it the send fails with EPIPE.
  return outcome(::send(static_cast<int>(s), data.data(), data.size(), MSG_NOSIGNAL));
}

void makeNonBlocking(nativeSocket s) {
  const int fd = static_cast<int>(s);
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void shutdownSocket(nativeSocket s) {
  ::shutdown(static_cast<int>(s), SHUT_RDWR);
}

void closeSocket(nativeSocket s) {
  ::close(static_cast<int>(s));
}

const int maxBacklog = SOMAXCONN;

status bindSocket(nativeSocket s, const socketAddress& at) {
  if (::bind(static_cast<int>(s), reinterpret_cast<const sockaddr*>(at.bytes.data()), at.length) !=
      0) {
    return fail(osError(errno, "bind"));
  }
  return {};
}

status listenSocket(nativeSocket s, int backlog) {
  if (::listen(static_cast<int>(s), backlog) != 0) return fail(osError(errno, "listen"));
  return {};
}

namespace {

template <class Query>
result<socketAddress> nameBy(Query query, nativeSocket s, const char* operation) {
  socketAddress a;
  socklen_t length = a.bytes.size();
  if (query(static_cast<int>(s), reinterpret_cast<sockaddr*>(a.bytes.data()), &length) != 0) {
    return fail(osError(errno, operation));
  }
  a.length = std::min<socklen_t>(length, a.bytes.size());
  return a;
}

}  // namespace

result<socketAddress> localName(nativeSocket s) {
  return nameBy(::getsockname, s, "getsockname");
}

result<socketAddress> peerName(nativeSocket s) {
  return nameBy(::getpeername, s, "getpeername");
}

result<bool> startConnect(nativeSocket s, const socketAddress& to) {
  if (::connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(to.bytes.data()),
                to.length) == 0) {
    return true;
  }
  if (errno == EINPROGRESS || errno == EAGAIN) return false;
  return fail(osError(errno, "connect"));
}

std::optional<int> connectOutcome(nativeSocket s) {
  pollfd one{static_cast<int>(s), POLLOUT, 0};
  if (::poll(&one, 1, 0) <= 0) return std::nullopt;
  int code = 0;
  socklen_t length = sizeof code;
  // A refused connect also makes the socket writable, so only SO_ERROR tells success (0) from
  // failure. Reading it clears it.
  if (::getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &code, &length) != 0) return errno;
  return code;
}

acceptResult acceptOne(nativeSocket s) {
  const int c = ::accept4(static_cast<int>(s), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (c >= 0) return {ioState::moved, c};
  if (errno == EINTR || errno == ECONNABORTED) return {ioState::interrupted};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {ioState::wouldBlock};
  return {ioState::failed, invalidSocket, errno};
}

}  // namespace sail
