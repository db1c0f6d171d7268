/*
 * Turns deadlines into short polls and guards the handle's lifetime. wait takes the shared lock
 * anew for each poll, so closeOnce and release get their turn between slices, after which the next
 * call reports the closed connection.
 */
#include "bluetooth/rfcomm_socket.h"

#include <algorithm>
#include <utility>

namespace sail {

std::int64_t encodeDeadline(timePoint t) {
  if (t == noDeadline) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::optional<std::chrono::nanoseconds> nextSlice(std::int64_t cell, timePoint now) {
  if (cell == 0) return waitSlice;
  const auto left = timePoint(std::chrono::nanoseconds(cell)) - now;
  if (left <= clock::duration::zero()) return std::nullopt;
  // A deadline 300 ms away gives 120 ms, one 50 ms away gives 50 ms.
  return std::min<std::chrono::nanoseconds>(left, waitSlice);
}

status rfcommSocket::wait(direction d, const deadlineCell& deadline) {
  for (;;) {
    const auto slice = nextSlice(deadline.load(), clock::now());
    if (!slice) return fail(timeoutError());
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*slice);
    auto ready = call([&](nativeSocket s) { return pollReady(s, d, micros); });
    if (!ready) return fail(ready.error());
    if (*ready) return {};
  }
}

nativeSocket rfcommSocket::release() {
  std::lock_guard l(mu_);
  return std::exchange(fd_, invalidSocket);
}

bool rfcommSocket::closeOnce(const std::function<void(nativeSocket)>& last) {
  std::lock_guard l(mu_);
  if (fd_ == invalidSocket) return false;
  const nativeSocket old = fd_;
  fd_ = invalidSocket;
  // Runs with the lock held exclusively: calling back into this object from here would deadlock.
  if (last) last(old);
  closeSocket(old);
  return true;
}

}  // namespace sail
