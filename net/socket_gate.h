// The shared core of our non-blocking sockets, for every address family (TCP, RFCOMM): the
// platform's socket calls reduced to what the portable code needs, a wait for readiness with a
// deadline that another thread can wake (Close, a moved deadline), and a gate that closes the
// socket only once no call is using it, so a socket handle is never reused under a pending call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/cancel.h"
#include "base/clock.h"
#include "base/error.h"

namespace sail {

// The platform's socket handle: a file descriptor on POSIX, a SOCKET on Windows.
using nativeSocket = std::intptr_t;
inline constexpr nativeSocket invalidSocket = -1;

// A socket address in the system's own layout, of whatever family the socket has.
struct socketAddress {
  std::array<std::byte, 128> bytes{};
  std::uint32_t length = 0;
};

// The two directions a call waits in: reading (also accepting) and writing (also connecting).
enum class direction { read = 0, write = 1 };

// Waits for a socket to become ready in one direction; each direction can be woken on its own.
// A wait may also end early; callers retry their call and wait again.
class socketWaiter {
 public:
  explicit socketWaiter(nativeSocket s);
  ~socketWaiter();
  socketWaiter(const socketWaiter&) = delete;
  socketWaiter& operator=(const socketWaiter&) = delete;

  // Wakes the current or the next wait of `d`.
  void kick(direction d);
  // Waits until the socket may be ready for `d`, `deadline` passes, or a kick for `d` arrives.
  void wait(direction d, timePoint deadline);
  // The error the system reported with the peer's close (a reset), 0 for an orderly close or
  // none yet. Where the system reports a reset only this way, a read then meets a plain end.
  [[nodiscard]] int closeError();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// The platform's socket calls, reduced to what the portable code needs to tell apart.
enum class ioState { moved, ended, wouldBlock, interrupted, failed };
struct ioResult {
  ioState state;
  std::size_t bytes = 0;
  int code = 0;  // the system's error code when `failed`
};
// What a read that met the end of the stream reports, given the error that came with the peer's
// close: the end for an orderly close (0), otherwise the failure the system named.
[[nodiscard]] ioResult endOfStream(int closeError);
[[nodiscard]] ioResult receiveSome(nativeSocket s, std::span<std::byte> buffer);
[[nodiscard]] ioResult sendSome(nativeSocket s, std::span<const std::byte> data);
void makeNonBlocking(nativeSocket s);
// Ends both directions of a connected socket (the peer sees the end).
void shutdownSocket(nativeSocket s);
void closeSocket(nativeSocket s);

// The longest queue of waiting connections the system allows a listening socket.
extern const int maxBacklog;

// Setting a socket up. Failures are the system's errors, named by the call.
[[nodiscard]] status bindSocket(nativeSocket s, const socketAddress& at);
[[nodiscard]] status listenSocket(nativeSocket s, int backlog);
[[nodiscard]] result<socketAddress> localName(nativeSocket s);
[[nodiscard]] result<socketAddress> peerName(nativeSocket s);
// Starts connecting a non-blocking socket: true when connected at once, false while in progress.
[[nodiscard]] result<bool> startConnect(nativeSocket s, const socketAddress& to);
// The outcome of a connect in progress: nullopt while it goes on, else 0 or the system's code.
[[nodiscard]] std::optional<int> connectOutcome(nativeSocket s);
// Takes the next waiting connection off a listening socket; `moved` carries it (non-blocking,
// not inherited by child processes), `interrupted` marks a failure worth retrying at once (a
// peer that gave up while queued).
struct acceptResult {
  ioState state;
  nativeSocket accepted = invalidSocket;
  int code = 0;
};
[[nodiscard]] acceptResult acceptOne(nativeSocket s);
// Two connected local stream sockets, non-blocking (a loopback TCP pair where the system has no
// local pair).
[[nodiscard]] result<std::pair<nativeSocket, nativeSocket>> localSocketPair();

// Owns a socket while it is set up, before a gate takes it over; closes it when dropped.
class ownedSocket {
 public:
  explicit ownedSocket(nativeSocket s) : s_(s) {}
  ~ownedSocket() {
    if (s_ != invalidSocket) closeSocket(s_);
  }
  ownedSocket(ownedSocket&& other) noexcept : s_(other.release()) {}
  ownedSocket(const ownedSocket&) = delete;
  ownedSocket& operator=(const ownedSocket&) = delete;
  nativeSocket get() const { return s_; }
  nativeSocket release() { return std::exchange(s_, invalidSocket); }

 private:
  nativeSocket s_;
};

class socketGate {
 public:
  explicit socketGate(nativeSocket s);
  ~socketGate();
  socketGate(const socketGate&) = delete;
  socketGate& operator=(const socketGate&) = delete;

  nativeSocket handle() const { return socket_; }
  // Marks a call as using the socket; the closed-connection error after close.
  [[nodiscard]] status enter();
  void leave();
  [[nodiscard]] bool closed() const;
  // Closes (shutting the socket down first, which wakes the peer); false when already closed.
  bool close();
  void kick(direction d) { waiter_.kick(d); }
  void wait(direction d, timePoint deadline) { waiter_.wait(d, deadline); }
  [[nodiscard]] int closeError() { return waiter_.closeError(); }
  // The error for a failed call: closed when the gate was closed, else the system's error.
  [[nodiscard]] error failure(int code, const char* operation) const;

 private:
  void releaseLocked();

  mutable std::mutex mu_;
  nativeSocket socket_;
  int inflight_ = 0;
  bool closed_ = false;
  socketWaiter waiter_;
};

// An RAII pass for enter/leave.
class gatePass {
 public:
  explicit gatePass(socketGate& g) : g_(g), ok_(g.enter()) {}
  ~gatePass() {
    if (ok_) g_.leave();
  }
  gatePass(const gatePass&) = delete;
  gatePass& operator=(const gatePass&) = delete;
  const status& admitted() const { return ok_; }

 private:
  socketGate& g_;
  status ok_;
};

// Waits on `gate` for its socket's connect to finish, for `tok` or for `deadline`: the token's
// error, the time-out error, or the system's failure; none of them names the address.
[[nodiscard]] status awaitConnect(socketGate& gate, const token& tok, timePoint deadline);

// The next connection on the listening socket behind `gate`; waits without limit, retrying what
// a queued peer's retreat leaves behind; the closed-connection error once the gate is closed.
[[nodiscard]] result<nativeSocket> acceptNext(socketGate& gate);

}  // namespace sail
