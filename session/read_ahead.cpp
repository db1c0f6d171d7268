#include "session/read_ahead.h"

#include <algorithm>

namespace sail {
namespace {

// How much a watch keeps of what a peer sends out of turn. The protocols give a peer nothing to
// send while it waits for an answer; once this much waits, the watch ends and the loop reads the
// rest itself when it gets to it.
constexpr std::size_t mostHeld = std::size_t{64} << 10;
constexpr std::size_t readPiece = std::size_t{16} << 10;

}  // namespace

result<std::size_t> readAheadConn::Read(std::span<std::byte> buffer) {
  if (taken_ < held_.size()) {
    const std::size_t n = std::min(buffer.size(), held_.size() - taken_);
    std::copy_n(held_.begin() + static_cast<std::ptrdiff_t>(taken_), n, buffer.begin());
    taken_ += n;
    if (taken_ == held_.size()) {
      held_ = {};
      taken_ = 0;
    }
    return n;
  }
  if (heldFailure_) {
    const error failure = std::move(*heldFailure_);
    heldFailure_.reset();
    return fail(failure);
  }
  return below_->Read(buffer);
}

peerWatch::peerWatch(readAheadConn& conn, std::function<void()> left)
    : conn_(conn), thread_([this, left = std::move(left)] { watch(left); }) {}

void peerWatch::watch(const std::function<void()>& left) {
  // A failure read ahead before is where the connection ended already.
  if (conn_.heldFailure_) {
    left_ = conn_.heldFailure_;
    left();
    return;
  }
  std::vector<std::byte> piece(readPiece);
  while (conn_.held_.size() - conn_.taken_ < mostHeld) {
    auto got = conn_.below_->Read(piece);
    if (got) {
      conn_.held_.insert(conn_.held_.end(), piece.begin(),
                         piece.begin() + static_cast<std::ptrdiff_t>(*got));
      continue;
    }
    // The passed deadline that `stop` sets ends the watch; it is no failure of the connection.
    if (stopping_ && got.error().timeout()) return;
    conn_.heldFailure_ = got.error();
    if (!stopping_) {
      left_ = got.error();
      left();
    }
    return;
  }
}

std::optional<error> peerWatch::stop() {
  if (thread_.joinable()) {
    stopping_ = true;
    // A passed deadline ends the read in progress, and any that follows, at once.
    (void)conn_.below_->SetReadDeadline(clock::now());
    thread_.join();
    (void)conn_.below_->SetReadDeadline(noDeadline);
  }
  return left_;
}

}  // namespace sail
