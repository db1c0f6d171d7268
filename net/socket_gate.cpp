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
  waiter_.kick(direction::read);
  waiter_.kick(direction::write);
  return true;
}

void socketGate::releaseLocked() {
  if (socket_ == invalidSocket) return;
  closeSocket(socket_);
  socket_ = invalidSocket;
}

error socketGate::failure(int code, const char* operation) const {
  if (closed()) return closedError();
  return osError(code, operation);
}

}  // namespace sail
