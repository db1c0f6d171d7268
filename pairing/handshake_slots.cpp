/*
 * Bounds concurrent handshakes with a channel that holds one token per free slot. start takes a
 * token and runs the chosen job on a task, whose last step returns it; while none is free,
 * makeRoom may close a silent handshake. The list of running handshakes is shared under mu_.
 */
#include "pairing/handshake_slots.h"

#include <utility>

namespace sail {

handshakeSlots::handshakeSlots(std::size_t limit, clock::duration stall)
    : stall_(stall), free_(limit) {
  for (std::size_t i = 0; i < limit; ++i) (void)free_.tryPut({});
}

handshakeSlots::~handshakeSlots() {
  {
    std::lock_guard lock(mu_);
    for (const handshake& h : running_) {
      if (h.inHandshake) (void)h.conn->Close();
    }
  }
  // Joined after the lock is released, since ending tasks take mu_ in handshakeDone and leave.
  tasks_.joinAll();
}

bool handshakeSlots::start(const std::function<std::optional<job>()>& pick, const waitable& stop) {
  while (!free_.tryTake()) {
    // Index 1 is stop; a returned slot or the time from makeRoom leads to another try.
    if (waitAny({&free_, &stop}, makeRoom()) == 1) return false;
  }
  std::optional<job> chosen = stop.ready() ? std::nullopt : pick();
  if (!chosen) {
    (void)free_.tryPut({});
    return false;
  }
  const entry e = enter(chosen->raw);
  tasks_.start([this, e, conn = connPtr(e->conn), fn = std::move(chosen->fn)] {
    fn(conn, [this, e] { return handshakeDone(e); });
    leave(e);
  });
  return true;
}

timePoint handshakeSlots::makeRoom() {
  std::lock_guard lock(mu_);
  handshake* quietest = nullptr;
  for (handshake& h : running_) {
    // One closed at a time: its slot is on its way back.
    if (h.closing) return noDeadline;
    if (!h.inHandshake) continue;
    if (!quietest || h.conn->lastHeard() < quietest->conn->lastHeard()) quietest = &h;
  }
  if (!quietest) return noDeadline;
  const timePoint due = quietest->conn->lastHeard() + stall_;
  // With a stall of 3 s and data last heard at 10 s, this returns 13 s; start then looks again, as
  // the peer may have sent more meanwhile.
  if (clock::now() < due) return due;
  quietest->closing = true;
  (void)quietest->conn->Close();
  return noDeadline;
}

handshakeSlots::entry handshakeSlots::enter(const connPtr& raw) {
  std::lock_guard lock(mu_);
  return running_.insert(running_.end(), {.conn = std::make_shared<heardConn>(raw)});
}

bool handshakeSlots::handshakeDone(entry e) {
  std::lock_guard lock(mu_);
  e->inHandshake = false;
  return !e->closing;
}

void handshakeSlots::leave(entry e) {
  std::lock_guard lock(mu_);
  running_.erase(e);
  (void)free_.tryPut({});
}

}  // namespace sail
