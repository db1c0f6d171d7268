// The stream connection that every transport offers (TCP, RFCOMM, TLS over either, in-memory
// pairs in tests), and the listener that produces them.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"
#include "net/endpoint.h"

namespace sail {

// A bidirectional byte stream with absolute deadlines (noDeadline means none). A passed
// deadline fails pending and later calls with the time-out error until a new one is set.
// Close may be called from any thread and ends a pending Read or Write promptly with the
// closed-connection error. One Read and one Write may run at the same time.
class connection {
 public:
  virtual ~connection() = default;
  // Reads at least one byte; the end-of-stream error once the peer closed its side.
  [[nodiscard]] virtual result<std::size_t> Read(std::span<std::byte> buffer) = 0;
  // Writes all of `data` or fails.
  [[nodiscard]] virtual status Write(std::span<const std::byte> data) = 0;
  // Writes `pieces` one after another, as a Write of each that is not empty would; a connection
  // that can hands them to the system together (TLS: the records of all of them in one batch).
  [[nodiscard]] virtual status WriteBuffers(std::span<const std::span<const std::byte>> pieces);
  // Closes the connection; calling it again reports the closed-connection error.
  virtual status Close() = 0;
  virtual endpoint LocalAddr() const = 0;
  virtual endpoint RemoteAddr() const = 0;
  virtual status SetDeadline(timePoint t);
  virtual status SetReadDeadline(timePoint t) = 0;
  virtual status SetWriteDeadline(timePoint t) = 0;
};

using connPtr = std::shared_ptr<connection>;

class listener {
 public:
  virtual ~listener() = default;
  // The next connection; the closed-connection error once the listener was closed.
  [[nodiscard]] virtual result<connPtr> Accept() = 0;
  // Closing twice is harmless.
  virtual status Close() = 0;
  virtual endpoint Addr() const = 0;
};

using listenerPtr = std::shared_ptr<listener>;

// Reads exactly buffer.size() bytes: end of stream before the first byte is the end-of-stream
// error, after it the unexpected-end error.
[[nodiscard]] status readFull(connection& conn, std::span<std::byte> buffer);

inline std::span<const std::byte> asBytes(std::string_view text) {
  return std::as_bytes(std::span<const char>(text.data(), text.size()));
}

}  // namespace sail
