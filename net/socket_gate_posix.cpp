// The socket calls on POSIX systems: those of POSIX.1-2024, which include accept4, the
// SOCK_NONBLOCK and SOCK_CLOEXEC flags and MSG_NOSIGNAL. The wait for readiness is the system's
// own (socket_waiter_*.cpp).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "net/socket_gate.h"

namespace sail {
namespace {

// Zero means the end of the stream only if the buffer had room: a recv into an empty buffer
// returns 0 as well, so callers must deal with empty buffers first.
ioResult outcome(ssize_t n) {
  if (n > 0) return {ioState::moved, static_cast<std::size_t>(n)};
  if (n == 0) return {ioState::ended};
  if (errno == EINTR) return {ioState::interrupted};
  // POSIX lets these two codes differ, so both are tested.
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {ioState::wouldBlock};
  return {ioState::failed, 0, errno};
}

}  // namespace

ioResult receiveSome(nativeSocket s, std::span<std::byte> buffer) {
  return outcome(::recv(static_cast<int>(s), buffer.data(), buffer.size(), 0));
}

ioResult sendSome(nativeSocket s, std::span<const std::byte> data) {
  return outcome(::send(static_cast<int>(s), data.data(), data.size(), MSG_NOSIGNAL));
}

void makeNonBlocking(nativeSocket s) {
  const int fd = static_cast<int>(s);
  // The flags are read first so that setting O_NONBLOCK keeps the others.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Ends both directions but keeps the descriptor number taken, so a thread still using it cannot
// land on a reused one. closeSocket gives the number up.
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
  // The call reports the address's full length even when it had to cut it to fit, so the length is
  // capped at the bytes really held.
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

// True means connected at once; false means still under way, to be followed with connectOutcome.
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
  // A zero timeout asks without waiting. No value means undecided, 0 means connected, and another
  // number is the error code.
  if (::poll(&one, 1, 0) <= 0) return std::nullopt;
  int code = 0;
  socklen_t length = sizeof code;
  if (::getsockopt(static_cast<int>(s), SOL_SOCKET, SO_ERROR, &code, &length) != 0) return errno;
  return code;
}

acceptResult acceptOne(nativeSocket s) {
  // Setting the flags within the accept leaves no moment in which another thread's fork and exec
  // could pass the descriptor on.
  const int c = ::accept4(static_cast<int>(s), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (c >= 0) return {ioState::moved, c};
  // ECONNABORTED concerns one queued connection that went away, not the listener, so it counts as
  // a reason to try again.
  if (errno == EINTR || errno == ECONNABORTED) return {ioState::interrupted};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {ioState::wouldBlock};
  return {ioState::failed, invalidSocket, errno};
}

}  // namespace sail
