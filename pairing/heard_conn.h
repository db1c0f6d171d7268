// A raw connection that remembers when its peer last sent something; everything else passes
// through. Pairing uses it to tell a peer that answers from one that only holds a connection
// open: the guest to know whether a host ever answered, the host to find its most silent
// handshake.
#pragma once

#include <atomic>

#include "base/clock.h"
#include "net/connection.h"

namespace sail {

class heardConn final : public connection {
 public:
  explicit heardConn(connPtr raw);

  // Whether a read ever brought data.
  [[nodiscard]] bool heard() const { return lastHeard_.load(std::memory_order_relaxed) != never; }
  // When a read last brought data; before any, when the watch began.
  [[nodiscard]] timePoint lastHeard() const;

  result<std::size_t> Read(std::span<std::byte> buffer) override;
  status Write(std::span<const std::byte> data) override { return raw_->Write(data); }
  status Close() override { return raw_->Close(); }
  endpoint LocalAddr() const override { return raw_->LocalAddr(); }
  endpoint RemoteAddr() const override { return raw_->RemoteAddr(); }
  status SetDeadline(timePoint t) override { return raw_->SetDeadline(t); }
  status SetReadDeadline(timePoint t) override { return raw_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return raw_->SetWriteDeadline(t); }

 private:
  static constexpr clock::rep never = 0;
  const connPtr raw_;
  const timePoint since_;
  std::atomic<clock::rep> lastHeard_{never};  // ticks since the clock's epoch
};

}  // namespace sail
