// A non-blocking socket handle that is never closed under a call using it: every call holds the
// lock shared, Close holds it exclusively. Waiting is a readiness poll in slices of at most
// 120 ms that re-reads its deadline cell on every pass, so a moved deadline or a Close takes
// effect within one slice without any wake-up machinery.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <type_traits>

#include "base/clock.h"
#include "base/error.h"
#include "bluetooth/rw_lock.h"
#include "net/socket_gate.h"

namespace sail {

inline constexpr std::chrono::milliseconds waitSlice{120};

// A deadline as one atomic cell: nanoseconds of the monotonic clock, 0 meaning none. The zero
// time point (which is also the clock's epoch) therefore reads as no deadline.
using deadlineCell = std::atomic<std::int64_t>;
[[nodiscard]] std::int64_t encodeDeadline(timePoint t);
// How long the next poll may last at `now` for the deadline `cell`: a whole slice without a
// deadline, less when the deadline comes first; nullopt once it has passed.
[[nodiscard]] std::optional<std::chrono::nanoseconds> nextSlice(std::int64_t cell, timePoint now);

// The platform's readiness poll of one handle for at most `slice`: true when ready (readiness
// through an error condition counts; the call that follows reports it).
[[nodiscard]] result<bool> pollReady(nativeSocket s, direction d, std::chrono::microseconds slice);

class rfcommSocket {
 public:
  explicit rfcommSocket(nativeSocket s) : fd_(s) {}
  ~rfcommSocket() { (void)closeOnce(); }
  rfcommSocket(const rfcommSocket&) = delete;
  rfcommSocket& operator=(const rfcommSocket&) = delete;

  // Runs `op` with the handle under the shared lock; the closed-connection error once closed.
  template <class F>
  auto call(F&& op) -> std::invoke_result_t<F, nativeSocket> {
    std::shared_lock l(mu_);
    if (fd_ == invalidSocket) return fail(closedError());
    return std::forward<F>(op)(fd_);
  }
  // Waits until the handle is ready for `d`; the time-out error once the cell's deadline passed.
  [[nodiscard]] status wait(direction d, const deadlineCell& deadline);
  // Closes the handle; success also when it was closed before.
  status Close() {
    (void)closeOnce();
    return {};
  }
  // Hands the open handle over to a new owner; invalidSocket when already closed.
  nativeSocket release();
  // Closes the handle, running `last` first under the exclusive lock; false when already closed.
  bool closeOnce(const std::function<void(nativeSocket)>& last = {});

 private:
  writerPreferringLock mu_;
  nativeSocket fd_;
};

}  // namespace sail
