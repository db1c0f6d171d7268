/*
 * Counts the calls using a socket so that closing can be put off until the last one leaves, and
 * builds the connect and accept loops on that gate. Both loops try first and wait only when the
 * system has no answer yet, then start over, since a wake does not say why it came.
 */
#include "net/socket_gate.h"

namespace sail {

ioResult endOfStream(int closeError) {
  if (closeError == 0) return {ioState::ended};
  return {ioState::failed, 0, closeError};
}

socketGate::socketGate(nativeSocket s) : socket_(s), waiter_(s) {}

socketGate::~socketGate() {
  if (socket_ != invalidSocket) closeSocket(socket_);
}

status socketGate::enter() {
  std::lock_guard lock(mu_);
  if (closed_) return fail(closedError());
  ++inflight_;
  return {};
}

void socketGate::leave() {
  std::lock_guard lock(mu_);
  if (--inflight_ == 0 && closed_) releaseLocked();
}

bool socketGate::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool socketGate::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    closed_ = true;
    if (socket_ != invalidSocket) shutdownSocket(socket_);
    if (inflight_ == 0) releaseLocked();
  }
  // The closed flag is already set here, so a woken accept loop sees it on its next turn.
  waiter_.kick(direction::read);
  waiter_.kick(direction::write);
  return true;
}

// The caller holds `mu_`. Both leave and close may get here; the invalid handle keeps the socket
// from being closed twice.
void socketGate::releaseLocked() {
  if (socket_ == invalidSocket) return;
  closeSocket(socket_);
  socket_ = invalidSocket;
}

error socketGate::failure(int code, const char* operation) const {
  if (closed()) return closedError();
  return osError(code, operation);
}

status awaitConnect(socketGate& gate, const token& tok, timePoint deadline) {
  // Only wakes the wait: the hook runs on whichever thread fires the token, which may not block.
  hook wake = tok.onDone([&gate] { gate.kick(direction::write); });
  status outcome;
  for (;;) {
    // The token is checked before the deadline and the deadline before the outcome, so a cancelled
    // connect reports the token's reason even if it has just succeeded.
    if (tok.done()) {
      outcome = fail(tok.reason());
      break;
    }
    if (deadline != noDeadline && clock::now() >= deadline) {
      outcome = fail(timeoutError());
      break;
    }
    if (const auto done = connectOutcome(gate.handle())) {
      // Code 0 leaves `outcome` at its initial success.
      if (*done != 0) outcome = fail(osError(*done, "connect"));
      break;
    }
    gate.wait(direction::write, deadline);
  }
  (void)wake.remove();
  return outcome;
}

result<nativeSocket> acceptNext(socketGate& gate) {
  // Held through every wait and retry, so a close meanwhile cannot release the handle this loop
  // uses.
  gatePass p(gate);
  if (!p.admitted()) return fail(p.admitted().error());
  for (;;) {
    if (gate.closed()) return fail(closedError());
    const acceptResult r = acceptOne(gate.handle());
    switch (r.state) {
      case ioState::moved:
        return r.accepted;
      case ioState::wouldBlock:
        gate.wait(direction::read, noDeadline);
        break;
      case ioState::interrupted:
        break;
      case ioState::ended:
      case ioState::failed:
        return fail(gate.failure(r.code, "accept"));
    }
  }
}

}  // namespace sail
