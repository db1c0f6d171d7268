#include "pairing/handshake_slots.h"

#include <atomic>
#include <utility>

namespace sail {

// Passes everything through to the raw connection and notes the time of every read that brought
// data. It stays under the TLS connection for the pairing's life; the note costs one clock read
// per read.
class heardConn final : public connection {
 public:
  explicit heardConn(connPtr raw) : raw_(std::move(raw)), lastHeard_(now()) {}

  timePoint lastHeard() const { return timePoint(clock::duration(lastHeard_.load())); }

  result<std::size_t> Read(std::span<std::byte> buffer) override {
    auto n = raw_->Read(buffer);
    if (n && *n > 0) lastHeard_.store(now());
    return n;
  }
  status Write(std::span<const std::byte> data) override { return raw_->Write(data); }
  status Close() override { return raw_->Close(); }
  endpoint LocalAddr() const override { return raw_->LocalAddr(); }
  endpoint RemoteAddr() const override { return raw_->RemoteAddr(); }
  status SetDeadline(timePoint t) override { return raw_->SetDeadline(t); }
  status SetReadDeadline(timePoint t) override { return raw_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return raw_->SetWriteDeadline(t); }

 private:
  static clock::rep now() { return clock::now().time_since_epoch().count(); }
  const connPtr raw_;
  std::atomic<clock::rep> lastHeard_;
};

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
  tasks_.joinAll();
}

bool handshakeSlots::start(const connPtr& raw, work fn, const waitable& stop) {
  while (!free_.tryTake()) {
    if (waitAny({&free_, &stop}, makeRoom()) == 1) return false;
  }
  const entry e = enter(raw);
  tasks_.start([this, e, conn = connPtr(e->conn), fn = std::move(fn)] {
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
