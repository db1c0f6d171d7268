// The shared core of our non-blocking descriptors on Linux: waits for readiness with a deadline,
// can be woken from another thread (Close, a moved deadline), and closes the descriptor only once
// no call is using it, so a descriptor number is never reused under a pending call.
#pragma once

#include <mutex>

#include "base/clock.h"
#include "base/error.h"

namespace sail::linuxfd {

// An event descriptor that wakes a poll from another thread.
class kicker {
 public:
  kicker();
  ~kicker();
  kicker(const kicker&) = delete;
  kicker& operator=(const kicker&) = delete;
  void kick();
  // Waits until `fd` is ready for `events`, `deadline` passes, or a kick arrives.
  void wait(int fd, short events, timePoint deadline);

 private:
  int fd_;
};

class gate {
 public:
  explicit gate(int fd);
  ~gate();
  gate(const gate&) = delete;
  gate& operator=(const gate&) = delete;

  int fd() const { return fd_; }
  // Marks a call as using the descriptor; the closed-connection error after close.
  [[nodiscard]] status enter();
  void leave();
  [[nodiscard]] bool closed() const;
  // Closes (shutting a socket down first, which wakes the peer); false when already closed.
  bool close();
  // Wakes a wait of the given direction (0 read, 1 write) so it looks at its state again.
  void kick(int direction);
  // Waits until the descriptor is ready for `events`, `deadline` passes, or a kick arrives.
  void wait(short events, int direction, timePoint deadline);
  // The error for a failed call: closed when the gate was closed, else the system's error.
  [[nodiscard]] error failure(int code, const char* operation) const;

 private:
  mutable std::mutex mu_;
  int fd_;
  kicker kicks_[2];
  int inflight_ = 0;
  bool closed_ = false;
};

// An RAII pass for enter/leave.
class pass {
 public:
  explicit pass(gate& g) : g_(g), ok_(g.enter()) {}
  ~pass() {
    if (ok_) g_.leave();
  }
  pass(const pass&) = delete;
  pass& operator=(const pass&) = delete;
  const status& admitted() const { return ok_; }

 private:
  gate& g_;
  status ok_;
};

void setNonBlocking(int fd);

}  // namespace sail::linuxfd
