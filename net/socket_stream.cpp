/*
 * Builds a connection with blocking reads and writes on a non-blocking socket. Read and Write
 * loop: check for closing and the deadline, try the call once, and wait on the gate if the socket
 * is not ready. Setting a deadline stores it and kicks the sleeper, which loads the new one on its
 * next turn. Reads and writes are serialized by separate mutexes, so one of each can run at a
 * time.
 */
#include "net/socket_stream.h"

#include <mutex>

#include "net/socket_gate.h"

namespace sail {
namespace {

class socketConn final : public connection {
 public:
  socketConn(std::unique_ptr<socketGate> gate, endpoint local, endpoint remote, closedCalls rule)
      : gate_(std::move(gate)), local_(std::move(local)), remote_(std::move(remote)), rule_(rule) {}

  result<std::size_t> Read(std::span<std::byte> buffer) override {
    if (buffer.empty() && rule_ == closedCalls::succeed) return 0;
    std::lock_guard serial(readMu_);
    gatePass p(*gate_);
    if (!p.admitted()) return fail(p.admitted().error());
    // Under the report rule an empty read comes this far to learn of a closed gate, but must not
    // reach recv, whose 0 would look like the end of the stream.
    if (buffer.empty()) return 0;
    for (;;) {
      const timePoint deadline = readDeadline();
      if (auto bad = check(deadline); !bad) return fail(bad.error());
      ioResult r = receiveSome(gate_->handle(), buffer);
      if (r.state == ioState::ended && !gate_->closed()) r = endOfStream(gate_->closeError());
      switch (r.state) {
        case ioState::moved:
          return r.bytes;
        case ioState::ended:
          // The gate may have been closed during the recv; an end caused by our own Close is
          // reported as closed, not as EOF.
          return fail(gate_->closed() ? closedError() : eofError());
        case ioState::failed:
          return fail(gate_->failure(r.code, "read"));
        case ioState::wouldBlock:
          gate_->wait(direction::read, deadline);
          break;
        case ioState::interrupted:
          break;
      }
    }
  }

  // Holds writeMu_ until all the data is sent, so two writers' bytes do not mix. On failure, the
  // part already sent is not reported.
  status Write(std::span<const std::byte> data) override {
    if (data.empty() && rule_ == closedCalls::succeed) return {};
    std::lock_guard serial(writeMu_);
    gatePass p(*gate_);
    if (!p.admitted()) return p.admitted();
    while (!data.empty()) {
      const timePoint deadline = writeDeadline();
      if (auto bad = check(deadline); !bad) return bad;
      const ioResult r = sendSome(gate_->handle(), data);
      switch (r.state) {
        case ioState::moved:
          // If 4 of 10 bytes were taken, the next turn sends the remaining 6.
          data = data.subspan(r.bytes);
          break;
        case ioState::failed:
          return fail(gate_->failure(r.code, "write"));
        case ioState::ended:
        case ioState::wouldBlock:
          gate_->wait(direction::write, deadline);
          break;
        case ioState::interrupted:
          break;
      }
    }
    return {};
  }

  status Close() override {
    if (!gate_->close() && rule_ == closedCalls::report) return fail(closedError());
    return {};
  }

  endpoint LocalAddr() const override { return local_; }
  endpoint RemoteAddr() const override { return remote_; }

  status SetReadDeadline(timePoint t) override {
    {
      std::lock_guard lock(mu_);
      readDeadline_ = t;
    }
    // The kick follows the store; the other way round, a sleeper could wake, load the old deadline
    // and sleep on.
    gate_->kick(direction::read);
    return {};
  }

  status SetWriteDeadline(timePoint t) override {
    {
      std::lock_guard lock(mu_);
      writeDeadline_ = t;
    }
    gate_->kick(direction::write);
    return {};
  }

 private:
  timePoint readDeadline() const {
    std::lock_guard lock(mu_);
    return readDeadline_;
  }
  timePoint writeDeadline() const {
    std::lock_guard lock(mu_);
    return writeDeadline_;
  }
  // Closing is tested first, so a closed stream whose deadline has also passed reports closed.
  status check(timePoint deadline) const {
    if (gate_->closed()) return fail(closedError());
    if (deadline != noDeadline && clock::now() >= deadline) return fail(timeoutError());
    return {};
  }

  const std::unique_ptr<socketGate> gate_;
  const endpoint local_;
  const endpoint remote_;
  const closedCalls rule_;
  std::mutex readMu_;
  std::mutex writeMu_;
  // Guards just the deadlines. Read keeps readMu_ while it waits, so a setter sharing that mutex
  // could not interrupt it.
  mutable std::mutex mu_;
  timePoint readDeadline_ = noDeadline;
  timePoint writeDeadline_ = noDeadline;
};

}  // namespace

result<connPtr> socketStream(std::unique_ptr<socketGate> gate, endpoint local, endpoint remote,
                             closedCalls rule) {
  return std::make_shared<socketConn>(std::move(gate), std::move(local), std::move(remote), rule);
}

result<connPtr> socketStream(nativeSocket s, endpoint local, endpoint remote, closedCalls rule) {
  // A socket left blocking would sleep inside recv or send, where a kick or a deadline cannot
  // reach it.
  makeNonBlocking(s);
  return socketStream(std::make_unique<socketGate>(s), std::move(local), std::move(remote), rule);
}

result<std::pair<connPtr, connPtr>> socketPair(endpoint first, endpoint second, closedCalls rule) {
  auto ends = localSocketPair();
  if (!ends) return fail(ends.error());
  // Copies the names because the next line still needs them, then moves them in swapped order:
  // each end's local is the other's remote.
  auto a = socketStream(ends->first, first, second, rule);
  auto b = socketStream(ends->second, std::move(second), std::move(first), rule);
  return std::pair{*a, *b};
}

}  // namespace sail
