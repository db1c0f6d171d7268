#include "pairing/heard_conn.h"

#include <algorithm>
#include <utility>

namespace sail {

heardConn::heardConn(connPtr raw) : raw_(std::move(raw)), since_(clock::now()) {}

timePoint heardConn::lastHeard() const {
  const clock::rep heard = lastHeard_.load(std::memory_order_relaxed);
  return heard == never ? since_ : std::max(since_, timePoint(clock::duration(heard)));
}

// The note costs one clock read per read that brought data; the connection may stay under the
// paired TLS connection for the whole session.
result<std::size_t> heardConn::Read(std::span<std::byte> buffer) {
  auto got = raw_->Read(buffer);
  if (got && *got > 0) {
    lastHeard_.store(clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
  return got;
}

}  // namespace sail
