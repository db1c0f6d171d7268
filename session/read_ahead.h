// The session's connection as its message loop reads it, and a watch that reads ahead on it while
// the loop waits for something else. While the user is asked about a batch the loop reads
// nothing, so a peer that leaves would go unnoticed until the user answered; the watch notices at
// once, and whatever it read (bytes the peer sent out of turn, or the failure that ended the
// stream) is handed to the loop's next reads as if it had stayed on the connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "net/connection.h"

namespace sail {

// A connection whose reads first return what a watch read ahead: its bytes, then the failure
// that ended it. Everything else goes straight to the connection below.
class readAheadConn final : public connection {
 public:
  explicit readAheadConn(connPtr below) : below_(std::move(below)) {}

  result<std::size_t> Read(std::span<std::byte> buffer) override;
  status Write(std::span<const std::byte> data) override { return below_->Write(data); }
  status WriteBuffers(std::span<const std::span<const std::byte>> pieces) override {
    return below_->WriteBuffers(pieces);
  }
  status Close() override { return below_->Close(); }
  endpoint LocalAddr() const override { return below_->LocalAddr(); }
  endpoint RemoteAddr() const override { return below_->RemoteAddr(); }
  status SetReadDeadline(timePoint t) override { return below_->SetReadDeadline(t); }
  status SetWriteDeadline(timePoint t) override { return below_->SetWriteDeadline(t); }

 private:
  friend class peerWatch;

  const connPtr below_;
  // Written only by a watch's thread, read only by the loop once that thread has been joined.
  std::vector<std::byte> held_;
  std::size_t taken_ = 0;  // of held_, already read
  std::optional<error> heldFailure_;
};

// Reads ahead on `conn` on a thread of its own from construction until `stop`. When the
// connection fails meanwhile (the peer closed it, the link broke) it calls `left` on that thread.
// The connection must not be read by anyone else until the watch has stopped.
class peerWatch {
 public:
  peerWatch(readAheadConn& conn, std::function<void()> left);
  ~peerWatch() { (void)stop(); }
  peerWatch(const peerWatch&) = delete;
  peerWatch& operator=(const peerWatch&) = delete;

  // Ends the watch without losing anything it read. Returns the failure that ended it before,
  // when there was one; later calls return the same.
  std::optional<error> stop();

 private:
  void watch(const std::function<void()>& left);

  readAheadConn& conn_;
  std::atomic<bool> stopping_{false};
  std::optional<error> left_;  // written by the thread, read after it was joined
  std::jthread thread_;        // last: started once everything it uses exists
};

}  // namespace sail
